// The cutting-plotter job of the job controller: its set-up from the record, init, end, cancel, pause and
// resume, the print-and-cut feed-back and the move trace. The moves themselves are in cutter_job_move.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "nexlio/core/card_control.h"
#include "nexlio/core/cutter_job_internal.h"
#include "platform/clock.h"
#include "platform/running_bound.h"

namespace nexlio {

namespace {

// Held within what can also be negated.
int ClampToInt(double value) {
    if (!std::isfinite(value)) return 0;
    constexpr double kMost = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(std::trunc(value), -kMost, kMost));
}

int ByteSetting(int value, int least) {
    return std::clamp(value, least, 255);
}

// Created or emptied, never through a link and never blocking on a fifo; null when it cannot be.
std::FILE* OpenTraceFile(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "nexlio: cutter trace \"%s\" not written: %s\n", path, std::strerror(errno));
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "nexlio: cutter trace \"%s\" is not a plain file\n", path);
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) ::close(fd);
    return file;
}

}  // namespace

CPicPrint::CutterScope::CutterScope(CPicPrint& print) : print_(print) {
    print_.cutterLock_.lock();
}

CPicPrint::CutterScope::~CutterScope() {
    // A cancel that could not wait for this thread left the end of the job to it.
    if (print_.cutterCancel_.load() && print_.cutterOpen_.load()) print_.CutterEndLocked();
    print_.cutterLock_.unlock();
    print_.cutterLeft_.Set();
}

int CPicPrint::CutMarkHeightUnits() const {
    return cutMarksLoaded_.load() ? nexlio::CutMarkHeightUnits(cutMarks_[0].header) : 0;
}

int64_t CPicPrint::FedLength() {
    return EnsureEngine().MediaPosition() + ownMediaSteps_.load();
}

int CPicPrint::SendCPPrintAndCutFlag(int on) {
    printAndCut_ = on;
    return 1;
}

CutAxisConfig CPicPrint::CutterAxis(bool x) const {
    CutAxisConfig config;
    config.speedUp = x ? cutter_.xSpeedUp : cutter_.ySpeedUp;
    config.speed = x ? cutter_.xSpeed : cutter_.ySpeed;
    config.scaledStepsPerUnit = x ? cutter_.xScaledStepsPerUnit : cutter_.yScaledStepsPerUnit;
    return config;
}

bool CPicPrint::CutterSetup() {
    CPrintParam param;
    CutterState& s = cutter_;
    // The moves take the record's fixed-point integers as they stand (read unsigned, as their getters
    // do), so that their fractions add up exactly; the feed correction works in doubles.
    s.xScaledStepsPerUnit = static_cast<uint32_t>(param.GetParamByIndex(K_keziji_x_step_to_mulse));
    s.yScaledStepsPerUnit = static_cast<uint32_t>(param.GetParamByIndex(K_keziji_y_step_to_mulse));
    // Every distance is multiplied by these and the feed correction divides by the second.
    if (s.xScaledStepsPerUnit == 0 || s.yScaledStepsPerUnit == 0) {
        RefuseCutter("keziji_x_step_to_mulse and keziji_y_step_to_mulse must be above 0");
        return false;
    }
    s.xStepsPerUnit = static_cast<double>(s.xScaledStepsPerUnit) / kCutStepScale;
    s.yStepsPerUnit = static_cast<double>(s.yScaledStepsPerUnit) / kCutStepScale;
    const float sum = static_cast<float>(param.Get_paint_color_block_width() * 8) +
                      static_cast<float>(param.Get_distance_carriage_paper()) +
                      static_cast<float>(param.Get_color_block_picture_distance()) +
                      static_cast<float>(param.Get_keziji_horz_origin_pos());
    s.originX = ClampToInt(static_cast<double>(sum) / 25.4 * 1016 + 0.5);
    s.originX = ClampToInt(param.GetParamByIndex(K_Keziji_PrintHorzAdjust) * 10.16 + s.originX);
    s.originY = ClampToInt(param.Get_keziji_vert_origin_pos() / 25.4 * 1016 + 0.5);
    s.originY = ClampToInt(param.GetCurrentKezijiVertAdjust() * 10.16 + s.originY);

    // Speeds and speed-ups go into single bytes; a speed of 0 would never move the axis.
    s.xSpeedUp = ByteSetting(param.GetParamByIndex(K_keziji_x_speedup_steps), 0);
    s.ySpeedUp = ByteSetting(param.GetParamByIndex(K_keziji_y_speedup_steps), 0);
    s.xSpeed = ByteSetting(param.GetParamByIndex(K_keziji_x_move_speed), 1);
    s.ySpeed = ByteSetting(param.GetParamByIndex(K_keziji_y_move_speed), 1);
    s.vertSpeed = param.GetVertMotorSpeed();
    s.lineStep = std::max(1, param.GetParamByIndex(K_Keziji_UseLine_Steps));

    // The threshold is scaled to steps once, here. Its source holds 0 unless a test gives one: no
    // correction then, rather than one before nearly every move.
    const double override = cutterThresholdOverride_.load();
    const double thresholdUnits = override >= 0.0 ? override : param.GetTrailingField();
    s.thresholdSteps = ClampToInt(thresholdUnits * s.yStepsPerUnit);
    s.correction = param.GetParamByIndex(K_Is_Adjust_Vert_Motor_Move) != 0;
    s.encoderDpi = ClampToInt(param.Get_Adjust_Vert_Motor_Move_Device_Dpi());
    if (s.encoderDpi <= 0) s.thresholdSteps = 0;  // the encoder's counts cannot be measured

    s.xCarry = CutAxisCarry{};
    s.yCarry = CutAxisCarry{};
    s.xCounter = s.yCounter = 0;
    s.yTravel = 0;
    s.residual = 0;
    s.countdown = 0;
    s.knife = 0;
    plotterEvent_.Reset();
    return true;
}

void CPicPrint::CutterTrace(const CutBlock& b) {
    if (!cutter_.trace) return;
    std::fprintf(cutter_.trace,
                 "XAddSpeedUpSteps = %d, XSteps = %lld, XSpeed = %d, YAddSpeedUpSteps = %d, YSteps = %lld, "
                 "YSpeed = %d, KeDaoState = %d, XDirect = %d, YDirect = %d, \r\n",
                 b.xSpeedUp, static_cast<long long>(b.xSteps), b.xSpeed, b.ySpeedUp,
                 static_cast<long long>(b.ySteps), b.ySpeed, b.knife, b.xDirection, b.yDirection);
    std::fflush(cutter_.trace);
}

void CPicPrint::CloseCutterTrace() {
    if (cutter_.trace) std::fclose(cutter_.trace);
    cutter_.trace = nullptr;
}

int CPicPrint::RefuseCutter(std::string why) {
    std::lock_guard lock(cutterRefusalLock_);
    cutterRefusal_ = std::move(why);
    return 0;
}

int CPicPrint::CutterInit(int, int) {
    CutterScope scope(*this);
    // Tested before the trace is touched: a second init must not empty the running job's trace.
    if (cutterOpen_.load() || TestJobFlag(JobPlotter)) return 0;
    RefuseCutter({});
    if (TestJobFlag(JobOpen | JobEnding)) return RefuseCutter("a print job is open");
    cutterCancel_ = false;
    CloseCutterTrace();
    if (const char* path = std::getenv(kCutterTraceVariable); path && *path)
        cutter_.trace = OpenTraceFile(path);
    if (!CutterSetup()) {
        CloseCutterTrace();
        return 0;
    }
    CCardControl& card = Card();
    if (!card.SetCutRun(0) || !card.PulseCutStop() || !card.SetCutEnable(0)) {
        CloseCutterTrace();
        return 0;
    }

    // Print and cut: the cut starts where the print began.
    int64_t fedBack = 0;
    if (printAndCut_.exchange(0) != 0) {
        fedBack = std::clamp<int64_t>(FedLength(), 0, std::numeric_limits<int32_t>::max());
        if (fedBack > 0) {
            card.MoveMedia(0, cutter_.vertSpeed, static_cast<uint32_t>(fedBack));
            CardWaitMedia();
        }
        EnsureEngine().ClearMediaPosition();
        ownMediaSteps_ = 0;
    }
    cutterFedBack_ = fedBack;

    if (cutter_.correction) {
        card.ResetVertCounters();
        card.ReadVertCount1(cutter_.baselineSteps);
        card.ReadVertCount2(cutter_.baselineCounts);
    }
    if (!card.SetCutEnable(1) || !card.SetCutRun(1)) {
        CloseCutterTrace();
        return 0;
    }
    SetFlags(JobPlotter);
    cutterOpen_ = true;
    card.SwitchTransferBit(1);

    // The origin move, origin X toward larger X and origin Y toward smaller Y (a negative origin the other
    // way), planned as it is sent so that its fractions of a step carry into the job with their sign.
    // Where it ends is the job's zero.
    cutterX_ = 0;
    cutterY_ = 0;
    cutter_.countdown = 0;
    cutter_.knife = 0;
    const int towardOrigin[2] = {cutter_.originX >= 0 ? 1 : 0, cutter_.originY >= 0 ? 1 : 0};
    if (!SendPlannedMove(cutter_.originX, -cutter_.originY, 0, towardOrigin) || !WaitCutterIdle(100)) {
        CutterEndLocked();
        return 0;
    }
    cutterX_ = 0;
    cutterY_ = 0;
    card.SwitchTransferBit(0);
    return 1;
}

int CPicPrint::CutterEnd(int, int) {
    CutterScope scope(*this);
    return CutterEndLocked();
}

bool CPicPrint::ReturnKnifeToStart() {
    CutterState& s = cutter_;
    s.countdown = 0;
    if (s.knife != 0) {
        const CutBlock up{{}, 0, 0, 0};
        for (int i = 0; i < 2; ++i)
            if (!SendCutterBlock(up)) return false;
        s.knife = 0;
    }
    // Back by the steps sent, however the job ended (a move cut short, fractions and pending steps not yet
    // sent): the counters say where the knife stands.
    s.xCarry = CutAxisCarry{};
    s.yCarry = CutAxisCarry{};
    const int64_t xSteps = std::llabs(s.xCounter);
    const int64_t ySteps = std::llabs(s.yCounter);
    const int xDirection = s.xCounter < 0 ? 1 : 0;
    const int yDirection = s.yCounter > 0 ? 1 : 0;
    const CutAxisConfig x = CutterAxis(true), y = CutterAxis(false);
    const CutPlan plan = PlanCutterSteps(xSteps, ySteps, x, y);
    if (xSteps != 0 && ySteps != 0 && (plan.xSpeed == 0 || plan.ySpeed == 0)) {
        // Too steep for one move at these speeds: X alone, then Y alone.
        return SendCutterPlan(PlanCutterSteps(xSteps, 0, x, y), 0, xDirection, yDirection) &&
               SendCutterPlan(PlanCutterSteps(0, ySteps, x, y), 0, xDirection, yDirection);
    }
    return SendCutterPlan(plan, 0, xDirection, yDirection);
}

int CPicPrint::CutterEndLocked() {
    CloseCutterTrace();
    if (!cutterOpen_.load()) return 0;
    // From here a cancel has nothing left to stop: the end's own moves are what leave the knife where the
    // next job expects it.
    cutterEnding_ = true;
    CCardControl& card = Card();
    LiftPauseForCancel();
    // The knife goes up before anything moves, then back to where the origin move began.
    bool ok = ReturnKnifeToStart();
    ok = WaitCutterIdle(100) && ok;
    ok = card.SetCutRun(0) && ok;
    // The job is closed from here whatever the board answers: a board that fails is lost, and a job left
    // open would refuse every later one.
    cutterOpen_ = false;
    plotterEvent_.Reset();
    ok = card.PulseCutStop() && ok;
    ok = card.SetCutEnable(0) && ok;
    const int64_t fedBack = cutterFedBack_.exchange(0);
    if (fedBack > 0) {
        ok = card.MoveMedia(1, cutter_.vertSpeed, static_cast<uint32_t>(fedBack)) && ok;
        CardWaitMedia();
    }
    ClearFlags(JobPlotter | JobPaused);
    ResetMotorsToZero(0, 0);
    cutterEnding_ = false;
    cutterCancel_ = false;
    return ok ? 1 : 0;
}

void CPicPrint::LiftPauseForCancel() {
    // A paused board holds moves that were sent. A cancelled job's end does not wait for a resume: they
    // run, so that the knife stands where the steps sent say before it goes up and back.
    if (!cutterCancel_.load() || !TestJobFlag(JobPaused)) return;
    if (Card().SetCutRun(1)) ClearFlags(JobPaused);
}

int CPicPrint::CutterCancel() {
    if (!cutterOpen_.load()) return 0;
    // The job thread sends no more and leaves its move at once. The board keeps the moves it was sent:
    // it tells no position, so a move dropped from its queue would leave the knife where nobody knows,
    // and the end could not bring it back.
    cutterCancel_ = true;
    // Counted while this thread runs: a loaded host that keeps either thread from running does not end
    // the wait early. A job thread that has left its move and runs the job's end itself (the cancel came
    // as it left) is waited for: that end has bounds of its own.
    platform::RunningBound bound(cutterLeaveWaitMs_.load());
    bool held = false;
    for (;;) {
        cutterLeft_.Reset();
        if (cutterLock_.try_lock()) {
            held = true;
            break;
        }
        if (bound.Over(!cutterEnding_.load())) break;
        cutterLeft_.Wait(
            std::min(bound.LimitMs() - bound.CountedMs(), platform::RunningBound::kMostBetweenLooksMs));
    }
    if (!held) {
        std::fprintf(stderr, "nexlio: the cutting job ends when its job thread leaves its move\n");
        return 1;
    }
    if (cutterOpen_.load()) CutterEndLocked();
    cutterCancel_ = false;
    cutterLock_.unlock();
    cutterLeft_.Set();
    return 1;
}

int CPicPrint::SendCpPause() {
    if (!cutterOpen_.load()) return 0;
    if (!Card().SetCutRun(0)) return 0;
    SetFlags(JobPaused);
    return 1;
}

int CPicPrint::SendCpResume() {
    if (!cutterOpen_.load() || !TestJobFlag(JobPaused)) return 0;
    if (!Card().SetCutRun(1)) return 0;
    ClearFlags(JobPaused);
    return 1;
}

}  // namespace nexlio
