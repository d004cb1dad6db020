// The exports of the host-stream job, its pause, resume and cancel, and the pump of the library's
// thread timers and of the boxes that wait for the host thread. Each works on the attached library instance
// and lets no exception out; a refusal says why on standard error.
#include "nexlio/api/export_call.h"
#include "nexlio/api/host_messages.h"
#include "nexlio/api/job_control.h"
#include "nexlio/api/nexlio.h"
#include "platform/thread_timer.h"

namespace {

using nexlio::CallExport;
using nexlio::CallRefusable;
using nexlio::Library;

}  // namespace

extern "C" {

NEXLIO_API int BeginPrint_TAVRIS(int filePrint, int vertTest, int setupArg, int, int pct1, int pct2, int pct3,
                                 int pct4, int pct5, int pct6, int mirror, int keepRightBlank) {
    const nexlio::BeginPrintArgs args{
        filePrint, vertTest, setupArg, {pct1, pct2, pct3, pct4, pct5, pct6}, mirror, keepRightBlank};
    return CallRefusable("BeginPrint_TAVRIS",
                         [&](Library& l) { return l.jobControl().BeginPrintTavris(args); });
}

NEXLIO_API int SendALine_TAVRIS(unsigned char* line, int lineBytes, int) {
    return CallRefusable("SendALine_TAVRIS",
                         [=](Library& l) { return l.jobControl().SendALineTavris(line, lineBytes); });
}

NEXLIO_API int EndPrint_TAVRIS(int cancel, int noFlush) {
    return CallRefusable("EndPrint_TAVRIS", [=](Library& l) {
        const int result = l.jobControl().EndPrintTavris(cancel, noFlush);
        if (result == 0) nexlio::NoteRefusal("the job controller did not end the job");
        return result;
    });
}

NEXLIO_API int PausePrint(void) {
    return CallRefusable("PausePrint", [](Library& l) { return l.jobControl().PausePrint(); });
}

NEXLIO_API int ResumePrint(void) {
    return CallRefusable("ResumePrint", [](Library& l) { return l.jobControl().ResumePrint(); });
}

NEXLIO_API int CancelPrint(int) {
    return CallRefusable("CancelPrint", [](Library& l) {
        // The host's job thread learns of its own cancel from the refused lines: they need no report.
        if (l.globals().jobPrinting.load()) l.globals().hostCancelled = 1;
        return l.jobControl().CancelPrint();
    });
}

NEXLIO_API int SetUsbDeviceNoReset(void) {
    return CallExport(1, [](Library& l) {
        if (l.globals().jobPrinting.load()) l.globals().hostCancelled = 1;
        return l.jobControl().SetUsbDeviceNoReset();
    });
}

NEXLIO_API int PumpLibraryTimers(void) {
    try {
        const int fired = platform::PumpThreadTimers();
        return fired + nexlio::ShowQueuedHostMessages();
    } catch (...) {
        return 0;
    }
}

NEXLIO_API int LibraryTimerDueMs(void) {
    // Boxes of other threads wait for the host thread's next pump.
    if (nexlio::HostMessagesQueued()) return 0;
    const int64_t due = platform::NextThreadTimerDueMs();
    return due > INT32_MAX ? INT32_MAX : static_cast<int>(due);
}

}  // extern "C"
