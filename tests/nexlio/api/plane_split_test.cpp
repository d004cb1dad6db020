#include "nexlio/api/plane_split.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using nexlio::PlaneSplitTables;
using nexlio::TrimTrailingZeros;

// The split by hand: the pixels (one-bit dots or two-bit units) are dealt out in turn, pixel k of a group
// of N bytes going to plane k mod N.
std::vector<uint8_t> NaiveSplit(const std::vector<uint8_t>& row, int planes, int kind) {
    const size_t groups = row.size() / planes;
    std::vector<uint8_t> out(groups * planes, 0);
    for (size_t g = 0; g < groups; ++g) {
        const uint8_t* in = &row[g * planes];
        for (int p = 0; p < planes; ++p) {
            unsigned value = 0;
            const int unitBits = kind;
            const int unitsPerByte = 8 / unitBits;
            for (int k = p; k < planes * unitsPerByte; k += planes) {
                const int byte = k / unitsPerByte;
                const int unit = k % unitsPerByte;
                const unsigned bits = (in[byte] >> (8 - unitBits * (unit + 1))) & ((1u << unitBits) - 1);
                value = value << unitBits | bits;
            }
            out[p * groups + g] = static_cast<uint8_t>(value);
        }
    }
    return out;
}

TEST(PlaneSplitTest, TablesMatchANaiveGather) {
    std::mt19937 random(11);
    std::vector<uint8_t> row(4096);
    for (auto& b : row) b = static_cast<uint8_t>(random());
    // Every byte value in every place of a group.
    for (size_t i = 0; i < 256 * 8; ++i) row[i] = static_cast<uint8_t>(i / 8 + i % 8 * 37);
    for (int kind : {1, 2}) {
        for (int planes : {2, 4, 8}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", planes " << planes);
            PlaneSplitTables tables;
            ASSERT_TRUE(tables.Build(planes, kind));
            std::vector<uint8_t> out(row.size(), 0xEE);
            tables.Split(row.data(), static_cast<int64_t>(row.size()), out.data());
            EXPECT_EQ(out, NaiveSplit(row, planes, kind));
        }
    }
}

TEST(PlaneSplitTest, KnownGroups) {
    struct Case {
        int planes;
        int kind;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    };
    const Case cases[] = {
        // Even dots to plane 0, odd dots to plane 1; the first byte fills the high nibble.
        {2, 1, {0xAA, 0x0F}, {0xF3, 0x03}},
        {2, 1, {0x80, 0x01}, {0x80, 0x01}},
        // Two-bit units 0 and 2 to plane 0, 1 and 3 to plane 1.
        {2, 2, {0x1B, 0x00}, {0x20, 0x70}},  // units 0,1,2,3
        // Eight planes of one bit: plane p takes bit p of every byte.
        {8, 1, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, {0xFE, 0, 0, 0, 0, 0, 0, 0x01}},
        // Eight planes of two bits: plane p takes pixels p, p + 8, p + 16, p + 24 of the group's 32, so
        // plane 0 unit 0 of bytes 0, 2, 4, 6 and plane 4 unit 0 of bytes 1, 3, 5, 7. Plane 1 took plane
        // 4's pixels 4, 12, 20 and 28, and plane 4 pixels 2, 10, 18 and 26.
        {8, 2, {0xC0, 0x40, 0x80, 0x00, 0x40, 0x00, 0xC0, 0x03}, {0xE7, 0, 0, 0, 0x40, 0, 0, 0x03}},
    };
    for (const auto& c : cases) {
        PlaneSplitTables tables;
        ASSERT_TRUE(tables.Build(c.planes, c.kind));
        std::vector<uint8_t> out(c.in.size());
        tables.Split(c.in.data(), static_cast<int64_t>(c.in.size()), out.data());
        EXPECT_EQ(out, c.out) << c.planes << "/" << c.kind;
    }
}

TEST(PlaneSplitTest, OnePlaneCopiesAndOtherFactorsAreRefused) {
    PlaneSplitTables tables;
    ASSERT_TRUE(tables.Build(1, 2));
    const std::vector<uint8_t> row = {1, 2, 3, 4, 5};
    std::vector<uint8_t> out(5);
    tables.Split(row.data(), 5, out.data());
    EXPECT_EQ(out, row);

    for (int planes : {0, 3, 16, -2}) {
        EXPECT_FALSE(tables.Build(planes, 1)) << planes;
        EXPECT_FALSE(tables.Ready());
    }
    EXPECT_FALSE(tables.Build(2, 3));
    EXPECT_FALSE(tables.Build(2, 0));
}

TEST(PlaneSplitTest, TrimTrailingZerosRoundsUpWithinTheRow) {
    struct Case {
        std::vector<uint8_t> row;
        int64_t expected;
    };
    std::vector<uint8_t> first(64, 0);
    first[0] = 1;
    std::vector<uint8_t> edge(64, 0);
    edge[63] = 0x80;
    std::vector<uint8_t> middle(64, 0);
    middle[17] = 4;
    std::vector<uint8_t> odd(21, 0);
    odd[20] = 1;
    std::vector<uint8_t> oddMiddle(21, 0);
    oddMiddle[9] = 1;
    const Case cases[] = {
        {std::vector<uint8_t>(64, 0), 0},
        {first, 8},  // ink only in the first byte is kept
        {edge, 64},  // ink in the last byte is kept
        {middle, 24},
        {odd, 21},  // never beyond the row
        {oddMiddle, 16},
        {{}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimTrailingZeros(c.row.data(), static_cast<int64_t>(c.row.size())), c.expected);
    }
}

}  // namespace
