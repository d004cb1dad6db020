// Writes raster files in the format the job port reads: the 48-byte header and the lines of all colour
// rows one after another.
#pragma once

#include <cstdint>
#include <vector>

#include "zelvane/raster/raster_file_header.h"

namespace testing_support {

inline std::vector<uint8_t> RasterHeaderBytes(const zelvane::RasterFileHeader& h) {
    std::vector<uint8_t> bytes(zelvane::RasterFileHeader::kSize, 0);
    const int32_t fields[] = {h.magic,  h.xDpi,    h.yDpi,         h.bytesPerColourRow, h.lineCount, h.width,
                              h.unused, h.colours, h.bitsPerPixel, h.unitDpi,           h.vsdMode};
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
        for (size_t b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<uint8_t>(static_cast<uint32_t>(fields[i]) >> (8 * b));
    for (size_t i = 0; i < 4; ++i) bytes[44 + i] = h.spotColour[i];
    return bytes;
}

// A header of one-bit pixels at 360 x 360 dpi whose rows are the packed rows of the width.
inline zelvane::RasterFileHeader RasterHeader(int colours, int width, int lines) {
    zelvane::RasterFileHeader h;
    h.magic = zelvane::RasterFileHeader::kMagic;
    h.xDpi = 360;
    h.yDpi = 360;
    h.bytesPerColourRow = (width + 31) / 32 * 4;
    h.lineCount = lines;
    h.width = width;
    h.colours = colours;
    h.bitsPerPixel = 1;
    h.vsdMode = 1;
    return h;
}

// One line of the body: every colour row filled with bytes that differ by line, colour and place, with
// blank lines among them.
inline std::vector<uint8_t> RasterLine(const zelvane::RasterFileHeader& h, int line) {
    std::vector<uint8_t> bytes(static_cast<size_t>(h.colours) * static_cast<size_t>(h.bytesPerColourRow), 0);
    if ((line / 10) % 3 == 1) return bytes;
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((line * 7 + static_cast<int>(i) * 13) | 0x81);
    return bytes;
}

// The header and the first `lines` lines of the body (all of them when negative).
inline std::vector<uint8_t> RasterFile(const zelvane::RasterFileHeader& h, int lines = -1) {
    std::vector<uint8_t> bytes = RasterHeaderBytes(h);
    const int count = lines < 0 ? h.lineCount : lines;
    for (int line = 0; line < count; ++line) {
        const auto row = RasterLine(h, line);
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    return bytes;
}

}  // namespace testing_support
