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
      cpInit_(Lookup<PairCall>("SendCpInit")),
      cpBegin_(Lookup<PairCall>("SendCpBegin")),
      cpCutUp_(Lookup<PairCall>("SendCPCutUp")),
      cpCutDown_(Lookup<PairCall>("SendCPCutDown")),
      cpEnd_(Lookup<PairCall>("SendCpEnd")),
      cpCancel_(Lookup<VoidCall>("SendCpCancel")) {}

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

int LibraryNexlioCalls::SendCpInit(int x, int y) {
    return cpInit_ ? cpInit_(x, y) : 0;
}
int LibraryNexlioCalls::SendCpBegin(int x, int y) {
    return cpBegin_ ? cpBegin_(x, y) : 0;
}
int LibraryNexlioCalls::SendCPCutUp(int x, int y) {
    return cpCutUp_ ? cpCutUp_(x, y) : 0;
}
int LibraryNexlioCalls::SendCPCutDown(int x, int y) {
    return cpCutDown_ ? cpCutDown_(x, y) : 0;
}
int LibraryNexlioCalls::SendCpEnd(int x, int y) {
    return cpEnd_ ? cpEnd_(x, y) : 0;
}
int LibraryNexlioCalls::SendCpCancel() {
    return cpCancel_ ? cpCancel_() : 0;
}
bool LibraryNexlioCalls::HasCutterExports() const {
    return cpInit_ && cpBegin_ && cpCutUp_ && cpCutDown_ && cpEnd_ && cpCancel_;
}

}  // namespace zelvane
