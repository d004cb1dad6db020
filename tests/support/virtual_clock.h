// A clock whose time moves only when someone sleeps on it: a sleep returns at once and advances the
// time by its length (times the stretch, to reach long bounds in few polls), so tests can assert on
// exact pauses and timeouts. Waits on events last a
// thousandth of their length in real time, and the virtual time does not move during them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace testing_support {

class VirtualClock : public platform::Clock {
  public:
    int64_t NowMs() override { return now_.load(); }
    void SleepMs(int64_t ms) override {
        std::function<void(int64_t)> hook;
        {
            std::lock_guard lock(mutex_);
            sleeps_.push_back(ms);
            hook = hook_;
        }
        if (ms > 0) now_ += ms * stretch_;
        if (hook) hook(ms);
    }
    std::chrono::nanoseconds ToReal(int64_t ms) override {
        return std::chrono::microseconds(ms > 0 ? ms : 0);
    }

    void Advance(int64_t ms) { now_ += ms; }
    void SetSleepStretch(int64_t factor) { stretch_ = factor; }
    // Runs on the sleeping thread at every sleep: lets a test act in the middle of a sequence.
    void SetSleepHook(std::function<void(int64_t ms)> hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }
    std::vector<int64_t> Sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }
    void ClearSleeps() {
        std::lock_guard lock(mutex_);
        sleeps_.clear();
    }

  private:
    std::atomic<int64_t> now_{0};
    std::atomic<int64_t> stretch_{1};
    mutable std::mutex mutex_;
    std::vector<int64_t> sleeps_;
    std::function<void(int64_t)> hook_;
};

}  // namespace testing_support
