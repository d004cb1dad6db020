// What a job's resolution means for the head type: the vertical divisor and its base, the plane factor
// of the line split, the board print and pass modes to send and the engine's resolution code. A pure
// plan, so that the whole table can be checked without a board.
//
// The plane factor is the horizontal multiplier of the job: plane p holds the columns p, p + N, ... that
// the pass at sub-position p prints. Head types whose builders print every column of the line in each
// pass (all but 13 and 22 to 27) take the line whole: split into planes side by side, it would print as
// one line of the planes one after the other.
#pragma once

#include <optional>
#include <utility>

namespace nexlio {

// Why a resolution cannot print.
enum class DpiRefusal {
    None,
    NotPositive,   // X or Y is 0 or negative
    BelowDpiBase,  // Y is below the head type's dpi base: its vertical divisor would be 0
    NoColumnPitch,  // X / 180 is not 1, 2, 4, 8 or 16: the carriage has no resolution code for it
    NoPlaneSplit,   // no line split exists for the plane factor (the horizontal multiplier) of X
};

struct DpiPlan {
    bool accepted = false;  // false: the resolution cannot print (refusal says why); nothing may change
    DpiRefusal refusal = DpiRefusal::None;
    int planeFactor = 1;  // N: the planes a raster row is split into, the job's horizontal multiplier
    int dpiDivisor = 1;   // Y / dpiBase
    int dpiBase = 180;
    int resolutionCode = 0;                       // from X alone
    std::optional<int> printMode;                 // the board print mode to send, if any
    std::optional<std::pair<int, int>> passMode;  // the board pass mode (mode, zero flag) to send, if any
};

// The engine's resolution code of a horizontal resolution: 240 -> 3; X / 180 of 1, 2, 4, 8, 16 -> 0, 1,
// 2, 4, 5; any other -> 0.
int ResolutionCodeOf(int x);

// vsdMode is the job's drop-size mode; mode360 the key printer_print_mode_360; boardPassMode the board
// pass mode in force before this set-up (the plan's own, when it sends one, takes its place).
DpiPlan PlanPrintDpi(int headType, int x, int y, int vsdMode, int mode360, int boardPassMode = 0);

}  // namespace nexlio
