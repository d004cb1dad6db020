// Board faults in the middle of a host-stream job, through the exports as a host makes them: each fault
// ends its job within its bound as a failure and marks the printer not connected; a cancel and a pause
// on a board whose carriage stays busy return within their bounds; once the board is back and the
// connection has found it, the next job sends the same passes as the job before the fault.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "library_fixture.h"
#include "nexlio/api/job_control.h"
#include "nexlio/core/board_access.h"
#include "support/host_stream_job.h"

namespace {

using namespace nexlio;
using nexlio_testing::LibraryFixture;
using namespace std::chrono_literals;

constexpr int kColors = 4;
constexpr int kRowBytes = 128;
constexpr int kLines = 3000;

struct FaultCase {
    const char* name;
    boardsim::Fault fault;
    int64_t boundMs;  // clock time the fault may add to a whole job
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class BoardFaultTest : public LibraryFixture {
  protected:
    void TearDown() override {
        stopSending_ = true;
        if (jobThread_.valid()) jobThread_.wait();
        LibraryFixture::TearDown();
    }

    void MakeReady() { MakeConnected(); }

    static void BeginJob() { ASSERT_TRUE(testing_support::BeginHostStreamJob(kColors, 1000, kLines)); }

    // The host's job thread: every line, then the end; a refused line ends the job as cancelled.
    void StartJobThread() {
        linesSent_ = 0;
        jobThread_ = std::async(std::launch::async, [this] {
            std::vector<uint8_t> line(kColors * kRowBytes);
            int sent = 0;
            for (; sent < kLines && !stopSending_; ++sent) {
                for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(sent + i * 5) | 1;
                if (SendALine_TAVRIS(line.data(), static_cast<int>(line.size()), 0) != 1) break;
                linesSent_ = sent + 1;
            }
            return EndPrint_TAVRIS(sent < kLines, sent < kLines);
        });
    }

    int JobResult() {
        EXPECT_EQ(jobThread_.wait_for(60s), std::future_status::ready);
        return jobThread_.get();
    }

    // The byte count and checksum of every pass the board took since the record was cleared.
    std::vector<std::pair<uint64_t, uint32_t>> Passes() const {
        std::vector<std::pair<uint64_t, uint32_t>> out;
        for (const auto& p : board_.PassTransfers())
            if (p.byteCount > 0) out.emplace_back(p.byteCount, p.checksum);
        return out;
    }

    // A whole job on a board that answers: its passes.
    std::vector<std::pair<uint64_t, uint32_t>> CleanJob() {
        board_.ClearRecord();
        BeginJob();
        StartJobThread();
        EXPECT_EQ(JobResult(), 1);
        EXPECT_EQ(GetCurrentFlag(), 0);
        return Passes();
    }

    // The board back as it was, and found again by the connection's device check.
    void BoardBack() {
        board_.StickStatusBits(0);
        board_.StickTransferNotReady(false);
        board_.RefuseWindow(0);
        board_.Plug();
        ASSERT_EQ(Pic().ConnectStep(), 1);
        library_->ClearPanelFlags(FlagNotConnected);
    }

    std::future<int> jobThread_;
    std::atomic<bool> stopSending_{false};
    std::atomic<int> linesSent_{0};
};

class BoardFaultCaseTest : public BoardFaultTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(BoardFaultCaseTest, FaultMidJobFailsTheJobAndTheNextJobPrintsAgain) {
    board_.SetKeyState2(0x1);  // the connection's key-state bit
    MakeReady();
    int64_t start = clock_.NowMs();
    const auto before = CleanJob();
    const int64_t wholeJobMs = clock_.NowMs() - start;
    ASSERT_GE(before.size(), 4u);

    board_.ClearRecord();
    BeginJob();
    board_.FaultDuringPass(2, GetParam().fault);
    start = clock_.NowMs();
    StartJobThread();
    EXPECT_EQ(JobResult(), 0);
    EXPECT_LE(clock_.NowMs() - start, wholeJobMs + GetParam().boundMs);
    EXPECT_LT(linesSent_.load(), kLines);
    EXPECT_LT(Passes().size(), before.size());
    EXPECT_EQ(GetCurrentFlag(), FlagNotConnected);
    EXPECT_EQ(Pic().JobFlags(), 0u);

    // Nothing reaches a board that is gone: the next begin is refused until the board is found again.
    EXPECT_EQ(SetPageSize(1000, kLines), 0);
    BoardBack();
    EXPECT_EQ(CleanJob(), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, BoardFaultCaseTest,
                         testing::Values(FaultCase{"Unplug", boardsim::Fault::Unplug, 1000},
                                         FaultCase{"FailedRequest", boardsim::Fault::FailRequest, 1000},
                                         FaultCase{"WindowRefused", boardsim::Fault::RefuseWindow,
                                                   CTransDataInfo::kWindowRefusalLimitMs + 1000},
                                         FaultCase{"ReadyNever", boardsim::Fault::StickTransferNotReady,
                                                   BoardAccess::kTransferReadyTimeoutMs + 1000},
                                         FaultCase{"BusyStuck", boardsim::Fault::StickCarriageBusy,
                                                   CTransDataInfo::kPassMoveLimitMs + 1000}),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

namespace {

// The carriage busy bits stick while the job's second pass is under way; the host's user-interface
// thread then cancels or pauses the job, as it would when the printer seems to hang.
class StuckCarriageTest : public BoardFaultTest {
  protected:
    void StartStuckJob() {
        MakeReady();
        BeginJob();
        board_.FaultDuringPass(2, boardsim::Fault::StickCarriageBusy);
        start_ = clock_.NowMs();
        StartJobThread();
        // A whole job takes less than this: the worker polls the stuck carriage by now.
        ASSERT_TRUE(WaitForClock(start_ + 20000));
    }

    bool WaitForClock(int64_t ms) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (clock_.NowMs() < ms) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(100us);
        }
        return true;
    }

    int64_t start_ = 0;
};

TEST_F(StuckCarriageTest, CancelReturnsWithinThePassBound) {
    StartStuckJob();
    EXPECT_EQ(CancelPrint(0), 1);
    EXPECT_LE(clock_.NowMs() - start_, CTransDataInfo::kPassMoveLimitMs + 20000);
    EXPECT_EQ(GetCurrentFlag(), FlagNotConnected);
    // The host's end finds no job, and still hears that the job did not print whole.
    EXPECT_EQ(JobResult(), 0);
    EXPECT_EQ(EndPrint_TAVRIS(1, 1), 1);
}

TEST_F(StuckCarriageTest, PauseReturnsWithinThePassBoundAndTheJobEndsAsAFailure) {
    StartStuckJob();
    EXPECT_EQ(PausePrint(), 0);
    EXPECT_LE(clock_.NowMs() - start_, CTransDataInfo::kPassMoveLimitMs + 20000);
    EXPECT_EQ(IsJobPaused(), 0);
    ASSERT_EQ(messages_->Count(), 1u);
    EXPECT_EQ(JobResult(), 0);
    EXPECT_EQ(GetCurrentFlag(), FlagNotConnected);
}

}  // namespace

namespace {

TEST_F(BoardFaultTest, JobWhoseBandsFailNeverReportsSuccess) {
    // A transfer-buffer set too small for these passes: each band fails, and the job with it.
    MakeConnected(nexlio::CPicPrint::kPauseIdleWaitMs, 1);
    board_.ClearRecord();
    BeginJob();
    StartJobThread();
    EXPECT_EQ(JobResult(), 0);
    EXPECT_TRUE(Passes().empty());
    EXPECT_LT(linesSent_.load(), kLines);
    // The board is fine: the printer stays connected.
    EXPECT_EQ(GetCurrentFlag(), 0);
}

}  // namespace
