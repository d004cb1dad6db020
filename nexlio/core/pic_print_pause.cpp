// Pause and resume. A pause (user-interface thread, under JobLock) waits for the band emitter to reach
// its next band, parks the carriage and lets the emitter wait until the resume; the resume (no JobLock,
// so that it can end a pause another thread still waits for) runs the flash and brings the carriage
// back. The pause's park and the resume are serialised by the pause state lock alone.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "nexlio/core/card_control.h"
#include "nexlio/core/pic_print_internal.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/running_bound.h"

namespace nexlio {

namespace {

constexpr int64_t kPauseSliceMs = 10;

}  // namespace

bool CPicPrint::WaitForEmitter() {
    int64_t idleMs = 0;
    // A band in progress reaches the meeting point once its previous pass is done, and that wait of
    // the band gives up within its own bound: this one ends after both bounds however long bands run.
    platform::RunningBound bound(2 * kPassWaitLimitMs + pauseIdleWaitMs_);
    for (;;) {
        if (emitterParkedEvent_.Wait(kPauseSliceMs)) return true;
        const uint32_t flags = jobFlags_.load();
        if ((flags & JobOpen) == 0 || (flags & JobEnding) != 0) return false;
        // No band comes after the end of the stream or after a failed one.
        if (streamAtEnd_.load() || jobFailed_.load()) return true;
        if (bound.Over()) return true;
        // A band in progress always reaches the meeting point; a job thread outside any band may never
        // send one (the stream stalled, or it waits for JobLock to end the job).
        if ((flags & (JobBandRunning | JobBlankRun)) != 0) {
            idleMs = 0;
        } else if ((idleMs += kPauseSliceMs) >= pauseIdleWaitMs_) {
            return true;
        }
    }
}

bool CPicPrint::WaitPassDoneNoReset() {
    EngineWaitBound bound(*this);
    for (;;) {
        if (passDoneEvent_.Wait(kPauseSliceMs)) return true;
        if (cancelEvent_.IsSet() || !engine_ || !engine_->WorkerRunning()) return passDoneEvent_.IsSet();
        if (bound.Expired()) return false;
    }
}

int CPicPrint::PausePrintJob(int inThread) {
    const uint32_t flags = jobFlags_.load();
    if ((flags & JobOpen) == 0 || (flags & JobEnding) != 0) return 0;
    // Pausers are serialised by JobLock: a job that is paused is parked already.
    if ((flags & JobPaused) != 0) return 1;
    emitterParkedEvent_.Reset();
    if (inThread == 0) pauseWaiting_ = true;
    SetFlags(JobPaused);
    if (inThread == 0) {
        WaitForEmitter();
        pauseWaiting_ = false;
        emitterParkedEvent_.Reset();
    }

    std::unique_lock state(pauseStateLock_);
    const uint32_t now = jobFlags_.load();
    if ((now & JobPaused) == 0 || (now & JobOpen) == 0 || (now & JobEnding) != 0) {
        // Resumed (or ended) before the band came: nothing to park.
        pauseDoneEvent_.Set();
        return (now & JobOpen) != 0 && (now & JobEnding) == 0 ? 1 : 0;
    }
    bool showError = false;
    const int result = ParkForPause(showError);
    // Also after a failed park: the emitter waits for this.
    pauseDoneEvent_.Set();
    state.unlock();
    if (showError) platform::ShowMessage("Carriage Go Home Error", "ERROR");
    return result;
}

int CPicPrint::ParkForPause(bool& showError) {
    platform::LockGuard pass(passLock_);
    CardOutput08(0);
    if (TestJobFlag(JobParkedAway)) {
        WaitPassDoneNoReset();
        CardWait();
        clearMoveSteps_ = static_cast<int>(std::trunc(
            static_cast<double>(cleanSidePosition_.load()) * feedScaleFactor_.load() - displacement_.load()));
        if (!ParkCarriage()) {
            ClearFlags(JobPaused);
            return 0;
        }
        WaitPassDoneNoReset();
        CardWait();
        // With the job open this only clears the engine's relative offset.
        RunMaintain(MaintainMoveBy, 1, clearMoveSteps_.load());
    } else {
        // A carriage on a board that is gone did not go home, whatever the post said.
        if (!ParkCarriage() || !WaitPassDoneNoReset() || BoardLost()) {
            ClearFlags(JobPaused);
            showError = true;
            return 0;
        }
        CardWait();
        CardPumpsOff();
    }
    pauseParked_ = true;
    return 1;
}

int CPicPrint::ResumePrintJob() {
    std::unique_lock state(pauseStateLock_);
    if (!TestJobFlag(JobPaused)) return 1;
    if (!pauseParked_.load()) {
        // The pause never reached its band: the carriage never left.
        ClearFlags(JobPaused);
        return 1;
    }
    CTransDataInfo& engine = EnsureEngine();
    if (TestJobFlag(JobParkedAway)) {
        parkInProgress_ = true;
        const int offset = engine.RelativeOffset();
        ResumeFlash();
        RunMaintain(MaintainMoveBack, 0, clearMoveSteps_.load() - offset);
        CardWait();
        CardWait();
        const int difference = clearMoveSteps_.load() - engine.RelativeOffset();
        if (difference != 0 && !MoveCarriageBy(difference > 0 ? 0 : 1, std::abs(difference))) {
            parkInProgress_ = false;
            return 0;
        }
        displacement_ += clearMoveSteps_.load();
        clearMoveSteps_ = 0;
        parkInProgress_ = false;
    } else {
        CardPumpsOff();
        CardWait();
        ResumeFlash();
        const int distance = parkDistance_.load();
        if (distance != 0) {
            CardPumpsOff();
            parkInProgress_ = true;
            const int ok = MoveCarriageBy(distance > 0 ? 1 : 0, std::abs(distance));
            parkInProgress_ = false;
            if (!ok) return 0;
            displacement_ = distance;
            parkDistance_ = 0;
        }
    }
    pauseParked_ = false;
    ClearFlags(JobPaused);
    return 1;
}

int CPicPrint::ParkCarriage() {
    parkInProgress_ = true;
    int ok = 0;
    if (TestJobFlag(JobParkedAway)) {
        const int steps = clearMoveSteps_.load();
        if (steps > 0) {
            std::printf("clear_move_steps = %d\n", steps);
            ok = MoveCarriageBy(1, steps);
        } else {
            ok = MoveCarriageBy(0, -steps);
        }
        if (ok) displacement_ -= steps;
    } else {
        const int distance = displacement_.load();
        ok = distance >= 0 ? MoveCarriageBy(0, distance) : MoveCarriageBy(1, -distance);
        if (ok) {
            parkDistance_ = distance;
            displacement_ = 0;
        }
    }
    parkInProgress_ = false;
    return ok;
}

int CPicPrint::MoveCarriageBy(int direction, int steps) {
    if (!TestJobFlag(JobPaused | JobParkedAway | JobFinalMove)) return 0;
    if (!WaitPassDone()) return 0;
    if (!EnsureEngine().PostMoveOnly(direction, steps, TestJobFlag(JobPaused) ? 1 : 0)) {
        passDoneEvent_.Set();  // nothing was posted
        return 0;
    }
    return 1;
}

int CPicPrint::ResumeFlash() {
    // The same flash as the first pass of a job, at the flash point the job began with.
    return EnsureEngine().FlashAndReturn();
}

}  // namespace nexlio
