#include "zelvane/nexlio_calls/library_nexlio_calls.h"

#include <dlfcn.h>

#include "nexlio/api/nexlio.h"

namespace zelvane {

namespace {

template <typename Function>
Function Lookup(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

LibraryNexlioCalls::LibraryNexlioCalls()
    : addEpsonFileError_(Lookup<IntCall>("AddEpsonFileError")),
      setAutoCutPaper_(Lookup<VoidCall>("SetAutoCutPaper")),
      stateAdjustPicture_(Lookup<VoidCall>("ParamStateAdjustPicture")),
      headVertAdjustPicture_(Lookup<VoidCall>("ParamPrintHeaderVertAdjustPicture")),
      headVert2AdjustPicture_(Lookup<VoidCall>("ParamPrintHeaderVert2AdjustPicture")),
      tongHeadAdjustPicture_(Lookup<VoidCall>("ParamPrintTongHeadAdjustPicture")),
      geHeadAdjustPicture_(Lookup<VoidCall>("ParamPrintGeHeadAdjustPicture")),
      horzAdjustPicture_(Lookup<IntCall>("ParamHorzAdjustPicture")),
      vertAdjustPicture_(Lookup<VoidCall>("ParamVertAdjustPicture")),
      keziAdjustPicture_(Lookup<VoidCall>("ParamPrintKeziAdjustPicture")) {}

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
int LibraryNexlioCalls::SendCPPrintAndCutFlag(int on) {
    return ::SendCPPrintAndCutFlag(on);
}
int LibraryNexlioCalls::AddEpsonFileError(int bits) {
    return addEpsonFileError_ ? addEpsonFileError_(bits) : 0;
}
int LibraryNexlioCalls::SetEpsonVsdMode(int mode) {
    return ::SetEpsonVsdMode(mode);
}
int LibraryNexlioCalls::SetPrintColor(int colours) {
    return ::SetPrintColor(colours);
}
int LibraryNexlioCalls::SetColorBits(int bits) {
    return ::SetColorBits(bits);
}
int LibraryNexlioCalls::SetPrintDpi(int xDpi, int yDpi) {
    return ::SetPrintDpi(xDpi, yDpi);
}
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
int LibraryNexlioCalls::BeginPrint_TAVRIS(int filePrint, int vertTest, int setupArg, int reserved, int pct1,
                                          int pct2, int pct3, int pct4, int pct5, int pct6, int mirror,
                                          int keepRightBlank) {
    return ::BeginPrint_TAVRIS(filePrint, vertTest, setupArg, reserved, pct1, pct2, pct3, pct4, pct5, pct6,
                               mirror, keepRightBlank);
}
int LibraryNexlioCalls::SendALine_TAVRIS(unsigned char* line, int lineBytes, int ignored) {
    return ::SendALine_TAVRIS(line, lineBytes, ignored);
}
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
    return setAutoCutPaper_ ? setAutoCutPaper_() : 0;
}
int LibraryNexlioCalls::ParamStateAdjustPicture() {
    return stateAdjustPicture_ ? stateAdjustPicture_() : 0;
}
int LibraryNexlioCalls::ParamPrintHeaderVertAdjustPicture() {
    return headVertAdjustPicture_ ? headVertAdjustPicture_() : 0;
}
int LibraryNexlioCalls::ParamPrintHeaderVert2AdjustPicture() {
    return headVert2AdjustPicture_ ? headVert2AdjustPicture_() : 0;
}
int LibraryNexlioCalls::ParamPrintTongHeadAdjustPicture() {
    return tongHeadAdjustPicture_ ? tongHeadAdjustPicture_() : 0;
}
int LibraryNexlioCalls::ParamPrintGeHeadAdjustPicture() {
    return geHeadAdjustPicture_ ? geHeadAdjustPicture_() : 0;
}
int LibraryNexlioCalls::ParamHorzAdjustPicture(int printMode) {
    return horzAdjustPicture_ ? horzAdjustPicture_(printMode) : 0;
}
int LibraryNexlioCalls::ParamVertAdjustPicture() {
    return vertAdjustPicture_ ? vertAdjustPicture_() : 0;
}
int LibraryNexlioCalls::ParamPrintKeziAdjustPicture() {
    return keziAdjustPicture_ ? keziAdjustPicture_() : 0;
}
bool LibraryNexlioCalls::Provides(const char* name) {
    return dlsym(RTLD_DEFAULT, name) != nullptr;
}

}  // namespace zelvane
