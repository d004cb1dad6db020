#include <gtest/gtest.h>

#include <string>

#include "pass_job_fixture.h"

namespace {

using namespace nexlio;
using passdata_test::PassJobTest;

struct GeometryCase {
    int type;
    int groups;  // group_heads_open
    int half;    // 8color_printer_uv_mode
    int begin, end, overlap;
    int level, touch, height;  // is_clear_pass_touch, clear_pass_touch, clear_pass_touch_height
    int passNum, interleave, vertTest;
    // Expected.
    int columnBytes, passRows, beginUnused, overlapRows, touchRows;
};

class GeometryTest : public PassJobTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(GeometryTest, LaysOutThePass) {
    const GeometryCase& c = GetParam();
    Set(K_Printer_type, c.type);
    Set(K_group_heads_open, c.groups);
    Set(K_8color_printer_uv_mode, c.half);
    Set(K_printhead_begin_not_use, c.begin);
    Set(K_printhead_end_not_use, c.end);
    Set(K_group_heads_overlap, c.overlap);
    Set(K_is_clear_pass_touch, c.level);
    Set(K_clear_pass_touch, c.touch);
    Set(K_clear_pass_touch_height, c.height);
    Set(K_pass_num, c.passNum);
    // The geometry is laid out before the job check; some of these layouts are refused afterwards only
    // because their packer would send blank columns (type 22 with one group, type 26 with one-bit
    // pixels, type 27, two groups on a mask the packer has no layout for).
    const int prepared = Prepare(64, c.interleave, 1, c.vertTest);
    ASSERT_TRUE(prepared == 1 || job_.LastRefusal() == PassJobRefusal::NotPacked)
        << PassJobRefusalText(job_.LastRefusal());
    EXPECT_EQ(job_.columnBytes, c.columnBytes);
    EXPECT_EQ(job_.passRows, c.passRows);
    EXPECT_EQ(job_.headBeginUnused, c.beginUnused);
    EXPECT_EQ(job_.headEndUnused, c.end);
    EXPECT_EQ(job_.overlapRows, c.overlapRows);
    EXPECT_EQ(job_.passTouchRows, c.touchRows);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(HeadTypes, GeometryTest, ::testing::Values(
    // Type 3, one group: rows 507, rounded to 504 for 4 passes x 2; the 3 rows left join the start.
    GeometryCase{3, 1, 0, 2, 1, 0, 0, 20, 64, 4, 2, 0, 64, 504, 5, 0, 0},
    GeometryCase{3, 1, 0, 2, 1, 0, 0, 20, 64, 4, 2, 1, 64, 507, 2, 0, 0},  // vertical test: unrounded
    // Type 3 with pass-touch on: overlap from clear_pass_touch, mask rows from the height.
    GeometryCase{3, 1, 0, 0, 0, 0, 1, 20, 64, 4, 1, 0, 64, 488, 2, 20, 64},
    // Type 22, level 1: 4 x (180 / 8) = 88 touch rows, 88 pass rows, 4 rows to the start.
    GeometryCase{22, 1, 0, 0, 0, 0, 1, 20, 64, 4, 1, 0, 23, 88, 4, 88, 88},
    // Type 0, two groups: the group overlap counts, the not-used rows do not; no rounding.
    GeometryCase{0, 3, 0, 7, 9, 5, 0, 20, 64, 4, 1, 0, 32, 251, 7, 0, 0},
    // Type 6: 254 rows per head (an empty row at each end); every head loses the end rows, the first
    // head the not-used rows; rounded without the overlap: (254 - 3) x 2 - 2 - 4 = 496.
    GeometryCase{6, 6, 0, 2, 3, 4, 0, 20, 64, 4, 1, 0, 64, 496, 2, 0, 0},
    GeometryCase{6, 2, 0, 2, 3, 0, 0, 20, 64, 4, 1, 0, 32, 248, 3, 0, 0},
    // Half-head types 23, 25 and 26 lay out half a head: each channel prints with its half only.
    GeometryCase{23, 1, 1, 3, 1, 0, 0, 20, 64, 4, 1, 0, 23, 84, 5, 0, 0},
    GeometryCase{26, 1, 1, 0, 0, 0, 2, 20, 64, 2, 2, 0, 24, 64, 0, 32, 32},
    GeometryCase{25, 1, 1, 0, 0, 0, 0, 20, 64, 4, 1, 0, 23, 88, 2, 0, 0},
    // Type 27, two groups, level 3: 374 / 5 -> 74 touch rows; rounded to twice passes x interleave.
    GeometryCase{27, 3, 0, 0, 0, 10, 3, 20, 64, 4, 1, 0, 48, 296, 4, 74, 74},
    // Type 24, four groups, level 4: the height, made even.
    GeometryCase{24, 15, 0, 0, 0, 0, 4, 20, 15, 4, 1, 0, 92, 704, 2, 14, 14},
    // Type 10 (a staggered pair) takes an even height as its overlap rows.
    GeometryCase{10, 6, 0, 0, 0, 0, 1, 20, 13, 4, 1, 0, 64, 496, 0, 12, 12}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) {
        const GeometryCase& c = info.param;
        return "type" + std::to_string(c.type) + "_groups" + std::to_string(c.groups) + "_half" +
               std::to_string(c.half) + "_begin" + std::to_string(c.begin) + "_end" + std::to_string(c.end) +
               "_overlap" + std::to_string(c.overlap) + "_level" + std::to_string(c.level) + "_passes" +
               std::to_string(c.passNum) + "_interleave" + std::to_string(c.interleave) +
               (c.vertTest ? "_vertTest" : "");
    });
// clang-format on

TEST_F(PassJobTest, ColourBlockWidthAndDistance) {
    Set(K_paint_color_block, 3);
    Set(K_paint_color_block_width, 10 * 10000);      // 10 mm: 71 columns -> 8 x 8
    Set(K_color_block_picture_distance, 2 * 10000);  // 2 mm: 14 columns
    ASSERT_EQ(Prepare(), 1);
    EXPECT_EQ(job_.colorBlockWidth8, 8);
    EXPECT_EQ(job_.colorBlockDistance, 14);
    EXPECT_EQ(job_.passFlags & (CSendData::kLeadingBlockBit | CSendData::kTrailingBlockBit), 0x50u);
    EXPECT_EQ(job_.GetExtraPassColumns(), 2 * (14 + 64));

    job_.SetBitsPerPixel(2);
    job_.SetPrintMode360(1);
    ASSERT_EQ(Prepare(), 1);
    EXPECT_EQ(job_.colorBlockWidth8, 32);
    EXPECT_EQ(job_.colorBlockDistance, 56);

    // Too narrow for one block of 8 columns: no blocks at all.
    Set(K_paint_color_block_width, 1 * 10000);
    ASSERT_EQ(Prepare(), 1);
    EXPECT_EQ(job_.colorBlockWidth8, 0);
    EXPECT_EQ(job_.colorBlockDistance, 0);
    EXPECT_EQ(job_.passFlags & 0x50u, 0u);
}

TEST_F(PassJobTest, HeadShiftsAndPlaneOffsets) {
    Set(K_Printer_type, 0);
    Set(K_group_heads_open, 15);
    param_.SetColorDistance(7, 10);
    param_.SetColorDistanceR(7, 4);
    param_.SetHeadGap(7, 2, 3);
    ASSERT_EQ(Prepare(), 1);
    // Forward: colour 7's gap 2 between slots 0 and 1, then colour 7's distance for every later row.
    EXPECT_EQ(job_.fwdHeadShift[0][0], 0);
    EXPECT_EQ(job_.fwdHeadShift[0][1], 3);
    EXPECT_EQ(job_.fwdHeadShift[1][0], 13);
    EXPECT_EQ(job_.fwdHeadShift[7][3], 13);
    EXPECT_EQ(job_.revHeadShift[7][3], 4);
    EXPECT_EQ(job_.fwdSpan, 13u);
    EXPECT_EQ(job_.revSpan, 4u);
    const int64_t cb = job_.columnBytes;
    EXPECT_EQ(cb, 64);
    EXPECT_EQ(job_.planeBytes, cb * (64 + 13));
    EXPECT_EQ(job_.fwdPlaneOffset[7][1], 7 * job_.planeBytes + 3 * cb + 16);
    EXPECT_EQ(job_.fwdPlaneOffset[6][0], 6 * job_.planeBytes + 13 * cb);
    EXPECT_EQ(job_.revPlaneOffset[7][0], 15 * job_.planeBytes + 13 * cb);
    EXPECT_EQ(job_.revPlaneOffset[0][2], 8 * job_.planeBytes + 9 * cb + 32);
    EXPECT_EQ(job_.fwdPlaneTable.plane[3], job_.passBuffer.get() + 3 * job_.planeBytes);
    EXPECT_EQ(job_.revPlaneTable.plane[3], job_.passBuffer.get() + 11 * job_.planeBytes);

    // Mirrored: each direction walks the other's distances, negated, then all shift up to 0.
    ASSERT_EQ(Prepare(64, 1, 1, 0, 1), 1);
    EXPECT_EQ(job_.fwdHeadShift[0][0], 13);
    EXPECT_EQ(job_.fwdHeadShift[1][0], 9);
    EXPECT_EQ(job_.revHeadShift[0][0], 13);
    EXPECT_EQ(job_.revHeadShift[0][1], 10);
    EXPECT_EQ(job_.revHeadShift[7][3], 0);
    EXPECT_EQ(job_.fwdSpan, 13u);
    EXPECT_EQ(job_.revSpan, 13u);
}

TEST_F(PassJobTest, PlanesHoldTheColumnsTheBuildersWrite) {
    Set(K_Printer_type, 3);  // writes a column per pixel at any sub-sampling
    Set(K_group_heads_open, 1);
    job_.packingCheck = false;  // built only: the stream would not send such a pass
    ASSERT_EQ(Prepare(200, 1, 4), 1);
    EXPECT_EQ(job_.planeBytes, 64 * 200);
    Set(K_Printer_type, 22);  // writes width / sub-sampling columns
    Set(K_group_heads_open, 3);
    ASSERT_EQ(Prepare(200, 1, 4), 1);
    EXPECT_EQ(job_.planeBytes, 2 * 23 * 50);
    EXPECT_EQ(job_.passBufferBytes, 16 * job_.planeBytes);
}

TEST_F(PassJobTest, DirectionAndStateAtJobStart) {
    ASSERT_EQ(Prepare(), 1);
    EXPECT_TRUE(job_.passFlags & CSendData::kDirectionBit);
    EXPECT_EQ(job_.interleavePhase, 0);
    Set(K_OneSizePrint, 1);
    Set(K_one_size_print_direction, 1);
    ASSERT_EQ(Prepare(), 1);
    EXPECT_FALSE(job_.passFlags & CSendData::kDirectionBit);
    Set(K_clear_pass_touch_width, 0);
    ASSERT_EQ(Prepare(), 1);
    EXPECT_EQ(job_.passTouchWidth, 8);
    job_.FreeJobBuffers();
    EXPECT_EQ(job_.passBuffer, nullptr);
    EXPECT_EQ(job_.passTouchMaskA, nullptr);
    EXPECT_EQ(job_.fwdPlaneTable.plane[0], nullptr);
}

}  // namespace
