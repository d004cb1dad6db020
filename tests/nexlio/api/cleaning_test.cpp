// Head cleaning through its exports on the simulated board under the virtual clock: the park, cleaning
// and return of a whole cleaning, the timed cleaning with the record's sleeps (clamped), the progress
// timer pumped by hand, one cleaning and one progress at a time, a thread that cannot start, the stop
// of a running cleaning when the library goes, and the ink fill by its type.
#include "nexlio/api/cleaning.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "library_fixture.h"
#include "platform/thread_timer.h"

namespace {

using namespace nexlio;
using nexlio_testing::ExpectRefused;
using nexlio_testing::LibraryFixture;
using Bytes = std::vector<std::vector<uint8_t>>;

constexpr uint16_t kRegPump = 13;
// The cleaning side is the far end of a 5000-unit carriage travel: 20000 board steps (4 a unit).
constexpr uint64_t kParkSteps = 20000;

class CleaningTest : public LibraryFixture {
  protected:
    CleaningTest() {
        param_.SetParamByIndex(K_ClearPrintHeadDirection, 0);
        param_.SetParamByIndex(K_MachineTotalSteps, 5000);
        param_.SetParamByIndex(K_QJ23_clean_mode, 3);  // no cleaning sequence unless a test sets one
    }

    void TearDown() override {
        clock_.SetSleepHook(nullptr);
        LibraryFixture::TearDown();
    }

    void MakeReady() {
        Make();
        library_->ClearPanelFlags(FlagNotConnected);
        board_.ClearRecord();
        clock_.ClearSleeps();
    }

    HeadCleaning& Cleaning() { return library_->cleaning(); }

    // The sleeps of a second or more: the cleaning's own, not the polls of the motor waits.
    std::vector<int64_t> LongSleeps() const {
        std::vector<int64_t> out;
        for (int64_t ms : clock_.Sleeps())
            if (ms >= 1000) out.push_back(ms);
        return out;
    }

    // The cleaning thread, once started, holds before its first step until ReleaseCleaningThread() or
    // until it is told to stop. Its steps take no sleep that could hold it without a lock another thread
    // needs (the display's pauses hold the panel lock, the motor waits the device's), and a thread let
    // run would race the test to its end.
    void HoldCleaningThread() {
        HeadCleaning* cleaning = &Cleaning();
        Cleaning().SetThreadStarter([this, cleaning](platform::Thread& thread, std::function<void()> body) {
            thread.Start([this, cleaning, body] {
                while (!cleaning->Stopping() && !released_.load())
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                body();
            });
        });
    }
    void ReleaseCleaningThread() { released_ = true; }

    // Starts nothing: the test runs the cleaning's body itself when it wants.
    void DeferCleaningThread() {
        Cleaning().SetThreadStarter(
            [this](platform::Thread&, std::function<void()> body) { deferred_ = std::move(body); });
    }

    bool WaitCleaningEnd() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Cleaning().Running()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    int PumpAfter(int64_t ms) {
        clock_.Advance(ms);
        return platform::PumpThreadTimers();
    }

    std::function<void()> deferred_;
    std::atomic<bool> released_{false};
};

TEST_F(CleaningTest, WholeCleaningParksCleansAndReturns) {
    struct Case {
        const char* name;
        int mode;
        bool printingBit;
        size_t pumpWrites;  // of the cleaning sequence
        int cleaningCount;
    };
    const Case cases[] = {
        {"mode 3 cleans nothing", 3, false, 0, 0},
        {"mode 0, two rounds", 0, false, 24, 0},
        {"counted while the printing bit is set", 3, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        param_.SetParamByIndex(K_QJ23_clean_mode, c.mode);
        MakeReady();
        if (c.printingBit) library_->SetPanelFlags(FlagPrinting);
        ASSERT_EQ(PrintHeadClearBeginOrReturn(), 1);
        const auto moves = CarriageMoves();
        ASSERT_GE(moves.size(), 2u);
        EXPECT_TRUE(moves.front().directionBit);
        EXPECT_EQ(moves.front().Steps(), kParkSteps);
        EXPECT_FALSE(moves.back().directionBit);
        EXPECT_EQ(moves.back().Steps(), kParkSteps);
        EXPECT_EQ(board_.WritesTo(kRegPump).size(), c.pumpWrites);
        EXPECT_EQ(library_->globals().cleaningCount.load(), c.cleaningCount);
        EXPECT_EQ(library_->globals().cleaningRunning.load(), 0);
        EXPECT_EQ(GetCurrentFlag() & FlagCleaning, 0);
        EXPECT_TRUE(library_->CleanBeganEvent()->IsSet());
        EXPECT_TRUE(library_->CleanOverEvent()->IsSet());
        library_.reset();
    }
}

TEST_F(CleaningTest, StepsOneByOne) {
    MakeReady();
    ASSERT_EQ(PrintHeadClearBegin(), 1);
    EXPECT_EQ(GetCurrentFlag(), FlagCleaning);
    EXPECT_EQ(library_->globals().cleaningRunning.load(), 1);
    // Parked already: a second begin is refused and moves nothing.
    ExpectRefused("PrintHeadClearBegin", "parked", [] { return PrintHeadClearBegin(); });
    EXPECT_EQ(CarriageMoves().size(), 1u);
    ASSERT_EQ(PrintHeadClearOver(), 1);
    EXPECT_EQ(library_->globals().cleaningRunning.load(), 0);
    EXPECT_EQ(GetCurrentFlag(), FlagCleaning);
    ASSERT_EQ(PrintHeadClearReturn(), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(CarriageMoves().size(), 2u);
}

TEST_F(CleaningTest, TimedCleaningSleepsTheRecordsTimesWithinBounds) {
    struct Case {
        const char* name;
        int rounds;
        int clearMs;
        int overMs;
        size_t pairs;
        int64_t sleptClear;
        int64_t sleptOver;
    };
    const Case cases[] = {
        {"two rounds", 2, 3000, 2000, 8, 3000, 2000},
        {"no rounds", 0, 3000, 2000, 0, 0, 0},
        {"negative rounds", -5, 3000, 2000, 0, 0, 0},
        {"values beyond the bounds", 1'000'000, 1'000'000'000, INT_MAX, 400, 60000, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        param_.SetParamByIndex(K_Clear_suck_num, c.rounds);
        param_.SetParamByIndex(K_printhead_clear_time, c.clearMs);
        param_.SetParamByIndex(K_printhead_clear_over_time, c.overMs);
        MakeReady();
        ASSERT_EQ(PrintHeadClearBeginOrReturn2(), 1);
        std::vector<int64_t> expected;
        for (size_t i = 0; i < c.pairs; ++i) {
            expected.push_back(c.sleptClear);
            expected.push_back(c.sleptOver);
        }
        EXPECT_EQ(LongSleeps(), expected);
        const auto moves = CarriageMoves();
        ASSERT_EQ(moves.size(), 2u);
        EXPECT_EQ(moves.back().Steps(), kParkSteps);
        EXPECT_EQ(GetCurrentFlag(), 0);
        library_.reset();
    }
}

TEST_F(CleaningTest, ProgressShowsUntilTheCleaningEnds) {
    MakeReady();
    platform::Event& began = *library_->CleanBeganEvent();
    platform::Event& over = *library_->CleanOverEvent();
    platform::Event& finished = *library_->CleanFinishedEvent();
    ASSERT_EQ(BeginClearProgress(), 1);
    ExpectRefused("BeginClearProgress", "shown already", [] { return BeginClearProgress(); });

    // Not begun: the clock does not start and nothing shows.
    EXPECT_EQ(PumpAfter(HeadCleaning::kProgressPeriodMs), 1);
    EXPECT_EQ(GetCurrentFlag() & FlagCleanProgress, 0);

    began.Set();
    EXPECT_EQ(PumpAfter(HeadCleaning::kProgressPeriodMs), 1);
    EXPECT_EQ(static_cast<uint32_t>(GetCurrentFlag()), FlagCleanProgress);
    EXPECT_EQ(library_->panel().cleanProgress.load(), 0);
    EXPECT_FALSE(began.IsSet());
    const int64_t steps[][2] = {{49'900, 49}, {100, 50}, {49'000, 99}, {1'000'000, 99}};
    for (const auto& [advance, percent] : steps) {
        EXPECT_EQ(PumpAfter(advance), 1);
        EXPECT_EQ(library_->panel().cleanProgress.load(), percent) << advance;
        EXPECT_EQ(GetCurrentFlag() & FlagCleanProgress, FlagCleanProgress);
    }
    EXPECT_FALSE(finished.IsSet());

    over.Set();
    EXPECT_EQ(PumpAfter(HeadCleaning::kProgressPeriodMs), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_TRUE(finished.IsSet());
    EXPECT_FALSE(over.IsSet());
    EXPECT_EQ(platform::ThreadTimerCount(), 0);
    EXPECT_FALSE(Cleaning().ProgressPending());
    EXPECT_EQ(BeginClearProgress(), 1);
}

TEST_F(CleaningTest, OneCleaningAtATime) {
    MakeReady();
    HoldCleaningThread();
    ASSERT_EQ(SetEpsonFlashBegin(), 1);
    ASSERT_TRUE(Cleaning().Running());
    // The progress bit shows only from its first tick: the guard holds before it.
    EXPECT_EQ(GetCurrentFlag() & FlagCleanProgress, 0);
    ExpectRefused("SetEpsonFlashBegin", "runs already", [] { return SetEpsonFlashBegin(); });
    ExpectRefused("PrintHeadClearBeginOrReturn", "runs already",
                  [] { return PrintHeadClearBeginOrReturn(); });
    ExpectRefused("PrintHeadClearBeginOrReturn2", "runs already",
                  [] { return PrintHeadClearBeginOrReturn2(); });
    ExpectRefused("PrintHeadInkFillEnd", "runs already", [] { return PrintHeadInkFillEnd(); });
    // Nor does an ink fill start, or a homing, while the carriage is the cleaning's.
    ExpectRefused("PrintHeadInkFillBegin", "runs already", [] { return PrintHeadInkFillBegin(); });
    ExpectRefused("SetEpsonMotorToZero", "a head cleaning runs", [] { return SetEpsonMotorToZero(); });
    EXPECT_EQ(GetCurrentFlag() & FlagInkFill, 0);
    ExpectRefused("BeginClearProgress", "shown already", [] { return BeginClearProgress(); });
    EXPECT_EQ(platform::ThreadTimerCount(), 1);

    ReleaseCleaningThread();
    ASSERT_TRUE(WaitCleaningEnd());
    EXPECT_EQ(PumpAfter(HeadCleaning::kProgressPeriodMs), 1);
    EXPECT_TRUE(library_->CleanFinishedEvent()->IsSet());
    EXPECT_EQ(GetCurrentFlag(), 0);
    // One park and one return: the refused starts moved nothing.
    EXPECT_EQ(CarriageMoves().size(), 2u);
}

TEST_F(CleaningTest, ThreadThatCannotStartTakesTheProgressDown) {
    MakeReady();
    Cleaning().SetThreadStarter([](platform::Thread&, std::function<void()>) {
        throw std::system_error(EAGAIN, std::generic_category());
    });
    ExpectRefused("SetEpsonFlashBegin", "could not be started", [] { return SetEpsonFlashBegin(); });
    EXPECT_FALSE(Cleaning().Running());
    EXPECT_FALSE(Cleaning().ProgressPending());
    EXPECT_EQ(platform::ThreadTimerCount(), 0);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_TRUE(library_->CleanFinishedEvent()->IsSet());
    EXPECT_TRUE(board_.Moves().empty());
}

// The library goes while a cleaning runs: the cleaning is told to stop, skips its cleaning sequence,
// brings the carriage back and is waited for.
TEST_F(CleaningTest, DetachStopsARunningCleaning) {
    param_.SetParamByIndex(K_QJ23_clean_mode, 0);
    MakeReady();
    HeadCleaning* cleaning = &Cleaning();
    HoldCleaningThread();
    ASSERT_EQ(SetEpsonFlashBegin(), 1);
    library_->Detach();
    EXPECT_FALSE(cleaning->Running());
    EXPECT_TRUE(board_.WritesTo(kRegPump).empty());
    const auto moves = CarriageMoves();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_FALSE(moves.back().directionBit);
    EXPECT_EQ(platform::ThreadTimerCount(), 0);
    // Starts are refused until the library is attached again.
    EXPECT_EQ(cleaning->StartCleaningThread(), 0);
}

TEST_F(CleaningTest, WaitTimeToFlashInTicksOf100Ms) {
    const int cases[][2] = {{240, 144000}, {0, 0}, {-5, 0}, {3'579'139, 2'147'483'400}, {4'000'000, INT_MAX}};
    for (const auto& [minutes, ticks] : cases) {
        param_.SetParamByIndex(K_wait_time_to_flash, minutes);
        Make();
        EXPECT_EQ(GetWaitTimeToFlash(), ticks) << minutes;
        library_.reset();
    }
}

TEST_F(CleaningTest, InkFillByType) {
    struct Case {
        const char* name;
        int type;
        Bytes beginPumps;
        Bytes endPumps;
        std::vector<int64_t> endSleeps;
    };
    const Case cases[] = {
        {"pump codes", 0, {{0x22}}, {{0x00}, {0x11}, {0x00}}, {1000, 3000}},
        {"pump modes", 1, {{2}}, {{3}}, {1000}},
        {"pump modes, type 5", 5, {{2}}, {{3}}, {1000}},
        {"no pumps", 2, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        param_.SetParamByIndex(K_QJ23_clean_mode, c.type);
        MakeReady();
        ASSERT_EQ(PrintHeadInkFillBegin(), 1);
        EXPECT_EQ(static_cast<uint32_t>(GetCurrentFlag()), FlagInkFill);
        // As SetEpsonMotorToZero homes: the carriage's full reset, then both motors.
        EXPECT_EQ(HomingRuns(), 2);
        EXPECT_EQ(board_.WritesTo(kRegPump), c.beginPumps);

        board_.ClearRecord();
        clock_.ClearSleeps();
        DeferCleaningThread();
        ASSERT_EQ(PrintHeadInkFillEnd(), 1);
        EXPECT_EQ(board_.WritesTo(kRegPump), c.endPumps);
        EXPECT_EQ(LongSleeps(), c.endSleeps);
        EXPECT_EQ(GetCurrentFlag(), 0);
        // A whole cleaning follows, with its progress.
        EXPECT_TRUE(Cleaning().Running());
        EXPECT_TRUE(Cleaning().ProgressPending());
        ASSERT_TRUE(deferred_);
        deferred_();
        EXPECT_FALSE(Cleaning().Running());
        EXPECT_EQ(PumpAfter(HeadCleaning::kProgressPeriodMs), 1);
        EXPECT_TRUE(library_->CleanFinishedEvent()->IsSet());
        EXPECT_EQ(GetCurrentFlag(), 0);
        deferred_ = nullptr;
        library_.reset();
    }
}

}  // namespace
