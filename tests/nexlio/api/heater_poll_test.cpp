/*
 * Drives a heater poll on a virtual clock, so no test waits in real time. Moving the clock makes
 * the timer due, but its callback runs when the test pumps this thread's timers, and the pump's
 * count shows how many ran. The tests compare that count with the refreshes made and the timers
 * left. The last test runs the library's own poll against the simulated board and reads the
 * temperatures that reach the panel.
 */
#include "nexlio/api/heater_poll.h"

#include <gtest/gtest.h>

#include <memory>

#include "library_fixture.h"
#include "platform/clock.h"
#include "support/virtual_clock.h"

namespace {

using nexlio::HeaterPoll;

class HeaterPollTest : public ::testing::Test {
  protected:
    // Advances the clock to the next tick and pumps this thread's timers; returns how many ran.
    int Tick() {
        clock_.Advance(HeaterPoll::kIntervalMs);
        return platform::PumpThreadTimers();
    }

    testing_support::VirtualClock clock_;
    // Declared after clock_ because it is built from it, and so is destroyed before it.
    platform::ScopedClock installed_{clock_};
    int refreshes_ = 0;
};

TEST_F(HeaterPollTest, RefreshesEveryIntervalWhileOnAndStopsAtTheTickAfterOff) {
    HeaterPoll poll([&] { ++refreshes_; });
    poll.SetOn(true);
    ASSERT_TRUE(poll.Arm());
    // One millisecond short of the interval nothing may run; the single millisecond added next
    // makes the tick due.
    clock_.Advance(HeaterPoll::kIntervalMs - 1);
    EXPECT_EQ(platform::PumpThreadTimers(), 0);
    clock_.Advance(1);
    EXPECT_EQ(platform::PumpThreadTimers(), 1);
    EXPECT_EQ(Tick(), 1);
    EXPECT_EQ(refreshes_, 2);
    EXPECT_TRUE(poll.Pending());
    poll.SetOn(false);
    EXPECT_EQ(Tick(), 1);  // the tick that sees the poll off: no refresh, no next tick
    EXPECT_EQ(refreshes_, 2);
    EXPECT_FALSE(poll.Pending());
    EXPECT_EQ(platform::ThreadTimerCount(), 0);
    EXPECT_EQ(Tick(), 0);
}

TEST_F(HeaterPollTest, ArmingAPendingPollAddsNoSecondChain) {
    HeaterPoll poll([&] { ++refreshes_; });
    poll.SetOn(true);
    EXPECT_TRUE(poll.Arm());
    // The menus and the connection arm it again and again.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(poll.Arm());
    // Each tick has already set its successor, so arming here is turned down. A second chain would
    // make Tick() return 2 and push the refreshes past 4.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Tick(), 1);
        EXPECT_FALSE(poll.Arm());
        EXPECT_EQ(platform::ThreadTimerCount(), 1);
    }
    EXPECT_EQ(refreshes_, 4);
}

TEST_F(HeaterPollTest, APollArmedWhileOffStopsAtItsFirstTickAndCanBeArmedAgain) {
    HeaterPoll poll([&] { ++refreshes_; });
    ASSERT_TRUE(poll.Arm());
    // The timer does run, but the on state is looked at in the tick, not in Arm(), so nothing is
    // refreshed.
    EXPECT_EQ(Tick(), 1);
    EXPECT_EQ(refreshes_, 0);
    EXPECT_FALSE(poll.Pending());
    poll.SetOn(true);
    EXPECT_TRUE(poll.Arm());
    EXPECT_EQ(Tick(), 1);
    EXPECT_EQ(refreshes_, 1);
}

TEST_F(HeaterPollTest, DestroyingThePollKillsItsTimer) {
    // Held by pointer so the poll can be destroyed while its timer is still pending.
    auto poll = std::make_unique<HeaterPoll>([&] { ++refreshes_; });
    poll->SetOn(true);
    poll->Arm();
    EXPECT_EQ(platform::ThreadTimerCount(), 1);
    poll.reset();
    EXPECT_EQ(platform::ThreadTimerCount(), 0);
    EXPECT_EQ(Tick(), 0);
    EXPECT_EQ(refreshes_, 0);
}

}  // namespace

namespace {

class LibraryHeaterPollTest : public nexlio_testing::LibraryFixture {};

TEST_F(LibraryHeaterPollTest, TicksRefreshTheTemperaturesTheDisplayShows) {
    Make();
    // Every heater gets a different value, so a mixed-up index would show in the checks below.
    ASSERT_EQ(Pic().SetHeaterTemps(40, 45, 50), 1);
    board_.SetMeasuredTemperatures(21, 22, 23);
    nexlio::PanelMenuState& panel = library_->panel();
    HeaterPoll& poll = library_->heaterPoll();
    poll.SetOn(true);
    ASSERT_TRUE(poll.Arm());
    clock_.Advance(HeaterPoll::kIntervalMs);
    ASSERT_EQ(platform::PumpThreadTimers(), 1);
    EXPECT_EQ(panel.heaterSetTemp[0].load(), 40);
    EXPECT_EQ(panel.heaterSetTemp[2].load(), 50);
    EXPECT_EQ(panel.heaterMeasuredTemp[1].load(), 22);
    // The next tick sees the new temperature; a tick after the poll was switched off does not.
    board_.SetMeasuredTemperatures(31, 32, 33);
    clock_.Advance(HeaterPoll::kIntervalMs);
    ASSERT_EQ(platform::PumpThreadTimers(), 1);
    EXPECT_EQ(panel.heaterMeasuredTemp[2].load(), 33);
    poll.SetOn(false);
    board_.SetMeasuredTemperatures(1, 2, 3);
    clock_.Advance(HeaterPoll::kIntervalMs);
    // The pending timer still runs once; had it refreshed, heater 2 would read 3 instead of 33.
    ASSERT_EQ(platform::PumpThreadTimers(), 1);
    EXPECT_EQ(panel.heaterMeasuredTemp[2].load(), 33);
    EXPECT_FALSE(poll.Pending());
}

}  // namespace
