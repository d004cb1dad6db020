// Reading the rows of a `.non` mask file: a 48-byte little-endian header (bytes per row at offset 12,
// row count at offset 16), then the rows one after the other. The file is opened read-only and its
// header is checked against the file's length before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nexlio {

struct MaskFileRows {
    int rowBytes = 0;
    int rowCount = 0;
    std::vector<uint8_t> rows;  // rowCount x rowBytes bytes
};

enum class MaskFileResult {
    Read,
    Missing,     // no such file
    Unreadable,  // it cannot be opened or read
    BadHeader,   // shorter than its header, or sizes of 0, negative or beyond the file
    TooLarge,    // the rows exceed the caller's limit
};

constexpr int kMaskFileHeaderBytes = 48;

// Reads the rows of the mask file at `path`, at most `maxRowBytes` bytes of rows. Bytes after the last
// row are ignored. On any result but Read, `out` is left empty.
MaskFileResult ReadMaskFileRows(const std::string& path, size_t maxRowBytes, MaskFileRows* out);

}  // namespace nexlio
