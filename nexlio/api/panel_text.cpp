// The display text of the printer's panel: its priorities, its fixed and formatted texts, and the send.
#include "nexlio/api/panel_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "nexlio/api/library.h"
#include "nexlio/api/panel_menu_state.h"
#include "nexlio/api/state_words.h"

namespace nexlio {

namespace {

using Choice = std::optional<PanelTextChoice>;

// A fixed text: the array reference holds exactly 32 characters and the terminator, so a text of
// another length does not compile.
Choice Fixed(const char (&text)[kPanelTextLength + 1], int pause = 1) {
    PanelTextChoice choice;
    // Copies 32 bytes and leaves the array's terminator behind, since `text` is exactly 32 bytes
    // long and ends in no zero. The pause travels with the text, so the jog texts can pass 0 while
    // the others take the default of 1.
    std::memcpy(choice.text.data(), text, kPanelTextLength);
    choice.pause = pause;
    return choice;
}

// A formatted text: printed into a zeroed buffer, of which the first 32 bytes are sent.
__attribute__((format(printf, 1, 2))) Choice Formatted(const char* format, ...) {
    // The zeroed buffer is what gives a short result its zero tail: "Min" after a one-digit FAN
    // SETTING time ends at character 31, so byte 32 stays zero. A result longer than 32 characters
    // loses its right end in the copy, so a value wider than its field pushes the closing marks
    // off the display. No format here comes near 256 bytes.
    char buffer[256] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    PanelTextChoice choice;
    std::memcpy(choice.text.data(), buffer, kPanelTextLength);
    return choice;
}

// The magnitude of a value shown with its sign apart; INT_MIN's magnitude needs 64 bits.
long long Magnitude(int value) {
    // The cast comes before the minus sign, because negating INT_MIN as an int would overflow. The
    // callers test the sign of the same loaded value and print it as a literal + or -.
    return value < 0 ? -static_cast<long long>(value) : value;
}

// Test pattern B or C.
Choice PatternChoice(int choice, const Choice& b, const Choice& c) {
    // Both texts are already built when this runs, and the one not chosen is dropped. A choice
    // other than 0 or 1 selects nothing, so the display keeps what it shows.
    if (choice == 0) return b;
    if (choice == 1) return c;
    return std::nullopt;
}

// The PORT item: the port on the second line, where a four-digit port fills it; a longer one moves left
// into the blanks before it, so the line shows it whole.
Choice PortText(int port) {
    // A call with no buffer and size 0 prints nothing and returns the length the number would
    // take, a minus sign included.
    const int digits = std::snprintf(nullptr, 0, "%d", port);
    // The label and "PORT" take 20 characters, which leaves 12 for blanks and digits. Port 9100
    // gets 8 blanks and 65535 gets 7, and both end at character 32. A two-digit port would want 10
    // blanks but is held to 8, and the two blanks at the end of the format fill the rest. The
    // lower limit of 1 keeps a gap after "PORT".
    const int blanks = std::clamp(12 - digits, 1, 8);
    return Formatted("MENU           =PORT%*s%d  ", blanks, "", port);
}

// Serves both the calibration menu and the print-quality menu, each with its own media variable. A
// value outside 0 to 5 selects no text.
Choice MediaText(int media) {
    switch (media) {
        case 0:
            return Fixed("MEDIA           >    PP     ?  =");
        case 1:
            return Fixed("MEDIA           >Photo Paper?  =");
        case 2:
            return Fixed("MEDIA           >Light Paper?  =");
        case 3:
            return Fixed("MEDIA           >   Vinyl   ?  =");
        case 4:
            return Fixed("MEDIA           >   Flex    ?  =");
        case 5:
            return Fixed("MEDIA           >   Other   ?  =");
        default:
            return std::nullopt;
    }
}

Choice ProgressText(const PanelMenuState& panel) {
    // Loaded once, so the value tested is the value printed even if a cleaning operation stores a
    // new one in between. Values 0 to 99 fill the line exactly; 100 takes one more column and the
    // cut at 32 drops the percent sign.
    const int progress = panel.cleanProgress.load();
    if (progress < 0) return std::nullopt;
    return Formatted("HEAD CLEANING   WORKING      %2d%%", progress);
}

// Three measured and three set temperatures; the cursor's "?" marks a set temperature.
Choice TemperatureText(int cursor, PanelMenuState& panel) {
    // The test comes before the loop, so a cursor out of range also leaves the measured
    // temperatures as they are.
    if (cursor < 0 || cursor > 2) return std::nullopt;
    char field[6][16] = {};
    for (int i = 0; i < 3; ++i) {
        int measured = panel.heaterMeasuredTemp[i].load();
        if (measured < 0) {
            // Shown and kept as 0; a value the heater poll stored meanwhile stays.
            panel.heaterMeasuredTemp[i].compare_exchange_strong(measured, 0);
            // Needed after a failed exchange too, because that loads the newer stored value into
            // `measured`. This text then shows 0, and the newer value appears when the text is
            // next composed.
            measured = 0;
        }
        // Each number is first printed into its own field, so that a set temperature can be either
        // digits or "OFF" in the same three-character column. 16 bytes hold any int with its sign.
        std::snprintf(field[i], sizeof field[i], "%2d", measured);
        const int set = panel.heaterSetTemp[i].load();
        // A set value of 25 prints as "25"; 24 and everything below, negative values included,
        // prints as "OFF".
        if (set > 24)
            std::snprintf(field[3 + i], sizeof field[3 + i], "%2d", set);
        else
            std::snprintf(field[3 + i], sizeof field[3 + i], "OFF");
    }
    // The three formats differ only in where the "?" stands, directly before the set temperature
    // the cursor is on. Each gives 32 characters as long as no field is wider than three; a
    // four-digit value shifts what follows and cuts the end.
    switch (cursor) {
        case 0:
            return Formatted("T %3s  %3s  %3s  ?%3s  %3s  %3s:", field[0], field[1], field[2], field[3],
                             field[4], field[5]);
        case 1:
            return Formatted("T %3s  %3s  %3s   %3s ?%3s  %3s:", field[0], field[1], field[2], field[3],
                             field[4], field[5]);
        // Can only be cursor 2, since other values returned at the top.
        default:
            return Formatted("T %3s  %3s  %3s   %3s  %3s ?%3s:", field[0], field[1], field[2], field[3],
                             field[4], field[5]);
    }
}

// ---------------------------------------------------------------- table M, the main menu

Choice MainMenuThirdLevel(const PanelMenuState& panel) {
    // The third level reads the sub-item and the choice, not `menuItem`. Sub-items 0 and 1 are the
    // HORIZONTAL and VERTICAL entries that HEAD ADJUST shows on the second level, so the two
    // numberings have to stay in step.
    const int choice = panel.menuChoice.load();
    switch (panel.menuSubItem.load()) {
        case 0:
            return PatternChoice(choice, Fixed("HORIZONTAL      TEST PRINT B?  :"),
                                 Fixed("HORIZONTAL      TEST PRINT C?  :"));
        case 1:
            return PatternChoice(choice, Fixed("VERTICAL        TEST PRINT B?  :"),
                                 Fixed("VERTICAL        TEST PRINT C?  :"));
        default:
            return std::nullopt;
    }
}

// Sub-item k of BIDIRECTION: group k / 3 (1, 2, 3, H), then the test print, ADJUST or L-ADJUST.
Choice BidirectionText(int subItem, const PanelMenuState& panel) {
    // This range also keeps `group` within 0 to 3, the bounds of the name string and of both
    // adjustment arrays.
    if (subItem < 0 || subItem > 11) return std::nullopt;
    // Sub-item 7, for example, gives group 2, shown as "3", and remainder 1, so it shows ADJUST
    // with `bidirAdjust[2]`.
    const int group = subItem / 3;
    const char name = "123H"[group];
    switch (subItem % 3) {
        case 0:
            return PatternChoice(panel.menuChoice.load(),
                                 Formatted("BIDIRECTION----%cTEST PRINT B? :=", name),
                                 Formatted("BIDIRECTION----%cTEST PRINT C? :=", name));
        case 1: {
            const int adjust = panel.bidirAdjust[group].load();
            // The sign is a literal in the format and the magnitude is padded to two columns, so
            // the digits stay in place: 5 shows as "+ 5", -5 as "- 5" and 0 as "+ 0". From 100
            // upward the closing colon is cut off.
            if (adjust >= 0)
                return Formatted("BIDIRECTION----%cADJUST >+%2lld?   :", name, Magnitude(adjust));
            return Formatted("BIDIRECTION----%cADJUST >-%2lld?   :", name, Magnitude(adjust));
        }
        default:
            return Formatted("BIDIRECTION----%cL-ADJUST >%1d/8?:=", name,
                             panel.bidirFineAdjust[group].load());
    }
}

Choice CalibrationText(int subItem, const PanelMenuState& panel) {
    switch (subItem) {
        case 0:
            return MediaText(panel.calibMedia.load());
        case 1:
            // The variable is an index into the offered pass numbers, not the number itself: index
            // 3 shows 8 and index 4 shows 12, because the steps are not even. An index above 5
            // shows nothing.
            switch (panel.calibPassIndex.load()) {
                case 0:
                    return Fixed("CALIBRATION     PASSNUM > 2 ?  =");
                case 1:
                    return Fixed("CALIBRATION     PASSNUM > 4 ?  =");
                case 2:
                    return Fixed("CALIBRATION     PASSNUM > 6 ?  =");
                case 3:
                    return Fixed("CALIBRATION     PASSNUM > 8 ?  =");
                case 4:
                    return Fixed("CALIBRATION     PASSNUM >12 ?  =");
                case 5:
                    return Fixed("CALIBRATION     PASSNUM >16 ?  =");
                default:
                    return std::nullopt;
            }
        case 2:
            return PatternChoice(panel.menuChoice.load(), Fixed("CALIBRATION     TEST PRINT B? :="),
                                 Fixed("CALIBRATION     TEST PRINT C? :="));
        case 3: {
            // One load serves both the sign test and the magnitude; two loads could pair the sign
            // of one value with the digits of another.
            const int adjust = panel.calibAdjust.load();
            if (adjust >= 0) return Formatted("CALIBRATION     M-ADJUST >+%2lld?:=", Magnitude(adjust));
            return Formatted("CALIBRATION     M-ADJUST >-%2lld?:=", Magnitude(adjust));
        }
        default:
            return std::nullopt;
    }
}

Choice UvLampText(int row, const PanelMenuState& panel) {
    // Each name is padded to 16 characters so that the lamp state starts on the second display
    // line. A new name must keep that width.
    static const char* const kNames[4] = {"UV1 LAMP(R-L)   ", "UV1 LAMP(L-R)   ", "UV2 LAMP(R-L)   ",
                                          "UV2 LAMP(L-R)   "};
    // The row indexes both the names and `uvLampState`, which have four entries each.
    if (row < 0 || row > 3) return std::nullopt;
    switch (panel.uvLampState[row].load()) {
        case 0:
            return Formatted("%sCLOSE         ?=", kNames[row]);
        case 1:
            return Formatted("%sOPEN          ?=", kNames[row]);
        default:
            return std::nullopt;
    }
}

Choice MainMenuSecondLevel(PanelMenuState& panel) {
    // The meaning of the sub-item depends on the item: an entry number for most, the cursor for
    // TEMPERATURE and the lamp row for UV LAMP SETTING. The panel is not const here because
    // TemperatureText can write a measured value back.
    const int subItem = panel.menuSubItem.load();
    switch (panel.menuItem.load()) {
        case 0:
            if (subItem == 0) return Fixed("SHEET TYPE      ?OPEN    OPAQUE:");
            if (subItem == 1) return Fixed("SHEET TYPE       OPEN   ?OPAQUE:");
            return std::nullopt;
        case 1:
            return BidirectionText(subItem, panel);
        case 2:
            return CalibrationText(subItem, panel);
        case 3:
            if (subItem == 0) return Fixed("HEAD ADJUST     HORIZONTAL    ?=");
            if (subItem == 1) return Fixed("HEAD ADJUST     VERTICAL      ?=");
            return std::nullopt;
        case 4:
            return TemperatureText(subItem, panel);
        case 5:
            // One digit of minutes makes 31 characters and two digits make 32; with three, the
            // last letter of "Min" is cut.
            if (subItem == 1)
                return Formatted("FAN SETTING     CLOSE TIME %dMin", panel.fanCloseMinutes.load());
            if (subItem != 0) return std::nullopt;
            switch (panel.menuChoice.load()) {
                case 0:
                    return Fixed("FAN SETTING             >High? :");
                case 1:
                    return Fixed("FAN SETTING           >Middle? :");
                case 2:
                    return Fixed("FAN SETTING              >Low? :");
                default:
                    return std::nullopt;
            }
        case 6:
            if (subItem == 0) return Fixed("PARAM SETTING        SaveParam:=");
            if (subItem == 1) return Fixed("PARAM SETTING        LoadParam:=");
            return std::nullopt;
        case 7:
            return UvLampText(subItem, panel);
        // The PORT item, number 8, ends here as well: it has a text on the first level only, so on
        // the second level the display keeps what it shows.
        default:
            return std::nullopt;
    }
}

Choice MainMenuFirstLevel(const PanelMenuState& panel) {
    // The item numbers must agree with those in MainMenuSecondLevel, which shows the entries below
    // each of these titles.
    switch (panel.menuItem.load()) {
        case 0:
            return Fixed("MENU          ?=SHEET TYPE      ");
        case 1:
            return Fixed("MENU          ?=BIDIRECTION     ");
        case 2:
            return Fixed("MENU          ?=CALIBRATION     ");
        case 3:
            return Fixed("MENU          ?=HEAD ADJUST     ");
        case 4:
            return Fixed("MENU          ?=TEMPERATURE     ");
        case 5:
            return Fixed("MENU          ?=FAN SETTING     ");
        case 6:
            return Fixed("MENU          ?=PARAM SETTING   ");
        case 7:
            return Fixed("MENU          ?=UV LAMP SETTING ");
        case 8:
            return PortText(panel.panelServerPort.load());
        default:
            return std::nullopt;
    }
}

Choice MainMenuText(uint32_t current, PanelMenuState& panel) {
    // The deeper level is tested first, so it wins when both level bits are set. With neither set,
    // the menu is on its first level.
    if (current & FlagMainMenu3) return MainMenuThirdLevel(panel);
    if (current & FlagMainMenu2) return MainMenuSecondLevel(panel);
    return MainMenuFirstLevel(panel);
}

// ---------------------------------------------------------------- tables Q, C and P

Choice QualityText(const PanelMenuState& panel) {
    // Item 0 shows `panelDirection`, the variable the idle text also reads and sets back to 0 with
    // its NO MEDIA text. The print-quality menu therefore shows BI_DIRECTION after that.
    switch (panel.qualityItem.load()) {
        case 0:
            switch (panel.panelDirection.load()) {
                case 0:
                    return Fixed("PRINT QUALITY   BI_DIRECTION  ?=");
                case 1:
                    return Fixed("PRINT QUALITY   UNI_DIRECTION ?=");
                default:
                    return std::nullopt;
            }
        case 1:
            switch (panel.qualityEclosion.load()) {
                case 0:
                    return Fixed("PRINT QUALITY   ECLOSION NONE ?=");
                case 1:
                    return Fixed("PRINT QUALITY   ECLOSION TYPE1?=");
                case 2:
                    return Fixed("PRINT QUALITY   ECLOSION TYPE2?=");
                case 3:
                    return Fixed("PRINT QUALITY   ECLOSION TYPE3?=");
                default:
                    return std::nullopt;
            }
        case 2:
            // Two columns are kept for the millimetres, so 0 to 99 fill the line exactly.
            return Formatted("PRINT QUALITY   PICSPACE >%2dMM?=", panel.qualityPicSpace.load());
        case 3:
            return MediaText(panel.qualityMedia.load());
        case 4:
            // The line has room for one digit; with 10 the closing colon falls off the end.
            return Formatted("PRINT QUALITY   OVERWRITE > %d ?:", panel.qualityOverwrite.load());
        default:
            return std::nullopt;
    }
}

Choice CleaningMenuText(uint32_t current, const PanelMenuState& panel) {
    const bool progressShown = (current & FlagCleanProgress) != 0;
    switch (panel.cleanItem.load()) {
        case 0:
            // With the progress bit set, a negative progress does not fall back to START:
            // ProgressText returns nothing and the display keeps its text.
            if (progressShown) return ProgressText(panel);
            return Fixed("HEAD CLEANING   START         :=");
        case 1:
            // `cleanToggle` has two uses: here it picks the test pattern, and under item 2 the
            // value 1 means INKFILL STOP.
            return PatternChoice(panel.cleanToggle.load(), Fixed("HEAD CLEANING   TEST PRINT B? :="),
                                 Fixed("HEAD CLEANING   TEST PRINT C? :="));
        case 2:
            // Tested before the progress, so the STOP entry stays visible while a percentage is
            // being reported.
            if (panel.cleanToggle.load() == 1) return Fixed("HEAD CLEANING   INKFILL STOP  :=");
            if (progressShown) return ProgressText(panel);
            return Fixed("HEAD CLEANING   INKFILL START :=");
        case 3:
            return Formatted("AUTO CLEANING   PASSNUM    >%2d?:", panel.autoCleanPasses.load());
        default:
            return std::nullopt;
    }
}

Choice PrintTimeMenuText(PanelMenuState& panel) {
    switch (panel.printMenuItem.load()) {
        case 0: {
            // Vertical steps use the same split of sign and magnitude as the bidirectional
            // adjustment: -12 is shown as ">-12".
            const int steps = panel.printMenuVertSteps.load();
            if (steps >= 0) return Formatted("MENU--VERT      ADJUST >+%2lld?  :=", Magnitude(steps));
            return Formatted("MENU--VERT      ADJUST >-%2lld?  :=", Magnitude(steps));
        }
        case 1:
            // The same text as in the main menu and the heater menu, but with this menu's own
            // cursor.
            return TemperatureText(panel.printMenuCursor.load(), panel);
        default:
            return std::nullopt;
    }
}

// ---------------------------------------------------------------- the idle text

Choice IdleText(PanelMenuState& panel) {
    const int readyMode = panel.readyMode.load();
    // Only 0 counts as bidirectional; any other value shows UNI-DIR in the texts below.
    const bool bidirectional = panel.panelDirection.load() == 0;
    if (readyMode == 0) {
        // Each position has three columns. A four-digit position shifts the rest to the right,
        // which breaks the split between the two display lines.
        const int h = panel.panelPosH.load();
        const int v = panel.panelPosV.load();
        if (bidirectional) return Formatted("H %3dmm  V %3dmm    BI-DIR      ", h, v);
        return Formatted("H %3dmm  V %3dmm    UNI-DIR     ", h, v);
    }
    if (readyMode != 1) return std::nullopt;
    switch (panel.mediaPresent.load()) {
        case 0:
            // The text always says BI-DIR, so the stored direction is made to agree with it. The
            // old setting is lost: once media is present again the text shows BI-DIR until
            // something stores another direction.
            panel.panelDirection = 0;
            return Fixed("      READY     NO MEDIA  BI-DIR");
        case 1: {
            // Dots of 1/180 inch to whole mm; an edge pair the wrong way round shows its minus sign.
            const long long dots =
                static_cast<long long>(panel.mediaRightEdge.load()) - panel.mediaLeftEdge.load();
            // The cast drops the fraction: edges 100 and 1100 are 1000 dots apart, 141.1 mm, shown
            // as "W 141mm". With the edges swapped it shows "W-141mm". The formats come to 33
            // characters for such widths, and the cut removes only the blank at the end.
            const long long mm = static_cast<long long>(static_cast<double>(dots) / 180 * 25.4);
            if (bidirectional) return Formatted("      READY     W%4lldmm   BI-DIR ", mm);
            return Formatted("      READY     W%4lldmm  UNI-DIR ", mm);
        }
        default:
            return std::nullopt;
    }
}

// ---------------------------------------------------------------- the two rules

// Rule A: the second word, by the first of its bits in this order. The paused cutter job comes before
// the running one, whose bit stays set through the pause.
Choice ExtraWordText(uint32_t extra, PanelMenuState& panel) {
    // The first bit set decides even when its text turns out empty: a heater menu with a cursor
    // out of range returns nothing and does not go on to the shut-down bits.
    if (extra & ExtraParamLoaded) return Fixed("PARAM LOAD GOOD RESET SOFTWARE  ");
    if (extra & ExtraCutterPaused) return Fixed(" CUT PICTURE          PAUSE     ");
    if (extra & ExtraCutterJob) return Fixed(" CUT PICTURE                    ");
    if (extra & ExtraSaveBegun) return Fixed("PARAM SETTING   SAVE BEGINING   ");
    if (extra & ExtraSaveDone) return Fixed("PARAM SETTING   SAVE OK        :");
    if (extra & ExtraNoParams) return Fixed("PARAM SETTING   NO PARAM LOAD  :");
    if (extra & ExtraOriginKey) return Fixed("    PRESS         ORIGINAL KEY  ");
    if (extra & ExtraHeaterMenu) return TemperatureText(panel.heaterMenuCursor.load(), panel);
    // The question comes before the running shut-down, so with both bits set the NO or YES answer
    // stays on the display.
    if (extra & ExtraShutDownAsk) {
        switch (panel.closeMachineAnswer.load()) {
            case 0:
                return Fixed("CLOSE MACHINE   NO            ?=");
            case 1:
                return Fixed("CLOSE MACHINE   YES           ?=");
            default:
                return std::nullopt;
        }
    }
    if (extra & ExtraShutDownRun) return Fixed("ClOSE MACHINE   BEGIN...       :");
    return std::nullopt;
}

// Rule B: the first word, by the first condition in this order.
Choice CurrentWordText(uint32_t current, PanelMenuState& panel) {
    // The open covers and the load error come before the menus, so they show even while a menu is
    // in use.
    if (current & FlagCoverOpen) return Fixed("      ERROR     FRONT COVER OPEN");
    if (current & FlagPushPaperOpen) return Fixed("      ERROR     PUSH  PAPER OPEN");
    if (current & FlagFrontPaperOpen) return Fixed("      ERROR     FRONT PAPER OPEN");
    if (current & FlagBackPaperOpen) return Fixed("      ERROR     BACK  PAPER OPEN");
    if (current & FlagLoadPaperError) return Fixed("      ERROR     LOAD PAPER ERROR");
    // The three menus come before cleaning, pausing and printing, so a menu stays visible while
    // the machine works. When a menu's variables select no text, the later conditions are not
    // tried.
    if (current & FlagMainMenu) return MainMenuText(current, panel);
    if (current & FlagQualityMenu) return QualityText(panel);
    if (current & FlagCleanMenu) return CleaningMenuText(current, panel);
    // Reached only outside the cleaning menu. The percentage needs its own bit; without it the
    // plain CLEAN text is shown.
    if (current & FlagCleaning) {
        if (current & FlagCleanProgress) return ProgressText(panel);
        return Fixed("      CLEAN                     ");
    }
    // Tested before printing, so a job with both bits set shows PAUSE PRINT, and the print-time
    // menu is hidden too.
    if (current & FlagPaused) return Fixed("   PAUSE PRINT                  ");
    if (current & FlagMediaGuide) return Fixed("   MEDIA GUIDE                  ");
    if (current & FlagCuttingPaper) return Fixed(" CUTTING PAPER                  ");
    if (current & FlagPrinting) {
        // This menu bit counts only together with the printing bit; alone it selects nothing and
        // the later conditions are tried.
        if (current & FlagPrintTimeMenu) return PrintTimeMenuText(panel);
        return Fixed("      PRINT                     ");
    }
    if (current & FlagMoveLeft) return Fixed("    MOVE LEFT                   ", 0);
    if (current & FlagMoveRight) return Fixed("    MOVE RIGHT                  ", 0);
    if (current & FlagMoveUp) return Fixed("    MOVE UP                     ", 0);
    if (current & FlagMoveDown) return Fixed("    MOVE DOWN                   ", 0);
    if (current & FlagFileTypeError) return Fixed("   FILE ERROR   FILE TYPE  ERROR");
    if (current & FlagFileDpiError) return Fixed("   FILE ERROR   FILE DPI   ERROR");
    if (current & FlagFileColorError) return Fixed("   FILE ERROR   FILE COLOR ERROR");
    if (current & FlagPrintOverPaper) return Fixed("      ERROR     PRINT OVER PAPER");
    // Sends 32 blanks, which clears the display. Returning nothing would leave the last text
    // standing.
    if (current & FlagNotConnected) return Fixed("                                ");
    return IdleText(panel);
}

}  // namespace

std::optional<PanelTextChoice> ComposePanelTextFor(uint32_t current, uint32_t extra, PanelMenuState& panel) {
    // The two words are never mixed. While this bit is set, even an open cover in the first word
    // is not shown, and when the second word selects nothing there is no return to the first.
    // Without the bit, `extra` is ignored.
    if (current & StateWords::kExtraBit) return ExtraWordText(extra, panel);
    return CurrentWordText(current, panel);
}

// To be called after a change of the state words or panel variables. It takes `panelLock_` itself
// and holds it through the send.
void Library::ComposePanelText() {
    // Snapshot, composition and send under one lock: a text composed from an older snapshot is never
    // sent after a newer one, and the two halves of one text reach the board together.
    platform::LockGuard lock(panelLock_);
    // Both words are copied in one call, and the choice is made from that copy alone. The panel
    // variables are not copied: they are loaded one by one during composition and can still change
    // under it.
    const StateWords::Words words = words_.Both();
    const std::optional<PanelTextChoice> choice = ComposePanelTextFor(words.current, words.extra, panel_);
    // The display keeps its text when this state selects none. A failed send is not retried: the next
    // change sends again.
    if (choice) picPrint_->SetPanelText(choice->text.data(), choice->pause);
}

}  // namespace nexlio
