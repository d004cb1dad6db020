#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(ClockTest, ScaledClockRunsMinutesInMilliseconds) {
    platform::ScaledClock fast(100000.0);
    platform::ScopedClock installed(fast);
    auto realStart = std::chrono::steady_clock::now();
    int64_t start = platform::NowMs();
    platform::SleepMs(60000);  // a minute of printer time
    EXPECT_GE(platform::NowMs() - start, 60000);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::milliseconds(200));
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

}  // namespace
