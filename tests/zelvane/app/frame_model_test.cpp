// The frame model without a display: which items each pair of state words enables, the device check's
// greying, the jog toggle, where pause, resume and cancel go, and the exit and restart questions.
#include "zelvane/app/frame_model.h"

#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "zelvane/app/frame_commands.h"
#include "zelvane/app/texts.h"
#include "zelvane/support/frame_device.h"

namespace zelvane {
namespace {

// Tests the frame model in layers. MenuRuleEnabled and DeviceMenuState are called directly with
// state words, and then a FrameModel runs on a FrameDevice that supplies the words and records the
// calls made to it. The usual path sets the device's flags, lets the model check or act, and
// compares the menu states, the recorded calls or the message boxes. Questions are answered from a
// queue, so an answer has to be queued before the model asks.
struct RuleCase {
    const char* name;
    uint32_t F;
    uint32_t X;
    int command;
    bool enabled;
};

class MenuRuleTest : public ::testing::TestWithParam<RuleCase> {};

// The rule takes both words as arguments, so no device or earlier check plays a part in the
// result.
TEST_P(MenuRuleTest, EnablesAsTheStateWordsSay) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(MenuRuleEnabled(c.command, c.F, c.X), c.enabled);
}

// The extra word X counts only with this flag in F: X = 0x80 enables cancel with it and leaves
// cancel off when F is 0. The flag is not enough alone, as X = 0x10 still leaves pause off.
constexpr uint32_t kCutter = kFlagExtraInForce;

// Rows come in pairs that differ by a bit. F = 0x2 gives pause on and resume off; adding 0x40
// (0x42) swaps them and keeps cancel on, while adding 0x80 (0x82) turns pause and cancel off. In
// X, adding 0x200 to 0x80 (0x280) swaps pause and resume in the same way. Left stays enabled under
// 0x4, because a second press of the same jog is what stops the motor, but it is off under 0x8.
INSTANTIATE_TEST_SUITE_P(
    Rules, MenuRuleTest,
    ::testing::Values(RuleCase{"IdleImport", 0, 0, kCmdImportConfig, true},
                      RuleCase{"PrintingImport", 0x2, 0, kCmdImportConfig, false},
                      RuleCase{"IdleUserMode", 0, 0, kCmdUserMode, true},
                      RuleCase{"IdleLeft", 0, 0, kCmdMotorLeft, true},
                      RuleCase{"MovingLeftLeft", 0x4, 0, kCmdMotorLeft, true},
                      RuleCase{"MovingRightLeft", 0x8, 0, kCmdMotorLeft, false},
                      RuleCase{"MovingRightRight", 0x8, 0, kCmdMotorRight, true},
                      RuleCase{"FrontPaperOpenUp", 0x1000, 0, kCmdMotorUp, true},
                      RuleCase{"BackPaperOpenDown", 0x2000, 0, kCmdMotorDown, true},
                      RuleCase{"FrontPaperOpenLeft", 0x1000, 0, kCmdMotorLeft, false},
                      RuleCase{"CleaningAloneClean", 0x80, 0, kCmdPrintheadClean, true},
                      RuleCase{"CleaningAndMovingClean", 0x84, 0, kCmdPrintheadClean, false},
                      RuleCase{"MainMenuClean", 0x4000, 0, kCmdPrintheadClean, true},
                      RuleCase{"LoadPaperErrorTestPaper", 0x200000, 0, kCmdAutoTestPaper, true},
                      RuleCase{"PrintingPause", 0x2, 0, kCmdPausePrint, true},
                      RuleCase{"PrintingResume", 0x2, 0, kCmdResumePrint, false},
                      RuleCase{"PrintingCancel", 0x2, 0, kCmdCancelPrint, true},
                      RuleCase{"PausedPause", 0x42, 0, kCmdPausePrint, false},
                      RuleCase{"PausedResume", 0x42, 0, kCmdResumePrint, true},
                      RuleCase{"PausedCancel", 0x42, 0, kCmdCancelPrint, true},
                      RuleCase{"CleaningDuringPrintCancel", 0x82, 0, kCmdCancelPrint, false},
                      RuleCase{"CleaningDuringPrintPause", 0x82, 0, kCmdPausePrint, false},
                      RuleCase{"IdlePause", 0, 0, kCmdPausePrint, false},
                      RuleCase{"CutterPause", kCutter, 0x80, kCmdPausePrint, true},
                      RuleCase{"CutterResume", kCutter, 0x80, kCmdResumePrint, false},
                      RuleCase{"CutterPausedPause", kCutter, 0x280, kCmdPausePrint, false},
                      RuleCase{"CutterPausedResume", kCutter, 0x280, kCmdResumePrint, true},
                      RuleCase{"CutterCancel", kCutter, 0x80, kCmdCancelPrint, true},
                      RuleCase{"ExtraWithoutBit31NoCutter", 0, 0x80, kCmdCancelPrint, false},
                      RuleCase{"OtherExtraNoCutter", kCutter, 0x10, kCmdPausePrint, false},
                      RuleCase{"IdleExit", 0, 0, kCmdExit, true},
                      RuleCase{"UnconnectedExit", 0x1, 0, kCmdExit, true},
                      RuleCase{"PrintingExit", 0x2, 0, kCmdExit, false},
                      RuleCase{"PrintingResetSoftware", 0x2, 0, kCmdResetPrinterSoftware, true},
                      RuleCase{"UnconnectedOnline", 0x1, 0, kCmdStateOnline, false},
                      RuleCase{"UnconnectedOffline", 0x1, 0, kCmdStateOffline, true},
                      RuleCase{"IdleOnline", 0, 0, kCmdStateOnline, true},
                      RuleCase{"IdleOffline", 0, 0, kCmdStateOffline, false}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// `present` is the outcome of the device check; when it is false the item is greyed even with F =
// 0.
struct DeviceCase {
    const char* name;
    uint32_t F;
    bool present;
    int command;
    bool enabled;
};

class DeviceMenuTest : public ::testing::TestWithParam<DeviceCase> {};

// DeviceMenuState returns an optional, and no value means that the check leaves the item alone.
// The ASSERT ends the test before an empty one would be dereferenced.
TEST_P(DeviceMenuTest, GreysTheMenuBarFromTheCheck) {
    const DeviceCase& c = GetParam();
    const auto state = DeviceMenuState(c.command, c.F, c.present);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(*state, c.enabled);
}

// These answers differ from the menu rule's in places: with 0x1000 up is greyed here, though
// MenuRuleEnabled allows it. Bit 0x1 outweighs the printing bit, so cancel is off for 0x3 although
// a printing job alone would allow it.
INSTANTIATE_TEST_SUITE_P(
    Checks, DeviceMenuTest,
    ::testing::Values(DeviceCase{"AbsentLeft", 0, false, kCmdMotorLeft, false},
                      DeviceCase{"AbsentParamSet", 0, false, kCmdAdjustParamSet, false},
                      DeviceCase{"UnconnectedLeft", 0x1, true, kCmdMotorLeft, false},
                      DeviceCase{"UnconnectedPrintingCancel", 0x3, true, kCmdCancelPrint, false},
                      DeviceCase{"IdleLeft", 0, true, kCmdMotorLeft, true},
                      DeviceCase{"IdleResetMotor", 0, true, kCmdResetMotorToZero, true},
                      DeviceCase{"PaperOpenUp", 0x1000, true, kCmdMotorUp, false},
                      DeviceCase{"PrintingPause", 0x2, true, kCmdPausePrint, true},
                      DeviceCase{"PrintingResume", 0x2, true, kCmdResumePrint, false},
                      DeviceCase{"PausedResume", 0x42, true, kCmdResumePrint, true},
                      DeviceCase{"PausedPause", 0x42, true, kCmdPausePrint, false},
                      DeviceCase{"CleaningDuringPrintCancel", 0x82, true, kCmdCancelPrint, false},
                      DeviceCase{"PrintingClean", 0x2, true, kCmdPrintheadClean, true},
                      DeviceCase{"CleaningClean", 0x80, true, kCmdPrintheadClean, true}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

// The device is absent and 0x1 is set, which greys the motor items, yet these four commands get no
// value at all. A plain TEST fits because no parameter is needed; the cases above are registered
// under "Checks/DeviceMenuTest".
TEST(DeviceMenuTest, LeavesExitAboutAndStatusAlone) {
    for (int command : {kCmdExit, kCmdAbout, kCmdStatusBar, kCmdResetPrinterSoftware})
        EXPECT_FALSE(DeviceMenuState(command, 0x1, false).has_value()) << command;
}

class FrameModelTest : public ::testing::Test {
  protected:
    // Tests change the device after they build the model, and the model sees the new words. The
    // model is a local of the test body, so it is gone before this member is destroyed.
    testing_support::FrameDevice device;
    // Has to stay above `scoped`: members are initialized in the order of declaration, and
    // `scoped` takes this pointer.
    std::shared_ptr<platform::RecordingPresenter> boxes = std::make_shared<platform::RecordingPresenter>();
    platform::ScopedMessagePresenter scoped{boxes};
};

// One session on one model, so each stage starts from the state the last one left. After each
// change of the device CheckDevice runs before the menu bar is read.
TEST_F(FrameModelTest, ConnectPrintUnplugAndExit) {
    FrameModel model(device);
    // Nothing connected yet: every device item greyed.
    device.SetFlags(0x1);
    EXPECT_FALSE(model.CheckDevice());
    EXPECT_EQ(model.MenuBarState(kCmdMotorLeft), false);
    EXPECT_EQ(model.MenuBarState(kCmdCancelPrint), false);

    // Connected and idle.
    device.SetPresent(true);
    device.SetFlags(0);
    EXPECT_TRUE(model.CheckDevice());
    EXPECT_EQ(model.MenuBarState(kCmdMotorLeft), true);
    EXPECT_EQ(model.MenuBarState(kCmdPausePrint), false);
    // The comparison is exact, so the double space and the trailing blanks are part of the
    // expected text.
    EXPECT_EQ(model.PulseText(), "Send Pulse: 1234  Feedback Pulse: -56        ");

    // A job prints: pause and cancel, no jogs.
    device.SetFlags(0x2);
    model.CheckDevice();
    EXPECT_EQ(model.MenuBarState(kCmdPausePrint), true);
    EXPECT_EQ(model.MenuBarState(kCmdCancelPrint), true);
    EXPECT_EQ(model.MenuBarState(kCmdMotorLeft), false);
    model.PauseResumeCancel(kCmdPausePrint);
    device.SetFlags(0x42);
    model.CheckDevice();
    EXPECT_EQ(model.MenuBarState(kCmdResumePrint), true);
    model.PauseResumeCancel(kCmdResumePrint);
    // Each of the four checks so far made one AdjustUsbDeviceIn call, including the first, which
    // found no device. Three come before PausePrint and one between the two job calls.
    EXPECT_EQ(device.FrameCalls(),
              (std::vector<std::string>{"AdjustUsbDeviceIn", "AdjustUsbDeviceIn", "AdjustUsbDeviceIn",
                                        "PausePrint", "AdjustUsbDeviceIn", "ResumePrint"}));

    // Unplugged: greyed again, and exit asks the idle question.
    device.SetPresent(false);
    // The word goes from 0x42 to 0x1, so the job's bits are gone and exit is allowed again.
    device.SetFlags(0x1);
    EXPECT_FALSE(model.CheckDevice());
    EXPECT_EQ(model.MenuBarState(kCmdPausePrint), false);
    EXPECT_EQ(model.MenuBarState(kCmdMotorLeft), false);
    EXPECT_TRUE(model.EnabledNow(kCmdExit));
    boxes->QueueAnswer(platform::MessageAnswer::No);
    EXPECT_FALSE(model.ConfirmExit());
    // One box proves that the earlier steps, the unplugging included, asked the user nothing.
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Messages()[0].text, texts::kExitIdle);
    // Spelled out here, while QuestionTest compares with the constant, so a change to the
    // caption's text fails this line.
    EXPECT_EQ(boxes->Messages()[0].caption, "Promote");
    EXPECT_EQ(boxes->Messages()[0].buttons, platform::MessageButtons::YesNo);
}

struct QuestionCase {
    const char* name;
    uint32_t F;
    bool restart;
    const char* text;
};

// FrameModelTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class QuestionTest : public FrameModelTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(QuestionTest, AsksByTheStateWordAndTakesTheAnswer) {
    const QuestionCase& c = GetParam();
    FrameModel model(device);
    device.SetFlags(static_cast<int>(c.F));
    // Both answers go through the same model, so a Yes must not carry over into the next question.
    for (auto answer : {platform::MessageAnswer::Yes, platform::MessageAnswer::No}) {
        boxes->QueueAnswer(answer);
        const bool yes = c.restart ? model.ConfirmRestart() : model.ConfirmExit();
        EXPECT_EQ(yes, answer == platform::MessageAnswer::Yes);
    }
    for (const auto& box : boxes->Messages()) {
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.caption, texts::kCaptionPromote);
    }
}

// Bit 0x1 decides first: 0x3 has the printing bit too but asks the idle question, while 0x2 alone
// asks the working one.
INSTANTIATE_TEST_SUITE_P(Questions, QuestionTest,
                         ::testing::Values(QuestionCase{"ExitIdle", 0, false, texts::kExitIdle},
                                           QuestionCase{"ExitUnconnected", 0x3, false, texts::kExitIdle},
                                           QuestionCase{"ExitPrinting", 0x2, false, texts::kExitWorking},
                                           QuestionCase{"RestartIdle", 0, true, texts::kResetIdle},
                                           QuestionCase{"RestartUnconnected", 0x1, true, texts::kResetIdle},
                                           QuestionCase{"RestartPrinting", 0x42, true, texts::kResetWorking}),
                         [](const auto& info) { return std::string(info.param.name); });

// Seven presses give seven calls. A press in the current direction sends MotorMoveStop and clears
// the direction; a press in another direction sends that motor's call at once, even from right to
// up, where the axis changes.
TEST_F(FrameModelTest, JogTogglesAndSwitches) {
    FrameModel model(device);
    device.SetFlags(0);
    model.Jog(kCmdMotorLeft);
    EXPECT_EQ(model.jogDirection(), JogDirection::Left);
    model.Jog(kCmdMotorLeft);
    EXPECT_EQ(model.jogDirection(), JogDirection::None);
    model.Jog(kCmdMotorLeft);
    model.Jog(kCmdMotorRight);  // reverses without a stop
    model.Jog(kCmdMotorUp);
    model.Jog(kCmdMotorUp);
    model.Jog(kCmdMotorDown);
    EXPECT_EQ(device.FrameCalls(),
              (std::vector<std::string>{"HorzMotorLeft", "MotorMoveStop", "HorzMotorLeft", "HorzMotorRight",
                                        "VertMotorUp", "MotorMoveStop", "VertMotorDown"}));
    EXPECT_EQ(model.jogDirection(), JogDirection::Down);
}

// Jog checks the state word itself and does not rely on the greyed menu item. The direction must
// stay None, or the next left press would count as a stop.
TEST_F(FrameModelTest, NoJogWhilePrinting) {
    FrameModel model(device);
    device.SetFlags(0x2);
    model.Jog(kCmdMotorLeft);
    EXPECT_TRUE(device.FrameCalls().empty());
    EXPECT_EQ(model.jogDirection(), JogDirection::None);
}

struct RouteCase {
    const char* name;
    uint32_t F;
    uint32_t X;
    int command;
    // Never null, since the test reads its first character.
    const char* call;  // "" for none
};

class RouteTest : public FrameModelTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteTest, ReachesTheRightJob) {
    const RouteCase& c = GetParam();
    FrameModel model(device);
    // The cast to int keeps the bit pattern of the unsigned words in the table.
    device.SetFlags(static_cast<int>(c.F), static_cast<int>(c.X));
    model.PauseResumeCancel(c.command);
    // CheckDevice is not called in this test, as it would add AdjustUsbDeviceIn to the list. The
    // list therefore holds just what PauseResumeCancel sent.
    const auto calls = device.FrameCalls();
    if (*c.call == '\0') {
        EXPECT_TRUE(calls.empty());
    } else {
        EXPECT_EQ(calls, std::vector<std::string>{c.call});
    }
}

// The last row sets the printing bit and the cutter state together: the cutter gets the cancel,
// and CancelPrint is not called as well. With 0x82, where the menu rule refuses cancel, nothing is
// sent.
INSTANTIATE_TEST_SUITE_P(
    Routes, RouteTest,
    ::testing::Values(RouteCase{"PrintPause", 0x2, 0, kCmdPausePrint, "PausePrint"},
                      RouteCase{"PrintResume", 0x42, 0, kCmdResumePrint, "ResumePrint"},
                      RouteCase{"PrintCancel", 0x2, 0, kCmdCancelPrint, "CancelPrint"},
                      RouteCase{"CleaningPrintNothing", 0x82, 0, kCmdCancelPrint, ""},
                      RouteCase{"IdleNothing", 0, 0, kCmdPausePrint, ""},
                      RouteCase{"CutterPause", kCutter, 0x80, kCmdPausePrint, "SendCpPause"},
                      RouteCase{"CutterResume", kCutter, 0x280, kCmdResumePrint, "SendCpResume"},
                      RouteCase{"CutterCancel", kCutter, 0x80, kCmdCancelPrint, "SendCpCancel"},
                      RouteCase{"CutterWhilePrintingBit", kCutter | 0x2, 0x80, kCmdCancelPrint,
                                "SendCpCancel"}),
    [](const auto& info) { return std::string(info.param.name); });

// The device is present and idle, so neither the check nor the state words explain the greyed
// items.
TEST_F(FrameModelTest, UnbuiltAndMissingCommandsStayGreyed) {
    device.SetMissing({"HorzMotorRight", "ResetMotorToZero"});
    FrameModel model(device);
    device.SetPresent(true);
    device.SetFlags(0);
    model.CheckDevice();
    // Only the last two depend on the names given to SetMissing; the model keeps the other five
    // off by itself, although DeviceMenuState would allow printhead cleaning in some states.
    for (int command : {kCmdPrintheadClean, kCmdEngineerMode, kCmdPrintStatePic, kCmdAutoCutPaper,
                        kCmdAutoTestPaper, kCmdMotorRight, kCmdResetMotorToZero}) {
        EXPECT_FALSE(model.EnabledNow(command)) << command;
        EXPECT_EQ(model.MenuBarState(command), false) << command;
    }
    EXPECT_TRUE(model.EnabledNow(kCmdMotorLeft));
    // The check above has recorded its AdjustUsbDeviceIn call, which would make the list
    // non-empty.
    device.ClearFrameCalls();
    model.Jog(kCmdMotorRight);
    model.ResetMotorToZero();
    EXPECT_TRUE(device.FrameCalls().empty());
    // A refused jog leaves no direction behind, so the model does not believe that a motor is
    // running.
    EXPECT_EQ(model.jogDirection(), JogDirection::None);
}

}  // namespace
}  // namespace zelvane
