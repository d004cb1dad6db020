// The end of a job: the flush of the lines still held, and the one protocol that ends a job normally or
// as a cancel (the emitter stopped, the worker stopped, the carriage home, the after-print media moves
// and the paper cut, the adjusted values stored, the job released).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "nexlio/core/card_control.h"
#include "nexlio/core/pic_print_internal.h"
#include "platform/clock.h"

namespace nexlio {

namespace {

// The longest pause before the heating move back that the record can ask for.
constexpr int64_t kMaxHotWaitSeconds = 3600;
// The stop's waits look at the job this often.
constexpr int64_t kStopSliceMs = 10;

int64_t TruncSteps(double value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<int64_t>(std::trunc(std::clamp(value, -1e15, 1e15)));
}

}  // namespace

int CPicPrint::EndPrintJob() {
    return FlushLines(0);
}

int CPicPrint::FlushLines(int extraFeed) {
    IntakeScope intake(*this);
    if (!intake) return 0;
    const int advance = lineData_.Advance();
    int last = lineData_.LastUsedLine();
    if (last > 0) {
        while (last > advance) {
            FillRingWithBlanks();
            if (!SendBand(advance, 1)) return 0;
            last -= advance;
        }
        FillRingWithBlanks();
        return SendBand(advance, 1) != nullptr ? 1 : 0;
    }
    // Nothing left to print: one paper step feeds the lines still held.
    platform::LockGuard pass(passLock_);
    if (!WaitWhilePaused()) {
        if (!TestJobFlag(JobCancelRequested)) workLost_ = true;
        return 0;
    }
    if (PassesLost()) {
        workLost_ = true;
        return 0;
    }
    const int divisor = std::max(1, dpiDivisor_.load());
    const int64_t lines = int64_t{extraFeed} + lineData_.FillIndex();
    if (!EnsureEngine().PostPaperStep(1,
                                      static_cast<int>(std::clamp<int64_t>(lines / divisor, 0, INT32_MAX)))) {
        passDoneEvent_.Set();
        return 0;
    }
    bandsPosted_.fetch_add(1);
    lineData_.ResetLines(0);
    return 1;
}

bool CPicPrint::BoardLost() {
    return EnsureEngine().BoardLost();
}

void CPicPrint::WaitIntakeIdle() {
    // Every wait of the intake ends on a cancel or within its own bound. Should the job thread still be
    // inside after this wait's bound, the board is given up and the job cancelled, which ends them all;
    // the job's buffers are in use until it has left.
    EngineWaitBound bound(*this);
    bool told = false;
    for (;;) {
        intakeLeft_.Reset();
        if (intakeDepth_.load() == 0) return;
        intakeLeft_.Wait(kStopSliceMs);
        const bool expired = bound.Expired();
        if (bound.GaveUp() && !TestJobFlag(JobCancelRequested)) {
            SetFlags(JobCancelRequested);
            cancelEvent_.Set();
        }
        if (expired && !told) {
            std::fprintf(stderr, "job end: the line intake has not ended after its bound\n");
            told = true;
        }
    }
}

void CPicPrint::HomeCarriageByAccumulator() {
    const int position = CardAccumulator();
    if (position <= 0) {
        CardMoveCarriage(1, 5, -int64_t{position});
    } else {
        CardMoveCarriage(0, static_cast<int>(std::trunc(5.0f * feedScaleFactor_.load())), position);
    }
    CardWait();
    platform::SleepMs(100);
    feedScaleFactor_ = 1.0f;
}

int CPicPrint::StopPrintJob(int cancel, int noWait) {
    // 1. One stop at a time, and only of an open job.
    const uint32_t before = SetFlags(JobEnding);
    if ((before & JobEnding) != 0) return 0;
    if ((before & JobOpen) == 0) {
        ClearFlags(JobEnding);
        return 0;
    }
    const bool wasPaused = (before & JobPaused) != 0;
    CTransDataInfo& engine = EnsureEngine();

    // 2. A normal end of a paused job waits for the resume (or a cancel).
    if (wasPaused && cancel == 0) {
        while (TestJobFlag(JobPaused)) {
            if (cancelEvent_.Wait(1)) {
                cancelEvent_.Reset();
                break;
            }
        }
    }

    // 3, 4. The cancel is raised before the pause is cleared, so the emitter sees it as it leaves the
    // pause and posts nothing more. Then wait until the job thread is out of the intake: it sees the
    // cancel at its next wait, whichever thread called this (also the job thread itself, after a
    // failed band, where nobody else could answer).
    if (cancel != 0) {
        SetFlags(JobCancelRequested);
        cancelEvent_.Set();
        // The pass that runs keeps its moves but not its flash pulses and pump pauses.
        engine.CutPauses();
    }
    {
        std::lock_guard state(pauseStateLock_);
        ClearFlags(JobPaused);
    }
    WaitIntakeIdle();
    cancelEvent_.Reset();

    // 5, 6. The closing park, then the last pass.
    CardOutput08(0);
    SetFlags(JobFinalMove);
    ParkCarriage();
    ClearFlags(JobFinalMove);
    if (noWait == 0) WaitPassDoneNoReset();

    // 7. The worker. What the job lost is known once its last command has ended.
    engine.StopTransThread();
    const bool lost = workLost_.load() || engine.CommandsFailed() > 0 || engine.BoardLost();
    engine.AbortTransferJob();
    ClearFlags(JobCancelRequested);
    CardWait();
    CardPumpsOff();

    // 8. The carriage home.
    HomeCarriageByAccumulator();

    // 9, 10. The media after the print.
    CPrintParam param;
    const float stepLength = param.Get_VertMotorOneStepLength();
    const int vertSpeed = param.GetVertMotorSpeed();
    double remainingMm = 50.0;
    if (filePrint_ == 0 && cancel == 0) {
        const int64_t hot = TruncSteps(param.GetParamByIndex(K_keziji_before_move_to_hot_distance) *
                                       static_cast<double>(stepLength));
        if (hot > 0) {
            CardMoveMedia(1, 2, hot);
            CardWaitMedia();
            const int64_t seconds =
                std::clamp<int64_t>(param.GetParamByIndex(K_keziji_before_hot_time), 0, kMaxHotWaitSeconds);
            // A cancel that waits for this end cuts it short.
            platform::SleepMsUnless(seconds * 1000, cancelComing_);
            CardMoveMedia(0, 2, hot);
            CardWaitMedia();
        }
        const double finish = param.Get_finish_Print_Vert_distance();
        const int direction = param.GetParamByIndex(K_finish_print_vert_direction);
        const int64_t steps = TruncSteps(static_cast<double>(stepLength) * (finish / 25.4 * 360));
        if (steps > 0) {
            CardMoveMedia(direction, vertSpeed, steps);
            CardWaitMedia();
            remainingMm = direction == 1 ? 50.0 + finish : 50.0 - finish;
        }
    }
    if (filePrint_ == 0) {
        int32_t counter = 0;
        Card().ReadVertCount1(counter);
        const int mode = param.GetParamByIndex(K_PrintOverYPos);
        const double zero = param.GetParamByIndex(K_vert_motor_zero_pos);
        const double total = param.GetParamByIndex(K_vert_motor_total_length);
        if (mode == 1) {
            const int64_t forward = int64_t{counter} / 2 - TruncSteps(stepLength * zero);
            CardMoveMedia(1, vertSpeed, std::max<int64_t>(0, forward));
        } else if (mode == 2) {
            // Past the far end the move would be negative: nothing to move back.
            const int64_t back = TruncSteps(stepLength * (total - zero) * 2 - counter) / 2;
            CardMoveMedia(0, vertSpeed, back);
        }
        CardWaitMedia();
    }

    // 11. The adjustments the job collected.
    const int change = horzAdjustChange_.exchange(0);
    if (change != 0) {
        const int index = HorzAdjustIndex();
        param.SetCurrentHorzAdjust(index, param.GetCurrentHorzAdjust(index) + change);
    }
    const int vertChange = engine.VertAdjustChange();
    if (vertChange != 0) {
        const int datum = param.GetParamByIndex(K_step_motor_jiezhi);
        param.SetVertAdjust(datum, passCount_, param.GetVertAdjust(datum, passCount_) - vertChange);
    }

    // 12.
    SetResolutionType(0);

    // 13, 14. The paper cut, the side-by-side offset.
    const int adjustPosMode = param.GetParamByIndex(K_print_adjust_pos_mode);
    if (filePrint_ == 0) {
        if (cancel == 0 && param.GetParamByIndex(K_AutoCutPaper) != 0) {
            CardMoveMedia(0, vertSpeed, TruncSteps(remainingMm / 25.4 * 360 * stepLength));
            CardWaitMedia();
            AutoCutPaper();
        }
        if (adjustPosMode == 0) {
            if (shuangAdjust_.load() != 0) CardMoveMedia(1, vertSpeed, engine.LastFeedSteps());
            sideOffset_ = 0;
        }
    } else if (adjustPosMode != 0) {
        CardMoveMedia(0, vertSpeed, engine.MediaPosition());
    } else {
        if (shuangAdjust_.load() != 0) CardMoveMedia(1, vertSpeed, engine.LastFeedSteps());
        sideOffset_ = 0;
    }
    CardWaitMedia();

    // 15. Release the job.
    param.SetParamByIndex(K_pass_num, recordPassNum_);
    param.SaveConfig();
    if (std::this_thread::get_id() == jobThread_.load()) {
        lineData_.FreeLines();
    } else {
        lineReleasePending_ = true;
    }
    sendData_.FreeJobBuffers();
    DiscardTransferPages();
    CloseJobEvents();
    CardWait();
    ResetMotorsToZero(0, 0);
    pauseParked_ = false;
    lastJobLostWork_ = lost;
    cancelComing_ = false;
    jobFlags_ = 0;
    return 1;
}

int CPicPrint::AutoCutPaper() {
    CPrintParam param;
    const int64_t half = param.GetParamByIndex(K_cut_paper_length) / 2;
    const int64_t before = param.GetParamByIndex(K_before_cut_paper_vert_move_length);
    const float stepLength = param.Get_VertMotorOneStepLength();
    const int vertSpeed = param.GetVertMotorSpeed();
    const int64_t position = CardAccumulator();
    auto right = [this](int64_t steps) {
        CardMoveCarriage(1, 10, steps);
        CardWait();
    };
    auto left = [this](int64_t steps) {
        CardMoveCarriage(0, 10, steps);
        CardWait();
    };

    CardWait();
    CardMoveMedia(1, vertSpeed, TruncSteps(std::trunc(stepLength)) * before);
    CardWaitMedia();
    right(half - position);
    CardKnife(1);
    for (int i = 0; i < 3; ++i) {
        right(40);
        left(40);
    }
    if (half > 0) {
        right(half);
        CardKnife(0);
        // A cut shorter than 10 steps has nothing to go back over.
        left(half - 10);
        left(20);
        CardKnife(1);
        for (int i = 0; i < 4; ++i) {
            right(15);
            left(15);
        }
        left(10);
    }
    left(half - 400);
    CardKnife(0);
    ResetMotorsToZero(0, 0);
    return 1;
}

}  // namespace nexlio
