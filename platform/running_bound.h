// The bound of a wait for a device, in the clock's time, that counts only time in which the waiting thread
// ran: between two looks at most kMostBetweenLooksMs is counted, so a host too busy to run the thread (or
// one that was suspended) does not make a device that answers look lost. A wait looks far more often than
// that, so a device that never answers is still given up within the bound.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/clock.h"

namespace platform {

class RunningBound {
  public:
    static constexpr int64_t kMostBetweenLooksMs = 1000;

    explicit RunningBound(int64_t limitMs) : limitMs_(limitMs), last_(NowMs()) {}

    // Counts the time since the last look (none when `counting` is false: a wait that does not hold a
    // paused job's time against it) and tells whether the bound has been reached.
    bool Over(bool counting = true) {
        const int64_t now = NowMs();
        const int64_t step = std::clamp<int64_t>(now - last_, 0, kMostBetweenLooksMs);
        last_ = now;
        if (counting) counted_ += step;
        return counted_ >= limitMs_;
    }
    int64_t CountedMs() const { return counted_; }
    int64_t LimitMs() const { return limitMs_; }

  private:
    int64_t limitMs_;
    int64_t last_;
    int64_t counted_ = 0;
};

}  // namespace platform
