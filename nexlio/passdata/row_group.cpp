// The row-group transpose of the pass builders: eight source rows in, one output byte per pass column out.
#include <algorithm>

#include "nexlio/passdata/pass_member.h"
#include "nexlio/passdata/pass_tables.h"

namespace nexlio {

namespace {

// Writes the four bytes of `word` to four consecutive pass columns.
inline void PutFour(uint8_t* out, int64_t stride, uint32_t word) {
    out[0] = static_cast<uint8_t>(word);
    out[stride] = static_cast<uint8_t>(word >> 8);
    out[2 * stride] = static_cast<uint8_t>(word >> 16);
    out[3 * stride] = static_cast<uint8_t>(word >> 24);
}

template <bool kReverse, bool kMasked>
void Transpose(const RowGroupRows& rows, const RowGroupShape& shape, uint8_t* out) {
    const BitTransposeTable& table = kReverse ? BitTransposeRev : BitTransposeFwd;
    const int64_t stride = shape.columnBytes;
    const int columns = shape.columns;
    // Source bytes whose eight pixels all fall inside the picture; only the byte after them is clipped.
    const int whole = std::min(columns / 8, shape.bytes);
    const uint8_t* s[8];
    const uint8_t* lead[8];
    const uint8_t* trail[8];
    for (int r = 0; r < 8; ++r) {
        s[r] = rows.source[r];
        lead[r] = rows.lead[r];
        trail[r] = rows.trail[r];
    }
    int col = 0;
    for (int n = 0; n < shape.bytes; ++n) {
        uint8_t v[8];
        for (int r = 0; r < 8; ++r) {
            uint8_t value = static_cast<uint8_t>(s[r][n] & rows.keep[r]);
            if constexpr (kMasked) value = static_cast<uint8_t>(value & lead[r][col] & trail[r][col]);
            v[r] = value;
        }
        if constexpr (kMasked) {
            if (++col == shape.maskBytes) col = 0;
        }
        if ((v[0] | v[1] | v[2] | v[3] | v[4] | v[5] | v[6] | v[7]) == 0) continue;
        // Forward: `low` holds pixels 0-3, `high` pixels 4-7. Reverse: `low` pixels 3-0, `high` 7-4.
        const uint32_t low = table[0][v[0]] | table[1][v[1]] | table[2][v[2]] | table[3][v[3]] |
                             table[4][v[4]] | table[5][v[5]] | table[6][v[6]] | table[7][v[7]];
        const uint32_t high = table[8][v[0]] | table[9][v[1]] | table[10][v[2]] | table[11][v[3]] |
                              table[12][v[4]] | table[13][v[5]] | table[14][v[6]] | table[15][v[7]];
        // First column of the eight that the byte's pixels land on, and the bytes in column order.
        const int64_t first = kReverse ? int64_t{columns} - 8 - 8 * int64_t{n} : 8 * int64_t{n};
        const uint32_t a = kReverse ? high : low;
        const uint32_t b = kReverse ? low : high;
        if (n < whole) {
            uint8_t* at = out + first * stride;
            PutFour(at, stride, a);
            PutFour(at + 4 * stride, stride, b);
            continue;
        }
        // The byte that holds the picture's last pixels: only columns 0 to columns - 1 are written.
        for (int j = 0; j < 8; ++j) {
            const int64_t column = first + j;
            if (column < 0 || column >= columns) continue;
            const uint32_t word = j < 4 ? a : b;
            out[column * stride] = static_cast<uint8_t>(word >> (8 * (j % 4)));
        }
    }
}

}  // namespace

void TransposeRowGroup(const RowGroupRows& rows, const RowGroupShape& shape, uint8_t* out) {
    if (shape.columns <= 0 || shape.bytes <= 0) return;
    if (shape.reverse) {
        shape.masked ? Transpose<true, true>(rows, shape, out) : Transpose<true, false>(rows, shape, out);
    } else {
        shape.masked ? Transpose<false, true>(rows, shape, out) : Transpose<false, false>(rows, shape, out);
    }
}

}  // namespace nexlio
