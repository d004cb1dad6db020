// The constant bit tables that every pass builder shares: the transposes that turn eight source bytes
// (eight nozzle rows of eight pixels) into eight pixel columns, and the set-bit count of a byte.
#pragma once

#include <array>
#include <cstdint>

namespace nexlio {

// [t][b]: a word of four bytes in little-endian order. Byte m of [t][b] is the bit 0x80 >> (t % 8) when
// the pixel that the table assigns to byte m of b is set (pixel p of a byte is its bit 7 - p):
// forward t < 8 pixel m, t >= 8 pixel 4 + m; reverse t < 8 pixel 3 - m, t >= 8 pixel 7 - m.
using BitTransposeTable = std::array<std::array<uint32_t, 256>, 16>;

extern const BitTransposeTable BitTransposeFwd;
extern const BitTransposeTable BitTransposeRev;
extern const std::array<uint8_t, 256> BitCountTable;

}  // namespace nexlio
