// The whole-file test prints on the simulated board: the lines they send against the same lines sent by
// hand, continuation parts, and an interrupted print continued through "PrintFile.ini".
#include "nexlio/api/test_print.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "nexlio/api/job_record.h"
#include "nexlio/core/print_pass_count.h"
#include "picture_fixture.h"

namespace {

using namespace nexlio;
using nexlio_testing::PictureFixture;
using nexlio_testing::RasterByte;
using nexlio_testing::RasterFile;
using nexlio_testing::RasterHeader;
using nexlio_testing::RasterLines;
using nexlio_testing::RasterSpec;

TEST(TestPrintLayoutTest, GapAndDpiBase) {
    EXPECT_EQ(TestPrintGapPixels(1, 360), 20);  // c = 14
    EXPECT_EQ(TestPrintGapPixels(0, 360), 0);
    EXPECT_EQ(TestPrintGapPixels(2, 720), 56);  // c = 56, a multiple of 8
    EXPECT_EQ(TestPrintGapPixels(3, 360), 44);  // c = 42
    EXPECT_EQ(TestPrintDpiBase(26, false), 150);
    EXPECT_EQ(TestPrintDpiBase(26, true), 180);
    EXPECT_EQ(TestPrintDpiBase(7, false), 180);
    EXPECT_EQ(TestPrintDpiBase(6, true), 64);
}

struct PrintCase {
    const char* name;
    RasterSpec spec;
    int window = 0;
    int reverse = 0;
    int rightAlign = 0;
    int xStart = 0;
    int startLine = 0;
    int xEnd = 0;
    int endLine = 0;
    int copies = 1;
    int spacing = 0;
};

// The lines a test print of `c` must send, built from the file's description: 8 blocks of o bytes, colour
// k in block k, the odd channels one line late (head type 23 at 360 dpi: f = 2, half a divisor = 1).
struct HandJob {
    int width = 0;
    int lines = 0;
    int bits = 1;
    std::vector<std::vector<uint8_t>> sent;
};

HandJob BuildByHand(const PrintCase& c, bool oddChannelsLate = true) {
    const RasterSpec& s = c.spec;
    const int64_t packed = (s.width + 31) / 32 * 4;
    const bool twoBit = std::llabs(s.rowBytes - packed) > 32;
    const int factor = twoBit ? 2 : 1;
    int xs = c.window ? c.xStart * factor : 0;
    int xe = c.window && c.xEnd ? c.xEnd * factor : s.rowBytes;
    int first = c.window ? c.startLine : 0;
    int end = c.window && c.endLine ? c.endLine : s.lines;
    const int w = xe - xs;
    const int gapPixels = static_cast<int>(TestPrintGapPixels(c.spacing, s.xDpi));
    const int g = gapPixels / 8;
    const int o = w + (c.copies - 1) * (w + g);
    HandJob job;
    job.bits = twoBit ? 2 : 1;
    job.width = c.window ? std::min(8 * w, s.width * factor) : s.width * factor;
    job.width += (c.copies - 1) * (job.width + gapPixels);
    job.lines = end - first;
    if (c.window && c.rightAlign) {
        xs += s.rowBytes - xe;
        xe = s.rowBytes;
    }
    std::vector<std::vector<uint8_t>> data;
    for (int i = first; i < end; ++i) {
        const int src = c.window && c.reverse ? s.lines - 1 - i : i;
        std::vector<uint8_t> line(8 * static_cast<size_t>(o), 0);
        if (s.colours >= 4 && s.colours <= 7) {
            for (int k = 0; k < s.colours; ++k)
                for (int j = 0; j < c.copies; ++j)
                    for (int x = 0; x < w; ++x) line[k * o + j * (w + g) + x] = RasterByte(src, k, xs + x);
        }
        data.push_back(line);
    }
    const int late = oddChannelsLate ? 1 : 0;
    const int offsets[8] = {0, late, 0, late, 0, late, 0, late};
    for (int m = 0; m < job.lines + late; ++m) {
        std::vector<uint8_t> line(8 * static_cast<size_t>(o), 0);
        for (int k = 0; k < 8; ++k) {
            const int n = m - offsets[k];
            if (n >= 0 && n < job.lines) std::copy_n(data[n].begin() + k * o, o, line.begin() + k * o);
        }
        job.sent.push_back(line);
    }
    return job;
}

class TestPrintTest : public PictureFixture {
  protected:
    int Print(const std::string& path, const PrintCase& c, int resume = 0) {
        return TestPrint(path.c_str(), 0, 0, c.window, c.reverse, c.rightAlign, c.xStart, c.startLine, c.xEnd,
                         c.endLine, 100, 100, 100, 100, 100, 100, resume, c.copies, c.spacing);
    }
    int PrintWhole(const std::string& path, int resume = 0) {
        return Print(path, PrintCase{"whole", {}}, resume);
    }

    struct Trace {
        std::vector<uint32_t> passes;
        std::vector<std::pair<int, uint64_t>> moves;  // motor, steps
    };
    Trace TakeTrace() const {
        Trace t{PassChecksums(), {}};
        for (const auto& m : board_.Moves()) t.moves.push_back({static_cast<int>(m.motor), m.Steps()});
        return t;
    }
    std::optional<JobRecord> Record() const { return LoadJobRecord(); }
    Trace SendByHand(const PrintCase& c, const HandJob& hand);

    // The media moves in order, as (direction bit, steps).
    std::vector<std::pair<bool, uint64_t>> MediaMoves() const {
        std::vector<std::pair<bool, uint64_t>> out;
        for (const auto& m : board_.Moves())
            if (m.motor == boardsim::Motor::Media) out.push_back({m.directionBit, m.Steps()});
        return out;
    }

    // Prints `path` and cancels it as the carriage starts over pass `pass` (1: the first): the engine's
    // worker is held there until the cancel was asked for, so the job prints exactly `pass` passes
    // however the threads are scheduled.
    void PrintAndCancelAtPass(const std::string& path, int pass);

    // Waits (a few ms of real time at a step) until `done` holds; false after about 10 s.
    template <class Done>
    static bool WaitFor(Done&& done) {
        for (int i = 0; i < 10000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

class TestPrintCaseTest : public TestPrintTest, public ::testing::WithParamInterface<PrintCase> {};

// The same job sent by hand through the plain job exports: its trace.
TestPrintTest::Trace TestPrintTest::SendByHand(const PrintCase& c, const HandJob& hand) {
    board_.ClearRecord();
    EXPECT_EQ(SetPrintDpi(c.spec.xDpi, c.spec.yDpi), 1);
    EXPECT_EQ(SetColorBits(hand.bits), 1);
    EXPECT_EQ(SetPageSize(hand.width, hand.lines), 1);
    EXPECT_EQ(SetPrintColor(c.spec.colours), 1);
    EXPECT_EQ(BeginPrint(0, 0, 0, 0, 100, 100, 100, 100, 100, 100, c.rightAlign, c.reverse), 1);
    for (const auto& line : hand.sent) EXPECT_EQ(SendALine(line.data(), static_cast<int>(line.size()), 0), 1);
    EXPECT_EQ(EndPrint(0, 0), 1);
    return TakeTrace();
}

void TestPrintTest::PrintAndCancelAtPass(const std::string& path, int pass) {
    const std::thread::id test = std::this_thread::get_id();
    std::atomic<std::thread::id> job{};
    std::atomic<bool> reached{false};
    clock_.SetSleepHook([&](int64_t ms) {
        // The worker sleeps 100 ms once it has started the carriage over a pass.
        const std::thread::id self = std::this_thread::get_id();
        if (ms != 100 || self == test || self == job.load() || reached.load()) return;
        const CTransDataInfo* engine = Pic().Engine();
        if (!engine || engine->PassesExecuted() != pass - 1) return;
        reached = true;
        WaitFor([&] { return Pic().TestJobFlag(JobCancelRequested); });
    });
    std::atomic<int> result{-1};
    std::thread print([&] {
        job = std::this_thread::get_id();
        result = PrintWhole(path);
    });
    EXPECT_TRUE(WaitFor([&] { return reached.load(); }));
    EXPECT_EQ(CancelPrint(0), 1);
    print.join();
    clock_.SetSleepHook(nullptr);
    EXPECT_EQ(result.load(), 1);
}

TEST_P(TestPrintCaseTest, SendsTheSameAsTheLinesSentByHand) {
    const PrintCase& c = GetParam();
    MakeConnected();
    const std::string path = WriteData("jobs/file.prn", RasterFile(c.spec));
    board_.ClearRecord();
    ASSERT_EQ(Print(path, c), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    const Trace printed = TakeTrace();
    EXPECT_FALSE(printed.passes.empty());
    EXPECT_EQ(Record()->state, JobRecord::kFinished);
    const Trace byHand = SendByHand(c, BuildByHand(c));
    EXPECT_EQ(printed.passes, byHand.passes);
    EXPECT_EQ(printed.moves, byHand.moves);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TestPrintCaseTest,
    ::testing::Values(PrintCase{"WholeFile", {}},
                      PrintCase{"WindowCopiesAndSpacing", {}, 1, 0, 0, 4, 2, 20, 18, 3, 1},
                      PrintCase{"ThreeCopiesBackToBack", {}, 0, 0, 0, 0, 0, 0, 0, 3, 0},
                      PrintCase{"ReversedWindow", {}, 1, 1, 0, 0, 3, 0, 20},
                      PrintCase{"RightAlignedWindow", {}, 1, 0, 1, 2, 0, 10, 0, 2, 2},
                      PrintCase{"TwoBitWindow", {.rowBytes = 65}, 1, 0, 0, 3, 0, 20, 0},
                      PrintCase{"FiveColours", {.colours = 5}},
                      PrintCase{"SevenColours", {.colours = 7}, 0, 0, 0, 0, 0, 0, 0, 2, 1},
                      PrintCase{"EightColoursPrintBlank", {.colours = 8}},
                      PrintCase{"ThreeColoursPrintBlank", {.colours = 3}}),
    [](const ::testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

TEST_F(TestPrintTest, WindowsAndCopiesThatDoNotFitTheFileAreRefusedBeforeTheJob) {
    struct Case {
        const char* name;
        PrintCase print;
        const char* said;
    };
    const Case cases[] = {
        {"end byte past the row",
         {"", {}, 1, 0, 0, 0, 0, 33, 0},
         "the print window is outside the file's rows\n"},
        {"start after end", {"", {}, 1, 0, 0, 20, 0, 10, 0}, "the print window is outside the file's rows\n"},
        {"negative start", {"", {}, 1, 0, 0, -4, 0, 10, 0}, "the print window is outside the file's rows\n"},
        {"end line past the file",
         {"", {}, 1, 0, 0, 0, 0, 0, 25},
         "the print window is outside the file's lines\n"},
        {"negative start line",
         {"", {}, 1, 0, 0, 0, -1, 0, 0},
         "the print window is outside the file's lines\n"},
        {"copies beyond any page", {"", {}, 0, 0, 0, 0, 0, 0, 0, 2000000000, 0}, "Set print Size\n"},
        {"spacing beyond any page", {"", {}, 0, 0, 0, 0, 0, 0, 0, 2, 2000000000}, "Set print Size\n"},
    };
    MakeConnected();
    const std::string path = WriteData("jobs/file.prn", RasterFile({}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board_.ClearRecord();
        testing::internal::CaptureStdout();
        EXPECT_EQ(Print(path, c.print), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said);
        EXPECT_EQ(GetCurrentFlag(), 0);
        EXPECT_TRUE(board_.Moves().empty());
        EXPECT_EQ(Record()->state, JobRecord::kPrinting);
    }
    // Nothing is left held: a good print runs after them.
    EXPECT_EQ(PrintWhole(path), 1);
    EXPECT_EQ(Record()->state, JobRecord::kFinished);
}

TEST_F(TestPrintTest, AFileWrittenInPartsPrintsAsTheWholeFile) {
    MakeConnected();
    const RasterSpec spec;
    const std::string whole = WriteData("whole/file.prn", RasterFile(spec));
    ASSERT_EQ(PrintWhole(whole), 1);
    const std::vector<uint32_t> expected = PassChecksums();
    board_.ClearRecord();

    // Parts that end inside a line.
    const std::string lines = RasterLines(spec, 0, spec.lines);
    const std::string first = WriteData("parts/file.prn", RasterHeader(spec) + lines.substr(0, 1000));
    WriteData("parts/1.prn", lines.substr(1000, 1500));
    WriteData("parts/2.prn", lines.substr(2500));
    ASSERT_EQ(PrintWhole(first), 1);
    EXPECT_EQ(PassChecksums(), expected);
    EXPECT_EQ(GetCurrentFlag(), 0);
}

TEST_F(TestPrintTest, TheWaitForAMissingPartPausesTheJobAndEndsOnACancel) {
    MakeConnected();
    const RasterSpec spec;
    const std::string path =
        WriteData("parts/file.prn", RasterHeader(spec) + RasterLines(spec, 0, spec.lines).substr(0, 1000));
    std::atomic<int> result{-1};
    std::thread print([&] { result = PrintWhole(path); });
    EXPECT_TRUE(WaitFor([&] { return (GetCurrentFlag() & FlagPaused) != 0; }));
    EXPECT_EQ(result.load(), -1);
    EXPECT_EQ(CancelPrint(0), 1);
    print.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(Record()->state, JobRecord::kPrinting);
}

TEST_F(TestPrintTest, AnInterruptedPrintContinuesWithThePassesItHadNotPrinted) {
    param_.SetParamByIndex(K_pass_num, 1);
    MakeConnected();
    const RasterSpec spec{.lines = 2000};
    const std::string path = WriteData("jobs/long.prn", RasterFile(spec));
    ASSERT_EQ(PrintWhole(path), 1);
    const std::vector<uint32_t> all = PassChecksums();
    ASSERT_GE(all.size(), 6u);
    board_.ClearRecord();

    // Cancelled after a few passes: the record stays, counting them.
    std::atomic<int> result{-1};
    std::thread print([&] { result = PrintWhole(path); });
    EXPECT_TRUE(WaitFor([&] { return board_.PassTransfers().size() >= 3; }));
    EXPECT_EQ(CancelPrint(0), 1);
    print.join();
    EXPECT_EQ(result.load(), 1);
    std::optional<JobRecord> record = Record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, JobRecord::kPrinting);
    const int32_t printed = record->passCounter;
    ASSERT_GT(printed, 0);
    ASSERT_LT(static_cast<size_t>(printed), all.size());
    const std::string kept = home_.dir().Read(kJobRecordFileName);

    // A network job in between leaves the record alone.
    SetUpJob(256, 360, 360);
    ASSERT_EQ(BeginPrint_TAVRIS(0, 0, 0, 0, 100, 100, 100, 100, 100, 100, 0, 0), 1);
    std::vector<uint8_t> line(4 * 32, 0x5A);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(SendALine_TAVRIS(line.data(), static_cast<int>(line.size()), 0), 1);
    ASSERT_EQ(EndPrint_TAVRIS(0, 0), 1);
    EXPECT_EQ(home_.dir().Read(kJobRecordFileName), kept);

    // Asked, the user continues: the passes it had printed are skipped.
    messages_->QueueAnswer(platform::MessageAnswer::Yes);
    int resume[14] = {};
    ASSERT_EQ(AdjustFileIsContinue(path.c_str(), 0, resume), 1);
    board_.ClearRecord();
    ASSERT_EQ(PrintWhole(path, 1), 1);
    const std::vector<uint32_t> rest = PassChecksums();
    EXPECT_EQ(rest, std::vector<uint32_t>(all.begin() + printed, all.end()));
    EXPECT_EQ(Record()->state, JobRecord::kFinished);
    EXPECT_EQ(Record()->passCounter, 0);
}

// At 360 dpi a head of 180 interleaves two passes and spreads its feeds over them: a print continued
// after an odd number of passes must start in the other half of that cycle, as the whole print did.
TEST_F(TestPrintTest, AContinuedPrintPrintsAndFeedsAsTheWholePrintWhereverItWasCancelled) {
    param_.SetParamByIndex(K_pass_num, 1);
    MakeConnected();
    const std::string path = WriteData("jobs/long.prn", RasterFile({.lines = 2000}));
    ASSERT_EQ(PrintWhole(path), 1);
    const std::vector<uint32_t> all = PassChecksums();
    // The first media move is the job's first step, one feed follows each pass and one move ends the job.
    const auto allMedia = MediaMoves();
    ASSERT_EQ(allMedia.size(), all.size() + 2);
    for (const int cut : {3, 4, 5}) {
        SCOPED_TRACE(cut);
        board_.ClearRecord();
        PrintAndCancelAtPass(path, cut);
        EXPECT_EQ(PassChecksums(), std::vector<uint32_t>(all.begin(), all.begin() + cut));
        ASSERT_EQ(Record()->state, JobRecord::kPrinting);
        ASSERT_EQ(Record()->passCounter, cut);

        messages_->QueueAnswer(platform::MessageAnswer::Yes);
        int resume[14] = {};
        ASSERT_EQ(AdjustFileIsContinue(path.c_str(), 0, resume), 1);
        board_.ClearRecord();
        ASSERT_EQ(PrintWhole(path, 1), 1);
        EXPECT_EQ(PassChecksums(), std::vector<uint32_t>(all.begin() + cut, all.end()));
        const auto media = MediaMoves();
        ASSERT_EQ(media.size(), all.size() - cut + 2);
        EXPECT_EQ(std::vector(media.begin() + 1, media.end()),
                  std::vector(allMedia.begin() + 1 + cut, allMedia.end()));
        EXPECT_EQ(Record()->state, JobRecord::kFinished);
    }
}

TEST_F(TestPrintTest, ThePrintFileVariantReadsThroughTheReaderFromItsStartLine) {
    MakeConnected();
    // No vertical colour distances: no channel is late.
    const PrintCase c{"", {}, 1, 0, 0, 4, 5, 20, 17, 2, 1};
    const std::string path = WriteData("jobs/file.prn", RasterFile(c.spec));
    board_.ClearRecord();
    ASSERT_EQ(TestPrintRtl(path.c_str(), 0, 0, c.window, 0, 0, c.xStart, c.startLine, c.xEnd, c.endLine, 100,
                           100, 100, 100, 100, 100, 0, c.copies, c.spacing),
              1);
    const Trace printed = TakeTrace();
    EXPECT_FALSE(printed.passes.empty());
    EXPECT_EQ(Record()->state, JobRecord::kFinished);
    const Trace byHand = SendByHand(c, BuildByHand(c, false));
    EXPECT_EQ(printed.passes, byHand.passes);
    EXPECT_EQ(printed.moves, byHand.moves);
}

TEST_F(TestPrintTest, ThePrintFileVariantPrintsTheNozzlePictureAfterWhenAsked) {
    param_.SetParamByIndex(K_AutoCutPaper, 1);
    MakeConnected();
    const std::string path = WriteData("jobs/file.prn", RasterFile({}));
    ASSERT_EQ(TestPrintRtl(path.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 100, 100, 100, 100, 100, 0, 1, 0),
              1);
    const size_t alone = board_.PassTransfers().size();
    WriteData("Ostrane-8Color/180/4/headn.vkw", RasterFile({.lines = 40}));
    board_.ClearRecord();
    ASSERT_EQ(TestPrintRtl(path.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 100, 100, 100, 100, 100, 0, 1, 0),
              1);
    EXPECT_GT(board_.PassTransfers().size(), alone);
    EXPECT_EQ(GetCurrentFlag(), 0);
}

}  // namespace
