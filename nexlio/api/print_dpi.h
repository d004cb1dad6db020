// What a job's resolution means for the head type: the vertical divisor and its base, the plane factor
// of the line split, the board print and pass modes to send and the engine's resolution code. A pure
// plan, so that the whole table can be checked without a board.
#pragma once

#include <optional>
#include <utility>

namespace nexlio {

// Why a resolution cannot print.
enum class DpiRefusal {
    None,
    NotPositive,   // X or Y is 0 or negative
    BelowDpiBase,  // Y is below the head type's dpi base: its vertical divisor would be 0
    NoPlaneSplit,  // no line split exists for the plane factor of X
};

struct DpiPlan {
    bool accepted = false;  // false: the resolution cannot print (refusal says why); nothing may change
    DpiRefusal refusal = DpiRefusal::None;
    int planeFactor = 1;  // N: the planes a raster row is split into
    int dpiDivisor = 1;   // Y / dpiBase
    int dpiBase = 180;
    int resolutionCode = 0;                       // from X alone
    std::optional<int> printMode;                 // the board print mode to send, if any
    std::optional<std::pair<int, int>> passMode;  // the board pass mode (mode, zero flag) to send, if any
};

// The engine's resolution code of a horizontal resolution: 240 -> 3; X / 180 of 1, 2, 4, 8, 16 -> 0, 1,
// 2, 4, 5; any other -> 0.
int ResolutionCodeOf(int x);

// vsdMode is the job's drop-size mode; mode360 the key printer_print_mode_360.
DpiPlan PlanPrintDpi(int headType, int x, int y, int vsdMode, int mode360);

}  // namespace nexlio
