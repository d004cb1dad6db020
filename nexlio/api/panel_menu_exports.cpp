// The exports of the display's menus, one per key of each menu. Each works on the attached library
// instance, lets no exception out and returns 1 (the menus report no failure).
#include "nexlio/api/export_call.h"
#include "nexlio/api/nexlio.h"
#include "nexlio/api/panel_menu.h"

namespace {

using nexlio::Library;

int Menu(void (*operation)(Library&)) {
    nexlio::CallExport(1, [=](Library& l) {
        operation(l);
        return 1;
    });
    return 1;
}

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
    return MenuWith(nexlio::main_menu::Open, open);
}
NEXLIO_API int SetEpsonMenuUp(void) {
    return Menu(nexlio::main_menu::Up);
}
NEXLIO_API int SetEpsonMenuDown(void) {
    return Menu(nexlio::main_menu::Down);
}
NEXLIO_API int SetEpsonMenuLeft(void) {
    return Menu(nexlio::main_menu::Left);
}
NEXLIO_API int SetEpsonMenuRight(void) {
    return Menu(nexlio::main_menu::Right);
}
NEXLIO_API int SetEpsonMenuEnter(void) {
    return Menu(nexlio::main_menu::Enter);
}
NEXLIO_API int SetEpsonTestPaperErrorCancel(void) {
    return Menu(nexlio::main_menu::TestPaperErrorCancel);
}

NEXLIO_API int SetEpsonPrintQuality(int open) {
    return MenuWith(nexlio::quality_menu::Open, open);
}
NEXLIO_API int SetEpsonPrintQualityUp(void) {
    return Menu(nexlio::quality_menu::Up);
}
NEXLIO_API int SetEpsonPrintQualityDown(void) {
    return Menu(nexlio::quality_menu::Down);
}
NEXLIO_API int SetEpsonPrintQualityLeft(void) {
    return Menu(nexlio::quality_menu::Left);
}
NEXLIO_API int SetEpsonPrintQualityRight(void) {
    return Menu(nexlio::quality_menu::Right);
}
NEXLIO_API int SetEpsonPrintQualityEnter(void) {
    return Menu(nexlio::quality_menu::Enter);
}

NEXLIO_API int SetEpsonClearMenu(int open) {
    return MenuWith(nexlio::clean_menu::Open, open);
}
NEXLIO_API int SetEpsonClearMenuUp(void) {
    return Menu(nexlio::clean_menu::Up);
}
NEXLIO_API int SetEpsonClearMenuDown(void) {
    return Menu(nexlio::clean_menu::Down);
}
NEXLIO_API int SetEpsonClearMenuLeft(void) {
    return Menu(nexlio::clean_menu::Left);
}
NEXLIO_API int SetEpsonClearMenuRight(void) {
    return Menu(nexlio::clean_menu::Right);
}
NEXLIO_API int SetEpsonClearMenuEnter(void) {
    return Menu(nexlio::clean_menu::Enter);
}

NEXLIO_API int SetEpsonPrintMenu(int open) {
    return MenuWith(nexlio::print_menu::Open, open);
}
NEXLIO_API int SetEpsonPrintMenuUp(void) {
    return Menu(nexlio::print_menu::Up);
}
NEXLIO_API int SetEpsonPrintMenuDown(void) {
    return Menu(nexlio::print_menu::Down);
}
NEXLIO_API int SetEpsonPrintMenuLeft(void) {
    return Menu(nexlio::print_menu::Left);
}
NEXLIO_API int SetEpsonPrintMenuRight(void) {
    return Menu(nexlio::print_menu::Right);
}
NEXLIO_API int SetEpsonPrintMenuEnter(void) {
    return Menu(nexlio::print_menu::Enter);
}

NEXLIO_API int SetEpsonCloseMachineMenu(void) {
    return Menu(nexlio::close_machine_menu::Open);
}
NEXLIO_API int SetEpsonCloseMachineMenuLeft(void) {
    return Menu(nexlio::close_machine_menu::Toggle);
}
NEXLIO_API int SetEpsonCloseMachineMenuRight(void) {
    return Menu(nexlio::close_machine_menu::Toggle);
}
NEXLIO_API int SetEpsonCloseMachineMenuEnter(void) {
    return Menu(nexlio::close_machine_menu::Enter);
}

NEXLIO_API int SetEpsonHearterMenuDown(void) {
    return Menu(nexlio::HeaterTextDown);
}

}  // extern "C"
