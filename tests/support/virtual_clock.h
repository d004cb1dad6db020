// A clock whose time moves only when someone sleeps on it: a sleep returns at once and advances the
// time by its length, so tests can assert on exact pauses and timeouts. Waits on events last a
// thousandth of their length in real time, and the virtual time does not move during them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace testing_support {

class VirtualClock : public platform::Clock {
  public:
    int64_t NowMs() override { return now_.load(); }
    void SleepMs(int64_t ms) override {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(ms);
        if (ms > 0) now_ += ms;
    }
    std::chrono::nanoseconds ToReal(int64_t ms) override {
        return std::chrono::microseconds(ms > 0 ? ms : 0);
    }

    void Advance(int64_t ms) { now_ += ms; }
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
    mutable std::mutex mutex_;
    std::vector<int64_t> sleeps_;
};

}  // namespace testing_support
