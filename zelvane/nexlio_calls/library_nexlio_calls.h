// The Nexlio calls as the program makes them: straight into libnexlio.
#pragma once

#include "zelvane/nexlio_calls/nexlio_calls.h"

namespace zelvane {

// Overrides every call of the NexlioCalls interface, including those for which the base class
// answers a default such as 0, so code that holds a NexlioCalls reference reaches this class
// whichever call it makes. The class has no data members; what a job has set up between two calls
// is not kept in it. Callers therefore keep the order themselves: the set-up calls, then
// BeginPrint_TAVRIS, one SendALine_TAVRIS after another and EndPrint_TAVRIS.
class LibraryNexlioCalls : public NexlioCalls {
  public:
    LibraryNexlioCalls();

    int GetCurrentFlag() override;
    int IsJobPaused() override;
    int OpenHeatPower() override;
    int OpenFanPower() override;
    int SetPrinterServerPort(int port) override;
    int SendCPPrintAndCutFlag(int on) override;
    int AddEpsonFileError(int bits) override;
    int SetEpsonVsdMode(int mode) override;
    int SetPrintColor(int colours) override;
    int SetColorBits(int bits) override;
    int SetPrintDpi(int xDpi, int yDpi) override;
    int SetPageSize(int width, int lines) override;
    int SetSpotColor1Setting(int setting) override;
    int SetSpotColor2Setting(int setting) override;
    int SetSpotColor3Setting(int setting) override;
    int SetSpotColor4Setting(int setting) override;
    int BeginPrint_TAVRIS(int filePrint, int vertTest, int setupArg, int reserved, int pct1, int pct2,
                          int pct3, int pct4, int pct5, int pct6, int mirror, int keepRightBlank) override;
    // The buffer is not const, since disabled channels may be zeroed in it; a caller that needs
    // the line again keeps its own copy.
    int SendALine_TAVRIS(unsigned char* line, int lineBytes, int ignored) override;
    int EndPrint_TAVRIS(int cancel, int noFlush) override;
    int PausePrint() override;
    int ResumePrint() override;
    int CancelPrint(int ignored) override;
    int SendCpInit(int x, int y) override;
    int SendCpBegin(int x, int y) override;
    int SendCPCutUp(int x, int y) override;
    int SendCPCutDown(int x, int y) override;
    int SendCpEnd(int x, int y) override;
    int SendCpCancel() override;
    int AdjustUsbDeviceIn() override;
    int GetCurrentExtraFlag() override;
    int HorzMotorLeft() override;
    int HorzMotorRight() override;
    int VertMotorUp() override;
    int VertMotorDown() override;
    int MotorMoveStop() override;
    int ResetMotorToZero(int ignored) override;
    int GetStepsCount() override;
    int GetMulseCount() override;
    int SendCpPause() override;
    int SendCpResume() override;
    int PumpLibraryTimers() override;
    // A wait loop must test for -1 (no timer) before using the answer as a timeout.
    int LibraryTimerDueMs() override;
    // The callback is a plain function pointer, so its state travels through `context`, which must
    // stay valid while the callback is installed.
    int SetLibraryMessageCallback(MessageCallback callback, void* context) override;
    int BeginClearProgress() override;
    int PrintHeadClearBeginOrReturn() override;
    int GetAdjustPaperDown(int* left, int* right) override;
    int TestPrinterLength() override;
    int VertDpiTestBegin(int* counts) override;
    int CountVertDpi(double distanceMm, int counts) override;
    int GetVertMotorSystemData(int* steps, int* counts) override;
    int AutoAdjustVertOneStepLength() override;
    int SetAutoCutPaper() override;
    int ParamStateAdjustPicture() override;
    int ParamPrintHeaderVertAdjustPicture() override;
    int ParamPrintHeaderVert2AdjustPicture() override;
    int ParamPrintTongHeadAdjustPicture() override;
    int ParamPrintGeHeadAdjustPicture() override;
    int ParamHorzAdjustPicture(int printMode) override;
    int ParamVertAdjustPicture() override;
    int ParamPrintKeziAdjustPicture() override;
    // Lets a caller find out by name, before the call, that an export is missing.
    bool Provides(const char* name) override;
};

}  // namespace zelvane
