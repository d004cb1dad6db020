// The variables of the printer's display that the panel text reads besides the state words: the idle
// text's media edges and positions, the heater temperatures, the cleaning progress, the job port and the
// cursors and values of the display's menus. Menus, job exports, device operations and the connection
// write them from several threads; the panel text reads them under the library's panel lock.
#pragma once

#include <array>
#include <atomic>

namespace nexlio {

struct PanelMenuState {
    std::atomic<int> panelDirection{0};  // 0 bidirectional, 1 unidirectional
    std::atomic<int> readyMode{0};       // 1: the idle text shows READY
    std::atomic<int> mediaPresent{0};
    std::atomic<int> mediaLeftEdge{0};  // dots of 1/180 inch
    std::atomic<int> mediaRightEdge{0};
    std::atomic<int> panelPosH{0};  // print start position, mm
    std::atomic<int> panelPosV{0};
    std::array<std::atomic<int>, 3> heaterMeasuredTemp{};
    std::array<std::atomic<int>, 3> heaterSetTemp{};  // below 25: off
    std::atomic<int> heaterMenuCursor{0};
    std::atomic<int> closeMachineAnswer{0};  // 0 NO, 1 YES
    std::atomic<int> cleanProgress{0};       // percent; negative: nothing to show
    std::atomic<int> panelServerPort{9100};

    // The main menu.
    std::atomic<int> menuItem{0};
    std::atomic<int> menuSubItem{0};
    std::atomic<int> menuChoice{0};  // test pattern 0 B, 1 C; in FAN SETTING the speed 0 to 2
    std::array<std::atomic<int>, 4> bidirAdjust{};
    std::array<std::atomic<int>, 4> bidirFineAdjust{};  // eighths
    std::atomic<int> calibMedia{0};
    std::atomic<int> calibPassIndex{0};
    std::atomic<int> calibPassCount{0};
    std::atomic<int> calibAdjust{0};
    std::atomic<int> fanCloseMinutes{0};
    std::array<std::atomic<int>, 4> uvLampState{};  // 0 CLOSE, 1 OPEN

    // The print-quality menu.
    std::atomic<int> qualityItem{0};
    std::atomic<int> qualityEclosion{0};
    std::atomic<int> qualityMedia{0};
    std::atomic<int> qualityPicSpace{0};  // mm
    std::atomic<int> qualityOverwrite{0};

    // The cleaning menu.
    std::atomic<int> cleanItem{0};
    std::atomic<int> cleanToggle{0};
    std::atomic<int> autoCleanPasses{1};

    // The print-time menu.
    std::atomic<int> printMenuItem{0};
    std::atomic<int> printMenuCursor{0};
    std::atomic<int> printMenuVertSteps{0};
};

}  // namespace nexlio
