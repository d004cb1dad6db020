// The exports of head cleaning, its progress display and the ink fill. Each works on the attached
// library instance and lets no exception out; a refusal says why on standard error.
#include "nexlio/api/cleaning.h"
#include "nexlio/api/export_call.h"
#include "nexlio/api/nexlio.h"

namespace {

using nexlio::CallExport;
using nexlio::CallRefusable;
using nexlio::Library;

}  // namespace

extern "C" {

// The three single steps take no claim, so the caller must keep them in order: begin, over,
// return.
NEXLIO_API int PrintHeadClearBegin(void) {
    return CallRefusable("PrintHeadClearBegin", [](Library& l) { return l.cleaning().ClearBegin(); });
}

NEXLIO_API int PrintHeadClearOver(void) {
    return CallRefusable("PrintHeadClearOver", [](Library& l) { return l.cleaning().ClearOver(); });
}

NEXLIO_API int PrintHeadClearReturn(void) {
    return CallRefusable("PrintHeadClearReturn", [](Library& l) { return l.cleaning().ClearReturn(); });
}

// Runs on the caller's thread and comes back only after the carriage's return command.
NEXLIO_API int PrintHeadClearBeginOrReturn(void) {
    return CallRefusable("PrintHeadClearBeginOrReturn",
                         [](Library& l) { return l.cleaning().BeginOrReturn(); });
}

// Also blocks the caller, for the record's sleeps as well, and sets no handshake events, so a
// progress timer does not follow it.
NEXLIO_API int PrintHeadClearBeginOrReturn2(void) {
    return CallRefusable("PrintHeadClearBeginOrReturn2",
                         [](Library& l) { return l.cleaning().BeginOrReturn2(); });
}

// Only arms the display: the percentage stays at 0 until some whole cleaning signals its begin.
NEXLIO_API int BeginClearProgress(void) {
    return CallRefusable("BeginClearProgress", [](Library& l) { return l.cleaning().BeginClearProgress(); });
}

NEXLIO_API int SetEpsonFlashBegin(void) {
    return CallRefusable("SetEpsonFlashBegin", [](Library& l) { return l.cleaning().SetEpsonFlashBegin(); });
}

// Reads the record alone, so the library argument goes unused.
NEXLIO_API int GetWaitTimeToFlash(void) {
    return CallExport(0, [](Library&) { return nexlio::HeadCleaning::GetWaitTimeToFlash(); });
}

NEXLIO_API int PrintHeadInkFillBegin(void) {
    return CallRefusable("PrintHeadInkFillBegin", [](Library& l) { return l.cleaning().InkFillBegin(); });
}

// Returns once the closing cleaning has been started on its thread, without waiting for it to
// finish.
NEXLIO_API int PrintHeadInkFillEnd(void) {
    return CallRefusable("PrintHeadInkFillEnd", [](Library& l) { return l.cleaning().InkFillEnd(); });
}

}  // extern "C"
