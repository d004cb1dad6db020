/*
 * Builds the shared lookup tables during compilation from two constexpr functions. A caller can OR
 * the words of eight source bytes, one for each t % 8, since each sets a different bit of the
 * output bytes.
 */
#include "nexlio/passdata/pass_tables.h"

#include <cstddef>

namespace nexlio {

namespace {

constexpr BitTransposeTable MakeTranspose(bool reverse) {
    BitTransposeTable table{};
    for (int t = 0; t < 16; ++t) {
        const int row = t % 8;
        const int half = t / 8;  // 0: pixels 0 to 3, 1: pixels 4 to 7
        for (int b = 0; b < 256; ++b) {
            uint32_t word = 0;
            for (int m = 0; m < 4; ++m) {
                const int pixel = reverse ? 4 * half + 3 - m : 4 * half + m;
                // With t = 9 and b = 0x08, pixel 4 is set and row is 1: forward finds it at m = 0
                // and gives 0x00000040, reverse at m = 3 and gives 0x40000000.
                if ((b >> (7 - pixel)) & 1) word |= uint32_t{0x80u >> row} << (8 * m);
            }
            table[static_cast<std::size_t>(t)][static_cast<std::size_t>(b)] = word;
        }
    }
    return table;
}

constexpr std::array<uint8_t, 256> MakeBitCount() {
    std::array<uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        int n = 0;
        for (int v = b; v != 0; v >>= 1) n += v & 1;
        table[static_cast<std::size_t>(b)] = static_cast<uint8_t>(n);
    }
    return table;
}

}  // namespace

// Built at compile time: constant, shared by every thread, nothing to initialise at run time.
constinit const BitTransposeTable BitTransposeFwd = MakeTranspose(false);
constinit const BitTransposeTable BitTransposeRev = MakeTranspose(true);
constinit const std::array<uint8_t, 256> BitCountTable = MakeBitCount();

}  // namespace nexlio
