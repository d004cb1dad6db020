#include "nexlio/passdata/map_words_to_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using nexlio::MapWordsToBytesHigh;
using nexlio::MapWordsToBytesLow;

// Dot k of the word made of bytes b0 (dots 0 to 3) and b1 (dots 4 to 7), each byte's dot 0 in bits 7-6;
// output bit 7 - k takes the chosen bit of dot k.
uint8_t Naive(uint8_t b0, uint8_t b1, int bitInPair) {
    uint8_t out = 0;
    for (int k = 0; k < 8; ++k) {
        uint8_t byte = k < 4 ? b0 : b1;
        int d = k % 4;
        if ((byte >> (6 - 2 * d + bitInPair)) & 1) out |= static_cast<uint8_t>(0x80 >> k);
    }
    return out;
}

TEST(MapWordsToBytes, Examples) {
    const uint8_t ones[2] = {0xFF, 0xFF};
    const uint8_t fives[2] = {0x55, 0x55};
    uint8_t out = 0;
    EXPECT_EQ(MapWordsToBytesLow(ones, 2, &out), 1);
    EXPECT_EQ(out, 0xFF);
    EXPECT_EQ(MapWordsToBytesHigh(ones, 2, &out), 1);
    EXPECT_EQ(out, 0xFF);
    EXPECT_EQ(MapWordsToBytesLow(fives, 2, &out), 1);
    EXPECT_EQ(out, 0xFF);
    EXPECT_EQ(MapWordsToBytesHigh(fives, 2, &out), 1);
    EXPECT_EQ(out, 0x00);
    // Dot 0 high (bit 7 of byte 0) and dot 7 low (bit 0 of byte 1).
    const uint8_t ends[2] = {0x80, 0x01};
    EXPECT_EQ(MapWordsToBytesHigh(ends, 2, &out), 1);
    EXPECT_EQ(out, 0x80);
    EXPECT_EQ(MapWordsToBytesLow(ends, 2, &out), 1);
    EXPECT_EQ(out, 0x01);
}

TEST(MapWordsToBytes, OddOrNegativeCountsWriteNothing) {
    const uint8_t source[3] = {1, 2, 3};
    uint8_t out[2] = {0xCC, 0xCC};
    EXPECT_EQ(MapWordsToBytesLow(source, 3, out), 0);
    EXPECT_EQ(MapWordsToBytesHigh(source, 1, out), 0);
    EXPECT_EQ(MapWordsToBytesHigh(source, -2, out), 0);
    EXPECT_EQ(out[0], 0xCC);
    EXPECT_EQ(MapWordsToBytesLow(source, 0, out), 1);
    EXPECT_EQ(out[0], 0xCC);
}

TEST(MapWordsToBytes, EveryWordMatchesTheBitRule) {
    std::vector<uint8_t> source(2 * 65536);
    for (int w = 0; w < 65536; ++w) {
        source[2 * w] = static_cast<uint8_t>(w & 0xFF);
        source[2 * w + 1] = static_cast<uint8_t>(w >> 8);
    }
    std::vector<uint8_t> low(65536 + 1, 0xCC), high(65536 + 1, 0xCC);
    ASSERT_EQ(MapWordsToBytesLow(source.data(), static_cast<int>(source.size()), low.data()), 1);
    ASSERT_EQ(MapWordsToBytesHigh(source.data(), static_cast<int>(source.size()), high.data()), 1);
    for (int w = 0; w < 65536; ++w) {
        ASSERT_EQ(low[w], Naive(source[2 * w], source[2 * w + 1], 0)) << w;
        ASSERT_EQ(high[w], Naive(source[2 * w], source[2 * w + 1], 1)) << w;
    }
    EXPECT_EQ(low[65536], 0xCC);
    EXPECT_EQ(high[65536], 0xCC);
}

// Every count up to a few vector blocks and beyond, so that each split between whole blocks and the tail
// is met: exactly byteCount / 2 bytes written, each by the bit rule.
TEST(MapWordsToBytes, EveryCountWritesExactlyItsBytes) {
    std::mt19937 random(7);
    std::vector<uint8_t> source(2 * 80);
    for (uint8_t& b : source) b = static_cast<uint8_t>(random());
    for (int count = 0; count <= static_cast<int>(source.size()); count += 2) {
        for (int bit : {0, 1}) {
            std::vector<uint8_t> out(static_cast<size_t>(count / 2 + 1), 0xCC);
            const int done = bit == 0 ? MapWordsToBytesLow(source.data(), count, out.data())
                                      : MapWordsToBytesHigh(source.data(), count, out.data());
            ASSERT_EQ(done, 1) << count;
            for (int w = 0; w < count / 2; ++w) {
                ASSERT_EQ(out[w], Naive(source[2 * w], source[2 * w + 1], bit)) << count << " " << w;
            }
            EXPECT_EQ(out[count / 2], 0xCC) << count;
        }
    }
}

}  // namespace
