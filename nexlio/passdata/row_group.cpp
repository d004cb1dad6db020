// The row-group transpose of the pass builders: eight source rows in, one output byte per pass column out.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "nexlio/passdata/conversion_kernel.h"
#include "nexlio/passdata/pass_member.h"
#include "nexlio/passdata/pass_tables.h"
#include "nexlio/passdata/row_group_kernels.h"

namespace nexlio {

namespace {

// Writes the four bytes of `word` to four consecutive pass columns.
inline void PutFour(uint8_t* out, int64_t stride, uint32_t word) {
    out[0] = static_cast<uint8_t>(word);
    out[stride] = static_cast<uint8_t>(word >> 8);
    out[2 * stride] = static_cast<uint8_t>(word >> 16);
    out[3 * stride] = static_cast<uint8_t>(word >> 24);
}

// Eight mask bytes from column `col` on, wrapping at the row's end, as one little-endian word.
inline uint64_t MaskWord(const uint8_t* row, int col, int rowBytes) {
    uint64_t word;
    if (col + 8 <= rowBytes) {
        std::memcpy(&word, row + col, 8);
        return word;
    }
    word = 0;
    for (int i = 0; i < 8; ++i) {
        word |= uint64_t{row[col]} << (8 * i);
        if (++col == rowBytes) col = 0;
    }
    return word;
}

// Transposes one source byte of each row (v[r], row r in bit 7 - r) into pass columns first to
// first + 7 (only those inside the picture when `clip`).
template <bool kReverse>
inline void PutByte(uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t v5, uint32_t v6,
                    uint32_t v7, int64_t first, int columns, int64_t stride, uint8_t* out, bool clip) {
    const BitTransposeTable& table = kReverse ? BitTransposeRev : BitTransposeFwd;
    // Forward: `low` holds pixels 0-3, `high` pixels 4-7. Reverse: `low` pixels 3-0, `high` 7-4.
    const uint32_t low = table[0][v0] | table[1][v1] | table[2][v2] | table[3][v3] | table[4][v4] |
                         table[5][v5] | table[6][v6] | table[7][v7];
    const uint32_t high = table[8][v0] | table[9][v1] | table[10][v2] | table[11][v3] | table[12][v4] |
                          table[13][v5] | table[14][v6] | table[15][v7];
    const uint32_t a = kReverse ? high : low;  // columns first to first + 3
    const uint32_t b = kReverse ? low : high;  // columns first + 4 to first + 7
    if (!clip) {
        uint8_t* at = out + first * stride;
        PutFour(at, stride, a);
        PutFour(at + 4 * stride, stride, b);
        return;
    }
    for (int j = 0; j < 8; ++j) {
        const int64_t column = first + j;
        if (column < 0 || column >= columns) continue;
        out[column * stride] = static_cast<uint8_t>((j < 4 ? a : b) >> (8 * (j % 4)));
    }
}

template <bool kReverse, RowGroupMode kMode>
void Transpose(const RowGroupRows& rows, const RowGroupShape& shape, uint8_t* out, int firstByte,
               int endByte) {
    constexpr bool kMasked = kMode == RowGroupMode::Masked;
    constexpr bool kMapped = kMode == RowGroupMode::Mapped;
    const int64_t stride = shape.columnBytes;
    const int columns = shape.columns;
    const int maskBytes = shape.maskBytes;
    // Source bytes whose eight pixels all fall inside the picture; only the byte after them is clipped.
    const int whole = std::min(columns / 8, shape.bytes);
    // First pass column of source byte n.
    auto firstColumn = [&](int64_t n) { return kReverse ? int64_t{columns} - 8 - 8 * n : 8 * n; };
    int col = firstByte % maskBytes;
    int n = firstByte;
    // Eight source bytes of each row at a time, read as one word per row.
    uint64_t keep[8];
    for (int r = 0; r < 8; ++r) keep[r] = 0x0101010101010101ull * rows.keep[r];
    const int blockEnd = std::min(endByte, whole);
    for (; n + 8 <= blockEnd; n += 8) {
        uint64_t w[8];
        uint64_t any = 0;
        for (int r = 0; r < 8; ++r) {
            std::memcpy(&w[r], rows.source[r] + n, 8);
            w[r] &= keep[r];
            if constexpr (kMasked) {
                w[r] &= MaskWord(rows.lead[r], col, maskBytes) & MaskWord(rows.trail[r], col, maskBytes);
            }
            if constexpr (kMapped) {
                // One look-up per byte: the map holds the thinned value of every byte value.
                uint64_t mapped = 0;
                for (int b = 0; b < 8; ++b)
                    mapped |= uint64_t{rows.map[r][(w[r] >> (8 * b)) & 0xFF]} << (8 * b);
                w[r] = mapped;
            }
            any |= w[r];
        }
        if constexpr (kMasked) col = (col + 8) % maskBytes;
        if (any == 0 && !shape.storeZeros) continue;
        for (int b = 0; b < 8; ++b) {
            const int shift = 8 * b;
            const uint32_t v0 = (w[0] >> shift) & 0xFF, v1 = (w[1] >> shift) & 0xFF,
                           v2 = (w[2] >> shift) & 0xFF, v3 = (w[3] >> shift) & 0xFF,
                           v4 = (w[4] >> shift) & 0xFF, v5 = (w[5] >> shift) & 0xFF,
                           v6 = (w[6] >> shift) & 0xFF, v7 = (w[7] >> shift) & 0xFF;
            if ((v0 | v1 | v2 | v3 | v4 | v5 | v6 | v7) == 0 && !shape.storeZeros) continue;
            PutByte<kReverse>(v0, v1, v2, v3, v4, v5, v6, v7, firstColumn(n + b), columns, stride, out,
                              false);
        }
    }
    for (; n < endByte; ++n) {
        uint32_t v[8];
        uint32_t all = 0;
        for (int r = 0; r < 8; ++r) {
            uint32_t value = rows.source[r][n] & rows.keep[r];
            if constexpr (kMasked) value &= rows.lead[r][col] & rows.trail[r][col];
            if constexpr (kMapped) value = rows.map[r][value];
            v[r] = value;
            all |= value;
        }
        if constexpr (kMasked) {
            if (++col == maskBytes) col = 0;
        }
        if (all != 0 || shape.storeZeros) {
            PutByte<kReverse>(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], firstColumn(n), columns, stride,
                              out, n >= whole);
        }
    }
}

}  // namespace

void TransposeRowGroup(const RowGroupJob& group, const RowGroupShape& shape, int firstByte, int endByte) {
    firstByte = std::max(firstByte, 0);
    endByte = std::min(endByte, shape.bytes);
    if (shape.columns <= 0 || firstByte >= endByte || shape.maskBytes < 1) return;
    const RowGroupRows& rows = group.rows;
    uint8_t* out = group.out;
    using M = RowGroupMode;
    switch (group.mode) {
        case M::Plain:
            return shape.reverse ? Transpose<true, M::Plain>(rows, shape, out, firstByte, endByte)
                                 : Transpose<false, M::Plain>(rows, shape, out, firstByte, endByte);
        case M::Masked:
            return shape.reverse ? Transpose<true, M::Masked>(rows, shape, out, firstByte, endByte)
                                 : Transpose<false, M::Masked>(rows, shape, out, firstByte, endByte);
        case M::Mapped:
            return shape.reverse ? Transpose<true, M::Mapped>(rows, shape, out, firstByte, endByte)
                                 : Transpose<false, M::Mapped>(rows, shape, out, firstByte, endByte);
    }
}

namespace {
std::atomic<int64_t> gPartBytes{256 * 1024};
}  // namespace

int64_t RowGroupPartBytes() {
    return gPartBytes.load(std::memory_order_relaxed);
}

void SetRowGroupPartBytes(int64_t bytes) {
    gPartBytes.store(std::max<int64_t>(bytes, 1), std::memory_order_relaxed);
}

void TransposeRowGroups(const RowGroupJob* jobs, int count, const RowGroupShape& shape) {
    TransposeRowGroups(jobs, count, shape, 0, shape.bytes);
}

void TransposeRowGroups(const RowGroupJob* jobs, int count, const RowGroupShape& shape, int firstByte,
                        int endByte) {
    // About 64 KB of output per strip: every group's byte of each column of the strip.
    const int64_t strip = std::clamp<int64_t>(8192 / std::max<int64_t>(shape.columnBytes, 1), 8, 1024);
    endByte = std::min(endByte, shape.bytes);
    firstByte = std::max(firstByte, 0);
    if (shape.columns <= 0 || firstByte >= endByte || shape.maskBytes < 1 || count <= 0) return;
    switch (CurrentConversionKernel()) {
        case ConversionKernel::Gfni:
            return TransposeRowGroupsGfni(jobs, count, shape, firstByte, endByte);
        case ConversionKernel::Avx2:
            return TransposeRowGroupsAvx2(jobs, count, shape, firstByte, endByte);
        case ConversionKernel::Portable:
            return TransposeRowGroupsPortable(jobs, count, shape, firstByte, endByte);
        case ConversionKernel::Scalar:
            break;
    }
    for (int64_t first = firstByte; first < endByte; first += strip) {
        const int end = static_cast<int>(std::min<int64_t>(first + strip, endByte));
        for (int g = 0; g < count; ++g) TransposeRowGroup(jobs[g], shape, static_cast<int>(first), end);
    }
}

}  // namespace nexlio
