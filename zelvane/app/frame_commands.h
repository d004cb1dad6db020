// The frame's commands and its three menus: the menu bar (128), the engineer's notification-area menu
// (131) and the user's (134), as tables of items that the widgets build their menus from.
#pragma once

#include <vector>

namespace zelvane {

enum FrameCommand : int {
    kCmdDisplay = 32771,
    kCmdImportConfig = 32773,
    kCmdExportConfig = 32774,
    kCmdPausePrint = 32775,
    kCmdResumePrint = 32776,
    kCmdCancelPrint = 32777,
    kCmdAdjustParamSet = 32778,
    kCmdMotorLeft = 32779,
    kCmdMotorRight = 32781,
    kCmdMotorUp = 32782,
    kCmdMotorDown = 32783,
    kCmdCutAdjustPic = 32784,
    kCmdMachineLengthAdjust = 32785,
    kCmdPrintStatePic = 32786,
    kCmdPrintHeadVertPic = 32787,
    kCmdPrintSameColorPic = 32788,
    kCmdPrintDifferentColorPic = 32789,
    kCmdPrintUnDirectionPic = 32790,
    kCmdPrintVertPic = 32791,
    kCmdResetMotorToZero = 32792,
    kCmdPrintheadClean = 32793,
    kCmdAutoCutPaper = 32794,
    kCmdAutoTestPaper = 32798,
    kCmdPrintheadVertAdjustment = 32799,
    kCmdStateOnline = 32800,
    kCmdStateOffline = 32801,
    kCmdEngineerMode = 32802,
    kCmdResetPrinterSoftware = 32803,
    kCmdUserMode = 32804,
    kCmdAdjustVertEncodeDpi = 32813,
    kCmdAdjustVertOneStepLength = 32817,
    kCmdStatusBar = 59393,
    kCmdAbout = 57664,
    kCmdExit = 57665,
};

// Where a command was given: the window's menus, or the printer's keys.
enum class CommandSource { Window, Printer };

struct MenuItem {
    int command;  // 0: a separator
    const char* text;
};

struct Menu {
    const char* title;
    std::vector<MenuItem> items;
};

// The engineer's functions: in the menus they open only in engineer mode, after the keyword. The
// printer's keys give some of them (cleaning, cut, test paper) to whoever stands at the printer.
bool IsEngineerCommand(int command);

// Menu 128, popup by popup.
const std::vector<Menu>& MenuBar();
// The notification-area menus: 134 in user mode, 131 in engineer mode.
const Menu& UserTrayMenu();
const Menu& EngineerTrayMenu();

}  // namespace zelvane
