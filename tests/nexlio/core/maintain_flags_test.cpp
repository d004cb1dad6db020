// The maintenance word's rules without a board: the flash and clearing due after a pass, the order of
// the bits, the station positions, the feed of a pass and the speeds of the cleaning moves.
#include "nexlio/core/maintain_flags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace nexlio;

TEST(MaintainFlagsTest, EveryActionBitRunsOnceInTheOrder) {
    std::set<uint32_t> seen(kMaintainOrder.begin(), kMaintainOrder.end());
    EXPECT_EQ(seen.size(), kMaintainOrder.size());
    for (uint32_t bit : kMaintainOrder) EXPECT_EQ(bit & (bit - 1), 0u) << std::hex << bit;
    // A few fixed points of the order: the one-size return first, cleaning before the stop, the
    // jog stop last.
    EXPECT_EQ(kMaintainOrder.front(), MaintainOneSizeReturn);
    EXPECT_EQ(kMaintainOrder.back(), MaintainJogStop);
    auto at = [](uint32_t bit) { return std::find(kMaintainOrder.begin(), kMaintainOrder.end(), bit); };
    EXPECT_LT(at(MaintainClean), at(MaintainStopEngine));
    EXPECT_LT(at(MaintainToFarEnd), at(MaintainToHome));
    EXPECT_LT(at(MaintainHeadGroup1000), at(MaintainHeadGroup400000));
}

TEST(MaintainFlagsTest, FlashAndClearingDueAfterAPass) {
    struct Case {
        AutoMaintainSettings s;
        int64_t pass;
        uint32_t expected;
    };
    AutoMaintainSettings clear3;  // clearing by the flash point every 10 passes
    clear3.printClear = 3;
    clear3.printClearLines = 10;
    AutoMaintainSettings flash = clear3;
    flash.printClear = 1;
    AutoMaintainSettings gush;  // flashing every 4 passes, clearing every pass
    gush.flashGush = 1;
    gush.flashGushLines = 4;
    gush.printClearLines = 1;
    AutoMaintainSettings gushZero = gush;  // an interval of 0 with flashing on: every pass
    gushZero.flashGushLines = 0;
    AutoMaintainSettings filePrint = gush;
    filePrint.filePrint = 1;
    AutoMaintainSettings oneSize;
    oneSize.oneSizePrint = 1;
    AutoMaintainSettings oneSizeForward = oneSize;
    oneSizeForward.oneSizePrintDirection = 1;
    AutoMaintainSettings noClearLines = gush;
    noClearLines.printClearLines = 0;
    const Case cases[] = {
        {clear3, 10, MaintainFlashPoint},
        {clear3, 20, MaintainFlashPoint},
        {clear3, 15, 0},
        {clear3, 0, 0},
        {flash, 30, MaintainFlash},
        {gush, 4, MaintainFlashPoint},
        {gush, 6, 0},
        {gushZero, 7, MaintainFlashPoint},
        {filePrint, 8, 0},
        {oneSize, 0, MaintainOneSizeReturn},
        {oneSizeForward, 3, 0},
        {noClearLines, 4, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AutoMaintainFlags(c.s, c.pass), c.expected) << "pass " << c.pass;
    }
}

TEST(MaintainFlagsTest, StationPositions) {
    const ClearDistances d = {100, 110, 120, 130, 40, 50, 20};
    EXPECT_EQ(StationPosition(MaintainHeadGroup800000, d), -90);
    EXPECT_EQ(StationPosition(MaintainHeadGroup400000, d), -40);
    EXPECT_EQ(StationPosition(MaintainHeadGroup200, d), 0);
    EXPECT_EQ(StationPosition(MaintainHeadGroup400, d), 100);
    EXPECT_EQ(StationPosition(MaintainHeadGroup800, d), 210);
    EXPECT_EQ(StationPosition(MaintainHeadGroup1000, d), 330);
    EXPECT_EQ(StationPosition(MaintainHeadGroup1000000, d), 350);
    EXPECT_EQ(StationPosition(0, d), 480);
    // Record values at the ends of the range do not wrap.
    const ClearDistances big = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, INT32_MAX};
    EXPECT_EQ(StationPosition(0, big), 5 * int64_t{INT32_MAX});
}

TEST(MaintainFlagsTest, CleaningMovesAndTheirSpeeds) {
    const CleanTimes t = {1, 2, 3, 4, 5, 6, 7, 8};
    using K = CleanStep::Kind;
    auto count = [](const CleanPlan& p, K kind) {
        return std::count_if(p.steps.begin(), p.steps.end(),
                             [&](const CleanStep& s) { return s.kind == kind; });
    };
    // Mode 0 goes out and back at speed code 0 once a round; its other moves at the cleaning speed.
    CleanPlan zero = BuildCleanPlan(0, t, 9, 9);
    EXPECT_EQ(count(zero, K::Slow), 2);
    EXPECT_EQ(count(zero, K::SlowBack), 2);
    EXPECT_EQ(zero.steps.back(), (CleanStep{K::Wait, 0}));
    // Mode 1: slow out twice, every way back at the cleaning speed.
    CleanPlan one = BuildCleanPlan(1, t, 9, 9);
    EXPECT_EQ(count(one, K::Slow), 2);
    EXPECT_EQ(count(one, K::SlowBack), 0);
    // Mode 2 switches pump pairs; T7 and T8 are never used.
    CleanPlan two = BuildCleanPlan(2, t, 9, 9);
    EXPECT_EQ(count(two, K::PumpLowPair), 6);
    EXPECT_EQ(count(two, K::PumpHighPair), 4);
    for (const auto& plan : {zero, one, two}) {
        for (const auto& s : plan.steps) {
            EXPECT_FALSE(s.kind == K::Sleep && (s.value == 7 || s.value == 8));
        }
    }
    // Mode 5 uses the second position as it stands; negative times pause 0.
    CleanTimes negative = t;
    negative[0] = -50;
    CleanPlan five = BuildCleanPlan(5, negative, 9, 444);
    EXPECT_EQ(count(five, K::Move), 2);
    EXPECT_EQ(std::count(five.steps.begin(), five.steps.end(), CleanStep{K::Move, 444}), 2);
    EXPECT_EQ(five.steps[1], (CleanStep{K::Sleep, 0}));
    EXPECT_EQ(five.positionB, 444);
    // Other modes have no sequence and keep the positions.
    CleanPlan three = BuildCleanPlan(3, t, 11, 12);
    EXPECT_TRUE(three.steps.empty());
    EXPECT_EQ(three.positionA, 11);
    EXPECT_EQ(three.positionB, 12);
}

}  // namespace
