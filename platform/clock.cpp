/*
 * Runs a clock at a multiple of real time: readings are multiplied by the factor and waits divided
 * by it, so the two agree. GetClock returns the installed clock or, with none installed, a default
 * one built at first use from the environment. A caller that keeps the reference stays with that
 * clock after a later SetClock.
 */
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace platform {

ScaledClock::ScaledClock(double factor)
    : factor_(std::isfinite(factor) && factor > 0 ? factor : 1.0), start_(std::chrono::steady_clock::now()) {}

int64_t ScaledClock::NowMs() {
    // Counted from construction: at factor 60, one real second later this reads 60000.
    auto real = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_);
    return static_cast<int64_t>(real.count() * factor_);
}

void ScaledClock::SleepMs(int64_t ms) {
    if (ms > 0)
        std::this_thread::sleep_for(ToReal(ms));
    else
        std::this_thread::yield();
}

bool Clock::SleepMsUnless(int64_t ms, const std::atomic<bool>& stop) {
    if (stop.load()) return false;
    SleepMs(ms);
    return !stop.load();
}

bool ScaledClock::SleepMsUnless(int64_t ms, const std::atomic<bool>& stop) {
    constexpr auto kSlice = std::chrono::milliseconds(10);
    const auto end = std::chrono::steady_clock::now() + ToReal(ms);
    // The end is fixed once in real time, so slices that oversleep do not add up. The stop flag is
    // tested first, so a stop wins even when the time has also passed.
    for (;;) {
        if (stop.load()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kSlice));
    }
}

void Clock::HoldMs(int64_t ms) {
    SleepMs(ms);
}

void ScaledClock::HoldMs(int64_t ms) {
    const auto real = ToReal(ms);
    // The bound applies to real time: at factor 0.5 a hold of 2 ms takes 4 real ms and therefore
    // sleeps.
    if (real > std::chrono::milliseconds(kLongestHoldMs)) {
        SleepMs(ms);
        return;
    }
    const auto end = std::chrono::steady_clock::now() + real;
    while (std::chrono::steady_clock::now() < end) {
    }
}

std::chrono::nanoseconds ScaledClock::ToReal(int64_t ms) {
    if (ms <= 0) return std::chrono::nanoseconds(0);
    double ns = static_cast<double>(ms) * 1e6 / factor_;
    // Converting a double beyond the range of int64_t, about 9.22e18, is undefined, so a huge wait
    // is capped below it.
    if (ns > 9e18) ns = 9e18;
    return std::chrono::nanoseconds(static_cast<int64_t>(ns));
}

namespace {

double ScaleFromEnvironment() {
    const char* text = std::getenv("NEXLIO_TIME_SCALE");
    if (!text || !*text) return 1.0;
    char* end = nullptr;
    double factor = std::strtod(text, &end);
    return (end != text && std::isfinite(factor) && factor > 0) ? factor : 1.0;
}

Clock& DefaultClock() {
    static ScaledClock clock(ScaleFromEnvironment());
    return clock;
}

std::atomic<Clock*> installed{nullptr};

}  // namespace

Clock& GetClock() {
    // Acquire pairs with the exchange in SetClock, so a thread that sees the pointer also sees the
    // clock fully built.
    Clock* clock = installed.load(std::memory_order_acquire);
    return clock ? *clock : DefaultClock();
}

Clock* SetClock(Clock* clock) {
    return installed.exchange(clock, std::memory_order_acq_rel);
}

}  // namespace platform
