/*
 * Decides which commands are open, and carries out some of them, from the state words F and X and
 * from what the library provides. The menu bar is judged by DeviceMenuState on the values the last
 * device check left, and a menu being shown by MenuRuleEnabled on words read at that moment;
 * Available narrows both. Until the first CheckDevice the model counts as not connected. Jog and
 * PauseResumeCancel read the state again before they act, because it may have changed since the
 * menu was drawn.
 */
#include "zelvane/app/frame_model.h"

#include <cstdio>

#include "platform/message_box.h"
#include "zelvane/app/frame_commands.h"
#include "zelvane/app/texts.h"

namespace zelvane {

namespace {

// X counts only while F carries kFlagExtraInForce: X = 0x80 with F = 0 is no cutter job.
bool IsCutterJob(uint32_t F, uint32_t X) {
    return (F & kFlagExtraInForce) && (X & kExtraCutterJob);
}

// A print job that pause, resume and cancel reach: printing and not cleaning.
bool PrintJobReachable(uint32_t F) {
    return (F & kFlagPrinting) && !(F & kFlagCleaning);
}

// The index is shared by jogs_, kJogDirections and kJogExports, so all must keep the order left,
// right, up, down. It is not a JogDirection value: right is index 1 but 4 in the enum.
int JogIndex(int command) {
    switch (command) {
        case kCmdMotorLeft:
            return 0;
        case kCmdMotorRight:
            return 1;
        case kCmdMotorUp:
            return 2;
        case kCmdMotorDown:
            return 3;
        default:
            return -1;
    }
}

constexpr JogDirection kJogDirections[4] = {JogDirection::Left, JogDirection::Right, JogDirection::Up,
                                            JogDirection::Down};
constexpr const char* kJogExports[4] = {"HorzMotorLeft", "HorzMotorRight", "VertMotorUp", "VertMotorDown"};

// The device items that only an idle printer takes, in both the check and the menu rules.
bool IdleDeviceItem(int command) {
    switch (command) {
        case kCmdImportConfig:
        case kCmdExportConfig:
        case kCmdAdjustParamSet:
        case kCmdCutAdjustPic:
        case kCmdMachineLengthAdjust:
        case kCmdPrintStatePic:
        case kCmdPrintHeadVertPic:
        case kCmdPrintSameColorPic:
        case kCmdPrintDifferentColorPic:
        case kCmdPrintUnDirectionPic:
        case kCmdPrintVertPic:
        case kCmdResetMotorToZero:
        case kCmdAutoCutPaper:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Idle means that F is exactly 0, so even a bit without a name here greys the idle-only items.
bool MenuRuleEnabled(int command, uint32_t F, uint32_t X) {
    const bool idle = F == 0;
    if (IdleDeviceItem(command)) return idle;
    switch (command) {
        case kCmdPrintheadVertAdjustment:
        case kCmdEngineerMode:
        case kCmdUserMode:
        case kCmdAdjustVertEncodeDpi:
        case kCmdAdjustVertOneStepLength:
            return idle;
        case kCmdMotorLeft:
            return idle || (F & kFlagMovingLeft);
        case kCmdMotorRight:
            return idle || (F & kFlagMovingRight);
        case kCmdMotorUp:
            // The sensor mask has two bits and either is enough: F = 0x1000 opens the item.
            return idle || (F & kFlagMovingUp) || (F & kFlagPaperSensorsOpen);
        case kCmdMotorDown:
            return idle || (F & kFlagMovingDown) || (F & kFlagPaperSensorsOpen);
        case kCmdPrintheadClean:
            // Cleaning opens this only as the sole bit: F = 0x80 does, 0x84 does not.
            // DeviceMenuState accepts both.
            return idle || (F & kFlagPrinting) || (F & kFlagMainMenu) || F == kFlagCleaning;
        case kCmdAutoTestPaper:
            return idle || (F & kFlagLoadPaperError);
        case kCmdPausePrint:
            // F = 0x2 opens pause, 0x42 opens resume, and 0x82 opens neither because the printer
            // is cleaning.
            return (PrintJobReachable(F) && !(F & kFlagPaused)) ||
                   (IsCutterJob(F, X) && !(X & kExtraCutterPaused));
        case kCmdResumePrint:
            return (PrintJobReachable(F) && (F & kFlagPaused)) ||
                   (IsCutterJob(F, X) && (X & kExtraCutterPaused));
        case kCmdCancelPrint:
            return PrintJobReachable(F) || IsCutterJob(F, X);
        case kCmdExit:
            return idle || (F & kFlagNotConnected);
        case kCmdStateOnline:
            return !(F & kFlagNotConnected);
        case kCmdStateOffline:
            return (F & kFlagNotConnected) != 0;
        default:
            return true;
    }
}

std::optional<bool> DeviceMenuState(int command, uint32_t F, bool devicePresent) {
    // The not-connected bit needs its own test for items that open on other bits: with F = 0x3 the
    // printing bit alone would open pause.
    const bool greyAll = !devicePresent || (F & kFlagNotConnected);
    const bool idle = F == 0;
    if (IdleDeviceItem(command)) return !greyAll && idle;
    switch (command) {
        case kCmdPrintheadVertAdjustment:  // the menu bar's second head vertical picture
            return !greyAll && idle;
        case kCmdPausePrint:
            return !greyAll && PrintJobReachable(F) && !(F & kFlagPaused);
        case kCmdResumePrint:
            return !greyAll && PrintJobReachable(F) && (F & kFlagPaused);
        case kCmdCancelPrint:
            return !greyAll && PrintJobReachable(F);
        case kCmdMotorLeft:
            return !greyAll && (idle || (F & kFlagMovingLeft));
        case kCmdMotorRight:
            return !greyAll && (idle || (F & kFlagMovingRight));
        case kCmdMotorUp:
            return !greyAll && (idle || (F & kFlagMovingUp));
        case kCmdMotorDown:
            return !greyAll && (idle || (F & kFlagMovingDown));
        case kCmdPrintheadClean:
            return !greyAll && (idle || (F & kFlagPrinting) || (F & kFlagCleaning));
        default:
            return std::nullopt;
    }
}

// The exports are asked for once, here. The model keeps a reference, so the NexlioCalls object
// must outlive it.
FrameModel::FrameModel(NexlioCalls& nexlio) : nexlio_(nexlio) {
    // A jog also needs MotorMoveStop, since its second press stops the motor.
    for (int i = 0; i < 4; ++i)
        jogs_[i] = nexlio_.Provides(kJogExports[i]) && nexlio_.Provides("MotorMoveStop");
    resetMotor_ = nexlio_.Provides("ResetMotorToZero");
}

bool FrameModel::Available(int command) const {
    switch (command) {
        case kCmdPausePrint:
        case kCmdResumePrint:
        case kCmdCancelPrint:
        case kCmdExit:
        case kCmdAbout:
        case kCmdStatusBar:
        case kCmdDisplay:
        case kCmdUserMode:
        case kCmdResetPrinterSoftware:
        case kCmdStateOnline:
        case kCmdStateOffline:
        case kCmdAdjustParamSet:
        case kCmdImportConfig:
        case kCmdExportConfig:
            return true;
        case kCmdResetMotorToZero:
            return resetMotor_;
        default: {
            const int jog = JogIndex(command);
            if (jog >= 0) return jogs_[jog];
            // Offers are asked on each query, so their answers may change over time. They cannot
            // override the commands decided above.
            for (const auto& offered : offered_)
                if (offered(command)) return true;
            return false;
        }
    }
}

bool FrameModel::CheckDevice() {
    devicePresent_ = nexlio_.AdjustUsbDeviceIn() != 0;
    lastFlag_ = devicePresent_ ? static_cast<uint32_t>(nexlio_.GetCurrentFlag()) : kFlagNotConnected;
    return devicePresent_;
}

void FrameModel::PollDevice() {
    // lastFlag_ keeps the word of the last CheckDevice.
    devicePresent_ = nexlio_.AdjustUsbDeviceIn() != 0;
}

std::optional<bool> FrameModel::MenuBarState(int command) const {
    const auto state = DeviceMenuState(command, lastFlag_, devicePresent_);
    // Empty means "leave the item as it is" and false means "grey it", so an available item
    // without a device rule gives empty.
    if (!state) return Available(command) ? std::nullopt : std::optional<bool>(false);
    return *state && Available(command);
}

bool FrameModel::EnabledNow(int command) {
    if (!Available(command)) return false;
    const auto F = static_cast<uint32_t>(nexlio_.GetCurrentFlag());
    const auto X = static_cast<uint32_t>(nexlio_.GetCurrentExtraFlag());
    return MenuRuleEnabled(command, F, X);
}

std::string FrameModel::PulseText() {
    const int steps = nexlio_.GetStepsCount();
    const int pulses = nexlio_.GetMulseCount();
    char text[128];
    std::snprintf(text, sizeof text, texts::kPulseFormat, steps, pulses);
    return text;
}

// Works as a toggle: left, then left again, calls HorzMotorLeft and then MotorMoveStop. Left, then
// up, calls VertMotorUp with no stop between. While printing, a press is ignored and the
// remembered direction stays.
void FrameModel::Jog(int command) {
    const int jog = JogIndex(command);
    if (jog < 0 || !jogs_[jog]) return;
    if (nexlio_.GetCurrentFlag() & kFlagPrinting) return;
    if (jogDirection_ == kJogDirections[jog]) {
        jogDirection_ = JogDirection::None;
        nexlio_.MotorMoveStop();
        return;
    }
    jogDirection_ = kJogDirections[jog];
    switch (command) {
        case kCmdMotorLeft:
            nexlio_.HorzMotorLeft();
            break;
        case kCmdMotorRight:
            nexlio_.HorzMotorRight();
            break;
        case kCmdMotorUp:
            nexlio_.VertMotorUp();
            break;
        case kCmdMotorDown:
            nexlio_.VertMotorDown();
            break;
        default:
            break;
    }
}

void FrameModel::StopJogs() {
    // Without this the next press of the same direction would be taken for a second press and stop
    // instead of start.
    jogDirection_ = JogDirection::None;
    nexlio_.MotorMoveStop();
}

void FrameModel::PauseResumeCancel(int command) const {
    const auto F = static_cast<uint32_t>(nexlio_.GetCurrentFlag());
    const auto X = static_cast<uint32_t>(nexlio_.GetCurrentExtraFlag());
    // The cutter job goes first and returns, so one command never reaches both jobs: F =
    // 0x80000002 with X = 0x80 pauses only the cutter.
    if (IsCutterJob(F, X)) {
        if (command == kCmdPausePrint) nexlio_.SendCpPause();
        if (command == kCmdResumePrint) nexlio_.SendCpResume();
        if (command == kCmdCancelPrint) nexlio_.SendCpCancel();
        return;
    }
    // A job that ended after the menu was shown makes the command do nothing.
    if (!PrintJobReachable(F)) return;
    if (command == kCmdPausePrint) nexlio_.PausePrint();
    if (command == kCmdResumePrint) nexlio_.ResumePrint();
    if (command == kCmdCancelPrint) nexlio_.CancelPrint(0);
}

void FrameModel::ResetMotorToZero() {
    if (resetMotor_) nexlio_.ResetMotorToZero(0);
}

bool FrameModel::ConfirmExit() {
    const auto F = static_cast<uint32_t>(nexlio_.GetCurrentFlag());
    // The state only picks the question's wording and does not forbid the exit: F = 0x2 asks the
    // working text, 0x3 the idle one.
    const bool idle = F == 0 || (F & kFlagNotConnected);
    return platform::ShowMessage(idle ? texts::kExitIdle : texts::kExitWorking, texts::kCaptionPromote,
                                 platform::MessageButtons::YesNo) == platform::MessageAnswer::Yes;
}

bool FrameModel::ConfirmRestart() {
    const auto F = static_cast<uint32_t>(nexlio_.GetCurrentFlag());
    const bool idle = F == 0 || (F & kFlagNotConnected);
    // Only Yes confirms; the restart itself is left to the caller.
    return platform::ShowMessage(idle ? texts::kResetIdle : texts::kResetWorking, texts::kCaptionPromote,
                                 platform::MessageButtons::YesNo) == platform::MessageAnswer::Yes;
}

}  // namespace zelvane
