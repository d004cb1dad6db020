/*
 * Checks how the different-colour page turns stored distances between neighbouring colours into
 * rows of running sums, and back into differences on saving. Save stores the edited extras and
 * vertical distances, while SaveOk stores only the base distances of the first three colours. Most
 * tests compare the record before and after, so a key that changes without being expected is
 * caught as well.
 */
#include "ulvora/diff_color_page_model.h"

#include <gtest/gtest.h>

#include "page_fixture.h"

namespace ulvora {
namespace {

using namespace nexlio;

class DiffColorPageModelTest : public ulvora_test::PageFileTest {
  protected:
    // Forward extras of colours 1 to 5: 0, -3, 1, 1, 1; bases 10, 20, 30, 40, 50.
    void WriteDistances(int32_t resolutionCode = 0) {
        WriteConfig({{K_ConfigFreqNum, resolutionCode},
                     {K_distance_color_0_color_1_extra, 0},
                     {K_distance_color_1_color_2_extra, -3},
                     {K_distance_color_2_color_3_extra, 1},
                     {K_distance_color_3_color_4_extra, 1},
                     {K_distance_color_4_color_5_extra, 1},
                     {K_distance_color_0_color_1, 10},
                     {K_distance_color_1_color_2, 20},
                     {K_distance_color_2_color_3, 30},
                     {K_distance_color_3_color_4, 40},
                     {K_distance_color_4_color_5, 50},
                     {K_Distance_vert_colors3, -7}});
    }
};

TEST_F(DiffColorPageModelTest, RowsShowRunningSumsFromTheLastColour) {
    WriteDistances(4);
    DiffColorPageModel model;
    model.Load();
    const DiffColorValues& v = model.values();
    // Summed from the last colour up: 1, then 1 + 1 = 2, 2 + 1 = 3, 3 - 3 = 0 and 0 + 0 = 0.
    EXPECT_EQ(v.extra, (std::array<int32_t, 5>{0, 0, 3, 2, 1}));
    // The base distances add up the same way, without the extras: 50, 90, 120, 140, 150. Code 4
    // does not scale them.
    EXPECT_EQ(v.standard, (std::array<int32_t, 5>{150, 140, 120, 90, 50}));
    EXPECT_EQ(v.vert[2], -7);
}

TEST_F(DiffColorPageModelTest, SaveParamWithoutEditsWritesBackWhatItReadWithResolutionCodeZero) {
    WriteDistances(4);
    CPrintParam before(ParamVariant::Page);
    DiffColorPageModel model;
    model.Load();
    ASSERT_EQ(model.Save(), 1);
    // Taking differences undoes the sums exactly, so only the resolution code moves, from 4 to 0.
    ulvora_test::ExpectOnlyChanged(before, CPrintParam(ParamVariant::Page), {{K_ConfigFreqNum, 0}});
}

TEST_F(DiffColorPageModelTest, AnEditedRowChangesItsColourAndTheOneAbove) {
    WriteDistances();
    CPrintParam before(ParamVariant::Page);
    DiffColorPageModel model;
    model.Load();
    // Row 3 goes from 3 to 5. Its own difference becomes 5 - 2 = 3, and that of the row above 0 -
    // 5 = -5; the rows further up and down keep theirs.
    model.values().extra[2] = 5;
    model.values().vert[0] = 12;
    ASSERT_EQ(model.Save(), 1);
    ulvora_test::ExpectOnlyChanged(before, CPrintParam(ParamVariant::Page),
                                   {{K_distance_color_2_color_3_extra, 3},
                                    {K_distance_color_1_color_2_extra, -5},
                                    {K_Distance_vert_colors1, 12}});
}

TEST_F(DiffColorPageModelTest, OkStoresOnlyTheBaseDistancesOfColoursOneToThree) {
    WriteDistances();
    DiffColorPageModel model;
    model.Load();
    // This edit must not reach the file, so no extra key is among the changes expected below.
    model.values().extra[0] = 99;
    // The file changes behind the page: OK puts back the bases of colours 1 to 3 that the page shows.
    WriteConfig({{K_distance_color_0_color_1, 1},
                 {K_distance_color_2_color_3, 3},
                 {K_distance_color_3_color_4, 4},
                 {K_distance_color_2_color_3_R, 6}});
    // Read after the file was rewritten, so the comparison is with the changed file and not with
    // the one the page loaded. The fourth base, 4, must survive.
    CPrintParam before(ParamVariant::Page);
    ASSERT_EQ(model.SaveOk(), 1);
    CPrintParam after(ParamVariant::Page);
    ulvora_test::ExpectOnlyChanged(
        before, after,
        {{K_distance_color_0_color_1, 10},
         {K_distance_color_1_color_2, 20},
         {K_distance_color_2_color_3, 30},
         {K_distance_color_0_color_1_R, model.values().standardR[0] - model.values().standardR[1]},
         {K_distance_color_1_color_2_R, model.values().standardR[1] - model.values().standardR[2]},
         {K_distance_color_2_color_3_R, model.values().standardR[2] - model.values().standardR[3]}});
}

TEST_F(DiffColorPageModelTest, AnExtraWhoseDifferenceDoesNotFitIsRefusedByName) {
    WriteConfig({{K_MachineFactorySetting, 0}});
    const std::string before = ConfigText();
    DiffColorPageModel model;
    model.Load();
    // The stored value would be INT32_MAX - (-5), which overflows. With -5 in the row below, the
    // largest entry that fits is 2147483647 - 5 = 2147483642, the bound the message gives.
    model.values().extra[3] = INT32_MAX;
    model.values().extra[4] = -5;
    std::optional<FieldError> error;
    EXPECT_EQ(model.Save(&error), 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->controlId, 1046);
    EXPECT_EQ(error->message, "C-LC <---: Please enter an integer between -2147483648 and 2147483642.");
    EXPECT_EQ(ConfigText(), before);
}

TEST_F(DiffColorPageModelTest, RowCaptionsFollowTheMachineVariant) {
    struct Case {
        int setting;
        std::string_view first, third;
    };
    // Settings 1 and 3 share their captions. 9 stands for a value without a case of its own, whose
    // captions end in a colon.
    for (Case c : {Case{0, "K-Y", "M-C"}, Case{1, "M-Y", "K-C"}, Case{2, "K-C", "M-Y"}, Case{3, "M-Y", "K-C"},
                   Case{4, "K-LM", "K-M"}, Case{9, "K-Y:", "M-C:"}}) {
        WriteConfig({{K_MachineFactorySetting, c.setting}});
        DiffColorPageModel model;
        model.Load();
        EXPECT_EQ(model.rowCaptions()[0], c.first) << c.setting;
        EXPECT_EQ(model.rowCaptions()[2], c.third) << c.setting;
    }
}

}  // namespace
}  // namespace ulvora
