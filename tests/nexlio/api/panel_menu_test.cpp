// The display's menus on the simulated board, driven key by key as a person at the printer does: each
// script row presses one key (one export) and gives the text the display must show after it; the
// "config.ini" keys and the board writes are checked where the row stores or sends something.
#include "nexlio/api/panel_menu.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "library_fixture.h"
#include "nexlio/api/cleaning.h"
#include "nexlio/api/heater_poll.h"

namespace {

using namespace nexlio;
using nexlio_testing::LibraryFixture;
using Bytes = std::vector<std::vector<uint8_t>>;

// The ink fill writes 2 here when it starts and 3 when it stops; closing the machine writes the
// same pair.
constexpr uint16_t kRegPump = 13;
constexpr uint16_t kRegFan = 18;
// A write holds six ASCII digits, two for each heater in display order. 25 degrees on the first
// heater alone is "250000", so OFF is sent as 00.
constexpr uint16_t kRegSetTemp = 131;

// A row is judged in the state the rows before it left, so inserting or removing one can change
// what every later row should show.
struct Step {
    std::string key;
    // The export behind the key. It must return 1 even where the key has no effect, such as on a
    // closed menu.
    std::function<int()> press;
    std::string shown;                    // the display after the key
    // Defaults to an empty function because Run calls it for each row without testing whether one
    // was given.
    std::function<void()> check = [] {};  // the keys and writes it left
};

// Holds the starting record and the picture recorder for the menu tests. A test may still change
// param_ in its own body, as long as it does so before MakeConnected.
class PanelMenuTest : public LibraryFixture {
  protected:
    // The values differ from each other, so a display row reveals which key it was loaded from: +5
    // can only be group 1's ADJUST, +11 the calibration at 2 passes and -4 the one at 16.
    PanelMenuTest() {
        param_.SetParamByIndex(K_Speed_setting, 1);
        param_.SetHorzAdjustRaw(1, 1, 5);
        // Group 4 is the page shown as H. Its ADJUST is read at index 0, although the speed
        // setting is 1 and group 1 is read at index 1.
        param_.SetHorzAdjustRaw(4, 0, -3);
        param_.SetCurrentHorzAdjustL(4, 6);
        param_.SetVertAdjust(0, 2, 11);
        param_.SetVertAdjust(0, 16, -4);
        // The stored number selects the text: 0 is High, 1 Middle and 2 Low.
        param_.Set_Fan_Speed_Setting(0);
        param_.Set_FanCloseTime(1);
        param_.Set_UV1LampL2ROpenOrClose(1);
        param_.SetParamByIndex(K_flash_point_distance, 100);
    }

    void SetUp() override {
        // Test prints are recorded instead of printed, and the 1 returned reports success to the
        // menu. The runner is replaced for the whole process, so the old one is kept for TearDown.
        previousPictures_ = SetMenuPictureRunner([this](MenuPicture picture, int group) {
            pictures_.emplace_back(picture, group);
            return 1;
        });
    }

    void TearDown() override {
        // Must happen before the fixture goes away: the lambda holds its address, and a menu call
        // in a later test would otherwise write into a destroyed object.
        SetMenuPictureRunner(previousPictures_);
        LibraryFixture::TearDown();
    }

    // Presses the keys in order and compares the display after each. A failed press ends only this
    // function, not the test that called it; a wrong text is reported and the script goes on, with
    // the key's name in the message.
    void Run(const std::vector<Step>& script) {
        for (const Step& step : script) {
            SCOPED_TRACE(step.key);
            ASSERT_EQ(step.press(), 1);
            EXPECT_EQ(board_.Display(), step.shown);
            step.check();
        }
    }

    // The record as "config.ini" holds it.
    static int Key(ParamKey key) { return FileParam().GetParamByIndex(key); }

    Bytes Writes(uint16_t reg) const { return board_.WritesTo(reg); }

    // Each picture asked for with its group, in the order of the Enter keys, so the tests compare
    // both the count and the sequence.
    std::vector<std::pair<MenuPicture, int>> pictures_;
    MenuPictureRunner previousPictures_;
};

const std::string kIdle = "H   0mm  V   0mm    BI-DIR      ";

// Makes a row from a key that takes no argument. The exports that open or close a menu take one,
// so their rows are written out with a lambda.
Step Press(
    const char* key, int (*call)(), std::string shown, std::function<void()> check = [] {}) {
    return {key, call, std::move(shown), std::move(check)};
}
// The main menu's keys, each a step of a script.
struct MenuKey {
    const char* key;
    int (*call)();
    // Lets a script read as Up("text"), with the text expected after the key; the object itself
    // holds no state, so one serves all the tests.
    Step operator()(
        std::string shown, std::function<void()> check = [] {}) const {
        return Press(key, call, std::move(shown), std::move(check));
    }
};
const MenuKey Up{"up", SetEpsonMenuUp};
const MenuKey Down{"down", SetEpsonMenuDown};
const MenuKey Left{"left", SetEpsonMenuLeft};
const MenuKey Right{"right", SetEpsonMenuRight};
const MenuKey Enter{"enter", SetEpsonMenuEnter};

TEST_F(PanelMenuTest, ItemListWrapsAndClosesAndPortHasNoSecondLevel) {
    MakeConnected();
    // Up from the first item goes round to PORT, the last, and Down returns to the first. PORT has
    // no question mark, and Right leaves the flag word at 0x4000, the bare item list, where an
    // item with a second level would give 0xC000.
    Run({
        {"open", [] { return SetEpsonMenu(1); }, "MENU          ?=SHEET TYPE      "},
        Up("MENU           =PORT        9100"),
        Right("MENU           =PORT        9100", [this] { EXPECT_EQ(GetCurrentFlag(), 0x4000); }),
        Down("MENU          ?=SHEET TYPE      "),
        Down("MENU          ?=BIDIRECTION     "),
        Left(kIdle,
             [this] {
                 EXPECT_EQ(GetCurrentFlag(), 0);
                 // The item goes back to the first one on closing, so the next opening starts at
                 // SHEET TYPE and not at the place where the menu was left.
                 EXPECT_EQ(library_->panel().menuItem, 0);
             }),
        // Keys of a closed menu do nothing.
        Right(kIdle, [this] { EXPECT_EQ(GetCurrentFlag(), 0); }),
        Enter(kIdle),
    });
}

TEST_F(PanelMenuTest, BidirectionValuesPatternsAndPictures) {
    MakeConnected();
    // Each group has three sub-items, and going up past the first enters the previous group at its
    // last one, so group 1 leads to H. ADJUST moves by one and is stored at every key, while
    // L-ADJUST counts eighths and wraps: 0 goes to 7 and back to 0.
    Run({
        {"open", [] { return SetEpsonMenu(1); }, "MENU          ?=SHEET TYPE      "},
        Down("MENU          ?=BIDIRECTION     "),
        Right("BIDIRECTION----1TEST PRINT B? :="),
        Right("BIDIRECTION----1TEST PRINT C? :=", [] { EXPECT_EQ(Key(K_print_adjust_pos_mode), 1); }),
        Enter("BIDIRECTION----1TEST PRINT C? :="),
        // The ADJUST key of speed setting 1 (the 2Mode key) of group 1.
        Down("BIDIRECTION----1ADJUST >+ 5?   :"),
        Right("BIDIRECTION----1ADJUST >+ 6?   :",
              [this] { EXPECT_EQ(FileParam().GetHorzAdjustRaw(1, 1), 6); }),
        Down("BIDIRECTION----1L-ADJUST >0/8?:="),
        Left("BIDIRECTION----1L-ADJUST >7/8?:=", [] { EXPECT_EQ(FileParam().GetCurrentHorzAdjustL(1), 7); }),
        Right("BIDIRECTION----1L-ADJUST >0/8?:=", [] { EXPECT_EQ(FileParam().GetCurrentHorzAdjustL(1), 0); }),
        Up("BIDIRECTION----1ADJUST >+ 6?   :"),
        Up("BIDIRECTION----1TEST PRINT C? :="),
        // From the first sub-item back to L-ADJUST H, its value loaded.
        Up("BIDIRECTION----HL-ADJUST >6/8?:="),
        Up("BIDIRECTION----HADJUST >- 3?   :"),
        Up("BIDIRECTION----HTEST PRINT C? :="),
        Enter("BIDIRECTION----HTEST PRINT C? :="),
        Down("BIDIRECTION----HADJUST >- 3?   :"),
        Left("BIDIRECTION----HADJUST >- 4?   :"),
        Enter("MENU          ?=BIDIRECTION     ",
              [this] {
                  // Stored already by the Left before this Enter, from -3 to -4. Enter only leaves
                  // the page, and the next entry starts at group 1 again with the chosen pattern C
                  // kept.
                  EXPECT_EQ(FileParam().GetHorzAdjustRaw(4, 0), -4);
                  EXPECT_EQ(library_->panel().menuSubItem, 0);
              }),
        // Left on a test print leaves the item.
        Right("BIDIRECTION----1TEST PRINT C? :="),
        Left("MENU          ?=BIDIRECTION     "),
    });
    // Enter on TEST PRINT asks for the picture of the group on display, 1 and then 4 for H. The
    // Enter on ADJUST adds none, so the list has two entries.
    EXPECT_EQ(pictures_,
              (std::vector<std::pair<MenuPicture, int>>{{MenuPicture::Horz, 1}, {MenuPicture::Horz, 4}}));
}

// Signed overflow is undefined in C++, so a step past either limit has to hold the value. The
// display text is not compared here; the panel field and the stored key are.
TEST_F(PanelMenuTest, AdjustmentsStopAtTheIntegerLimits) {
    param_.SetHorzAdjustRaw(1, 1, INT_MAX);
    param_.SetVertAdjust(0, 2, INT_MIN);
    MakeConnected();
    ASSERT_EQ(SetEpsonMenu(1), 1);
    // Down selects BIDIRECTION, Right enters it at TEST PRINT, the next Down reaches ADJUST, and
    // the last Right tries to add one to INT_MAX.
    SetEpsonMenuDown();
    SetEpsonMenuRight();
    SetEpsonMenuDown();
    SetEpsonMenuRight();
    EXPECT_EQ(library_->panel().bidirAdjust[0], INT_MAX);
    EXPECT_EQ(FileParam().GetHorzAdjustRaw(1, 1), INT_MAX);
    // The other direction must still work at the limit, so holding the value does not lock the
    // item.
    SetEpsonMenuLeft();
    EXPECT_EQ(FileParam().GetHorzAdjustRaw(1, 1), INT_MAX - 1);
    SetEpsonMenuEnter();
    // CALIBRATION's M-ADJUST of PP at 2 passes.
    SetEpsonMenuDown();
    SetEpsonMenuRight();
    // Up from MEDIA, the first sub-item, goes round to M-ADJUST, the last one, and loads its value
    // for PP at 2 passes.
    SetEpsonMenuUp();
    EXPECT_EQ(library_->panel().calibAdjust, INT_MIN);
    // Tries to take one from INT_MIN; both the panel field and the stored key must stay.
    SetEpsonMenuLeft();
    EXPECT_EQ(library_->panel().calibAdjust, INT_MIN);
    EXPECT_EQ(FileParam().GetVertAdjust(0, 2), INT_MIN);
}

TEST_F(PanelMenuTest, CalibrationPassCountFollowsAndTestPrintUsesIt) {
    MakeConnected();
    // M-ADJUST belongs to one pass count, so changing PASSNUM changes the value it shows: +11 at 2
    // passes, -4 at 16. PASSNUM goes round at both ends, from 2 left to 16 and from 16 right to 2,
    // and the test print stores the count in use.
    Run({
        {"open", [] { return SetEpsonMenu(1); }, "MENU          ?=SHEET TYPE      "},
        Down("MENU          ?=BIDIRECTION     "),
        Down("MENU          ?=CALIBRATION     "),
        Right("MEDIA           >    PP     ?  ="),
        Left("MEDIA           >   Other   ?  ="),
        Right("MEDIA           >    PP     ?  ="),
        Down("CALIBRATION     PASSNUM > 2 ?  ="),
        Left("CALIBRATION     PASSNUM >16 ?  ="),
        Right("CALIBRATION     PASSNUM > 2 ?  ="),
        Left("CALIBRATION     PASSNUM >16 ?  ="),
        Down("CALIBRATION     TEST PRINT B? :="),
        Enter("CALIBRATION     TEST PRINT B? :=", [] { EXPECT_EQ(Key(K_VertAdjustUsePass), 16); }),
        Down("CALIBRATION     M-ADJUST >- 4?:="),
        Right("CALIBRATION     M-ADJUST >- 3?:=", [] { EXPECT_EQ(FileParam().GetVertAdjust(0, 16), -3); }),
        Enter("MENU          ?=CALIBRATION     "),
        // Entered again: PASSNUM starts over at 2 passes and M-ADJUST shows that count's value.
        Right("MEDIA           >    PP     ?  ="),
        Up("CALIBRATION     M-ADJUST >+11?:="),
        Down("MEDIA           >    PP     ?  ="),
    });
    // The group is 0 for a calibration picture. The pass count does not travel with the request;
    // it is left in K_VertAdjustUsePass.
    EXPECT_EQ(pictures_, (std::vector<std::pair<MenuPicture, int>>{{MenuPicture::Vert, 0}}));
}

TEST_F(PanelMenuTest, HeadAdjustConfirmationSharesThePattern) {
    MakeConnected();
    // The items are walked upwards, which covers the end of the list that the other scripts seldom
    // reach. Pattern C is chosen under VERTICAL and then appears under HORIZONTAL and in the
    // cleaning menu, because all three show K_print_adjust_pos_mode.
    Run({
        {"open", [] { return SetEpsonMenu(1); }, "MENU          ?=SHEET TYPE      "},
        Up("MENU           =PORT        9100"),
        Up("MENU          ?=UV LAMP SETTING "),
        Up("MENU          ?=PARAM SETTING   "),
        Up("MENU          ?=FAN SETTING     "),
        Up("MENU          ?=TEMPERATURE     "),
        Up("MENU          ?=HEAD ADJUST     "),
        Right("HEAD ADJUST     HORIZONTAL    ?="),
        Down("HEAD ADJUST     VERTICAL      ?="),
        Right("VERTICAL        TEST PRINT B?  :", [this] { EXPECT_EQ(GetCurrentFlag(), 0x1C000); }),
        Up("VERTICAL        TEST PRINT B?  :"),
        Right("VERTICAL        TEST PRINT C?  :", [] { EXPECT_EQ(Key(K_print_adjust_pos_mode), 1); }),
        Enter("VERTICAL        TEST PRINT C?  :"),
        Left("HEAD ADJUST     VERTICAL      ?="),
        Up("HEAD ADJUST     HORIZONTAL    ?="),
        Right("HORIZONTAL      TEST PRINT C?  :"),
        Enter("HORIZONTAL      TEST PRINT C?  :"),
        Left("HEAD ADJUST     HORIZONTAL    ?="),
        Left("MENU          ?=HEAD ADJUST     "),
        Left(kIdle),
        // The cleaning menu's test print shows the same choice.
        {"cleaning menu", [] { return SetEpsonClearMenu(1); }, "HEAD CLEANING   START         :="},
        {"cleaning down", SetEpsonClearMenuDown, "HEAD CLEANING   TEST PRINT C? :="},
    });
    // In the order of the two Enter keys: the one under VERTICAL asks for HeadVert2, the later one
    // under HORIZONTAL for HeadVert.
    EXPECT_EQ(pictures_, (std::vector<std::pair<MenuPicture, int>>{{MenuPicture::HeadVert2, 0},
                                                                   {MenuPicture::HeadVert, 0}}));
}

// On this page the arrows swap their usual roles: Left and Right select one of the three heaters,
// going round at the ends, while Up and Down change its set point.
TEST_F(PanelMenuTest, TemperatureLimitsAndSentSetPoints) {
    MakeConnected();
    board_.SetMeasuredTemperatures(20, 21, 22);
    SetEpsonMenu(1);
    // Four steps from SHEET TYPE: BIDIRECTION, CALIBRATION, HEAD ADJUST and TEMPERATURE.
    for (int i = 0; i < 4; ++i) SetEpsonMenuDown();
    // Drops what connecting and opening the menu wrote, so the set points found later come from
    // the keys.
    board_.ClearRecord();
    // The first three numbers are the measured temperatures, the last three the set points. There
    // is nothing between OFF and 25: Up from OFF gives 25, and Down from 25 gives OFF. The poll
    // has to run while the page is open.
    Run({
        Right("T  20   21   22  ?OFF  OFF  OFF:", [this] { EXPECT_TRUE(library_->heaterPoll().On()); }),
        Up("T  20   21   22  ? 25  OFF  OFF:",
           [this] {
               EXPECT_EQ(Writes(kRegSetTemp).back(), (std::vector<uint8_t>{'2', '5', '0', '0', '0', '0'}));
           }),
        Down("T  20   21   22  ?OFF  OFF  OFF:"),
        Left("T  20   21   22   OFF  OFF ?OFF:"),
        Right("T  20   21   22  ?OFF  OFF  OFF:"),
        Right("T  20   21   22   OFF ?OFF  OFF:"),
    });
    // The second heater is selected by now. Even at one degree a press, 25 and 49 more would make
    // 74, so ending at 70 shows that the menu stops there.
    for (int i = 0; i < 50; ++i) SetEpsonMenuUp();
    EXPECT_EQ(board_.Display(), "T  20   21   22   OFF ? 70  OFF:");
    // The board takes at most 60; the menu's 70 is shown until the heater poll reads the set points again.
    EXPECT_EQ(Writes(kRegSetTemp).back(), (std::vector<uint8_t>{'0', '0', '6', '0', '0', '0'}));
    // Leaving the page also ends the polling, which would otherwise go on for a page no longer
    // shown.
    Run({Enter("MENU          ?=TEMPERATURE     ", [this] { EXPECT_FALSE(library_->heaterPoll().On()); })});
}

TEST_F(PanelMenuTest, FanSpeedWrapsAndCloseTimeStops) {
    MakeConnected();
    SetEpsonMenu(1);
    // The fifth item after SHEET TYPE is FAN SETTING.
    for (int i = 0; i < 5; ++i) SetEpsonMenuDown();
    board_.ClearRecord();
    // Left goes round through the three speeds, High, Low, Middle and High again. With a one-digit
    // time the text has 31 characters, so the explicit length of 32 takes in the terminating zero
    // byte, which fills the last place of the display.
    Run({
        Right("FAN SETTING             >High? :"),
        Left("FAN SETTING              >Low? :",
             [this] {
                 EXPECT_EQ(Key(K_Fan_Speed_Setting), 2);
                 // The speed reaches the board at the key itself, not at Enter.
                 EXPECT_EQ(Writes(kRegFan).size(), 1u);
             }),
        Left("FAN SETTING           >Middle? :"),
        Left("FAN SETTING             >High? :"),
        Down(std::string("FAN SETTING     CLOSE TIME 1Min", 32)),
        Left(std::string("FAN SETTING     CLOSE TIME 0Min", 32), [] { EXPECT_EQ(Key(K_FanCloseTime), 0); }),
        Left(std::string("FAN SETTING     CLOSE TIME 0Min", 32)),
        Enter("MENU          ?=FAN SETTING     "),
    });
    // One write for each of the three speed changes; the close time keys and Enter write nothing
    // to this register.
    EXPECT_EQ(Writes(kRegFan).size(), 3u);
    SetEpsonMenuRight();
    SetEpsonMenuDown();
    // More presses than the range holds: from 0 the time stops at 99, and unlike the speed it does
    // not go round. Two digits use up all 32 places, so no explicit length is needed below.
    for (int i = 0; i < 120; ++i) SetEpsonMenuRight();
    EXPECT_EQ(board_.Display(), "FAN SETTING     CLOSE TIME 99Min");
    EXPECT_EQ(Key(K_FanCloseTime), 99);
}

TEST_F(PanelMenuTest, UvLampRowsHoldTheirKeys) {
    MakeConnected();
    SetEpsonMenu(1);
    SetEpsonMenuUp();
    SetEpsonMenuUp();
    // The directions in the rows and in the key names are crossed: the row (R-L) starts as OPEN
    // from UV1LampL2R, and a change in a row (L-R) is stored in an R2L key. Keep this pairing in
    // mind when a row or a key is changed.
    Run({
        Right("UV1 LAMP(R-L)   OPEN          ?="),
        Up("UV1 LAMP(L-R)   CLOSE         ?="),
        Right("UV1 LAMP(L-R)   OPEN          ?=", [] { EXPECT_EQ(Key(K_UV1LampR2LOpenOrClose), 1); }),
        Down("UV1 LAMP(R-L)   OPEN          ?="),
        Down("UV2 LAMP(L-R)   CLOSE         ?="),
        Right("UV2 LAMP(L-R)   OPEN          ?=", [] { EXPECT_EQ(Key(K_UV2LampR2LOpenOrClose), 1); }),
        Enter("MENU          ?=UV LAMP SETTING "),
    });
}

TEST_F(PanelMenuTest, SheetTypeStoresDetectionOffWhateverIsChosen) {
    // Both keys start at 1, so finding 0 after Enter proves a store and not a default value.
    param_.Set_AutoAdjustPaperDown(1);
    param_.Set_test_paper_finish_flag(1);
    MakeConnected();
    library_->panel().readyMode = 1;
    Run({
        {"open", [] { return SetEpsonMenu(1); }, "MENU          ?=SHEET TYPE      "},
        Right("SHEET TYPE       OPEN   ?OPAQUE:"),
        Left("SHEET TYPE      ?OPEN    OPAQUE:"),
        Right("SHEET TYPE       OPEN   ?OPAQUE:"),
        Enter("MENU          ?=SHEET TYPE      ",
              [] {
                  // OPAQUE was the choice when Enter was pressed, yet detection is stored as off.
                  // The choice only moves the question mark in this script.
                  EXPECT_EQ(Key(K_AutoAdjustPaperDown), 0);
                  EXPECT_EQ(Key(K_test_paper_finish_flag), 0);
              }),
        Left(kIdle),
    });
}

TEST_F(PanelMenuTest, MediaErrorOpensTheSheetTypeChoice) {
    MakeConnected();
    // Raises the load paper error so that it can be cleared by the first row, as happens when a
    // sheet is refused.
    AddEpsonFileError(0x200000);
    // The sheet type page opens straight from the idle display, with no SetEpsonMenu before it.
    // Enter then goes up to the item list, not back to idle.
    Run({
        {"clear the error", [] { return DelEpsonFileError(0x200000); }, kIdle},
        {"sheet type", SetEpsonTestPaperErrorCancel, "SHEET TYPE       OPEN   ?OPAQUE:"},
        Left("SHEET TYPE      ?OPEN    OPAQUE:"),
        Enter("MENU          ?=SHEET TYPE      "),
    });
}

TEST_F(PanelMenuTest, ParamSaveThenUpAndEnterLeavesNoStuckState) {
    MakeConnected();
    SetEpsonMenu(1);
    // Up three times from SHEET TYPE: PORT, UV LAMP SETTING and PARAM SETTING.
    for (int i = 0; i < 3; ++i) SetEpsonMenuUp();
    Run({
        Right("PARAM SETTING        SaveParam:="),
        Enter("PARAM SETTING   SAVE OK        :",
              [this] {
                  // The sub-item 2 stands for the result text, beyond the two choices SaveParam
                  // and LoadParam. If Up or Down could move it, the result's bit in the second
                  // word might stay set after the menu was closed.
                  EXPECT_EQ(library_->panel().menuSubItem, 2);
                  // Read from the board's memory and not from the library, so the text SAVE OK is
                  // backed by data that arrived there.
                  EXPECT_EQ(board_.Memory(0, 4), (std::vector<uint8_t>{21, 1, 0, 0}));
              }),
        // Up and Down stay on the result, as Left and Right do.
        Up("PARAM SETTING   SAVE OK        :"),
        Down("PARAM SETTING   SAVE OK        :"),
        Left("PARAM SETTING   SAVE OK        :"),
        Enter("MENU          ?=PARAM SETTING   ", [this] { EXPECT_EQ(GetCurrentExtraFlag(), 0); }),
        Left(kIdle, [this] { EXPECT_EQ(GetCurrentFlag(), 0); }),
        {"reopened", [] { return SetEpsonMenu(1); }, "MENU          ?=SHEET TYPE      "},
        Left(kIdle),
    });
    // A job is accepted again.
    SetUpJob();
    // A bit left over from the menu could make the library refuse a job, so a complete begin and
    // end is the last proof that the state is clear.
    EXPECT_EQ(Begin(), 1);
    EXPECT_EQ(EndPrint(1, 1), 1);
}

TEST_F(PanelMenuTest, FailedBoardSaveIsNotShownAsSaved) {
    MakeConnected();
    SetEpsonMenu(1);
    for (int i = 0; i < 3; ++i) SetEpsonMenuUp();
    SetEpsonMenuRight();
    // Unplugged only after the page is open, so the save itself is the step that fails.
    board_.Unplug();
    // Keeps the expected error message out of the test output; the captured text is not examined.
    testing::internal::CaptureStderr();
    // The key was handled, so the export returns 1 even though the save failed. Only the panel
    // state tells the two outcomes apart.
    ASSERT_EQ(SetEpsonMenuEnter(), 1);
    testing::internal::GetCapturedStderr();
    board_.Plug();
    EXPECT_EQ(GetCurrentExtraFlag(), 0);
    // 0x4000 for the menu and 0x8000 for its second level: the user is still on the PARAM SETTING
    // page and can try again.
    EXPECT_EQ(static_cast<uint32_t>(GetCurrentFlag()), 0xC000u);
    // Still SaveParam, and not the 2 that a successful save leaves.
    EXPECT_EQ(library_->panel().menuSubItem, 0);
}

TEST_F(PanelMenuTest, ParamLoadWithoutACopyAndWithOne) {
    MakeConnected();
    SetEpsonMenu(1);
    for (int i = 0; i < 3; ++i) SetEpsonMenuUp();
    testing::internal::CaptureStderr();
    // The load comes first because the board holds no copy until the save in the middle of the
    // script. After a good load the text asks for a restart, and Left no longer changes it, so the
    // script has to end there.
    Run({
        Right("PARAM SETTING        SaveParam:="),
        Down("PARAM SETTING        LoadParam:="),
        Enter("PARAM SETTING   NO PARAM LOAD  :"),
        Down("PARAM SETTING   NO PARAM LOAD  :"),
        Enter("MENU          ?=PARAM SETTING   ", [this] { EXPECT_EQ(GetCurrentExtraFlag(), 0); }),
        Right("PARAM SETTING        SaveParam:="),
        Enter("PARAM SETTING   SAVE OK        :"),
        Enter("MENU          ?=PARAM SETTING   "),
        Right("PARAM SETTING        SaveParam:="),
        Up("PARAM SETTING        LoadParam:="),
        Enter("PARAM LOAD GOOD RESET SOFTWARE  "),
        Left("PARAM LOAD GOOD RESET SOFTWARE  "),
    });
    testing::internal::GetCapturedStderr();
}

TEST_F(PanelMenuTest, ClosingTheMenuClearsEveryLevel) {
    MakeConnected();
    SetEpsonMenu(1);
    // Down to HEAD ADJUST, the item with a third level; the two Rights below go in to the test
    // print.
    for (int i = 0; i < 3; ++i) SetEpsonMenuDown();
    SetEpsonMenuRight();
    SetEpsonMenuRight();
    // Each level adds a bit and keeps those above it: 0x4000, 0x8000 and 0x10000. A single close
    // has to remove all three.
    ASSERT_EQ(static_cast<uint32_t>(GetCurrentFlag()), 0x1C000u);
    ASSERT_EQ(SetEpsonMenu(0), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(board_.Display(), kIdle);
}

TEST_F(PanelMenuTest, PrintQualityStoresAtEnterOnly) {
    // Each setting appears as one row of the menu: 1 as UNI_DIRECTION, eclosion 2 as TYPE2, 4 as
    // Flex, 20 as a PICSPACE of 20MM and 2 as the overwrite count.
    param_.SetParamByIndex(K_OneSizePrint, 1);
    param_.Set_print_eclosion_type(2);
    param_.Set_step_motor_jiezhi(4);
    param_.Set_is_begin_vert_motor_move(1);
    param_.Set_vert_motor_begin_move_distance(20);
    param_.Set_print_overwrite_times(2);
    MakeConnected();
    // The media and the eclosion type go round, Flex by Other to PP and TYPE3 to NONE. OVERWRITE
    // stops at 1 and PICSPACE at 0. The check in the middle finds 20 still stored while 0 is
    // shown, so the edits live in the panel until Enter.
    Run({
        {"open", [] { return SetEpsonPrintQuality(1); }, "PRINT QUALITY   UNI_DIRECTION ?="},
        Press("left", SetEpsonPrintQualityLeft, "PRINT QUALITY   BI_DIRECTION  ?="),
        Press("up", SetEpsonPrintQualityUp, "PRINT QUALITY   OVERWRITE > 2 ?:"),
        Press("left", SetEpsonPrintQualityLeft, "PRINT QUALITY   OVERWRITE > 1 ?:"),
        Press("left", SetEpsonPrintQualityLeft, "PRINT QUALITY   OVERWRITE > 1 ?:"),
        Press("up", SetEpsonPrintQualityUp, "MEDIA           >   Flex    ?  ="),
        Press("right", SetEpsonPrintQualityRight, "MEDIA           >   Other   ?  ="),
        Press("right", SetEpsonPrintQualityRight, "MEDIA           >    PP     ?  ="),
        Press("up", SetEpsonPrintQualityUp, "PRINT QUALITY   PICSPACE >20MM?="),
        Press("left", SetEpsonPrintQualityLeft, "PRINT QUALITY   PICSPACE >10MM?="),
        Press("left", SetEpsonPrintQualityLeft, "PRINT QUALITY   PICSPACE > 0MM?="),
        Press("left", SetEpsonPrintQualityLeft, "PRINT QUALITY   PICSPACE > 0MM?=",
              [] { EXPECT_EQ(Key(K_vert_motor_begin_move_distance), 20); }),
        Press("up", SetEpsonPrintQualityUp, "PRINT QUALITY   ECLOSION TYPE2?="),
        Press("right", SetEpsonPrintQualityRight, "PRINT QUALITY   ECLOSION TYPE3?="),
        Press("right", SetEpsonPrintQualityRight, "PRINT QUALITY   ECLOSION NONE ?="),
        Press("enter", SetEpsonPrintQualityEnter, kIdle,
              [] {
                  EXPECT_EQ(Key(K_OneSizePrint), 0);
                  EXPECT_EQ(Key(K_print_eclosion_type), 0);
                  // PICSPACE fills two keys, the distance and the switch that makes the motor
                  // move; a space of 0 turns the switch off as well.
                  EXPECT_EQ(Key(K_is_begin_vert_motor_move), 0);
                  EXPECT_EQ(Key(K_vert_motor_begin_move_distance), 0);
                  EXPECT_EQ(Key(K_step_motor_jiezhi), 0);
                  EXPECT_EQ(Key(K_print_overwrite_times), 1);
              }),
        {"open again", [] { return SetEpsonPrintQuality(1); }, "PRINT QUALITY   BI_DIRECTION  ?="},
        Press("down", SetEpsonPrintQualityDown, "PRINT QUALITY   ECLOSION NONE ?="),
        Press("down", SetEpsonPrintQualityDown, "PRINT QUALITY   PICSPACE > 0MM?="),
    });
    // In steps of 10 mm nine presses reach 90 from 0, and the last three must not go further.
    for (int i = 0; i < 12; ++i) SetEpsonPrintQualityRight();
    EXPECT_EQ(board_.Display(), "PRINT QUALITY   PICSPACE >90MM?=");
    ASSERT_EQ(SetEpsonPrintQuality(0), 1);
    // Closing with 0 drops the 90 on the display; the file keeps the 0 from the earlier Enter.
    EXPECT_EQ(Key(K_vert_motor_begin_move_distance), 0);
    EXPECT_EQ(board_.Display(), kIdle);
}

// Adds a cleaning whose thread never runs. For the library it stays pending after it starts, which
// lets the tests press keys during a cleaning without depending on timing.
class CleanMenuTest : public PanelMenuTest {
  protected:
    CleanMenuTest() {
        param_.SetParamByIndex(K_QJ23_clean_mode, 1);  // the ink fill runs by pump modes
        // Below the smallest value the menu offers. Opening the menu has to raise it to 1 and
        // store that.
        param_.Set_FlashGushlines(0);
    }
    // Cleaning threads are counted, not run.
    void CountCleaningStarts() {
        // Must be called after the library has been made, since the starter belongs to its
        // cleaning object. The thread function is dropped, so nothing it would do at its end
        // happens in these tests.
        library_->cleaning().SetThreadStarter(
            [this](platform::Thread&, std::function<void()>) { ++starts_; });
    }
    int starts_ = 0;
};

TEST_F(CleanMenuTest, ItemsIntervalAndInkFillLock) {
    MakeConnected();
    CountCleaningStarts();
    // The pass number is an edit that only Enter stores: Down after reaching 3 brings back 1, and
    // the later 2 is kept by Enter, which also closes the menu. During the ink fill only Enter
    // works, because closing the menu then would leave the pumps on with no key to stop them.
    Run({
        {"open", [] { return SetEpsonClearMenu(1); },
         "HEAD CLEANING   START         :=", [] { EXPECT_EQ(Key(K_FlashGushlines), 1); }},
        Press("up", SetEpsonClearMenuUp, "AUTO CLEANING   PASSNUM    > 1?:"),
        Press("left", SetEpsonClearMenuLeft, "AUTO CLEANING   PASSNUM    > 1?:"),
        Press("right", SetEpsonClearMenuRight, "AUTO CLEANING   PASSNUM    > 2?:"),
        Press("right", SetEpsonClearMenuRight, "AUTO CLEANING   PASSNUM    > 3?:"),
        // Down drops the unsaved change.
        Press("down", SetEpsonClearMenuDown, "HEAD CLEANING   START         :="),
        Press("up", SetEpsonClearMenuUp, "AUTO CLEANING   PASSNUM    > 1?:"),
        Press("right", SetEpsonClearMenuRight, "AUTO CLEANING   PASSNUM    > 2?:"),
        Press("enter", SetEpsonClearMenuEnter, kIdle, [] { EXPECT_EQ(Key(K_FlashGushlines), 2); }),
        {"open", [] { return SetEpsonClearMenu(1); }, "HEAD CLEANING   START         :="},
        Press("down", SetEpsonClearMenuDown, "HEAD CLEANING   TEST PRINT B? :="),
        Press("enter", SetEpsonClearMenuEnter, "HEAD CLEANING   TEST PRINT B? :="),
        Press("down", SetEpsonClearMenuDown, "HEAD CLEANING   INKFILL START :="),
        Press("enter", SetEpsonClearMenuEnter,
              "HEAD CLEANING   INKFILL STOP  :=", [this] { EXPECT_EQ(Writes(kRegPump), (Bytes{{2}})); }),
        // Locked while the fill runs: the keys do nothing, the close is ignored.
        Press("up", SetEpsonClearMenuUp, "HEAD CLEANING   INKFILL STOP  :="),
        Press("left", SetEpsonClearMenuLeft, "HEAD CLEANING   INKFILL STOP  :="),
        {"close", [] { return SetEpsonClearMenu(0); },
         "HEAD CLEANING   INKFILL STOP  :=", [this] { EXPECT_TRUE(library_->TestPanelFlag(FlagCleanMenu)); }},
        Press("enter", SetEpsonClearMenuEnter, "HEAD CLEANING   INKFILL START :=",
              [this] {
                  // One start and one stop in the whole script: the keys pressed during the fill
                  // wrote nothing to the pumps.
                  EXPECT_EQ(Writes(kRegPump), (Bytes{{2}, {3}}));
                  // The stop starts the one cleaning; starting the fill did not.
                  EXPECT_EQ(starts_, 1);
              }),
    });
    EXPECT_EQ(pictures_, (std::vector<std::pair<MenuPicture, int>>{{MenuPicture::State, 0}}));
}

TEST_F(CleanMenuTest, TwoQuickEntersStartOneCleaning) {
    MakeConnected();
    CountCleaningStarts();
    ASSERT_EQ(SetEpsonClearMenu(1), 1);
    ASSERT_EQ(SetEpsonClearMenuEnter(), 1);
    // The first cleaning is still pending at this point, so the second Enter has to be accepted
    // without starting another thread.
    ASSERT_EQ(SetEpsonClearMenuEnter(), 1);
    EXPECT_EQ(starts_, 1);
    // The count alone would not show that the first start is still in progress, which is the
    // condition this test relies on.
    EXPECT_TRUE(library_->cleaning().ProgressPending());
}

// Enter three times quickly at INKFILL: the fill starts, its stop starts the cleaning that ends it, and
// the third Enter, while that cleaning runs, starts no second fill: the item stays at START, and the pumps
// got the one fill's start and stop.
TEST_F(CleanMenuTest, EnterAtInkFillWhileItsCleaningRunsStartsNoFill) {
    MakeConnected();
    CountCleaningStarts();
    ASSERT_EQ(SetEpsonClearMenu(1), 1);
    ASSERT_EQ(SetEpsonClearMenuDown(), 1);
    ASSERT_EQ(SetEpsonClearMenuDown(), 1);
    for (int press = 0; press < 3; ++press) ASSERT_EQ(SetEpsonClearMenuEnter(), 1);
    // Only the menu's own bit is left: the bits of the fill and its lock are gone although the
    // cleaning has not ended.
    EXPECT_EQ(static_cast<uint32_t>(GetCurrentFlag()), FlagCleanMenu);
    EXPECT_EQ(board_.Display(), "HEAD CLEANING   INKFILL START :=");
    EXPECT_EQ(Writes(kRegPump), (Bytes{{2}, {3}}));
    EXPECT_EQ(starts_, 1);
    // The toggle selects START or STOP on the item. Had the third Enter changed it, the next one
    // would try to stop a fill that is not running.
    EXPECT_EQ(library_->panel().cleanToggle.load(), 0);
}

TEST_F(PanelMenuTest, PrintTimeMenuFeedAndHeaters) {
    MakeConnected();
    // Only over a printing job.
    ASSERT_EQ(SetEpsonPrintMenu(1), 1);
    // The open call returned 1 but set nothing, because no job was printing.
    EXPECT_EQ(GetCurrentFlag(), 0);
    library_->SetPanelFlags(FlagPrinting);
    board_.SetMeasuredTemperatures(30, 31, 32);
    // The first item counts feed steps, one for each Left, here down to -3. Down then moves on to
    // the heaters, where Right selects the next one, and from OFF both Down and Up give 25. Enter
    // returns to the PRINT text and ends the heater polling.
    Run({
        {"open", [] { return SetEpsonPrintMenu(1); }, "MENU--VERT      ADJUST >+ 0?  :="},
        Press("left", SetEpsonPrintMenuLeft, "MENU--VERT      ADJUST >- 1?  :="),
        Press("left", SetEpsonPrintMenuLeft, "MENU--VERT      ADJUST >- 2?  :="),
        Press("left", SetEpsonPrintMenuLeft, "MENU--VERT      ADJUST >- 3?  :=",
              [this] { EXPECT_EQ(library_->panel().printMenuVertSteps, -3); }),
        Press("down", SetEpsonPrintMenuDown, "T  30   31   32  ?OFF  OFF  OFF:"),
        Press("down", SetEpsonPrintMenuDown, "T  30   31   32  ? 25  OFF  OFF:"),
        Press("right", SetEpsonPrintMenuRight, "T  30   31   32    25 ?OFF  OFF:"),
        Press("up", SetEpsonPrintMenuUp, "T  30   31   32    25 ? 25  OFF:",
              [this] {
                  EXPECT_EQ(Writes(kRegSetTemp).back(), (std::vector<uint8_t>{'2', '5', '2', '5', '0', '0'}));
              }),
        Press("enter", SetEpsonPrintMenuEnter, "      PRINT                     ",
              [this] { EXPECT_FALSE(library_->heaterPoll().On()); }),
    });
}

TEST_F(PanelMenuTest, CloseMachineParksAndBringsTheCarriageHome) {
    MakeConnected();
    // The moves and pump writes made while connecting must not be counted, since the checks below
    // expect exact lists.
    board_.ClearRecord();
    // With two choices Left and Right both swap them, so either key leads from NO to YES. Enter on
    // YES acts in two stages: the first parks the carriage and starts the pump, the second undoes
    // both.
    Run({
        Press("ask", SetEpsonCloseMachineMenu, "CLOSE MACHINE   NO            ?="),
        Press("right", SetEpsonCloseMachineMenuRight, "CLOSE MACHINE   YES           ?="),
        Press("left", SetEpsonCloseMachineMenuLeft, "CLOSE MACHINE   NO            ?="),
        Press("enter on NO", SetEpsonCloseMachineMenuEnter, kIdle,
              [this] {
                  EXPECT_TRUE(board_.Moves().empty());
                  EXPECT_EQ(GetCurrentFlag(), 0);
              }),
        Press("ask", SetEpsonCloseMachineMenu, "CLOSE MACHINE   NO            ?="),
        Press("left", SetEpsonCloseMachineMenuLeft, "CLOSE MACHINE   YES           ?="),
        Press("enter on YES", SetEpsonCloseMachineMenuEnter, "ClOSE MACHINE   BEGIN...       :",
              [this] {
                  const auto moves = CarriageMoves();
                  // Stops the check before moves[0] is used if no move was made. It ends only this
                  // lambda, so the script goes on to the next row.
                  ASSERT_EQ(moves.size(), 1u);
                  EXPECT_TRUE(moves[0].directionBit);
                  EXPECT_EQ(moves[0].speed, 5);
                  EXPECT_EQ(moves[0].Steps(), 4u * 2000);  // 4 board steps a unit
                  EXPECT_EQ(Writes(kRegPump), (Bytes{{2}}));
              }),
        Press("enter", SetEpsonCloseMachineMenuEnter, kIdle,
              [this] {
                  const auto moves = CarriageMoves();
                  // At least two and not exactly two, because the record may hold further moves
                  // after the way back.
                  ASSERT_GE(moves.size(), 2u);
                  EXPECT_FALSE(moves[1].directionBit);
                  // The way back is 1800 units against 2000 out, 7200 steps against 8000, so it
                  // ends short of the starting point; the homing checked next settles the final
                  // position.
                  EXPECT_EQ(moves[1].Steps(), 4u * 1800);
                  EXPECT_GE(HomingRuns(), 1);
                  // The 3 follows the 2 of the first stage: the pump runs for as long as the
                  // carriage is parked.
                  EXPECT_EQ(Writes(kRegPump), (Bytes{{2}, {3}}));
                  EXPECT_EQ(GetCurrentExtraFlag(), 0);
              }),
    });
}

TEST_F(PanelMenuTest, HeaterTextDownOnlyWhileShown) {
    MakeConnected();
    library_->panel().heaterSetTemp[0] = 60;
    // The heater text is not on the display, so the key is accepted with 1, but it must neither
    // lower the set point nor write to the board.
    ASSERT_EQ(SetEpsonHearterMenuDown(), 1);
    EXPECT_EQ(library_->panel().heaterSetTemp[0], 60);
    EXPECT_TRUE(Writes(kRegSetTemp).empty());
    // The top bit directs 0x10 to the second flag word, which brings up the heater text and with
    // it enables the key.
    AddEpsonFileError(0x80000010);
    board_.SetMeasuredTemperatures(40, 41, 42);
    ASSERT_EQ(SetEpsonHearterMenuDown(), 1);
    // One press lowers 60 by 10, and the new value is sent at once as "500000".
    EXPECT_EQ(library_->panel().heaterSetTemp[0], 50);
    EXPECT_EQ(Writes(kRegSetTemp).back(), (std::vector<uint8_t>{'5', '0', '0', '0', '0', '0'}));
    // Set directly to the lowest value a running heater has. The next press gives 0 and not 15, so
    // the heater goes off instead of keeping a set point below 25.
    library_->panel().heaterSetTemp[0] = 25;
    SetEpsonHearterMenuDown();
    EXPECT_EQ(library_->panel().heaterSetTemp[0], 0);
}

}  // namespace
