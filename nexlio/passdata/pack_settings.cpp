#include "nexlio/passdata/pack_settings.h"

#include <atomic>

namespace nexlio {
namespace {

// Written and read on the job thread; atomics so that a reader on another thread (a test, a bench)
// never races. Relaxed order: each value stands alone.
std::atomic<int> g_reverse{0};
std::atomic<int> g_dpiMode{0};
std::atomic<int> g_shift{0};
std::atomic<int> g_blankColumns{0};

void Store(const PackSettings& s) {
    g_reverse.store(s.reverse, std::memory_order_relaxed);
    g_dpiMode.store(s.dpiMode, std::memory_order_relaxed);
    g_shift.store(s.shift, std::memory_order_relaxed);
    g_blankColumns.store(s.blankColumns, std::memory_order_relaxed);
}

}  // namespace

void SetPackReverse(int value) {
    g_reverse.store(value, std::memory_order_relaxed);
}
void SetPackDpiMode(int value) {
    g_dpiMode.store(value, std::memory_order_relaxed);
}
void SetPackShift(int value) {
    g_shift.store(value, std::memory_order_relaxed);
}
void SetPackBlankColumns(int value) {
    g_blankColumns.store(value, std::memory_order_relaxed);
}

PackSettings CurrentPackSettings() {
    PackSettings s;
    s.reverse = g_reverse.load(std::memory_order_relaxed);
    s.dpiMode = g_dpiMode.load(std::memory_order_relaxed);
    s.shift = g_shift.load(std::memory_order_relaxed);
    s.blankColumns = g_blankColumns.load(std::memory_order_relaxed);
    return s;
}

ScopedPackSettings::ScopedPackSettings(const PackSettings& settings) : previous_(CurrentPackSettings()) {
    Store(settings);
}

ScopedPackSettings::~ScopedPackSettings() {
    Store(previous_);
}

}  // namespace nexlio
