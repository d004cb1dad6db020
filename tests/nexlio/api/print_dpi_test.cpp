/*
 * Checks the plan that PlanPrintDpi makes from a head type, a horizontal and vertical resolution
 * and two mode settings, with no board or library fixture. Both tests walk a table of literal
 * rows, call the function once per row and compare the returned plan field by field. The first
 * table fixes the numbers of the plan and the modes it sends. The second fixes which refusal is
 * reported when a resolution cannot print, including rows that break two rules at once. Rows share
 * no state, so their order does not matter and a new case is one more row.
 */
#include "nexlio/api/print_dpi.h"

#include <gtest/gtest.h>

namespace {

using nexlio::PlanPrintDpi;

// Stands for an absent optional in the tables. It works as long as no row expects a real mode of
// -1.
constexpr int kNone = -1;

// The first five values are the call's arguments and the rest is the plan expected back. Rows are
// filled by position, so a new field in the middle shifts the later numbers of every row.
struct DpiCase {
    int headType, x, y, vsd, mode360;
    bool accepted;
    // Divisions drop the remainder: 1440 dpi down on base 150 expects divisor 9, not 9.6. Code 0
    // belongs to 180 dpi across and also to the resolutions here without a code of their own, such
    // as 200 and 540.
    int planes, divisor, base, code;
    int printMode;           // kNone: not sent
    // passZero is compared only when a pass mode is expected, so the 0 beside a kNone pass mode is
    // filler.
    int passMode, passZero;  // passMode kNone: not sent
};

// The 360 key changes several fields together. Type 22 at 720 x 720 expects 4 planes and pass mode
// 0 with 1 when the key is off, but 2 planes and pass mode 2 with 0 when it is on.
TEST(PrintDpiTest, PlanByHeadTypeResolutionAndMode) {
    const DpiCase cases[] = {
        // Head types without board modes, divisor by the type's base. Their passes print every column
        // of the line: the line is not split (N = 1) at any resolution.
        {0, 360, 360, 1, 0, true, 1, 2, 180, 1, kNone, kNone, 0},
        {6, 720, 128, 1, 0, true, 1, 2, 64, 2, kNone, kNone, 0},
        {12, 180, 90, 1, 0, true, 1, 1, 90, 0, kNone, kNone, 0},
        {7, 1440, 720, 1, 0, true, 1, 2, 360, 4, kNone, kNone, 0},
        {21, 720, 1440, 1, 0, true, 1, 8, 180, 2, kNone, kNone, 0},
        {0, 240, 240, 1, 0, true, 1, 1, 180, 3, kNone, kNone, 0},
        {10, 2880, 360, 1, 0, true, 1, 1, 360, 5, kNone, kNone, 0},
        // Type 13 sub-samples: one plane per carriage position, N = X / 180.
        {13, 720, 360, 1, 0, true, 4, 1, 360, 2, kNone, kNone, 0},
        {13, 1440, 720, 1, 1, true, 8, 2, 360, 4, kNone, kNone, 0},
        // Resolutions the carriage has no pitch for (X / 180 of 0 or 3), or 16 positions without a split.
        {0, 90, 90, 1, 0, false, 1, 0, 180, 0, kNone, kNone, 0},
        {0, 540, 540, 1, 0, false, 1, 3, 180, 0, kNone, kNone, 0},
        {13, 2880, 720, 1, 0, false, 16, 2, 360, 5, kNone, kNone, 0},
        {22, 2880, 720, 1, 1, false, 16, 2, 360, 5, kNone, kNone, 0},
        {25, 540, 720, 1, 0, false, 3, 4, 180, 0, kNone, kNone, 0},
        {22, -360, 360, 1, 0, false, -2, 1, 360, 0, kNone, kNone, 0},
        // Head types 22 to 27 at 180 and 240 dpi.
        {22, 180, 360, 1, 0, true, 1, 1, 360, 0, 1, 0, 1},
        {26, 240, 300, 3, 1, true, 1, 2, 150, 3, 1, 1, 0},
        {24, 200, 360, 1, 0, true, 1, 1, 360, 0, kNone, kNone, 0},  // no mode for other resolutions
        // Types 22 and 24.
        {22, 360, 360, 2, 0, true, 2, 1, 360, 1, 1, 0, 1},
        {22, 360, 720, 2, 0, true, 2, 2, 360, 1, 2, 0, 1},
        {24, 360, 720, 3, 0, true, 2, 2, 360, 1, 3, 0, 1},
        {22, 360, 720, 1, 0, true, 2, 2, 360, 1, 1, 0, 1},
        {22, 720, 360, 1, 0, true, 4, 1, 360, 2, kNone, 0, 1},
        {22, 720, 360, 5, 0, true, 4, 1, 360, 2, 2, 0, 1},
        {22, 720, 720, 3, 0, true, 4, 2, 360, 2, 3, 0, 1},
        {24, 720, 1440, 3, 0, true, 4, 4, 360, 2, 3, 0, 1},
        {22, 720, 1440, 1, 0, true, 4, 4, 360, 2, 3, 0, 1},
        {22, 1440, 720, 0, 0, true, 8, 2, 360, 4, 3, 0, 1},
        {22, 1440, 720, 1, 0, true, 8, 2, 360, 4, 1, 0, 1},
        // The 360 key: print mode 1, pass mode 2, N = X / 360.
        {22, 360, 360, 3, 1, true, 1, 1, 360, 1, 1, 2, 0},
        {22, 720, 720, 1, 1, true, 2, 2, 360, 2, 1, 2, 0},
        {25, 1440, 1440, 2, 1, true, 4, 8, 180, 4, 1, 2, 0},
        {27, 720, 720, 1, 1, true, 2, 2, 300, 2, 1, 2, 0},
        // Types 23 and 25.
        {23, 360, 360, 2, 0, true, 2, 2, 180, 1, 1, 0, 1},
        {23, 360, 720, 2, 0, true, 2, 4, 180, 1, 2, 0, 1},
        {25, 360, 720, 7, 0, true, 2, 4, 180, 1, 2, 0, 1},
        {23, 360, 720, 1, 0, true, 2, 4, 180, 1, 1, 0, 1},
        {23, 720, 720, 3, 0, true, 4, 4, 180, 2, 3, 0, 1},
        {23, 720, 360, 1, 0, true, 4, 2, 180, 2, 1, 0, 1},
        {23, 720, 1440, 1, 0, true, 4, 8, 180, 2, 3, 0, 1},
        {23, 1440, 720, 1, 0, true, 8, 4, 180, 4, 3, 0, 1},
        // Type 26 ignores the 360 key.
        {26, 360, 150, 3, 0, true, 2, 1, 150, 1, 1, 0, 1},
        {26, 360, 300, 3, 0, true, 2, 2, 150, 1, 3, 0, 1},
        {26, 720, 720, 1, 1, true, 4, 4, 150, 2, 1, 0, 1},
        {26, 720, 1440, 2, 0, true, 4, 9, 150, 2, 3, 0, 1},
        {26, 1440, 150, 1, 1, true, 8, 1, 150, 4, 3, 0, 1},
        // Type 27.
        {27, 360, 300, 2, 0, true, 2, 1, 300, 1, 1, 0, 1},
        {27, 360, 600, 2, 0, true, 2, 2, 300, 1, 2, 0, 1},
        {27, 360, 600, 1, 0, true, 2, 2, 300, 1, 1, 0, 1},
        {27, 720, 300, 1, 0, true, 4, 1, 300, 2, kNone, 0, 1},
        {27, 720, 720, 2, 0, true, 4, 2, 300, 2, 2, 0, 1},
        {27, 720, 1200, 2, 0, true, 4, 4, 300, 2, 3, 0, 1},
        {27, 1440, 600, 9, 0, true, 8, 2, 300, 4, 3, 0, 1},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since all rows share the same expectations below.
        SCOPED_TRACE(testing::Message() << "type " << c.headType << ", " << c.x << " x " << c.y << ", vsd "
                                        << c.vsd << ", 360 key " << c.mode360);
        const auto plan = PlanPrintDpi(c.headType, c.x, c.y, c.vsd, c.mode360);
        // Refused rows go through the same comparisons, so a refused plan must still carry its
        // computed numbers: type 0 at 90 x 90 expects divisor 0, and type 22 at -360 across
        // expects -2 planes.
        EXPECT_EQ(plan.accepted, c.accepted);
        EXPECT_EQ(plan.planeFactor, c.planes);
        EXPECT_EQ(plan.dpiDivisor, c.divisor);
        EXPECT_EQ(plan.dpiBase, c.base);
        EXPECT_EQ(plan.resolutionCode, c.code);
        // An absent print mode becomes kNone here, so one comparison covers both outcomes. It is
        // independent of the pass mode: type 22 at 720 x 360 with vsd 1 sends a pass mode but no
        // print mode.
        EXPECT_EQ(plan.printMode.value_or(kNone), c.printMode);
        if (c.passMode == kNone) {
            EXPECT_FALSE(plan.passMode.has_value());
        } else {
            // Must come before the two dereferences. A failure here leaves the whole test, so
            // later rows are not run.
            ASSERT_TRUE(plan.passMode.has_value());
            EXPECT_EQ(plan.passMode->first, c.passMode);
            EXPECT_EQ(plan.passMode->second, c.passZero);
        }
    }
}

// Why a resolution cannot print, in the order the plan tests it.
TEST(PrintDpiTest, RefusalNamesTheFirstReason) {
    using nexlio::DpiRefusal;
    // Rows with two faults pin the order: type 23 at 540 x 100 has neither enough vertical dpi nor
    // a column pitch, and must report BelowDpiBase.
    struct Case {
        const char* name;
        int headType, x, y;
        DpiRefusal why;
    } cases[] = {
        {"both below 1", 23, 0, -1, DpiRefusal::NotPositive},
        {"vertical 0", 23, 360, 0, DpiRefusal::NotPositive},
        {"horizontal negative, vertical below the base", 23, -360, 100, DpiRefusal::NotPositive},
        {"vertical 100 on base 180", 23, 360, 100, DpiRefusal::BelowDpiBase},
        {"vertical 100 and no column pitch", 23, 540, 100, DpiRefusal::BelowDpiBase},
        {"vertical 299 on base 300", 27, 720, 299, DpiRefusal::BelowDpiBase},
        {"vertical 89 on base 90", 12, 180, 89, DpiRefusal::BelowDpiBase},
        {"no column pitch for 540", 0, 540, 720, DpiRefusal::NoColumnPitch},
        {"no column pitch and no split", 23, 540, 720, DpiRefusal::NoColumnPitch},
        {"no split for 16 positions", 23, 2880, 720, DpiRefusal::NoPlaneSplit},
        {"16 columns steps on a type that does not split", 7, 2880, 720, DpiRefusal::None},
        {"vertical at the base", 27, 720, 300, DpiRefusal::None},
        {"vertical between two multiples", 23, 360, 200, DpiRefusal::None},
    };
    for (const Case& c : cases) {
        // The mode settings stay at 1 and 0, so only head type and resolution vary between these
        // rows.
        const auto plan = PlanPrintDpi(c.headType, c.x, c.y, 1, 0);
        EXPECT_EQ(plan.refusal, c.why) << c.name;
        // Keeps the two results in step: a plan is accepted exactly when it names no refusal.
        EXPECT_EQ(plan.accepted, c.why == DpiRefusal::None) << c.name;
        if (plan.accepted) {
            // The division still has to leave at least one step when it is not exact: 200 dpi down
            // on base 180 gives 1.
            EXPECT_GE(plan.dpiDivisor, 1) << c.name;
        }
    }
}

}  // namespace
