// The Nexlio calls of the front-panel keys, as one small interface: the program forwards them to
// libnexlio, tests record them. The menu and panel exports go through one call with the export named.
#pragma once

namespace zelvane {

// The exports that a key calls, by name.
#define ZELVANE_PANEL_CALLS(X)       \
    X(SetEpsonPrintQuality)          \
    X(SetEpsonPrintQualityLeft)      \
    X(SetEpsonPrintQualityRight)     \
    X(SetEpsonPrintQualityUp)        \
    X(SetEpsonPrintQualityDown)      \
    X(SetEpsonPrintQualityEnter)     \
    X(SetEpsonClearMenu)             \
    X(SetEpsonClearMenuLeft)         \
    X(SetEpsonClearMenuRight)        \
    X(SetEpsonClearMenuUp)           \
    X(SetEpsonClearMenuDown)         \
    X(SetEpsonClearMenuEnter)        \
    X(SetEpsonPrintMenu)             \
    X(SetEpsonPrintMenuLeft)         \
    X(SetEpsonPrintMenuRight)        \
    X(SetEpsonPrintMenuUp)           \
    X(SetEpsonPrintMenuDown)         \
    X(SetEpsonPrintMenuEnter)        \
    X(SetEpsonMenu)                  \
    X(SetEpsonMenuLeft)              \
    X(SetEpsonMenuRight)             \
    X(SetEpsonMenuUp)                \
    X(SetEpsonMenuDown)              \
    X(SetEpsonMenuEnter)             \
    X(SetEpsonCloseMachineMenu)      \
    X(SetEpsonCloseMachineMenuLeft)  \
    X(SetEpsonCloseMachineMenuRight) \
    X(SetEpsonCloseMachineMenuEnter) \
    X(SetEpsonTestPaperErrorCancel)  \
    X(DelEpsonFileError)             \
    X(SetEpsonBeginPrintPos)         \
    X(SetMarviskEpsonBeginKey)       \
    X(SetEpsonMotorToZero)           \
    X(SetEpsonFlashBegin)            \
    X(SetEpsonCoverDownFlag)         \
    X(SetEpsonPushPaperDownFlag)     \
    X(SetEpsonAfterPaperDownFlag)

enum class PanelCall {
#define ZELVANE_PANEL_CALL_ENUM(name) name,
    ZELVANE_PANEL_CALLS(ZELVANE_PANEL_CALL_ENUM)
#undef ZELVANE_PANEL_CALL_ENUM
};

// The export's name, for messages and test output.
const char* PanelCallName(PanelCall call);

class PanelCalls {
  public:
    virtual ~PanelCalls() = default;

    virtual int GetCurrentFlag() = 0;
    virtual int GetCurrentExtraFlag() = 0;
    virtual int GetKeyDown() = 0;
    virtual int GetStepsCount() = 0;
    virtual int GetWaitTimeToFlash() = 0;  // ticks of 100 ms
    virtual int GetFanCloseTime() = 0;     // ticks of 100 ms
    // The export `call`; `arg` goes to those that take one and is ignored by the others.
    virtual int Call(PanelCall call, int arg) = 0;
};

}  // namespace zelvane
