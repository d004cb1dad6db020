/*
 * Turns a resolution and head type into a plan, touching no board or job state. Vertical base,
 * divisor and resolution code come first, then the print and pass modes of head types 22 to 27,
 * then the plane factor, which depends on the pass mode just chosen. The refusal is decided last,
 * so a refused plan still carries filled fields and the caller must test it before applying them.
 */
#include "nexlio/api/print_dpi.h"

#include "nexlio/api/plane_split.h"
#include "nexlio/core/pic_print_geometry.h"

namespace nexlio {

int ResolutionCodeOf(int x) {
    // Tested before the division, since 240 / 180 is 1 and would give code 0.
    if (x == 240) return 3;
    switch (x / 180) {
        case 2:
            return 1;
        case 4:
            return 2;
        case 8:
            return 4;
        case 16:
            return 5;
        default:
            return 0;
    }
}

namespace {

int DpiBaseOf(int headType) {
    switch (headType) {
        case 6:
            return 64;
        case 7:
        case 10:
        case 11:
        case 13:
        case 14:
        case 22:
        case 24:
            return 360;
        case 12:
            return 90;
        case 26:
            return 150;
        case 27:
            return 300;
        default:
            return 180;
    }
}

// The print mode of head types 22 to 27 at 360, 720 or 1440 dpi without the 360 key; nullopt: none.
std::optional<int> TablePrintMode(int headType, int x, int y, int v, int d) {
    // A v outside 1 to 3 falls back to 2 in vStar and to 3 in v3.
    const bool plainV = v >= 1 && v <= 3;
    const int vStar = plainV ? v : 2;
    const int v3 = plainV ? v : 3;
    switch (headType) {
        case 22:
        case 24:
            if (x == 360) return d != 1 && (v == 2 || v == 3) ? v : 1;
            if (x == 720) {
                // With head type 22 at 720 x 360, d is 360 / 360 = 1: v 3 gives mode 3, while v 1
                // gives no mode, so the caller sends none.
                if (d == 1) return v == 1 ? std::nullopt : std::optional<int>(vStar);
                return y == 720 ? vStar : 3;
            }
            return v3;
        case 23:
        case 25:
            if (x == 360) return y / 360 == 1 || v == 1 ? 1 : vStar;
            if (x == 720) return y / 360 == 1 || y == 720 ? vStar : 3;
            return 3;
        case 26:
            if (x == 360) return d == 1 ? 1 : vStar;
            if (x == 720) return d == 1 || y == 720 ? vStar : 3;
            return 3;
        default:  // 27
            if (x == 360) return d == 1 || v == 1 ? 1 : vStar;
            if (x == 720) {
                if (d == 1) return v == 1 ? std::nullopt : std::optional<int>(vStar);
                return y == 720 ? vStar : 3;
            }
            return v3;
    }
}

}  // namespace

DpiPlan PlanPrintDpi(int headType, int x, int y, int vsdMode, int mode360, int boardPassMode) {
    DpiPlan plan;
    plan.dpiBase = DpiBaseOf(headType);
    // Whole division: y 720 on base 360 gives 2, and a y below the base gives 0, which the
    // BelowDpiBase check refuses.
    plan.dpiDivisor = y / plan.dpiBase;
    plan.resolutionCode = ResolutionCodeOf(x);
    if (headType >= 22 && headType <= 27) {
        const bool tableX = x == 360 || x == 720 || x == 1440;
        if (x == 180) {
            plan.printMode = 1;
            plan.passMode = {0, 1};
        } else if (x == 240) {
            plan.printMode = 1;
            // This key overrides the table at these three resolutions, except on head type 26,
            // which takes its table mode whatever the key says.
            plan.passMode = {1, 0};
        } else if (tableX && mode360 == 1 && headType != 26) {
            plan.printMode = 1;
            plan.passMode = {2, 0};
        } else if (tableX) {
            plan.printMode = TablePrintMode(headType, x, y, vsdMode, plan.dpiDivisor);
            plan.passMode = {0, 1};
        }
    }
    // One plane per sub-position of the carriage: the split follows the passes that print the line.
    const int passMode = plan.passMode ? plan.passMode->first : boardPassMode;
    // The multiplier is asked for only with a positive x; otherwise the value is a filler, as
    // NotPositive refuses the plan.
    plan.planeFactor = x > 0 ? HorizontalMultiplier(headType, x, passMode, mode360) : x / 180;
    const int columnSteps = x / 180;
    // The first failing test names the reason, so a y of 0 reports NotPositive rather than
    // BelowDpiBase. An x of 240 passes the column test because its quotient is 1.
    if (x <= 0 || y <= 0) {
        plan.refusal = DpiRefusal::NotPositive;
    } else if (y < plan.dpiBase) {
        plan.refusal = DpiRefusal::BelowDpiBase;
    } else if (columnSteps != 1 && columnSteps != 2 && columnSteps != 4 && columnSteps != 8 &&
               columnSteps != 16) {
        plan.refusal = DpiRefusal::NoColumnPitch;
    } else if (!PlaneSplitTables::SupportedPlaneFactor(plan.planeFactor)) {
        plan.refusal = DpiRefusal::NoPlaneSplit;
    }
    plan.accepted = plan.refusal == DpiRefusal::None;
    return plan;
}

}  // namespace nexlio
