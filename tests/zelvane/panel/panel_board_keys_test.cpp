// Key scripts on the simulated board: each row presses a key on the board, the frame's poll tick reads
// and dispatches it (through the library's own exports and the frame model), and the row gives the text
// the display must show after it; the keys and board writes are checked where a row stores or moves.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nexlio/api/cleaning.h"
#include "nexlio/api/library_fixture.h"
#include "zelvane/app/frame_commands.h"
#include "zelvane/app/frame_model.h"
#include "zelvane/nexlio_calls/library_nexlio_calls.h"
#include "zelvane/panel/library_panel_calls.h"
#include "zelvane/panel/panel_keys.h"

namespace {

using nexlio_testing::LibraryFixture;
using zelvane::JogDirection;

// The close-machine test expects 2 written here when the carriage parks and 3 once Enter sends it
// back.
constexpr uint16_t kRegPump = 13;
// Covers bits 0x4, 0x8, 0x10 and 0x20 of the state word; a test masks with it to ask whether some
// movement is on, whatever the paper bits say. 0x1010 & 0x3C is 0x10, so still moving.
constexpr uint32_t kMotion = 0x3C;

// One step of a script: the key goes down first, then the whole display is compared, then check
// runs. The default check does nothing, so a row that only shows text can leave it out.
struct KeyRow {
    int code;
    std::string shown;
    std::function<void()> check = [] {};
};

class PanelBoardKeysTest : public LibraryFixture {
  protected:
    // Set before Start makes the library, so the value is already there at the first device check.
    PanelBoardKeysTest() { param_.SetParamByIndex(nexlio::K_flash_point_distance, 100); }

    // The library made and connected by the frame's first device check.
    void Start() {
        // The model's first poll, in Tick below, needs the library to exist. The record is cleared
        // last so that writes made while connecting don't shift CarriageMoves()[0] or add to the
        // exact pump lists.
        Make();
        model_ = std::make_unique<zelvane::FrameModel>(nexlio_);
        keys_ = std::make_unique<zelvane::PanelKeys>(panelCalls_, frame_);
        Tick();
        ASSERT_EQ(GetCurrentFlag(), 0);
        board_.ClearRecord();
    }

    // One poll tick of the frame.
    void Tick() {
        // The device is polled first because the key poll is given this tick's answer on whether
        // it is present.
        model_->PollDevice();
        keys_->Poll(model_->devicePresent());
    }

    void Press(int code) {
        // The first tick dispatches the key and the second sees an empty register, so each press
        // costs two ticks and the display is read after both.
        board_.PressKey(static_cast<uint8_t>(code));
        Tick();
        // The key register reads 0 again once the host took the key.
        Tick();
    }

    void Run(const std::vector<KeyRow>& rows) {
        for (const KeyRow& row : rows) {
            // A failed row is reported with its key and text, since every row fails on the same
            // source line.
            SCOPED_TRACE("key " + std::to_string(row.code) + " -> " + row.shown);
            Press(row.code);
            EXPECT_EQ(board_.Display(), row.shown);
            row.check();
        }
    }

    // The frame's commands as its menu items carry them out.
    void FrameCommand(int command) {
        // Pause, resume, cancel and the four jogs reach the model and so move the simulated board;
        // other commands are only noted in commands_.
        switch (command) {
            case zelvane::kCmdPausePrint:
            case zelvane::kCmdResumePrint:
            case zelvane::kCmdCancelPrint:
                model_->PauseResumeCancel(command);
                break;
            case zelvane::kCmdMotorLeft:
            case zelvane::kCmdMotorRight:
            case zelvane::kCmdMotorUp:
            case zelvane::kCmdMotorDown:
                model_->Jog(command);
                break;
            default:
                commands_.push_back(command);
                break;
        }
    }

    zelvane::LibraryNexlioCalls nexlio_;
    zelvane::LibraryPanelCalls panelCalls_;
    // The lambdas look model_ up when they are called, so frame_ can be built while model_ is
    // still null; Start must fill it before a key is dispatched.
    zelvane::FunctionPanelFrame frame_{[this](int command) { FrameCommand(command); },
                                       [this] { model_->StopJogs(); }};
    std::unique_ptr<zelvane::FrameModel> model_;
    std::unique_ptr<zelvane::PanelKeys> keys_;
    std::vector<int> commands_;
};

// Two display lines of 16 characters run together; the padding counts, as rows are compared
// exactly.
const std::string kIdle = "H   0mm  V   0mm    BI-DIR      ";

// Key 8 enters the parameter page and the first Enter saves; the second goes back to the menu with
// the extra word at 0, and key 7 closes it. Opening the menu again must start at SHEET TYPE, not
// at the entry left before.
TEST_F(PanelBoardKeysTest, ParamSaveThenUpAndEnterEndsWithTheMenuClosed) {
    Start();
    Run({
        {11, "MENU          ?=SHEET TYPE      "},
        {9, "MENU           =PORT        9100"},
        {9, "MENU          ?=UV LAMP SETTING "},
        {9, "MENU          ?=PARAM SETTING   "},
        {8, "PARAM SETTING        SaveParam:="},
        {12, "PARAM SETTING   SAVE OK        :"},
        {9, "PARAM SETTING   SAVE OK        :"},
        {12, "MENU          ?=PARAM SETTING   ", [] { EXPECT_EQ(GetCurrentExtraFlag(), 0); }},
        {7, kIdle, [] { EXPECT_EQ(GetCurrentFlag(), 0); }},
        {11, "MENU          ?=SHEET TYPE      "},
        {7, kIdle},
    });
    // A whole job begins and ends afterwards, which shows that the closed menus no longer hold the
    // printer.
    SetUpJob();
    EXPECT_EQ(Begin(), 1);
    EXPECT_EQ(EndPrint(1, 1), 1);
}

// In both menus the side and up/down keys only change what is shown; the parameter is checked
// after Enter. The pass number goes from 10 to 11 with one press of key 8, and 11 is stored.
TEST_F(PanelBoardKeysTest, QualityAndCleaningMenusByKeys) {
    Start();
    Run({
        {1, "PRINT QUALITY   BI_DIRECTION  ?="},
        {8, "PRINT QUALITY   UNI_DIRECTION ?="},
        {10, "PRINT QUALITY   ECLOSION NONE ?="},
        {12, "H   0mm  V   0mm    UNI-DIR     ",
         [] { EXPECT_EQ(FileParam().GetParamByIndex(nexlio::K_OneSizePrint), 1); }},
        {3, "HEAD CLEANING   START         :="},
        {9, "AUTO CLEANING   PASSNUM    >10?:"},
        {8, "AUTO CLEANING   PASSNUM    >11?:"},
        {12, "H   0mm  V   0mm    UNI-DIR     ",
         [] { EXPECT_EQ(FileParam().GetParamByIndex(nexlio::K_FlashGushlines), 11); }},
    });
}

TEST_F(PanelBoardKeysTest, CloseMachineParksAndHomes) {
    Start();
    Run({
        {2, "CLOSE MACHINE   NO            ?="},
        {9, "CLOSE MACHINE   NO            ?="},
        {8, "CLOSE MACHINE   YES           ?="},
        {12, "ClOSE MACHINE   BEGIN...       :",
         [this] {
             // ASSERT stops this lambda before the index below could read an empty list.
             ASSERT_EQ(CarriageMoves().size(), 1u);
             EXPECT_TRUE(CarriageMoves()[0].directionBit);
             EXPECT_EQ(CarriageMoves()[0].speed, 5);
             EXPECT_EQ(board_.WritesTo(kRegPump), (std::vector<std::vector<uint8_t>>{{2}}));
         }},
        // Parked: the side keys do nothing until Enter.
        {7, "ClOSE MACHINE   BEGIN...       :", [this] { EXPECT_EQ(CarriageMoves().size(), 1u); }},
        {12, kIdle,
         [this] {
             // Holds the park move and what followed it, since the record isn't cleared between
             // rows.
             const auto moves = CarriageMoves();
             ASSERT_GE(moves.size(), 2u);
             EXPECT_FALSE(moves[1].directionBit);
             // The way back is 18/20 of the way out, multiplied across to stay in whole numbers:
             // 2000 steps out need 1800 back, 36000 on both sides.
             EXPECT_EQ(moves[1].Steps() * 20, moves[0].Steps() * 18);
             EXPECT_GE(HomingRuns(), 1);
             EXPECT_EQ(board_.WritesTo(kRegPump), (std::vector<std::vector<uint8_t>>{{2}, {3}}));
             EXPECT_EQ(GetCurrentFlag(), 0);
         }},
    });
}

TEST_F(PanelBoardKeysTest, FlashKeyAfterAMinuteOfAStillIdlePrinter) {
    param_.SetParamByIndex(nexlio::K_wait_time_to_flash, 1);
    Start();
    int starts = 0;
    // Counts the thread starts without running their bodies, so the cleaning stays pending for the
    // checks below.
    library_->cleaning().SetThreadStarter([&starts](platform::Thread&, std::function<void()>) { ++starts; });
    // The first tick of Start counted one.
    for (int i = 1; i < 600; ++i) Tick();
    // 600 idle ticks have now passed, one in Start and 599 in the loop. The key comes on the tick
    // after the limit, not on it.
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(library_->cleaning().ProgressPending());
    Tick();
    EXPECT_EQ(keys_->flashIdleTicks(), 0);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(library_->cleaning().ProgressPending());
}

struct JogScript {
    std::string name;
    bool frontPaperOpen;
    std::vector<int> jogs;  // keys 7 to 10
};

// The stop key has to clear both the board's motion bits and the direction the model remembers.
// Were the direction left over, the same jog key pressed again would be taken as a stop.
TEST_F(PanelBoardKeysTest, StopKeyStopsAfterAnySequenceOfJogs) {
    Start();
    const JogScript scripts[] = {
        {"left", false, {7}},
        {"left then right", false, {7, 8}},
        {"up then down", false, {9, 10}},
        {"up then down, front paper open", true, {9, 10}},
        {"down, up, down, front paper open", true, {10, 9, 10}},
        {"right, left, right", false, {8, 7, 8}},
    };
    // The scripts share one printer, so each must leave it still for the next.
    for (const JogScript& script : scripts) {
        SCOPED_TRACE(script.name);
        // Set for every script, so an open front paper doesn't carry over into the next one.
        SetEpsonBeforePaperDownFlag(script.frontPaperOpen ? 1 : 0);
        for (int key : script.jogs) Press(key);
        // Without motion here the check after the stop key would pass for nothing.
        ASSERT_NE(GetCurrentFlag() & kMotion, 0u);
        Press(15);
        EXPECT_EQ(GetCurrentFlag() & kMotion, 0u);
        EXPECT_EQ(model_->jogDirection(), JogDirection::None);
        // The next jog key starts its direction rather than counting as a stop.
        Press(script.jogs.back());
        EXPECT_NE(GetCurrentFlag() & kMotion, 0u);
        Press(15);
        EXPECT_EQ(GetCurrentFlag() & kMotion, 0u);
    }
    SetEpsonBeforePaperDownFlag(0);
    // The whole word is compared, so a paper bit left behind would fail as well as a motion bit.
    EXPECT_EQ(GetCurrentFlag(), 0);
}

}  // namespace
