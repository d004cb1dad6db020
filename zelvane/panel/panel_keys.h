// The front-panel key dispatcher: a key code and the two state words give the list of things to do,
// Nexlio's menu and panel exports or the frame's own commands; a poll makes three codes of its own from
// idle counters. Plain C++: the frame carries the commands out and calls the poll on its tick.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "zelvane/panel/panel_calls.h"

namespace zelvane {

// Codes of `PanelKeyCode` that act.
enum PanelKey : int {
    kKeyQuality = 1,
    kKeyStop = 2,
    kKeyCleaning = 3,
    kKeyPause = 4,
    kKeyCut = 5,
    kKeyOrigin = 6,
    kKeyLeft = 7,
    kKeyRight = 8,
    kKeyUp = 9,
    kKeyDown = 10,
    kKeyMenu = 11,
    kKeyEnter = 12,
    kKeyStopMovement = 15,
    kKeyFlash = 17,
    kKeyFanIdle = 18,
    kKeyCoverOpen = 129,
    kKeyCoverClosed = 130,
    kKeyLeverOpen = 131,
    kKeyLeverClosed = 132,
    kKeyBackPaperOpen = 135,
    kKeyBackPaperClosed = 136,
};

struct PanelAction {
    enum class Kind {
        Call,      // the export `call` with `arg`
        Command,   // the frame's command `command`
        StopJogs,  // every jog stops and the frame forgets its jog direction
        // After the lever closed: the state words read again decide on the automatic test paper.
        LeverClosedCheck,
    };
    Kind kind = Kind::Call;
    PanelCall call = PanelCall::SetEpsonMenu;
    int arg = 0;
    int command = 0;

    static PanelAction Export(PanelCall call, int arg = 0) { return {Kind::Call, call, arg, 0}; }
    static PanelAction Frame(int command) { return {Kind::Command, PanelCall::SetEpsonMenu, 0, command}; }
    static PanelAction Of(Kind kind) { return {kind, PanelCall::SetEpsonMenu, 0, 0}; }
    bool operator==(const PanelAction& other) const;
};
std::ostream& operator<<(std::ostream& out, const PanelAction& action);

// What key `code` does for the state words F (`CurrentFlag`) and X (`CurrentExtraFlag`), in order.
std::vector<PanelAction> PanelKeyActions(int code, uint32_t F, uint32_t X);
// The second half of the lever-closed key, on state words read after the lever's flag was cleared.
std::vector<PanelAction> LeverClosedActions(uint32_t F, uint32_t X);

// Where the frame's commands go; each runs before the call returns.
class PanelFrame {
  public:
    virtual ~PanelFrame() = default;
    virtual void Command(int command) = 0;
    virtual void StopJogs() = 0;
};

// A frame given by its two functions.
class FunctionPanelFrame : public PanelFrame {
  public:
    FunctionPanelFrame(std::function<void(int)> command, std::function<void()> stopJogs)
        : command_(std::move(command)), stopJogs_(std::move(stopJogs)) {}
    void Command(int command) override { command_(command); }
    void StopJogs() override { stopJogs_(); }

  private:
    std::function<void(int)> command_;
    std::function<void()> stopJogs_;
};

class PanelKeys {
  public:
    // Reads the idle limits (GetWaitTimeToFlash, GetFanCloseTime) once.
    PanelKeys(PanelCalls& calls, PanelFrame& frame);

    // `PanelKeyDispatch`: 1 when the key did something.
    int Dispatch(int code);
    // `PollDevice` after the frame's device check: the key, or one made from the idle counters, is
    // dispatched.
    void Poll(bool devicePresent);

    int motionTicks() const { return motionTicks_; }
    int flashIdleTicks() const { return flashIdleTicks_; }
    int fanIdleTicks() const { return fanIdleTicks_; }
    int inkFillTicks() const { return inkFillTicks_; }
    bool inkFillSeen() const { return inkFillSeen_; }

    // Steps counted beyond this while idle mean the media moves by hand.
    static constexpr int kStillSteps = 100;
    // Ticks of motion, and of ink fill, before an Enter is made for the user.
    static constexpr int kMotionEnterTicks = 300;
    static constexpr int kInkFillEnterTicks = 450;
    static constexpr int kNotConnectedSleepMs = 10;

  private:
    void Run(const std::vector<PanelAction>& actions);

    PanelCalls& calls_;
    PanelFrame& frame_;
    int motionTicks_ = 0;
    int flashIdleTicks_ = 0;
    int fanIdleTicks_ = 0;
    int inkFillTicks_ = 0;
    int flashIdleLimit_ = 0;
    int fanIdleLimit_ = 0;
    bool inkFillSeen_ = false;
    bool cleanRunSeen_ = false;  // a cleaning run (or ink fill) while the cleaning menu is open
};

}  // namespace zelvane
