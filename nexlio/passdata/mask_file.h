// The ".non" mask files: a 48-byte header (`MaskFileHeader`) and rows of mask bits, MSB first. Shipped
// data, so everything in them is checked before it sizes or fills a buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nexlio {

// The fields of the header that are read; the rest is not used.
struct MaskFileHeader {
    static constexpr int kSize = 48;
    static constexpr int kRowBytesOffset = 12;
    static constexpr int kRowCountOffset = 16;
    int32_t rowBytes = 0;
    int32_t rowCount = 0;
};

struct MaskFile {
    MaskFileHeader header;
    std::vector<uint8_t> rows;  // rowCount rows of rowBytes bytes
};

// Limits of a sound mask file.
struct MaskFileLimits {
    int32_t maxRowBytes = 8192;
    int32_t maxRows = 8192;
};

// Reads a mask file, opened read-only. Nothing when the file is missing, unreadable, its header has a
// field below 1 or past the limits, or it is shorter than the header says (trailing bytes are ignored).
std::optional<MaskFile> ReadMaskFile(const std::string& path, const MaskFileLimits& limits = {});

}  // namespace nexlio
