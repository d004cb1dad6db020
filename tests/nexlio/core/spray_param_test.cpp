/*
 * Checks how BuildSprayBlock turns profile text into a block whose entries are each ShiftBase plus
 * SprayBase for one ink and set. ProfileWith writes every key, V predicts each sum, and the select
 * line decides which sums are used and where they land. Later tests use short profiles for missing
 * keys and extreme sums.
 */
#include "nexlio/core/spray_param.h"

#include <gtest/gtest.h>

namespace {

using nexlio::BuildSprayBlock;
using nexlio::SprayBlock;
using platform::Profile;

// Every base of ink i (K=0 .. LM=5) and set s holds ShiftBase = 10 s and SprayBase = i + 1, so the value
// of an entry names its ink and set: 10 s + i + 1.
std::string ProfileWith(const char* selectLine) {
    std::string text = "[SparyParam File]\n";
    // An empty select line leaves the key out, which must act like type 0.
    text += selectLine;
    text += "\n";
    for (int ink = 0; ink < nexlio::kSprayInks; ++ink) {
        for (int set = 1; set <= nexlio::kSpraySets; ++set) {
            text += nexlio::SprayKeyName("ShiftBase", ink, set) + "=" + std::to_string(10 * set) + "\n";
            text += nexlio::SprayKeyName("SprayBase", ink, set) + "=" + std::to_string(ink + 1) + "\n";
        }
    }
    return text;
}

// V(4, 3) is 30 + 4 + 1 = 35; inks count from 0, sets from 1.
constexpr int32_t V(int ink, int set) {
    return 10 * set + ink + 1;
}

TEST(SprayParamTest, KeyNames) {
    EXPECT_EQ(nexlio::SprayKeyName("ShiftBase", 0, 1), "ShiftBase_K");
    EXPECT_EQ(nexlio::SprayKeyName("SprayBase", 4, 3), "SprayBase_LC3");
    EXPECT_EQ(nexlio::SprayKeyName("ShiftBase", 5, 4), "ShiftBase_LM4");
}

TEST(SprayParamTest, LayoutFollowsSelectLcLmType) {
    const SprayBlock none{};
    SprayBlock type0{}, type1{}, type2{}, type3{};
    for (int ink = 0; ink < 6; ++ink) {
        type0[ink] = type1[ink] = V(ink, 1);
        type1[6 + ink] = V(ink, 2);
    }
    // Types 2 and 3 pack four inks a set: ink 2 of set 3 goes to entry 4 * 2 + 2 = 10. Type 2
    // stops after entry 11, type 3 fills 16.
    for (int set = 1; set <= 4; ++set) {
        for (int ink = 0; ink < 4; ++ink) {
            if (set <= 3) type2[4 * (set - 1) + ink] = V(ink, set);
            type3[4 * (set - 1) + ink] = V(ink, set);
        }
    }
    struct Case {
        const char* select;
        SprayBlock expected;
    };
    const Case cases[] = {
        {"", type0},
        {"SelectLcLmType=0", type0},
        {"SelectLcLmType=1", type1},
        {"SelectLcLmType=2", type2},
        {"SelectLcLmType=3", type3},
        {"SelectLcLmType=7", none},
        {"SelectLcLmType=-1", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        EXPECT_EQ(BuildSprayBlock(Profile::FromText(ProfileWith(c.select))), c.expected);
    }
}

TEST(SprayParamTest, WorkedEntryAndMissingKeys) {
    // K3 lands at 4 * (3 - 1) + 0 = 8 with 5 + 12 = 17; absent keys add nothing.
    SprayBlock block = BuildSprayBlock(
        Profile::FromText("[SparyParam File]\nSelectLcLmType=2\nShiftBase_K3=5\nSprayBase_K3=12\n"));
    SprayBlock expected{};
    expected[8] = 17;
    EXPECT_EQ(block, expected);
    EXPECT_EQ(BuildSprayBlock(Profile()), SprayBlock{});
}

TEST(SprayParamTest, SumsDoNotOverflow) {
    // Without a select line C, M and Y are entries 1 to 3. Sums past either 32-bit limit stop at
    // it, while -3 + 1 stays -2.
    SprayBlock block = BuildSprayBlock(
        Profile::FromText("[SparyParam File]\nShiftBase_C=2147483647\nSprayBase_C=10\n"
                          "ShiftBase_M=-2147483648\nSprayBase_M=-1\nShiftBase_Y=-3\nSprayBase_Y=1\n"));
    EXPECT_EQ(block[1], 2147483647);
    EXPECT_EQ(block[2], -2147483647 - 1);
    EXPECT_EQ(block[3], -2);
}

}  // namespace
