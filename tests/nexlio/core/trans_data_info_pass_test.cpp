// The engine's commands on the simulated board: how a pass's buffers reach the window before and
// during the carriage move, the board's order of one pass, the bounds on a refused window and on
// buffers left over, the media feed of each pass, the job's first step and the paper step's parking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "engine_fixture.h"
#include "nexlio/core/print_pass_count.h"
#include "nexlio/passdata/trans_data.h"

namespace {

using namespace nexlio;
using nexlio_testing::BoardTrace;
using nexlio_testing::BufferSet;
using nexlio_testing::EngineFixture;

// A pass table whose planes are real memory; the engine only copies it.
class Planes {
  public:
    explicit Planes(size_t bytes, uint32_t seed = 0) : bytes_(bytes) {
        std::mt19937 random(seed);
        for (auto& plane : planes_) {
            plane.resize(bytes);
            for (auto& b : plane) b = static_cast<uint8_t>(seed ? random() : 0);
        }
        for (int c = 0; c < kColorChannels; ++c) table_.plane[c] = planes_[c].data();
        table_.planeBytes = static_cast<int64_t>(bytes);
    }
    const PassPlaneTable* table() const { return &table_; }

  private:
    size_t bytes_;
    std::array<std::vector<uint8_t>, kColorChannels> planes_;
    PassPlaneTable table_;
};

class EnginePassTest : public EngineFixture {
  protected:
    // Starts a job and prints one pass without buffers, so the job's first step lies behind.
    void StartPastFirstStep(int passCount = 4) {
        ASSERT_EQ(Start(passCount), 1);
        ASSERT_TRUE(WaitDone());
        engine_->SetTransferBuffers(nexlio::TransferBufferSet{}, 0);
        ASSERT_EQ(engine_->PostPrintPass(0, 10, 1, 0, planes_.table(), 10, 0), 1);
        ASSERT_TRUE(WaitDone());
        board_.ClearRecord();
    }

    int PrintPass(const BufferSet& buffers, int count, int feed = 0, int direction = 1) {
        if (!engine_->SetTransferBuffers(buffers.set(), count)) return 0;
        if (!engine_->PostPrintPass(5, 20, direction, feed, planes_.table(), 30, 0)) return 0;
        return WaitDone() ? 1 : 0;
    }

    // A job of type 23 columns and one pass of `width` data columns on a transfer writer.
    static void BeginOnePass(CTransData& t, int width) {
        int gaps[8] = {};
        t.SetColumnMode(1);
        ASSERT_EQ(t.BeginTransferJob(1, 0, 4, 1, 1, 0, gaps, gaps, gaps, gaps, 360, 90), 1);
        ASSERT_EQ(t.BeginTransferPass(1, 0, width, 0, 0), 1);
    }

    // The same pass written by a fresh writer as one stream into `size` bytes at `out`: what the
    // engine's buffers must hold, one after the other.
    void WriteReferenceStream(const Planes& planes, int width, int offset, uint8_t* out, int size) {
        CTransData reference;
        ASSERT_EQ(reference.InitTransfer(23, param_, nullptr), 1);
        BeginOnePass(reference, width);
        int position = 0;
        ASSERT_EQ(reference.FillLeadingBlank(out, size, offset, &position), 1);
        ASSERT_EQ(reference.FillDataColumns(out, size, planes.table(), width, &position, 0), 1);
        ASSERT_EQ(reference.FillTrailingBlank(out, size, 0, &position), 1);
        ASSERT_EQ(position, (width + offset) * 720);
    }

    Planes planes_{64};
};

TEST_F(EnginePassTest, BuffersGoBeforeTheMoveUpToEighteenAndTheRestDuringIt) {
    struct Case {
        int buffers, before, during;
    };
    for (const Case& c : {Case{3, 3, 0}, Case{30, 18, 12}}) {
        SCOPED_TRACE(c.buffers);
        board_.SetMotorBusy(boardsim::Motor::Carriage, 60);
        StartPastFirstStep();
        BufferSet buffers(c.buffers);
        buffers.Mark();
        ASSERT_EQ(PrintPass(buffers, c.buffers), 1);

        auto carriage = MovesOf(boardsim::Motor::Carriage);
        ASSERT_EQ(carriage.size(), 1u);
        int before = 0, during = 0;
        for (const auto& r : board_.Requests()) {
            if (r.kind != boardsim::Request::Kind::GetTransferBuffer) continue;
            (r.seq < carriage[0].seq ? before : during) += 1;
        }
        EXPECT_EQ(before, c.before);
        EXPECT_EQ(during, c.during);

        // One transfer of all buffers in their order, each taken whole; the sources are cleared.
        auto transfers = board_.PassTransfers();
        ASSERT_FALSE(transfers.empty());
        const auto& pass = transfers.back();
        EXPECT_EQ(pass.buffers, c.buffers);
        ASSERT_EQ(pass.bytes.size(), c.buffers * kTransferBufferBytes);
        for (int i = 0; i < c.buffers; ++i) {
            EXPECT_EQ(pass.bytes[i * kTransferBufferBytes], i + 1);
            EXPECT_EQ(pass.bytes[(i + 1) * kTransferBufferBytes - 1], 0xA0 + i);
            EXPECT_EQ(std::count(buffers.buffer(i).begin(), buffers.buffer(i).end(), 0),
                      static_cast<long>(kTransferBufferBytes));
        }
        EXPECT_EQ(engine_->Diagnostics().droppedBuffers, 0);
        engine_->StopTransThread();
    }
}

TEST_F(EnginePassTest, BoardOrderOfOnePass) {
    board_.SetMotorBusy(boardsim::Motor::Carriage, 40);
    StartPastFirstStep();
    BufferSet buffers(20);
    ASSERT_EQ(PrintPass(buffers, 20, 3), 1);
    // Pass begin sets output bit 0x01 (read-modify-write of a register that holds 0).
    const std::vector<std::string> expected = {
        "push",        "output=1", "begin", "ready",      "transfer=1",
        "carriage+55", "push",     "reset", "transfer=0", "media+60",
    };
    EXPECT_EQ(BoardTrace(board_, true), expected);
    EXPECT_EQ(engine_->Position(), 20 + 55);  // the first pass ended at 20
    EXPECT_EQ(engine_->MediaPosition(), 60);
}

TEST_F(EnginePassTest, ASpannedPassIsTheContinuousStream) {
    // Type 23 columns are 720 bytes: 2000 data columns and 37 leading blanks fill three windows.
    const int width = 2000, offset = 37;
    Planes planes(static_cast<size_t>(width) * 23 + 64, 99);
    BufferSet buffers(4);
    ASSERT_EQ(Start(), 1);
    BeginOnePass(engine_->TransData(), width);
    int index = 0, done = 0, state = TransferLeading;
    ASSERT_EQ(engine_->FillPassBuffers(buffers.set(), 0, planes.table(), width, offset, &index, -1, &done,
                                       &state, 0, 1, 0),
              1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(state, TransferIdle);

    // The same pass written into one buffer large enough for all of it.
    const int streamBytes = (width + offset) * 720;
    std::vector<uint8_t> stream(streamBytes + 720, 0xEE);
    WriteReferenceStream(planes, width, offset, stream.data(), streamBytes);

    ASSERT_TRUE(WaitDone());
    board_.SetMotorBusy(boardsim::Motor::Carriage, 40);
    ASSERT_EQ(engine_->SetTransferBuffers(buffers.set(), index), 1);
    ASSERT_EQ(engine_->PostPrintPass(0, 100, 1, 0, planes.table(), width, 0), 1);
    ASSERT_TRUE(WaitDone());
    auto transfers = board_.PassTransfers();
    ASSERT_FALSE(transfers.empty());
    const auto& got = transfers.back().bytes;
    ASSERT_EQ(got.size(), 3 * kTransferBufferBytes);
    EXPECT_TRUE(std::equal(stream.begin(), stream.begin() + streamBytes, got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + streamBytes, got.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(EnginePassTest, BuffersHoldingAnEarlierPassAreWrittenWhole) {
    // Two passes of different widths into the same buffers: the second leaves none of the first behind,
    // and every byte past its stream is zero.
    const int offset = 11;
    Planes planes(static_cast<size_t>(1500) * 23 + 64, 7);
    BufferSet buffers(3);
    ASSERT_EQ(Start(), 1);
    for (const int width : {1500, 400}) {
        SCOPED_TRACE(width);
        for (int i = 0; i < 3; ++i) std::fill(buffers.buffer(i).begin(), buffers.buffer(i).end(), 0xEE);
        BeginOnePass(engine_->TransData(), width);
        int index = 0, done = 0, state = TransferLeading;
        ASSERT_EQ(engine_->FillPassBuffers(buffers.set(), 0, planes.table(), width, offset, &index, -1, &done,
                                           &state, 0, 1, 0),
                  1);
        ASSERT_EQ(done, 1);

        std::vector<uint8_t> expected(static_cast<size_t>(index) * kTransferBufferBytes, 0);
        WriteReferenceStream(planes, width, offset, expected.data(), static_cast<int>(expected.size()));
        std::vector<uint8_t> got;
        for (int i = 0; i < index; ++i)
            got.insert(got.end(), buffers.buffer(i).begin(), buffers.buffer(i).end());
        EXPECT_TRUE(got == expected);
    }
}

TEST_F(EnginePassTest, APassThatNeedsMoreThanItsSetIsRefused) {
    ASSERT_EQ(Start(), 1);
    int gaps[8] = {};
    CTransData& t = engine_->TransData();
    ASSERT_EQ(t.BeginTransferJob(1, 0, 4, 1, 1, 0, gaps, gaps, gaps, gaps, 360, 90), 1);
    // 1500 blank columns of 720 bytes need three windows; the set has two.
    ASSERT_EQ(t.BeginTransferPass(1, 0, 0, 0, 0), 1);
    BufferSet buffers(2);
    int index = 0, done = 0, state = TransferLeading;
    EXPECT_EQ(
        engine_->FillPassBuffers(buffers.set(), 0, nullptr, 0, 1500, &index, -1, &done, &state, 0, 1, 0), 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(index, 2);

    // A filled count beyond the set is refused and leaves the pass without data.
    TransferBufferSet full{};
    EXPECT_EQ(engine_->SetTransferBuffers(full, kTransferBuffersPerSet + 1), 0);
    EXPECT_EQ(engine_->SetTransferBuffers(full, -1), 0);
    EXPECT_EQ(engine_->SetTransferBuffers(full, 1), 0);  // a filled buffer must be there
}

TEST_F(EnginePassTest, BuffersLeftWhenTheCarriageStopsAreReported) {
    board_.SetMotorBusy(boardsim::Motor::Carriage, 3);
    StartPastFirstStep();
    BufferSet buffers(30);
    ASSERT_EQ(PrintPass(buffers, 30, 2), 1);
    const auto d = engine_->Diagnostics();
    EXPECT_GT(d.droppedBuffers, 0);
    EXPECT_LT(d.droppedBuffers, 12);
    EXPECT_EQ(engine_->PassesExecuted(), 2);  // the pass itself went on: moved and fed
    EXPECT_EQ(MovesOf(boardsim::Motor::Media).size(), 1u);
    // ...but it lost data, which the job must report.
    EXPECT_EQ(engine_->CommandsFailed(), 1);
}

TEST_F(EnginePassTest, ARefusedWindowIsOfferedAgainWithinItsBound) {
    StartPastFirstStep();
    BufferSet buffers(3);
    board_.RefuseWindow(4);
    ASSERT_EQ(PrintPass(buffers, 3), 1);
    EXPECT_EQ(engine_->Diagnostics().refusedOffers, 4);
    EXPECT_EQ(engine_->PassesExecuted(), 2);
    EXPECT_EQ(board_.PassTransfers().back().buffers, 3);

    // A window that never comes: the pass is given up and the board counts as lost.
    board_.RefuseWindow(boardsim::kAlways);
    board_.ClearRecord();
    clock_.ClearSleeps();
    ASSERT_EQ(PrintPass(buffers, 3), 1);
    EXPECT_EQ(engine_->Diagnostics().windowsGivenUp, 1);
    EXPECT_EQ(engine_->PassesExecuted(), 2);
    EXPECT_TRUE(MovesOf(boardsim::Motor::Carriage).empty());
    EXPECT_FALSE(engine_->CardControl().IsConnected());
    EXPECT_GE(clock_.NowMs(), CTransDataInfo::kWindowRefusalLimitMs);
}

// A worker that did not run for ten minutes of clock time, while its pass waited for a window or for the
// carriage's move, finds the board still there: time it did not run is not held against the board.
TEST_F(EnginePassTest, AGapInWhichTheWorkerDidNotRunLosesNoBoard) {
    struct Case {
        const char* what;
        int refusedWindows;
        bool afterTheMove;  // the gap comes once the carriage's move has begun
    };
    for (const Case& c : {Case{"window", 4, false}, Case{"carriage move", 0, true}}) {
        SCOPED_TRACE(c.what);
        board_.SetMotorBusy(boardsim::Motor::Carriage, 40);
        StartPastFirstStep();
        BufferSet buffers(20);
        board_.RefuseWindow(c.refusedWindows);
        std::atomic<bool> gapTaken{false};
        clock_.SetSleepHook([&](int64_t) {
            if (c.afterTheMove && MovesOf(boardsim::Motor::Carriage).empty()) return;
            if (!gapTaken.exchange(true)) clock_.Advance(600000);
        });
        ASSERT_EQ(PrintPass(buffers, 20), 1);
        clock_.SetSleepHook(nullptr);
        EXPECT_TRUE(gapTaken);
        EXPECT_EQ(engine_->Diagnostics().windowsGivenUp, 0);
        EXPECT_TRUE(engine_->CardControl().IsConnected());
        EXPECT_EQ(engine_->PassesExecuted(), 2);
        EXPECT_EQ(board_.PassTransfers().back().buffers, 20);
        engine_->StopTransThread();
    }
}

struct FeedCase {
    int type;
    int dpiDivisor;
    int vertTest;
    int setupArg;
    int groups;
    std::vector<int> feeds;     // feed lines of the passes
    std::vector<int> expected;  // media steps sent; -1: a feed back, not sent; 0: no move
};

void PrintTo(const FeedCase& c, std::ostream* os) {
    *os << "type " << c.type << " divisor " << c.dpiDivisor << " vertTest " << c.vertTest << " setupArg "
        << c.setupArg << " groups " << c.groups;
}

class EngineFeedTest : public EnginePassTest, public testing::WithParamInterface<FeedCase> {};

TEST_P(EngineFeedTest, MediaStepsOfEachPass) {
    const FeedCase& c = GetParam();
    param_.SetParamByIndex(K_Printer_type, c.type);
    param_.SetParamByIndex(K_group_heads_open, c.groups);
    param_.SetParamByIndex(K_8color_printer_uv_mode, -1);
    MakeEngine();
    engine_->SetDpiDivisor(c.dpiDivisor);
    ASSERT_EQ(Start(4, 0, c.vertTest, c.setupArg), 1);
    ASSERT_FLOAT_EQ(engine_->RowStep(), 10.0f);
    board_.ClearRecord();
    BufferSet none(0);
    int64_t sum = 0, negatives = 0;
    for (int feed : c.feeds) {
        ASSERT_TRUE(WaitDone());
        ASSERT_EQ(engine_->PostPrintPass(0, 10, 1, feed, planes_.table(), 10, 0), 1);
    }
    ASSERT_TRUE(WaitDone());
    std::vector<int> sent;
    for (const auto& m : MovesOf(boardsim::Motor::Media)) sent.push_back(static_cast<int>(m.Steps()));
    std::vector<int> expectedSent;
    for (int e : c.expected) {
        if (e < 0) {
            ++negatives;
        } else if (e > 0) {
            expectedSent.push_back(e);
            sum += e;
        }
    }
    EXPECT_EQ(sent, expectedSent);
    EXPECT_EQ(engine_->MediaPosition(), sum);
    EXPECT_EQ(engine_->Diagnostics().negativeFeeds, negatives);
}

INSTANTIATE_TEST_SUITE_P(Feeds, EngineFeedTest,
                         testing::Values(
                             // Type 23 doubles the feed: 5 lines of 10 steps.
                             FeedCase{23, 1, 0, 0, 1, {5, 5, 1}, {100, 100, 20}},
                             // Divisor 2: the passes print the even lines, then the odd ones, so the
                             // feeds alternate between the base + 5 and the base - 5 (x 2), the first
                             // bringing the odd lines under the heads.
                             FeedCase{23, 2, 0, 0, 1, {5, 5, 5, 5, 5}, {110, 90, 110, 90, 110}},
                             // Type 12 feeds four times over.
                             FeedCase{12, 1, 0, 0, 1, {3, 7}, {120, 280}},
                             // Divisor 4: a line is 2.5 steps, 5 motor steps, so every phase stands
                             // exactly on its line; the wrap comes after the fourth pass.
                             FeedCase{23, 4, 0, 0, 1, {5, 5, 5, 5, 5}, {105, 105, 105, 85, 105}},
                             // Passes that feed no rows with divisor 2: the way back from the odd lines
                             // is not sent, and the next pass that needs the odd lines is there already.
                             FeedCase{23, 2, 0, 0, 1, {0, 0, 0}, {10, -1, 0}},
                             // A vertical adjustment print pre-feeds 360 rows once, then feeds a pass count's
                             // share; a set-up value divides the feed by the head-group code.
                             FeedCase{23, 1, 1, 0, 1, {8, 9}, {3600, 40, 40}},
                             FeedCase{23, 1, 0, 1, 3, {8}, {80}}),
                         [](const testing::TestParamInfo<FeedCase>& info) {
                             const FeedCase& c = info.param;
                             return "type" + std::to_string(c.type) + "_divisor" +
                                    std::to_string(c.dpiDivisor) + (c.vertTest ? "_vertTest" : "") +
                                    (c.setupArg ? "_groups" + std::to_string(c.groups) : std::string()) +
                                    (c.feeds.front() == 0 ? "_noRows" : "");
                         });

// A resumed job feeds as the whole job did from its first unprinted pass on: a skipped pass counts as the
// printed pass it stands for (its interleave phase), a skipped paper step does not; a paper step feeds
// whole rows and keeps the phase of the pass after it.
TEST_F(EnginePassTest, AResumedJobSpreadsItsFeedsAsTheWholeJobDid) {
    param_.SetParamByIndex(K_8color_printer_uv_mode, -1);
    MakeEngine();
    engine_->SetDpiDivisor(2);
    // Three passes, the paper step of a blank band, three passes: the media steps of each.
    auto run = [&](int resumeCount) {
        engine_->SetResumeValues(resumeCount > 0 ? 1 : 0, resumeCount);
        EXPECT_EQ(Start(), 1);
        board_.ClearRecord();
        for (int i = 0; i < 7; ++i) {
            EXPECT_TRUE(WaitDone());
            if (i == 3)
                EXPECT_EQ(engine_->PostPaperStep(1, 5), 1);
            else
                EXPECT_EQ(engine_->PostPrintPass(0, 10, 1, 5, planes_.table(), 10, 0), 1);
        }
        EXPECT_TRUE(WaitDone());
        EXPECT_EQ(engine_->StopTransThread(), 1);
        std::vector<uint64_t> sent;
        for (const auto& m : MovesOf(boardsim::Motor::Media)) sent.push_back(m.Steps());
        return sent;
    };
    const std::vector<uint64_t> whole = run(0);
    ASSERT_EQ(whole, (std::vector<uint64_t>{110, 90, 110, 100, 90, 110, 90}));
    for (const int skipped : {2, 4}) {
        SCOPED_TRACE(skipped);
        // A resumed job pre-feeds 360 rows before its first pass.
        std::vector<uint64_t> expected{3600};
        expected.insert(expected.end(), whole.begin() + skipped, whole.end());
        EXPECT_EQ(run(skipped), expected);
    }
}

TEST_F(EnginePassTest, TheFirstStepFlashesOnceAJob) {
    param_.SetParamByIndex(K_8color_printer_uv_mode, -1);
    param_.SetParamByIndex(K_finish_once_flash_times, 3);
    param_.SetParamByIndex(K_flash_point_distance, 700);
    MakeEngine();
    ASSERT_EQ(Start(), 1);
    engine_->SetStartDisplacement(250);
    board_.ClearRecord();
    ASSERT_TRUE(WaitDone());
    ASSERT_EQ(engine_->PostPrintPass(0, 10, 1, 0, planes_.table(), 10, 0), 1);
    ASSERT_TRUE(WaitDone());
    const std::vector<std::string> expected = {
        "carriage+700", "pump=22",  "output=8", "output=0",   "output=8",    "output=0",
        "output=8",     "output=0", "pump=0",   "pump=11",    "pump=0",      "carriage-450",
        "output=1",     "begin",    "ready",    "transfer=1", "carriage+20",
    };
    auto trace = BoardTrace(board_);
    ASSERT_GE(trace.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + expected.size()), expected);
    EXPECT_EQ(engine_->Position(), 250 + 20);

    board_.ClearRecord();
    ASSERT_EQ(engine_->PostPrintPass(0, 10, 0, 0, planes_.table(), 10, 0), 1);
    ASSERT_TRUE(WaitDone());
    trace = BoardTrace(board_);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "pump=22"), 0);
}

TEST_F(EnginePassTest, APaperStepParksTheCarriageAndThePassBringsItBack) {
    param_.SetParamByIndex(K_8color_printer_uv_mode, -1);
    StartPastFirstStep();
    ASSERT_EQ(engine_->PostMoveOnly(1, 90, 1), 1);
    ASSERT_TRUE(WaitDone());
    const std::string at = std::to_string(engine_->Position());
    ASSERT_EQ(at, "110");  // 20 over the first pass, then 90
    board_.ClearRecord();
    ASSERT_EQ(engine_->PostPaperStep(1, 4), 1);
    ASSERT_TRUE(WaitDone());
    ASSERT_EQ(engine_->PostPaperStep(1, 4), 1);  // already parked
    ASSERT_TRUE(WaitDone());
    BufferSet buffers(1);
    ASSERT_EQ(PrintPass(buffers, 1), 1);
    const std::vector<std::string> expected = {"carriage-" + at, "media+80", "media+80", "carriage+" + at,
                                               "push"};
    auto trace = BoardTrace(board_);
    ASSERT_GE(trace.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + expected.size()), expected);
}

TEST_F(EnginePassTest, AFilePrintPreFeedsOnceAJob) {
    for (int job = 0; job < 2; ++job) {
        SCOPED_TRACE(job);
        ASSERT_EQ(Start(4, 1), 1);
        board_.ClearRecord();
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(WaitDone());
            ASSERT_EQ(engine_->PostPrintPass(0, 10, 1, 0, planes_.table(), 10, 0), 1);
        }
        ASSERT_TRUE(WaitDone());
        auto feeds = MovesOf(boardsim::Motor::Media);
        ASSERT_EQ(feeds.size(), 1u);
        EXPECT_EQ(feeds[0].Steps(), 3600u);  // rowStep 10 x 360
        engine_->StopTransThread();
    }
}

TEST_F(EnginePassTest, PaperStepsKeepTheFilePrintRecordsPassCounter) {
    std::string record(kJobRecordBytes, '\0');
    record[260] = 1;
    home_.dir().Write(kJobRecordFileName, record);
    ScopedJobRecordOwner owner;
    param_.SetParamByIndex(K_8color_printer_uv_mode, -1);
    ASSERT_EQ(Start(4, 1), 1);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(WaitDone());
        ASSERT_EQ(engine_->PostPaperStep(1, 1), 1);
    }
    ASSERT_TRUE(WaitDone());
    std::string now = home_.dir().Read(kJobRecordFileName);
    ASSERT_EQ(now.size(), static_cast<size_t>(kJobRecordBytes));
    EXPECT_EQ(now[264], 3);
    EXPECT_EQ(now.substr(0, 264), record.substr(0, 264));
    EXPECT_EQ(now.substr(268), record.substr(268));
    EXPECT_EQ(engine_->Diagnostics().passCountWrites, 3);
}

}  // namespace
