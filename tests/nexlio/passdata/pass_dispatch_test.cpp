/*
 * Checks how a job picks the direction of each pass and which builder pair serves a head type. The
 * direction tests prepare a job, then ask for the next direction before every build, because
 * building a pass moves the direction on. The remaining tests toggle the direction without
 * building, compare the looked-up pairs by address, and build on a job that was never prepared.
 */
#include <gtest/gtest.h>

#include <string>

#include "pass_job_fixture.h"

namespace {

using namespace nexlio;
using passdata_test::PassJobTest;

struct DirectionCase {
    // Must be a code with a builder pair in mode 0, since the test dereferences the lookup's
    // result unchecked.
    int type;
    int beginDirection;
    int mirror;
    int oneSize;
    // Overrides begin direction and mirror when oneSize is set: begin 0 with mirror 1 would start
    // forward, yet direction 1 gives RRRRR.
    int oneSizeDirection;
    const char* passes;  // F forward, R reverse
};

class DirectionTest : public PassJobTest, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(DirectionTest, FollowsTheRuleOverSeveralPasses) {
    const DirectionCase& c = GetParam();
    Set(K_Printer_type, c.type);
    Set(K_HorzMotorBeginDirection, c.beginDirection);
    Set(K_OneSizePrint, c.oneSize);
    Set(K_one_size_print_direction, c.oneSizeDirection);
    ASSERT_EQ(Prepare(64, 1, 1, 0, c.mirror), 1);
    PicLineSlot band[4];
    std::string seen;
    // A type without builders yet builds no pass: it is counted and the direction moves on all the same.
    const bool builds = CSendData::FindBuilderPair(c.type, 0)->forward != nullptr;
    for (int pass = 1; pass <= 5; ++pass) {
        seen += job_.NextPassIsReverse() ? 'R' : 'F';
        EXPECT_EQ(job_.BuildPass(band, 64, 0, 0, 0) != nullptr, builds);
        EXPECT_EQ(job_.passCount, pass);
    }
    EXPECT_EQ(seen, c.passes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Passes, DirectionTest, ::testing::Values(
    DirectionCase{23, 1, 0, 0, 0, "FRFRF"},
    DirectionCase{23, 0, 0, 0, 0, "RFRFR"},
    DirectionCase{23, 1, 1, 0, 0, "RFRFR"},
    DirectionCase{6, 1, 1, 0, 0, "FRFRF"},   // type 6 ignores the mirror
    DirectionCase{6, 0, 0, 0, 0, "RFRFR"},
    DirectionCase{23, 1, 0, 1, 1, "RRRRR"},
    DirectionCase{23, 1, 0, 1, 0, "FFFFF"},
    DirectionCase{23, 0, 1, 1, 1, "RRRRR"}),
    [](const ::testing::TestParamInfo<DirectionCase>& info) {
        const DirectionCase& c = info.param;
        // The one-size direction is part of the name because two cases differ only in it, and test
        // names must be unique.
        return "type" + std::to_string(c.type) + "_begin" + std::to_string(c.beginDirection) +
               (c.mirror ? "_mirror" : "") +
               (c.oneSize ? "_oneSize" + std::to_string(c.oneSizeDirection) : std::string());
    });
// clang-format on

TEST_F(PassJobTest, ASkippedPassKeepsTheAlternation) {
    ASSERT_EQ(Prepare(), 1);
    EXPECT_FALSE(job_.NextPassIsReverse());
    EXPECT_EQ(job_.ToggleDirection(), 1);
    EXPECT_TRUE(job_.NextPassIsReverse());
    Set(K_OneSizePrint, 1);
    ASSERT_EQ(Prepare(), 1);
    // With one-size printing on, a toggle leaves the next pass forward.
    job_.ToggleDirection();
    EXPECT_FALSE(job_.NextPassIsReverse());
}

TEST_F(PassJobTest, HalfHeadModePicksTheHalfHeadPairOfItsTypesOnly) {
    for (int code : {23, 25, 26}) {
        EXPECT_NE(CSendData::FindBuilderPair(code, 1), CSendData::FindBuilderPair(code, 0)) << code;
        // Modes 1 and 2 share one pair, so the same address is expected.
        EXPECT_EQ(CSendData::FindBuilderPair(code, 2), CSendData::FindBuilderPair(code, 1)) << code;
    }
    for (int code : {22, 24, 27, 3}) {
        EXPECT_EQ(CSendData::FindBuilderPair(code, 1), CSendData::FindBuilderPair(code, 0)) << code;
    }
    for (int code : {15, 16, -1, 28}) EXPECT_EQ(CSendData::FindBuilderPair(code, 0), nullptr) << code;
}

TEST_F(PassJobTest, NoPassWithoutAPreparedJob) {
    PicLineSlot band[2];
    // Written directly, bypassing PrepareJob; 15 is also a code without a pair. The refused build
    // still counts as a pass.
    job_.headType = 15;
    EXPECT_EQ(job_.BuildPass(band, 8, 0, 0, 0), nullptr);
    EXPECT_EQ(job_.passCount, 1);
    EXPECT_TRUE(job_.passFlags & CSendData::kDirectionBit);  // flipped from clear
}

}  // namespace
