// The parameter file's import and export on a data folder of the test's own: what a restarted record
// reads after an import, the files that are refused without a change, and where an export cannot go.
#include "zelvane/params/config_file_transfer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "nexlio/param/config_file.h"
#include "nexlio/param/print_param.h"
#include "support/temp_dir.h"

namespace zelvane {
namespace {

using nexlio::CPrintParam;

// Each test starts from "config.ini" and "config--" holding the same bytes, with saved_ as a copy
// of them. A test then imports from or exports to elsewhere_, a second folder, so that the data
// folder changes only through the transfer or a save.
class ConfigFileTransferTest : public ::testing::Test {
  protected:
    // A full file and its backup, as every save leaves them.
    void SetUp() override {
        // The values differ from those the tests import later (2, 4 and 7 in the first one), so a
        // value read back tells which file it came from. The two-digit ones also make the saved
        // text longer than the short file.
        CPrintParam param;
        param.Set_pass_num(6);
        param.SetParamByIndex(nexlio::K_Printer_type, 25);
        param.Set_horz_motor_zero_pos(31);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its starting files.
        ASSERT_EQ(param.SaveConfig(), 1);
        saved_ = home_.dir().Read("config.ini");
    }
    std::string Config() const { return home_.dir().Read("config.ini"); }
    std::string Backup() const { return home_.dir().Read("config--"); }
    // Both files are compared with the one text taken from "config.ini", which works because a
    // save leaves the two alike. An import that touched only the backup would fail here too.
    void ExpectUnchanged() const {
        EXPECT_EQ(Config(), saved_);
        EXPECT_EQ(Backup(), saved_);
    }

    // Members are built in this order and before SetUp runs, so the data folder is in place before
    // the first CPrintParam is made. Keep home_ first.
    testing_support::ScopedDataHome home_;
    testing_support::TempDir elsewhere_;
    ConfigFileTransfer transfer_;
    std::string saved_;
};

// The three lines also cover the spacing a hand-edited file may have: single spaces, none, and
// runs of them before the key, around the sign and at the end.
TEST_F(ConfigFileTransferTest, AShorterFileIsWhatTheNextRecordReads) {
    // Fewer keys and fewer digits than the backup: a plain copy over "config.ini" alone would give way
    // to the older, longer backup at the next load.
    elsewhere_.Write("short.ini", "pass_num = 2\nPrinter_type=4\n  horz_motor_zero_pos   =  7  \n");
    const TransferResult result = transfer_.Import(elsewhere_.File("short.ini"));
    ASSERT_TRUE(result.ok) << result.reason;
    // The text is taken over byte for byte, uneven spacing included. It is not parsed and written
    // out again in the library's own format.
    EXPECT_EQ(Config(), elsewhere_.Read("short.ini"));
    EXPECT_EQ(Backup(), Config());

    // No load is called on the record: constructing it is what reads the files, which is how the
    // tests stand in for a program restart.
    CPrintParam restarted;
    EXPECT_EQ(restarted.Get_pass_num(), 2);
    EXPECT_EQ(restarted.Get_Printer_type(), 4);
    EXPECT_EQ(restarted.Get_horz_motor_zero_pos(), 7);
    // The short file does not name this key, so the record falls back to the default.
    EXPECT_EQ(restarted.GetParamByIndex(nexlio::K_Clear_K_C), CPrintParam::DefaultValue(nexlio::K_Clear_K_C));
    // And a save made after it keeps the imported values.
    restarted.Set_Clear_K_C(123);
    // Saving writes the whole record, so a third record must show both the imported 2 and the new
    // 123. If the older backup had won at the load, the 6 from SetUp would come back here.
    ASSERT_EQ(restarted.SaveConfig(), 1);
    CPrintParam again;
    EXPECT_EQ(again.Get_pass_num(), 2);
    EXPECT_EQ(again.Get_Clear_K_C(), 123);
}

// The 12 bytes without a line end become 13: the import adds the missing line feed, so the last
// line counts as a complete one.
TEST_F(ConfigFileTransferTest, AFileWithoutAFinalLineFeedIsImportedWhole) {
    elsewhere_.Write("cut.ini", "pass_num = 3");
    ASSERT_TRUE(transfer_.Import(elsewhere_.File("cut.ini")).ok);
    EXPECT_EQ(Config(), "pass_num = 3\n");
    EXPECT_EQ(CPrintParam().Get_pass_num(), 3);
}

TEST_F(ConfigFileTransferTest, AnExportedFileImportsBackTheSameValues) {
    ASSERT_TRUE(transfer_.Export(elsewhere_.File("out.ini")).ok);
    EXPECT_EQ(elsewhere_.Read("out.ini"), saved_);
    // Saving a 1 between export and import makes the round trip count: with an import that did
    // nothing, the checks below would find 1 instead of 6.
    CPrintParam changed;
    changed.Set_pass_num(1);
    ASSERT_EQ(changed.SaveConfig(), 1);
    ASSERT_TRUE(transfer_.Import(elsewhere_.File("out.ini")).ok);
    // Here the check means that the files are back at their first contents, not that they were
    // left alone.
    ExpectUnchanged();
    EXPECT_EQ(CPrintParam().Get_pass_num(), 6);
}

TEST_F(ConfigFileTransferTest, ImportingTheBackupPutsItBack) {
    CPrintParam changed;
    changed.Set_pass_num(1);
    ASSERT_EQ(changed.SaveConfig(), 1);
    elsewhere_.Write("old.ini", saved_);
    ASSERT_TRUE(transfer_.Import(elsewhere_.File("old.ini")).ok);
    EXPECT_EQ(CPrintParam().Get_pass_num(), 6);
}

// The path is made by a function because the table is built before any test runs, when the test's
// folder does not exist yet. Each case creates its file inside the running test.
struct RefusedCase {
    const char* name;
    std::function<std::string(const testing_support::TempDir&)> make;  // the path to import
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class RefusedImportTest : public ConfigFileTransferTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedImportTest, FailsAndLeavesTheFilesWhole) {
    const std::string path = GetParam().make(elsewhere_);
    const TransferResult result = transfer_.Import(path);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.reason.empty());
    ExpectUnchanged();
    // Several of the refused files hold a readable "pass_num = 2", so a 6 shows that not even the
    // good lines of a refused file were taken.
    EXPECT_EQ(CPrintParam().Get_pass_num(), 6);
}

std::string Made(const testing_support::TempDir& dir, const char* name, const std::string& text) {
    dir.Write(name, text);
    return dir.File(name);
}

// More than 1 MiB of lines that each set a known key.
std::string Oversized() {
    // The line is 13 bytes long, so the loop stops at 80660 lines or 1048580 bytes, 4 above the
    // limit. Since every line is valid, only the size can be the reason for the refusal.
    std::string text;
    while (text.size() <= (size_t{1} << 20)) text += "pass_num = 2\n";
    return text;
}

// "NoKnownKey" relies on keys being matched by case: "Pass_Num" is not "pass_num". "Binary" passes
// the length 16, 13 bytes of text and 3 control bytes. Without it the string would end at the
// first zero byte and leave a valid file.
const RefusedCase kRefusedCases[] = {
    {"NoKnownKey", [](const auto& d) { return Made(d, "x.ini", "[section]\nPass_Num = 2\nnot a line\n"); }},
    {"Empty", [](const auto& d) { return Made(d, "x.ini", ""); }},
    {"KeyWithoutValue", [](const auto& d) { return Made(d, "x.ini", "pass_num =\n"); }},
    {"Binary", [](const auto& d) { return Made(d, "x.ini", std::string("pass_num = 2\n\0\1\2", 16)); }},
    {"Oversized", [](const auto& d) { return Made(d, "x.ini", Oversized()); }},
    {"Directory",
     [](const auto& d) {
         ::mkdir(d.File("folder.ini").c_str(), 0755);
         return d.File("folder.ini");
     }},
    {"Fifo",
     [](const auto& d) {
         // Nobody writes to it: an open that waited would never return.
         ::mkfifo(d.File("pipe.ini").c_str(), 0644);
         return d.File("pipe.ini");
     }},
    {"Missing", [](const auto& d) { return d.File("absent.ini"); }},
    {"NoPath", [](const auto&) { return std::string(); }},
};

// GoogleTest builds the test names from these strings, so a case name must be unique in its table
// and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Files, RefusedImportTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two lines are out of range, -150 and the 99 of a key that ends at 26, and the reason names the
// one that stands first in the file. The valid first line is not applied either: a file is taken
// whole or not at all.
TEST_F(ConfigFileTransferTest, AValueNoPageCanSetRefusesTheFileNamingTheKey) {
    elsewhere_.Write("in.ini", "pass_num = 2\ncolor_block_picture_distance = -150\nink_mode_select = 99\n");
    const TransferResult result = transfer_.Import(elsewhere_.File("in.ini"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(
        result.reason,
        "its color_block_picture_distance = -150 lies outside 0 to 2147482511, the values its parameter "
        "page can set");
    ExpectUnchanged();
}

// Both bounds are inclusive.
struct RangeCase {
    const char* key;
    int32_t low;
    int32_t high;
};

// Each limited key at both ends of its range, and one past each.
TEST_F(ConfigFileTransferTest, EachLimitedKeyIsTakenWithinItsRangeAndRefusedPastIt) {
    const RangeCase cases[] = {
        {"color_block_picture_distance", 0, 2147482511},
        {"single_color_use_total_printhead", 0, 1},
        {"printhead_voltage", -100, 100},
        {"ink_mode_select", 0, 26},
        {"one_size_print_direction", 0, 1},
        {"PrintOverYPos", 0, 2},
        {"pingban_print_white_1_2_lines_data", 3, 8},
        {"pingban_print_white_3_4_lines_data", 3, 8},
        {"pingban_print_white_5_6_lines_data", 3, 8},
        {"pingban_print_white_7_8_lines_data", 3, 8},
        {"UV1LampL2ROpenOrClose", 0, 1},
        {"UV1LampR2LOpenOrClose", 0, 1},
        {"UV2LampL2ROpenOrClose", 0, 1},
        {"UV2LampR2LOpenOrClose", 0, 1},
        {"color_select_kcmylclm", 0, 255},
        {"8color_printer_color_mode", 0, 1},
        {"step_motor_jiezhi", 0, 5},
        {"VertAdjustUsePass", 1, 16},
        {"is_set_vert_once_move", 0, 1},
    };
    for (const RangeCase& c : cases) {
        // The bounds are widened to 64 bits before the step past them, so a bound at the very end
        // of int32_t could not overflow. For printhead_voltage the two values are -101 and 101.
        for (int64_t value : {int64_t{c.low} - 1, int64_t{c.high} + 1}) {
            elsewhere_.Write("in.ini", std::string(c.key) + " = " + std::to_string(value) + "\n");
            // The file holds this one line only, so the refusal can come from nothing but its
            // value.
            EXPECT_FALSE(transfer_.Import(elsewhere_.File("in.ini")).ok) << c.key << " " << value;
        }
    }
    // One check after the loop is enough: a one-line file that had been taken would have replaced
    // the saved text.
    ExpectUnchanged();
    // The first pass puts all the low ends into one file and the second all the high ends, so the
    // keys must also be accepted side by side.
    for (bool high : {false, true}) {
        std::string text;
        for (const RangeCase& c : cases)
            text += std::string(c.key) + " = " + std::to_string(high ? c.high : c.low) + "\n";
        elsewhere_.Write("in.ini", text);
        const TransferResult result = transfer_.Import(elsewhere_.File("in.ini"));
        ASSERT_TRUE(result.ok) << result.reason;
        const CPrintParam imported;
        for (const RangeCase& c : cases)
            EXPECT_EQ(imported.GetParamByIndex(CPrintParam::FindKey(c.key)), high ? c.high : c.low) << c.key;
    }
}

// Whatever the libraries write from their defaults comes back in.
TEST_F(ConfigFileTransferTest, TheDefaultsOfBothRecordsImport) {
    // The two variants are tried separately, so that neither may have a default that the range
    // check refuses.
    for (nexlio::ParamVariant variant : {nexlio::ParamVariant::Device, nexlio::ParamVariant::Page}) {
        CPrintParam defaults(variant);
        // Needed because the constructor has already read the file from SetUp. Without it the text
        // would carry those saved values instead of the defaults.
        defaults.LoadConfigDefaults();
        elsewhere_.Write("in.ini", defaults.FormatConfig());
        const TransferResult result = transfer_.Import(elsewhere_.File("in.ini"));
        EXPECT_TRUE(result.ok) << result.reason;
    }
}

// 13 bytes of setting, 1048562 of '#' and a line feed make 1048576, so the limit itself is still
// accepted. The long line sets no key and does not get the file refused.
TEST_F(ConfigFileTransferTest, AFileOfExactly1MiBIsTaken) {
    std::string text = "pass_num = 2\n";
    text += std::string((size_t{1} << 20) - text.size() - 1, '#');
    text += '\n';
    ASSERT_TRUE(transfer_.Import(Made(elsewhere_, "big.ini", text)).ok);
    EXPECT_EQ(CPrintParam().Get_pass_num(), 2);
}

TEST_F(ConfigFileTransferTest, AnImportWhileTheFilesAreHeldFailsWithoutAChange) {
    elsewhere_.Write("short.ini", "pass_num = 2\n");
    platform::OpenStatus status;
    // The holder and the import live in one process, so the lock has to keep out a second user
    // there as well, not just another program.
    platform::ExclusiveFile held = nexlio::LockConfigFiles(&status);
    ASSERT_TRUE(held.IsOpen());
    // It has a retry policy of its own in place of the default one that transfer_ uses.
    const ConfigFileTransfer impatient(platform::RetryPolicy{1, 5});
    EXPECT_FALSE(impatient.Import(elsewhere_.File("short.ini")).ok);
    held.Close();
    ExpectUnchanged();
}

TEST_F(ConfigFileTransferTest, AnExportReplacesAnOlderFile) {
    elsewhere_.Write("out.ini", "pass_num = 1\n");
    ASSERT_TRUE(transfer_.Export(elsewhere_.File("out.ini")).ok);
    // Equality with the saved text rules out both appending to the old file and leaving it in
    // place.
    EXPECT_EQ(elsewhere_.Read("out.ini"), saved_);
}

// Only the backup is left, and it holds the same bytes as the lost file, so the export can still
// be compared with saved_.
TEST_F(ConfigFileTransferTest, AnExportTakesTheBackupOfALostFile) {
    home_.dir().Remove("config.ini");
    ASSERT_TRUE(transfer_.Export(elsewhere_.File("out.ini")).ok);
    EXPECT_EQ(elsewhere_.Read("out.ini"), saved_);
}

TEST_F(ConfigFileTransferTest, AnExportWithoutAParameterFileFails) {
    home_.dir().Remove("config.ini");
    home_.dir().Remove("config--");
    const TransferResult result = transfer_.Export(elsewhere_.File("out.ini"));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.reason.find("no parameter file"), std::string::npos) << result.reason;
    // A failed export must not leave an empty file behind that could be mistaken for an exported
    // one.
    EXPECT_FALSE(elsewhere_.Exists("out.ini"));
}

// The function gets both folders because two of the cases aim the export at the data folder
// itself.
struct ExportPathCase {
    const char* name;
    std::function<std::string(const testing_support::TempDir& elsewhere,
                              const testing_support::TempDir& home)>
        path;
};

class RefusedExportTest : public ConfigFileTransferTest,
                          public ::testing::WithParamInterface<ExportPathCase> {};

TEST_P(RefusedExportTest, FailsAndLeavesTheFilesWhole) {
    const TransferResult result = transfer_.Export(GetParam().path(elsewhere_, home_.dir()));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.reason.empty());
    // This matters most where the target is "config.ini" or its backup: the export must refuse
    // before it opens the target, or it could cut off its own source.
    ExpectUnchanged();
}

// A missing folder is not created. Nobody reads from the fifo, so a plain open for writing would
// block and the test would hang instead of failing.
const ExportPathCase kExportCases[] = {
    // A folder that nobody, the superuser included, can create files in.
    {"ReadOnlyFolder", [](const auto&, const auto&) { return std::string("/proc/zelvane-export.ini"); }},
    {"MissingFolder", [](const auto& d, const auto&) { return d.File("absent/out.ini"); }},
    {"Directory",
     [](const auto& d, const auto&) {
         ::mkdir(d.File("folder.ini").c_str(), 0755);
         return d.File("folder.ini");
     }},
    {"Fifo",
     [](const auto& d, const auto&) {
         ::mkfifo(d.File("pipe.ini").c_str(), 0644);
         return d.File("pipe.ini");
     }},
    {"TheParameterFile", [](const auto&, const auto& h) { return h.File("config.ini"); }},
    {"ItsBackup", [](const auto&, const auto& h) { return h.File("config--"); }},
    {"NoPath", [](const auto&, const auto&) { return std::string(); }},
};

INSTANTIATE_TEST_SUITE_P(Paths, RefusedExportTest, ::testing::ValuesIn(kExportCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelvane
