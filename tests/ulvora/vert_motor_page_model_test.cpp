/*
 * Checks the vertical-motor page model together with the datum name file, without any widgets. A
 * test writes the config, loads a model, changes the selection, the value or the fixed move, and
 * saves, then reads both files back. The stored datum and pass count are selectors that pick one
 * cell of the adjustment table, and the value shown belongs to that cell. Save writes the
 * parameters first and the names after them, while SaveOk leaves selectors and names alone. List
 * positions count from 0, so a pass position is one less than the pass count.
 */
#include "ulvora/vert_motor_page_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "page_fixture.h"
#include "support/scoped_env.h"

namespace ulvora {
namespace {

using namespace nexlio;

// Datums count from 0 in the code and from 1 in the key names, so VertKey(4, 1) finds
// "PrintVertAdjust4Pass_JieZhi_2".
int VertKey(int passes, int datum) {
    return CPrintParam::FindKey("PrintVertAdjust" + std::to_string(passes) + "Pass_JieZhi_" +
                                std::to_string(datum + 1));
}

class VertMotorPageModelTest : public ulvora_test::PageFileTest {};

TEST_F(VertMotorPageModelTest, OnlyThePassCountsWithKeysCanBeEdited) {
    for (int p = 1; p <= 64; ++p)
        EXPECT_EQ(VertCellHasKey({0, p}), p == 1 || p == 2 || p == 3 || p == 4 || p == 6 || p == 8 ||
                                              p == 12 || p == 16 || p == 32 || p == 64)
            << p;
    // Datum 5 is the last one. A datum or pass count outside the table has to give false, since
    // callers may pass selectors straight from the file.
    EXPECT_TRUE(VertCellHasKey({5, 16}));
    EXPECT_FALSE(VertCellHasKey({6, 1}));
    EXPECT_FALSE(VertCellHasKey({-1, 1}));
    EXPECT_FALSE(VertCellHasKey({0, 0}));
}

TEST_F(VertMotorPageModelTest, LoadShowsTheCellOfTheStoredSelectors) {
    // The print's own pass count is 2 while the adjustment uses 4, so a model reading the wrong
    // key would show another cell. The move is stored in ten-thousandths of a millimetre: 125000
    // is 12.5 mm, shown as "12".
    WriteConfig({{K_step_motor_jiezhi, 1},
                 {K_VertAdjustUsePass, 4},
                 {K_pass_num, 2},
                 {ParamKey(VertKey(4, 1)), -12},
                 {K_is_set_vert_once_move, 1},
                 {K_vert_once_move, 125000}});
    VertMotorPageModel model;
    model.Load();
    EXPECT_EQ(model.datumSelection(), 1);
    EXPECT_EQ(model.passSelection(), 3);
    EXPECT_EQ(model.currentDatum(), 1);
    EXPECT_EQ(model.shownCell(), (VertCell{1, 4}));
    EXPECT_EQ(model.value(), -12);
    EXPECT_TRUE(model.vertMove());
    EXPECT_EQ(model.vertMoveText(), "12");
}

// The fixed move shown as whole millimetres goes back as stored when the field is left as it was.
TEST_F(VertMotorPageModelTest, AnUntouchedFixedMoveKeepsItsFraction) {
    WriteConfig({{K_vert_once_move, 125000}});
    VertMotorPageModel model;
    model.Load();
    // Parsing the shown "12" would store 120000 and lose half a millimetre, so an unedited field
    // must not be parsed back.
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(Stored(K_vert_once_move), 125000);
    model.SetVertMoveText("13.25");
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(Stored(K_vert_once_move), 132500);
    // Blanks around the number are accepted, and SaveOk stores the fixed move too: 7 mm becomes
    // 70000.
    model.SetVertMoveText(" 7 ");
    ASSERT_EQ(model.SaveOk(), 1);
    EXPECT_EQ(Stored(K_vert_once_move), 70000);
}

TEST_F(VertMotorPageModelTest, AFixedMoveThatIsNoDistanceIsRefusedByName) {
    WriteConfig({{K_vert_once_move, 30000}});
    // The whole file text is compared, so a refused move must stop the save before any other key
    // is written.
    const std::string before = ConfigText();
    // The upper bound comes from 32 unsigned bits: 429497 x 10000 is 4294970000, above 4294967295,
    // while 429496 x 10000 still fits. Signs, exponents and units are refused as well.
    for (const char* text : {"", "abc", "12mm", "-1", "1e3", "429497", "1.2.3", "."}) {
        VertMotorPageModel model;
        model.Load();
        model.SetVertMoveText(text);
        std::optional<FieldError> error;
        EXPECT_EQ(model.Save(&error), 0) << text;
        ASSERT_TRUE(error) << text;
        EXPECT_EQ(error->controlId, kVertMoveEdit);
        EXPECT_EQ(error->message, "Vert Mover Distance(mm): Please enter a number between 0 and 429496.");
        EXPECT_EQ(ConfigText(), before) << text;
    }
    VertMotorPageModel model;
    model.Load();
    model.SetVertMoveText("429496");
    EXPECT_EQ(model.Save(), 1);
    // The stored value uses the top bit and would read as -7296 when signed, hence the cast before
    // comparing.
    EXPECT_EQ(static_cast<uint32_t>(Stored(K_vert_once_move)), 4294960000u);
}

TEST_F(VertMotorPageModelTest, SelectorsWithoutAnEntryAreKeptAndNothingOutsideTheTableIsWritten) {
    struct Case {
        int32_t datum, passes;
        bool cellShown;
    };
    // Pass count 32 has no entry in the list but does have a key, so its cell is still shown and
    // can be edited. 17 has neither, and datums 7 and -1 lie outside the six.
    for (Case c : {Case{7, 2, false}, Case{-1, 4, false}, Case{0, 17, false}, Case{0, 32, true},
                   Case{2, 0, false}, Case{2, 100, false}}) {
        WriteConfig({{K_step_motor_jiezhi, c.datum}, {K_VertAdjustUsePass, c.passes}});
        CPrintParam before(ParamVariant::Page);
        VertMotorPageModel model;
        model.Load();
        EXPECT_EQ(model.ValueEditable(), c.cellShown) << c.datum << "/" << c.passes;
        model.SetValue(55);
        ASSERT_EQ(model.Save(), 1);
        std::map<int, int32_t> changed;
        // The selectors are never expected to change, so a save that replaced an unlisted one by a
        // list position would fail here. Without a cell, the 55 must be dropped.
        if (c.cellShown) changed[VertKey(c.passes, c.datum)] = 55;
        ulvora_test::ExpectOnlyChanged(before, CPrintParam(ParamVariant::Page), changed);
    }
}

TEST_F(VertMotorPageModelTest, ResetShowsTheStoredSelectorsAgainAndKeepsTypedNames) {
    WriteConfig({{K_step_motor_jiezhi, 2}, {K_VertAdjustUsePass, 8}, {ParamKey(VertKey(8, 2)), 4}});
    VertMotorPageModel model;
    model.Load();
    model.SelectDatum(4);
    model.SelectPass(0);
    // The name goes to datum 4, the one selected at that moment. Reset then returns to datum 2 and
    // position 7, which is 8 passes, but does not undo the rename.
    model.RenameDatum("front");
    model.Reset();
    EXPECT_EQ(model.datumSelection(), 2);
    EXPECT_EQ(model.passSelection(), 7);
    EXPECT_EQ(model.shownCell(), (VertCell{2, 8}));
    EXPECT_EQ(model.value(), 4);
    EXPECT_EQ(model.datumNames()[4], "front");
}

class DatumNamesTest : public ulvora_test::PageFileTest {};

TEST_F(DatumNamesTest, AMissingFileGivesTheDefaultNamesAndSaveParamWritesThem) {
    VertMotorPageModel model;
    model.Load();
    EXPECT_EQ(model.datumNames(),
              (DatumNames{"datum 1", "datum 2", "datum 3", "datum 4", "datum 5", "datum 6"}));
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(dir().Read("datum.ini"), "datum 1\ndatum 2\ndatum 3\ndatum 4\ndatum 5\ndatum 6\n");
}

TEST_F(DatumNamesTest, LinesAreReadWholeAndOnlyTheirLineEndIsDropped) {
    struct Case {
        const char* name;
        std::string file;
        DatumNames names;
    };
    const std::string longLine(300, 'x');
    // A line that is present but empty is a name of its own, while a line that is absent gets the
    // default. The 300-character line is cut to 258, and its other 42 characters must not turn up
    // as the second name.
    const Case cases[] = {
        {"two lines", "front\nback\n", {"front", "back", "datum 3", "datum 4", "datum 5", "datum 6"}},
        {"last line without a line end", "a\nb\nc\nd\ne\nlast", {"a", "b", "c", "d", "e", "last"}},
        {"carriage returns", "a\r\nb\r\n", {"a", "b", "datum 3", "datum 4", "datum 5", "datum 6"}},
        {"an empty line", "\nb\n", {"", "b", "datum 3", "datum 4", "datum 5", "datum 6"}},
        {"a long line stays one name",
         longLine + "\nnext\n",
         {std::string(258, 'x'), "next", "datum 3", "datum 4", "datum 5", "datum 6"}},
        {"more than six lines", "1\n2\n3\n4\n5\n6\n7\n", {"1", "2", "3", "4", "5", "6"}},
        {"an empty file", "", {"datum 1", "datum 2", "datum 3", "datum 4", "datum 5", "datum 6"}},
    };
    for (const Case& c : cases) {
        dir().Write("datum.ini", c.file);
        EXPECT_EQ(ReadDatumNames(), c.names) << c.name;
    }
}

TEST_F(DatumNamesTest, TypedNamesLoseLineEndsAndAreCutOnACharacterBoundary) {
    // Line ends are removed inside the name too, because the file holds one name per line and a
    // break would push the later names down.
    EXPECT_EQ(FitDatumName("a\r\nb\n"), "ab");
    EXPECT_EQ(FitDatumName(std::string(300, 'y')), std::string(258, 'y'));
    // A two-byte character across the limit goes whole.
    std::string name = std::string(257, 'z') + "\xC3\xA9";
    EXPECT_EQ(FitDatumName(name), std::string(257, 'z'));
    // 256 + 2 bytes is exactly the limit of 258 and stays, while the 257 + 2 above would be 259.
    EXPECT_EQ(FitDatumName(std::string(256, 'z') + "\xC3\xA9"), std::string(256, 'z') + "\xC3\xA9");
}

TEST_F(DatumNamesTest, ARenamedDatumIsSavedInItsLine) {
    dir().Write("datum.ini", "a\nb\nc\nd\ne\nf\n");
    WriteConfig({{K_step_motor_jiezhi, 1}});
    VertMotorPageModel model;
    model.Load();
    // The return value is the name as kept, without its line end, so a caller can show what will
    // be saved.
    EXPECT_EQ(model.RenameDatum("rear\n"), "rear");
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(dir().Read("datum.ini"), "a\nrear\nc\nd\ne\nf\n");
    // OK writes neither the names nor the selectors.
    model.RenameDatum("other");
    ASSERT_EQ(model.SaveOk(), 1);
    EXPECT_EQ(dir().Read("datum.ini"), "a\nrear\nc\nd\ne\nf\n");
}

TEST_F(DatumNamesTest, ANameFileThatCannotBeWrittenFailsTheSaveAfterTheParameters) {
    WriteConfig({{K_VertAdjustUsePass, 2}});
    // A folder in the way of the file.
    ASSERT_EQ(::mkdir(dir().File("datum.ini").c_str(), 0700), 0);
    VertMotorPageModel model;
    model.Load();
    model.SelectPass(2);
    bool datumFileFailed = false;
    EXPECT_EQ(model.Save(nullptr, &datumFileFailed), 0);
    EXPECT_TRUE(datumFileFailed);
    // Position 2 is 3 passes. The parameters were already stored when the name file failed, so a
    // result of 0 does not mean that nothing was written.
    EXPECT_EQ(Stored(K_VertAdjustUsePass), 3);
}

TEST_F(DatumNamesTest, AConfigFileThatCannotBeWrittenFailsTheSave) {
    testing_support::ScopedEnv home("NEXLIO_HOME", (dir().path() + "/missing").c_str());
    VertMotorPageModel model;
    model.Load();
    // Starts as true so that the check below proves Save sets it to false when the config file is
    // what failed.
    bool datumFileFailed = true;
    EXPECT_EQ(model.Save(nullptr, &datumFileFailed), 0);
    EXPECT_FALSE(datumFileFailed);
    EXPECT_EQ(model.SaveOk(), 0);
}

}  // namespace
}  // namespace ulvora
