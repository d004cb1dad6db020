// Job begin: the job's values from the record and the set-up, the checks that refuse a job, the line
// store, the pass builder, the engine's worker and transfer job, and the carriage at its start. A refused
// job is unwound whole: no worker, no job events, no line store, no pass buffers.
#include <algorithm>
#include <cmath>

#include "nexlio/core/card_control.h"
#include "nexlio/core/pic_print_geometry.h"
#include "nexlio/core/pic_print_internal.h"
#include "nexlio/passdata/head_types.h"
#include "nexlio/passdata/trans_column.h"
#include "platform/clock.h"

namespace nexlio {

int CPicPrint::HorzAdjustIndex() const {
    const int passMode = boardPassMode_.load();
    return passMode == 1 || passMode == 2 ? 4 : boardPrintMode_.load();
}

PicLineSlot* CPicPrint::RefuseBegin(BeginRefusal why) {
    lastRefusal_ = why;
    return nullptr;
}

void CPicPrint::UnwindBegin(bool workerStarted) {
    if (workerStarted) {
        engine_->StopTransThread();
        engine_->AbortTransferJob();
    }
    sendData_.FreeJobBuffers();
    lineData_.FreeLines();
    CloseJobEvents();
    ClearFlags(JobOpen | JobPassLockMade);
}

BeginRefusal CPicPrint::PictureFit(int64_t start, int64_t width, int startMode, int startB,
                                   int64_t rightReserve) const {
    const double s = ResolutionScale(resolutionCode_.load());
    const int64_t A = horzAdjust_.load();
    const double machine = static_cast<double>(machineLength_.load()) * s;
    if (static_cast<double>(start + A + width + jobLeftMargin_) > machine) return BeginRefusal::MachineLength;
    if (startMode != 0 &&
        static_cast<double>(start + A + width) > s * static_cast<double>(int64_t{startB} + rightReserve))
        return BeginRefusal::MediaWidth;
    return BeginRefusal::None;
}

PicLineSlot* CPicPrint::BeginPrintJob(int width, CPrintParam& param, int filePrint, int vertTest,
                                      int startMode, int startA, int startB, int setupArg, int mirror,
                                      int keepRightBlank) {
    lastRefusal_ = BeginRefusal::None;
    // Jobs would write through missing buffers.
    if (!buffersReady_) return RefuseBegin(BeginRefusal::NoBuffers);
    if (TestJobFlag(JobOpen | JobEnding | JobPlotter)) return RefuseBegin(BeginRefusal::JobRunning);
    if (width <= 0) return RefuseBegin(BeginRefusal::BadJob);
    CTransDataInfo& engine = EnsureEngine();
    // The store of a job stopped from another thread, if its own thread never came back for it.
    if (lineReleasePending_.exchange(false)) lineData_.FreeLines();
    jobThread_ = std::this_thread::get_id();

    // 1. New print mode. It doubles the passes, and only the heads whose columns take its density rows
    // can thin them again; the others print as in the default mode rather than ink every dot twice.
    const bool densityRows = DensityRowHeads(param.GetParamByIndex(K_Printer_type)) > 0;
    const int newPrintMode = densityRows ? param.GetParamByIndex(K_IsUseNewPrintModePrint) : 0;
    printLength_ = newPrintMode != 0 ? param.GetParamByIndex(K_Jiami_Printhead_Print_Length) : 1;
    noPrintLength_ = newPrintMode != 0 ? param.GetParamByIndex(K_Jiami_Printhead_NoPrint_Length) : 0;
    filePrint_ = filePrint;
    vertTest_ = vertTest;
    mirror_ = mirror;
    startMode_ = startMode;
    jobWidth_ = width;

    // 2. Passes.
    const int divisor = std::max(1, dpiDivisor_.load());
    const int xMul = std::max(1, xMultiplier_.load());
    int64_t passes = 1;
    if (filePrint != 0) {
        passes = param.GetParamByIndex(K_pass_num);
        bandPasses_ = 1;
    } else {
        int64_t band = int64_t{xMul} * divisor;
        if (newPrintMode != 0) band *= 2;
        if (band != 1) band *= std::max(1, param.GetParamByIndex(K_print_overwrite_times));
        if (band > 4096) return RefuseBegin(BeginRefusal::BadJob);
        bandPasses_ = static_cast<int>(band);
        passes = band;
        param.SetParamByIndex(K_pass_num, static_cast<int>(passes / divisor));
    }
    recordPassNum_ = param.GetParamByIndex(K_pass_num);
    if (vertTest != 0) passes = param.GetParamByIndex(K_VertAdjustUsePass);
    // No pass count below 1 can be printed: the media step would divide by it.
    if (passes < 1 || passes > 4096) return RefuseBegin(BeginRefusal::BadJob);
    passCount_ = static_cast<int>(passes);
    param.SaveConfig();

    // 3. Head gaps, lamps and positions.
    for (int c = 0; c < 8; ++c) {
        fwdGap0_[c] = param.GetHeadGap(c, 0);
        fwdGap2_[c] = param.GetHeadGap(c, 2);
        revGap0_[c] = param.GetHeadGapR(c, 0);
        revGap2_[c] = param.GetHeadGapR(c, 2);
    }
    printAdjustPosMode_ = param.GetParamByIndex(K_print_adjust_pos_mode);
    lampSwitch_[0] = param.GetParamByIndex(K_UV1LampL2ROpenOrClose);
    lampSwitch_[1] = param.GetParamByIndex(K_UV1LampR2LOpenOrClose);
    lampSwitch_[2] = param.GetParamByIndex(K_UV2LampL2ROpenOrClose);
    lampSwitch_[3] = param.GetParamByIndex(K_UV2LampR2LOpenOrClose);
    const int lamp1 = param.GetParamByIndex(K_UV1LampDistance);
    const int lamp2 = param.GetParamByIndex(K_UV2LampDistance);
    basePointDistance_ = param.GetParamByIndex(K_base_point_distance);
    machineLength_ = param.GetParamByIndex(K_MachineTotalSteps);
    bandCounter_ = 0;
    engine.ClearMediaPosition();
    ownMediaSteps_ = 0;
    if (printAdjustPosMode_ == 0) sideOffset_ = 0;

    // 4. Start position, left adjustment, lamp run-out, all by the resolution.
    const int code = resolutionCode_.load();
    const float scale = ResolutionScale(code);
    int64_t start = JobStartPosition(basePointDistance_, startMode, startA);
    const int adjustIndex = HorzAdjustIndex();
    horzAdjustLeft_ = param.GetCurrentHorzAdjustL(adjustIndex);
    lampRunOut_ = LampRunOut(code);
    if (code >= 1 && code <= 5) {
        start = ScaleTrunc(start, scale);
        lampDistance_[0] = ScaleTrunc(lamp1, scale);
        lampDistance_[1] = ScaleTrunc(lamp2, scale);
    } else {
        lampDistance_[0] = lamp1;
        lampDistance_[1] = lamp2;
    }

    // 5. Job events.
    OpenJobEvents();

    // 6. Adjustment, margins and the flash point.
    horzAdjust_ = param.GetCurrentHorzAdjust(adjustIndex);
    horzAdjustChange_ = 0;
    jobLeftMargin_ = ScaleTrunc(leftMargin_, scale);
    jobRunIn_ = ScaleTrunc(runIn_, scale);
    engine.SetFlashPointDistance(ScaleTrunc(param.GetParamByIndex(K_flash_point_distance), scale));
    if (filePrint != 0 && printAdjustPosMode_ != 0) start += sideOffset_.load();
    start = std::max<int64_t>(start, jobLeftMargin_);
    oneSizePrint_ = param.GetParamByIndex(K_OneSizePrint);
    oneSizeDirection_ = param.GetParamByIndex(K_one_size_print_direction);

    // 7. The picture must fit the carriage travel and the media.
    const int64_t run = PixelRun(width, colorBits_.load());
    BeginRefusal fit = PictureFit(start, run, startMode, startB, 349);
    if (fit != BeginRefusal::None) {
        if (filePrint != 0 && printAdjustPosMode_ != 0) {
            start = std::max<int64_t>(start - sideOffset_.load(), jobLeftMargin_);
            sideOffset_ = 0;
            fit = PictureFit(start, run, startMode, startB, 307);
        }
        if (fit != BeginRefusal::None) {
            CloseJobEvents();
            return RefuseBegin(fit);
        }
    }
    startPosition_ = static_cast<int>(std::min<int64_t>(start, INT32_MAX));

    // 8. Pass builder, line store, pass set-up.
    if (!sendData_.PrepareJob(param, width, divisor, 0, vertTest, mirror, xMul)) {
        UnwindBegin(false);
        return RefuseBegin(BeginRefusal::PassBuilder);
    }
    const int rightOff =
        mirror != 0 || keepRightBlank != 0 || (param.GetParamByIndex(K_paint_color_block) & 0x2) != 0;
    if (!lineData_.AllocateLines(width, divisor * sendData_.passRows, 0, 1, rightOff ? 1 : 0, bandPasses_,
                                 oneSizePrint_, param.GetParamByIndex(K_HorzMotorBeginDirection), divisor,
                                 sendData_.GetPassTouchRows(), mirror)) {
        UnwindBegin(false);
        return RefuseBegin(BeginRefusal::LineStore);
    }
    sendData_.SetBandLines(lineData_.BandLines(), lineData_.TotalSlots());
    engine.SetPassTouchRows(sendData_.GetPassTouchRows());
    if (!SetupPrintPass(param, filePrint, vertTest, passCount_, setupArg)) {
        UnwindBegin(false);
        return RefuseBegin(BeginRefusal::PassSetup);
    }

    // 9. The transfer job. Its refusal comes after the worker started: stop it again. Only the doubled
    // passes of the new print mode are thinned by the density rows; every other job prints each line
    // once and is sent unthinned.
    if (beforeTransferJob_) beforeTransferJob_();
    const int windowCount = filePrint != 0 ? 1 : xMul * divisor;
    const int densityOff = filePrint != 0 || newPrintMode == 0 ? 1 : 0;
    if (!engine.TransData().BeginTransferJob(densityOff, newPrintMode,
                                             bandPasses_, windowCount, printLength_, noPrintLength_, fwdGap0_,
                                             fwdGap2_, revGap0_, revGap2_, lineData_.BandLines() / divisor,
                                             lineData_.Advance() / divisor)) {
        UnwindBegin(true);
        return RefuseBegin(BeginRefusal::TransferJob);
    }
    lineData_.ResetLines((bandPasses_ - 1) * lineData_.Advance());

    // 10. Window, displacement, the carriage at its start.
    extraColumns_ = sendData_.GetExtraPassColumns() * xMul;
    colorBlockColumns_ = sendData_.GetColorBlockDistance() * xMul;
    windowEnd_ = colorBits_.load() == 2 ? startPosition_ + (extraColumns_ + width) / 2
                                        : startPosition_ + extraColumns_ + width;
    displacement_ = std::max(0, startPosition_ - jobLeftMargin_);
    SetFlags(JobPassLockMade);
    beginDirection_ = param.GetParamByIndex(K_HorzMotorBeginDirection);
    jobFailed_ = false;
    workLost_ = false;
    lastJobLostWork_ = false;
    cancelComing_ = false;
    streamAtEnd_ = false;
    passOrderCounter_ = 0;
    alternateBand_ = false;
    bandsPosted_ = 0;
    clearMoveSteps_ = 0;
    parkDistance_ = 0;
    pauseParked_ = false;
    SetFlags(JobOpen);
    if (!HomeForJob()) {
        UnwindBegin(true);
        return nullptr;
    }
    sideOffset_ += PixelRun(width, colorBits_.load());
    return lineData_.FillSlot();
}

bool CPicPrint::HomeForJob() {
    // Back to the zero of the position accumulator.
    CardWait();
    CardMoveCarriage(0, 5, CardAccumulator());
    CardWait();
    // Off the status flag 0x10, ten steps at a time, as far as the carriage can go.
    int moves = 0;
    while (CardStatusFlag10()) {
        if (++moves > kStatusFlagMovesMax) {
            lastRefusal_ = BeginRefusal::CarriageStuck;
            return false;
        }
        CardWait();
        CardMoveCarriage(1, 5, 10);
        CardWait();
    }
    ResetMotorsToZero(0, 0);
    // The home position: the step counter once two reads 10 ms apart agree.
    int32_t last = 0;
    CardStepCount(last);
    bool settled = false;
    for (int i = 0; i < kStepCountReadsMax && !settled; ++i) {
        platform::SleepMs(10);
        int32_t now = 0;
        CardStepCount(now);
        settled = now == last;
        last = now;
    }
    if (!settled) {
        lastRefusal_ = BeginRefusal::StepCountUnsettled;
        return false;
    }
    const float perUnit = stepToMulse_.load() > 0 ? stepToMulse_.load() : 4.0f;
    homePosition_ = static_cast<int>(std::trunc(static_cast<double>(last) / perUnit + 0.5));
    return true;
}

int CPicPrint::SetupPrintPass(const CPrintParam& param, int filePrint, int vertTest, int passCount,
                              int setupArg) {
    CTransDataInfo& engine = EnsureEngine();
    const int64_t rows =
        int64_t{UsableHeadRows(param)} * CountOpenHeadGroups(param.GetParamByIndex(K_group_heads_open) & 15);
    if (rows <= 0) return 0;
    horzAdjust_ = param.GetCurrentHorzAdjust(HorzAdjustIndex());
    if (!engine.StartTransThread(param.GetParamByIndex(K_Printer_type), &passDoneEvent_, param, filePrint,
                                 vertTest, passCount, setupArg)) {
        engine.AbortTransferJob();
        return 0;
    }
    engine.SetStartDisplacement(std::max(0, startPosition_ - jobLeftMargin_));
    return 1;
}

}  // namespace nexlio
