#include "nexlio/passdata/head_types.h"

#include <gtest/gtest.h>

#include "nexlio/param/print_param.h"
#include "support/temp_dir.h"

namespace {

using namespace nexlio;

TEST(HeadTypesTest, EveryAssignedCodeHasARowThatFitsItsColumn) {
    for (int code = -2; code < 32; ++code) {
        const HeadType* type = FindHeadType(code);
        const bool assigned = (code >= 0 && code <= 14) || (code >= 17 && code <= 27);
        ASSERT_EQ(type != nullptr, assigned) << code;
        if (!type) continue;
        EXPECT_EQ(type->code, code);
        // A head group's rows fit the bits of its column, in both modes.
        EXPECT_LE(type->headRows, 8 * type->headColumnBytes) << code;
        EXPECT_LE(type->headRowsHalf, type->headRows) << code;
        EXPECT_GE(type->groupsServed, 1) << code;
        EXPECT_LE(type->groupsServed, 4) << code;
    }
}

TEST(HeadTypesTest, UsableRowsFollowTheNotUseKeysAndHalfMode) {
    testing_support::ScopedDataHome home;
    CPrintParam param;
    param.SetParamByIndex(K_printhead_begin_not_use, 3);
    param.SetParamByIndex(K_printhead_end_not_use, 2);
    struct Case {
        int code;
        int half;
        int usable;
    };
    for (Case c : {Case{0, 0, 128}, Case{1, 0, 126}, Case{2, 0, 500}, Case{3, 0, 505}, Case{23, 1, 85},
                   Case{23, 0, 175}, Case{26, 1, 91}, Case{25, 1, 85}, Case{6, 0, 249}, Case{27, 0, 187},
                   Case{15, 0, 0}, Case{16, 0, 0}, Case{28, 0, 0}}) {
        param.SetParamByIndex(K_Printer_type, c.code);
        param.Set_8color_printer_uv_mode(c.half);
        EXPECT_EQ(UsableHeadRows(param), c.usable) << c.code;
    }
}

TEST(HeadTypesTest, RowsPerStepFeedAndResolution) {
    EXPECT_EQ(NozzleRowsPerStep(10, 0, 1, 4), 63);  // not rounded to an even count
    EXPECT_EQ(NozzleRowsPerStep(4, 0, 1, 4), 62);
    EXPECT_EQ(NozzleRowsPerStep(23, 1, 1, 1), 90);
    EXPECT_EQ(NozzleRowsPerStep(25, 1, 1, 1), 90);   // a half head prints 90 lines a pass, as type 23
    EXPECT_EQ(NozzleRowsPerStep(6, 0, 1, 4), 62);    // 254 rows: an empty row at each end of the head
    EXPECT_EQ(NozzleRowsPerStep(27, 0, 2, 3), 120);  // step rows 180, not the 192 head rows
    EXPECT_EQ(NozzleRowsPerStep(15, 0, 1, 4), 0);
    EXPECT_EQ(NozzleRowsPerStep(22, 0, 1, 0), 0);
    EXPECT_EQ(PassFeedMultiplier(12), 4);
    EXPECT_EQ(PassFeedMultiplier(22), 1);
    EXPECT_EQ(PassFeedMultiplier(23), 2);
    EXPECT_EQ(VerticalDpiBase(6), 64);
    EXPECT_EQ(VerticalDpiBase(26), 150);
    EXPECT_EQ(VerticalDpiBase(16), 180);
    EXPECT_TRUE(ReloadsSprayParams(1));
    EXPECT_TRUE(ChecksTemperatures(1));
    EXPECT_FALSE(ChecksTemperatures(3));
    EXPECT_FALSE(ReloadsSprayParams(2));
    EXPECT_FALSE(ReloadsSprayParams(15));
}

TEST(HeadTypesTest, MaskRowsCoverWhatTheBuildersIndex) {
    EXPECT_EQ(PassTouchMaskRows(3, 64), 64);
    EXPECT_EQ(PassTouchMaskRows(22, 64), 64);  // a row per overlap row, for the pairs too
    EXPECT_EQ(PassTouchMaskRows(11, 64), 64);
    EXPECT_EQ(PassTouchMaskRows(14, 4), 4);
    EXPECT_EQ(PassTouchMaskRows(0, 64), 0);  // never read
    EXPECT_EQ(PassTouchMaskRows(3, 0), 0);
    EXPECT_EQ(PassTouchMaskRowBytes(23, 360, 2, 2), 90);
    EXPECT_EQ(PassTouchMaskRowBytes(24, 360, 2, 2), 180);  // type 24 reads the whole sub-sampled line
}

}  // namespace
