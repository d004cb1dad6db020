/*
 * Checks the bit transpose and bit count tables against slow loops: eight source bytes are turned
 * into pixel columns through table lookups, and each resulting byte must match one built pixel by
 * pixel.
 */
#include "nexlio/passdata/pass_tables.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>

namespace {

using namespace nexlio;

bool Pixel(uint8_t byte, int p) {
    return (byte >> (7 - p)) & 1;
}

// Byte j of the output: rows 0 to 7 (source bytes) of pixel column j, row 0 in bit 7.
uint8_t NaiveColumn(const uint8_t (&rows)[8], int pixel) {
    uint8_t out = 0;
    for (int r = 0; r < 8; ++r) {
        if (Pixel(rows[r], pixel)) out |= static_cast<uint8_t>(0x80 >> r);
    }
    return out;
}

uint8_t ByteOf(uint32_t word, int m) {
    return static_cast<uint8_t>(word >> (8 * m));
}

TEST(PassTablesTest, TransposesMatchANaiveBitTranspose) {
    std::mt19937 random(3);
    for (int trial = 0; trial < 2000; ++trial) {
        uint8_t rows[8];
        for (uint8_t& row : rows) row = static_cast<uint8_t>(random());
        uint32_t fwdLow = 0, fwdHigh = 0, revLow = 0, revHigh = 0;
        for (int k = 0; k < 8; ++k) {
            // Each lookup gives a 32-bit word with one row's bits for four pixel columns, one byte
            // a column. Rows own different bits, so OR joins the eight lookups; tables 0 to 7
            // cover one half of the pixels, 8 to 15 the other.
            fwdLow |= BitTransposeFwd[k][rows[k]];
            fwdHigh |= BitTransposeFwd[8 + k][rows[k]];
            revLow |= BitTransposeRev[k][rows[k]];
            revHigh |= BitTransposeRev[8 + k][rows[k]];
        }
        for (int m = 0; m < 4; ++m) {
            ASSERT_EQ(ByteOf(fwdLow, m), NaiveColumn(rows, m));
            ASSERT_EQ(ByteOf(fwdHigh, m), NaiveColumn(rows, 4 + m));
            // Reverse builders write pixels in descending order.
            ASSERT_EQ(ByteOf(revLow, m), NaiveColumn(rows, 3 - m));
            ASSERT_EQ(ByteOf(revHigh, m), NaiveColumn(rows, 7 - m));
        }
    }
}

TEST(PassTablesTest, KnownEntriesAndBitCounts) {
    EXPECT_EQ(BitTransposeFwd[0][0x80], 0x80u);
    // 0x08 is pixel 4, the first column of the high half, so row 0 lands in bit 7 of byte 0.
    EXPECT_EQ(BitTransposeFwd[8][0x08], 0x80u);
    EXPECT_EQ(BitTransposeRev[0][0x10], 0x80u);
    EXPECT_EQ(BitTransposeRev[15][0x01], 0x01u);
    for (int t = 0; t < 16; ++t) {
        // A full source byte sets the row's bit in all four columns: t = 9 is row 1 and gives
        // 0x40404040.
        EXPECT_EQ(BitTransposeFwd[t][255], 0x01010101u << (7 - t % 8));
        EXPECT_EQ(BitTransposeRev[t][255], 0x01010101u << (7 - t % 8));
    }
    for (int b = 0; b < 256; ++b) EXPECT_EQ(BitCountTable[b], std::popcount(static_cast<unsigned>(b)));
}

}  // namespace
