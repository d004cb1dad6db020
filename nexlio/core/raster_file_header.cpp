/*
 * Converts the 48-byte header between file bytes and fields, in the same word order both ways, so
 * a header read and written back is unchanged. The magic and the buffer size are not checked here;
 * the caller must supply 48 bytes.
 */
#include "nexlio/core/raster_file_header.h"

#include <cstdlib>

namespace nexlio {

namespace {

int32_t Word(const uint8_t* bytes, int index) {
    return static_cast<int32_t>(LoadLe32(bytes + 4 * index));
}

}  // namespace

RasterFileHeader RasterFileHeader::FromBytes(const uint8_t* bytes) {
    RasterFileHeader h;
    h.magic = Word(bytes, 0);
    h.xDpi = Word(bytes, 1);
    h.yDpi = Word(bytes, 2);
    h.bytesPerColourRow = Word(bytes, 3);
    h.lineCount = Word(bytes, 4);
    h.width = Word(bytes, 5);
    h.unused = Word(bytes, 6);
    h.colours = Word(bytes, 7);
    h.bitsPerPixel = Word(bytes, 8);
    h.unitDpi = Word(bytes, 9);
    h.vsdMode = Word(bytes, 10);
    for (int i = 0; i < 4; ++i) h.spotColour[i] = bytes[44 + i];
    return h;
}

void RasterFileHeader::ToBytes(uint8_t* bytes) const {
    // Position alone ties a field to its offset, so this order must match the indices in
    // FromBytes.
    const int32_t words[11] = {magic,  xDpi,    yDpi,         bytesPerColourRow, lineCount, width,
                               unused, colours, bitsPerPixel, unitDpi,           vsdMode};
    for (int i = 0; i < 11; ++i) StoreLe32(bytes + 4 * i, static_cast<uint32_t>(words[i]));
    for (int i = 0; i < 4; ++i) bytes[44 + i] = spotColour[i];
}

bool RasterFileHeader::IsTwoBitData() const {
    // 64-bit: the words come from files.
    int64_t packed = (static_cast<int64_t>(width) + 31) / 32 * 4;
    // Width 1000 packs to 128 bytes: a stored row of 256 gives true, one of 160 is exactly 32 off
    // and gives false.
    return std::llabs(static_cast<int64_t>(bytesPerColourRow) - packed) > 32;
}

}  // namespace nexlio
