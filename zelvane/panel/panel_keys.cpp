/*
 * Decides what a panel key does and carries it out in two stages. Pure functions map a key code
 * and the state words F and X to an ordered list of actions; PanelKeys reads the words, builds the
 * list and runs it against the library calls or the frame. Poll, run once per tick, also watches
 * cleaning runs, motion, idle time and ink fill, and can make a key of its own, which goes through
 * the same Dispatch as a pressed one. F == 0 means the printer is idle, and many keys act only
 * then.
 */
#include "zelvane/panel/panel_keys.h"

#include <cstdlib>
#include <limits>

#include "platform/clock.h"
#include "zelvane/app/frame_commands.h"

namespace zelvane {

namespace {

constexpr uint32_t kNotConnected = 0x1;
constexpr uint32_t kPrinting = 0x2;
constexpr uint32_t kMotion = 0x4 | 0x8 | 0x10 | 0x20;
constexpr uint32_t kPaused = 0x40;
constexpr uint32_t kCleaning = 0x80;
constexpr uint32_t kPaperOpen = 0x1000 | 0x2000;
constexpr uint32_t kMainMenu = 0x4000;
constexpr uint32_t kLoadPaperError = 0x200000;
// The order matters: the Stop key clears the first of these that is set.
constexpr uint32_t kFileErrors[] = {0x400000, 0x800000, 0x1000000, 0x2000000};
constexpr uint32_t kQualityMenu = 0x4000000;
constexpr uint32_t kCleanMenu = 0x8000000;
constexpr uint32_t kPrintMenu = 0x10000000;
constexpr uint32_t kCleanProgress = 0x20000000;
constexpr uint32_t kInkFill = 0x40000000;
constexpr uint32_t kExtra = 0x80000000u;
// From here on the bits belong to X, not F, and their values overlap: 0x20 is also a motion bit in
// F, 0x40 is kPaused and 0x80 is kCleaning. Test them through Words::extra.
constexpr uint32_t kCloseAsk = 0x20;
constexpr uint32_t kCloseRun = 0x40;
constexpr uint32_t kCutterJob = 0x80;
constexpr uint32_t kOriginKey = 0x100;

using Kind = PanelAction::Kind;
using Actions = std::vector<PanelAction>;

// One snapshot of both state words. X counts only while F has kExtra set, so whenever extra() is
// true F is not 0, and a branch for F == 0 can never meet a close-machine prompt or a cutter job.
struct Words {
    uint32_t F;
    uint32_t X;
    bool extra(uint32_t bits) const { return (F & kExtra) && (X & bits); }
    // The close-machine prompt, its question or its run.
    bool closePrompt() const { return extra(kCloseAsk | kCloseRun); }
    // A job prints and no cleaning runs in it.
    bool printingNotCleaning() const { return (F & kPrinting) && !(F & kCleaning); }
};

PanelAction Call(PanelCall call, int arg = 0) {
    return PanelAction::Export(call, arg);
}
PanelAction Cmd(int command) {
    return PanelAction::Frame(command);
}

// The exports of one key in each of the four flat menus.
struct MenuKey {
    PanelCall main, quality, clean, print;
};

// The menu that the state word says is open takes the key; nothing when none is.
Actions OpenMenuTakes(const Words& w, const MenuKey& key) {
    // The order decides if several menu bits are set: the first match takes the key alone.
    if (w.F & kMainMenu) return {Call(key.main)};
    if (w.F & kQualityMenu) return {Call(key.quality)};
    if (w.F & kCleanMenu) return {Call(key.clean)};
    if (w.F & kPrintMenu) return {Call(key.print)};
    return {};
}

Actions StopKey(const Words& w) {
    Actions out;
    if (!w.closePrompt() && w.F == 0) out.push_back(Call(PanelCall::SetEpsonCloseMachineMenu));
    // A paper loading error goes before a running job: the key clears the error and leaves the job
    // for another press.
    if (w.F & kLoadPaperError) {
        out.push_back(Call(PanelCall::DelEpsonFileError, static_cast<int>(kLoadPaperError)));
        out.push_back(Call(PanelCall::SetEpsonTestPaperErrorCancel));
        return out;
    }
    if (w.printingNotCleaning()) {
        out.push_back(Cmd(kCmdCancelPrint));
        return out;
    }
    // A cutter job: the frame's cancel ends it.
    if (w.extra(kCutterJob)) {
        out.push_back(Cmd(kCmdCancelPrint));
        return out;
    }
    // One press clears one error. With F = 0x1800000 the loop passes 0x400000, deletes 0x800000
    // and stops; 0x1000000 waits for the next press.
    for (uint32_t bit : kFileErrors) {
        if (w.F & bit) {
            out.push_back(Call(PanelCall::DelEpsonFileError, static_cast<int>(bit)));
            break;
        }
    }
    return out;
}

Actions SideKey(const Words& w, bool left) {
    if (w.extra(kCloseAsk))
        return {
            Call(left ? PanelCall::SetEpsonCloseMachineMenuLeft : PanelCall::SetEpsonCloseMachineMenuRight)};
    // While the close-machine run is on, the side keys are swallowed, so they neither jog nor move
    // in a menu.
    if (w.extra(kCloseRun)) return {};
    if (w.F == 0) return {Cmd(left ? kCmdMotorLeft : kCmdMotorRight)};
    if (left) {
        return OpenMenuTakes(w, {PanelCall::SetEpsonMenuLeft, PanelCall::SetEpsonPrintQualityLeft,
                                 PanelCall::SetEpsonClearMenuLeft, PanelCall::SetEpsonPrintMenuLeft});
    }
    return OpenMenuTakes(w, {PanelCall::SetEpsonMenuRight, PanelCall::SetEpsonPrintQualityRight,
                             PanelCall::SetEpsonClearMenuRight, PanelCall::SetEpsonPrintMenuRight});
}

Actions VerticalKey(const Words& w, bool up) {
    if (w.closePrompt()) return {};
    // An open paper path allows jogging although F is not 0, and it goes before the menus: F =
    // 0x5000 with Up gives kCmdMotorUp, not SetEpsonMenuUp.
    if (w.F == 0 || (w.F & kPaperOpen)) return {Cmd(up ? kCmdMotorUp : kCmdMotorDown)};
    if (up) {
        return OpenMenuTakes(w, {PanelCall::SetEpsonMenuUp, PanelCall::SetEpsonPrintQualityUp,
                                 PanelCall::SetEpsonClearMenuUp, PanelCall::SetEpsonPrintMenuUp});
    }
    return OpenMenuTakes(w, {PanelCall::SetEpsonMenuDown, PanelCall::SetEpsonPrintQualityDown,
                             PanelCall::SetEpsonClearMenuDown, PanelCall::SetEpsonPrintMenuDown});
}

Actions EnterKey(const Words& w) {
    Actions out;
    if (w.closePrompt())
        out.push_back(Call(PanelCall::SetEpsonCloseMachineMenuEnter));
    else if (w.F & kCleanMenu)
        out.push_back(Call(PanelCall::SetEpsonClearMenuEnter));
    // This chain is separate from the one above, so one press can give two exports: F = 0xC000000
    // sends SetEpsonClearMenuEnter and then SetEpsonPrintQualityEnter. With F == 0 only
    // SetEpsonMotorToZero results.
    if (w.F & kQualityMenu)
        out.push_back(Call(PanelCall::SetEpsonPrintQualityEnter));
    else if (w.F & kMainMenu)
        out.push_back(Call(PanelCall::SetEpsonMenuEnter));
    else if (w.F & kPrintMenu)
        out.push_back(Call(PanelCall::SetEpsonPrintMenuEnter));
    else if (w.F == 0)
        out.push_back(Call(PanelCall::SetEpsonMotorToZero));
    return out;
}

// Counts up but stays at the largest int, since a signed overflow would be undefined.
int Bump(int ticks) {
    return ticks < std::numeric_limits<int>::max() ? ticks + 1 : ticks;
}

}  // namespace

bool PanelAction::operator==(const PanelAction& other) const {
    if (kind != other.kind) return false;
    // Only the fields that the kind uses are compared; two StopJogs actions are equal whatever
    // their other fields hold.
    if (kind == Kind::Call) return call == other.call && arg == other.arg;
    if (kind == Kind::Command) return command == other.command;
    return true;
}

std::ostream& operator<<(std::ostream& out, const PanelAction& action) {
    switch (action.kind) {
        case Kind::Call:
            return out << PanelCallName(action.call) << "(" << action.arg << ")";
        case Kind::Command:
            return out << "command " << action.command;
        case Kind::StopJogs:
            return out << "stop jogs";
        case Kind::LeverClosedCheck:
            return out << "lever closed check";
    }
    return out;
}

// Has no side effects: the same code and words give the same list, and an empty list means that
// the key does nothing now.
std::vector<PanelAction> PanelKeyActions(int code, uint32_t F, uint32_t X) {
    const Words w{F, X};
    switch (code) {
        case kKeyQuality:
            if (F == 0) return {Call(PanelCall::SetEpsonPrintQuality, 1)};
            return {};
        case kKeyStop:
            return StopKey(w);
        case kKeyCleaning:
            if (w.closePrompt()) return {};
            if (F == 0) return {Call(PanelCall::SetEpsonClearMenu, 1)};
            // During a job the key cleans through the frame's command instead of opening the
            // cleaning menu.
            if (F & kPrinting) return {Cmd(kCmdPrintheadClean)};
            return {};
        case kKeyPause:
            if (w.closePrompt() || !w.printingNotCleaning()) return {};
            // F = 0x2 pauses and F = 0x42 resumes; F = 0x82 never gets here, as a cleaning runs in
            // the job.
            return {Cmd((F & kPaused) ? kCmdResumePrint : kCmdPausePrint)};
        case kKeyCut:
            if (F == 0) return {Cmd(kCmdAutoCutPaper)};
            return {};
        case kKeyOrigin:
            if (F == 0) return {Call(PanelCall::SetEpsonBeginPrintPos)};
            if (w.extra(kOriginKey)) return {Call(PanelCall::SetMarviskEpsonBeginKey)};
            return {};
        case kKeyLeft:
        case kKeyRight:
            return SideKey(w, code == kKeyLeft);
        case kKeyUp:
        case kKeyDown:
            return VerticalKey(w, code == kKeyUp);
        case kKeyMenu:
            if (w.closePrompt()) return {};
            if (F == 0) return {Call(PanelCall::SetEpsonMenu, 1)};
            if (F & kPrinting) return {Call(PanelCall::SetEpsonPrintMenu, 1)};
            return {};
        case kKeyEnter:
            return EnterKey(w);
        case kKeyStopMovement:
            // Every jog stops, whichever runs: sending one direction's jog command again would start
            // that direction when another one runs.
            if (w.closePrompt() || !(F & kMotion)) return {};
            return {PanelAction::Of(Kind::StopJogs)};
        case kKeyFlash:
            if (F == 0) return {Call(PanelCall::SetEpsonFlashBegin)};
            return {};
        case kKeyCoverOpen:
        case kKeyCoverClosed:
            return {Call(PanelCall::SetEpsonCoverDownFlag, code == kKeyCoverOpen ? 1 : 0)};
        case kKeyLeverOpen: {
            // The flag is reported in every state and comes first in the list; only the cancel
            // depends on a running job.
            Actions out{Call(PanelCall::SetEpsonPushPaperDownFlag, 1)};
            if (!w.closePrompt() && w.printingNotCleaning()) out.push_back(Cmd(kCmdCancelPrint));
            return out;
        }
        case kKeyLeverClosed:
            // The check comes second because it must see the state words as they are after the
            // flag is cleared.
            return {Call(PanelCall::SetEpsonPushPaperDownFlag, 0), PanelAction::Of(Kind::LeverClosedCheck)};
        case kKeyBackPaperOpen: {
            Actions out{Call(PanelCall::SetEpsonAfterPaperDownFlag, 1)};
            // Only the close-machine run holds back the cancel here, not its question. For F =
            // 0x80000002 and X = 0x20 this key cancels the job, while the lever key sends just its
            // flag.
            if (!w.extra(kCloseRun) && w.printingNotCleaning()) out.push_back(Cmd(kCmdCancelPrint));
            return out;
        }
        case kKeyBackPaperClosed:
            return {Call(PanelCall::SetEpsonAfterPaperDownFlag, 0)};
        default:
            return {};
    }
}

std::vector<PanelAction> LeverClosedActions(uint32_t F, uint32_t X) {
    const Words w{F, X};
    if (w.closePrompt()) return {};
    // A paper loading error also allows the test, so closing the lever can try the paper again.
    if (F == 0 || (F & kLoadPaperError)) return {Cmd(kCmdAutoTestPaper)};
    return {};
}

// Keeps references, so both objects must outlive this one. A limit of 0 or less turns off the idle
// key it belongs to.
PanelKeys::PanelKeys(PanelCalls& calls, PanelFrame& frame)
    : calls_(calls),
      frame_(frame),
      flashIdleLimit_(calls.GetWaitTimeToFlash()),
      fanIdleLimit_(calls.GetFanCloseTime()) {}

int PanelKeys::Dispatch(int code) {
    // Unsigned, so that bit 31 (kExtra) is tested as a plain bit.
    const auto F = static_cast<uint32_t>(calls_.GetCurrentFlag());
    const auto X = static_cast<uint32_t>(calls_.GetCurrentExtraFlag());
    const Actions actions = PanelKeyActions(code, F, X);
    Run(actions);
    // The answer tells whether the key had actions, not whether the library accepted them: Run
    // drops their results.
    return actions.empty() ? 0 : 1;
}

void PanelKeys::Run(const std::vector<PanelAction>& actions) {
    for (const PanelAction& action : actions) {
        switch (action.kind) {
            case Kind::Call:
                calls_.Call(action.call, action.arg);
                break;
            case Kind::Command:
                frame_.Command(action.command);
                break;
            case Kind::StopJogs:
                frame_.StopJogs();
                break;
            case Kind::LeverClosedCheck:
                // Reads both words anew instead of using the ones Dispatch read. The nested Run
                // ends at once, because LeverClosedActions gives at most one frame command.
                Run(LeverClosedActions(static_cast<uint32_t>(calls_.GetCurrentFlag()),
                                       static_cast<uint32_t>(calls_.GetCurrentExtraFlag())));
                break;
        }
    }
}

void PanelKeys::Poll(bool devicePresent) {
    if (!devicePresent) {
        inkFillSeen_ = false;
        platform::SleepMs(kNotConnectedSleepMs);
        return;
    }
    const auto F = static_cast<uint32_t>(calls_.GetCurrentFlag());
    if (F & kNotConnected) {
        platform::SleepMs(kNotConnectedSleepMs);
        inkFillSeen_ = false;
        return;
    }
    // A cleaning run from the cleaning menu (or the ink fill that ends in one) frees the printer once it is
    // over: the menu closes as its Left key closes it, and waiting jobs print. Seen only from its bits, so
    // that a run that has not yet begun is never taken for one that has ended.
    if (F & kCleanMenu) {
        if (F & (kCleaning | kCleanProgress | kInkFill)) {
            cleanRunSeen_ = true;
        } else if (cleanRunSeen_) {
            // Cleared before the call, so the menu is closed once for each run seen.
            cleanRunSeen_ = false;
            calls_.Call(PanelCall::SetEpsonClearMenu, 0);
        }
    } else {
        cleanRunSeen_ = false;
    }
    if (F == 0) {
        // Widened to long long, so that the absolute value of the smallest int does not overflow.
        // Exactly 100 steps still count as standing still.
        if (std::llabs(static_cast<long long>(calls_.GetStepsCount())) > kStillSteps) {
            motionTicks_ = Bump(motionTicks_);
        } else {
            flashIdleTicks_ = Bump(flashIdleTicks_);
            fanIdleTicks_ = Bump(fanIdleTicks_);
            motionTicks_ = 0;
        }
    } else {
        // Anything but the idle state starts all three counts afresh.
        motionTicks_ = flashIdleTicks_ = fanIdleTicks_ = 0;
    }

    // Only the low byte holds the key code; the highest code, 136, fits in it.
    int key = calls_.GetKeyDown() & 0xFF;
    // The flag comes from the end of the previous poll, so counting starts one poll after the fill
    // is first seen. The test precedes the count: polls 1 to 451 raise it to 451, and the 452nd
    // makes the Enter, replacing any pressed key.
    if (inkFillSeen_) {
        if (inkFillTicks_ > kInkFillEnterTicks) {
            inkFillSeen_ = false;
            key = kKeyEnter;
            inkFillTicks_ = 0;
        } else {
            inkFillTicks_ = Bump(inkFillTicks_);
        }
    } else {
        // At most one key is made per poll, and a pressed key goes first. The motion count was
        // raised above in this same poll, so the 301st moving poll in a row makes the Enter, which
        // sends SetEpsonMotorToZero if F is still 0.
        if (key == 0 && motionTicks_ > kMotionEnterTicks) {
            key = kKeyEnter;
            motionTicks_ = 0;
        } else if (flashIdleLimit_ > 0 && key == 0 && flashIdleTicks_ > flashIdleLimit_) {
            key = kKeyFlash;
            // Restarts the count, so the next flash key needs the full idle time again.
            flashIdleTicks_ = 0;
        } else if (fanIdleLimit_ > 0 && key == 0 && fanIdleTicks_ > fanIdleLimit_) {
            key = kKeyFanIdle;
            fanIdleTicks_ = 0;
        }
        inkFillTicks_ = 0;
    }
    // Read again after the key handling for use by the next poll; if the fill goes on after a made
    // Enter, a new count begins.
    inkFillSeen_ = (static_cast<uint32_t>(calls_.GetCurrentFlag()) & kInkFill) != 0;
    // Dispatch reads the state words itself, so the key acts on the state at this moment, not on
    // the F read at the top.
    if (key != 0) Dispatch(key);
}

}  // namespace zelvane
