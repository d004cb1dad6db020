// The exported functions of nexlio.h: each works on the attached library instance and lets no
// exception out; a refusal says why on standard error.
#include "nexlio/api/export_call.h"
#include "nexlio/api/nexlio.h"
#include "nexlio/api/print_job.h"

namespace {

using nexlio::CallExport;
using nexlio::CallRefusable;
using nexlio::Library;

}  // namespace

extern "C" {

// ---- State words and job globals

NEXLIO_API int GetCurrentFlag(void) {
    // Without a library the printer counts as not connected, so no host sends a job.
    return CallExport(nexlio::FlagNotConnected,
                      [](Library& l) { return static_cast<int>(l.words().Current()); });
}

// The extra word can be 0 in normal use, so 0 is no refusal here: the call goes through
// CallExport, which prints nothing, and a missing library looks the same as an empty word.
NEXLIO_API int GetCurrentExtraFlag(void) {
    return CallExport(0, [](Library& l) { return static_cast<int>(l.words().Extra()); });
}

// Reads the flag that SetJobPaused stores. A 0 covers both "not paused" and "no library", and
// neither is reported.
NEXLIO_API int IsJobPaused(void) {
    return CallExport(0, [](Library& l) { return l.globals().jobPausedFlag.load(); });
}

NEXLIO_API int SetJobPaused(int paused) {
    // Only stores the flag; nothing here waits for the job to react. The body answers 1 whatever
    // `paused` is, so clearing the pause with 0 counts as done, and a 0 from this export means no
    // library or an exception.
    return CallRefusable("SetJobPaused", [paused](Library& l) {
        l.globals().jobPausedFlag = paused;
        return 1;
    });
}

// ---- Print-job set-up

NEXLIO_API int SetEpsonVsdMode(int mode) {
    // The job's own answer passes through, here and in the set-up calls below. A 0 counts as a
    // refusal, which CallRefusable reports under the quoted name unless it was expected, so keep
    // that name equal to the export's.
    return CallRefusable("SetEpsonVsdMode", [=](Library& l) { return l.job().SetEpsonVsdMode(mode); });
}

NEXLIO_API int SetPrintColor(int colours) {
    return CallRefusable("SetPrintColor", [=](Library& l) { return l.job().SetPrintColor(colours); });
}

NEXLIO_API int SetColorBits(int bits) {
    return CallRefusable("SetColorBits", [=](Library& l) { return l.job().SetColorBits(bits); });
}

NEXLIO_API int SetPrintDpi(int xDpi, int yDpi) {
    return CallRefusable("SetPrintDpi", [=](Library& l) { return l.job().SetPrintDpi(xDpi, yDpi); });
}

NEXLIO_API int SetPageSize(int width, int lines) {
    return CallRefusable("SetPageSize", [=](Library& l) { return l.job().SetPageSize(width, lines); });
}

NEXLIO_API int SetSpotColor1Setting(int setting) {
    // The exports count spot colours from 1 and the job from 0: this one passes index 0, and
    // SetSpotColor4Setting passes 3.
    return CallRefusable("SetSpotColor1Setting",
                         [=](Library& l) { return l.job().SetSpotColorSetting(0, setting); });
}

NEXLIO_API int SetSpotColor2Setting(int setting) {
    return CallRefusable("SetSpotColor2Setting",
                         [=](Library& l) { return l.job().SetSpotColorSetting(1, setting); });
}

NEXLIO_API int SetSpotColor3Setting(int setting) {
    return CallRefusable("SetSpotColor3Setting",
                         [=](Library& l) { return l.job().SetSpotColorSetting(2, setting); });
}

NEXLIO_API int SetSpotColor4Setting(int setting) {
    return CallRefusable("SetSpotColor4Setting",
                         [=](Library& l) { return l.job().SetSpotColorSetting(3, setting); });
}

NEXLIO_API int SetEpsonPrintMode(int mode) {
    return CallRefusable("SetEpsonPrintMode", [=](Library& l) { return l.job().SetEpsonPrintMode(mode); });
}

NEXLIO_API int SetPrint4PassMode(int mode, int value) {
    return CallRefusable("SetPrint4PassMode",
                         [=](Library& l) { return l.job().SetPrint4PassMode(mode, value); });
}

NEXLIO_API int SetShuangAdjustPrint(int on) {
    return CallRefusable("SetShuangAdjustPrint",
                         [=](Library& l) { return l.job().SetShuangAdjustPrint(on); });
}

NEXLIO_API int SetDpiDivisor(int divisor) {
    return CallRefusable("SetDpiDivisor", [=](Library& l) { return l.job().SetDpiDivisor(divisor); });
}

// Ignores its argument and touches no library state, so it answers 1 even when there is no library
// instance.
NEXLIO_API int AdjustPrintHeaderNum(int) {
    return 1;
}

// ---- Print job

NEXLIO_API int BeginPrint(int filePrint, int vertTest, int setupArg, int, int pct1, int pct2, int pct3,
                          int pct4, int pct5, int pct6, int mirror, int keepRightBlank) {
    // The unnamed fourth argument is not passed on. It has to stay in the signature all the same,
    // since removing it would shift the percentages and the two switches after it for existing
    // callers.
    nexlio::BeginPrintArgs args;
    args.filePrint = filePrint;
    args.vertTest = vertTest;
    args.setupArg = setupArg;
    args.percent = {pct1, pct2, pct3, pct4, pct5, pct6};
    args.mirror = mirror;
    args.keepRightBlank = keepRightBlank;
    // Capturing `args` by reference is enough, because the body runs before CallRefusable returns.
    return CallRefusable("BeginPrint", [&](Library& l) { return l.job().BeginPrint(args); });
}

NEXLIO_API int SendALine(const unsigned char* line, int lineBytes, int) {
    // Only the pointer is captured, so the job is handed the host's own buffer, which must stay
    // valid for the length of the call. The last argument is ignored.
    return CallRefusable("SendALine", [=](Library& l) { return l.job().SendALine(line, lineBytes); });
}

NEXLIO_API int EndPrint(int cancel, int noFlush) {
    return CallRefusable("EndPrint", [=](Library& l) {
        const int result = l.job().EndPrint(cancel, noFlush);
        // CallRefusable clears the reason before the body runs, so a 0 from the job gets one noted
        // here. An exception skips this line and is reported as an internal error instead.
        if (result == 0) nexlio::NoteRefusal("the job controller did not end the job");
        return result;
    });
}

}  // extern "C"
