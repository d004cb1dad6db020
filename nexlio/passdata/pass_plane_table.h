// PassPlaneTable: one built pass as its readers see it, the start of each of the eight colour planes.
// The plane size travels with the starts so that every reader can stay inside the planes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nexlio {

struct PassPlaneTable {
    static constexpr int kPlanes = 8;
    uint8_t* plane[kPlanes] = {};
    // Bytes of each plane; a reader treats bytes beyond it as blank.
    size_t planeBytes = 0;
};

}  // namespace nexlio
