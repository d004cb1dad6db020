// The 48-byte header of a raster file sent to the job port: twelve 32-bit little-endian words, named as
// the print-file reader of the device library names them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvane {

struct RasterFileHeader {
    static constexpr size_t kSize = 48;
    static constexpr int32_t kMagic = 0x5555;
    static constexpr int32_t kMagicNetwork = 0x5556;

    int32_t magic = 0;
    int32_t xDpi = 0;
    int32_t yDpi = 0;
    int32_t bytesPerColourRow = 0;
    int32_t lineCount = 0;
    int32_t width = 0;  // pixels per line
    int32_t unused = 0;
    int32_t colours = 0;
    int32_t bitsPerPixel = 0;
    int32_t unitDpi = 0;
    int32_t vsdMode = 0;
    uint8_t spotColour[4] = {};

    static RasterFileHeader FromBytes(const uint8_t* bytes) {
        auto word = [bytes](size_t at) {
            return static_cast<int32_t>(
                static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
                static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24);
        };
        RasterFileHeader h;
        int32_t* fields[] = {&h.magic,        &h.xDpi,    &h.yDpi,   &h.bytesPerColourRow,
                             &h.lineCount,    &h.width,   &h.unused, &h.colours,
                             &h.bitsPerPixel, &h.unitDpi, &h.vsdMode};
        for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) *fields[i] = word(4 * i);
        for (size_t i = 0; i < 4; ++i) h.spotColour[i] = bytes[44 + i];
        return h;
    }

    bool HasNetworkMagic() const { return magic == kMagic || magic == kMagicNetwork; }
};

}  // namespace zelvane
