#include "nexlio/core/cutter_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace nexlio {

namespace {

constexpr int64_t kMaxSteps = std::numeric_limits<int32_t>::max();

int ByteValue(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, 0, 255));
}

int64_t TruncToSteps(double value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<int64_t>(
        std::clamp(std::trunc(value), -static_cast<double>(kMaxSteps), static_cast<double>(kMaxSteps)));
}

int64_t ClampSteps(__int128 value) {
    return static_cast<int64_t>(std::clamp<__int128>(value, -kMaxSteps, kMaxSteps));
}

// An axis moving alone: its speed-up shrinks to what the move holds, at the slowest speed.
void PlanSingleAxis(int64_t& steps, int& speedUp, int& speed, const CutAxisConfig& config) {
    speedUp = ByteValue(config.speedUp);
    speed = ByteValue(config.speed);
    if (steps < int64_t{speedUp} * kCutSpeedUpBlock) {
        speedUp = static_cast<int>(steps / kCutSpeedUpBlock);
        speed = 1;
    }
    steps -= int64_t{speedUp} * kCutSpeedUpBlock;
}

}  // namespace

int64_t TakeAxisSteps(int64_t delta, uint32_t scaledStepsPerUnit, CutAxisCarry& carry) {
    // In parts of a step, exactly: a 64-bit count of units times a 32-bit scale fits 128 bits.
    const __int128 exact = static_cast<__int128>(delta) * scaledStepsPerUnit;
    // Only the fraction is carried: steps clamped away from a move too long for a block are not owed.
    carry.fraction += static_cast<int64_t>(exact % kCutStepScale);
    const int64_t gathered = carry.fraction / kCutStepScale;
    carry.pending -= gathered;
    carry.fraction -= gathered * kCutStepScale;
    return ClampSteps(exact / kCutStepScale);
}

CutPlan PlanCutterMove(int fromX, int fromY, int toX, int toY, const CutAxisConfig& x, const CutAxisConfig& y,
                       CutAxisCarry& xCarry, CutAxisCarry& yCarry, bool moved[2]) {
    const int64_t xSteps = std::llabs(TakeAxisSteps(int64_t{toX} - fromX, x.scaledStepsPerUnit, xCarry));
    const int64_t ySteps = std::llabs(TakeAxisSteps(int64_t{toY} - fromY, y.scaledStepsPerUnit, yCarry));
    const CutPlan plan = PlanCutterSteps(xSteps, ySteps, x, y);
    moved[0] = plan.xSpeed != 0;
    moved[1] = plan.ySpeed != 0;
    return plan;
}

CutPlan PlanCutterSteps(int64_t xSteps, int64_t ySteps, const CutAxisConfig& x, const CutAxisConfig& y) {
    CutPlan plan;
    plan.xSteps = std::clamp<int64_t>(xSteps, 0, kMaxSteps);
    plan.ySteps = std::clamp<int64_t>(ySteps, 0, kMaxSteps);

    if (plan.xSteps != 0 && plan.ySteps != 0) {
        // Both axes at once, without speed-up, at speeds in the ratio of their steps.
        const double ratio = static_cast<double>(plan.xSteps) / static_cast<double>(plan.ySteps);
        int ySpeed = ByteValue(y.speed);
        int64_t xSpeed = TruncToSteps(ratio * ySpeed);
        if (xSpeed > kCutMaxSpeed) {
            ySpeed = ByteValue(TruncToSteps(kCutMaxSpeed / ratio));
            xSpeed = TruncToSteps(ratio * ySpeed + 0.5);
        }
        plan.xSpeed = ByteValue(xSpeed);
        plan.ySpeed = ySpeed;
    } else if (plan.xSteps != 0) {
        PlanSingleAxis(plan.xSteps, plan.xSpeedUp, plan.xSpeed, x);
    } else if (plan.ySteps != 0) {
        PlanSingleAxis(plan.ySteps, plan.ySpeedUp, plan.ySpeed, y);
    }
    return plan;
}

int64_t ApplyPendingSteps(int64_t steps, bool positive, int64_t& pending) {
    // Steps owed in the direction of this move are negative pending for a positive move.
    const int64_t owed = positive ? -pending : pending;
    if (owed >= 0) {
        pending = 0;
        return std::min(steps + owed, kMaxSteps);
    }
    const int64_t back = -owed;
    const int64_t sent = std::max<int64_t>(steps - back, 0);
    const int64_t stillBack = back - (steps - sent);
    pending = positive ? stillBack : -stillBack;
    return sent;
}

CutDiagonalWalk::CutDiagonalWalk(int64_t dx, int64_t dy, int lineStep)
    : dx_(dx),
      dy_(dy),
      step_(std::max(lineStep, 1)),
      leftX_(std::llabs(dx)),
      leftY_(std::llabs(dy)),
      walksLeft_(dx != 0 && dy != 0 ? (leftX_ + leftY_) / step_ : 0) {}

bool CutDiagonalWalk::Next(CutWalkMove& move) {
    move = CutWalkMove{};
    move.xPositive = dx_ > 0;
    move.yPositive = dy_ > 0;
    const int64_t ax = std::llabs(dx_);
    const int64_t ay = std::llabs(dy_);
    while (walksLeft_ > 0) {
        --walksLeft_;
        // The octant rule: toward larger Y the error term leads with X, toward smaller Y with Y, whichever
        // way X runs.
        bool xAxis;
        if (dy_ > 0) {
            xAxis = error_ >= 0;
            error_ += xAxis ? -ay : ax;
        } else {
            xAxis = error_ < 0;
            error_ += xAxis ? ay : -ax;
        }
        int64_t& left = xAxis ? leftX_ : leftY_;
        const int64_t steps = std::min(step_, left);
        if (steps == 0) continue;
        left -= steps;
        (xAxis ? move.xSteps : move.ySteps) = steps;
        return true;
    }
    if (restSent_ || (leftX_ == 0 && leftY_ == 0)) return false;
    restSent_ = true;
    move.xSteps = leftX_;
    move.ySteps = leftY_;
    leftX_ = leftY_ = 0;
    return true;
}

}  // namespace nexlio
