/*
 * Drives the model behind the same-colour page against a config file: each test writes keys, loads
 * a model, then compares what the model shows or what a save left in the file. Edits go through
 * values(), which hands out the model's own gap arrays, so they stay in memory until a save. The
 * two saves differ in reach, since Save stores the gaps of the six groups and SaveOk those of
 * groups 0 to 3.
 */
#include "ulvora/same_color_page_model.h"

#include <gtest/gtest.h>

#include "page_fixture.h"
#include "support/scoped_env.h"

namespace ulvora {
namespace {

using namespace nexlio;

class SameColorPageModelTest : public ulvora_test::PageFileTest {};

TEST_F(SameColorPageModelTest, ShowsGapsUnscaledAndSaveParamStoresTheResolutionCodeZero) {
    // The frequency key starts at 2 so that the 0 found after Save must have been written by it.
    // Only the HeadGapKeyIndex entry is written, yet both directions have to show -16.
    WriteConfig({{K_ConfigFreqNum, 2}, {ParamKey(CPrintParam::HeadGapKeyIndex(2, 2)), -16}});
    SameColorPageModel model;
    model.Load();
    EXPECT_EQ(model.values().forward[2][2], -16);
    EXPECT_EQ(model.values().reverse[2][2], -16);
    ASSERT_EQ(model.Save(), 1);
    EXPECT_EQ(Stored(K_ConfigFreqNum), 0);
    EXPECT_EQ(Stored(ParamKey(CPrintParam::HeadGapKeyIndex(2, 2))), -16);
}

TEST_F(SameColorPageModelTest, SaveParamStoresEveryGapAndOkOnlyGroupsZeroToThree) {
    // Save writes 0 to this key, so starting from 0 keeps it out of the changes counted below.
    WriteConfig({{K_ConfigFreqNum, 0}});
    CPrintParam before(ParamVariant::Page);
    SameColorPageModel model;
    model.Load();
    model.values().forward[0][1] = 3;
    model.values().reverse[3][0] = 4;
    model.values().forward[4][2] = 5;
    model.values().reverse[5][1] = 6;
    ASSERT_EQ(model.SaveOk(), 1);
    ulvora_test::ExpectOnlyChanged(
        before, CPrintParam(ParamVariant::Page),
        {{CPrintParam::HeadGapKeyIndex(0, 1), 3}, {CPrintParam::HeadGapKeyIndexR(3, 0), 4}});

    // The same model still holds the edits to groups 4 and 5 that SaveOk passed over. The snapshot
    // is the one from before both saves, so the expected list is the sum of the two.
    ASSERT_EQ(model.Save(), 1);
    ulvora_test::ExpectOnlyChanged(before, CPrintParam(ParamVariant::Page),
                                   {{CPrintParam::HeadGapKeyIndex(0, 1), 3},
                                    {CPrintParam::HeadGapKeyIndexR(3, 0), 4},
                                    {CPrintParam::HeadGapKeyIndex(4, 2), 5},
                                    {CPrintParam::HeadGapKeyIndexR(5, 1), 6}});
}

TEST_F(SameColorPageModelTest, CaptionsFollowTheMachineVariantAndResetLeavesThem) {
    struct Case {
        int setting;
        std::array<std::string_view, 6> captions;
    };
    const Case cases[] = {
        {0, {"K", "Y", "M", "C", "LC", "LM"}}, {1, {"Y", "M", "C", "K", "LC", "LM"}},
        {2, {"K", "C", "M", "Y", "LC", "LM"}}, {3, {"Y", "M", "C", "K", "LC", "LM"}},
        {4, {"LM", "LC", "M", "Y", "C", "K"}}, {7, {"K", "Y", "M", "C", "LC", "LM"}},
    };
    for (const Case& c : cases) {
        WriteConfig(
            {{K_MachineFactorySetting, c.setting}, {ParamKey(CPrintParam::HeadGapKeyIndex(0, 0)), 9}});
        SameColorPageModel model;
        model.Load();
        EXPECT_EQ(model.captions(), c.captions) << c.setting;
        // The caption renames; group 0 still holds colour group 0.
        EXPECT_EQ(model.values().forward[0][0], 9);
    }
    // The loop left setting 7 in the file, so Load gives "K" first. Setting 4 would give "LM", and
    // LoadValues must fetch the new gap of 2 without changing the caption.
    SameColorPageModel model;
    model.Load();
    WriteConfig({{K_MachineFactorySetting, 4}, {ParamKey(CPrintParam::HeadGapKeyIndex(0, 0)), 2}});
    model.LoadValues();
    EXPECT_EQ(model.captions()[0], "K");
    EXPECT_EQ(model.values().forward[0][0], 2);
    EXPECT_EQ(model.FieldCaption(0, 0, true), "K 1-2: --->");
    EXPECT_EQ(model.FieldCaption(5, 2, false), "LM 3-4: <---");
}

TEST_F(SameColorPageModelTest, AFileThatCannotBeWrittenIsAFailedSave) {
    // The home folder named here was never created, so Load has no file to read and neither save
    // can make one.
    testing_support::ScopedEnv home("NEXLIO_HOME", (dir().path() + "/missing").c_str());
    SameColorPageModel model;
    model.Load();
    EXPECT_EQ(model.Save(), 0);
    EXPECT_EQ(model.SaveOk(), 0);
}

}  // namespace
}  // namespace ulvora
