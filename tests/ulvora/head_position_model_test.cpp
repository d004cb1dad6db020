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
        ulvora_test::ExpectOnlyChanged(before, CPrintParam(ParamVariant::Page), {});
    }
}

// The page factor multiplies what is shown and divides, truncated, what is stored.
TEST_F(HeadPositionModelTest, ScaledPositionsAreStoredDividedAndTruncated) {
    WriteCarriage(2);
    HeadPositionModel model;
    model.Load();
    EXPECT_EQ(model.values().forward[1][3], 72);
    CPrintParam before(ParamVariant::Page);
    model.values().forward[1][3] = 73;
    ASSERT_EQ(model.Save(), 1);
    ulvora_test::ExpectOnlyChanged(before, CPrintParam(ParamVariant::Page), {});
    model.values().forward[1][3] = 79;
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(Stored(K_distance_color_0_color_1), 17);
    EXPECT_EQ(Stored(K_distance_color_0_color_1_extra), 2);
}

TEST_F(HeadPositionModelTest, MovingAHeadChangesTheGapsOnBothSidesOfIt) {
    WriteCarriage(0);
    CPrintParam before(ParamVariant::Page);
    HeadPositionModel model;
    model.Load();
    model.values().forward[0][2] = 5;  // row 3 of group 0
    ASSERT_EQ(model.Save(), 1);
    ulvora_test::ExpectOnlyChanged(before, CPrintParam(ParamVariant::Page),
                                   {{Gap(0, 0), 5}, {Gap(0, 1), -5}});
}

TEST_F(HeadPositionModelTest, HeadFourOfGroupZeroIsTheBaseOfTheDifferences) {
    WriteCarriage(0);
    HeadPositionModel model;
    model.Load();
    model.values().reverse[0][3] = 3;
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(Stored(ParamKey(CPrintParam::HeadGapKeyIndexR(0, 0))), -3);
}

TEST_F(HeadPositionModelTest, APositionWhoseGapDoesNotFitIsRefusedByName) {
    WriteConfig({{K_ConfigFreqNum, 0}, {K_MachineFactorySetting, 4}});
    const std::string before = ConfigText();
    HeadPositionModel model;
    model.Load();
    EXPECT_EQ(model.captions(), (std::array<std::string_view, 6>{"LM", "LC", "Y", "M", "C", "K"}));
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
    testing_support::ScopedEnv home("NEXLIO_HOME", (dir().path() + "/missing").c_str());
    HeadPositionModel model;
    model.Load();
    EXPECT_EQ(model.Save(), 0);
}

}  // namespace
}  // namespace ulvora
