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

int64_t TakeAxisSteps(double delta, double stepsPerUnit, CutAxisCarry& carry) {
    const double exact = delta * stepsPerUnit;
    const int64_t whole = TruncToSteps(exact);
    // Only the fraction is carried: steps clamped away from a move too long for a block are not owed.
    if (std::isfinite(exact)) carry.fraction += exact - std::trunc(exact);
    const int64_t gathered = TruncToSteps(carry.fraction);
    carry.pending -= gathered;
    carry.fraction -= static_cast<double>(gathered);
    return whole;
}

CutPlan PlanCutterMove(int fromX, int fromY, int toX, int toY, const CutAxisConfig& x, const CutAxisConfig& y,
                       CutAxisCarry& xCarry, CutAxisCarry& yCarry, bool moved[2]) {
    const auto dx = static_cast<float>(static_cast<double>(toX) - fromX);
    const auto dy = static_cast<float>(static_cast<double>(toY) - fromY);
    CutPlan plan;
    plan.xSteps = std::llabs(TakeAxisSteps(dx, x.stepsPerUnit, xCarry));
    plan.ySteps = std::llabs(TakeAxisSteps(dy, y.stepsPerUnit, yCarry));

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
    moved[0] = plan.xSpeed != 0;
    moved[1] = plan.ySpeed != 0;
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
