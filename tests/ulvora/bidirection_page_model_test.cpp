/*
 * Checks that the bidirectional page picks one of three adjustment keys by the speed setting,
 * edits its value and saves it back to that key. Each test writes a config file, loads a model
 * from it, saves, and reads the file again. The cases cover a setting outside the keys, a file
 * changed after loading and a folder that does not exist. Step is tested alone, without a file.
 */
#include "ulvora/bidirection_page_model.h"

#include <gtest/gtest.h>

#include "page_fixture.h"
#include "support/scoped_env.h"

namespace ulvora {
namespace {

using namespace nexlio;

class BiDirectionPageModelTest : public ulvora_test::PageFileTest {};

TEST_F(BiDirectionPageModelTest, EditsTheCurrentSpeedsKeyUnscaled) {
    // Speed setting 2 selects the 3Mode key. ConfigFreqNum is nonzero so that the 5 read and
    // stored below is seen not to be scaled, and so that its reset to 0 by the save shows.
    WriteConfig({{K_Speed_setting, 2}, {K_print_horz_adjust_3Mode_Speed1, 5}, {K_ConfigFreqNum, 2}});
    BiDirectionPageModel model;
    model.Load();
    ASSERT_TRUE(model.HasKey());
    EXPECT_EQ(model.value(), 5);
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(Stored(K_print_horz_adjust_3Mode_Speed1), 5);
    EXPECT_EQ(Stored(K_ConfigFreqNum), 0);

    model.SetValue(-9);
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(Stored(K_print_horz_adjust_3Mode_Speed1), -9);
}

TEST_F(BiDirectionPageModelTest, SpeedSettingZeroEditsTheFirstKey) {
    WriteConfig(
        {{K_Speed_setting, 0}, {K_print_horz_adjust_1Mode_Speed1, 4}, {K_print_horz_adjust_3Mode_Speed1, 8}});
    BiDirectionPageModel model;
    model.Load();
    EXPECT_EQ(model.SpeedSetting(), 0);
    EXPECT_EQ(model.value(), 4);
    model.SetValue(12);
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(Stored(K_print_horz_adjust_1Mode_Speed1), 12);
    EXPECT_EQ(Stored(K_print_horz_adjust_3Mode_Speed1), 8);
}

// The value goes to the key the user saw, not to the one of a setting changed behind the page.
TEST_F(BiDirectionPageModelTest, SavesIntoTheKeyThatWasShown) {
    WriteConfig(
        {{K_Speed_setting, 1}, {K_print_horz_adjust_2Mode_Speed1, 3}, {K_print_horz_adjust_3Mode_Speed1, 5}});
    BiDirectionPageModel model;
    model.Load();
    model.SetValue(7);
    // The setting now points at the 3Mode key, but the model loaded the 2Mode one. The save must
    // write 7 there and leave the new setting 2 alone.
    WriteConfig(
        {{K_Speed_setting, 2}, {K_print_horz_adjust_2Mode_Speed1, 3}, {K_print_horz_adjust_3Mode_Speed1, 5}});
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(Stored(K_print_horz_adjust_2Mode_Speed1), 7);
    EXPECT_EQ(Stored(K_print_horz_adjust_3Mode_Speed1), 5);
    EXPECT_EQ(Stored(K_Speed_setting), 2);
}

TEST_F(BiDirectionPageModelTest, ASpeedSettingOutsideTheRowShowsAndStoresNothing) {
    // 3 and -1 lie just outside the valid settings 0 to 2.
    for (int speed : {3, -1, 1000}) {
        WriteConfig({{K_Speed_setting, speed}, {K_ConfigFreqNum, 2}});
        const std::string before = ConfigText();
        BiDirectionPageModel model;
        model.Load();
        EXPECT_FALSE(model.HasKey()) << speed;
        model.SetValue(44);
        // Having no key is not an error: the save reports success and the file stays the same to
        // the byte.
        EXPECT_EQ(model.Save(), 1) << speed;
        EXPECT_EQ(ConfigText(), before) << speed;
    }
}

TEST_F(BiDirectionPageModelTest, AFileThatCannotBeWrittenIsAFailedSave) {
    // The folder does not exist, so no config file can be made in it.
    testing_support::ScopedEnv home("NEXLIO_HOME", (dir().path() + "/missing").c_str());
    BiDirectionPageModel model;
    model.Load();
    EXPECT_EQ(model.Save(), 0);
}

TEST(BiDirectionStepTest, TheDeltaIsSubtractedWithinThe32BitRange) {
    EXPECT_EQ(BiDirectionPageModel::Step(0, 1), -1);
    EXPECT_EQ(BiDirectionPageModel::Step(0, -1), 1);
    EXPECT_EQ(BiDirectionPageModel::Step(-40, 1), -41);
    // At either end of the range the value stays put instead of wrapping round.
    EXPECT_EQ(BiDirectionPageModel::Step(INT32_MIN, 1), INT32_MIN);
    EXPECT_EQ(BiDirectionPageModel::Step(INT32_MAX, -1), INT32_MAX);
}

}  // namespace
}  // namespace ulvora
