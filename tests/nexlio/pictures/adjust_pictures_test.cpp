// The adjustment pictures: their paths, their print on the simulated board, and the test settings that
// each export puts in force for its print and takes back after it, also across a crash.
#include "nexlio/api/adjust_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "nexlio/api/job_control.h"
#include "picture_fixture.h"
#include "platform/exclusive_file.h"

namespace {

using namespace nexlio;
using nexlio_testing::PictureFixture;
using nexlio_testing::RasterFile;
using nexlio_testing::RasterSpec;

// One call of PictureRelativePath and the exact path it must give, relative to the data folder.
struct PathCase {
    const char* name;
    Picture picture;
    int printerType;
    // A mask of open head groups, not a count: 1, 3, 7 and 15 lead to the colour folders 4, 8, 12
    // and 16, while 2 has no folder.
    int groups;
    // Shows in the path of the feed step picture, where 4 gives "vert4.vkw"; the other cases here
    // pass 2 and have no pass number in their path.
    int usePass;
    const char* path;
};

class PicturePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PicturePathTest, Path) {
    const PathCase& c = GetParam();
    EXPECT_EQ(PictureRelativePath(c.picture, c.printerType, c.groups, c.usePass), c.path);
}

// The spellings are irregular and compared exactly: type 13 has "HeadVert.vkw" for four colours
// but "headVert.vkw" for twelve. On a file system that tells case apart, tidying one of them would
// lose the picture.
INSTANTIATE_TEST_SUITE_P(
    Pictures, PicturePathTest,
    ::testing::Values(
        PathCase{"NozzlesEightColoursType0", Picture::State, 0, 3, 2, "128/8/headn.vkw"},
        PathCase{"Type6HasNoHeadFolder", Picture::State, 6, 1, 2, "4/headn.vkw"},
        PathCase{"UnknownTypeHasNoHeadFolder", Picture::TongHead, 40, 1, 2, "4/Tong.vkw"},
        PathCase{"FineBidirectionalType0", Picture::HorzLittle, 0, 1, 2, "4/Shuang_L.vkw"},
        PathCase{"FineBidirectionalType25", Picture::HorzLittle, 25, 1, 2, "Ostrane-QJ41/180/4/Shuang_L.vkw"},
        PathCase{"BidirectionalType25", Picture::Horz, 25, 15, 2, "Ostrane-QJ41/180/16/Shuang.vkw"},
        PathCase{"HeadVertFourColours", Picture::HeaderVert, 13, 1, 2, "1020/4/HeadVert.vkw"},
        PathCase{"HeadVertTwelveColours", Picture::HeaderVert, 13, 7, 2, "1020/12/headVert.vkw"},
        PathCase{"HeadVert2EightColours", Picture::HeaderVert2, 12, 3, 2, "Gray-255/8/headVert2.vkw"},
        PathCase{"FeedStepOfFourPasses", Picture::Vert, 27, 1, 4, "Ostrane_QJ5_2HEAD/180/4/vert4.vkw"},
        PathCase{"NoColourFolderNoName", Picture::Kezi, 0, 2, 2, "128/"},
        PathCase{"HeadToHead", Picture::GeHead, 21, 1, 2, "Gray-255-180/4/GeVert.vkw"},
        PathCase{"Cutter", Picture::Kezi, 19, 1, 2, "382-16/4/Kezi_Adjust.vkw"}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// The keys the exports override, each set to a value no test value has.
const std::map<int, int> kOwnValues = {{K_pingban_print_white_1_2_lines_data, 1},
                                       {K_pingban_print_white_3_4_lines_data, 2},
                                       {K_pingban_print_white_5_6_lines_data, 3},
                                       {K_pingban_print_white_7_8_lines_data, 0},
                                       {K_is_clear_pass_touch, 1},
                                       {K_PrintClear, 1},
                                       {K_pass_num, 2},
                                       {K_OneSizePrint, 3},
                                       {K_print_adjust_pos_mode, 2},
                                       {CPrintParam::HeadGapKeyIndex(0, 0), 21},
                                       {CPrintParam::HeadGapKeyIndexR(7, 2), 22}};

// The config.ini and recovery file taken when the test values had just reached the disk: what a crash
// during the print leaves.
struct CrashSnapshot {
    // Text of "config.ini" with the test values in it.
    std::string config;
    // Text of the recovery file at the same moment, from which the own values are put back.
    std::string recovery;
};
// Filled by TakeSnapshot at most once until it is reset, so the later rename that puts the own
// values back cannot replace the test values held here.
std::optional<CrashSnapshot> snapshot;
// Called from inside the file hook, right after the snapshot is taken, to let a test act while an
// export is still under way. Null means nothing extra happens.
void (*duringPrint)() = nullptr;

// The record a "config.ini" text holds.
CPrintParam ParamOf(const std::string& text) {
    // Feeds the text line by line into a new record, so a key the text lacks keeps the value the
    // record was constructed with. A last line without a newline still counts: in "a\nb" the
    // second search finds no newline, the end becomes 3, the start moves to 4 and the loop stops.
    CPrintParam param;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        param.ParseConfigLine(text.data() + start, end - start);
        start = end + 1;
    }
    return param;
}

// Runs at the steps of file writes and reacts only to a finished rename onto "config.ini".
void TakeSnapshot(platform::FileStep step, const std::string& path) {
    if (step != platform::FileStep::Renamed || snapshot || !path.ends_with("/config.ini")) return;
    std::string recovery;
    // A save of "config.ini" with no recovery file beside it is an ordinary one and is passed
    // over. This also checks the order an export must keep: the recovery file has to be on disk
    // before the test values replace the own ones, or no snapshot is ever taken.
    if (platform::ReadWholeFile(PictureRecoveryPath(), &recovery) != platform::OpenStatus::Opened) return;
    std::string config;
    platform::ReadWholeFile(path, &config);
    // Set before duringPrint is called, so file steps caused by that call return at the top
    // instead of capturing again or calling it a second time.
    snapshot = CrashSnapshot{config, recovery};
    if (duringPrint) duringPrint();
}

// Gives each test a record holding kOwnValues and a file hook that catches the moment the test
// values reach the disk. Tests that need another head type or group mask change param_ before they
// call MakeConnected.
class AdjustPictureTest : public PictureFixture {
  protected:
    void SetUp() override {
        // Both are globals, so what an earlier test left in them must go before the hook is
        // installed.
        snapshot.reset();
        duringPrint = nullptr;
        previousHook_ = platform::SetFileStepHook(TakeSnapshot);
        for (const auto& [key, value] : kOwnValues) param_.SetParamByIndex(key, value);
    }
    void TearDown() override {
        // The hook comes off first, so file work in the base class's teardown no longer reaches
        // TakeSnapshot.
        platform::SetFileStepHook(previousHook_);
        PictureFixture::TearDown();
    }

    // Puts a picture where an export looks for it and returns its full path. The relative path
    // comes from a newly constructed CPrintParam, not from param_, through the same function that
    // PicturePathTest pins.
    std::string WritePicture(Picture picture, const RasterSpec& spec = {}) {
        CPrintParam p;
        return WriteData(PictureRelativePath(picture, p.GetParamByIndex(K_Printer_type),
                                             p.GetParamByIndex(K_group_heads_open),
                                             p.GetParamByIndex(K_VertAdjustUsePass)),
                         RasterFile(spec));
    }

    // Checks every overridden key and names each one that differs, so a key forgotten by the
    // restore shows up by name.
    static void ExpectOwnValues(const CPrintParam& p) {
        for (const auto& [key, value] : kOwnValues)
            EXPECT_EQ(p.GetParamByIndex(key), value) << CPrintParam::KeyName(key);
    }

    platform::FileStepHook previousHook_ = nullptr;
};

struct ExportCase {
    const char* name;
    int (*run)();
    // The picture file that has to exist before `run` is called.
    Picture picture;
    int passNumInPrint;  // the pass_num the print ran with
};

class PictureExportTest : public AdjustPictureTest, public ::testing::WithParamInterface<ExportCase> {};

// Runs an export from start to end, then looks at two moments: the disk afterwards, which must
// hold the own values again, and the snapshot, which must hold the test values.
TEST_P(PictureExportTest, PrintsWithTheTestValuesAndPutsTheOwnOnesBack) {
    const ExportCase& c = GetParam();
    MakeConnected();
    WritePicture(c.picture);
    EXPECT_EQ(c.run(), 1);
    EXPECT_FALSE(board_.PassTransfers().empty());
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(GetSendLine(), 0);
    ExpectOwnValues(FileParam());
    // A recovery file left behind would make the next load or the next picture restore once more.
    EXPECT_FALSE(home_.dir().Exists("PictureSettings.ini"));
    // In force during the print.
    ASSERT_TRUE(snapshot);
    // The own values of these keys are 1, 0, 2, 1 and 1, so an export that changed nothing fails
    // here. Only the feed step case expects its own pass_num, 2, to stay in force.
    const CPrintParam during = ParamOf(snapshot->config);
    EXPECT_EQ(during.GetParamByIndex(K_pingban_print_white_1_2_lines_data), 4);
    EXPECT_EQ(during.GetParamByIndex(K_pingban_print_white_7_8_lines_data), 7);
    EXPECT_EQ(during.GetParamByIndex(K_pass_num), c.passNumInPrint);
    EXPECT_EQ(during.GetParamByIndex(K_PrintClear), 0);
    EXPECT_EQ(during.GetParamByIndex(K_is_clear_pass_touch), 0);
}

// ParamHorzAdjustPicture takes an argument, so a lambda without captures wraps it to fit the plain
// function pointer. SetAutoCutPaper is given the nozzle picture.
INSTANTIATE_TEST_SUITE_P(
    Exports, PictureExportTest,
    ::testing::Values(ExportCase{"Nozzles", ParamStateAdjustPicture, Picture::State, 1},
                      ExportCase{"HeadVert", ParamPrintHeaderVertAdjustPicture, Picture::HeaderVert, 1},
                      ExportCase{"HeadVert2", ParamPrintHeaderVert2AdjustPicture, Picture::HeaderVert2, 1},
                      ExportCase{"FeedStepKeepsItsPassCount", ParamVertAdjustPicture, Picture::Vert, 2},
                      ExportCase{"Bidirectional", [] { return ParamHorzAdjustPicture(2); }, Picture::Horz, 1},
                      ExportCase{"FineBidirectional", ParamHorz_Little_AdjustPicture, Picture::HorzLittle, 1},
                      ExportCase{"HeadToHead", ParamPrintGeHeadAdjustPicture, Picture::GeHead, 1},
                      ExportCase{"SameColour", ParamPrintTongHeadAdjustPicture, Picture::TongHead, 1},
                      ExportCase{"AutoCutPaper", SetAutoCutPaper, Picture::State, 1}),
    [](const ::testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

TEST_F(AdjustPictureTest, GeneratedTreeHoldsEveryPicturePathAndPrints) {
    // Needs python3 on the machine. The single quotes keep paths with spaces whole, and only the
    // script's normal output is dropped, so its error messages still show.
    const std::string command =
        std::string("python3 '") + NEXLIO_MAKE_PICTURES + "' '" + home_.dir().path() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Picture pictures[] = {Picture::State,  Picture::HeaderVert, Picture::HeaderVert2,
                                Picture::Vert,   Picture::Horz,       Picture::HorzLittle,
                                Picture::GeHead, Picture::TongHead,   Picture::Kezi};
    int missing = 0;
    // 32 types x 4 masks x 9 pictures x 16 pass counts make 18432 paths, many of them repeated.
    // The types run from -1 to 30.
    for (int type = -1; type <= 30; ++type)
        for (int groups : {1, 3, 7, 15})
            for (Picture picture : pictures)
                for (int pass = 1; pass <= 16; ++pass) {
                    const std::string relative = PictureRelativePath(picture, type, groups, pass);
                    // The count goes up only when a file is missing. The first four are named, the
                    // rest are only counted, which keeps the log short if the whole tree is
                    // absent.
                    if (!std::filesystem::is_regular_file(home_.dir().File(relative)) && ++missing < 5)
                        ADD_FAILURE() << relative;
                }
    EXPECT_EQ(missing, 0);

    // The default record (type 23, one head group) prints its nozzle picture, 32 lines of 4 colours.
    MakeConnected();
    EXPECT_EQ(ParamStateAdjustPicture(), 1);
    EXPECT_FALSE(board_.PassTransfers().empty());
    ExpectOwnValues(FileParam());
}

// The operator at the printer: the cleaning menu's TEST PRINT prints the nozzle picture with its test
// settings, and puts the own ones back.
TEST_F(AdjustPictureTest, CleaningMenuPrintsTheNozzlePicture) {
    MakeConnected();
    WritePicture(Picture::State);
    ASSERT_EQ(SetEpsonClearMenu(1), 1);
    ASSERT_EQ(SetEpsonClearMenuDown(), 1);
    // Drops what the two earlier menu steps may have sent, so the transfers checked below come
    // from Enter alone.
    board_.ClearRecord();
    ASSERT_EQ(SetEpsonClearMenuEnter(), 1);
    EXPECT_FALSE(board_.PassTransfers().empty());
    ExpectOwnValues(FileParam());
}

// kOwnValues sets one left-to-right corner of the gap tables, (0, 0), to 21 and one corner of the
// R table, (7, 2), to 22. Zeros in the snapshot therefore come from the export, and both values
// must be back afterwards.
TEST_F(AdjustPictureTest, HeadGapsOfTheWideHeadsAreZeroOnlyDuringThePrint) {
    param_.SetParamByIndex(K_Printer_type, 10);
    MakeConnected();
    WritePicture(Picture::HeaderVert, {.xDpi = 720, .yDpi = 720});
    EXPECT_EQ(ParamPrintHeaderVertAdjustPicture(), 1);
    ASSERT_TRUE(snapshot);
    const CPrintParam during = ParamOf(snapshot->config);
    for (int c = 0; c < 8; ++c) {
        for (int g = 0; g < 3; ++g) {
            EXPECT_EQ(during.GetHeadGap(c, g), 0);
            EXPECT_EQ(during.GetHeadGapR(c, g), 0);
        }
    }
    // The own value is 3, so this one is overridden for the print as well.
    EXPECT_EQ(during.GetParamByIndex(K_OneSizePrint), 1);
    ExpectOwnValues(FileParam());
}

// Lets one export finish normally to obtain a snapshot, then puts the snapshot's files back on
// disk as if the process had died during the print. The first round restores by an explicit call,
// the second by printing another picture.
TEST_F(AdjustPictureTest, CrashDuringThePrintIsUndoneAtTheNextLoadOrTheNextPicture) {
    param_.SetParamByIndex(K_Printer_type, 10);
    for (bool atLoad : {true, false}) {
        SCOPED_TRACE(atLoad ? "at load" : "at the next picture");
        // Without the reset the hook would keep the first round's snapshot and take none in the
        // second.
        snapshot.reset();
        MakeConnected();
        WritePicture(Picture::HeaderVert, {.xDpi = 720, .yDpi = 720});
        EXPECT_EQ(ParamPrintHeaderVertAdjustPicture(), 1);
        ASSERT_TRUE(snapshot);
        // The process dies there: the test values in "config.ini", the recovery file beside it.
        library_.reset();
        home_.dir().Write("config.ini", snapshot->config);
        // The second copy gets the same text, so neither file still offers the own values and they
        // can only come from the recovery file.
        home_.dir().Write("config--", snapshot->config);
        home_.dir().Write("PictureSettings.ini", snapshot->recovery);
        // Confirms that the damage is really on disk: the own values are 2 and 21. Otherwise the
        // check after the restore could pass without any restore.
        EXPECT_EQ(FileParam().GetParamByIndex(K_pass_num), 1);
        EXPECT_EQ(FileParam().GetHeadGap(0, 0), 0);

        // A new library on the same simulated board stands for the next process. MakeConnected is
        // not called for it, so the not-connected flag is cleared by hand.
        nexlio::Library::Options options;
        options.picPrint.access = &access_;
        library_ = std::make_unique<nexlio::Library>(options);
        library_->Attach();
        library_->ClearPanelFlags(FlagNotConnected);
        if (atLoad) {
            EXPECT_EQ(RestoreInterruptedPictureSettings(), 1);
        } else {
            // A different picture from the interrupted one. Its export has to restore before it
            // saves the own values, or it would save the crashed print's test values and put those
            // back at the end.
            WritePicture(Picture::State);
            EXPECT_EQ(ParamStateAdjustPicture(), 1);
        }
        ExpectOwnValues(FileParam());
        EXPECT_FALSE(home_.dir().Exists("PictureSettings.ini"));
        // 0 means there was nothing to restore, so a second call does no harm.
        EXPECT_EQ(RestoreInterruptedPictureSettings(), 0);
        library_.reset();
        SaveParam();
    }
}

TEST_F(AdjustPictureTest, ASecondPictureWhileOneRunsDoesNothing) {
    MakeConnected();
    WritePicture(Picture::State);
    // The second picture exists too, so a missing file cannot be the reason why the second call
    // prints nothing.
    WritePicture(Picture::TongHead);
    // Static, because duringPrint is a plain function pointer and its lambda can capture nothing.
    // The initial 0 shows whether the second call ran.
    static int secondResult = 0;
    duringPrint = [] {
        // The join holds up the first export inside its write of "config.ini" until the second
        // call returns. The second must therefore give up at once; if it waited for the first, the
        // test would hang.
        std::thread second([] { secondResult = ParamPrintTongHeadAdjustPicture(); });
        second.join();
    };
    EXPECT_EQ(ParamStateAdjustPicture(), 1);
    // The call that does nothing also returns 1, so the result alone does not tell a caller
    // whether a picture was printed.
    EXPECT_EQ(secondResult, 1);
    // Had the second run, it would have taken the first's test values as its own to restore.
    ExpectOwnValues(FileParam());
}

TEST_F(AdjustPictureTest, MissingOrRefusedPicturesPrintNothingAndRestoreAll) {
    struct Case {
        const char* name;
        // Without a spec the picture file is removed instead of rewritten.
        std::optional<RasterSpec> spec;
        const char* said;
    };
    // A missing file is passed over in silence, while a header that is refused prints a message.
    // The last case has a row of 1048577 bytes, one more than 1 << 20.
    const Case cases[] = {
        {"missing", std::nullopt, ""},
        {"short magic", RasterSpec{.magic = RasterFileHeader::kMagicShort}, "the fail error\n"},
        {"nine colours", RasterSpec{.colours = 9}, "the fail error\n"},
        {"row too long", RasterSpec{.rowBytes = (1 << 20) + 1}, "the fail error\n"},
    };
    MakeConnected();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WritePicture(Picture::State);
        if (c.spec) {
            // Write takes a path relative to the home folder, so the folder and its slash are cut
            // off: with home "/tmp/h", "/tmp/h/4/headn.vkw" becomes "4/headn.vkw".
            home_.dir().Write(path.substr(home_.dir().path().size() + 1),
                              nexlio_testing::RasterHeader(*c.spec));
        } else {
            std::filesystem::remove(path);
        }
        board_.ClearRecord();
        testing::internal::CaptureStdout();
        // The export returns 1 here too; only the output and the board's record show that nothing
        // was printed.
        EXPECT_EQ(ParamStateAdjustPicture(), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said);
        EXPECT_TRUE(board_.PassTransfers().empty());
        EXPECT_EQ(GetCurrentFlag(), 0);
        ExpectOwnValues(FileParam());
    }
}

TEST_F(AdjustPictureTest, NoColourFolderPrintsNothing) {
    // Mask 2 has no colour folder, so the path ends in a slash without a file name and there is no
    // picture to open.
    param_.SetParamByIndex(K_group_heads_open, 2);
    MakeConnected();
    EXPECT_EQ(ParamStateAdjustPicture(), 1);
    EXPECT_TRUE(board_.PassTransfers().empty());
    // The own value; a picture print would have left 1 here if its settings had not been taken
    // back.
    EXPECT_EQ(FileParam().GetParamByIndex(K_pass_num), 2);
}

TEST_F(AdjustPictureTest, TwoBitPicturesDoubleTheirWidth) {
    MakeConnected();
    // 256 pixels pack into 32 bytes: 33 more is two-bit data, 32 more is not.
    for (const auto& [rowBytes, bits, width] : {std::tuple{65, 2, 512}, std::tuple{64, 1, 256}}) {
        SCOPED_TRACE(rowBytes);
        WritePicture(Picture::State, {.rowBytes = rowBytes});
        board_.ClearRecord();
        EXPECT_EQ(ParamStateAdjustPicture(), 1);
        EXPECT_FALSE(board_.PassTransfers().empty());
        // Both values outlive the print, so they can be read after the export has returned.
        EXPECT_EQ(library_->globals().colorBits.load(), bits);
        EXPECT_EQ(library_->globals().paddedWidth.load(), width);
    }
}

TEST_F(AdjustPictureTest, AShortPictureEndsAfterItsLastWholeLine) {
    MakeConnected();
    const std::string path = WritePicture(Picture::State);
    const std::string whole = RasterFile({});
    // Five bytes short, the file cannot fill its last row. The lines before it are still printed,
    // and the settings are restored as after a full print.
    home_.dir().Write(path.substr(home_.dir().path().size() + 1), whole.substr(0, whole.size() - 5));
    testing::internal::CaptureStdout();
    EXPECT_EQ(ParamStateAdjustPicture(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "read file error\n");
    EXPECT_FALSE(board_.PassTransfers().empty());
    EXPECT_EQ(GetCurrentFlag(), 0);
    ExpectOwnValues(FileParam());
}

TEST_F(AdjustPictureTest, HeadToHeadPageIsItsOwnLinesAfterAJobWithRowDelays) {
    MakeConnected();
    // A host job of head type 23 lays out row delays.
    SetUpJob(256, 360, 360);
    ASSERT_EQ(BeginPrint_TAVRIS(0, 0, 0, 0, 100, 100, 100, 100, 100, 100, 0, 0), 1);
    // Makes sure the host job really built a ring; without one, the check at the end would prove
    // nothing.
    EXPECT_GT(library_->jobControl().Stream().RingSlots(), 1);
    // Four colours of 256 / 8 = 32 bytes each, 128 bytes for a line.
    std::vector<uint8_t> line(4 * 32, 0x5A);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(SendALine_TAVRIS(line.data(), static_cast<int>(line.size()), 0), 1);
    ASSERT_EQ(EndPrint_TAVRIS(0, 0), 1);
    WritePicture(Picture::GeHead);
    EXPECT_EQ(ParamPrintGeHeadAdjustPicture(), 1);
    // Exactly the picture's own lines: nothing is added for the row delays of the job before it.
    EXPECT_EQ(library_->globals().pageLines.load(), RasterSpec{}.lines);
    EXPECT_FALSE(library_->jobControl().Stream().HasRing());
}

// No picture file is written here. The cross is cut all the same, nothing is sent as a pass, and
// bit 0x80 of the extra flag must be clear when the call returns.
TEST_F(AdjustPictureTest, CutterPictureCutsItsCrossAlsoWithoutThePicture) {
    MakeConnected();
    EXPECT_EQ(ParamPrintKeziAdjustPicture(), 1);
    EXPECT_TRUE(board_.PassTransfers().empty());
    EXPECT_FALSE(board_.CutMoves().empty());
    EXPECT_EQ(GetCurrentExtraFlag() & 0x80, 0);
    ExpectOwnValues(FileParam());
}

}  // namespace
