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
    // Waits `ms` without giving up the processor, for the short pauses between two reads of a board
    // handshake: a thread that sleeps on a processor busy with other work (the conversion of the next
    // pass) wakes only when that work's time slice ends, which stretches a 1 ms pause to several. This
    // one sleeps like SleepMs, which suits a clock whose sleeps take no real time.
    virtual void HoldMs(int64_t ms);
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
    // Spins on the real clock for pauses up to kLongestHoldMs of real time; sleeps for longer ones.
    void HoldMs(int64_t ms) override;
    double factor() const { return factor_; }
    static constexpr int64_t kLongestHoldMs = 2;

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
inline void HoldMs(int64_t ms) {
    GetClock().HoldMs(ms);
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
