// RasterFileHeader: the 48-byte header of raster files (print files, adjustment pictures, cut-mark files
// and network raster jobs), twelve 32-bit little-endian words, and the magic tests of its readers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nexlio {

struct RasterFileHeader {
    static constexpr size_t kSize = 48;

    static constexpr int32_t kMagic = 0x5555;          // every reader
    static constexpr int32_t kMagicShort = 0x1111;     // the print-file reader's detection
    static constexpr int32_t kMagicLong = 0x11111111;  // the file prints and the type-1 parameter read
    static constexpr int32_t kMagicNetwork = 0x5556;   // the network job reader

    int32_t magic = 0;
    int32_t xDpi = 0;
    int32_t yDpi = 0;
    int32_t bytesPerColourRow = 0;
    int32_t lineCount = 0;
    int32_t width = 0;  // pixels per line
    int32_t unused = 0;
    int32_t colours = 0;         // 1 to 8
    int32_t bitsPerPixel = 0;    // as stored
    int32_t unitDpi = 0;         // unit of a stream's page commands
    int32_t vsdMode = 0;         // dot-size mode 1 to 3
    uint8_t spotColour[4] = {};  // bits 0-1 mode, bit 2 flag, bits 4-7 value

    static RasterFileHeader FromBytes(const uint8_t* bytes);
    void ToBytes(uint8_t* bytes) const;

    // Two-bit pixels when the stored row is more than 32 bytes off the packed one-bit row of the width.
    bool IsTwoBitData() const;

    static int SpotMode(uint8_t setting) { return setting & 0x3; }
    static bool SpotFlag(uint8_t setting) { return (setting & 0x4) != 0; }
    static int SpotValue(uint8_t setting) { return setting >> 4; }
};

// Each reader accepts its own pair of magics.
inline bool IsReaderMagic(int32_t magic) {
    return magic == RasterFileHeader::kMagic || magic == RasterFileHeader::kMagicShort;
}
inline bool IsFilePrintMagic(int32_t magic) {
    return magic == RasterFileHeader::kMagic || magic == RasterFileHeader::kMagicLong;
}
inline bool IsNetworkMagic(int32_t magic) {
    return magic == RasterFileHeader::kMagic || magic == RasterFileHeader::kMagicNetwork;
}

// Little-endian words of the file formats.
inline uint32_t LoadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t LoadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void StoreLe32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace nexlio
