/*
 * Turns line counts into whole motor steps by subtracting rounded absolute positions, which are
 * measured from the origin that Anchor sets.
 */
#include "nexlio/core/feed_grid.h"

#include <algorithm>
#include <cmath>

namespace nexlio {

namespace {

// Far beyond any media, and still exact in a double.
constexpr double kLimit = 1e15;

}  // namespace

void FeedGrid::Anchor(double stepsPerRow, int divisor, int64_t firstPass) {
    stepsPerRow_ = std::isfinite(stepsPerRow) ? stepsPerRow : 0.0;
    divisor_ = std::max(divisor, 1);
    lines_ = 0;
    steps_ = 0;
    origin_ = PositionOf(Phase(firstPass));
    anchored_ = true;
}

int64_t FeedGrid::Phase(int64_t pass) const {
    const int64_t phase = pass % divisor_;
    // The remainder takes the sign of the pass: with divisor 4, pass -1 gives -1, which becomes
    // phase 3.
    return phase < 0 ? phase + divisor_ : phase;
}

int64_t FeedGrid::PositionOf(int64_t line) const {
    const double exact = static_cast<double>(line) * stepsPerRow_ / divisor_;
    return static_cast<int64_t>(std::floor(std::clamp(exact, -kLimit, kLimit) + 0.5));
}

int64_t FeedGrid::Feed(int64_t lines, int64_t nextPass) {
    lines_ += lines;
    // At 2.5 steps per row and divisor 1, two one-line feeds give 3, then 2.
    const int64_t steps = PositionOf(lines_ + Phase(nextPass)) - origin_ - steps_;
    if (steps >= 0) steps_ += steps;
    return steps;
}

}  // namespace nexlio
