// The display's smaller menus: print quality (stored at Enter), cleaning (locked while a cleaning or an
// ink fill runs), print time (sent to the device at once), the close-machine question and the heater text.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "nexlio/api/cleaning.h"
#include "nexlio/api/device_ops.h"
#include "nexlio/api/heater_poll.h"
#include "nexlio/api/library.h"
#include "nexlio/api/nexlio.h"
#include "nexlio/api/panel_menu.h"
#include "nexlio/param/print_param.h"

namespace nexlio {

using menu_detail::SaturatedAdd;
using menu_detail::Wrap;

namespace {

// A flat menu behind one bit of the first state word: open while the bit is set; setting the bit
// again redraws it.
struct MenuBit {
    // The mask that both methods pass to the library. It must be a bit of the first state word,
    // without the kExtraBit mark.
    uint32_t bit;
    bool IsOpen(const Library& l) const { return l.TestPanelFlag(bit); }
    void Redraw(Library& l) const { l.SetPanelFlags(bit); }
};

}  // namespace

namespace quality_menu {

namespace {

constexpr MenuBit kBit{FlagQualityMenu};

// Changes the panel fields alone; the record is written at Enter, so leaving the menu another way
// drops the changes.
void Side(Library& l, int step) {
    if (!kBit.IsOpen(l)) return;
    PanelMenuState& p = l.panel();
    switch (p.qualityItem.load()) {
        case 0:
            p.panelDirection = p.panelDirection == 0 ? 1 : 0;
            break;
        case 1:
            p.qualityEclosion = Wrap(p.qualityEclosion, step, 4);
            break;
        case 2:
            // Moves in tens and stops at the ends: 90 + 10 is held at 90, and 0 - 10 at 0.
            p.qualityPicSpace = std::clamp(SaturatedAdd(p.qualityPicSpace, 10 * step), 0, 90);
            break;
        case 3:
            p.qualityMedia = Wrap(p.qualityMedia, step, 6);
            break;
        case 4:
            // Stops at 1 and 9, unlike the wrapping choices above.
            p.qualityOverwrite = std::clamp(SaturatedAdd(p.qualityOverwrite, step), 1, 9);
            break;
        default:
            break;
    }
    kBit.Redraw(l);
}

}  // namespace

void Open(Library& l, int open) {
    // Closing writes nothing, so changes not confirmed with Enter are lost, and the next opening
    // reads the record again.
    if (!open) {
        l.ClearPanelFlags(FlagQualityMenu);
        return;
    }
    PanelMenuState& p = l.panel();
    const CPrintParam record;
    p.qualityItem = 0;
    p.panelDirection = record.GetParamByIndex(K_OneSizePrint);
    p.qualityEclosion = record.Get_print_eclosion_type();
    p.qualityMedia = record.Get_step_motor_jiezhi();
    // The stored distance counts only while its switch is on; otherwise the menu shows 0. Enter
    // does the reverse and turns a 0 into a switched-off key.
    p.qualityPicSpace =
        record.Get_is_begin_vert_motor_move() ? record.Get_vert_motor_begin_move_distance() : 0;
    p.qualityOverwrite = record.Get_print_overwrite_times();
    l.SetPanelFlags(FlagQualityMenu);
}

void Vertical(Library& l, int step) {
    if (!kBit.IsOpen(l)) return;
    l.panel().qualityItem = Wrap(l.panel().qualityItem, step, 5);
    kBit.Redraw(l);
}

void Enter(Library& l) {
    if (!kBit.IsOpen(l)) return;
    PanelMenuState& p = l.panel();
    CPrintParam record;
    // Local copies, so that the value checked below is the same one that is stored.
    const int direction = p.panelDirection;
    const int eclosion = p.qualityEclosion;
    const int space = p.qualityPicSpace;
    const int media = p.qualityMedia;
    // Opening copies the record's values unchecked, so one outside the menu's choices can arrive
    // here. It is then skipped and the record keeps its own value.
    if (direction == 0 || direction == 1) record.SetParamByIndex(K_OneSizePrint, direction);
    if (eclosion >= 0 && eclosion <= 3) record.Set_print_eclosion_type(eclosion);
    // A space of 30 stores switch 1 and distance 30; a space of 0 stores 0 in both.
    record.Set_is_begin_vert_motor_move(space > 0 ? 1 : 0);
    record.Set_vert_motor_begin_move_distance(space > 0 ? space : 0);
    if (media >= 0 && media <= 5) record.Set_step_motor_jiezhi(media);
    record.Set_print_overwrite_times(p.qualityOverwrite);
    SaveRecord(record);
    l.ClearPanelFlags(FlagQualityMenu);
}

}  // namespace quality_menu

const KeyMenu kQualityMenu{quality_menu::Open,
                           [](Library& l) { quality_menu::Vertical(l, -1); },
                           [](Library& l) { quality_menu::Vertical(l, 1); },
                           [](Library& l) { quality_menu::Side(l, -1); },
                           [](Library& l) { quality_menu::Side(l, 1); },
                           quality_menu::Enter};

namespace clean_menu {

namespace {

constexpr MenuBit kBit{FlagCleanMenu};

// Open and no cleaning or ink fill running: the keys other than Enter may act.
bool Movable(const Library& l) {
    return kBit.IsOpen(l) && !l.TestPanelFlag(FlagCleanProgress | FlagInkFill);
}

int StoredPattern() {
    return CPrintParam().Get_print_adjust_pos_mode();
}

// The stored cleaning interval; a 0 in the file becomes 1 and is stored.
int StoredPasses() {
    CPrintParam record;
    // The raw key is tested before the getter is called, because the getter replaces a 0 and the
    // need to save could no longer be seen.
    const bool unset = record.GetParamByIndex(K_FlashGushlines) == 0;
    const int passes = record.Get_FlashGushlines();
    if (unset) SaveRecord(record);
    return passes;
}

void Close(Library& l) {
    l.panel().cleanItem = 0;
    l.ClearPanelFlags(FlagCleanMenu);
}

}  // namespace

void Open(Library& l, int open) {
    // The ink fill's pump runs until Enter on INKFILL stops it; a closed menu could no longer stop it.
    if (!open && l.TestPanelFlag(FlagInkFill)) return;
    PanelMenuState& p = l.panel();
    p.cleanItem = 0;
    // cleanToggle has two meanings: the test pattern on row 1 and start (0) or stop (1) of the ink
    // fill on row 2. Up and Down therefore have to set it for the row they reach.
    p.cleanToggle = StoredPattern();
    p.autoCleanPasses = StoredPasses();
    if (open) {
        l.SetPanelFlags(FlagCleanMenu);
    } else {
        l.ClearPanelFlags(FlagCleanMenu);
    }
}

void Up(Library& l) {
    if (!Movable(l)) return;
    PanelMenuState& p = l.panel();
    // Goes 0, 3, 2, 1 and back to 0, giving cleanToggle the meaning of the new row.
    switch (p.cleanItem.load()) {
        case 0:
            p.cleanItem = 3;
            p.cleanToggle = 0;
            break;
        case 1:
            p.cleanItem = 0;
            p.cleanToggle = 0;
            break;
        case 2:
            p.cleanItem = 1;
            p.cleanToggle = StoredPattern();
            break;
        case 3:
            // cleanToggle needs no reset here: both ways onto row 3 have set it to 0, so the ink
            // fill row begins at START. Reading the interval again drops a change that was not
            // confirmed with Enter.
            p.cleanItem = 2;
            p.autoCleanPasses = StoredPasses();
            break;
        default:
            break;
    }
    kBit.Redraw(l);
}

void Down(Library& l) {
    if (!Movable(l)) return;
    PanelMenuState& p = l.panel();
    switch (p.cleanItem.load()) {
        case 0:
            p.cleanItem = 1;
            p.cleanToggle = StoredPattern();
            break;
        case 1:
            p.cleanItem = 2;
            // The pattern choice must not carry over: a 1 left in the toggle would make Enter on
            // row 2 end an ink fill instead of starting one.
            p.cleanToggle = 0;
            break;
        case 2:
            p.cleanItem = 3;
            p.cleanToggle = 0;
            break;
        case 3:
            p.cleanItem = 0;
            p.autoCleanPasses = StoredPasses();
            break;
        default:
            break;
    }
    kBit.Redraw(l);
}

void Left(Library& l) {
    if (!Movable(l)) return;
    PanelMenuState& p = l.panel();
    // Only the interval row has a value for Left to lower, and it stops at 1. On the other rows
    // Left closes the menu.
    if (p.cleanItem == 3) {
        p.autoCleanPasses = std::max(SaturatedAdd(p.autoCleanPasses, -1), 1);
        kBit.Redraw(l);
    } else {
        Close(l);
    }
}

void Right(Library& l) {
    if (!Movable(l)) return;
    PanelMenuState& p = l.panel();
    // The pattern is saved at once, while the interval, at most 99, waits for Enter. Rows 0 and 2
    // are merely redrawn.
    if (p.cleanItem == 1) {
        p.cleanToggle = p.cleanToggle == 0 ? 1 : 0;
        CPrintParam record;
        record.Set_print_adjust_pos_mode(p.cleanToggle);
        SaveRecord(record);
    } else if (p.cleanItem == 3) {
        p.autoCleanPasses = std::min(SaturatedAdd(p.autoCleanPasses, 1), 99);
    }
    kBit.Redraw(l);
}

void Enter(Library& l) {
    // Tests only that the menu is open, not Movable: Enter must still work during an ink fill,
    // since it is the key that stops it.
    if (!kBit.IsOpen(l)) return;
    PanelMenuState& p = l.panel();
    switch (p.cleanItem.load()) {
        case 0:
            // One cleaning at a time: the start is refused while one or its progress runs, so a second
            // quick Enter starts nothing.
            if (!l.TestPanelFlag(FlagCleanProgress)) l.cleaning().StartWithProgress();
            break;
        case 1:
            RunMenuPicture(MenuPicture::State);
            break;
        case 2:
            // The toggle first, so that the text the fill's state change brings shows its new meaning.
            if (p.cleanToggle == 0) {
                p.cleanToggle = 1;
                // Refused while the cleaning that ended the last fill runs: the item stays at START.
                if (!::PrintHeadInkFillBegin()) {
                    p.cleanToggle = 0;
                    kBit.Redraw(l);
                }
            } else {
                p.cleanToggle = 0;
                ::PrintHeadInkFillEnd();
            }
            break;
        case 3: {
            CPrintParam record;
            // The edited interval reaches the record here, and the menu closes, unlike after Enter
            // on the other rows.
            record.Set_FlashGushlines(p.autoCleanPasses);
            SaveRecord(record);
            Close(l);
            break;
        }
        default:
            break;
    }
}

}  // namespace clean_menu

const KeyMenu kCleanMenu{clean_menu::Open, clean_menu::Up,    clean_menu::Down,
                         clean_menu::Left, clean_menu::Right, clean_menu::Enter};

namespace print_menu {

namespace {

constexpr MenuBit kBit{FlagPrintTimeMenu};

// From row 0 either key moves to the heater row without changing a temperature. From then on the
// keys change the selected set point, and row 0 comes back only when the menu is opened anew.
void Vertical(Library& l, int step) {
    if (!kBit.IsOpen(l)) return;
    PanelMenuState& p = l.panel();
    if (p.printMenuItem == 0) {
        p.printMenuItem = 1;
        p.printMenuCursor = 0;
    } else {
        const int cursor = p.printMenuCursor;
        if (cursor >= 0 && cursor <= 2) {
            auto& set = p.heaterSetTemp[static_cast<size_t>(cursor)];
            // Both ends hold here: 25 - 1 stays 25, where the main menu would go to 0. A set point
            // of 0 becomes 25 with either key.
            set = std::clamp(SaturatedAdd(set, step), 25, 70);
            l.picPrint().SetHeaterTemps(p.heaterSetTemp[0], p.heaterSetTemp[1], p.heaterSetTemp[2]);
        }
    }
    kBit.Redraw(l);
}

void Side(Library& l, int step) {
    if (!kBit.IsOpen(l)) return;
    PanelMenuState& p = l.panel();
    if (p.printMenuItem == 0) {
        // The panel keeps the running total for the display, while the device is sent just the
        // single step. Three presses of Right show 3 and send 1 three times.
        p.printMenuVertSteps = SaturatedAdd(p.printMenuVertSteps, step);
        ::SetPrintVertAddParam(step);
    } else {
        p.printMenuCursor = Wrap(p.printMenuCursor, step, 3);
    }
    kBit.Redraw(l);
}

void Reset(PanelMenuState& p) {
    p.printMenuItem = 0;
    p.printMenuCursor = 0;
    p.printMenuVertSteps = 0;
}

}  // namespace

void Open(Library& l, int open) {
    PanelMenuState& p = l.panel();
    // Closing needs no printing job, so the bit and the polling can be cleared after the job has
    // ended.
    if (!open) {
        l.ClearPanelFlags(FlagPrintTimeMenu);
        Reset(p);
        l.heaterPoll().SetOn(false);
        return;
    }
    // Only over a printing job: the bit outside one would keep the printer busy with nothing to show.
    if (!l.TestPanelFlag(FlagPrinting)) return;
    Reset(p);
    // The device's set points are read before the bit is set, so the first text and the first step
    // start from them.
    ReadHeaterTemps(l.picPrint(), p);
    l.heaterPoll().SetOn(true);
    l.heaterPoll().Arm();
    l.SetPanelFlags(FlagPrintTimeMenu);
}

void Enter(Library& l) {
    if (!kBit.IsOpen(l)) return;
    // The row and heater cursor may keep their values, since the next opening resets them.
    l.panel().printMenuVertSteps = 0;
    l.heaterPoll().SetOn(false);
    l.ClearPanelFlags(FlagPrintTimeMenu);
}

}  // namespace print_menu

// Up passes +1 here, against -1 in the quality and main menus, because Vertical takes the step as
// a temperature change.
const KeyMenu kPrintMenu{print_menu::Open,
                         [](Library& l) { print_menu::Vertical(l, 1); },
                         [](Library& l) { print_menu::Vertical(l, -1); },
                         [](Library& l) { print_menu::Side(l, -1); },
                         [](Library& l) { print_menu::Side(l, 1); },
                         print_menu::Enter};

namespace close_machine_menu {

namespace {

// Two successive states in the second word: the question is on display, then the machine is parked
// after a yes.
constexpr uint32_t kQuestion = StateWords::kExtraBit | ExtraShutDownAsk;
constexpr uint32_t kParked = StateWords::kExtraBit | ExtraShutDownRun;

// `times` x the record's flash_point_distance, in 64 bits and kept within int.
int FlashDistance(const CPrintParam& record, int times) {
    const int64_t steps = int64_t{record.Get_flash_point_distance()} * times;
    return static_cast<int>(
        std::clamp<int64_t>(steps, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// The answer starts at 0, which Enter takes as no, so confirming at once moves nothing.
void Open(Library& l) {
    l.panel().closeMachineAnswer = 0;
    l.SetPanelFlags(kQuestion);
}

void Toggle(Library& l) {
    l.panel().closeMachineAnswer = l.panel().closeMachineAnswer == 0 ? 1 : 0;
    l.SetPanelFlags(kQuestion);
}

void Enter(Library& l) {
    CPicPrint& pic = l.picPrint();
    // The parked state is tested first, so the next Enter undoes the parking whatever the answer
    // field still holds: pump mode, carriage move, motor reset, and the state cleared last.
    if (l.TestPanelFlag(kParked)) {
        pic.SetPumpMode3();
        const CPrintParam record;
        pic.MoveCarriage(0, 5, FlashDistance(record, 18));
        ::ResetMotorToZero(0);
        l.ClearPanelFlags(kParked);
    } else if (l.panel().closeMachineAnswer == 0) {
        l.ClearPanelFlags(kQuestion);
    } else {
        // The parked bit is set before the question is cleared, so one of the two is in force
        // throughout, and before the carriage moves. With a flash_point_distance of 100 the
        // carriage goes 2000 out here and 1800 on the way back.
        l.SetPanelFlags(kParked);
        l.ClearPanelFlags(kQuestion);
        const CPrintParam record;
        pic.MoveCarriage(1, 5, FlashDistance(record, 20));
        pic.SetPumpMode2();
    }
}

}  // namespace close_machine_menu

void HeaterTextDown(Library& l) {
    if (!l.TestPanelFlag(StateWords::kExtraBit | ExtraHeaterMenu)) return;
    PanelMenuState& p = l.panel();
    // The clamp keeps the index inside the three set points whatever the cursor holds.
    const size_t cursor = static_cast<size_t>(std::clamp(p.heaterMenuCursor.load(), 0, 2));
    int t = SaturatedAdd(p.heaterSetTemp[cursor], -1);
    // The range here is 25 to 50, with 0 below it: 60 goes to 59 and is cut to 50, 40 becomes 39,
    // 25 becomes 24 and then 0, and 0 stays 0.
    if (t > 50) t = 50;
    if (t < 25) t = 0;
    p.heaterSetTemp[cursor] = t;
    l.picPrint().SetHeaterTemps(p.heaterSetTemp[0], p.heaterSetTemp[1], p.heaterSetTemp[2]);
    // The bit is already set; setting it again redraws the text with the new set point.
    l.SetPanelFlags(StateWords::kExtraBit | ExtraHeaterMenu);
}

}  // namespace nexlio
