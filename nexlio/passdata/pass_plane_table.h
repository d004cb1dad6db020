// PassPlaneTable: one built pass as its readers see it (the transfer stream, the print-pass engine): the
// start of each colour channel's plane, and the plane size, so that every reader stays inside the planes.
#pragma once

#include <array>
#include <cstdint>

namespace nexlio {

inline constexpr int kColorChannels = 8;

struct PassPlaneTable {
    std::array<uint8_t*, kColorChannels> plane{};
    // Bytes of each plane; a reader treats bytes past it as blank.
    int64_t planeBytes = 0;
};

}  // namespace nexlio
