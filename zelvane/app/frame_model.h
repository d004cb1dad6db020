// What the main frame does, without a display: the device check and its greying of the menu bar, the
// enable rules of the menus for each pair of state words, the jog toggle, the routing of pause, resume
// and cancel to the print or the cutter job, and the exit and restart questions. The widgets only show
// what it says and forward clicks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zelvane/app/frame_commands.h"
#include "zelvane/nexlio_calls/nexlio_calls.h"

namespace zelvane {

// Bits of the state words that the frame looks at.
inline constexpr uint32_t kFlagNotConnected = 0x1;
inline constexpr uint32_t kFlagPrinting = 0x2;
inline constexpr uint32_t kFlagMovingLeft = 0x4;
inline constexpr uint32_t kFlagMovingRight = 0x8;
inline constexpr uint32_t kFlagMovingUp = 0x10;
inline constexpr uint32_t kFlagMovingDown = 0x20;
inline constexpr uint32_t kFlagPaused = 0x40;
inline constexpr uint32_t kFlagCleaning = 0x80;
inline constexpr uint32_t kFlagPaperSensorsOpen = 0x3000;
inline constexpr uint32_t kFlagMainMenu = 0x4000;
inline constexpr uint32_t kFlagLoadPaperError = 0x200000;
inline constexpr uint32_t kFlagExtraInForce = 0x80000000u;
inline constexpr uint32_t kExtraCutterJob = 0x80;
inline constexpr uint32_t kExtraCutterPaused = 0x200;

enum class JogDirection { None = 0, Left = 1, Up = 2, Right = 4, Down = 8 };

// The rules when a menu is shown (F and X read then).
bool MenuRuleEnabled(int command, uint32_t F, uint32_t X);
// The device check's greying of the menu bar: a value for the device items, nothing for the others.
std::optional<bool> DeviceMenuState(int command, uint32_t F, bool devicePresent);

class FrameModel {
  public:
    explicit FrameModel(NexlioCalls& nexlio);

    // Whether this program carries out `command` (the engineer functions are not here yet, and a call
    // whose export the library lacks cannot be made): the others stay greyed.
    bool Available(int command) const;
    // Commands that another part of the program carries out: `available` says which it takes now.
    void OfferCommands(std::function<bool(int)> available) { offered_.push_back(std::move(available)); }

    // The 500 ms check: AdjustUsbDeviceIn, then the state word for the menu bar. True when present.
    bool CheckDevice();
    // The 100 ms poll tick: the device check alone for now.
    void PollDevice();
    bool devicePresent() const { return devicePresent_; }
    uint32_t lastFlag() const { return lastFlag_; }

    // The menu bar item as the last check left it, combined with Available; nothing for items that the
    // check does not touch.
    std::optional<bool> MenuBarState(int command) const;
    // An item of a menu that is being shown, with fresh state words.
    bool EnabledNow(int command);
    // The status pane text while the device is present.
    std::string PulseText();

    // Commands.
    void Jog(int command);
    // The panel's stop key: every jog stops, and the next jog key starts its direction afresh.
    void StopJogs();
    // Makes the call of pause, resume or cancel that the state words route it to; it may wait for the
    // printer, so the frame runs it off its own thread.
    void PauseResumeCancel(int command) const;
    // The command is the engineer's and the keyword has not been given.
    bool NeedsKeyword(int command) const { return menuMode_ == 0 && IsEngineerCommand(command); }
    void ResetMotorToZero();
    // The questions: true when the user said Yes.
    bool ConfirmExit();
    bool ConfirmRestart();

    JogDirection jogDirection() const { return jogDirection_; }
    int menuMode() const { return menuMode_; }
    void SetUserMode() { menuMode_ = 0; }
    void SetEngineerMode() { menuMode_ = 1; }

  private:
    NexlioCalls& nexlio_;
    bool devicePresent_ = false;
    uint32_t lastFlag_ = kFlagNotConnected;
    JogDirection jogDirection_ = JogDirection::None;
    int menuMode_ = 0;
    bool jogs_[4] = {};
    bool resetMotor_ = false;
    std::vector<std::function<bool(int)>> offered_;
};

}  // namespace zelvane
