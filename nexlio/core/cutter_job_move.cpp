// The cutting plotter's moves: one block to the board with the feed correction and the flow control, the
// retries, planned moves, the knife moves and the diagonal walk.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "nexlio/core/card_control.h"
#include "nexlio/core/cutter_job_internal.h"
#include "platform/clock.h"
#include "platform/running_bound.h"

namespace nexlio {

namespace {

constexpr int64_t kMaxSteps = std::numeric_limits<int32_t>::max();
constexpr int kLoneAxisSpeed = 10;  // the axis a planned move leaves out is sent first at this speed

uint32_t BlockSteps(int64_t steps) {
    return static_cast<uint32_t>(std::clamp<int64_t>(steps, 0, kMaxSteps));
}

// Whether a distance of `units` plotter units fits the board's step counts.
bool FitsSteps(int64_t units, double stepsPerUnit) {
    return std::fabs(static_cast<double>(units) * stepsPerUnit) <= static_cast<double>(kMaxSteps);
}

}  // namespace

bool CPicPrint::WaitCutterIdle(int64_t pollMs) {
    // A paused board keeps its moves: the wait then ends only at the resume or a cancel.
    platform::RunningBound bound(kCutterIdleLimitMs);
    for (;;) {
        uint8_t control = 0;
        if (!Card().ReadCutCtrl(control)) return false;
        if ((control & kCutBusy) == 0) return true;
        if (CutterStopRequested()) return false;
        if (cutterEnding_.load()) LiftPauseForCancel();
        if (bound.Over(!TestJobFlag(JobPaused))) {
            std::fprintf(stderr, "nexlio: the cutter's moves did not end within %lld ms\n",
                         static_cast<long long>(kCutterIdleLimitMs));
            return false;
        }
        platform::SleepMs(pollMs);
    }
}

bool CPicPrint::CorrectCutterFeed(const CutBlock& block) {
    CutterState& s = cutter_;
    CCardControl& card = Card();
    if (!WaitCutterIdle(1)) return false;
    int32_t steps = 0, counts = 0;
    if (!card.ReadVertCount1(steps) || !card.ReadVertCount2(counts)) return false;
    // Both in plotter units: what the motor was told (f) and what the encoder saw (e).
    const double f = static_cast<double>(int64_t{steps} - s.baselineSteps) / s.yStepsPerUnit;
    auto measured = [&](int32_t c) {
        return static_cast<double>(int64_t{c} - s.baselineCounts) / s.encoderDpi * 1016;
    };
    double e = measured(counts);
    double g = f - e + static_cast<double>(s.residual);
    for (int repeat = 0;
         repeat < kCutterCorrectionRepeats && std::fabs(f) > 2 && std::fabs(e) > 2 && std::fabs(g) > 1;
         ++repeat) {
        const double exact = g * f / e * s.yStepsPerUnit;
        const int64_t m =
            std::isfinite(exact)
                ? static_cast<int64_t>(std::clamp(std::trunc(exact), -static_cast<double>(kMaxSteps),
                                                  static_cast<double>(kMaxSteps)))
                : 0;
        if (m == 0) break;
        // More than the whole feed since the last correction: the reading cannot be trusted.
        if (std::llabs(m) > std::llabs(int64_t{steps} - s.baselineSteps)) {
            g = 0;
            break;
        }
        const int ySpeed = block.ySpeed > 0 ? block.ySpeed : s.ySpeed;
        if (!card.WriteCutMove(0, 0, 0, 0, BlockSteps(std::llabs(m)), ySpeed, block.knife, block.xDirection,
                               m > 0 ? 0 : 1))
            return false;
        if (!WaitCutterIdle(1) || !card.ReadVertCount2(counts)) return false;
        e = measured(counts);
        g = f - e;
    }
    s.residual = static_cast<int64_t>(std::isfinite(g) ? std::clamp(std::trunc(g), -1e15, 1e15) : 0.0);
    if (!card.ReadVertCount1(s.baselineSteps) || !card.ReadVertCount2(s.baselineCounts)) return false;
    s.yTravel = 0;
    return true;
}

CPicPrint::CutSend CPicPrint::SendCutterMove(const CutBlock& b) {
    CutterState& s = cutter_;
    CCardControl& card = Card();
    if (s.correction && s.thresholdSteps > 0 && std::llabs(s.yTravel) > s.thresholdSteps &&
        !CorrectCutterFeed(b))
        return CutSend::Failed;

    // The board takes a batch of moves after each look at its full bit.
    if (s.countdown <= 0) {
        uint8_t control = 0;
        if (!card.ReadCutCtrl(control)) return CutSend::Failed;
        if (control & kCutBufferFull) return CutSend::Refused;
        s.countdown = kCutterMovesPerCheck;
    }
    if (!card.WriteCutMove(b.xSpeedUp, BlockSteps(b.xSteps), b.xSpeed, b.ySpeedUp, BlockSteps(b.ySteps),
                           b.ySpeed, b.knife, b.xDirection, b.yDirection))
        return CutSend::Failed;
    const int64_t xTotal = int64_t{b.xSpeedUp} * kCutSpeedUpBlock + b.xSteps;
    const int64_t yTotal = int64_t{b.ySpeedUp} * kCutSpeedUpBlock + b.ySteps;
    if (s.correction) {
        s.yTravel += b.yDirection ? -yTotal : yTotal;
        CutterTrace(b);
    }
    s.xCounter += b.xDirection ? xTotal : -xTotal;
    s.yCounter += b.yDirection ? -yTotal : yTotal;
    --s.countdown;
    return CutSend::Taken;
}

bool CPicPrint::SendCutterBlockRetried(const CutBlock& block) {
    platform::RunningBound bound(kCutterRefusedLimitMs);
    for (;;) {
        if (CutterStopRequested()) return false;
        switch (SendCutterMove(block)) {
            case CutSend::Taken:
                return true;
            case CutSend::Failed:
                return false;
            case CutSend::Refused:
                break;
        }
        if (cutterEnding_.load()) LiftPauseForCancel();
        if (bound.Over(!TestJobFlag(JobPaused))) {
            std::fprintf(stderr, "nexlio: the cutter took no move for %lld ms\n",
                         static_cast<long long>(kCutterRefusedLimitMs));
            return false;
        }
        platform::SleepMs(1);
    }
}

bool CPicPrint::SendCutterBlock(const CutBlock& block) {
    const int64_t yTotal = int64_t{block.ySpeedUp} * kCutSpeedUpBlock + block.ySteps;
    const int64_t step = cutter_.lineStep;
    if (!cutter_.correction || block.xSteps != 0 || yTotal <= step) return SendCutterBlockRetried(block);
    // With the feed correction on, a move of Y alone goes one line step at a time, so that the
    // correction can come between them.
    CutBlock part = block;
    part.ySpeedUp = 0;
    for (int64_t left = yTotal; left > 0; left -= step) {
        part.ySteps = std::min(step, left);
        if (!SendCutterBlockRetried(part)) return false;
    }
    return true;
}

bool CPicPrint::SendCutterPlan(const CutPlan& plan, int knife, int xDirection, int yDirection) {
    CutterState& s = cutter_;
    CutPlan p = plan;
    // Whole steps owed by earlier moves go with the next move of their axis.
    if (p.xSteps != 0 || p.xSpeedUp != 0)
        p.xSteps = ApplyPendingSteps(p.xSteps, xDirection == 1, s.xCarry.pending);
    if (p.ySteps != 0 || p.ySpeedUp != 0)
        p.ySteps = ApplyPendingSteps(p.ySteps, yDirection == 0, s.yCarry.pending);
    CutBlock x{{p.xSpeedUp, p.xSteps, p.xSpeed, 0, 0, 0}, knife, xDirection, yDirection};
    CutBlock y{{0, 0, 0, p.ySpeedUp, p.ySteps, p.ySpeed}, knife, xDirection, yDirection};
    if (p.xSpeed != 0 && p.ySpeed != 0) {
        return SendCutterBlock(CutBlock{p, knife, xDirection, yDirection});
    }
    if (p.xSpeed != 0) {
        if (p.ySteps != 0 || p.ySpeedUp != 0) {
            y.ySpeed = kLoneAxisSpeed;
            if (!SendCutterBlock(y)) return false;
        }
        return SendCutterBlock(x);
    }
    if (p.ySpeed != 0) {
        if (p.xSteps != 0 || p.xSpeedUp != 0) {
            x.xSpeed = kLoneAxisSpeed;
            if (!SendCutterBlock(x)) return false;
        }
        return SendCutterBlock(y);
    }
    return true;
}

bool CPicPrint::SendPlannedMove(int toX, int toY, int knife, const int* directions) {
    CutterState& s = cutter_;
    const int fromX = cutterX_.load();
    const int fromY = cutterY_.load();
    const int xDirection = directions ? directions[0] : (fromX < toX ? 1 : 0);
    const int yDirection = directions ? directions[1] : (fromY >= toY ? 1 : 0);
    const CutAxisCarry xBefore = s.xCarry;
    const CutAxisCarry yBefore = s.yCarry;
    bool moved[2] = {};
    const CutPlan plan = PlanCutterMove(fromX, fromY, toX, toY, CutterAxis(true), CutterAxis(false), s.xCarry,
                                        s.yCarry, moved);
    if (plan.xSpeed != 0 || plan.ySpeed != 0 || (plan.xSteps == 0 && plan.ySteps == 0)) {
        if (!SendCutterPlan(plan, knife, xDirection, yDirection)) return false;
    } else {
        // Too steep for one move at these speeds: X alone, then Y alone. The carries are taken again by
        // the two plans.
        s.xCarry = xBefore;
        s.yCarry = yBefore;
        const CutPlan first = PlanCutterMove(fromX, fromY, toX, fromY, CutterAxis(true), CutterAxis(false),
                                             s.xCarry, s.yCarry, moved);
        if (!SendCutterPlan(first, knife, xDirection, yDirection)) return false;
        const CutPlan second = PlanCutterMove(toX, fromY, toX, toY, CutterAxis(true), CutterAxis(false),
                                              s.xCarry, s.yCarry, moved);
        if (!SendCutterPlan(second, knife, xDirection, yDirection)) return false;
    }
    cutterX_ = toX;
    cutterY_ = toY;
    return true;
}

bool CPicPrint::CutterDiagonal(int x, int y) {
    CutterState& s = cutter_;
    const int fromX = cutterX_.load();
    const int fromY = cutterY_.load();
    const bool xPositive = x > fromX;
    const bool yPositive = y > fromY;
    const int64_t xSteps =
        ApplyPendingSteps(std::llabs(TakeAxisSteps(int64_t{x} - fromX, s.xScaledStepsPerUnit, s.xCarry)),
                          xPositive, s.xCarry.pending);
    const int64_t ySteps =
        ApplyPendingSteps(std::llabs(TakeAxisSteps(int64_t{y} - fromY, s.yScaledStepsPerUnit, s.yCarry)),
                          yPositive, s.yCarry.pending);
    auto block = [&](int64_t xs, int64_t ys, bool xPos, bool yPos) {
        return CutBlock{
            0, xs, xs != 0 ? s.xSpeed : 0, 0, ys, ys != 0 ? s.ySpeed : 0, 1, xPos ? 1 : 0, yPos ? 0 : 1};
    };
    if (xSteps == 0 || ySteps == 0) {
        if (xSteps == 0 && ySteps == 0) return true;
        return SendCutterBlock(block(xSteps, ySteps, xPositive, yPositive));
    }
    CutDiagonalWalk walk(xPositive ? xSteps : -xSteps, yPositive ? ySteps : -ySteps, s.lineStep);
    CutWalkMove move;
    while (walk.Next(move)) {
        if (!SendCutterBlock(block(move.xSteps, move.ySteps, move.xPositive, move.yPositive))) return false;
    }
    return true;
}

int CPicPrint::CutterKnifeMove(int x, int y, int knife) {
    CutterScope scope(*this);
    RefuseCutter("");
    if (!cutterOpen_.load() || cutterCancel_.load()) return 0;
    CutterState& s = cutter_;
    // The marks printed above the picture push every cut down by their height.
    const int64_t markedY = int64_t{y} + CutMarkHeightUnits();
    const auto beyond = [&] {
        return RefuseCutter("the knife move to (" + std::to_string(x) + ", " + std::to_string(markedY) +
                            ") goes beyond the board's step counts");
    };
    if (markedY > std::numeric_limits<int>::max()) return beyond();
    y = static_cast<int>(markedY);
    if (!FitsSteps(int64_t{x} - cutterX_.load(), s.xStepsPerUnit) ||
        !FitsSteps(int64_t{y} - cutterY_.load(), s.yStepsPerUnit))
        return beyond();

    if (s.knife != knife) {
        // A change cut short may have reached the board: the knife counts as down from the first block
        // that lowers it until both that raise it are taken, so that the end raises it.
        if (knife != 0) s.knife = knife;
        const CutBlock change{{}, knife, 0, 0};
        for (int i = 0; i < 2; ++i)
            if (!SendCutterBlock(change)) return 0;
        s.knife = knife;
    }
    const int fromX = cutterX_.load();
    const int fromY = cutterY_.load();
    if (x == fromX && y == fromY) return 1;

    bool sent;
    if (knife == 0 || x == fromX || y == fromY) {
        sent = SendPlannedMove(x, y, knife, nullptr);
    } else {
        sent = CutterDiagonal(x, y);
    }
    if (!sent) return 0;
    cutterX_ = x;
    cutterY_ = y;
    return 1;
}

int CPicPrint::CutterKnifeUp(int x, int y) {
    return CutterKnifeMove(x, y, 0);
}

int CPicPrint::CutterKnifeDown(int x, int y) {
    return CutterKnifeMove(x, y, 1);
}

}  // namespace nexlio
