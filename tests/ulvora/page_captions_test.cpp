/*
 * Runs eight printer types through one parameterised test that holds page kinds and captions
 * together: as many captions as kinds, an empty caption just outside either end, Printer first and
 * Vert last. A CaptionCase carries the type and the captions expected of it. kFour and kFive hold
 * the two sets shared by several types.
 */
#include "ulvora/page_captions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ulvora {
namespace {

struct CaptionCase {
    const char* name;
    int printerType;
    std::vector<std::string> captions;
};

class PageCaptionTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(PageCaptionTest, CountAndCaptionsFollowTheHeadType) {
    const CaptionCase& c = GetParam();
    std::vector<PageKind> kinds = PageKindsFor(c.printerType);
    ASSERT_EQ(kinds.size(), c.captions.size());
    for (size_t i = 0; i < c.captions.size(); ++i)
        EXPECT_EQ(PageCaption(c.printerType, int(i)), c.captions[i]);
    EXPECT_EQ(PageCaption(c.printerType, int(c.captions.size())), "");
    EXPECT_EQ(PageCaption(c.printerType, -1), "");
    // The Same page is the second one exactly when the set has five pages.
    EXPECT_EQ(kinds[1] == PageKind::Same, kinds.size() == 5);
    EXPECT_EQ(kinds.front(), PageKind::Printer);
    EXPECT_EQ(kinds.back(), PageKind::Vert);
}

const std::vector<std::string> kFour = {"Printer", "Different", "Double Direction", "Vert"};
const std::vector<std::string> kFive = {"Printer", "Same", "Different", "Double Direction", "Vert"};

// Type 22 alone has captions of its own, over the same kinds at the places checked: its Same page
// reads "Uni-color" and its Vert page "Step". A negative type, -4, gets the five-page set.
INSTANTIATE_TEST_SUITE_P(
    HeadTypes, PageCaptionTest,
    ::testing::Values(CaptionCase{"Type3", 3, kFour}, CaptionCase{"Type4", 4, kFour},
                      CaptionCase{"Type5", 5, kFour},
                      CaptionCase{
                          "Type22", 22, {"Printer", "Uni-color", "Head Adjustment", "Bi-Direction", "Step"}},
                      CaptionCase{"Type25", 25, kFive}, CaptionCase{"Type2", 2, kFive},
                      CaptionCase{"Type6", 6, kFive}, CaptionCase{"Negative", -4, kFive}),
    [](const ::testing::TestParamInfo<CaptionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ulvora
