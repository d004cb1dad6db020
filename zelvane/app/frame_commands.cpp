/*
 * Holds the menus as constant tables, together with the rule that says which commands are the
 * engineer's. Each table is built on the first call of its function and the same object is
 * returned afterwards, so a reference to it stays valid. One command may stand in several menus
 * under different texts, so IsEngineerCommand goes by the command's number and not by the menu it
 * came from.
 */
#include "zelvane/app/frame_commands.h"

namespace zelvane {

bool IsEngineerCommand(int command) {
    switch (command) {
        case kCmdAdjustParamSet:
        case kCmdImportConfig:
        case kCmdExportConfig:
        case kCmdCutAdjustPic:
        case kCmdMachineLengthAdjust:
        case kCmdPrintStatePic:
        case kCmdPrintHeadVertPic:
        case kCmdPrintSameColorPic:
        case kCmdPrintDifferentColorPic:
        case kCmdPrintUnDirectionPic:
        case kCmdPrintVertPic:
        case kCmdPrintheadVertAdjustment:
        case kCmdPrintheadClean:
        case kCmdAutoCutPaper:
        case kCmdAutoTestPaper:
        case kCmdAdjustVertEncodeDpi:
        case kCmdAdjustVertOneStepLength:
            return true;
        // Jogs, the motor reset, pause, resume and cancel end here, so FrameModel::NeedsKeyword
        // lets them through in user mode. A new engineer function has to be listed above, or it
        // opens without the keyword.
        default:
            return false;
    }
}

// The order of the entries is the order of the popups and their items. Jogs, the motor reset,
// pause, resume and cancel stand in this table and in neither tray menu.
const std::vector<Menu>& MenuBar() {
    static const std::vector<Menu> menus = {
        {"Printer Adjust(&P)",
         {{kCmdAdjustParamSet, "Adjust Param Set..."},
          {kCmdImportConfig, "Import Adjust Param..."},
          {kCmdExportConfig, "Export Adjust Param..."},
          {0, ""},
          {kCmdExit, "Exit(&X)"}}},
        {"Operation(&E)",
         {{kCmdPausePrint, "Pause Print"},
          {kCmdResumePrint, "Resume Print"},
          {kCmdCancelPrint, "Cancel Print"}}},
        {"Context(&V)", {{kCmdStatusBar, "State(&S)"}}},
        {"Help(&H)", {{kCmdAbout, "About"}}},
        {"Other",
         {{kCmdMotorLeft, "Motor Left"},
          {kCmdMotorRight, "Motor Right"},
          {kCmdMotorUp, "Motor Up"},
          {kCmdMotorDown, "Motor Down"},
          {0, ""},
          {kCmdMachineLengthAdjust, "Machine Length Adjust"},
          {kCmdPrintStatePic, "Print State Pic"},
          {kCmdPrintHeadVertPic, "Print Head Vert Pic"},
          {kCmdPrintSameColorPic, "Print Same Color Pic"},
          {kCmdPrintDifferentColorPic, "Print Different Color Pic"},
          {kCmdPrintUnDirectionPic, "Print UnDirection Pic"},
          {kCmdPrintVertPic, "Print Vert Pic"},
          {kCmdPrintheadVertAdjustment, "Print Head Vert2 Pic"},
          {0, ""},
          {kCmdResetMotorToZero, "Reset Motor To Zero\t&R"},
          {kCmdPrintheadClean, "Printhead Clean\t&C"},
          {kCmdAutoCutPaper, "Auto Cut Paper"},
          {kCmdAutoTestPaper, "Auto Test Paper"}}},
    };
    return menus;
}

// The pictures here are the menu bar's commands under other texts: kCmdPrintheadVertAdjustment is
// "Print Head Vert2 Pic" there. A change to such a command's handling therefore shows in both
// menus.
const Menu& EngineerTrayMenu() {
    static const Menu menu = {
        "Tray",
        {{kCmdPrintStatePic, "State Adjustment"},
         {kCmdPrintHeadVertPic, "Printhead Horz Adjustment"},
         {kCmdPrintheadVertAdjustment, "Printhead Vert Adjustment"},
         {kCmdPrintSameColorPic, "Same Color Adjustment"},
         {kCmdPrintDifferentColorPic, "Different Color Adjustment"},
         {kCmdPrintUnDirectionPic, "Bi_Direction Adjustment"},
         {kCmdPrintVertPic, "Vert Motor Adjustment"},
         {0, ""},
         {kCmdAdjustVertEncodeDpi, "Adjust Vert Encode Dpi(Install encode system) "},
         {kCmdAdjustVertOneStepLength, "Adjust Vert One Step Length(Install encode system)"},
         {0, ""},
         {kCmdAdjustParamSet, "Adjust Param Setting..."},
         {kCmdImportConfig, "Import Config File..."},
         {kCmdExportConfig, "Output Config File..."},
         {0, ""},
         {kCmdUserMode, "User Mode"},
         {kCmdDisplay, "Display\t&S"},
         {kCmdExit, "Close\t&c"}}};
    return menu;
}

// The two state items work as an indicator: MenuRuleEnabled enables one or the other by the
// not-connected bit. None of these items is an engineer command, so NeedsKeyword is false for them
// all.
const Menu& UserTrayMenu() {
    static const Menu menu = {"TrayMenu2",
                              {{kCmdStateOnline, "Printer State: Online"},
                               {kCmdStateOffline, "Printer State: Offline"},
                               {0, ""},
                               {kCmdEngineerMode, "Engineer Mode..."},
                               {kCmdResetPrinterSoftware, "Reset Printer Software"},
                               {0, ""},
                               {kCmdExit, "Exit"}}};
    return menu;
}

}  // namespace zelvane
