// The key dispatcher as one table (key code and state words -> what it does), the keys that read the
// state words again, and the poll's idle counters tick by tick.
#include "zelvane/panel/panel_keys.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/virtual_clock.h"
#include "zelvane/app/frame_commands.h"

namespace {

using namespace zelvane;
using Actions = std::vector<PanelAction>;

// An argument left out is 0, and it takes part in the comparison: C(P::SetEpsonMenu, 1) is not
// C(P::SetEpsonMenu).
PanelAction C(PanelCall call, int arg = 0) {
    return PanelAction::Export(call, arg);
}
PanelAction Cmd(int command) {
    return PanelAction::Frame(command);
}
const PanelAction kStopJogs = PanelAction::Of(PanelAction::Kind::StopJogs);
const PanelAction kLeverCheck = PanelAction::Of(PanelAction::Kind::LeverClosedCheck);

// Set in F in each row of the table whose X is not 0.
constexpr uint32_t X31 = 0x80000000u;

// The expected actions are in order; an empty list means the key is ignored in that state.
struct KeyCase {
    std::string name;
    int code;
    uint32_t F;
    uint32_t X;
    Actions actions;
};

class PanelKeyTable : public testing::TestWithParam<KeyCase> {};

// The actions are worked out from the three values alone, so no panel or frame is needed here.
TEST_P(PanelKeyTable, Actions) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(PanelKeyActions(c.code, c.F, c.X), c.actions);
}

using P = PanelCall;

// Many rows combine bits to fix which one wins. 0x42 is printing (0x2) with the pause bit 0x40, so
// key 4 resumes; 0x82 has 0x80 instead, so the key is ignored. 0xC00000 holds two file errors and
// Stop deletes only 0x400000. 0xC000000 holds two menus and Enter goes to both, cleaning first. An
// opened lever doesn't cancel a print during the close question, while opened back paper does.
const KeyCase kKeyCases[] = {
    {"QualityIdle", 1, 0, 0, {C(P::SetEpsonPrintQuality, 1)}},
    {"QualityPrinting", 1, 0x2, 0, {}},
    {"StopIdleAsksCloseMachine", 2, 0, 0, {C(P::SetEpsonCloseMachineMenu)}},
    {"StopDuringCloseQuestion", 2, X31, 0x20, {}},
    {"StopLoadPaperError",
     2,
     0x200000,
     0,
     {C(P::DelEpsonFileError, 0x200000), C(P::SetEpsonTestPaperErrorCancel)}},
    {"StopPrinting", 2, 0x2, 0, {Cmd(kCmdCancelPrint)}},
    {"StopPrintingWhileCleaning", 2, 0x82, 0, {}},
    {"StopCutterJob", 2, X31, 0x80, {Cmd(kCmdCancelPrint)}},
    {"StopFileTypeBeforeDpi", 2, 0xC00000, 0, {C(P::DelEpsonFileError, 0x400000)}},
    {"StopColorError", 2, 0x1000000, 0, {C(P::DelEpsonFileError, 0x1000000)}},
    {"StopPrintOverPaper", 2, 0x2000000, 0, {C(P::DelEpsonFileError, 0x2000000)}},
    {"CleaningIdle", 3, 0, 0, {C(P::SetEpsonClearMenu, 1)}},
    {"CleaningPrinting", 3, 0x2, 0, {Cmd(kCmdPrintheadClean)}},
    {"CleaningCloseRun", 3, X31, 0x40, {}},
    {"PausePrinting", 4, 0x2, 0, {Cmd(kCmdPausePrint)}},
    {"PauseWhilePaused", 4, 0x42, 0, {Cmd(kCmdResumePrint)}},
    {"PauseWhileCleaning", 4, 0x82, 0, {}},
    {"PauseIdle", 4, 0, 0, {}},
    {"CutIdle", 5, 0, 0, {Cmd(kCmdAutoCutPaper)}},
    {"CutBusy", 5, 0x4000, 0, {}},
    {"OriginIdle", 6, 0, 0, {C(P::SetEpsonBeginPrintPos)}},
    {"OriginPrompt", 6, X31, 0x100, {C(P::SetMarviskEpsonBeginKey)}},
    {"LeftCloseQuestion", 7, X31, 0x20, {C(P::SetEpsonCloseMachineMenuLeft)}},
    {"LeftCloseRun", 7, X31, 0x40, {}},
    {"LeftIdleJogs", 7, 0, 0, {Cmd(kCmdMotorLeft)}},
    {"LeftMainMenu", 7, 0x4000, 0, {C(P::SetEpsonMenuLeft)}},
    {"LeftQuality", 7, 0x4000000, 0, {C(P::SetEpsonPrintQualityLeft)}},
    {"LeftCleaning", 7, 0x8000000, 0, {C(P::SetEpsonClearMenuLeft)}},
    {"LeftPrintTime", 7, 0x10000002, 0, {C(P::SetEpsonPrintMenuLeft)}},
    {"RightCloseQuestion", 8, X31, 0x20, {C(P::SetEpsonCloseMachineMenuRight)}},
    {"RightIdleJogs", 8, 0, 0, {Cmd(kCmdMotorRight)}},
    {"RightMainMenu", 8, 0x4000, 0, {C(P::SetEpsonMenuRight)}},
    {"RightPrintTime", 8, 0x10000002, 0, {C(P::SetEpsonPrintMenuRight)}},
    {"UpIdleJogs", 9, 0, 0, {Cmd(kCmdMotorUp)}},
    {"UpFrontPaperOpenJogs", 9, 0x1000, 0, {Cmd(kCmdMotorUp)}},
    {"UpCloseQuestion", 9, X31, 0x20, {}},
    {"UpMainMenu", 9, 0x4000, 0, {C(P::SetEpsonMenuUp)}},
    {"UpQuality", 9, 0x4000000, 0, {C(P::SetEpsonPrintQualityUp)}},
    {"UpCleaning", 9, 0x8000000, 0, {C(P::SetEpsonClearMenuUp)}},
    {"UpPrintTime", 9, 0x10000002, 0, {C(P::SetEpsonPrintMenuUp)}},
    {"DownBackPaperOpenJogs", 10, 0x2000, 0, {Cmd(kCmdMotorDown)}},
    {"DownMainMenu", 10, 0x4000, 0, {C(P::SetEpsonMenuDown)}},
    {"DownCleaning", 10, 0x8000000, 0, {C(P::SetEpsonClearMenuDown)}},
    {"MenuIdle", 11, 0, 0, {C(P::SetEpsonMenu, 1)}},
    {"MenuPrinting", 11, 0x2, 0, {C(P::SetEpsonPrintMenu, 1)}},
    {"MenuCloseQuestion", 11, X31, 0x20, {}},
    {"EnterIdleHomes", 12, 0, 0, {C(P::SetEpsonMotorToZero)}},
    {"EnterCloseQuestion", 12, X31, 0x20, {C(P::SetEpsonCloseMachineMenuEnter)}},
    {"EnterCleaningAndQuality",
     12,
     0xC000000,
     0,
     {C(P::SetEpsonClearMenuEnter), C(P::SetEpsonPrintQualityEnter)}},
    {"EnterMainMenu", 12, 0xC000, 0, {C(P::SetEpsonMenuEnter)}},
    {"EnterPrintTime", 12, 0x10000002, 0, {C(P::SetEpsonPrintMenuEnter)}},
    {"EnterSecondWordOnly", 12, X31, 0x4, {}},
    {"Key13", 13, 0, 0, {}},
    {"StopMovementUp", 15, 0x10, 0, {kStopJogs}},
    {"StopMovementWithPaperOpen", 15, 0x1030, 0, {kStopJogs}},
    {"StopMovementLeft", 15, 0x4, 0, {kStopJogs}},
    {"StopMovementStill", 15, 0, 0, {}},
    {"StopMovementCloseRun", 15, X31 | 0x4, 0x40, {}},
    {"FlashIdle", 17, 0, 0, {C(P::SetEpsonFlashBegin)}},
    {"FlashBusy", 17, 0x2, 0, {}},
    {"FanIdleDoesNothing", 18, 0, 0, {}},
    {"CoverOpen", 129, 0x2, 0, {C(P::SetEpsonCoverDownFlag, 1)}},
    {"CoverClosed", 130, 0, 0, {C(P::SetEpsonCoverDownFlag, 0)}},
    {"LeverOpenPrinting", 131, 0x2, 0, {C(P::SetEpsonPushPaperDownFlag, 1), Cmd(kCmdCancelPrint)}},
    {"LeverOpenCloseQuestion", 131, X31 | 0x2, 0x20, {C(P::SetEpsonPushPaperDownFlag, 1)}},
    {"LeverOpenIdle", 131, 0, 0, {C(P::SetEpsonPushPaperDownFlag, 1)}},
    {"LeverClosed", 132, 0x800, 0, {C(P::SetEpsonPushPaperDownFlag, 0), kLeverCheck}},
    {"BackPaperOpenPrinting", 135, 0x2, 0, {C(P::SetEpsonAfterPaperDownFlag, 1), Cmd(kCmdCancelPrint)}},
    {"BackPaperOpenCloseQuestionStillCancels",
     135,
     X31 | 0x2,
     0x20,
     {C(P::SetEpsonAfterPaperDownFlag, 1), Cmd(kCmdCancelPrint)}},
    {"BackPaperOpenCloseRun", 135, X31 | 0x2, 0x40, {C(P::SetEpsonAfterPaperDownFlag, 1)}},
    {"BackPaperClosed", 136, 0x2000, 0, {C(P::SetEpsonAfterPaperDownFlag, 0)}},
    {"UnknownCode", 200, 0, 0, {}},
};

// Each row's name becomes part of its test's name, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Keys, PanelKeyTable, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// These are the actions behind kLeverCheck. A load error (0x200000) doesn't hold the paper test
// back, but a print or a close run does.
TEST(LeverClosed, TestPaperWhenIdleOrAfterALoadError) {
    EXPECT_EQ(LeverClosedActions(0, 0), (Actions{Cmd(kCmdAutoTestPaper)}));
    EXPECT_EQ(LeverClosedActions(0x200000, 0), (Actions{Cmd(kCmdAutoTestPaper)}));
    EXPECT_EQ(LeverClosedActions(0x2, 0), Actions{});
    EXPECT_EQ(LeverClosedActions(X31, 0x40), Actions{});
}

// The state words, the key register and the step counter as the test sets them; calls and frame
// commands recorded in one list.
class FakePanel : public PanelCalls, public PanelFrame {
  public:
    uint32_t F = 0;
    uint32_t X = 0;
    // Taken from the front, one for each read; a key still in here shows that the register was not
    // read.
    std::deque<int> keys;
    int steps = 0;
    // At 0 the idle flash key is off, however long the printer stands still.
    int flashLimit = 0;
    int fanLimit = 0;
    // F after the next export call (the lever's flag clearing, an ink fill ending).
    std::optional<uint32_t> flagAfterCall;
    // Calls and commands share the list so that a test can check their order against each other.
    std::vector<std::string> record;

    // The cast keeps the bit pattern, so a word with the top bit set comes back negative.
    int GetCurrentFlag() override { return static_cast<int>(F); }
    int GetCurrentExtraFlag() override { return static_cast<int>(X); }
    // An empty queue reads as 0, the register's value for no key.
    int GetKeyDown() override {
        if (keys.empty()) return 0;
        const int key = keys.front();
        keys.pop_front();
        return key;
    }
    int GetStepsCount() override { return steps; }
    int GetWaitTimeToFlash() override { return flashLimit; }
    int GetFanCloseTime() override { return fanLimit; }
    int Call(PanelCall call, int arg) override {
        // The argument is written even when it is the default, hence entries such as
        // "SetEpsonFlashBegin(0)".
        record.push_back(std::string(PanelCallName(call)) + "(" + std::to_string(arg) + ")");
        // The exchange empties the optional as it reads it, so one export call changes F and later
        // ones leave it alone. Frame commands don't use it up.
        if (flagAfterCall) F = *std::exchange(flagAfterCall, std::nullopt);
        return 1;
    }
    void Command(int command) override { record.push_back("command " + std::to_string(command)); }
    void StopJogs() override { record.push_back("stop jogs"); }
};

class PanelPollTest : public testing::Test {
  protected:
    // Stands for n ticks of the frame without any time passing.
    void Ticks(int n, bool present = true) {
        for (int i = 0; i < n; ++i) keys_->Poll(present);
    }
    // The one fake serves as both the exports and the frame. Tests that use a limit set it before
    // calling this.
    void Make() { keys_ = std::make_unique<PanelKeys>(panel_, panel_); }

    // Declared before installed_, which refers to it, so the clock is built first and destroyed
    // last. Sleeps are recorded on it instead of being waited for.
    testing_support::VirtualClock clock_;
    platform::ScopedClock installed_{clock_};
    FakePanel panel_;
    std::unique_ptr<PanelKeys> keys_;
};

TEST_F(PanelPollTest, LeverClosedReadsTheWordsAgain) {
    Make();
    panel_.F = 0x800;
    // F falls from 0x800 to 0 during the flag call, so the check that follows finds an idle
    // printer and asks for the paper test.
    panel_.flagAfterCall = 0;
    EXPECT_EQ(keys_->Dispatch(kKeyLeverClosed), 1);
    EXPECT_EQ(panel_.record, (std::vector<std::string>{"SetEpsonPushPaperDownFlag(0)",
                                                       "command " + std::to_string(kCmdAutoTestPaper)}));
}

TEST_F(PanelPollTest, FlashKeyAfterTheIdleLimit) {
    panel_.flashLimit = 600;
    Make();
    // The count reaches 600 here, equal to the limit; the key needs it to be exceeded, which
    // happens on tick 601.
    Ticks(600);
    EXPECT_TRUE(panel_.record.empty());
    Ticks(1);
    EXPECT_EQ(panel_.record, (std::vector<std::string>{"SetEpsonFlashBegin(0)"}));
    EXPECT_EQ(keys_->flashIdleTicks(), 0);
    // A busy tick starts the count over.
    Ticks(300);
    // Drops the 300 ticks counted so far. Had they been kept, the 600 idle ticks below would run
    // past the limit and send a second key too early.
    panel_.F = 0x2;
    Ticks(1);
    panel_.F = 0;
    Ticks(600);
    EXPECT_EQ(panel_.record.size(), 1u);
    Ticks(1);
    EXPECT_EQ(panel_.record.size(), 2u);
}

// The fan limit is passed many times over, but key 18 has no actions, so nothing is recorded.
TEST_F(PanelPollTest, NoFlashKeyWithoutALimitAndFanKeyDoesNothing) {
    panel_.fanLimit = 5;
    Make();
    Ticks(5000);
    EXPECT_TRUE(panel_.record.empty());
    // The idle ticks are counted even with no limit set.
    EXPECT_GT(keys_->flashIdleTicks(), 5000 - 1);
    // The fan count starts over at its limit instead of growing along with the 5000 ticks.
    EXPECT_LE(keys_->fanIdleTicks(), 5);
}

TEST_F(PanelPollTest, EnterAfterThirtySecondsOfMediaMovedByHand) {
    panel_.flashLimit = 10;
    Make();
    // One step past the 100 that still count as standing still; the sign doesn't matter for that,
    // only the distance.
    panel_.steps = -101;
    // 300 ticks make the thirty seconds, a tenth of a second each. The flash limit of 10 is long
    // past by then, yet no flash key comes while the media counts as moving.
    Ticks(300);
    EXPECT_TRUE(panel_.record.empty());
    EXPECT_EQ(keys_->motionTicks(), 300);
    Ticks(1);
    EXPECT_EQ(panel_.record, (std::vector<std::string>{"SetEpsonMotorToZero(0)"}));
    // Motion keeps the flash count still; 100 steps count as still.
    EXPECT_EQ(keys_->flashIdleTicks(), 0);
    panel_.steps = 100;
    // With a limit of 10 the flash key is due on the eleventh still tick, which shows that 100
    // steps no longer count as motion.
    Ticks(11);
    EXPECT_EQ(panel_.record.back(), "SetEpsonFlashBegin(0)");
}

TEST_F(PanelPollTest, InkFillEndsByItselfAfterItsTicks) {
    Make();
    // The cleaning menu on INKFILL with the fill running.
    panel_.F = 0x48000000;
    // This tick only notes the fill; counting starts with the next one, so the 451 ticks below
    // give a count of exactly 451.
    Ticks(1);
    EXPECT_TRUE(keys_->inkFillSeen());
    Ticks(451);
    EXPECT_TRUE(panel_.record.empty());
    EXPECT_EQ(keys_->inkFillTicks(), 451);
    // Enter ends the fill: its bit goes and the menu's stays, which is the state the next tick has
    // to notice.
    panel_.flagAfterCall = 0x8000000;
    Ticks(1);
    EXPECT_EQ(panel_.record, (std::vector<std::string>{"SetEpsonClearMenuEnter(0)"}));
    EXPECT_EQ(keys_->inkFillTicks(), 0);
    // The fill is seen one tick late: its end too. The fill over, the cleaning menu closes.
    panel_.flagAfterCall = 0;
    Ticks(1);
    // Forgotten once its end was handled, so a later fill would be noticed and counted afresh.
    EXPECT_FALSE(keys_->inkFillSeen());
    EXPECT_EQ(panel_.record, (std::vector<std::string>{"SetEpsonClearMenuEnter(0)", "SetEpsonClearMenu(0)"}));
}

// A head cleaning started from the cleaning menu frees the printer when it is over: the menu, which would
// hold every network job, closes once the cleaning's bits have gone; before the run has begun it stays.
TEST_F(PanelPollTest, TheCleaningMenuClosesWhenItsCleaningIsOver) {
    Make();
    // The menu is open but nothing runs yet, so fifty ticks must not close it.
    panel_.F = 0x8000000;
    Ticks(50);
    EXPECT_TRUE(panel_.record.empty());
    // The run's bits come and go in turn: 0x80 alone, then with 0x20000000, then 0x20000000 alone.
    // The last state still counts as running, so the menu must not close when 0x80 drops.
    for (uint32_t running : {0x8000080u, 0x28000080u, 0x28000000u}) {
        panel_.F = running;
        Ticks(3);
    }
    EXPECT_TRUE(panel_.record.empty());
    panel_.F = 0x8000000;
    // The close call clears the menu bit, so the remaining ticks find F at 0 and the call is made
    // once, not five times.
    panel_.flagAfterCall = 0;
    Ticks(5);
    EXPECT_EQ(panel_.record, (std::vector<std::string>{"SetEpsonClearMenu(0)"}));
    EXPECT_EQ(panel_.F, 0u);
    // Opened again without a cleaning: it stays open.
    panel_.F = 0x8000000;
    Ticks(50);
    EXPECT_EQ(panel_.record.size(), 1u);
}

TEST_F(PanelPollTest, KeysWaitForAConnectedPrinter) {
    Make();
    panel_.keys = {kKeyMenu};
    // The printer is absent on this tick and present with F at 0x1 on the next. Both leave the key
    // in the queue and sleep 10, and neither records a call.
    Ticks(1, false);
    panel_.F = 0x1;
    Ticks(1);
    EXPECT_TRUE(panel_.record.empty());
    EXPECT_EQ(panel_.keys.size(), 1u);
    EXPECT_EQ(clock_.Sleeps(), (std::vector<int64_t>{10, 10}));
    // The waiting key isn't lost: it is dispatched on the first tick that finds the printer ready.
    panel_.F = 0;
    Ticks(1);
    EXPECT_EQ(panel_.record, (std::vector<std::string>{"SetEpsonMenu(1)"}));
}

TEST_F(PanelPollTest, KeyOfTheRegisterGoesBeforeTheIdleKeys) {
    panel_.flashLimit = 1;
    Make();
    // Brings the idle count up to the limit of 1, so the flash key would be due on the very next
    // tick.
    Ticks(1);
    panel_.keys = {kKeyQuality};
    // Only the register's key is carried out on this tick; the flash key isn't added to it.
    Ticks(1);
    EXPECT_EQ(panel_.record, (std::vector<std::string>{"SetEpsonPrintQuality(1)"}));
    // The fake leaves F at 0 after the quality call, so the printer still looks idle and the flash
    // key put off by one tick comes now.
    Ticks(1);
    EXPECT_EQ(panel_.record.back(), "SetEpsonFlashBegin(0)");
}

}  // namespace
