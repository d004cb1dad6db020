/*
 * Checks the 48-byte raster header three ways: its byte layout, the magics each reader accepts,
 * and how a row is judged one-bit or two-bit. The layout test looks at single bytes of ToBytes
 * output before FromBytes reads the same buffer, so a mistake mirrored in both directions still
 * shows. The other two tests walk case tables and need no buffer.
 */
#include "nexlio/core/raster_file_header.h"

#include <gtest/gtest.h>

namespace {

using nexlio::RasterFileHeader;

TEST(RasterFileHeaderTest, LittleEndianWordsAtTheirOffsets) {
    RasterFileHeader h;
    h.magic = 0x5555;
    h.xDpi = 720;
    h.yDpi = 1440;
    h.bytesPerColourRow = 252;
    // Four different bytes expose the order: 0x04 must land at offset 16 and 0x01 at 19.
    h.lineCount = 0x01020304;
    h.width = 2000;
    h.colours = 4;
    h.bitsPerPixel = 2;
    h.unitDpi = 360;
    h.vsdMode = 3;
    h.spotColour[0] = 0x51;  // value 5, mode 1
    h.spotColour[3] = 0x06;  // flag, mode 2
    uint8_t bytes[48];
    h.ToBytes(bytes);
    EXPECT_EQ(bytes[0], 0x55);
    EXPECT_EQ(bytes[1], 0x55);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[4], 720 & 0xFF);
    EXPECT_EQ(bytes[5], 720 >> 8);
    EXPECT_EQ(bytes[16], 0x04);
    EXPECT_EQ(bytes[19], 0x01);
    EXPECT_EQ(bytes[28], 4);
    EXPECT_EQ(bytes[40], 3);
    EXPECT_EQ(bytes[44], 0x51);
    EXPECT_EQ(bytes[47], 0x06);

    RasterFileHeader back = RasterFileHeader::FromBytes(bytes);
    EXPECT_EQ(back.yDpi, 1440);
    EXPECT_EQ(back.lineCount, 0x01020304);
    EXPECT_EQ(back.unitDpi, 360);
    // 0x51 holds 5 in its high nibble and 1 in the low bits; 0x06 is mode 2 plus the 4 that sets
    // the flag.
    EXPECT_EQ(RasterFileHeader::SpotMode(back.spotColour[0]), 1);
    EXPECT_EQ(RasterFileHeader::SpotValue(back.spotColour[0]), 5);
    EXPECT_FALSE(RasterFileHeader::SpotFlag(back.spotColour[0]));
    EXPECT_EQ(RasterFileHeader::SpotMode(back.spotColour[3]), 2);
    EXPECT_TRUE(RasterFileHeader::SpotFlag(back.spotColour[3]));
}

// Each reader has its own pair of magics.
TEST(RasterFileHeaderTest, MagicsPerReader) {
    struct Case {
        int32_t magic;
        bool reader, filePrint, network;
    } cases[] = {
        {0x5555, true, true, true},   {0x1111, true, false, false}, {0x11111111, false, true, false},
        {0x5556, false, false, true}, {0, false, false, false},     {0x55555555, false, false, false},
    };
    // 0x1111 and 0x11111111 belong to different readers and 0x55555555 to none, so the comparison
    // must use all 32 bits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic);
        EXPECT_EQ(nexlio::IsReaderMagic(c.magic), c.reader);
        EXPECT_EQ(nexlio::IsFilePrintMagic(c.magic), c.filePrint);
        EXPECT_EQ(nexlio::IsNetworkMagic(c.magic), c.network);
    }
}

// Width 2000 needs 250 bytes, padded to 252. A row within 32 bytes of that, either way, counts as
// one-bit.
TEST(RasterFileHeaderTest, TwoBitRule) {
    struct Case {
        int32_t width, rowBytes;
        bool twoBit;
    } cases[] = {
        {2000, 252, false},       // packed one-bit row
        {2000, 252 + 32, false},  // 32 over: still one bit
        {2000, 252 + 33, true},   // 33 over
        {2000, 504, true},        // doubled
        {2000, 252 - 33, true},   // short by more than 32
        {INT32_MAX, 0, true},     // words from a file: no overflow
        {INT32_MIN, INT32_MAX, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.rowBytes);
        RasterFileHeader h;
        h.width = c.width;
        h.bytesPerColourRow = c.rowBytes;
        EXPECT_EQ(h.IsTwoBitData(), c.twoBit);
    }
}

}  // namespace
