// The cutting plotter's move planner: how a move between two points in plotter units (1016 per inch)
// becomes the values of one cutter move block (speed-up blocks of 254 steps, steps and speed per axis),
// with the fractional steps carried from move to move, and how a diagonal knife-down cut is walked as
// one-axis moves of one line step. Pure functions: no board, no clock.
#pragma once

#include <cstdint>
#include <vector>

namespace nexlio {

inline constexpr int kCutSpeedUpBlock = 254;  // steps in one speed-up block
inline constexpr int kCutMaxSpeed = 10;       // the faster axis of a diagonal move runs at most this
// The record keeps steps per unit as fixed point, times this; the carried fractions are counted in the
// same parts of a step, so that no fraction is ever lost to rounding.
inline constexpr int64_t kCutStepScale = 10000;

// The configured motion of both axes (from the parameter record at job set-up).
struct CutAxisConfig {
    int speedUp = 0;                              // speed-up blocks
    int speed = 0;                                // speed code
    uint32_t scaledStepsPerUnit = kCutStepScale;  // motor steps per plotter unit, times kCutStepScale
};

// What is not yet sent of one axis: the fraction of a step (signed, in parts of kCutStepScale, always
// less than one step) and whole steps owed (pending; negative: owed toward the positive direction).
struct CutAxisCarry {
    int64_t fraction = 0;
    int64_t pending = 0;
};

// One planned move: the magnitudes of both axes (directions are the caller's) and their speeds.
struct CutPlan {
    int xSpeedUp = 0;
    int64_t xSteps = 0;
    int xSpeed = 0;
    int ySpeedUp = 0;
    int64_t ySteps = 0;
    int ySpeed = 0;
};

// The exact steps of a move of `delta` plotter units on one axis: the whole part (signed, truncated
// toward zero, held within 32 bits) is returned, the fraction goes to the carry, and every whole step the
// carry gathers is moved into the axis's pending steps.
int64_t TakeAxisSteps(int64_t delta, uint32_t scaledStepsPerUnit, CutAxisCarry& carry);

// Plans a move of `xSteps` and `ySteps` (magnitudes): speeds and speed-ups, kept within their bytes.
CutPlan PlanCutterSteps(int64_t xSteps, int64_t ySteps, const CutAxisConfig& x, const CutAxisConfig& y);

// Plans the move from (fromX, fromY) to (toX, toY). `moved` tells, per axis, whether the planned move
// carries that axis at a non-zero speed (the caller's position then reaches the target on that axis).
// Step counts that do not fit 32 bits are clamped.
CutPlan PlanCutterMove(int fromX, int fromY, int toX, int toY, const CutAxisConfig& x, const CutAxisConfig& y,
                       CutAxisCarry& xCarry, CutAxisCarry& yCarry, bool moved[2]);

// The steps to send on an axis moving `steps` (>= 0) in the positive (`positive`) or negative direction,
// after the pending steps of that axis are settled: steps owed in the direction of the move are added,
// steps owed the other way are taken off (what the move cannot take stays pending).
int64_t ApplyPendingSteps(int64_t steps, bool positive, int64_t& pending);

// One move of the diagonal walk: steps of each axis (one of them 0 but for the last move) and their
// directions, positive toward larger X and larger Y.
struct CutWalkMove {
    int64_t xSteps = 0;
    int64_t ySteps = 0;
    bool xPositive = true;
    bool yPositive = true;
};

// Walks a diagonal cut of dx, dy whole steps (signed) as (|dx| + |dy|) / lineStep one-axis moves of one
// line step each, the axis of each chosen by the octant rule, then one move with what is left of both
// axes. No move takes an axis past its target and none runs backward, so the moves of each axis add up
// to |dx| and |dy|; a move the rule gives to an axis that has arrived is left out. A line step below 1
// counts as 1. Moves are made one at a time, so a long cut needs no memory.
class CutDiagonalWalk {
  public:
    CutDiagonalWalk(int64_t dx, int64_t dy, int lineStep);
    // The next move; false when the cut is complete.
    bool Next(CutWalkMove& move);

  private:
    int64_t dx_;
    int64_t dy_;
    int64_t step_;
    int64_t leftX_;
    int64_t leftY_;
    int64_t walksLeft_;
    int64_t error_ = 0;
    bool restSent_ = false;
};

}  // namespace nexlio
