/*
 * Checks how CPrintParam turns the integers stored under its keys into scaled, clamped or selected
 * values, and back. The tests mostly write through one side, a raw key or a typed setter, and read
 * through the other, so that both directions of a conversion are pinned. Scaling depends on state
 * set earlier in the same record: the 360 mode for device distances, the ConfigFreqNum code
 * elsewhere. That state has to be set before the accessor under test is called. Only the test of
 * switches saves a file and loads it into a second record.
 */
#include <gtest/gtest.h>

#include "nexlio/param/print_param.h"
#include "support/temp_dir.h"

namespace {

using nexlio::CPrintParam;
using nexlio::ParamVariant;

// GoogleTest builds a new fixture for each test, so the file saved by one test is not seen by the
// others.
class AccessorTest : public ::testing::Test {
  protected:
    testing_support::ScopedDataHome home_;  // no file: every record starts from defaults
};

TEST_F(AccessorTest, DeviceHeadDistancesDoubleInThe360Mode) {
    CPrintParam p;
    p.Set_printer_print_mode_360(1);
    p.SetParamByIndex(nexlio::K_distance_color_0_color_1_extra, 2);
    EXPECT_EQ(p.GetColorDistance(1), 36);  // (16 + 2) x 2
    // The setter halves and the getter doubles in this mode: 7 is stored as 3 and read back as 6,
    // so an odd gap loses 1.
    p.SetHeadGap(0, 0, 7);
    EXPECT_EQ(p.GetParamByIndex(CPrintParam::HeadGapKeyIndex(0, 0)), 3);
    EXPECT_EQ(p.GetHeadGap(0, 0), 6);
    p.Set_printer_print_mode_360(0);
    // With the mode off the key and its extra are simply added: 40 + 5 = 45.
    p.SetParamByIndex(nexlio::K_distance_color_1_color_2_R, 40);
    p.SetParamByIndex(nexlio::K_distance_color_1_color_2_R_extra, 5);
    EXPECT_EQ(p.GetColorDistanceR(2), 45);
    // Colour indices clamp: below 0 as colour 1, 7 and above as colour 7; colour 0 is its own key.
    EXPECT_EQ(p.GetColorDistance(-4), p.GetColorDistance(1));
    EXPECT_EQ(p.GetColorDistance(12), p.GetColorDistance(7));
    p.SetColorExtra(0, 9);
    EXPECT_EQ(p.GetParamByIndex(nexlio::K_distance_before_color_0), 9);
    EXPECT_EQ(p.GetColorDistance(0), 9);
    // Selectors outside the record reach nothing.
    EXPECT_EQ(p.GetHeadGap(8, 0), 0);
    EXPECT_EQ(p.GetHeadGapR(0, 3), 0);
    p.SetHeadGap(-1, 0, 5);
    p.SetHeadGapR(0, 99, 5);
}

TEST_F(AccessorTest, PageVariantScalesByThePageFactor) {
    CPrintParam p(ParamVariant::Page);
    EXPECT_EQ(p.Get_Printer_type(), 25);
    EXPECT_EQ(p.GetParamByIndex(nexlio::K_distance_color_1_color_2), -255);
    EXPECT_EQ(p.GetParamByIndex(CPrintParam::HeadGapKeyIndexR(5, 2)), -16);
    struct Case {
        int code;
        int factor;
    };
    // Codes 3 and 5 have no factor of their own here and leave distances unscaled.
    for (Case c : {Case{0, 1}, Case{1, 2}, Case{2, 4}, Case{3, 1}, Case{4, 8}, Case{5, 1}}) {
        p.Set_ConfigFreqNum(c.code);
        p.Set_printer_print_mode_360(1);  // plays no part in the page variant
        // For code 4 this is (-255 - 3) x 8 = -2064. The writes below go to colour 3 and to a head
        // gap, so colour 2 keeps its defaults for the next round.
        EXPECT_EQ(p.GetColorDistance(2), (-255 - 3) * c.factor) << c.code;
        EXPECT_EQ(p.GetColorExtra(2), -3 * c.factor);
        p.SetHeadGap(1, 1, 80);
        EXPECT_EQ(p.GetParamByIndex(CPrintParam::HeadGapKeyIndex(1, 1)), 80 / c.factor);
        p.SetColorDistance(3, 100);
        // The division drops the remainder: with factor 8 the key gets 12 for 100.
        EXPECT_EQ(p.GetParamByIndex(nexlio::K_distance_color_2_color_3), 100 / c.factor);
    }
    p.Set_ConfigFreqNum(3);
    // The result is the constant 1 and not the stored value times 1, unlike the distances, which
    // such a code leaves unchanged.
    EXPECT_EQ(p.GetHorzAdjust(1, 2), 1);  // codes the page does not know give 1
}

TEST_F(AccessorTest, ResolutionScalingTables) {
    struct Case {
        int code;
        int deviceSpeed;   // GetMotorSpeed(2) with Motor_Speed_330 = 28
        int pageSpeed;     // GetHorzAdjust of a key holding 28
        int deviceStored;  // SetHorzAdjust(1, 0, 10)
        int pageStored;
    };
    // Code 2 multiplies by 4 on reading, 28 to 112, and divides on writing, 10 to 2. Code 3 on the
    // device matches a ratio of 4/3: 28 x 4 / 3 is cut to 37, and 10 x 3 / 4 to 7. Code 5 on the
    // device matches 16, so 10 is stored as 0. A stored -1 means that the setter wrote nothing.
    const Case cases[] = {
        {0, 28, 28, 10, 10}, {1, 56, 56, 5, 5},  {2, 112, 112, 2, 2}, {3, 37, 1, 7, -1},
        {4, 224, 224, 1, 1}, {5, 448, 1, 0, -1}, {6, 1, 1, -1, -1},   {7, 1, 1, -1, -1},
    };
    for (const Case& c : cases) {
        CPrintParam device;
        device.Set_ConfigFreqNum(c.code);
        EXPECT_EQ(device.GetMotorSpeed(2), c.deviceSpeed) << c.code;
        // Marks the key first, so that a setter that leaves it alone (-1) can be told from one
        // that stores a quotient of 0.
        device.SetHorzAdjustRaw(1, 0, -1);
        device.SetHorzAdjust(1, 0, 10);
        EXPECT_EQ(device.GetHorzAdjustRaw(1, 0), c.deviceStored) << c.code;

        CPrintParam page(ParamVariant::Page);
        page.Set_ConfigFreqNum(c.code);
        page.SetHorzAdjustRaw(1, 0, 28);
        EXPECT_EQ(page.GetHorzAdjust(1, 0), c.pageSpeed) << c.code;
        page.SetHorzAdjustRaw(1, 0, -1);
        page.SetHorzAdjust(1, 0, 10);
        EXPECT_EQ(page.GetHorzAdjustRaw(1, 0), c.pageStored) << c.code;
    }
}

TEST_F(AccessorTest, HorizontalAdjustKeysFollowTypeAndSpeed) {
    CPrintParam p;
    // Code 0 scales by 1, so the numbers stored below come back unchanged.
    p.Set_ConfigFreqNum(0);
    using K = nexlio::ParamKey;
    struct Case {
        int type, speed;
        K key, left;
    };
    // In these rows the speed setting picks the Mode part of the key and the type picks the Speed
    // part. Type 4 has a key of its own, and type 9 is treated like type 1. Speed 7 is clamped to
    // 2 and so lands on 3Mode.
    const Case cases[] = {
        {1, 0, nexlio::K_print_horz_adjust_1Mode_Speed1, nexlio::K_print_horz_adjust_L_1Mode_Speed1},
        {2, 1, nexlio::K_print_horz_adjust_2Mode_Speed2, nexlio::K_print_horz_adjust_L_2Mode_Speed2},
        {3, 2, nexlio::K_print_horz_adjust_3Mode_Speed3, nexlio::K_print_horz_adjust_L_3Mode_Speed3},
        {4, 2, nexlio::K_print_horz_adjust_4PMode_Speed1, nexlio::K_print_horz_adjust_L_4PMode_Speed1},
        {9, 1, nexlio::K_print_horz_adjust_2Mode_Speed1, nexlio::K_print_horz_adjust_L_2Mode_Speed1},
        {1, 7, nexlio::K_print_horz_adjust_3Mode_Speed1,
         nexlio::K_print_horz_adjust_L_3Mode_Speed1},  // clamped
    };
    for (const Case& c : cases) {
        p.SetParamByIndex(nexlio::K_Speed_setting, c.speed);
        // The two keys get different numbers, so an accessor that reads the other side's key
        // fails.
        p.SetParamByIndex(c.key, 1234);
        p.SetParamByIndex(c.left, 4321);
        EXPECT_EQ(p.GetCurrentHorzAdjust(c.type), 1234) << c.type << "/" << c.speed;
        EXPECT_EQ(p.GetCurrentHorzAdjustL(c.type), 4321) << c.type << "/" << c.speed;
    }
}

TEST_F(AccessorTest, SelectorsAndVerticalTables) {
    CPrintParam p;
    p.SetParamByIndex(nexlio::K_Vert_Speed_setting, 1);
    EXPECT_EQ(p.GetVertMotorSpeed(), 30);
    p.SetParamByIndex(nexlio::K_Vert_Speed_setting, 9);  // clamped, never past the record
    EXPECT_EQ(p.GetVertMotorSpeed(), 40);
    p.Set_Fan_Speed_Setting(-2);
    EXPECT_EQ(p.GetFanSpeed(), 250);
    EXPECT_EQ(p.GetServerIpByte(4), 0);
    // The index counts from 0 and the key names from 1, so byte 2 is the third key.
    p.SetServerIpByte(2, 7);
    EXPECT_EQ(p.GetParamByIndex(nexlio::K_dornvick_ip_address_3), 7);

    // Key columns of the vertical table are keys; the others live in memory only.
    p.SetVertAdjust(2, 8, 11);
    // Each row has ten key columns, and column 8 is the one at offset 5, so row 2 lands on 10 x 2
    // + 5 = 25 past the first key.
    EXPECT_EQ(p.GetParamByIndex(nexlio::K_PrintVertAdjustFirst + 10 * 2 + 5), 11);
    p.SetVertAdjust(0, 5, 3);
    EXPECT_EQ(p.GetVertAdjust(0, 5), 3);
    EXPECT_EQ(p.GetVertAdjust(0, 7), 0);
    EXPECT_EQ(p.GetVertAdjust(6, 1), 0);
    EXPECT_EQ(p.GetVertAdjust(0, 65), 0);
    // The two settings select row 2 and column 8 of the table, where 11 was stored above. With
    // pass_num 0 the result is 0.
    p.Set_step_motor_jiezhi(2);
    p.Set_pass_num(8);
    EXPECT_EQ(p.GetCurrentVertAdjust(), 11);
    p.Set_pass_num(0);
    EXPECT_EQ(p.GetCurrentVertAdjust(), 0);
    // The row setting is still 2, which gives offset 10 x 2 = 20, here read with pass_num 0.
    p.SetParamByIndex(nexlio::K_KezijiVertAdjustFirst + 20, -4);
    EXPECT_EQ(p.GetCurrentKezijiVertAdjust(), -4);

    // Keys end at 388. An index outside them is handed back as the result, and a write to it is
    // dropped, so the trailing field stays 0.
    EXPECT_EQ(p.GetParamByIndex(389), 389);
    EXPECT_EQ(p.GetParamByIndex(-1), -1);
    p.SetParamByIndex(389, 5);
    EXPECT_EQ(p.GetTrailingField(), 0);
}

TEST_F(AccessorTest, SwitchesAndSideEffects) {
    CPrintParam p;
    p.Set_print_eclosion_type(3);
    EXPECT_EQ(p.Get_print_eclosion_type(), 3);
    EXPECT_EQ(p.IsClearPassTouchOldMode(), 3);
    EXPECT_EQ(p.IsClearPassTouchNewMode(), 0);
    // The same stored type 3 is reported by one of the two queries and 0 by the other; this key
    // decides which.
    p.SetParamByIndex(nexlio::K_IsUseNewPrintModePrint, 1);
    EXPECT_EQ(p.IsClearPassTouchOldMode(), 0);
    EXPECT_EQ(p.IsClearPassTouchNewMode(), 3);

    // The value is raised to 1. The new record below reads the raw key from the saved file, so the
    // check covers more than the getter.
    p.Set_FlashGushlines(0);
    EXPECT_EQ(p.Get_FlashGushlines(), 1);
    ASSERT_EQ(p.SaveConfig(), 1);
    EXPECT_EQ(CPrintParam().GetParamByIndex(nexlio::K_FlashGushlines), 1);

    // Not a plain count of set bits: 5 is binary 101 and gives 0, while 14 (1110) gives 3. The
    // results fit a run of set bits that starts at bit 1 and ends after four, which is also why -1
    // gives 4.
    EXPECT_EQ(nexlio::CountOpenHeadGroups(5), 0);
    EXPECT_EQ(nexlio::CountOpenHeadGroups(14), 3);
    EXPECT_EQ(nexlio::CountOpenHeadGroups(31), 4);
    EXPECT_EQ(nexlio::CountOpenHeadGroups(-1), 4);
}

TEST_F(AccessorTest, FixedPointValuesRoundTripAndTruncate) {
    CPrintParam p;
    // Read and written back unchanged, every default keeps its integer.
    p.Set_VertMotorOneStepLength(p.Get_VertMotorOneStepLength());
    EXPECT_EQ(p.GetParamByIndex(nexlio::K_VertMotorOneStepLength), 265957);
    p.Set_step_to_mulse(p.Get_step_to_mulse());
    EXPECT_EQ(p.GetParamByIndex(nexlio::K_step_to_mulse), 200240);
    p.Set_distance_carriage_paper(p.Get_distance_carriage_paper());
    EXPECT_EQ(p.GetParamByIndex(nexlio::K_distance_carriage_paper), 1566333);
    p.Set_keziji_x_step_to_mulse(p.Get_keziji_x_step_to_mulse());
    EXPECT_EQ(p.GetParamByIndex(nexlio::K_keziji_x_step_to_mulse), 8834);
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold. The float accessor is
    // therefore compared with its own earlier result, and only the double accessor must give back
    // the stored integer.
    for (int stored : {1, 3, 7, 99999, 123457, 265957, 1000001, 16777217, 2000000000}) {
        p.SetParamByIndex(nexlio::K_VertMotorOneStepLength, stored);
        float f = p.Get_VertMotorOneStepLength();
        p.Set_VertMotorOneStepLength(f);
        EXPECT_EQ(p.Get_VertMotorOneStepLength(), f) << stored;
        p.SetParamByIndex(nexlio::K_vert_once_move, stored);
        p.Set_vert_once_move(p.Get_vert_once_move());
        EXPECT_EQ(p.GetParamByIndex(nexlio::K_vert_once_move), stored);
    }
    // Otherwise the product truncates toward zero and keeps its low 32 bits.
    p.Set_vert_once_move(1.23456789);
    EXPECT_EQ(p.GetParamByIndex(nexlio::K_vert_once_move), 12345);
    p.Set_vert_once_move(-0.00019);
    EXPECT_EQ(p.GetParamByIndex(nexlio::K_vert_once_move), -1);
    p.Set_vert_once_move(429496.7296 + 1.0);  // 2^32 + 10000
    EXPECT_EQ(p.GetParamByIndex(nexlio::K_vert_once_move), 10000);
    p.Set_vert_once_move(1e300);  // no undefined behaviour on huge values
    p.Set_vert_once_move(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(p.GetParamByIndex(nexlio::K_vert_once_move), 0);

    // Stored integers read as unsigned, except the two origin positions, and the picture distance, which
    // reads signed and no less than 0.
    p.SetParamByIndex(nexlio::K_vert_once_move, -10000);
    // -10000 read as unsigned is 4294967296 - 10000 = 4294957296, and divided by 10000 that is
    // 429495.7296.
    EXPECT_DOUBLE_EQ(p.Get_vert_once_move(), 429495.7296);
    p.SetParamByIndex(nexlio::K_keziji_horz_origin_pos, -10000);
    EXPECT_DOUBLE_EQ(p.Get_keziji_horz_origin_pos(), -1.0);
    p.SetParamByIndex(nexlio::K_color_block_picture_distance, -10000);
    EXPECT_DOUBLE_EQ(p.Get_color_block_picture_distance(), 0.0);
    p.SetParamByIndex(nexlio::K_color_block_picture_distance, 2147483647);
    EXPECT_DOUBLE_EQ(p.Get_color_block_picture_distance(), 214748.3647);
    p.Set_color_block_picture_distance(12.3456);
    EXPECT_EQ(p.GetParamByIndex(nexlio::K_color_block_picture_distance), 123456);
}

}  // namespace
