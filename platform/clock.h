// The one clock through which every sleep, poll and timeout of the system goes, so that tests can run
// minutes of printer time in milliseconds.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

class Clock {
  public:
    virtual ~Clock() = default;
    // Monotonic time in milliseconds of this clock.
    virtual int64_t NowMs() = 0;
    virtual void SleepMs(int64_t ms) = 0;
    // The real duration that a wait of `ms` of this clock's time takes (for condition-variable waits).
    virtual std::chrono::nanoseconds ToReal(int64_t ms) = 0;
    // Sleeps `ms`, or less once `stop` holds: true when the whole sleep passed. This one looks at `stop`
    // before and after one whole sleep, which suits a clock whose sleeps take no real time.
    virtual bool SleepMsUnless(int64_t ms, const std::atomic<bool>& stop);
};

// A clock whose time runs `factor` times faster than real time (1: real time).
class ScaledClock : public Clock {
  public:
    explicit ScaledClock(double factor);
    int64_t NowMs() override;
    void SleepMs(int64_t ms) override;
    std::chrono::nanoseconds ToReal(int64_t ms) override;
    // Sleeps in short slices of real time, so that a stop ends the sleep within one slice.
    bool SleepMsUnless(int64_t ms, const std::atomic<bool>& stop) override;
    double factor() const { return factor_; }

  private:
    double factor_;
    std::chrono::steady_clock::time_point start_;
};

// The process clock: a ScaledClock with the factor from NEXLIO_TIME_SCALE (default 1), unless a test
// has installed another one.
Clock& GetClock();
inline int64_t NowMs() {
    return GetClock().NowMs();
}
inline void SleepMs(int64_t ms) {
    GetClock().SleepMs(ms);
}
inline bool SleepMsUnless(int64_t ms, const std::atomic<bool>& stop) {
    return GetClock().SleepMsUnless(ms, stop);
}

// Installs `clock` as the process clock (nullptr restores the default) and returns the one installed
// before. The caller keeps it alive.
Clock* SetClock(Clock* clock);

// Installs a clock for the lifetime of the object.
class ScopedClock {
  public:
    explicit ScopedClock(Clock& clock) : previous_(SetClock(&clock)) {}
    ~ScopedClock() { SetClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

  private:
    Clock* previous_;
};

}  // namespace platform
