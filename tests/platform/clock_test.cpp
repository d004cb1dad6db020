/*
 * Exercises the process-wide clock through its free functions. A ScopedClock installs a clock for
 * the length of a scope, NowMs, SleepMs, SleepMsUnless and HoldMs then go by it, and the end of
 * the scope puts back the clock before. ScaledClock runs at a multiple of real time, so long waits
 * stay short, while VirtualClock logs the sleeps asked of it. A clock is declared before the
 * ScopedClock that installs it by reference, so that it outlives the installation.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/virtual_clock.h"

namespace {

TEST(ClockTest, ScaledClockRunsMinutesInMilliseconds) {
    platform::ScaledClock fast(100000.0);
    platform::ScopedClock installed(fast);
    auto realStart = std::chrono::steady_clock::now();
    int64_t start = platform::NowMs();
    // At factor 100000 these 60000 ms take 0.6 ms of real time, far under the two seconds allowed
    // below.
    platform::SleepMs(60000);  // a minute of printer time
    EXPECT_GE(platform::NowMs() - start, 60000);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(2));
}

TEST(ClockTest, BadFactorsFallBackToRealTime) {
    EXPECT_EQ(platform::ScaledClock(0).factor(), 1.0);
    EXPECT_EQ(platform::ScaledClock(-3).factor(), 1.0);
    EXPECT_EQ(platform::ScaledClock(std::numeric_limits<double>::infinity()).factor(), 1.0);
}

TEST(ClockTest, ScopedClockRestoresTheProcessClock) {
    platform::Clock* before = &platform::GetClock();
    {
        platform::ScaledClock fast(1000.0);
        platform::ScopedClock installed(fast);
        EXPECT_EQ(&platform::GetClock(), &fast);
    }
    EXPECT_EQ(&platform::GetClock(), before);
}

TEST(ClockTest, SleepUnlessEndsOnTheStop) {
    // Factor 1 makes the 60000 ms below a real minute, so an end within five seconds can only come
    // from the stop set after 5 ms.
    platform::ScaledClock realTime(1.0);
    platform::ScopedClock installed(realTime);
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop = true;
    });
    const auto realStart = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::SleepMsUnless(60000, stop));
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));
    stopper.join();
    EXPECT_FALSE(platform::SleepMsUnless(10, stop));  // already stopped: no sleep at all
    stop = false;
    EXPECT_TRUE(platform::SleepMsUnless(1, stop));
}

TEST(ClockTest, SleepUnlessOnAClockWithoutRealTimeSleepsWholeOrNotAtAll) {
    testing_support::VirtualClock clock;
    platform::ScopedClock installed(clock);
    std::atomic<bool> stop{false};
    EXPECT_TRUE(platform::SleepMsUnless(3000, stop));
    clock.SetSleepHook([&](int64_t) { stop = true; });  // a stop during the sleep
    EXPECT_FALSE(platform::SleepMsUnless(3000, stop));
    // The stop is already set, so this call adds no sleep: the log keeps two entries of 3000,
    // which make up the 6000 on the clock.
    EXPECT_FALSE(platform::SleepMsUnless(3000, stop));
    EXPECT_EQ(clock.Sleeps(), (std::vector<int64_t>{3000, 3000}));
    EXPECT_EQ(clock.NowMs(), 6000);
}

// A hold lasts at least its length of the clock, held or (beyond the longest held pause) slept; on a
// clock whose sleeps take no real time it is a sleep.
TEST(ClockTest, HoldsLastTheirLength) {
    platform::ScaledClock fast(1000.0);
    platform::ScopedClock installed(fast);
    for (int64_t ms : {0, 1, 1000, 5000}) {
        SCOPED_TRACE(ms);
        const int64_t start = platform::NowMs();
        platform::HoldMs(ms);
        EXPECT_GE(platform::NowMs() - start, ms);
    }
    testing_support::VirtualClock virtualClock;
    platform::ScopedClock installedVirtual(virtualClock);
    platform::HoldMs(1);
    EXPECT_EQ(virtualClock.Sleeps(), (std::vector<int64_t>{1}));
    EXPECT_EQ(virtualClock.NowMs(), 1);
}

}  // namespace
