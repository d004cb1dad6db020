/*
 * Tests timers that belong to the thread that armed them and run only when that thread pumps. A
 * virtual clock moves only when a test advances it, so due times are exact to the millisecond. The
 * usual path is to arm, advance, pump, then check the pump's count and what the procedures
 * recorded. The tests with a second thread use events to fix the order of arming, pumping and
 * killing.
 */
#include "platform/thread_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/sync.h"
#include "support/virtual_clock.h"

namespace {

using platform::KillThreadTimer;
using platform::PumpThreadTimers;
using platform::SetThreadTimer;
using platform::TimerId;

// Installs the virtual clock for one test and kills what the test armed. The destructor body runs
// before the members are destroyed, so the kills happen while that clock is still installed.
// clock_ must stay declared before installed_, which refers to it. An id the test has already
// killed does no harm in armed_, since a second kill just returns false.
class ThreadTimerTest : public ::testing::Test {
  protected:
    ~ThreadTimerTest() override {
        for (TimerId id : armed_) KillThreadTimer(id);
    }
    TimerId Arm(int64_t ms, platform::TimerProc proc) {
        armed_.push_back(SetThreadTimer(ms, std::move(proc)));
        return armed_.back();
    }

    testing_support::VirtualClock clock_;
    platform::ScopedClock installed_{clock_};
    std::vector<TimerId> armed_;
};

TEST_F(ThreadTimerTest, FiresOnlyWhenDueAndPumpedAndKeepsFiringUntilKilled) {
    std::vector<TimerId> fired;
    const TimerId id = Arm(5000, [&](TimerId t) { fired.push_back(t); });
    EXPECT_NE(id, 0u);
    EXPECT_EQ(PumpThreadTimers(), 0);
    clock_.Advance(4999);
    EXPECT_EQ(PumpThreadTimers(), 0);
    EXPECT_EQ(platform::NextThreadTimerDueMs(), 1);
    clock_.Advance(1);
    EXPECT_EQ(fired, std::vector<TimerId>{});  // due, but nothing runs until the thread pumps
    EXPECT_EQ(PumpThreadTimers(), 1);
    EXPECT_EQ(fired, std::vector<TimerId>{id});
    // A pump three intervals late fires once, then the next interval counts from that run.
    clock_.Advance(15000);
    EXPECT_EQ(PumpThreadTimers(), 1);
    EXPECT_EQ(platform::NextThreadTimerDueMs(), 5000);
    EXPECT_TRUE(KillThreadTimer(id));
    EXPECT_FALSE(KillThreadTimer(id));
    clock_.Advance(10000);
    EXPECT_EQ(PumpThreadTimers(), 0);
    // With the only timer killed, -1 says that nothing is due, as distinct from 0 or more
    // milliseconds to wait.
    EXPECT_EQ(platform::NextThreadTimerDueMs(), -1);
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(ThreadTimerTest, DueTimersRunEarliestFirstAndShortIntervalsAreRaised) {
    std::vector<int> order;
    Arm(300, [&](TimerId) { order.push_back(300); });
    Arm(0, [&](TimerId) { order.push_back(0); });  // raised to the shortest interval
    Arm(100, [&](TimerId) { order.push_back(100); });
    // One millisecond short of the minimum, the timer armed with 0 must still be silent; without
    // the raise it would fire here.
    clock_.Advance(platform::kMinTimerIntervalMs - 1);
    EXPECT_EQ(PumpThreadTimers(), 0);
    clock_.Advance(1000);
    EXPECT_EQ(PumpThreadTimers(), 3);
    // The arming order was 300, 0, 100, so this result can come only from sorting by due time.
    EXPECT_EQ(order, (std::vector<int>{0, 100, 300}));
}

TEST_F(ThreadTimerTest, ProcedureThatKillsItselfAndArmsAnotherMakesOneChain) {
    // The shape of a poll that re-arms itself: the pump does not run the new timer at once.
    int runs = 0;
    // The lambda refers to proc by reference to arm itself again, so proc must outlive each pump
    // that may run it.
    std::function<void(TimerId)> proc = [&](TimerId self) {
        ++runs;
        KillThreadTimer(self);
        // The new timer is due 10 ms after the current virtual time, and the clock stands still
        // during the pump, so it waits for the next round.
        armed_.push_back(SetThreadTimer(10, proc));
    };
    Arm(10, proc);
    for (int i = 0; i < 5; ++i) {
        clock_.Advance(10);
        EXPECT_EQ(PumpThreadTimers(), 1);
        // A count of 1 after each round shows that the old timer went as the new one came; a
        // leftover would make the count grow.
        EXPECT_EQ(platform::ThreadTimerCount(), 1);
    }
    EXPECT_EQ(runs, 5);
}

TEST_F(ThreadTimerTest, TimersFireOnlyOnTheThreadThatArmedThem) {
    std::atomic<int> otherRuns{0};
    std::atomic<TimerId> otherId{0};
    platform::Event armed(platform::EventReset::Manual), advanced(platform::EventReset::Manual);
    platform::Event done(platform::EventReset::Manual);
    std::thread other([&] {
        otherId = SetThreadTimer(100, [&](TimerId) { ++otherRuns; });
        armed.Set();
        advanced.Wait();
        EXPECT_EQ(PumpThreadTimers(), 1);
        done.Wait();
    });
    armed.Wait();
    clock_.Advance(1000);
    EXPECT_EQ(PumpThreadTimers(), 0);  // not ours
    EXPECT_EQ(platform::ThreadTimerCount(), 0);
    // The armed check sees timers of other threads, while the count and the pump above cover only
    // the calling thread.
    EXPECT_TRUE(platform::IsThreadTimerArmed(otherId));
    advanced.Set();
    done.Set();
    other.join();
    EXPECT_EQ(otherRuns, 1);
    // The thread's end dropped its timer.
    EXPECT_FALSE(platform::IsThreadTimerArmed(otherId));
}

TEST_F(ThreadTimerTest, KillFromAnotherThreadWaitsForTheRunningProcedure) {
    platform::Event entered(platform::EventReset::Manual);
    std::atomic<bool> procRunning{false};
    const TimerId id = Arm(10, [&](TimerId) {
        procRunning = true;
        entered.Set();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));  // the kill arrives meanwhile
        procRunning = false;
    });
    clock_.Advance(10);
    // Starts as true so that the last check fails unless the killer really stored a false.
    std::atomic<bool> runningAfterKill{true};
    std::thread killer([&] {
        entered.Wait();
        EXPECT_TRUE(KillThreadTimer(id));
        // The kill's own wait is bounded; this one is not.
        EXPECT_TRUE(platform::WaitThreadTimerProc(id, platform::kWaitForever));
        runningAfterKill = procRunning.load();
    });
    // The procedure runs here on the main thread, while the killer, released by entered, kills it
    // in mid-run.
    EXPECT_EQ(PumpThreadTimers(), 1);
    killer.join();
    EXPECT_FALSE(runningAfterKill);
}

TEST_F(ThreadTimerTest, KillOfAProcedureThatWaitsForTheKillerReturnsAfterItsBound) {
    platform::Event entered(platform::EventReset::Manual);
    platform::Event release(platform::EventReset::Manual);
    // This procedure cannot finish until the killer sets release, which it does only after its
    // kill has returned. A kill that waited without bound would deadlock both threads.
    const TimerId id = Arm(10, [&](TimerId) {
        entered.Set();
        release.Wait();  // as a procedure that needs what the killing thread holds
    });
    clock_.Advance(10);
    std::thread killer([&] {
        entered.Wait();
        EXPECT_TRUE(KillThreadTimer(id));
        EXPECT_FALSE(platform::IsThreadTimerArmed(id));
        // The procedure is still blocked on release, so a bounded wait must give up and return
        // false although the timer is no longer armed.
        EXPECT_FALSE(platform::WaitThreadTimerProc(id, 10));
        release.Set();
        EXPECT_TRUE(platform::WaitThreadTimerProc(id, platform::kWaitForever));
    });
    EXPECT_EQ(PumpThreadTimers(), 1);
    killer.join();
    EXPECT_EQ(PumpThreadTimers(), 0);
}

}  // namespace
