// How long the simulated motors take for a move block: the speed-up over the block count's steps, then
// the further steps at the speed code's rate.
#include <algorithm>
#include <cmath>

#include "boardsim/board.h"

namespace boardsim {

namespace {

// The profile of one move: it starts at `low` steps a second and rises evenly in time to `top` over the
// first `ramp` steps.
struct Profile {
    double low = 0;
    double top = 0;
    double ramp = 0;   // steps
    double accel = 0;  // steps a second squared; 0: no speed-up
    double rampSeconds = 0;
};

double RateOf(int code) {
    return kStepsPerSecondPerCode * std::max(code, 1);
}

Profile ProfileOf(const MotorMove& move) {
    Profile p;
    p.top = RateOf(move.speed);
    p.low = std::min(RateOf(1), p.top);
    p.ramp = static_cast<double>(move.blocks) * 254.0;
    if (p.ramp > 0 && p.top > p.low) {
        p.accel = (p.top * p.top - p.low * p.low) / (2.0 * p.ramp);
        p.rampSeconds = (p.top - p.low) / p.accel;
    } else {
        p.rampSeconds = p.ramp / p.top;
    }
    return p;
}

}  // namespace

double MoveMs(const MotorMove& move, int64_t steps) {
    const double n = static_cast<double>(std::clamp<int64_t>(steps, 0, static_cast<int64_t>(move.Steps())));
    const Profile p = ProfileOf(move);
    double seconds = 0;
    if (n > p.ramp) {
        seconds = p.rampSeconds + (n - p.ramp) / p.top;
    } else if (p.accel > 0) {
        seconds = (std::sqrt(p.low * p.low + 2.0 * p.accel * n) - p.low) / p.accel;
    } else {
        seconds = n / p.top;
    }
    return seconds * 1000.0;
}

int64_t StepsAfterMs(const MotorMove& move, int64_t steps, double ms) {
    const double t = std::max(ms, 0.0) / 1000.0;
    const Profile p = ProfileOf(move);
    double done = 0;
    if (t >= p.rampSeconds) {
        done = p.ramp + (t - p.rampSeconds) * p.top;
    } else if (p.accel > 0) {
        done = p.low * t + p.accel * t * t / 2.0;
    } else {
        done = t * p.top;
    }
    if (!(done < static_cast<double>(steps))) return std::max<int64_t>(steps, 0);
    return std::max<int64_t>(static_cast<int64_t>(done), 0);
}

}  // namespace boardsim
