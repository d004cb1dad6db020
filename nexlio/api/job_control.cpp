#include "nexlio/api/job_control.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "nexlio/api/library.h"
#include "nexlio/api/refusal.h"
#include "nexlio/core/card_control.h"
#include "nexlio/param/print_param.h"

namespace nexlio {

namespace {

// Set while the calling thread is the job's own line sender pausing its job.
thread_local int inThreadPauseDepth = 0;

// The largest value a fixed-point key of the record holds (an unsigned 32-bit count of 1/10000).
constexpr double kMaxFixedPoint = 4294967295.0 / 10000.0;

int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, 0, std::numeric_limits<int>::max()));
}

}  // namespace

JobControl::InThreadPause::InThreadPause() {
    ++inThreadPauseDepth;
}

JobControl::InThreadPause::~InThreadPause() {
    --inThreadPauseDepth;
}

JobControl::JobControl(Library& library) : library_(library) {}

namespace {

const char* DescribeLayoutRefusal(HostStreamRefusal why) {
    switch (why) {
        case HostStreamRefusal::None:
            return "";
        case HostStreamRefusal::ColorCount:
            return "the colour count is outside 1 to 8";
        case HostStreamRefusal::NoChannels:
            return "no colour row of the job reaches an ink channel: color_select_kcmylclm disables them, or "
                   "ink_mode_select maps none of them";
        case HostStreamRefusal::InkMode:
            return "ink_mode_select names no channel order (0 to 27)";
        case HostStreamRefusal::Width:
            return "no page width was set";
        case HostStreamRefusal::RingTooLarge:
            return "the row delays and the page width need a larger delay ring than a job may take";
        case HostStreamRefusal::NoMemory:
            return "no memory for the delay ring";
    }
    return "the job cannot be laid out";
}

}  // namespace

int JobControl::RefuseBegin(StreamBeginRefusal why) {
    lastRefusal_ = why;
    library_.job().DropJobResolution();
    switch (why) {
        case StreamBeginRefusal::JobOpen:
            NoteRefusal("a job is printing already");
            break;
        case StreamBeginRefusal::Layout:
            NoteRefusal(DescribeLayoutRefusal(lastLayoutRefusal_.load()));
            break;
        case StreamBeginRefusal::MarkLine:
            NoteRefusal("a cut-mark line was refused; the job was ended");
            break;
        default:
            // The plain begin noted its own reason.
            NoteRefusal("the job did not start");
            break;
    }
    return 0;
}

// ---------------------------------------------------------------- begin

int64_t JobControl::JobRows(int headType, int64_t lines, int yDpi) {
    const int base = headType == 23 ? 180 : 360;
    // Below the base resolution the quotient is 0: such a job is as long as its lines.
    const int64_t divisor = std::max<int64_t>(1, yDpi / base);
    return lines / divisor + base;
}

int JobControl::WaitMedia() {
    CTransDataInfo* engine = library_.picPrint().Engine();
    return engine ? engine->CardControl().WaitMotorAndCorrect(0, 1, 0) : 0;
}

void JobControl::CalibrateFeed(CPrintParam& param, int64_t jobRows) {
    CPicPrint& pic = library_.picPrint();
    const int speed = param.GetVertMotorSpeed();
    const double length = std::trunc(static_cast<double>(jobRows) * param.Get_VertMotorOneStepLength());
    const int steps = ClampToInt(std::isfinite(length) ? static_cast<int64_t>(std::min(length, 4.0e18)) : 0);
    lastCalibrationSteps_ = steps;
    pic.MoveMediaMotor(1, speed, steps);
    WaitMedia();
    if (param.GetParamByIndex(K_Is_Adjust_Vert_Motor_Move) != 0) {
        int32_t moved = 0;
        int32_t measured = 0;
        pic.GetVertCount1(moved);
        pic.GetVertCount2(measured);
        // No second count (no encoder, or it did not turn): nothing to scale by; the record keeps its value.
        if (measured != 0) {
            const double scale =
                static_cast<double>(moved) / measured * param.Get_Adjust_Vert_Motor_Move_Device_Dpi() * 360.0;
            if (scale > 0 && scale <= kMaxFixedPoint) {
                param.Set_VertMotorOneStepLength(static_cast<float>(scale));
                pic.SetFeedScale(param.Get_VertMotorOneStepLength());
                param.SaveConfig();
            }
        }
    }
    pic.MoveMediaMotor(0, speed, steps);
    WaitMedia();
}

int JobControl::BeginPrintTavris(const BeginPrintArgs& args) {
    JobGlobals& g = library_.globals();
    CPicPrint& pic = library_.picPrint();
    lastRefusal_ = StreamBeginRefusal::None;
    lastLayoutRefusal_ = HostStreamRefusal::None;
    if (g.jobPrinting.load()) return RefuseBegin(StreamBeginRefusal::JobOpen);
    CPrintParam param;
    const int headType = param.GetParamByIndex(K_Printer_type);

    // The channel layout and the ring first: a job that cannot be laid out moves nothing.
    HostStreamJob layout;
    layout.colors = g.colorCount.load();
    layout.filePrint = args.filePrint;
    layout.inkModeSelect = param.GetParamByIndex(K_ink_mode_select);
    layout.colorMode = param.GetParamByIndex(K_8color_printer_color_mode);
    layout.whiteLines = {param.GetParamByIndex(K_pingban_print_white_1_2_lines_data),
                         param.GetParamByIndex(K_pingban_print_white_3_4_lines_data),
                         param.GetParamByIndex(K_pingban_print_white_5_6_lines_data),
                         param.GetParamByIndex(K_pingban_print_white_7_8_lines_data)};
    layout.enableMask = ChannelEnableMask(param.GetParamByIndex(K_color_select_kcmylclm));
    layout.offsets =
        ComputeChannelOffsets({headType, g.yDpi.load(), param.GetParamByIndex(K_8color_printer_uv_mode),
                               layout.colorMode, args.filePrint, args.vertTest});
    layout.width = g.paddedWidth.load();
    const HostStreamRefusal layoutRefusal = stream_.Start(layout);
    if (layoutRefusal != HostStreamRefusal::None) {
        lastLayoutRefusal_ = layoutRefusal;
        return RefuseBegin(StreamBeginRefusal::Layout);
    }

    // Cut marks lengthen the page.
    int markLines = 0;
    if (args.filePrint == 0 && pic.CutMarksLoaded()) markLines = std::max(0, pic.GetMarkLineCount());
    if (markLines > 0) g.pageLines = ClampToInt(int64_t{g.pageLines.load()} + markLines);
    const int64_t jobRows = JobRows(headType, g.pageLines.load(), g.yDpi.load());
    lastJobRows_ = jobRows;
    lastCalibrationSteps_ = 0;

    const bool adjustVert = param.GetParamByIndex(K_Is_Adjust_Vert_Motor_Move) != 0;
    if (adjustVert) {
        pic.SetEncoderScale(param.Get_Adjust_Vert_Motor_Move_Device_Dpi());
        pic.SetFeedScale(param.Get_VertMotorOneStepLength());
        pic.SetOutputBit10();
        pic.SetOutputBit20();
    }
    if (args.filePrint == 0 && param.GetParamByIndex(K_Keziji_if_Release_Paper_Print) != 0)
        CalibrateFeed(param, jobRows);
    pic.SetEncoderCorrection(adjustVert ? 1 : 0);

    BeginPrintArgs begin = args;
    begin.outputRows = stream_.OutputRows();
    if (!library_.job().BeginPrint(begin)) {
        stream_.Release();
        // The job never started: no correction runs between jobs.
        if (adjustVert) pic.SetEncoderCorrection(0);
        return RefuseBegin(StreamBeginRefusal::BeginPrint);
    }
    if (markLines > 0 && !SendMarkLines(markLines)) {
        // No host ends a job whose begin failed: end it here.
        EndPrintTavris(1, 1);
        return RefuseBegin(StreamBeginRefusal::MarkLine);
    }
    return 1;
}

int JobControl::SendMarkLines(int markLines) {
    JobGlobals& g = library_.globals();
    const int colors = g.colorCount.load();
    const int64_t width = g.paddedWidth.load();
    const int64_t rowBytes = (width + 31) / 32 * 4;
    const int64_t lineBytes = rowBytes * colors;
    if (lineBytes <= 0 || lineBytes > std::numeric_limits<int>::max()) return 0;
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[static_cast<size_t>(lineBytes)]);
    if (!line) return 0;
    for (int m = 0; m < markLines; ++m) {
        std::fill_n(line.get(), lineBytes, uint8_t{0});
        library_.picPrint().InsertMarkLines(line.get(), static_cast<int>(rowBytes), g.colorBits.load(), m);
        if (!SendALineTavris(line.get(), static_cast<int>(lineBytes))) return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- lines and end

int JobControl::SendALineTavris(uint8_t* line, int lineBytes) {
    PrintJob& job = library_.job();
    if (!stream_.HasRing()) {
        const JobGlobals& g = library_.globals();
        ApplyChannelEnableMask(line, lineBytes, g.colorCount.load(), g.channelEnableMask.load());
        return job.SendALine(line, lineBytes);
    }
    if (!line || lineBytes < 0) {
        NoteRefusal("no line, or a negative line length");
        return 0;
    }
    return stream_.WriteLine(line, lineBytes,
                             [&job](uint8_t* slot, int bytes) { return job.SendALine(slot, bytes); });
}

int JobControl::EndPrintTavris(int cancel, int noFlush) {
    PrintJob& job = library_.job();
    noFlush = stream_.Finish(cancel, noFlush,
                             [&job](uint8_t* slot, int bytes) { return job.SendALine(slot, bytes); });
    // No band comes from this thread before the end holds JobLock: a pause need not wait for one.
    library_.picPrint().NoteStreamEnd();
    return job.EndPrint(cancel, noFlush);
}

// ---------------------------------------------------------------- pause, resume, cancel

void JobControl::SyncPauseState() {
    std::lock_guard lock(pauseStateLock_);
    JobGlobals& g = library_.globals();
    const bool printing = g.jobPrinting.load() != 0;
    const bool paused = printing && library_.picPrint().TestJobFlag(JobPaused);
    if (printing) g.jobPausedFlag = paused ? 1 : 0;
    if (paused)
        library_.SetPanelFlags(FlagPaused);
    else
        library_.ClearPanelFlags(FlagPaused);
}

int JobControl::PausePrint() {
    CPicPrint& pic = library_.picPrint();
    platform::LockGuard jobLock(pic.JobLock());
    if (!library_.globals().jobPrinting.load()) {
        NoteRefusal("no job is printing");
        return 0;
    }
    library_.SetPanelFlags(FlagPaused);
    const int result = pic.PausePrintJob(inThreadPauseDepth > 0 ? 1 : 0);
    // A failed pause leaves the job running, and a resume during the wait ended it: show what holds.
    SyncPauseState();
    if (result == 0) NoteRefusal("the carriage could not be parked; the job goes on");
    return result;
}

int JobControl::ResumePrint() {
    int result = 0;
    const bool printing = library_.globals().jobPrinting.load() != 0;
    if (printing) result = library_.picPrint().ResumePrintJob();
    // A return move that failed leaves the job paused; the pause stays shown so it can be resumed again.
    SyncPauseState();
    if (!printing)
        NoteRefusal("no job is printing");
    else if (result == 0)
        NoteRefusal("the carriage could not return; the job stays paused");
    return result;
}

int JobControl::CancelPrint() {
    JobGlobals& g = library_.globals();
    CPicPrint& pic = library_.picPrint();
    // An end that holds the job lock now cuts its long pauses short.
    if (g.jobPrinting.load()) pic.NoteCancelComing();
    platform::LockGuard jobLock(pic.JobLock());
    if (!g.jobPrinting.load()) {
        // Once a job has begun, a cancel that finds none came after its end: the host acted on state
        // words that changed under it, which is no refusal to report.
        if (g.printJobBegun.load())
            NoteExpectedRefusal("the job had ended before the cancel");
        else
            NoteRefusal("no job is printing");
        return 0;
    }
    const int result = pic.StopPrintJob(1, 0);
    if (result == 0) NoteRefusal("the job controller had no job to end, or was ending it already");
    // The job's end without a flush: the record, the panel's positions and the job's buffers as after
    // any job, and the printing bit. A loss of the job is left for the host's own end to report.
    library_.job().EndPrint(1, 1);
    if (result == 1 && pic.LastJobLostWork()) library_.job().NoteLossOfCancelledJob();
    g.jobPrinting = 0;
    g.jobPausedFlag = 0;
    library_.ClearPanelFlags(FlagPaused);
    library_.ClearPanelFlags(FlagPrinting);
    return result;
}

int JobControl::SetUsbDeviceNoReset() {
    if (library_.words().Current() != 0) CancelPrint();
    return 1;
}

}  // namespace nexlio
