/*
 * Checks the printer page's model without any widget: a config file is written, loaded into the
 * model, perhaps edited through values(), saved, and read back key by key. Three rules run through
 * the tests. A value the page cannot show is kept unless the user picks another, a few values are
 * normalised by a save even without an edit, and a save that meets a wrong field writes nothing at
 * all. The distances, stored in ten-thousandths of a millimetre but shown in dots, and the lists,
 * whose positions differ from the stored values, take most of the care.
 */
#include "ulvora/printer_page_model.h"

#include <gtest/gtest.h>

#include <map>

#include "nexlio/param/page_value_ranges.h"
#include "page_fixture.h"
#include "support/scoped_env.h"

namespace ulvora {
namespace {

using namespace nexlio;

// Gives each test its own data folder through PageFileTest, but no QApplication, since the model
// needs none.
class PrinterPageModelTest : public ulvora_test::PageFileTest {
  protected:
    // The result of Load is not looked at, so this also yields a model when there is no file to
    // read, as the last test needs.
    PrinterPageModel Loaded() {
        PrinterPageModel model;
        model.Load();
        return model;
    }
    // Loads the file, saves it without an edit, and gives the key's value afterwards.
    int32_t RoundTrip(ParamKey key, int32_t value) {
        WriteConfig({{key, value}});
        EXPECT_EQ(Loaded().Save(), 1);
        return Stored(key);
    }
};

TEST_F(PrinterPageModelTest, ConstructionHoldsZerosAndTheDefaultPort) {
    PrinterPageModel model;
    EXPECT_EQ(model.values().edits[kServerPort], 9100);
    EXPECT_EQ(model.values().edits[kHorzOrigin], 0);
}

TEST_F(PrinterPageModelTest, PlainFieldsLoadAndSaveTheirKeys) {
    WriteConfig({{K_horz_motor_zero_pos, 31},
                 {K_MachineTotalSteps, 12000},
                 {K_cut_paper_length, 777},
                 {K_printer_server_port, 9105},
                 {K_VertPosToPrintHeadDistance, -40}});
    PrinterPageModel model = Loaded();
    EXPECT_EQ(model.values().edits[kHorzOrigin], 31);
    EXPECT_EQ(model.values().edits[kHorzLength], 12000);
    EXPECT_EQ(model.values().edits[kCutPaperLength], 777);
    EXPECT_EQ(model.values().edits[kServerPort], 9105);
    EXPECT_EQ(model.values().edits[kLocateVert], -40);
    // Two fields not written above are edited here, while the port is left alone, so the save has
    // to store the edits and carry the loaded values along.
    model.values().edits[kVertLength] = 25000;
    model.values().edits[kReturnSpeed] = -3;
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(Stored(K_vert_motor_total_length), 25000);
    EXPECT_EQ(Stored(K_single_print_speed), -3);
    EXPECT_EQ(Stored(K_printer_server_port), 9105);
}

TEST_F(PrinterPageModelTest, HorizontalPrintPositionIsDotsPastTheFlashPosition) {
    WriteConfig({{K_color_block_picture_distance, 100000}, {K_base_point_distance, 1110}});
    PrinterPageModel model = Loaded();
    // 100000 is 10 mm; at 180 dots to 25.4 mm that is 70.87, rounded to 71 dots past 1110.
    EXPECT_EQ(model.values().edits[kHorzPrintPos], 1181);
    // Not moved: the millimetres go back as stored, though 71 dots are 10.019 mm.
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(Stored(K_color_block_picture_distance), 100000);

    // One dot further is 72 dots, exactly 10.16 mm. Once the position moves, the distance is
    // computed anew from the dots and the old millimetres are given up.
    model.values().edits[kHorzPrintPos] = 1182;
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(Stored(K_color_block_picture_distance), 101600);
    // A position before the flash position, here by 110 dots, is stored as distance 0, not as a
    // negative one.
    model.values().edits[kHorzPrintPos] = 1000;
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(Stored(K_color_block_picture_distance), 0);
    // 71 dots moved to from elsewhere are 10.019 mm, stable from then on.
    model = Loaded();
    model.values().edits[kHorzPrintPos] = 1181;
    ASSERT_EQ(model.Save(), 1);
    // 71 x 254000 / 180 is 100188.9, and the fraction is dropped. Read back, 100188 is 70.999 dots
    // and rounds to 71 again, so repeated loads and saves do not drift.
    EXPECT_EQ(Stored(K_color_block_picture_distance), 100188);
    ASSERT_EQ(Loaded().Save(), 1);
    EXPECT_EQ(Stored(K_color_block_picture_distance), 100188);
}

// A stored distance the page would never write (an import or a hand let it in) shows as the dots it
// stands for, and a save that leaves the position where it was writes it back as it was.
TEST_F(PrinterPageModelTest, AStoredDistanceShowsAsItIsAndSavesBackUnchanged) {
    struct Case {
        int32_t stored;
        int32_t shown;
    };
    // Loading rounds to the nearest dot and does not clamp: -150 is -0.1 dots and shows as 0,
    // -1000000 is -708.7 and shows as -709, and the largest 32-bit value is 1521838.8 and shows as
    // 1521839. That last position could not be stored if it were typed, but it saves here because
    // it was not moved.
    for (Case c : {Case{-150, 1110}, Case{-1000000, 1110 - 709}, Case{2147483647, 1110 + 1521839}}) {
        WriteConfig({{K_color_block_picture_distance, c.stored}, {K_base_point_distance, 1110}});
        PrinterPageModel model = Loaded();
        EXPECT_EQ(model.values().edits[kHorzPrintPos], c.shown) << c.stored;
        std::optional<FieldError> error;
        EXPECT_EQ(model.Save(&error), 1) << c.stored;
        EXPECT_FALSE(error) << c.stored;
        EXPECT_EQ(Stored(K_color_block_picture_distance), c.stored);

        // Moving the flash position under it moves the distance, which is then converted.
        model.values().edits[kFlashPos] = 1100;
        model.values().edits[kHorzPrintPos] = 1110;
        ASSERT_EQ(model.Save(), 1);
        // The position is now 10 dots past the new flash position: 10 x 254000 / 180 is 14111.1,
        // stored as 14111 whatever distance was there before.
        EXPECT_EQ(Stored(K_color_block_picture_distance), 14111);
    }
}

// The key is read as a signed number of ten-thousandths of a millimetre, so the page stores no more than
// that holds, and what it stores reads back the same to every reader.
TEST_F(PrinterPageModelTest, APrintPositionTheKeyCannotHoldSavesNothing) {
    WriteConfig({{K_base_point_distance, 1110}, {K_horz_motor_zero_pos, 5}});
    const std::string before = ConfigText();
    PrinterPageModel model = Loaded();
    model.values().edits[kHorzOrigin] = 6;
    // 1521839 dots would be 2147483922, just over the largest 32-bit value of 2147483647. The
    // loaded position is the default one, so this counts as a move and has to be converted.
    model.values().edits[kHorzPrintPos] = 1110 + 1521839;
    std::optional<FieldError> error;
    EXPECT_EQ(model.Save(&error), 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->controlId, 4137);
    // The upper bound moves with the flash position: 1110 + 1521838 is 1522948. There is no such
    // bound below, because positions under the flash position are stored as 0.
    EXPECT_EQ(error->message,
              "Horz Print Pos Setting(dot): Please enter an integer between -2147483648 and 1522948.");
    // The horizontal origin was changed to 6 as well; it must not reach the file ahead of the
    // refused position.
    EXPECT_EQ(ConfigText(), before);

    model.values().edits[kHorzPrintPos] = 1110 + 1521838;
    // The same optional still holds the earlier error when it is passed in, so a save that
    // succeeds has to clear it.
    EXPECT_EQ(model.Save(&error), 1);
    EXPECT_FALSE(error);
    EXPECT_EQ(Stored(K_color_block_picture_distance), nexlio::kMaxPagePrintDistance);
    EXPECT_EQ(Stored(K_horz_motor_zero_pos), 6);
    EXPECT_EQ(Loaded().values().edits[kHorzPrintPos], 1110 + 1521838);
}

// One stored value of one list, with the position it loads as and the value an unedited save
// leaves. Where stored and saved differ, the save normalises the value.
struct ListCase {
    const char* name;
    ParamKey key;
    PrinterList list;
    int32_t stored;
    int position;   // as loaded
    int32_t saved;  // after a save without an edit
};

class PrinterListTest : public PrinterPageModelTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(PrinterListTest, LoadsItsSelectionAndWritesItBack) {
    const ListCase& c = GetParam();
    WriteConfig({{c.key, c.stored}});
    // Loading is checked apart from saving: a value with no entry gives kNoSelection here and must
    // still come back unchanged from the round trip below.
    EXPECT_EQ(Loaded().values().lists[c.list], c.position);
    EXPECT_EQ(RoundTrip(c.key, c.stored), c.saved);
}

// Head code entries are 2.5 stored units apart around position 40, with the half dropped: 41 is 2,
// 42 is 5, 39 is -2 and 38 is -5. A value between entries goes to the nearest, so 3 becomes 2 and
// 4 becomes 5; -1, halfway between -2 and 0, goes to -2. Spot lists store 8 for position 0 and 4
// to 7 for positions 1 to 4. There 3 and 9 turn into 8, while 0 and 2 select nothing and are kept.
INSTANTIATE_TEST_SUITE_P(
    Lists, PrinterListTest,
    ::testing::Values(
        ListCase{"HeadCodeZero", K_printhead_voltage, kHeadCodeList, 0, 40, 0},
        ListCase{"HeadCodeTwo", K_printhead_voltage, kHeadCodeList, 2, 41, 2},
        ListCase{"HeadCodeMinusTwo", K_printhead_voltage, kHeadCodeList, -2, 39, -2},
        ListCase{"HeadCodeMinusFive", K_printhead_voltage, kHeadCodeList, -5, 38, -5},
        ListCase{"HeadCodeMinusTen", K_printhead_voltage, kHeadCodeList, -10, 36, -10},
        ListCase{"HeadCodeThreeBecomesTwo", K_printhead_voltage, kHeadCodeList, 3, 41, 2},
        ListCase{"HeadCodeFourBecomesFive", K_printhead_voltage, kHeadCodeList, 4, 42, 5},
        ListCase{"HeadCodeMinusOneBecomesMinusTwo", K_printhead_voltage, kHeadCodeList, -1, 39, -2},
        ListCase{"HeadCodeTop", K_printhead_voltage, kHeadCodeList, 100, 80, 100},
        ListCase{"HeadCodeBottom", K_printhead_voltage, kHeadCodeList, -100, 0, -100},
        ListCase{"HeadCodeBeyondKept", K_printhead_voltage, kHeadCodeList, 500, kNoSelection, 500},
        ListCase{"HeadCodeBelowKept", K_printhead_voltage, kHeadCodeList, -103, kNoSelection, -103},
        ListCase{"InkOrderLast", K_ink_mode_select, kInkOrderList, 26, 26, 26},
        ListCase{"InkOrderBeyondKept", K_ink_mode_select, kInkOrderList, 27, kNoSelection, 27},
        ListCase{"InkOrderNegativeKept", K_ink_mode_select, kInkOrderList, -1, kNoSelection, -1},
        ListCase{"DirectionLeftToRight", K_one_size_print_direction, kDirectionList, 1, 1, 1},
        ListCase{"DirectionTwoKept", K_one_size_print_direction, kDirectionList, 2, kNoSelection, 2},
        ListCase{"FinishEnd", K_PrintOverYPos, kFinishPosList, 2, 2, 2},
        ListCase{"FinishBeyondKept", K_PrintOverYPos, kFinishPosList, 3, kNoSelection, 3},
        ListCase{"OneColorHeadOn", K_single_color_use_total_printhead, kOneColorHeadList, 1, 1, 1},
        ListCase{"OneColorHeadAnyNonZero", K_single_color_use_total_printhead, kOneColorHeadList, 9, 1, 1},
        ListCase{"SpotWhite", K_pingban_print_white_3_4_lines_data, kSpotList34, 4, 1, 4},
        ListCase{"SpotLast", K_pingban_print_white_1_2_lines_data, kSpotList12, 7, 4, 7},
        ListCase{"SpotNoUse", K_pingban_print_white_5_6_lines_data, kSpotList56, 8, 0, 8},
        ListCase{"SpotThreeBecomesNoUse", K_pingban_print_white_7_8_lines_data, kSpotList78, 3, 0, 8},
        ListCase{"SpotNineBecomesNoUse", K_pingban_print_white_7_8_lines_data, kSpotList78, 9, 0, 8},
        ListCase{"SpotZeroKept", K_pingban_print_white_1_2_lines_data, kSpotList12, 0, kNoSelection, 0},
        ListCase{"SpotTwoKept", K_pingban_print_white_3_4_lines_data, kSpotList34, 2, kNoSelection, 2}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// Choosing an entry replaces even a value the page could only keep: direction 2 loads with no
// selection, and picking position 0 stores 0. Position 38 is two entries below the middle, so it
// stores -5, and spot position 2 stores 5.
TEST_F(PrinterPageModelTest, ListChoicesStoreTheirValues) {
    WriteConfig({{K_pingban_print_white_3_4_lines_data, 4}, {K_one_size_print_direction, 2}});
    PrinterPageModel model = Loaded();
    model.values().lists[kSpotList34] = 0;
    model.values().lists[kSpotList56] = 2;
    model.values().lists[kHeadCodeList] = 38;
    model.values().lists[kInkOrderList] = 26;
    model.values().lists[kDirectionList] = 0;
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(Stored(K_pingban_print_white_3_4_lines_data), 8);
    EXPECT_EQ(Stored(K_pingban_print_white_5_6_lines_data), 5);
    EXPECT_EQ(Stored(K_printhead_voltage), -5);
    EXPECT_EQ(Stored(K_ink_mode_select), 26);
    EXPECT_EQ(Stored(K_one_size_print_direction), 0);
}

TEST_F(PrinterPageModelTest, ListEntriesAreThoseThePageShows) {
    // The 81 labels run in tenths of a percent, position 40 being zero: position 38 reads (38 -
    // 40) / 10, "-0.2 %". The label is not the stored number, which is -5 there.
    const auto& code = PrinterListEntries(kHeadCodeList);
    ASSERT_EQ(code.size(), 81u);
    EXPECT_EQ(code[0], "-4.0 %");
    EXPECT_EQ(code[38], "-0.2 %");
    EXPECT_EQ(code[39], "-0.1 %");
    EXPECT_EQ(code[40], "+0.0 %");
    EXPECT_EQ(code[41], "+0.1 %");
    EXPECT_EQ(code[80], "+4.0 %");
    const auto& inks = PrinterListEntries(kInkOrderList);
    ASSERT_EQ(inks.size(), 27u);
    EXPECT_EQ(inks[0], "KK CC MM YY");
    EXPECT_EQ(inks[26], "CM YK KY MC");
    EXPECT_EQ(PrinterListEntries(kSpotList78),
              (std::vector<std::string>{"No use", "White", "Vanish", "Spot_3", "Spot_4"}));
    EXPECT_EQ(PrinterListEntries(kFinishPosList).size(), 3u);
}

// An imported file is held to these ranges: each list stores only values within its key's range, and
// both ends of the range load as one of its entries.
TEST_F(PrinterPageModelTest, TheListsStoreWithinTheRangesAnImportIsHeldTo) {
    for (int list = 0; list < kPrinterListCount; ++list) {
        const ParamKey key = ParamKey(kPrinterLists[list].key);
        const PageValueRange* range = FindPageValueRange(key);
        // A list whose key has no range stops the test here, before the pointer is used.
        ASSERT_NE(range, nullptr) << kPrinterLists[list].controlId;
        const int entries = static_cast<int>(PrinterListEntries(PrinterList(list)).size());
        // Both start at the far ends, so the first stored value replaces them.
        int32_t lowest = INT32_MAX;
        int32_t highest = INT32_MIN;
        // This model is never loaded, so its other fields hold their construction values. That
        // does no harm, as only this list's key is read from the record.
        PrinterPageModel model;
        for (int position = 0; position < entries; ++position) {
            model.values().lists[list] = position;
            CPrintParam param(ParamVariant::Page);
            // Store fills a record in memory without saving it, which lets every position be tried
            // without writing the file.
            model.Store(param);
            lowest = std::min(lowest, param.GetParamByIndex(key));
            highest = std::max(highest, param.GetParamByIndex(key));
        }
        EXPECT_GE(lowest, range->low) << kPrinterLists[list].controlId;
        EXPECT_LE(highest, range->high) << kPrinterLists[list].controlId;
        // The other direction: a range wider than the list would let an import bring in an end
        // value that selects nothing.
        for (int32_t end : {range->low, range->high}) {
            WriteConfig({{key, end}});
            EXPECT_NE(Loaded().values().lists[list], kNoSelection)
                << kPrinterLists[list].controlId << " " << end;
        }
    }
    for (const PageControl& box : kLampChecks) EXPECT_EQ(FindPageValueRange(box.key)->high, 1);
    // One bit for each colour box: eight boxes give a highest value of 255.
    EXPECT_EQ(FindPageValueRange(K_color_select_kcmylclm)->high, (1 << kColourChecks.size()) - 1);
}

TEST_F(PrinterPageModelTest, ColourSelectionKeepsItsLowEightBits) {
    EXPECT_EQ(RoundTrip(K_color_select_kcmylclm, 255), 255);
    EXPECT_EQ(RoundTrip(K_color_select_kcmylclm, 0x1FF), 255);
    EXPECT_EQ(RoundTrip(K_color_select_kcmylclm, 0x15), 0x15);
    PrinterPageModel model = Loaded();
    model.values().colours[0] = false;
    model.values().colours[7] = true;
    ASSERT_EQ(model.Save(), 1);
    // Box i stands for bit i: 0x15 without bit 0 is 0x14, and bit 7 adds 0x80, which makes 0x94.
    EXPECT_EQ(Stored(K_color_select_kcmylclm), 0x94);
}

TEST_F(PrinterPageModelTest, ColourModeGreysTheLastTwoSpotLists) {
    WriteConfig({{K_8color_printer_color_mode, 1}});
    PrinterPageModel model = Loaded();
    EXPECT_TRUE(model.values().sixColourMode);
    // The argument is the spot list's index from 0, so 1 is the 3_4 list and 2 and 3 are the last
    // two. The answer follows the mode now in values(), not the one in the file, as the switch
    // below shows before any save.
    EXPECT_TRUE(model.SpotListEnabled(1));
    EXPECT_FALSE(model.SpotListEnabled(2));
    EXPECT_FALSE(model.SpotListEnabled(3));
    model.values().sixColourMode = false;
    EXPECT_TRUE(model.SpotListEnabled(3));
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(Stored(K_8color_printer_color_mode), 0);
}

TEST_F(PrinterPageModelTest, LampsAndAddressGoBackWhereTheyCameFrom) {
    WriteConfig({{K_UV1LampL2ROpenOrClose, 1},
                 {K_UV2LampR2LOpenOrClose, 1},
                 {K_dornvick_ip_address_1, 300},
                 {K_dornvick_ip_address_4, -1}});
    PrinterPageModel model = Loaded();
    // The lamps are ordered by direction first: UV1 and UV2 left to right, then UV1 and UV2 right
    // to left. Index 1, set below, is therefore UV2 left to right, and swapping the middle two
    // would store it under the wrong key.
    EXPECT_EQ(model.values().lamps, (std::array<bool, 4>{true, false, false, true}));
    model.values().lamps[1] = true;
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(Stored(K_UV2LampL2ROpenOrClose), 1);
    EXPECT_EQ(Stored(K_UV2LampR2LOpenOrClose), 1);
    EXPECT_EQ(Stored(K_UV1LampR2LOpenOrClose), 0);
    // Not bytes: the hidden address control has no say over them.
    EXPECT_EQ(Stored(K_dornvick_ip_address_1), 300);
    EXPECT_EQ(Stored(K_dornvick_ip_address_4), -1);
}

// Three of these values are normalised; the rest look just as odd but must stay. Spot value 1, ink
// order 27, direction 2 and finish position -7 have no list entry, the distance is not moved, and
// the resolution code is not reset by this page.
TEST_F(PrinterPageModelTest, ASaveWithoutEditsChangesOnlyTheListedNormalisations) {
    WriteConfig({{K_printhead_voltage, 3},
                 {K_color_select_kcmylclm, 0x1FF},
                 {K_pingban_print_white_1_2_lines_data, 9},
                 {K_pingban_print_white_3_4_lines_data, 1},
                 {K_ink_mode_select, 27},
                 {K_one_size_print_direction, 2},
                 {K_color_block_picture_distance, 100188},
                 {K_ConfigFreqNum, 2},
                 {K_PrintOverYPos, -7}});
    // Has to be built before the save: the record takes its values from the file when it is
    // constructed.
    CPrintParam before(ParamVariant::Page);
    ASSERT_EQ(Loaded().Save(), 1);
    CPrintParam after(ParamVariant::Page);
    const std::map<int, int32_t> normalised = {
        {K_printhead_voltage, 2}, {K_color_select_kcmylclm, 255}, {K_pingban_print_white_1_2_lines_data, 8}};
    ulvora_test::ExpectOnlyChanged(before, after, normalised);
}

TEST_F(PrinterPageModelTest, AFileThatCannotBeWrittenIsAFailedSave) {
    testing_support::ScopedEnv home("NEXLIO_HOME", (dir().path() + "/missing").c_str());
    PrinterPageModel model = Loaded();
    std::optional<FieldError> error;
    EXPECT_EQ(model.Save(&error), 0);
    // A failed write returns 0 like a wrong field does, but leaves the error empty, which is how a
    // caller tells the two apart.
    EXPECT_FALSE(error);
}

}  // namespace
}  // namespace ulvora
