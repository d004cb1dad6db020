// The calls of Nexlio that the job server and the interpreters make, as one small interface: the
// program forwards them to libnexlio, tests record them. Results as Nexlio gives them: 1 done, 0 refused.
#pragma once

namespace zelvane {

class NexlioCalls {
  public:
    virtual ~NexlioCalls() = default;

    // State words, device power and the panel.
    virtual int GetCurrentFlag() = 0;
    virtual int IsJobPaused() = 0;
    virtual int OpenHeatPower() = 0;
    virtual int OpenFanPower() = 0;
    virtual int SetPrinterServerPort(int port) = 0;
    virtual int SendCPPrintAndCutFlag(int on) = 0;
    virtual int AddEpsonFileError(int bits) = 0;

    // Job set-up, in the order a job makes them.
    virtual int SetEpsonVsdMode(int mode) = 0;
    virtual int SetPrintColor(int colours) = 0;
    virtual int SetColorBits(int bits) = 0;
    virtual int SetPrintDpi(int xDpi, int yDpi) = 0;
    virtual int SetPageSize(int width, int lines) = 0;
    virtual int SetSpotColor1Setting(int setting) = 0;
    virtual int SetSpotColor2Setting(int setting) = 0;
    virtual int SetSpotColor3Setting(int setting) = 0;
    virtual int SetSpotColor4Setting(int setting) = 0;

    // The host-stream job. The line call may change the caller's buffer (disabled channels zeroed).
    virtual int BeginPrint_TAVRIS(int filePrint, int vertTest, int setupArg, int reserved, int pct1, int pct2,
                                  int pct3, int pct4, int pct5, int pct6, int mirror, int keepRightBlank) = 0;
    virtual int SendALine_TAVRIS(unsigned char* line, int lineBytes, int ignored) = 0;
    virtual int EndPrint_TAVRIS(int cancel, int noFlush) = 0;

    // From the user-interface thread.
    virtual int PausePrint() = 0;
    virtual int ResumePrint() = 0;
    virtual int CancelPrint(int ignored) = 0;

    // The cutter job: init, begin, the knife moves and the end take two numbers each (x, y for the moves);
    // the cancel ends an open cutter job (0 without one).
    virtual int SendCpInit(int x, int y) = 0;
    virtual int SendCpBegin(int x, int y) = 0;
    virtual int SendCPCutUp(int x, int y) = 0;
    virtual int SendCPCutDown(int x, int y) = 0;
    virtual int SendCpEnd(int x, int y) = 0;
    virtual int SendCpCancel() = 0;

    // The frame's calls (device check, jogs, cutter pause, the library's timers and boxes). Those the
    // job server never makes answer 0 by default, so that stand-ins need not know them.
    virtual int AdjustUsbDeviceIn() { return 0; }
    virtual int GetCurrentExtraFlag() { return 0; }
    virtual int HorzMotorLeft() { return 0; }
    virtual int HorzMotorRight() { return 0; }
    virtual int VertMotorUp() { return 0; }
    virtual int VertMotorDown() { return 0; }
    virtual int MotorMoveStop() { return 0; }
    virtual int ResetMotorToZero(int /*ignored*/) { return 0; }
    virtual int GetStepsCount() { return 0; }
    virtual int GetMulseCount() { return 0; }
    virtual int SendCpPause() { return 0; }
    virtual int SendCpResume() { return 0; }
    virtual int PumpLibraryTimers() { return 0; }
    // Milliseconds until the library's next timer on this thread is due, -1 for none.
    virtual int LibraryTimerDueMs() { return -1; }
    // The presenter of the library's message boxes: (context, text, caption, buttons) -> answer, with
    // buttons 0 OK, 1 OK/Cancel, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel and answers 1 OK, 2 Cancel,
    // 4 Retry, 6 Yes, 7 No. Installed from the thread that pumps the library's timers.
    using MessageCallback = int (*)(void* context, const char* text, const char* caption, int buttons);
    virtual int SetLibraryMessageCallback(MessageCallback /*callback*/, void* /*context*/) { return 0; }

    // The engineer's calls: head cleaning with its progress, the media edges, the carriage travel, the
    // feed-encoder calibrations, the automatic cut and the adjustment pictures (which print a whole job
    // on the calling thread).
    virtual int BeginClearProgress() { return 0; }
    virtual int PrintHeadClearBeginOrReturn() { return 0; }
    virtual int GetAdjustPaperDown(int* /*left*/, int* /*right*/) { return 0; }
    virtual int TestPrinterLength() { return 0; }
    virtual int VertDpiTestBegin(int* /*counts*/) { return 0; }
    virtual int CountVertDpi(double /*distanceMm*/, int /*counts*/) { return 0; }
    virtual int GetVertMotorSystemData(int* /*steps*/, int* /*counts*/) { return 0; }
    virtual int AutoAdjustVertOneStepLength() { return 0; }
    virtual int SetAutoCutPaper() { return 0; }
    virtual int ParamStateAdjustPicture() { return 0; }
    virtual int ParamPrintHeaderVertAdjustPicture() { return 0; }
    virtual int ParamPrintHeaderVert2AdjustPicture() { return 0; }
    virtual int ParamPrintTongHeadAdjustPicture() { return 0; }
    virtual int ParamPrintGeHeadAdjustPicture() { return 0; }
    virtual int ParamHorzAdjustPicture(int /*printMode*/) { return 0; }
    virtual int ParamVertAdjustPicture() { return 0; }
    virtual int ParamPrintKeziAdjustPicture() { return 0; }

    // Whether the library provides the export `name` (a call whose export is missing does nothing).
    virtual bool Provides(const char* /*name*/) { return true; }
};

}  // namespace zelvane
