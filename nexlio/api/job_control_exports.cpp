// The exports of the host-stream job, its pause, resume and cancel, and the pump of the library's
// thread timers. Each works on the attached library instance and lets no exception out.
#include "nexlio/api/job_control.h"
#include "nexlio/api/library.h"
#include "nexlio/api/nexlio.h"
#include "platform/thread_timer.h"

namespace {

using nexlio::JobControl;

// Runs body(job control) of the attached instance; `fallback` when there is none or the body throws.
template <class Body>
int WithJobControl(int fallback, Body&& body) noexcept {
    try {
        nexlio::Library* library = nexlio::Library::Current();
        return library ? body(library->jobControl()) : fallback;
    } catch (...) {
        return fallback;
    }
}

}  // namespace

extern "C" {

NEXLIO_API int BeginPrint_TAVRIS(int filePrint, int vertTest, int setupArg, int, int pct1, int pct2, int pct3,
                                 int pct4, int pct5, int pct6, int mirror, int keepRightBlank) {
    const nexlio::BeginPrintArgs args{
        filePrint, vertTest, setupArg, {pct1, pct2, pct3, pct4, pct5, pct6}, mirror, keepRightBlank};
    return WithJobControl(0, [&](JobControl& c) { return c.BeginPrintTavris(args); });
}

NEXLIO_API int SendALine_TAVRIS(unsigned char* line, int lineBytes, int) {
    return WithJobControl(0, [=](JobControl& c) { return c.SendALineTavris(line, lineBytes); });
}

NEXLIO_API int EndPrint_TAVRIS(int cancel, int noFlush) {
    return WithJobControl(0, [=](JobControl& c) { return c.EndPrintTavris(cancel, noFlush); });
}

NEXLIO_API int PausePrint(void) {
    return WithJobControl(0, [](JobControl& c) { return c.PausePrint(); });
}

NEXLIO_API int ResumePrint(void) {
    return WithJobControl(0, [](JobControl& c) { return c.ResumePrint(); });
}

NEXLIO_API int CancelPrint(int) {
    return WithJobControl(0, [](JobControl& c) { return c.CancelPrint(); });
}

NEXLIO_API int SetUsbDeviceNoReset(void) {
    return WithJobControl(1, [](JobControl& c) { return c.SetUsbDeviceNoReset(); });
}

NEXLIO_API int PumpLibraryTimers(void) {
    try {
        return platform::PumpThreadTimers();
    } catch (...) {
        return 0;
    }
}

NEXLIO_API int LibraryTimerDueMs(void) {
    const int64_t due = platform::NextThreadTimerDueMs();
    return due > INT32_MAX ? INT32_MAX : static_cast<int>(due);
}

}  // extern "C"
