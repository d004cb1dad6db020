/*
 * Checks the arithmetic that decides which input row feeds each channel and how far each channel
 * is delayed. The functions are called directly, without a library or a board, and the tests share
 * no state. Offsets pass through two steps: ComputeChannelOffsets gives values relative to each
 * other, which may be negative, and NormalizeChannelOffsets then shifts them in place to start at
 * zero and returns the largest. A selection or row without an entry comes back as an empty
 * optional, which is different from a row number of -1.
 */
#include "nexlio/api/channel_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using nexlio::ChannelOffsetInputs;
using nexlio::ChannelOffsets;
using nexlio::ChannelOrder;
using nexlio::ChannelOrderRow;
using nexlio::ComputeChannelOffsets;
using nexlio::NormalizeChannelOffsets;

// Rows 0 to 23 list the orders of 0 to 3 in rising order, six for each leading channel, so row 6
// is the first that starts with 1. Rows 0 and 1 are exchanged, which puts the plain order in row
// 1. Rows 24 and 25 use two channels twice, and 26 and 27 repeat the plain order.
TEST(ChannelOrderTest, RowsFollowTheLexicographicRuleWithTheFirstTwoExchanged) {
    struct Case {
        int row;
        std::array<int, 4> first;
    } cases[] = {
        {0, {0, 1, 3, 2}},
        {1, {0, 1, 2, 3}},
        {2, {0, 2, 1, 3}},
        {5, {0, 3, 2, 1}},
        // The rule gives 1, 0, 2, 3 for row 6; the worked example of 1, 0, 3, 2 is row 7.
        {6, {1, 0, 2, 3}},
        {7, {1, 0, 3, 2}},
        {23, {3, 2, 1, 0}},
        {24, {2, 2, 3, 3}},
        {25, {3, 3, 2, 2}},
        {26, {0, 1, 2, 3}},
        {27, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const auto row = ChannelOrderRow(c.row);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ((std::array<int, 4>{(*row)[0], (*row)[1], (*row)[2], (*row)[3]}), c.first);
        // Only the first four entries are reordered; channels 4 to 7 keep their own numbers,
        // checked here at both ends.
        EXPECT_EQ((*row)[4], 4);
        EXPECT_EQ((*row)[7], 7);
    }
    // Rows 0 to 23 are the 24 orders, each once.
    std::set<std::array<int, 4>> seen;
    for (int r = 0; r < 24; ++r) {
        const ChannelOrder row = *ChannelOrderRow(r);
        seen.insert({row[0], row[1], row[2], row[3]});
    }
    // The set drops duplicates, so a repeated order would leave fewer than 24.
    EXPECT_EQ(seen.size(), 24u);
}

TEST(ChannelOrderTest, SelectionsOutsideTheTableHaveNoRow) {
    // The table ends at row 27, so -1 and 28 are the nearest misses.
    for (int select : {-1, 28, 1000, INT32_MIN}) EXPECT_FALSE(ChannelOrderRow(select).has_value()) << select;
}

// The unit is a group G, from whole-number division: Y / 180 for types 23 and 25, Y / 150 for type
// 26. Types 23 and 26 delay the even channels by G, so 720 dpi on type 23 gives 4. Type 25 delays
// channels 0, 1 and 5 by G / 2.
TEST(ChannelOffsetsTest, OffsetsByHeadTypeAndMode) {
    // With U at 1 or 2, a further 90 G for type 23, or 96 G for type 26, is subtracted or added. K
    // at 0 applies it to channels 4 to 7, K at 1 only to 6 and 7. Type 23 at 360 dpi has G = 2, so
    // U = 1 gives -180 for the odd channels and -178 for the even ones.
    struct Case {
        ChannelOffsetInputs in;
        ChannelOffsets expected;
    } cases[] = {
        // type, Y, U, K, filePrint, vertTest
        {{22, 720, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {{24, 720, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {{27, 1200, 2, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {{23, 720, 0, 0, 0, 0}, {4, 0, 4, 0, 4, 0, 4, 0}},
        {{23, 720, 0, 7, 0, 0}, {4, 0, 4, 0, 4, 0, 4, 0}},  // U = 0 whatever K
        {{26, 600, 0, 0, 0, 0}, {4, 0, 4, 0, 4, 0, 4, 0}},
        {{23, 360, 1, 0, 0, 0}, {2, 0, 2, 0, -178, -180, -178, -180}},
        {{23, 360, 1, 1, 0, 0}, {2, 0, 2, 0, 2, 0, -178, -180}},
        {{23, 360, 2, 0, 0, 0}, {2, 0, 2, 0, 182, 180, 182, 180}},
        {{23, 360, 2, 1, 0, 0}, {2, 0, 2, 0, 2, 0, 182, 180}},
        {{26, 300, 1, 0, 0, 0}, {2, 0, 2, 0, -190, -192, -190, -192}},
        {{26, 300, 1, 1, 0, 0}, {2, 0, 2, 0, 2, 0, -190, -192}},
        {{26, 300, 2, 0, 0, 0}, {2, 0, 2, 0, 194, 192, 194, 192}},
        {{26, 300, 2, 1, 0, 0}, {2, 0, 2, 0, 2, 0, 194, 192}},
        {{25, 720, 0, 0, 0, 0}, {2, 2, 0, 0, 0, 2, 0, 0}},
        {{25, 540, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 1, 0, 0}},  // G = 3, half of it truncated
        // Modes without an entry: 0, not what an earlier job left.
        {{23, 720, 1, 2, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {{26, 720, 3, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {{23, 720, -1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        // A file print has no delays, unless it is a vertical adjustment print.
        {{23, 720, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {{23, 720, 0, 0, 1, 1}, {4, 0, 4, 0, 4, 0, 4, 0}},
        // Below 180 dpi the group is 0.
        {{23, 90, 2, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.in.headType << " Y " << c.in.yDpi << " U " << c.in.uvMode << " K "
                     << c.in.colorMode << " file " << c.in.filePrint);
        EXPECT_EQ(ComputeChannelOffsets(c.in), c.expected);
    }
}

// The smallest, -180, is subtracted from every entry: 2 becomes 182 and -178 becomes 2. The
// function returns the new largest, 182.
TEST(ChannelOffsetsTest, NormalisingMakesTheSmallestZeroAndReturnsTheLargest) {
    ChannelOffsets offsets{2, 0, 2, 0, -178, -180, -178, -180};
    EXPECT_EQ(NormalizeChannelOffsets(offsets), 182);
    EXPECT_EQ(offsets, (ChannelOffsets{182, 180, 182, 180, 2, 0, 2, 0}));
    ChannelOffsets zero{};
    EXPECT_EQ(NormalizeChannelOffsets(zero), 0);
    // Resolutions far beyond any head stay exact in 64 bits.
    ChannelOffsets huge = ComputeChannelOffsets({26, INT32_MAX, 2, 0, 0, 0});
    // U = 2 adds 96 G to channels 4 to 7 and the even ones have one G more, so the largest is 97
    // G, while the smallest is already 0.
    EXPECT_EQ(NormalizeChannelOffsets(huge), 97 * (int64_t{INT32_MAX} / 150));
}

// Mode 0 takes the four keys in turn. Mode 1 uses the first two for rows 4 and 5, and the same two
// plus 2 for rows 6 and 7. A result outside the input rows becomes -1, a row of zeros; an empty
// optional means that no white rule applies, as in mode 2 or with 4 colours.
TEST(WhiteChannelTest, RowsFourToSevenByColourMode) {
    const std::array<int, 4> white{4, 5, 6, 7};
    struct Case {
        int colors, mode;
        std::optional<int> rows[4];
    } cases[] = {
        {8, 0, {4, 5, 6, 7}},
        {6, 0, {4, 5, -1, -1}},  // keys beyond the input rows give zero rows
        {8, 1, {4, 5, 6, 7}},    // W12 + 2 and W34 + 2
        {6, 1, {4, 5, -1, -1}},
        {5, 1, {4, -1, 4, -1}},  // row 5 zero, row 6 takes W12 itself
        {8, 2, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {4, 0, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        for (int row = 4; row < 8; ++row) {
            SCOPED_TRACE(testing::Message() << c.colors << " colours, mode " << c.mode << ", row " << row);
            EXPECT_EQ(nexlio::WhiteChannelInputRow(row, c.colors, c.mode, white), c.rows[row - 4]);
        }
    }
    // Key 0 is a valid input row, whereas the negative key must give a zero row and not be used as
    // an index.
    const std::array<int, 4> odd{0, INT32_MAX, -3, 1};
    EXPECT_EQ(nexlio::WhiteChannelInputRow(4, 8, 0, odd), 0);
    EXPECT_EQ(nexlio::WhiteChannelInputRow(6, 8, 0, odd), -1);
    EXPECT_EQ(nexlio::WhiteChannelInputRow(7, 8, 1, odd), -1);  // INT32_MAX + 2 does not wrap
}

}  // namespace
