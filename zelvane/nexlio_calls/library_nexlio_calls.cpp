/*
 * Forwards calls made through the NexlioCalls interface to the global functions of the same names
 * in the Nexlio library, so that callers such as CEscpInterpreter depend on the interface alone.
 * Arguments and results pass through unchanged, except in SendCpBegin, which drops its two. No
 * state, locking or error handling is added here: the order of calls is up to the caller, and so
 * is reading the results. Provides stands apart, asking the dynamic linker whether a name exists,
 * and no forwarder consults it.
 */
#include "zelvane/nexlio_calls/library_nexlio_calls.h"

#include <dlfcn.h>

#include "nexlio/api/nexlio.h"

namespace zelvane {

LibraryNexlioCalls::LibraryNexlioCalls() = default;

// The leading :: matters here and in the methods below: inside the class the plain name finds the
// method itself, so without it this call would recurse without end.
int LibraryNexlioCalls::GetCurrentFlag() {
    return ::GetCurrentFlag();
}
int LibraryNexlioCalls::IsJobPaused() {
    return ::IsJobPaused();
}
int LibraryNexlioCalls::OpenHeatPower() {
    return ::OpenHeatPower();
}
int LibraryNexlioCalls::OpenFanPower() {
    return ::OpenFanPower();
}
int LibraryNexlioCalls::SetPrinterServerPort(int port) {
    return ::SetPrinterServerPort(port);
}
// EscpDetect calls this with 0 as soon as a block begins with 0x11, before any job is started, and
// does not look at the result.
int LibraryNexlioCalls::SendCPPrintAndCutFlag(int on) {
    return ::SendCPPrintAndCutFlag(on);
}
int LibraryNexlioCalls::AddEpsonFileError(int bits) {
    return ::AddEpsonFileError(bits);
}
// First in the && chain of StartJob: a 0 from this or a later setter skips the remaining calls,
// BeginPrint_TAVRIS among them, and ends in JobErrorStartRefused.
int LibraryNexlioCalls::SetEpsonVsdMode(int mode) {
    return ::SetEpsonVsdMode(mode);
}
int LibraryNexlioCalls::SetPrintColor(int colours) {
    return ::SetPrintColor(colours);
}
// The interpreter passes a code, not a bit count: 0 for one-bit rows and 2 for two-bit ones.
int LibraryNexlioCalls::SetColorBits(int bits) {
    return ::SetColorBits(bits);
}
int LibraryNexlioCalls::SetPrintDpi(int xDpi, int yDpi) {
    return ::SetPrintDpi(xDpi, yDpi);
}
// For two-bit jobs the interpreter has already doubled the width: a page 1000 dots wide arrives as
// 2000.
int LibraryNexlioCalls::SetPageSize(int width, int lines) {
    return ::SetPageSize(width, lines);
}
int LibraryNexlioCalls::SetSpotColor1Setting(int setting) {
    return ::SetSpotColor1Setting(setting);
}
int LibraryNexlioCalls::SetSpotColor2Setting(int setting) {
    return ::SetSpotColor2Setting(setting);
}
int LibraryNexlioCalls::SetSpotColor3Setting(int setting) {
    return ::SetSpotColor3Setting(setting);
}
int LibraryNexlioCalls::SetSpotColor4Setting(int setting) {
    return ::SetSpotColor4Setting(setting);
}
// All twelve arguments are ints, so two swapped ones would still compile; keep the order the same
// as in the library call. The interpreter passes three zeros, seven values of 100 from reserved to
// pct6, then two zeros.
int LibraryNexlioCalls::BeginPrint_TAVRIS(int filePrint, int vertTest, int setupArg, int reserved, int pct1,
                                          int pct2, int pct3, int pct4, int pct5, int pct6, int mirror,
                                          int keepRightBlank) {
    return ::BeginPrint_TAVRIS(filePrint, vertTest, setupArg, reserved, pct1, pct2, pct3, pct4, pct5, pct6,
                               mirror, keepRightBlank);
}
// The line holds the slots of all colours one after another. At 1000 one-bit dots a slot takes
// (1000 + 31) / 32 * 4 = 128 bytes, so eight colours make lineBytes 1024. The interpreter clears
// and reuses this buffer as soon as the call returns, and takes 0 as a refusal.
int LibraryNexlioCalls::SendALine_TAVRIS(unsigned char* line, int lineBytes, int ignored) {
    return ::SendALine_TAVRIS(line, lineBytes, ignored);
}
// The interpreter sets both flags alike: 0, 0 for a complete job and 1, 1 for a cancelled one. It
// counts a 0 result as a refused end only when the job was complete and its padding went through.
int LibraryNexlioCalls::EndPrint_TAVRIS(int cancel, int noFlush) {
    return ::EndPrint_TAVRIS(cancel, noFlush);
}
int LibraryNexlioCalls::PausePrint() {
    return ::PausePrint();
}
int LibraryNexlioCalls::ResumePrint() {
    return ::ResumePrint();
}
int LibraryNexlioCalls::CancelPrint(int ignored) {
    return ::CancelPrint(ignored);
}

int LibraryNexlioCalls::SendCpInit(int x, int y) {
    return ::SendCpInit(x, y);
}
// The parameters are unnamed because the library function takes none; whatever position the caller
// gives has no effect.
int LibraryNexlioCalls::SendCpBegin(int, int) {
    return ::SendCpBegin();
}
int LibraryNexlioCalls::SendCPCutUp(int x, int y) {
    return ::SendCPCutUp(x, y);
}
int LibraryNexlioCalls::SendCPCutDown(int x, int y) {
    return ::SendCPCutDown(x, y);
}
int LibraryNexlioCalls::SendCpEnd(int x, int y) {
    return ::SendCpEnd(x, y);
}
int LibraryNexlioCalls::SendCpCancel() {
    return ::SendCpCancel();
}
int LibraryNexlioCalls::AdjustUsbDeviceIn() {
    return ::AdjustUsbDeviceIn();
}
int LibraryNexlioCalls::GetCurrentExtraFlag() {
    return ::GetCurrentExtraFlag();
}
int LibraryNexlioCalls::HorzMotorLeft() {
    return ::HorzMotorLeft();
}
int LibraryNexlioCalls::HorzMotorRight() {
    return ::HorzMotorRight();
}
int LibraryNexlioCalls::VertMotorUp() {
    return ::VertMotorUp();
}
int LibraryNexlioCalls::VertMotorDown() {
    return ::VertMotorDown();
}
int LibraryNexlioCalls::MotorMoveStop() {
    return ::MotorMoveStop();
}
int LibraryNexlioCalls::ResetMotorToZero(int ignored) {
    return ::ResetMotorToZero(ignored);
}
int LibraryNexlioCalls::GetStepsCount() {
    return ::GetStepsCount();
}
int LibraryNexlioCalls::GetMulseCount() {
    return ::GetMulseCount();
}
int LibraryNexlioCalls::SendCpPause() {
    return ::SendCpPause();
}
int LibraryNexlioCalls::SendCpResume() {
    return ::SendCpResume();
}
int LibraryNexlioCalls::PumpLibraryTimers() {
    return ::PumpLibraryTimers();
}
int LibraryNexlioCalls::LibraryTimerDueMs() {
    return ::LibraryTimerDueMs();
}
// The callback and its context are handed on as they are and not kept here, so this method does
// nothing to keep the context alive.
int LibraryNexlioCalls::SetLibraryMessageCallback(MessageCallback callback, void* context) {
    return ::SetLibraryMessageCallback(callback, context);
}
int LibraryNexlioCalls::BeginClearProgress() {
    return ::BeginClearProgress();
}
int LibraryNexlioCalls::PrintHeadClearBeginOrReturn() {
    return ::PrintHeadClearBeginOrReturn();
}
int LibraryNexlioCalls::GetAdjustPaperDown(int* left, int* right) {
    return ::GetAdjustPaperDown(left, right);
}
int LibraryNexlioCalls::TestPrinterLength() {
    return ::TestPrinterLength();
}
int LibraryNexlioCalls::VertDpiTestBegin(int* counts) {
    return ::VertDpiTestBegin(counts);
}
int LibraryNexlioCalls::CountVertDpi(double distanceMm, int counts) {
    return ::CountVertDpi(distanceMm, counts);
}
int LibraryNexlioCalls::GetVertMotorSystemData(int* steps, int* counts) {
    return ::GetVertMotorSystemData(steps, counts);
}
int LibraryNexlioCalls::AutoAdjustVertOneStepLength() {
    return ::AutoAdjustVertOneStepLength();
}
int LibraryNexlioCalls::SetAutoCutPaper() {
    return ::SetAutoCutPaper();
}
int LibraryNexlioCalls::ParamStateAdjustPicture() {
    return ::ParamStateAdjustPicture();
}
int LibraryNexlioCalls::ParamPrintHeaderVertAdjustPicture() {
    return ::ParamPrintHeaderVertAdjustPicture();
}
int LibraryNexlioCalls::ParamPrintHeaderVert2AdjustPicture() {
    return ::ParamPrintHeaderVert2AdjustPicture();
}
int LibraryNexlioCalls::ParamPrintTongHeadAdjustPicture() {
    return ::ParamPrintTongHeadAdjustPicture();
}
int LibraryNexlioCalls::ParamPrintGeHeadAdjustPicture() {
    return ::ParamPrintGeHeadAdjustPicture();
}
int LibraryNexlioCalls::ParamHorzAdjustPicture(int printMode) {
    return ::ParamHorzAdjustPicture(printMode);
}
int LibraryNexlioCalls::ParamVertAdjustPicture() {
    return ::ParamVertAdjustPicture();
}
int LibraryNexlioCalls::ParamPrintKeziAdjustPicture() {
    return ::ParamPrintKeziAdjustPicture();
}
// Searches the global symbol scope of the running process by exact symbol name. A function with
// C++ linkage is found only under its mangled name, and one in a library loaded with RTLD_LOCAL is
// not found this way.
bool LibraryNexlioCalls::Provides(const char* name) {
    return dlsym(RTLD_DEFAULT, name) != nullptr;
}

}  // namespace zelvane
