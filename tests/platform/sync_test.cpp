/*
 * Exercises the lock, event and thread types, on a fast clock so that timed waits end quickly. A
 * manual event stays set until Reset, whereas an auto event is used up by the wait it releases. A
 * Thread joins itself when destroyed, so what its function refers to is declared before it and
 * outlives it.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"

namespace {

using platform::Event;
using platform::EventReset;

class SyncTest : public ::testing::Test {
  protected:
    // A minute of clock time passes in well under a millisecond.
    platform::ScaledClock fast_{100000.0};
    platform::ScopedClock clock_{fast_};
};

TEST_F(SyncTest, RecursiveLockIsReenteredByItsHolderOnly) {
    platform::RecursiveLock lock;
    lock.lock();
    lock.lock();
    // Tries the lock from a second thread, since the holder's own try_lock would simply enter
    // again. The join comes before taken is read, and a lock that was taken is given back by the
    // thread that took it.
    auto otherTakes = [&] {
        bool taken = false;
        std::thread([&] {
            taken = lock.try_lock();
            if (taken) lock.unlock();
        }).join();
        return taken;
    };
    lock.unlock();
    EXPECT_FALSE(otherTakes());  // still held once
    lock.unlock();
    EXPECT_TRUE(otherTakes());
}

TEST_F(SyncTest, ManualEventReleasesEveryWaitUntilReset) {
    Event event(EventReset::Manual);
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0));
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST_F(SyncTest, AutoEventReleasesOneWait) {
    // The second argument creates the event already set, so the first wait succeeds and uses it
    // up.
    Event event(EventReset::Auto, true);
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Wait(0));
}

TEST_F(SyncTest, TimedWaitEndsAfterTheClocksTime) {
    Event event(EventReset::Manual);
    int64_t start = platform::NowMs();
    EXPECT_FALSE(event.Wait(60000));
    EXPECT_GE(platform::NowMs() - start, 60000);
}

TEST_F(SyncTest, SetOnAnotherThreadWakesTheWaiter) {
    Event event(EventReset::Auto);
    // Set may run before the wait below begins; the event then stays set and the wait returns at
    // once, so either order passes.
    platform::Thread setter([&] { event.Set(); });
    EXPECT_TRUE(event.Wait());
}

TEST_F(SyncTest, WaitForEitherReportsTheEventThatWasSet) {
    Event first(EventReset::Auto);
    Event second(EventReset::Auto);
    // Neither event is set, so the wait runs out and gives -1; otherwise the result is 0 for the
    // first event and 1 for the second.
    EXPECT_EQ(platform::WaitForEither(first, second, 1000), -1);

    platform::Thread setter([&] { second.Set(); });
    EXPECT_EQ(platform::WaitForEither(first, second), 1);
    // The wait that reported the auto event has also reset it.
    EXPECT_FALSE(second.IsSet());

    // Both set: the first is reported and only it is taken.
    first.Set();
    second.Set();
    EXPECT_EQ(platform::WaitForEither(first, second, 0), 0);
    EXPECT_TRUE(second.IsSet());
}

TEST_F(SyncTest, ThreadJoinIsBoundedAndTheThreadIsJoinedAtLast) {
    Event release(EventReset::Manual);
    std::atomic<bool> ended{false};
    {
        platform::Thread worker([&] {
            release.Wait();
            ended = true;
        });
        EXPECT_TRUE(worker.Running());
        // The worker is blocked on release, so this join must run out. It leaves the thread
        // joinable for the later call.
        EXPECT_FALSE(worker.Join(1000));
        release.Set();
        // Unbounded: on this clock any bound is a few real milliseconds, which a loaded machine may take
        // before it runs the released thread at all.
        EXPECT_TRUE(worker.Join());
        EXPECT_FALSE(worker.Running());
        EXPECT_TRUE(worker.Join(0));  // nothing left to join
    }
    EXPECT_TRUE(ended);
}

TEST_F(SyncTest, ThreadDestructorWaitsForTheEnd) {
    std::atomic<bool> ended{false};
    {
        platform::Thread worker([&] {
            platform::SleepMs(1000);
            ended = true;
        });
    }
    // Read after the scope has ended: the flag is set only if the destructor waited out the sleep.
    EXPECT_TRUE(ended);
}

}  // namespace
