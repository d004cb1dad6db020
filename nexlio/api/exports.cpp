// The exported functions of nexlio.h: each works on the attached library instance and lets no
// exception out.
#include "nexlio/api/library.h"
#include "nexlio/api/nexlio.h"
#include "nexlio/api/print_job.h"

namespace {

using nexlio::Library;

// Runs body(library) on the attached instance; `fallback` when there is none or the body throws.
template <class Body>
int Call(int fallback, Body&& body) noexcept {
    try {
        Library* library = Library::Current();
        return library ? body(*library) : fallback;
    } catch (...) {
        return fallback;
    }
}

}  // namespace

extern "C" {

// ---- State words and job globals

NEXLIO_API int GetCurrentFlag(void) {
    // Without a library the printer counts as not connected, so no host sends a job.
    return Call(nexlio::FlagNotConnected, [](Library& l) { return static_cast<int>(l.words().Current()); });
}

NEXLIO_API int GetCurrentExtraFlag(void) {
    return Call(0, [](Library& l) { return static_cast<int>(l.words().Extra()); });
}

NEXLIO_API int IsJobPaused(void) {
    return Call(0, [](Library& l) { return l.globals().jobPausedFlag.load(); });
}

NEXLIO_API int SetJobPaused(int paused) {
    return Call(0, [paused](Library& l) {
        l.globals().jobPausedFlag = paused;
        return 1;
    });
}

// ---- Print-job set-up

NEXLIO_API int SetEpsonVsdMode(int mode) {
    return Call(0, [=](Library& l) { return l.job().SetEpsonVsdMode(mode); });
}

NEXLIO_API int SetPrintColor(int colours) {
    return Call(0, [=](Library& l) { return l.job().SetPrintColor(colours); });
}

NEXLIO_API int SetColorBits(int bits) {
    return Call(0, [=](Library& l) { return l.job().SetColorBits(bits); });
}

NEXLIO_API int SetPrintDpi(int xDpi, int yDpi) {
    return Call(0, [=](Library& l) { return l.job().SetPrintDpi(xDpi, yDpi); });
}

NEXLIO_API int SetPageSize(int width, int lines) {
    return Call(0, [=](Library& l) { return l.job().SetPageSize(width, lines); });
}

NEXLIO_API int SetSpotColor1Setting(int setting) {
    return Call(0, [=](Library& l) { return l.job().SetSpotColorSetting(0, setting); });
}

NEXLIO_API int SetSpotColor2Setting(int setting) {
    return Call(0, [=](Library& l) { return l.job().SetSpotColorSetting(1, setting); });
}

NEXLIO_API int SetSpotColor3Setting(int setting) {
    return Call(0, [=](Library& l) { return l.job().SetSpotColorSetting(2, setting); });
}

NEXLIO_API int SetSpotColor4Setting(int setting) {
    return Call(0, [=](Library& l) { return l.job().SetSpotColorSetting(3, setting); });
}

NEXLIO_API int SetEpsonPrintMode(int mode) {
    return Call(0, [=](Library& l) { return l.job().SetEpsonPrintMode(mode); });
}

NEXLIO_API int SetPrint4PassMode(int mode, int value) {
    return Call(0, [=](Library& l) { return l.job().SetPrint4PassMode(mode, value); });
}

NEXLIO_API int SetShuangAdjustPrint(int on) {
    return Call(0, [=](Library& l) { return l.job().SetShuangAdjustPrint(on); });
}

NEXLIO_API int SetDpiDivisor(int divisor) {
    return Call(0, [=](Library& l) { return l.job().SetDpiDivisor(divisor); });
}

NEXLIO_API int AdjustPrintHeaderNum(int) {
    return 1;
}

// ---- Print job

NEXLIO_API int BeginPrint(int filePrint, int vertTest, int setupArg, int, int pct1, int pct2, int pct3,
                          int pct4, int pct5, int pct6, int mirror, int keepRightBlank) {
    nexlio::BeginPrintArgs args;
    args.filePrint = filePrint;
    args.vertTest = vertTest;
    args.setupArg = setupArg;
    args.percent = {pct1, pct2, pct3, pct4, pct5, pct6};
    args.mirror = mirror;
    args.keepRightBlank = keepRightBlank;
    return Call(0, [&](Library& l) { return l.job().BeginPrint(args); });
}

NEXLIO_API int SendALine(const unsigned char* line, int lineBytes, int) {
    return Call(0, [=](Library& l) { return l.job().SendALine(line, lineBytes); });
}

NEXLIO_API int EndPrint(int cancel, int noFlush) {
    return Call(0, [=](Library& l) { return l.job().EndPrint(cancel, noFlush); });
}

}  // extern "C"
