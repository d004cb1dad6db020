// The main menu of the printer's display: the item list, the items' sub-items and values, and the head
// adjustment print confirmation.
#include <algorithm>
#include <array>
#include <limits>
#include <mutex>

#include "nexlio/api/adjust_pictures.h"
#include "nexlio/api/device_ops.h"
#include "nexlio/api/heater_poll.h"
#include "nexlio/api/library.h"
#include "nexlio/api/nexlio.h"
#include "nexlio/api/panel_menu.h"
#include "nexlio/param/print_param.h"

namespace nexlio {

namespace menu_detail {

// Widening a to 64 bits before the addition is what prevents the overflow, since two ints cannot
// exceed that range. With a = 2147483647 and b = 1 the sum is 2147483648, which the clamp brings
// back to 2147483647.
int SaturatedAdd(int a, int b) {
    const int64_t sum = int64_t{a} + b;
    return static_cast<int>(
        std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A value already outside the range, such as one read from a record, goes to the first entry on a
// forward step and to the last on a backward one. Otherwise count is added before the remainder so
// that the dividend is not negative: Wrap(0, -1, 9) gives (0 - 1 + 9) % 9 = 8. The count must be
// above 0.
int Wrap(int value, int step, int count) {
    if (value < 0 || value >= count) return step > 0 ? 0 : count - 1;
    return static_cast<int>((int64_t{value} + step + count) % count);
}

}  // namespace menu_detail

namespace {

// Guards the runner slot. It is held while the slot is copied or exchanged, not while a picture
// runs.
std::mutex pictureLock;
// The slot is a function-local static, so it is built on first use whatever the start-up order of
// other globals. Callers must hold pictureLock while they use the reference.
MenuPictureRunner& PictureRunner() {
    static MenuPictureRunner runner;
    return runner;
}

}  // namespace

// The old runner is moved out before the new one takes the slot. An empty result means the default
// was in force, and passing it back restores that default.
MenuPictureRunner SetMenuPictureRunner(MenuPictureRunner runner) {
    std::lock_guard lock(pictureLock);
    MenuPictureRunner old = std::move(PictureRunner());
    PictureRunner() = std::move(runner);
    return old;
}

namespace {

// The picture exports' own bodies, as the menus start them.
int RunAdjustPicture(MenuPicture picture, int group) {
    // The group reaches the picture in the Horz case alone; the other pictures take none.
    switch (picture) {
        case MenuPicture::Horz:
            return RunPictureExport(Picture::Horz, group);
        case MenuPicture::Vert:
            return RunPictureExport(Picture::Vert);
        case MenuPicture::HeadVert:
            return RunPictureExport(Picture::HeaderVert);
        case MenuPicture::HeadVert2:
            return RunPictureExport(Picture::HeaderVert2);
        case MenuPicture::State:
            return RunPictureExport(Picture::State);
    }
    // Reached only by a value that is no enumerator of MenuPicture.
    return 0;
}

}  // namespace

// The runner is copied under the lock and called after the lock is released. A runner may
// therefore start another picture or install a new runner without blocking on the non-recursive
// mutex, and the copy stays valid if the slot is replaced meanwhile.
int RunMenuPicture(MenuPicture picture, int group) {
    MenuPictureRunner runner;
    {
        std::lock_guard lock(pictureLock);
        runner = PictureRunner();
    }
    return runner ? runner(picture, group) : RunAdjustPicture(picture, group);
}

namespace main_menu {

namespace {

using menu_detail::SaturatedAdd;
using menu_detail::Wrap;

// The enumerators are the row numbers kept in menuItem, from SheetType = 0 to Port = 8. Their
// number must equal kItems, and Open and MainMenuOnSheetType rely on SheetType being 0 because
// they write the plain number.
enum Item {
    SheetType,
    Bidirection,
    Calibration,
    HeadAdjust,
    Temperature,
    FanSetting,
    ParamSetting,
    UvLamp,
    Port
};
constexpr int kItems = 9;
// Four groups with three rows each: test print, ADJUST and L-ADJUST.
constexpr int kBidirSubItems = 12;
// calibPassIndex selects an entry here, while the record is addressed by the pass count itself, so
// the two panel fields must change together.
constexpr std::array<int, 6> kPassCounts = {2, 4, 6, 8, 12, 16};
// Limits of a heater set point in this menu. A step down from the lower limit goes to 0 instead of
// stopping there.
constexpr int kTempLow = 25;
constexpr int kTempHigh = 70;

// The menu level the state word shows: 0 closed, 1 item list, 2 inside an item, 3 confirmation.
int Level(const Library& l) {
    // The word is read once, so all the tests below see the same state. The deeper bits count only
    // while FlagMainMenu is set, and level 3 is tested before level 2 because the confirmation
    // leaves the level 2 bit set.
    const uint32_t f = l.words().Current();
    if (!(f & FlagMainMenu)) return 0;
    if (f & FlagMainMenu3) return 3;
    return (f & FlagMainMenu2) ? 2 : 1;
}

// The bit is already set when this is called; setting it again is what makes the display recompose
// with the changed panel fields.
void Redraw(Library& l) {
    l.SetPanelFlags(FlagMainMenu);
}

// Drops back to the item list with menuItem unchanged, so the cursor stays on the item just left.
// The sub-item may keep its old value, because EnterItem sets it afresh.
void LeaveItem(Library& l) {
    l.ClearPanelFlags(FlagMainMenu2);
}

// The BIDIRECTION group of a sub-item (1 to 4, 4 the H group) and its kind: 0 test print, 1 ADJUST,
// 2 L-ADJUST.
int BidirGroup(int sub) {
    // Sub-item 7 gives 7 / 3 + 1 = group 3 and, below, 7 % 3 = kind 1, the ADJUST row of the third
    // group.
    return sub / 3 + 1;
}
// Meaningful for sub-items 0 to 11; callers check the range first.
int BidirKind(int sub) {
    return sub % 3;
}

// Refreshes the panel's copy when the cursor lands on a value row; a test print row has nothing to
// load. ADJUST is kept per speed setting, so the stored speed takes part in the lookup, while
// L-ADJUST depends on the group alone.
void LoadBidirValue(Library& l, int sub) {
    if (sub < 0 || sub >= kBidirSubItems) return;
    const int group = BidirGroup(sub);
    PanelMenuState& p = l.panel();
    CPrintParam record;
    if (BidirKind(sub) == 1)
        p.bidirAdjust[group - 1] = record.GetHorzAdjustRaw(group, record.Get_Speed_setting());
    else if (BidirKind(sub) == 2)
        p.bidirFineAdjust[group - 1] = record.GetCurrentHorzAdjustL(group);
}

// Puts the shown ADJUST or L-ADJUST value of `sub` into `record`.
void SetBidirKey(Library& l, CPrintParam& record, int sub) {
    // The sub-item must be 0 to 11, because the group indexes the panel arrays unchecked here. A
    // test print row leaves the record as it is.
    const int group = BidirGroup(sub);
    PanelMenuState& p = l.panel();
    if (BidirKind(sub) == 1)
        record.SetHorzAdjustRaw(group, record.Get_Speed_setting(), p.bidirAdjust[group - 1]);
    else if (BidirKind(sub) == 2)
        record.SetCurrentHorzAdjustL(group, p.bidirFineAdjust[group - 1]);
}

// Builds a new record for one changed key, so each press of Left or Right on a value row is stored
// at once.
void StoreBidirValue(Library& l, int sub) {
    CPrintParam record;
    SetBidirKey(l, record, sub);
    SaveRecord(record);
}

// The value belongs to the chosen media and pass count, so both must be set before this is called.
// MoveInsideItem calls it when the cursor reaches row 3.
void LoadCalibAdjust(Library& l) {
    PanelMenuState& p = l.panel();
    p.calibAdjust = CPrintParam().GetVertAdjust(p.calibMedia, p.calibPassCount);
}

// Writes under the same media and pass count the value was loaded for. That holds because those
// two change on rows 0 and 1, and coming back to row 3 loads the value again.
void StoreCalibAdjust(Library& l) {
    PanelMenuState& p = l.panel();
    CPrintParam record;
    record.SetVertAdjust(p.calibMedia, p.calibPassCount, p.calibAdjust);
    SaveRecord(record);
}

// Stores the test pattern choice, 0 or 1, under the key from which Open reads it back.
void StorePattern(int choice) {
    CPrintParam record;
    record.Set_print_adjust_pos_mode(choice);
    SaveRecord(record);
}

// Test pattern B and C swap, and the key keeps the choice.
void SwapPattern(Library& l) {
    PanelMenuState& p = l.panel();
    // A stored choice other than 0 or 1 becomes 0 at the first swap.
    p.menuChoice = p.menuChoice == 0 ? 1 : 0;
    StorePattern(p.menuChoice);
}

// Keeps index and count in step: from index 5 (16 passes) a step forward gives index 0 and 2
// passes.
void MovePass(Library& l, int step) {
    PanelMenuState& p = l.panel();
    p.calibPassIndex = Wrap(p.calibPassIndex, step, static_cast<int>(kPassCounts.size()));
    p.calibPassCount = kPassCounts[static_cast<size_t>(p.calibPassIndex.load())];
}

// The set temperature of the selected heater changed by `step`, then all three sent.
void StepHeater(Library& l, int step) {
    PanelMenuState& p = l.panel();
    const int cursor = p.menuSubItem;
    if (cursor < 0 || cursor > 2) return;
    int t = SaturatedAdd(p.heaterSetTemp[static_cast<size_t>(cursor)], step);
    // Going up, the clamp turns 0 + 1 into 25 and holds 71 at 70. Going down, 25 - 1 = 24 falls
    // below the low limit and becomes 0, and 0 stays 0. A set point above 70 is not cut on the way
    // down but falls by one per key.
    if (step > 0) {
        t = std::clamp(t, kTempLow, kTempHigh);
    } else if (t < kTempLow) {
        t = 0;
    }
    p.heaterSetTemp[static_cast<size_t>(cursor)] = t;
    // The device call takes the three set points together, so the two unchanged ones are sent
    // again.
    l.picPrint().SetHeaterTemps(p.heaterSetTemp[0], p.heaterSetTemp[1], p.heaterSetTemp[2]);
}

// The fan speed choice stored, and the fan set to it.
void StoreFanSpeed(Library& l) {
    CPrintParam record;
    record.Set_Fan_Speed_Setting(l.panel().menuChoice);
    // The speed for the fan is asked from this record after the new choice was put in; asked
    // earlier, it could not reflect the choice.
    SaveRecord(record);
    ::SetFanPower(record.GetFanSpeed());
}

// The caller has already limited the minutes to 0 to 99.
void StoreFanCloseTime(Library& l) {
    CPrintParam record;
    record.Set_FanCloseTime(l.panel().fanCloseMinutes);
    SaveRecord(record);
}

// The UV rows 0 to 3 ("UV1 LAMP(R-L)", "UV1 LAMP(L-R)", "UV2 LAMP(R-L)", "UV2 LAMP(L-R)") hold the keys
// in this order: the R-L rows the L2R keys.
constexpr std::array<ParamKey, 4> kUvKeys = {K_UV1LampL2ROpenOrClose, K_UV1LampR2LOpenOrClose,
                                             K_UV2LampL2ROpenOrClose, K_UV2LampR2LOpenOrClose};

// Up and Down inside an item; step -1 for Up (back), +1 for Down (on).
void MoveInsideItem(Library& l, int step) {
    // Each item gives Up and Down its own meaning: most move the row, while Temperature changes
    // the value and leaves the row to Left and Right.
    PanelMenuState& p = l.panel();
    const int sub = p.menuSubItem;
    switch (p.menuItem.load()) {
        case Bidirection:
            p.menuSubItem = Wrap(sub, step, kBidirSubItems);
            // The value of the row just reached is read from the record, so the display does not
            // show a stale panel copy.
            LoadBidirValue(l, p.menuSubItem);
            break;
        case Calibration:
            p.menuSubItem = Wrap(sub, step, 4);
            // Row 3 is the one row here that shows a stored value, and it depends on the media and
            // pass count picked on rows 0 and 1, so it is loaded on arrival.
            if (p.menuSubItem == 3) LoadCalibAdjust(l);
            break;
        case HeadAdjust:
            p.menuSubItem = sub == 0 ? 1 : 0;
            break;
        case Temperature:
            // Up arrives as -1 and must raise the temperature, hence the changed sign.
            StepHeater(l, -step);
            break;
        case FanSetting:
            p.menuSubItem = sub == 0 ? 1 : 0;
            break;
        case ParamSetting:
            // The save and load results (2, 3) keep their sub-item until Enter, which clears their text.
            if (sub == 0 || sub == 1) p.menuSubItem = sub == 0 ? 1 : 0;
            break;
        case UvLamp:
            // These rows run against the others: Down on row 0 goes to row 3, and Up on row 0 goes
            // to row 1.
            p.menuSubItem = Wrap(sub, -step, 4);
            break;
        default:
            break;
    }
}

// Ignored while the menu is closed. At level 3 the keys move nothing and the display is merely
// redrawn.
void Vertical(Library& l, int step) {
    const int level = Level(l);
    if (level == 0) return;
    if (level == 1) l.panel().menuItem = Wrap(l.panel().menuItem, step, kItems);
    if (level == 2) MoveInsideItem(l, step);
    Redraw(l);
}

// Right at level 1: the item's values, then level 2.
void EnterItem(Library& l) {
    PanelMenuState& p = l.panel();
    CPrintParam record;
    switch (p.menuItem.load()) {
        case SheetType:
            // The cursor of this item is the choice itself, so it starts on the stored value,
            // which may be other than 0 or 1.
            p.menuSubItem = record.Get_AutoAdjustPaperDown();
            break;
        case Calibration:
            // Index 0 and its pass count are set as a pair. The adjust value is not loaded yet,
            // because that happens when row 3 is reached.
            p.calibPassIndex = 0;
            p.calibPassCount = kPassCounts[0];
            p.calibMedia = 0;
            p.menuSubItem = 0;
            break;
        case Temperature:
            p.menuSubItem = 0;
            // The set points are read before level 2 is shown, so the text and the first
            // temperature step start from the device's values. The polling begun here is switched
            // off by Enter on this item.
            ReadHeaterTemps(l.picPrint(), p);
            l.heaterPoll().SetOn(true);
            l.heaterPoll().Arm();
            break;
        case FanSetting:
            p.menuSubItem = 0;
            p.menuChoice = record.Get_Fan_Speed_Setting();
            p.fanCloseMinutes = record.Get_FanCloseTime();
            break;
        case UvLamp:
            p.menuSubItem = 0;
            // State i belongs to row i because both follow the order of kUvKeys; Right uses the
            // same index to store a change.
            for (size_t i = 0; i < kUvKeys.size(); ++i) p.uvLampState[i] = record.GetParamByIndex(kUvKeys[i]);
            break;
        case Port:
            p.menuSubItem = 0;
            return;  // no level 2
        // Items whose first row needs no stored value. BIDIRECTION is among them because its row 0
        // is a test print, and its values are read as the cursor moves.
        default:
            p.menuSubItem = 0;
            break;
    }
    // Set last, so the display that this brings up finds the item's fields already filled.
    l.SetPanelFlags(FlagMainMenu2);
}

// Left (step -1) and Right (step +1) inside an item.
void SideInsideItem(Library& l, int step) {
    PanelMenuState& p = l.panel();
    const int sub = p.menuSubItem;
    switch (p.menuItem.load()) {
        case SheetType:
            p.menuSubItem = sub == 0 ? 1 : 0;
            break;
        case Bidirection: {
            // Keeps the group index inside the four-element value arrays.
            if (sub < 0 || sub >= kBidirSubItems) break;
            const size_t g = static_cast<size_t>(BidirGroup(sub) - 1);
            // A test print row has no value to change, so Left leaves the item and Right swaps the
            // pattern.
            if (BidirKind(sub) == 0) {
                if (step < 0) {
                    LeaveItem(l);
                } else {
                    SwapPattern(l);
                }
            } else if (BidirKind(sub) == 1) {
                p.bidirAdjust[g] = SaturatedAdd(p.bidirAdjust[g], step);
                StoreBidirValue(l, sub);
            } else {
                // L-ADJUST runs in a ring of 0 to 7: Right on 7 gives 0, Left on 0 gives 7.
                p.bidirFineAdjust[g] = Wrap(p.bidirFineAdjust[g], step, 8);
                StoreBidirValue(l, sub);
            }
            break;
        }
        case Calibration:
            // On the test print row Left is the way out, so it must be caught before the swap
            // below, which would otherwise run for both keys.
            if (sub == 2 && step < 0) {
                LeaveItem(l);
                break;
            }
            if (sub == 0) p.calibMedia = Wrap(p.calibMedia, step, 6);
            if (sub == 1) MovePass(l, step);
            if (sub == 2) SwapPattern(l);
            if (sub == 3) {
                p.calibAdjust = SaturatedAdd(p.calibAdjust, step);
                StoreCalibAdjust(l);
            } else if (sub == 1 || (sub == 0 && step > 0)) {
                // The record is saved unchanged, as the item always did.
                CPrintParam record;
                SaveRecord(record);
            }
            break;
        case HeadAdjust:
            if (step < 0) {
                LeaveItem(l);
            } else {
                // The level 2 bit stays set under the confirmation, so clearing the level 3 bit
                // with Left returns to this item.
                l.SetPanelFlags(FlagMainMenu3);
            }
            break;
        case Temperature:
            // Left and Right pick the heater here, so Left does not leave this item; Enter does.
            p.menuSubItem = Wrap(sub, step, 3);
            break;
        case FanSetting:
            if (sub == 0) {
                p.menuChoice = Wrap(p.menuChoice, step, 3);
                StoreFanSpeed(l);
            } else {
                // The minutes stop at both ends instead of wrapping: Right on 99 stays at 99.
                p.fanCloseMinutes = std::clamp(SaturatedAdd(p.fanCloseMinutes, step), 0, 99);
                StoreFanCloseTime(l);
            }
            break;
        case ParamSetting:
            // On the result rows 2 and 3 Left does nothing, so their text stays until Enter clears
            // it.
            if (step < 0 && (sub == 0 || sub == 1)) LeaveItem(l);
            break;
        case UvLamp:
            // Protects the state array and kUvKeys, which have four entries each.
            if (sub < 0 || sub > 3) break;
            if (step < 0) {
                LeaveItem(l);
            } else {
                const size_t i = static_cast<size_t>(sub);
                p.uvLampState[i] = p.uvLampState[i] == 0 ? 1 : 0;
                CPrintParam record;
                record.SetParamByIndex(kUvKeys[i], p.uvLampState[i]);
                SaveRecord(record);
            }
            break;
        default:
            break;
    }
    // Runs after leaving an item as well: the main menu bit is still set then, so the item list is
    // drawn.
    Redraw(l);
}

// menuSubItem serves as the state here: 0 save, 1 load, 2 saved, 3 no parameters found. Rows 0 and
// 1 do the work, and Enter on 2 or 3 clears the message and leaves the item. The kExtraBit mark in
// every flag argument selects the second state word.
void EnterParamSetting(Library& l) {
    PanelMenuState& p = l.panel();
    constexpr uint32_t x = StateWords::kExtraBit;
    switch (p.menuSubItem.load()) {
        case 0:
            // Set before the save starts, so the display can show it while the call runs.
            l.SetPanelFlags(x | ExtraSaveBegun);
            if (::SaveConfigToBoard()) {
                // The done bit goes on before the begun bit goes off, so there is no moment with
                // neither message.
                l.SetPanelFlags(x | ExtraSaveDone);
                l.ClearPanelFlags(x | ExtraSaveBegun);
                p.menuSubItem = 2;
            } else {
                // A failed save is not reported as saved: back to the item as it was.
                l.ClearPanelFlags(x | ExtraSaveBegun);
            }
            break;
        case 1:
            if (::LoadConfigToBoard()) {
                // After a successful load the cursor stays on row 1 with level 2 open; a failed
                // load moves to row 3 and waits for Enter.
                l.SetPanelFlags(x | ExtraParamLoaded);
            } else {
                l.SetPanelFlags(x | ExtraNoParams);
                p.menuSubItem = 3;
            }
            break;
        case 2:
            l.ClearPanelFlags(x | ExtraSaveDone);
            LeaveItem(l);
            break;
        case 3:
            l.ClearPanelFlags(x | ExtraNoParams);
            LeaveItem(l);
            break;
        default:
            break;
    }
}

void EnterLevel2(Library& l) {
    PanelMenuState& p = l.panel();
    CPrintParam record;
    const int sub = p.menuSubItem;
    // Stores the record after leaving the item, as the storing sub-items do.
    auto leaveAndSave = [&] {
        // Whatever is to be stored must be in the record before this is called. Resetting
        // menuSubItem does not disturb the caller, which works on its own copy in sub.
        LeaveItem(l);
        p.menuSubItem = 0;
        SaveRecord(record);
    };
    switch (p.menuItem.load()) {
        case SheetType:
            // The cursor came from the stored setting and may hold another value, in which case
            // nothing is changed.
            if (sub != 0 && sub != 1) break;
            // Whichever sub-item is chosen, the media detection is switched off.
            p.readyMode = 0;
            p.mediaPresent = 0;
            record.Set_AutoAdjustPaperDown(0);
            record.Set_test_paper_finish_flag(0);
            leaveAndSave();
            break;
        case Bidirection:
            if (sub < 0 || sub >= kBidirSubItems) break;
            // Enter on a test print row starts the print and stays in the item, so the result can
            // be judged and the value rows reached next.
            if (BidirKind(sub) == 0) {
                RunMenuPicture(MenuPicture::Horz, BidirGroup(sub));
            } else {
                SetBidirKey(l, record, sub);
                leaveAndSave();
            }
            break;
        case Calibration:
            if (sub == 2) {
                // The picture call carries no pass count, so the count is saved in the record
                // before the print starts.
                record.Set_VertAdjustUsePass(p.calibPassCount);
                SaveRecord(record);
                RunMenuPicture(MenuPicture::Vert);
            } else if (sub == 3) {
                record.SetVertAdjust(p.calibMedia, p.calibPassCount, p.calibAdjust);
                leaveAndSave();
            }
            break;
        case Temperature:
            // Ends the polling that EnterItem began.
            l.heaterPoll().SetOn(false);
            LeaveItem(l);
            break;
        case FanSetting:
            // Left and Right have already stored the value; Enter stores it once more and returns
            // to the item list.
            if (sub == 0) {
                record.Set_Fan_Speed_Setting(p.menuChoice);
                SaveRecord(record);
                ::SetFanPower(record.GetFanSpeed());
            } else {
                record.Set_FanCloseTime(p.fanCloseMinutes);
                SaveRecord(record);
            }
            LeaveItem(l);
            break;
        case ParamSetting:
            EnterParamSetting(l);
            break;
        case UvLamp:
            // Every toggle was saved when it was made, so nothing is left to store.
            LeaveItem(l);
            break;
        default:
            break;
    }
}

void Open(Library& l, int open) {
    PanelMenuState& p = l.panel();
    const CPrintParam record;
    p.menuItem = 0;
    p.menuSubItem = 0;
    // The pattern choice comes from the record on opening and closing alike, so the test print
    // rows show what was last stored.
    p.menuChoice = record.Get_print_adjust_pos_mode();
    if (open) {
        l.SetPanelFlags(FlagMainMenu);
    } else {
        // All three levels: a deeper level's bit left alone would keep the printer busy for good.
        l.ClearPanelFlags(FlagMainMenu | FlagMainMenu2 | FlagMainMenu3);
    }
}

// Goes back one level at a time: the confirmation to its item, the item list to a closed menu.
// Inside an item the key belongs to the item, which decides whether it changes a value or leaves.
void Left(Library& l) {
    switch (Level(l)) {
        case 1:
            l.ClearPanelFlags(FlagMainMenu);
            l.panel().menuItem = 0;
            l.panel().menuSubItem = 0;
            break;
        case 2:
            SideInsideItem(l, -1);
            break;
        case 3:
            l.ClearPanelFlags(FlagMainMenu3);
            break;
        default:
            break;
    }
}

void Right(Library& l) {
    PanelMenuState& p = l.panel();
    switch (Level(l)) {
        case 1:
            EnterItem(l);
            break;
        case 2:
            SideInsideItem(l, 1);
            break;
        case 3:
            // The pattern can still be changed on the confirmation, and the swap is stored before
            // Enter starts the print.
            if (p.menuSubItem == 0 || p.menuSubItem == 1) SwapPattern(l);
            Redraw(l);
            break;
        default:
            break;
    }
}

// Enter does nothing in the item list, where Right opens an item. On the confirmation it starts
// the head adjustment print of the chosen row and leaves the confirmation open.
void Enter(Library& l) {
    switch (Level(l)) {
        case 2:
            EnterLevel2(l);
            break;
        case 3:
            if (l.panel().menuSubItem == 0) RunMenuPicture(MenuPicture::HeadVert);
            if (l.panel().menuSubItem == 1) RunMenuPicture(MenuPicture::HeadVert2);
            break;
        default:
            break;
    }
}

}  // namespace

}  // namespace main_menu

// Sets sub-item 1 directly instead of the stored choice that EnterItem would load. The level 2 bit
// goes first because it has no effect without FlagMainMenu; the menu then appears inside the item,
// with no item list shown in between.
void MainMenuOnSheetType(Library& l) {
    l.panel().menuItem = 0;
    l.panel().menuSubItem = 1;
    l.SetPanelFlags(FlagMainMenu2);
    l.SetPanelFlags(FlagMainMenu);
}

// The entries follow the field order of KeyMenu: open, up, down, left, right, enter. Up passes -1
// because the item rows count downwards on the display.
const KeyMenu kMainMenu{main_menu::Open,
                        [](Library& l) { main_menu::Vertical(l, -1); },
                        [](Library& l) { main_menu::Vertical(l, 1); },
                        main_menu::Left,
                        main_menu::Right,
                        main_menu::Enter};

}  // namespace nexlio
