// The exports of the display's menus, one per key of each menu. Each works on the attached library
// instance, lets no exception out and returns 1 (the menus report no failure).
#include "nexlio/api/export_call.h"
#include "nexlio/api/nexlio.h"
#include "nexlio/api/panel_menu.h"

namespace {

using nexlio::Library;

// Runs one key's operation on the attached library inside CallExport. The lambda copies the
// function pointer, and the result of CallExport is dropped, so the host gets 1 even when the
// operation ignored the key or did not complete.
int Menu(void (*operation)(Library&)) {
    nexlio::CallExport(1, [=](Library& l) {
        operation(l);
        return 1;
    });
    return 1;
}

// The same path for the open exports, which hand the host's argument on unchanged. The open
// operations test it against 0, so -1 or 2 opens a menu just as 1 does.
int MenuWith(void (*operation)(Library&, int), int value) {
    nexlio::CallExport(1, [=](Library& l) {
        operation(l, value);
        return 1;
    });
    return 1;
}

}  // namespace

extern "C" {

NEXLIO_API int SetEpsonMenu(int open) {
    return MenuWith(nexlio::kMainMenu.open, open);
}
NEXLIO_API int SetEpsonMenuUp(void) {
    return Menu(nexlio::kMainMenu.up);
}
NEXLIO_API int SetEpsonMenuDown(void) {
    return Menu(nexlio::kMainMenu.down);
}
NEXLIO_API int SetEpsonMenuLeft(void) {
    return Menu(nexlio::kMainMenu.left);
}
NEXLIO_API int SetEpsonMenuRight(void) {
    return Menu(nexlio::kMainMenu.right);
}
NEXLIO_API int SetEpsonMenuEnter(void) {
    return Menu(nexlio::kMainMenu.enter);
}
// Needs no open menu beforehand: the operation sets the item, the sub-item and both level bits
// itself.
NEXLIO_API int SetEpsonTestPaperErrorCancel(void) {
    return Menu(nexlio::MainMenuOnSheetType);
}

NEXLIO_API int SetEpsonPrintQuality(int open) {
    return MenuWith(nexlio::kQualityMenu.open, open);
}
NEXLIO_API int SetEpsonPrintQualityUp(void) {
    return Menu(nexlio::kQualityMenu.up);
}
NEXLIO_API int SetEpsonPrintQualityDown(void) {
    return Menu(nexlio::kQualityMenu.down);
}
NEXLIO_API int SetEpsonPrintQualityLeft(void) {
    return Menu(nexlio::kQualityMenu.left);
}
NEXLIO_API int SetEpsonPrintQualityRight(void) {
    return Menu(nexlio::kQualityMenu.right);
}
NEXLIO_API int SetEpsonPrintQualityEnter(void) {
    return Menu(nexlio::kQualityMenu.enter);
}

// A request to close (0) is ignored while an ink fill runs, although the call still returns 1.
NEXLIO_API int SetEpsonClearMenu(int open) {
    return MenuWith(nexlio::kCleanMenu.open, open);
}
NEXLIO_API int SetEpsonClearMenuUp(void) {
    return Menu(nexlio::kCleanMenu.up);
}
NEXLIO_API int SetEpsonClearMenuDown(void) {
    return Menu(nexlio::kCleanMenu.down);
}
NEXLIO_API int SetEpsonClearMenuLeft(void) {
    return Menu(nexlio::kCleanMenu.left);
}
NEXLIO_API int SetEpsonClearMenuRight(void) {
    return Menu(nexlio::kCleanMenu.right);
}
NEXLIO_API int SetEpsonClearMenuEnter(void) {
    return Menu(nexlio::kCleanMenu.enter);
}

// Opening has an effect only during a printing job, while closing is accepted at any time.
NEXLIO_API int SetEpsonPrintMenu(int open) {
    return MenuWith(nexlio::kPrintMenu.open, open);
}
// On the heater row Up raises the selected temperature and Down lowers it; on the first row either
// key moves on to the heater row.
NEXLIO_API int SetEpsonPrintMenuUp(void) {
    return Menu(nexlio::kPrintMenu.up);
}
NEXLIO_API int SetEpsonPrintMenuDown(void) {
    return Menu(nexlio::kPrintMenu.down);
}
NEXLIO_API int SetEpsonPrintMenuLeft(void) {
    return Menu(nexlio::kPrintMenu.left);
}
NEXLIO_API int SetEpsonPrintMenuRight(void) {
    return Menu(nexlio::kPrintMenu.right);
}
NEXLIO_API int SetEpsonPrintMenuEnter(void) {
    return Menu(nexlio::kPrintMenu.enter);
}

NEXLIO_API int SetEpsonCloseMachineMenu(void) {
    return Menu(nexlio::close_machine_menu::Open);
}
// Left and Right share one operation because the question has two answers, so either key flips to
// the other one.
NEXLIO_API int SetEpsonCloseMachineMenuLeft(void) {
    return Menu(nexlio::close_machine_menu::Toggle);
}
NEXLIO_API int SetEpsonCloseMachineMenuRight(void) {
    return Menu(nexlio::close_machine_menu::Toggle);
}
NEXLIO_API int SetEpsonCloseMachineMenuEnter(void) {
    return Menu(nexlio::close_machine_menu::Enter);
}

// Lowers the selected heater by one degree, and does nothing while the heater text is not shown.
NEXLIO_API int SetEpsonHearterMenuDown(void) {
    return Menu(nexlio::HeaterTextDown);
}

}  // extern "C"
