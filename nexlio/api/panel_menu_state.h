// The variables of the printer's display that the panel text reads besides the state words: the idle
// text's media edges and positions, the heater temperatures, the cleaning progress and the job port.
// Menus, job exports, device operations and the connection write them from several threads.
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
    std::array<std::atomic<int>, 3> heaterSetTemp{};
    std::atomic<int> heaterMenuCursor{0};
    std::atomic<int> closeMachineAnswer{0};
    std::atomic<int> cleanProgress{0};
    std::atomic<int> panelServerPort{9100};
};

}  // namespace nexlio
