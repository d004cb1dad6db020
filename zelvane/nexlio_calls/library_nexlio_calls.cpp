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
    : openHeatPower_(Lookup<VoidCall>("OpenHeatPower")),
      openFanPower_(Lookup<VoidCall>("OpenFanPower")),
      setPrinterServerPort_(Lookup<IntCall>("SetPrinterServerPort")),
      sendPrintAndCutFlag_(Lookup<IntCall>("SendCPPrintAndCutFlag")),
      addEpsonFileError_(Lookup<IntCall>("AddEpsonFileError")),
      adjustUsbDeviceIn_(Lookup<VoidCall>("AdjustUsbDeviceIn")),
      horzMotorLeft_(Lookup<VoidCall>("HorzMotorLeft")),
      horzMotorRight_(Lookup<VoidCall>("HorzMotorRight")),
      vertMotorUp_(Lookup<VoidCall>("VertMotorUp")),
      vertMotorDown_(Lookup<VoidCall>("VertMotorDown")),
      motorMoveStop_(Lookup<VoidCall>("MotorMoveStop")),
      resetMotorToZero_(Lookup<IntCall>("ResetMotorToZero")),
      getStepsCount_(Lookup<VoidCall>("GetStepsCount")),
      getMulseCount_(Lookup<VoidCall>("GetMulseCount")),
      sendCpPause_(Lookup<VoidCall>("SendCpPause")),
      sendCpResume_(Lookup<VoidCall>("SendCpResume")),
      sendCpCancel_(Lookup<VoidCall>("SendCpCancel")),
      setLibraryMessageCallback_(Lookup<SetCallbackCall>("SetLibraryMessageCallback")) {}

int LibraryNexlioCalls::GetCurrentFlag() {
    return ::GetCurrentFlag();
}
int LibraryNexlioCalls::IsJobPaused() {
    return ::IsJobPaused();
}
int LibraryNexlioCalls::OpenHeatPower() {
    return openHeatPower_ ? openHeatPower_() : 0;
}
int LibraryNexlioCalls::OpenFanPower() {
    return openFanPower_ ? openFanPower_() : 0;
}
int LibraryNexlioCalls::SetPrinterServerPort(int port) {
    return setPrinterServerPort_ ? setPrinterServerPort_(port) : 0;
}
int LibraryNexlioCalls::SendCPPrintAndCutFlag(int on) {
    return sendPrintAndCutFlag_ ? sendPrintAndCutFlag_(on) : 0;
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

int LibraryNexlioCalls::AdjustUsbDeviceIn() {
    return adjustUsbDeviceIn_ ? adjustUsbDeviceIn_() : 0;
}
int LibraryNexlioCalls::GetCurrentExtraFlag() {
    return ::GetCurrentExtraFlag();
}
int LibraryNexlioCalls::HorzMotorLeft() {
    return horzMotorLeft_ ? horzMotorLeft_() : 0;
}
int LibraryNexlioCalls::HorzMotorRight() {
    return horzMotorRight_ ? horzMotorRight_() : 0;
}
int LibraryNexlioCalls::VertMotorUp() {
    return vertMotorUp_ ? vertMotorUp_() : 0;
}
int LibraryNexlioCalls::VertMotorDown() {
    return vertMotorDown_ ? vertMotorDown_() : 0;
}
int LibraryNexlioCalls::MotorMoveStop() {
    return motorMoveStop_ ? motorMoveStop_() : 0;
}
int LibraryNexlioCalls::ResetMotorToZero(int ignored) {
    return resetMotorToZero_ ? resetMotorToZero_(ignored) : 0;
}
int LibraryNexlioCalls::GetStepsCount() {
    return getStepsCount_ ? getStepsCount_() : 0;
}
int LibraryNexlioCalls::GetMulseCount() {
    return getMulseCount_ ? getMulseCount_() : 0;
}
int LibraryNexlioCalls::SendCpPause() {
    return sendCpPause_ ? sendCpPause_() : 0;
}
int LibraryNexlioCalls::SendCpResume() {
    return sendCpResume_ ? sendCpResume_() : 0;
}
int LibraryNexlioCalls::SendCpCancel() {
    return sendCpCancel_ ? sendCpCancel_() : 0;
}
int LibraryNexlioCalls::PumpLibraryTimers() {
    return ::PumpLibraryTimers();
}
int LibraryNexlioCalls::LibraryTimerDueMs() {
    return ::LibraryTimerDueMs();
}
int LibraryNexlioCalls::SetLibraryMessageCallback(MessageCallback callback, void* context) {
    return setLibraryMessageCallback_ ? setLibraryMessageCallback_(callback, context) : 0;
}
bool LibraryNexlioCalls::Provides(const char* name) {
    return dlsym(RTLD_DEFAULT, name) != nullptr;
}

}  // namespace zelvane
