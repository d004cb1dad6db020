// The cutting plotter's move planner alone: block values of straight and diagonal moves, the carried
// fractions and pending steps, and the walk of a diagonal cut.
#include "nexlio/core/cutter_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using namespace nexlio;

struct PlanCase {
    const char* name;
    int toX, toY;
    CutAxisConfig x, y;
    CutPlan expected;
    bool movedX, movedY;
};

class CutPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(CutPlanTest, BlockValues) {
    const PlanCase& c = GetParam();
    CutAxisCarry xCarry, yCarry;
    bool moved[2] = {false, false};
    const CutPlan plan = PlanCutterMove(0, 0, c.toX, c.toY, c.x, c.y, xCarry, yCarry, moved);
    EXPECT_EQ(plan.xSpeedUp, c.expected.xSpeedUp);
    EXPECT_EQ(plan.xSteps, c.expected.xSteps);
    EXPECT_EQ(plan.xSpeed, c.expected.xSpeed);
    EXPECT_EQ(plan.ySpeedUp, c.expected.ySpeedUp);
    EXPECT_EQ(plan.ySteps, c.expected.ySteps);
    EXPECT_EQ(plan.ySpeed, c.expected.ySpeed);
    EXPECT_EQ(moved[0], c.movedX);
    EXPECT_EQ(moved[1], c.movedY);
    EXPECT_EQ(xCarry.pending, 0);
    EXPECT_EQ(yCarry.pending, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutPlanTest,
    ::testing::Values(
        // Ratio 10: the X speed of 100 is above the limit, so Y slows to 1 and X runs at 10.
        PlanCase{
            "RatioTen", 1000, 100, {22, 10, 10000}, {22, 10, 10000}, {0, 1000, 10, 0, 100, 1}, true, true},
        // Ratio 2 under the limit: X at twice the Y speed, no speed-up on either axis.
        PlanCase{"RatioTwo", 200, -100, {22, 10, 10000}, {22, 4, 10000}, {0, 200, 8, 0, 100, 4}, true, true},
        // Ratio above 10 with Y speed 1: Y slows to 0, so neither axis runs in one move.
        PlanCase{"RatioTooSteep",
                 2000,
                 100,
                 {22, 10, 10000},
                 {22, 1, 10000},
                 {0, 2000, 0, 0, 100, 0},
                 false,
                 false},
        // Only X, 300 steps under 22 speed-up blocks: one block at speed 1, 46 steps after it.
        PlanCase{"ShortX", 300, 0, {22, 10, 10000}, {22, 10, 10000}, {1, 46, 1, 0, 0, 0}, true, false},
        // Only X, long enough for the whole speed-up.
        PlanCase{"LongX",
                 10000,
                 0,
                 {22, 10, 10000},
                 {22, 10, 10000},
                 {22, 10000 - 22 * 254, 10, 0, 0, 0},
                 true,
                 false},
        PlanCase{
            "ShortYBackward", 0, -100, {22, 10, 10000}, {22, 7, 10000}, {0, 0, 0, 0, 100, 1}, false, true},
        // Speeds and speed-ups beyond a byte are held to it.
        PlanCase{"BigSettings",
                 0,
                 100000,
                 {22, 10, 10000},
                 {300, 999, 10000},
                 {0, 0, 0, 255, 100000 - 255 * 254, 255},
                 false,
                 true},
        PlanCase{"NoMove", 0, 0, {22, 10, 10000}, {22, 10, 10000}, {}, false, false},
        // Steps beyond 32 bits are clamped, never wrapped.
        PlanCase{"HugeScale",
                 2000000000,
                 0,
                 {0, 10, 10000000},
                 {0, 10, 10000},
                 {0, 2147483647, 10, 0, 0, 0},
                 true,
                 false},
        // The largest scale the record holds: 429496.7295 steps a unit.
        PlanCase{"LargestScale",
                 100,
                 0,
                 {0, 10, 0xFFFFFFFFu},
                 {0, 10, 10000},
                 {0, 42949672, 10, 0, 0, 0},
                 true,
                 false}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

TEST(CutCarryTest, FractionsGatherIntoPendingStepsThatTheNextMoveSends) {
    CutAxisCarry carry;
    // 0.6 of a step is carried each time: the second move's carry holds one whole step, owed forward.
    EXPECT_EQ(TakeAxisSteps(10, 10600, carry), 10);
    EXPECT_EQ(carry.pending, 0);
    EXPECT_EQ(TakeAxisSteps(10, 10600, carry), 10);
    EXPECT_EQ(carry.pending, -1);
    EXPECT_EQ(carry.fraction, 2000);
    EXPECT_EQ(ApplyPendingSteps(10, true, carry.pending), 11);
    EXPECT_EQ(carry.pending, 0);

    // Backward moves owe steps the other way; a forward move smaller than what is owed back sends nothing
    // and keeps the rest owed.
    carry = {};
    TakeAxisSteps(-10, 10600, carry);
    TakeAxisSteps(-10, 10600, carry);
    EXPECT_EQ(carry.pending, 1);
    carry.pending = 5;
    EXPECT_EQ(ApplyPendingSteps(3, true, carry.pending), 0);
    EXPECT_EQ(carry.pending, 2);
    EXPECT_EQ(ApplyPendingSteps(3, false, carry.pending), 5);
    EXPECT_EQ(carry.pending, 0);
    carry.pending = -4;
    EXPECT_EQ(ApplyPendingSteps(10, false, carry.pending), 6);
    EXPECT_EQ(carry.pending, 0);
}

// Steps sent with every pending step settled, plus the fraction still carried, are the exact steps of the
// distance moved, to the last ten-thousandth of a step, over any number of moves: a thousand random moves
// that come back where they began leave nothing carried and nothing owed. (In doubles, the closing carry
// of such a run is -0.9999999999998863 and a step is lost.)
TEST(CutCarryTest, CarriedFractionsAreExactOverAnyRun) {
    std::mt19937 engine(13);
    for (const uint32_t scale : {8834u, 31250u, 1u, 9999u, 123457u}) {
        SCOPED_TRACE(scale);
        CutAxisCarry carry;
        int64_t sent = 0, position = 0;
        for (int move = 0; move < 1000; ++move) {
            const int64_t to =
                move == 999 ? 0 : std::uniform_int_distribution<int64_t>(-50000, 50000)(engine);
            const int64_t whole = TakeAxisSteps(to - position, scale, carry);
            sent += whole - carry.pending;
            carry.pending = 0;
            position = to;
            ASSERT_LT(std::llabs(carry.fraction), kCutStepScale);
            ASSERT_EQ(sent * kCutStepScale + carry.fraction, position * int64_t{scale}) << move;
        }
        EXPECT_EQ(sent, 0);
        EXPECT_EQ(carry.fraction, 0);
    }
}

// The sums of a walk per axis, signed, and its count of moves.
struct WalkTotals {
    int64_t x = 0, y = 0;
    int moves = 0;
    bool reversed = false;
};

WalkTotals Walk(int64_t dx, int64_t dy, int lineStep) {
    WalkTotals t;
    CutDiagonalWalk walk(dx, dy, lineStep);
    for (CutWalkMove m; walk.Next(m);) {
        ++t.moves;
        if (m.xSteps < 0 || m.ySteps < 0) t.reversed = true;
        if ((m.xSteps > 0 && m.xPositive != (dx > 0)) || (m.ySteps > 0 && m.yPositive != (dy > 0)))
            t.reversed = true;
        t.x += m.xPositive ? m.xSteps : -m.xSteps;
        t.y += m.yPositive ? m.ySteps : -m.ySteps;
    }
    return t;
}

TEST(CutWalkTest, EveryQuadrantReachesItsTargetWithoutOvershoot) {
    struct Case {
        int64_t dx, dy;
        int step;
    };
    for (const Case c : {Case{8, 3125, 10}, Case{-8, 3125, 10}, Case{8, -3125, 10}, Case{-8, -3125, 10},
                         Case{1000, 1000, 1}, Case{997, 13, 7}, Case{-5, 5, 0}, Case{3, 7, 100}}) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy) + " step " + std::to_string(c.step));
        const WalkTotals t = Walk(c.dx, c.dy, c.step);
        EXPECT_EQ(t.x, c.dx);
        EXPECT_EQ(t.y, c.dy);
        EXPECT_FALSE(t.reversed);
        EXPECT_LE(t.moves, (std::llabs(c.dx) + std::llabs(c.dy)) / std::max(c.step, 1) + 1);
    }
}

TEST(CutWalkTest, OctantRuleChoosesTheAxisOfEachStep) {
    // dx 2, dy 1, step 1: X first (e = 0), then Y (e = -1), then X (e = 1).
    CutDiagonalWalk walk(2, 1, 1);
    CutWalkMove m;
    ASSERT_TRUE(walk.Next(m));
    EXPECT_EQ(m.xSteps, 1);
    ASSERT_TRUE(walk.Next(m));
    EXPECT_EQ(m.ySteps, 1);
    ASSERT_TRUE(walk.Next(m));
    EXPECT_EQ(m.xSteps, 1);
    EXPECT_FALSE(walk.Next(m));
    // dx > 0, dy < 0: the rule leads with -Y.
    CutDiagonalWalk down(1, -1, 1);
    ASSERT_TRUE(down.Next(m));
    EXPECT_EQ(m.ySteps, 1);
    EXPECT_FALSE(m.yPositive);
}

// The axis of each one-line-step move in the eight octants: toward larger Y the error term leads with X
// (X while it is not negative, taking |dy| off; else +Y, adding |dx|), toward smaller Y with -Y (while it
// is not negative, taking |dx| off; else X, adding |dy|), whichever way X runs.
TEST(CutWalkTest, EveryOctantFollowsTheDirectionTable) {
    struct Case {
        int64_t dx, dy;
        const char* moves;
    };
    const Case cases[] = {
        {3, 1, "+X +Y +X +X"},  {1, 3, "+X +Y +Y +Y"},  {-3, 1, "-X +Y -X -X"},  {-1, 3, "-X +Y +Y +Y"},
        {3, -1, "-Y +X +X +X"}, {1, -3, "-Y +X -Y -Y"}, {-3, -1, "-Y -X -X -X"}, {-1, -3, "-Y -X -Y -Y"},
    };
    for (const Case& c : cases) {
        std::string moves;
        CutDiagonalWalk walk(c.dx, c.dy, 1);
        for (CutWalkMove m; walk.Next(m);) {
            if (!moves.empty()) moves += ' ';
            if (m.xSteps != 0 && m.ySteps != 0)
                moves += "both";
            else if (m.xSteps != 0)
                moves += m.xPositive ? "+X" : "-X";
            else
                moves += m.yPositive ? "+Y" : "-Y";
        }
        EXPECT_EQ(moves, c.moves) << "dx " << c.dx << ", dy " << c.dy;
    }
}

}  // namespace
