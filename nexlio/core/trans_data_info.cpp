// The engine's slot, worker and job life.
#include "nexlio/core/trans_data_info.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "nexlio/passdata/head_types.h"
#include "platform/clock.h"
#include "platform/running_bound.h"

namespace nexlio {

namespace {

// The head-group count code of `group_heads_open`: the number of adjacent groups from the first.
int HeadGroupCodeOf(int groupsOpen) {
    switch (groupsOpen) {
        case 1:
            return 1;
        case 3:
            return 2;
        case 7:
            return 3;
        case 15:
            return 4;
        default:
            return groupsOpen;
    }
}

// An idle worker looks at its slot this often even without a wake-up.
constexpr int64_t kIdleLookMs = 1000;

}  // namespace

CTransDataInfo::CTransDataInfo(BoardAccess& access) : card_(access) {}

CTransDataInfo::~CTransDataInfo() {
    StopTransThread();
}

CTransDataInfo* CreateTransDataInfo() {
    return new (std::nothrow) CTransDataInfo();
}

void DeleteTransDataInfo(CTransDataInfo* engine) {
    delete engine;
}

// --- Parameters.

void CTransDataInfo::LoadJobParams(const CPrintParam& param) {
    auto key = [&](int index) { return param.GetParamByIndex(index); };
    Params& p = params_;
    p.flashGush = key(K_FlashGush);
    p.printClear = key(K_PrintClear);
    p.printClearLines = key(K_PrintClearLines);
    p.flashGushLines = key(K_FlashGushlines);
    p.clearPrintHeadDirection = key(K_ClearPrintHeadDirection);
    const int sign = p.clearPrintHeadDirection == 1 ? -1 : 1;
    const int clearKeys[7] = {K_Clear_K_C,  K_Clear_C_M,   K_Clear_M_Y,     K_Clear_Y_END,
                              K_Clear_Y_LC, K_Clear_LC_LM, K_Clear_End_Pump};
    for (int i = 0; i < 7; ++i) p.clear[i] = sign * key(clearKeys[i]);
    p.flashFreqNormal = key(K_flash_freq_normal);
    p.flashFreqClear = key(K_flash_freq_clear);
    p.flashFreqTime = key(K_flash_freq_time);
    p.finishOnceFlashTimes = key(K_finish_once_flash_times);
    p.uvMode = key(K_8color_printer_uv_mode);
    p.pumpWorkTime = static_cast<int>(std::clamp<int64_t>(key(K_pump_work_time), 0, kMaxRecordPauseMs));
    p.pumpWorkOverTime = key(K_pump_work_over_time);
    const int mode = passMode_.load();
    p.carriageSpeed = param.GetMotorSpeed(mode == 1 || mode == 2 ? 0 : key(K_Speed_setting));
    p.vertSpeed = param.GetVertMotorSpeed();
    p.clearMotorSpeed = key(K_Clear_motor_speed);
    p.clearSuckNum = key(K_Clear_suck_num);
    p.oneSizePrint = key(K_OneSizePrint);
    p.oneSizePrintDirection = key(K_one_size_print_direction);
    p.horzToZeroSpeed = key(K_horz_motor_to_zero_speed);
    p.vertToZeroSpeed = key(K_vert_motor_to_zero_speed);
    p.vertBeginLength = key(K_vert_begin_length);
    p.vertPosToHeadDistance = key(K_VertPosToPrintHeadDistance);
    p.horzZeroPos = key(K_horz_motor_zero_pos);
    p.vertZeroPos = key(K_vert_motor_zero_pos);
    p.singlePrintSpeed = key(K_single_print_speed);
    p.beginVertMove = key(K_is_begin_vert_motor_move);
    p.vertBeginMoveDistance = key(K_vert_motor_begin_move_distance);
    p.basePointDistance = key(K_base_point_distance);
    p.machineFactory = key(K_MachineFactorySetting);
    SetMachineTotalSteps(key(K_MachineTotalSteps));
    flashPointDistance_ = key(K_flash_point_distance);
    flashFreqNormal_ = p.flashFreqNormal;
    cleanPositionA_ = key(K_clear_other_steps2);
    cleanPositionB_ = key(K_clear_other_steps);
    headGroupCode_ = HeadGroupCodeOf(key(K_group_heads_open));
    headType_ = key(K_Printer_type);
    card_.SetHeadType(headType_);
}

void CTransDataInfo::LoadPrintParam(const CPrintParam& param) {
    platform::LockGuard lock(engineLock_);
    LoadJobParams(param);
    auto key = [&](int index) { return param.GetParamByIndex(index); };
    params_.cleanMode = key(K_QJ23_clean_mode);
    const int timeKeys[8] = {K_QJ23_clean_time_to_step_1, K_QJ23_clear_time_to_step_2,
                             K_QJ23_clear_time_to_step_3, K_QJ23_clear_time_to_step_4,
                             K_QJ23_clear_time_to_step_5, K_QJ23_clear_time_to_step_6,
                             K_QJ23_clear_time_to_step_7, K_QJ23_clear_time_to_step_8};
    for (int i = 0; i < 8; ++i)
        params_.cleanTimes[i] = static_cast<int>(std::clamp<int64_t>(key(timeKeys[i]), 0, kMaxRecordPauseMs));
    stepScale_ = param.Get_step_to_mulse();
    // The record's steps per carriage unit scale every carriage move of the card control.
    card_.SetStepsPerUnit(stepScale_.load());
}

// --- Job life.

int CTransDataInfo::InitTransInfo(const CPrintParam& param, platform::Event* passDoneEvent, int filePrint,
                                  int vertTest, int passCount, int setupArg) {
    // The resume values are not cleared here: the file prints set them just before this set-up. They
    // belong to the job and are cleared when it ends.
    startRefusal_.clear();
    if (!passDoneEvent || passCount < 1) return 0;
    // The media step of a pass divides by the nozzle rows of a step: a job that leaves none is refused.
    const int type = param.GetParamByIndex(K_Printer_type);
    const int half = param.GetParamByIndex(K_8color_printer_uv_mode) != 0 ? 1 : 0;
    const int groups = CountOpenHeadGroups(param.GetParamByIndex(K_group_heads_open));
    const int rowsPerStep = NozzleRowsPerStep(type, half, groups, passCount);
    if (rowsPerStep < 1) return 0;
    const double adjust = param.GetVertAdjust(param.GetParamByIndex(K_step_motor_jiezhi), passCount);
    const double stepLength = param.Get_VertMotorOneStepLength();
    const auto rowStep = static_cast<float>((adjust / (static_cast<double>(passCount) * 8.0) + rowsPerStep) *
                                            stepLength / rowsPerStep);
    // Each line of the job must have a media position of its own: lines closer than one step of the media
    // motor would share one, and the passes of some interleave phases would print over others.
    const int divisor = std::max(dpiDivisor_.load(), 1);
    const double stepsPerRow = static_cast<double>(rowStep) * PassFeedMultiplier(type);
    if (!(stepsPerRow >= divisor)) {
        char why[160];
        std::snprintf(why, sizeof why,
                      "its lines lie closer than one media step (%d lines to a nozzle row of %.4g steps)",
                      divisor, stepsPerRow);
        startRefusal_ = why;
        return 0;
    }

    platform::LockGuard lock(engineLock_);
    if (workerRunning_.load()) return 0;
    passesPosted_ = 0;
    passesExecuted_ = 0;
    passesPrinted_ = 0;
    passesSkipped_ = 0;
    maintainFlags_ = 0;
    transCmd_ = TransCmdEmpty;
    commandsFailed_ = 0;
    pausesCut_ = false;
    position_ = 0;
    relativeOffset_ = 0;
    LoadJobParams(param);

    rowStep_ = rowStep;

    passCount_ = passCount;
    setupArg_ = setupArg;
    filePrint_ = filePrint;
    vertTest_ = vertTest;
    if (filePrint) {
        params_.flashGush = 0;
        params_.printClear = 0;
    }
    firstStepDue_ = true;
    preFeedDone_ = false;
    feedGrid_ = FeedGrid{};
    parked_ = false;
    parkSteps_ = 0;
    startValue_ = 0;
    ClearPassCommand();
    buffers_.fill(nullptr);
    buffersFilled_ = 0;
    buffersPushed_ = 0;
    transferStage_ = TransferIdle;
    stopRequested_ = false;
    passDone_ = passDoneEvent;
    exitEvent_.Reset();
    commandPosted_.Reset();
    state_ = 0;
    // The job controller's first wait returns at once.
    passDoneEvent->Set();
    return 1;
}

int CTransDataInfo::StartTransThread(int headType, platform::Event* passDoneEvent, const CPrintParam& param,
                                     int filePrint, int vertTest, int passCount, int setupArg) {
    std::lock_guard life(lifeLock_);
    if (workerRunning_.load()) return 0;
    if (!InitTransInfo(param, passDoneEvent, filePrint, vertTest, passCount, setupArg)) return 0;
    int blockBytes = 0;
    if (!transData_.InitTransfer(headType, param, &blockBytes)) {
        state_ = kWorkerEnded;
        passDone_ = nullptr;
        return 0;
    }
    return StartWorker();
}

int CTransDataInfo::CreateTransThread() {
    std::lock_guard life(lifeLock_);
    return StartWorker();
}

int CTransDataInfo::StartWorker() {
    if (workerRunning_.load() || state_.load() == kWorkerEnded) return 0;
    workerRunning_ = true;
    worker_.Start([this] { TransThreadLoop(); });
    return 1;
}

int CTransDataInfo::StopTransThread() {
    std::lock_guard life(lifeLock_);
    if (!workerRunning_.load()) {
        pausesCut_ = false;
        return 1;
    }
    // The running command's pauses end now; its board waits end with their bounds.
    pausesCut_ = true;
    {
        platform::LockGuard lock(engineLock_);
        stopRequested_ = true;
        // A posted command that has not started is dropped here.
        transCmd_ = TransCmdStop;
        maintainFlags_ = MaintainStopEngine;
    }
    commandPosted_.Set();
    slotEmptied_.Set();  // a post waiting for the slot sees the stop
    // The bound is of the clock's time, which the worker's own polls and pauses move on.
    platform::RunningBound bound(kCommandLimitMs);
    while (!worker_.Join(kIdleLookMs)) {
        if (!bound.Over()) continue;
        // With the board closed every board wait of the worker ends, and its pauses are cut: the
        // command ends, and only then may the job be released.
        GiveUpBoard("the print worker did not end its command");
        worker_.Join();
        break;
    }
    // Only now, with the worker gone, is the job released.
    platform::LockGuard lock(engineLock_);
    workerRunning_ = false;
    state_ = kWorkerEnded;
    transCmd_ = TransCmdEmpty;
    maintainFlags_ = 0;
    exitEvent_.Reset();
    passDone_ = nullptr;
    resume_ = 0;
    resumePassCount_ = 0;
    pausesCut_ = false;
    return 1;
}

void CTransDataInfo::AbortTransferJob() {
    platform::LockGuard lock(engineLock_);
    CardResetTransfer();
    firstStepDue_ = true;
    transData_.FreeBuffers();
    resume_ = 0;
    resumePassCount_ = 0;
}

void CTransDataInfo::SignalPassDone() {
    if (platform::Event* done = passDone_.load()) done->Set();
}

void CTransDataInfo::TransThreadLoop() {
    while (state_.load() != kWorkerEnded) {
        if (transCmd_.load() == TransCmdEmpty) {
            commandPosted_.Wait(kIdleLookMs);
            continue;
        }
        platform::LockGuard lock(engineLock_);
        const int32_t code = transCmd_.load();
        if (code == TransCmdEmpty) continue;
        // A command whose board was lost leaves its pass or step undone: the job controller reads the
        // count and fails the job; no maintenance runs on a board that is gone.
        const bool failed = code != TransCmdStop && DoTransCommand(code) == 0;
        if (failed) ++commandsFailed_;
        if (code == TransCmdPrintPass && !failed) {
            uint32_t due = GetAutoMaintainFlags();
            if (due != 0) {
                CardWait();
                DoMaintainFlags(due);
            }
        }
        transCmd_ = TransCmdEmpty;
        slotEmptied_.Set();
        uint32_t pending = maintainFlags_.load();
        DoMaintainFlags(pending);
        maintainFlags_ = pending;
        SignalPassDone();
    }
    // Once, after the loop: the stop joins the thread right after this.
    exitEvent_.Set();
}

// --- Posts.

bool CTransDataInfo::TakesCommands() const {
    return workerRunning_.load() && state_.load() != kWorkerEnded && !stopRequested_.load();
}

void CTransDataInfo::ClearPassCommand() {
    passTable_ = PassPlaneTable{};
    start_ = window_ = direction_ = dataWidth_ = flashColumn_ = feed_ = feedExtraLines_ = 0;
    mediaDirection_ = 1;
    endPosition_ = 0;
}

int CTransDataInfo::EndPositionOf(int start, int window, int width) const {
    int64_t w = width;
    if (colorBits_.load() == 2) w /= 2;
    return static_cast<int>(
        TruncateTo(static_cast<double>(int64_t{start} + window + w), INT32_MIN, INT32_MAX));
}

bool CTransDataInfo::ResumeSkip(bool prints, int endPosition) {
    if (resume_.load() == 0 || passesPosted_.load() > resumePassCount_.load()) return false;
    ++passesExecuted_;
    if (prints) ++passesSkipped_;
    endPosition_ = endPosition;
    SignalPassDone();
    return true;
}

template <typename Fill>
int CTransDataInfo::Post(bool counted, bool prints, int skippedEnd, Fill fill) {
    // One command at a time: a post that finds the slot taken waits for it (without EngineLock, which
    // the worker needs to empty it) rather than overwrite it.
    for (;;) {
        {
            platform::LockGuard lock(engineLock_);
            if (!TakesCommands()) return 0;
            if (transCmd_.load() == TransCmdEmpty) {
                if (counted) {
                    ++passesPosted_;
                    if (ResumeSkip(prints, skippedEnd)) return 1;
                }
                fill();
                break;
            }
            slotEmptied_.Reset();
        }
        slotEmptied_.Wait(kIdleLookMs);
    }
    commandPosted_.Set();
    return 1;
}

int CTransDataInfo::PostPrintPass(int start, int window, int direction, int feed,
                                  const PassPlaneTable* passTable, int dataWidth, int flashColumn,
                                  int feedExtraLines) {
    const int end = EndPositionOf(start, window, dataWidth);
    return Post(true, dataWidth > 0, end, [&] {
        if (dataWidth > 0 && passTable) {
            passTable_ = *passTable;
            transCmd_ = TransCmdPrintPass;
        } else {
            passTable_ = PassPlaneTable{};
            transCmd_ = TransCmdMoveOnly;
        }
        start_ = start;
        window_ = window;
        direction_ = direction;
        dataWidth_ = dataWidth;
        flashColumn_ = flashColumn;
        feed_ = feed;
        feedExtraLines_ = feedExtraLines;
        mediaDirection_ = 1;
        endPosition_ = end;
        feedTotal_ += feed;
    });
}

int CTransDataInfo::PostMoveOnly(int direction, int steps, int keepRunning) {
    return Post(false, false, 0, [&] {
        ClearPassCommand();
        start_ = steps;
        endPosition_ = steps;
        direction_ = direction;
        transCmd_ = TransCmdMoveOnly;
        if (keepRunning == 0) maintainFlags_ = MaintainStopEngine;
    });
}

int CTransDataInfo::PostPaperStep(int mediaDirection, int feed, int feedExtraLines) {
    return Post(true, false, 0, [&] {
        ClearPassCommand();
        feed_ = feed;
        feedExtraLines_ = feedExtraLines;
        mediaDirection_ = mediaDirection;
        transCmd_ = TransCmdPaperStep;
        feedTotal_ += feed;
    });
}

// --- Job values.

int CTransDataInfo::SetTransferBuffers(const TransferBufferSet& set, int count) {
    platform::LockGuard lock(engineLock_);
    buffersPushed_ = 0;
    const bool whole =
        count >= 0 && count <= kTransferBuffersPerSet &&
        std::all_of(set.begin(), set.begin() + std::max(count, 0), [](uint8_t* b) { return b; });
    if (!whole) {
        buffersFilled_ = 0;
        return 0;
    }
    buffers_ = set;
    buffersFilled_ = count;
    return 1;
}

void CTransDataInfo::SetStartDisplacement(int steps) {
    platform::LockGuard lock(engineLock_);
    startDisplacement_ = steps;
    feedTotal_ = 0;
    parked_ = false;
    parkSteps_ = 0;
}

void CTransDataInfo::SetColorBits(int bits) {
    colorBits_ = bits;
    transData_.SetColumnMode(bits);
}

void CTransDataInfo::SetResolutionType(int code) {
    static constexpr float kScales[] = {1.0f, 2.0f, 4.0f, 4.0f / 3.0f, 8.0f, 16.0f};
    if (code >= 0 && code < static_cast<int>(std::size(kScales))) feedScale_ = kScales[code];
    card_.SetResolutionType(code);
}

void CTransDataInfo::SetMachineTotalSteps(int steps) {
    machineTotalSteps_ = steps;
    card_.SetMachineLength(steps);
}

void CTransDataInfo::SetWindowPositions(int start, int end) {
    windowStart_ = start;
    windowEnd_ = end;
}

void CTransDataInfo::SetLampWindows(int start1, int end1, int start2, int end2) {
    lampWindows_[0] = start1;
    lampWindows_[1] = end1;
    lampWindows_[2] = start2;
    lampWindows_[3] = end2;
}

void CTransDataInfo::SetResumeValues(int resume, int passCount) {
    resume_ = resume;
    resumePassCount_ = passCount;
}

EngineDiagnostics CTransDataInfo::Diagnostics() const {
    EngineDiagnostics d;
    d.droppedBuffers = droppedBuffers_.load();
    d.refusedOffers = refusedOffers_.load();
    d.negativeFeeds = negativeFeeds_.load();
    d.windowsGivenUp = windowsGivenUp_.load();
    d.passCountWrites = passCountWrites_.load();
    return d;
}

}  // namespace nexlio
