// The carriage sweep of the simulated board: with media laid under a span of carriage positions, or with
// the carriage timed, a carriage move runs through its positions over its busy time, so the media switch
// and the counters see the carriage pass and a stop leaves it where it stands.
#include <algorithm>

#include "boardsim/board_state.h"
#include "platform/clock.h"

namespace boardsim {

namespace {

// How far along its run the carriage move is, as done / of (0 to 1): the slower of the status reads and
// the clock time that the move stays busy. Exact fractions, so positions land on whole steps.
struct Progress {
    int64_t done = 1;
    int64_t of = 1;
};

Progress ProgressOf(const CarriageSweep& sweep, const MotorState& motor) {
    Progress p;
    auto take = [&p](int64_t done, int64_t of) {
        done = std::clamp<int64_t>(done, 0, of);
        if (static_cast<__int128>(done) * p.of < static_cast<__int128>(p.done) * of) p = {done, of};
    };
    const int64_t elapsed = platform::NowMs() - sweep.startMs;
    if (sweep.reads > 0) take(sweep.reads - motor.readsLeft, sweep.reads);
    if (sweep.ms > 0) take(elapsed, sweep.ms);
    if (sweep.timed && sweep.steps > 0)
        take(StepsAfterMs(sweep.move, sweep.steps, static_cast<double>(elapsed)), sweep.steps);
    return p;
}

int64_t Between(int64_t from, int64_t to, Progress p) {
    return from + static_cast<int64_t>(static_cast<__int128>(to - from) * p.done / p.of);
}

}  // namespace

bool BoardState::Sweeping() const {
    return (sweep.media || sweep.timed) && Running(Motor::Carriage);
}

int64_t BoardState::SweepSteps() const {
    if (!Sweeping()) return carriageSteps;
    return Between(sweep.fromSteps, sweep.toSteps, ProgressOf(sweep, motors[1]));
}

int64_t BoardState::SweepPulses() const {
    if (!Sweeping()) return carriagePulses;
    return Between(sweep.fromPulses, sweep.toPulses, ProgressOf(sweep, motors[1]));
}

uint8_t BoardState::SwitchesWithMedia(uint8_t stored) const {
    if (!sweep.media) return stored;
    const int64_t at = SweepSteps();
    const bool over = at >= sweep.mediaFrom && at <= sweep.mediaTo;
    return static_cast<uint8_t>((stored & ~0x01) | (over ? 0x01 : 0x00));
}

void BoardState::SweepStart(int64_t fromSteps, int64_t fromPulses, const MotorMove& move) {
    const MotorState& m = motors[1];
    sweep.fromSteps = fromSteps;
    sweep.fromPulses = fromPulses;
    sweep.toSteps = carriageSteps;
    sweep.toPulses = carriagePulses;
    sweep.reads = m.readsLeft;
    sweep.startMs = platform::NowMs();
    sweep.ms = m.busyMs;
    sweep.timed = m.timed;
    sweep.move = move;
    sweep.steps = carriageSteps > fromSteps ? carriageSteps - fromSteps : fromSteps - carriageSteps;
}

void BoardState::SweepStop() {
    if (!Sweeping()) return;
    carriageSteps = SweepSteps();
    carriagePulses = SweepPulses();
    pulseFraction = 0.0;
    motors[1].readsLeft = 0;
    motors[1].busyUntil = 0;
    Trace("stop carriage at step " + std::to_string(carriageSteps));
}

}  // namespace boardsim
