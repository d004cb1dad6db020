// Helpers shared by the packer and transfer stream tests: planes filled with random dots, seen both as
// the reference's planes and as a PassPlaneTable, and a column compared against the reference.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "nexlio/passdata/pass_plane_table.h"
#include "nexlio/passdata/pass_row_pack.h"
#include "pack_reference.h"

namespace pack_test {

// Eight separate planes of one size, so that a read past a plane is seen by the address sanitizer.
struct TestPlanes {
    reference::Planes planes;
    nexlio::PassPlaneTable table;

    explicit TestPlanes(size_t planeBytes) {
        for (int c = 0; c < 8; ++c) planes.plane[c].assign(planeBytes, 0);
        Bind();
    }
    void Bind() {
        table.planeBytes = static_cast<int64_t>(planes.plane[0].size());
        for (int c = 0; c < 8; ++c) table.plane[c] = planes.plane[c].data();
    }
    // Random bytes; `density` of 1 to 8 sets about density/8 of the bits.
    void Randomise(uint32_t seed, int density = 4) {
        std::mt19937 rng(seed);
        for (int c = 0; c < 8; ++c) {
            for (auto& b : planes.plane[c]) {
                uint8_t v = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    if (static_cast<int>(rng() % 8) < density) v |= static_cast<uint8_t>(1u << bit);
                }
                b = v;
            }
        }
    }
};

inline reference::Request ToReference(const nexlio::PackRequest& r) {
    reference::Request q;
    q.headType = r.headType;
    q.width = r.width;
    q.groupsMask = r.groupsMask;
    q.headPosition = r.headPosition;
    q.highToLow = r.highToLow;
    q.settings.reverse = r.settings.reverse;
    q.settings.dpiMode = r.settings.dpiMode;
    q.settings.shift = r.settings.shift;
    q.settings.blankColumns = r.settings.blankColumns;
    return q;
}

inline std::string Describe(const nexlio::PackRequest& r, int64_t offset) {
    return "type " + std::to_string(r.headType) + " width " + std::to_string(r.width) + " mask " +
           std::to_string(r.groupsMask) + " hp " + std::to_string(r.headPosition) + " htl " +
           std::to_string(r.highToLow) + " reverse " + std::to_string(r.settings.reverse) + " dpi " +
           std::to_string(r.settings.dpiMode) + " shift " + std::to_string(r.settings.shift) + " blank " +
           std::to_string(r.settings.blankColumns) + " offset " + std::to_string(offset);
}

constexpr uint8_t kGuard = 0xA5;
constexpr int kGuardBytes = 64;

// Word `index` of a transfer column, read little-endian as the board reads it.
inline uint32_t WordAt(const uint8_t* bytes, int index) {
    const uint8_t* p = bytes + 4 * index;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace pack_test
