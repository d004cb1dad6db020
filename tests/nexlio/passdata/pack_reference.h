// A slow reference of the row packers for the tests: every word computed dot by dot from the packers'
// rules, with no tables and nothing shared with the library's packers.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace reference {

struct Settings {
    int reverse = 0;
    int dpiMode = 0;
    int shift = 0;
    int blankColumns = 0;
};

struct Request {
    int headType = 0;
    int width = 0;
    int groupsMask = 1;
    int headPosition = 1;
    int highToLow = 0;
    Settings settings;
};

// The eight planes of a pass; a byte outside a plane reads as 0.
struct Planes {
    std::vector<uint8_t> plane[8];
    uint8_t At(int channel, int64_t index) const {
        const auto& p = plane[channel];
        return index >= 0 && index < static_cast<int64_t>(p.size()) ? p[index] : 0;
    }
};

enum class Outcome { Packed, NothingWritten, Refused };

struct Column {
    Outcome outcome = Outcome::Refused;
    // One entry per word of the head type's transfer column; empty: the word is not written.
    std::vector<std::optional<uint32_t>> words;
};

// Packs the column at `offset` (as the transfer stream passes it). `densityRow`: 23 bytes or null.
Column Pack(const Request& request, const Planes& planes, int64_t offset, const uint8_t* densityRow);

// Bytes of the head type's transfer column.
int BlockBytes(int headType);

// The width the transfer stream passes for a head type and pixel depth.
int StreamWidth(int headType, int colorBits);

}  // namespace reference
