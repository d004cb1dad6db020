// The menus of the printer's display, as state machines over the menu bits of the state words and the
// menu fields of `PanelMenuState`: the main menu (settings kept on the printer), the print-quality,
// cleaning, print-time and close-machine menus, and the heater text. The host calls one operation per
// key; each recomposes the display. Every operation that changes a key builds its own parameter record
// and saves it whole. They run on the host's user-interface thread.
#pragma once

#include <functional>

namespace nexlio {

class Library;

// The adjustment prints that the menus start.
enum class MenuPicture {
    Horz,       // ParamHorzAdjustPicture, with the group 1 to 4
    Vert,       // ParamVertAdjustPicture
    HeadVert,   // ParamPrintHeaderVertAdjustPicture
    HeadVert2,  // ParamPrintHeaderVert2AdjustPicture
    State,      // ParamStateAdjustPicture
};
// The one way the menus start a picture: (picture, group) -> the picture's result. The default runs the
// picture exports' bodies; tests put a recorder.
using MenuPictureRunner = std::function<int(MenuPicture, int group)>;
// Installs `runner` (null: the default) and returns the one it replaces.
MenuPictureRunner SetMenuPictureRunner(MenuPictureRunner runner);
int RunMenuPicture(MenuPicture picture, int group = 0);

// The operations of a menu, one per key; `open` takes its export's argument (not 0: open).
struct KeyMenu {
    void (*open)(Library&, int);
    void (*up)(Library&);
    void (*down)(Library&);
    void (*left)(Library&);
    void (*right)(Library&);
    void (*enter)(Library&);
};

extern const KeyMenu kMainMenu;
extern const KeyMenu kQualityMenu;
extern const KeyMenu kCleanMenu;
extern const KeyMenu kPrintMenu;

// `SetEpsonTestPaperErrorCancel`: the main menu opened on the SHEET TYPE choice.
void MainMenuOnSheetType(Library& l);

namespace close_machine_menu {
void Open(Library& l);
void Toggle(Library& l);
void Enter(Library& l);
}  // namespace close_machine_menu

// `SetEpsonHearterMenuDown`: only while the heater text (second word 0x10) is in force.
void HeaterTextDown(Library& l);

// Helpers the menus share.
namespace menu_detail {
// a + b without overflow: the result stops at the int limits.
int SaturatedAdd(int a, int b);
// value moved by step (+1 or -1) through 0 .. count - 1, wrapping at both ends.
int Wrap(int value, int step, int count);
}  // namespace menu_detail

}  // namespace nexlio
