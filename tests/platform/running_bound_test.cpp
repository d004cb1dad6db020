#include "platform/running_bound.h"

#include <gtest/gtest.h>

#include "support/virtual_clock.h"

namespace {

class RunningBoundTest : public ::testing::Test {
  protected:
    testing_support::VirtualClock clock_;
    platform::ScopedClock scoped_{clock_};
};

// Looks that come often count the whole time: the bound is reached after exactly its length.
TEST_F(RunningBoundTest, FrequentLooksCountEveryMillisecond) {
    platform::RunningBound bound(5000);
    int looks = 0;
    while (!bound.Over()) {
        clock_.Advance(10);
        ++looks;
    }
    EXPECT_EQ(looks, 500);
    EXPECT_EQ(bound.CountedMs(), 5000);
}

// A thread that did not run for a minute between two looks is charged one second for it.
TEST_F(RunningBoundTest, TimeBetweenLooksCountsAtMostASecond) {
    platform::RunningBound bound(5000);
    clock_.Advance(60000);
    EXPECT_FALSE(bound.Over());
    EXPECT_EQ(bound.CountedMs(), platform::RunningBound::kMostBetweenLooksMs);
    for (int i = 0; i < 3; ++i) {
        clock_.Advance(1000);
        EXPECT_FALSE(bound.Over());
    }
    clock_.Advance(1000);
    EXPECT_TRUE(bound.Over());
}

// Time that the wait leaves out (a paused job) is not counted, and a clock that runs back counts nothing.
TEST_F(RunningBoundTest, TimeLeftOutIsNotCounted) {
    platform::RunningBound bound(1000);
    clock_.Advance(500);
    EXPECT_FALSE(bound.Over(false));
    clock_.Advance(-200);
    EXPECT_FALSE(bound.Over());
    EXPECT_EQ(bound.CountedMs(), 0);
    clock_.Advance(999);
    EXPECT_FALSE(bound.Over());
    clock_.Advance(1);
    EXPECT_TRUE(bound.Over());
}

}  // namespace
