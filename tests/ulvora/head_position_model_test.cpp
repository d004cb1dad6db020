/*
 * Writes a configuration file, loads it into the model, edits head positions and checks what a
 * save puts back. The file holds gaps between neighbouring heads and distances between colours,
 * while the model shows positions, so loading adds these up and saving takes differences.
 * Positions are indexed by group and then by head, with forward and reverse kept apart, and are
 * scaled by a factor that depends on the resolution code. Save refuses a position the file cannot
 * express; MoveToSteps, called before it, rounds those that fall between two steps.
 */
#include "ulvora/head_position_model.h"

#include <gtest/gtest.h>

#include "page_fixture.h"
#include "support/scoped_env.h"

namespace ulvora {
namespace {

using namespace nexlio;

ParamKey Gap(int c, int g) {
    return ParamKey(CPrintParam::HeadGapKeyIndex(c, g));
}

class HeadPositionModelTest : public ulvora_test::PageFileTest {
  protected:
    // Group 0's gaps 0; colour 1 at 16 with an extra of 2.
    void WriteCarriage(int32_t resolutionCode) {
        // Head 4 of colour 1 thus lies 16 + 2 = 18 from head 4 of group 0, before the factor. Gaps
        // not listed here fall back to the page defaults.
        WriteConfig({{K_ConfigFreqNum, resolutionCode},
                     {Gap(0, 0), 0},
                     {Gap(0, 1), 0},
                     {Gap(0, 2), 0},
                     {K_distance_color_0_color_1, 16},
                     {K_distance_color_0_color_1_extra, 2}});
    }
};

TEST_F(HeadPositionModelTest, PositionsAddGapsAndDistancesFromHeadFourOfGroupZero) {
    WriteCarriage(0);
    HeadPositionModel model;
    model.Load();
    EXPECT_EQ(model.values().forward[0], (std::array<int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(model.values().forward[1][3], 18);
    // Group 1's heads follow its gaps: the page default of gap 2 is -16.
    CPrintParam param(ParamVariant::Page);
    param.Set_ConfigFreqNum(0);
    // Gap 0 lies between array indices 3 and 2, and gap 2 between indices 1 and 0, so the
    // positions build up from head 4 towards head 1.
    EXPECT_EQ(model.values().forward[1][2], 18 + param.GetHeadGap(1, 0));
    EXPECT_EQ(model.values().forward[2][0], model.values().forward[2][1] + param.GetHeadGap(2, 2));
}

TEST_F(HeadPositionModelTest, OkWithoutEditsSavesTheSameValuesAndKeepsTheResolutionCode) {
    for (int code : {0, 1, 2, 4}) {
        WriteCarriage(code);
        CPrintParam before(ParamVariant::Page);
        HeadPositionModel model;
        model.Load();
        ASSERT_EQ(model.Save(), 1);
        // The empty map covers ConfigFreqNum too: this save leaves the code as it was, whatever
        // factor the positions were shown with.
        ulvora_test::ExpectOnlyChanged(before, CPrintParam(ParamVariant::Page), {});
    }
}

// The page factor multiplies what is shown and divides what is stored, so the file holds positions in
// whole steps of it: one it cannot hold is neither stored truncated nor dropped, but moved to the nearest
// step and said.
TEST_F(HeadPositionModelTest, ScaledPositionsMoveInWholeStepsOfTheFactor) {
    WriteCarriage(2);
    HeadPositionModel model;
    model.Load();
    EXPECT_EQ(model.step(), 4);
    // The factor applies to the sum: (16 + 2) * 4 = 72.
    EXPECT_EQ(model.values().forward[1][3], 72);
    EXPECT_FALSE(model.MoveToSteps());
    const std::string before = ConfigText();
    model.values().forward[1][3] = 73;
    std::optional<FieldError> error;
    EXPECT_EQ(model.Save(&error), 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->controlId, 1094);
    EXPECT_EQ(
        error->message,
        "LC 4: <---: the file holds head positions in steps of 4 (ConfigFreqNum 2), and 73 is not one.");
    EXPECT_EQ(ConfigText(), before);

    // The stored distance is the moved position divided by 4, less the extra of 2. So 74 moves to
    // 76 and stores 76 / 4 - 2 = 17, and -7 moves to -8 and stores -8 / 4 - 2 = -4.
    struct Case {
        int32_t typed;
        int32_t moved;
        int32_t stored;  // distance_color_0_color_1
    };
    for (Case c :
         {Case{73, 72, 16}, Case{74, 76, 17}, Case{77, 76, 17}, Case{79, 80, 18}, Case{-7, -8, -4}}) {
        model.values().forward[1][3] = c.typed;
        // Here the error is a notice, not a refusal: the model already holds the moved position,
        // and the save that follows succeeds.
        error = model.MoveToSteps();
        ASSERT_TRUE(error) << c.typed;
        EXPECT_EQ(error->controlId, 1094);
        EXPECT_EQ(error->message,
                  "LC 4: <---: the file holds head positions in steps of 4 (ConfigFreqNum 2), so " +
                      std::to_string(c.typed) + " became " + std::to_string(c.moved) +
                      ", the nearest it can hold. OK stores the positions shown.");
        EXPECT_EQ(model.values().forward[1][3], c.moved);
        ASSERT_EQ(model.Save(), 1);
        EXPECT_EQ(Stored(K_distance_color_0_color_1), c.stored) << c.typed;
        EXPECT_EQ(Stored(K_distance_color_0_color_1_extra), 2);
    }
    // Unscaled, every position is a step.
    WriteCarriage(0);
    // Loading again replaces both the positions and the factor.
    model.Load();
    EXPECT_EQ(model.step(), 1);
    model.values().forward[1][3] = 73;
    EXPECT_FALSE(model.MoveToSteps());
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(Stored(K_distance_color_0_color_1), 71);
}

TEST_F(HeadPositionModelTest, MovingAHeadChangesTheGapsOnBothSidesOfIt) {
    WriteCarriage(0);
    CPrintParam before(ParamVariant::Page);
    HeadPositionModel model;
    model.Load();
    model.values().forward[0][2] = 5;  // row 3 of group 0
    ASSERT_EQ(model.Save(), 1);
    // Gap 0 becomes 5 - 0 and gap 1 becomes 0 - 5. The two changes cancel out, so heads 2 and 1
    // keep their positions.
    ulvora_test::ExpectOnlyChanged(before, CPrintParam(ParamVariant::Page),
                                   {{Gap(0, 0), 5}, {Gap(0, 1), -5}});
}

TEST_F(HeadPositionModelTest, HeadFourOfGroupZeroIsTheBaseOfTheDifferences) {
    WriteCarriage(0);
    HeadPositionModel model;
    model.Load();
    model.values().reverse[0][3] = 3;
    ASSERT_EQ(model.Save(), 1);
    // The neighbouring head stays at 0, so the gap is 0 - 3.
    EXPECT_EQ(Stored(ParamKey(CPrintParam::HeadGapKeyIndexR(0, 0))), -3);
}

TEST_F(HeadPositionModelTest, APositionWhoseGapDoesNotFitIsRefusedByName) {
    WriteConfig({{K_ConfigFreqNum, 0}, {K_MachineFactorySetting, 4}});
    const std::string before = ConfigText();
    HeadPositionModel model;
    model.Load();
    EXPECT_EQ(model.captions(), (std::array<std::string_view, 6>{"LM", "LC", "Y", "M", "C", "K"}));
    // Gap 2 of this group would be INT32_MIN - 10. The error lands on head 1, whose smallest value
    // with head 2 at 10 is -2147483648 + 10 = -2147483638.
    model.values().reverse[2][0] = INT32_MIN;
    model.values().reverse[2][1] = 10;
    std::optional<FieldError> error;
    EXPECT_EQ(model.Save(&error), 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->controlId, 1014);
    EXPECT_EQ(error->message, "Y 1: --->: Please enter an integer between -2147483638 and 2147483647.");
    EXPECT_EQ(ConfigText(), before);
}

TEST_F(HeadPositionModelTest, AFileThatCannotBeWrittenIsAFailedSave) {
    // The folder does not exist, so the load finds no file and the save has nowhere to write.
    testing_support::ScopedEnv home("NEXLIO_HOME", (dir().path() + "/missing").c_str());
    HeadPositionModel model;
    model.Load();
    EXPECT_EQ(model.Save(), 0);
}

}  // namespace
}  // namespace ulvora
