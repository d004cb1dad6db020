// The fused row-group transpose, shared by the vector kernels. A strip of 16 source bytes (128 pixels)
// of up to 64 row groups is transposed into a small block that stays in the L1 cache, laid out column by
// column; then each pass column takes the bytes of consecutive groups (which lie next to each other in
// the column) in one copy, instead of one byte store per group and column.
//
// Include only from a kernel's .cpp after defining NEXLIO_KERNEL_TARGET (the function attribute that
// names the instruction set). The kernel is a struct with
//   static void Pixels(const uint8_t rows[8][16], uint8_t* block, int stride)
// which writes pixel q (0 to 127) of the strip, row 0 in bit 7, to block[q * stride]. Everything here
// has internal linkage, so that code built for one instruction set never stands in for another's.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "nexlio/passdata/pass_member.h"

namespace nexlio {
namespace {

constexpr int kStripBytes = 16;
constexpr int kStripPixels = 8 * kStripBytes;
constexpr int kBlockGroups = 64;

#if defined(__x86_64__)
// The strip's 16 source bytes of the eight rows as eight vectors of two source bytes (2i and 2i + 1),
// one per 8-byte half: row r in byte r, or in byte 7 - r when `kRowZeroLast`.
template <bool kRowZeroLast>
NEXLIO_KERNEL_TARGET inline void SourceBytePairs(const uint8_t rows[8][16], __m128i pairs[8]) {
    __m128i r[8];
    for (int i = 0; i < 8; ++i) {
        r[kRowZeroLast ? 7 - i : i] = _mm_load_si128(reinterpret_cast<const __m128i*>(rows[i]));
    }
    const __m128i a01l = _mm_unpacklo_epi8(r[0], r[1]), a01h = _mm_unpackhi_epi8(r[0], r[1]);
    const __m128i a23l = _mm_unpacklo_epi8(r[2], r[3]), a23h = _mm_unpackhi_epi8(r[2], r[3]);
    const __m128i a45l = _mm_unpacklo_epi8(r[4], r[5]), a45h = _mm_unpackhi_epi8(r[4], r[5]);
    const __m128i a67l = _mm_unpacklo_epi8(r[6], r[7]), a67h = _mm_unpackhi_epi8(r[6], r[7]);
    const __m128i b[4] = {_mm_unpacklo_epi16(a01l, a23l), _mm_unpackhi_epi16(a01l, a23l),
                          _mm_unpacklo_epi16(a01h, a23h), _mm_unpackhi_epi16(a01h, a23h)};
    const __m128i c[4] = {_mm_unpacklo_epi16(a45l, a67l), _mm_unpackhi_epi16(a45l, a67l),
                          _mm_unpacklo_epi16(a45h, a67h), _mm_unpackhi_epi16(a45h, a67h)};
    for (int i = 0; i < 4; ++i) {
        pairs[2 * i] = _mm_unpacklo_epi32(b[i], c[i]);
        pairs[2 * i + 1] = _mm_unpackhi_epi32(b[i], c[i]);
    }
}
#endif

// The strip's source bytes [n, end) of the group's rows with ink thinning, masks or map applied; bytes
// past `end` read as zero.
NEXLIO_KERNEL_TARGET inline bool StripRows(const RowGroupJob& group, const RowGroupShape& shape, int n,
                                           int end, uint8_t rows[8][16]) {
    const RowGroupRows& r = group.rows;
    const int count = end - n < kStripBytes ? end - n : kStripBytes;
    uint8_t any = 0;
    for (int row = 0; row < 8; ++row) {
        uint8_t* to = rows[row];
        if (count == kStripBytes) {
            std::memcpy(to, r.source[row] + n, kStripBytes);
        } else {
            std::memset(to, 0, kStripBytes);
            std::memcpy(to, r.source[row] + n, static_cast<size_t>(count));
        }
        const uint8_t keep = r.keep[row];
        switch (group.mode) {
            case RowGroupMode::Plain:
                for (int b = 0; b < kStripBytes; ++b) to[b] &= keep;
                break;
            case RowGroupMode::Masked: {
                int col = n % shape.maskBytes;
                for (int b = 0; b < count; ++b) {
                    to[b] &= keep & r.lead[row][col] & r.trail[row][col];
                    if (++col == shape.maskBytes) col = 0;
                }
                break;
            }
            case RowGroupMode::Mapped:
                for (int b = 0; b < count; ++b) to[b] = r.map[row][to[b] & keep];
                break;
        }
        for (int b = 0; b < kStripBytes; ++b) any |= to[b];
    }
    return any != 0;
}

// Groups [0, count) of one block over source bytes [n, end): transposes them into the block, then copies
// each column's runs of consecutive groups into the planes.
template <class Kernel>
NEXLIO_KERNEL_TARGET inline void FusedBlock(const RowGroupJob* jobs, int count, const RowGroupShape& shape,
                                            int n, int end, uint8_t* block) {
    alignas(16) uint8_t rows[8][16];
    bool any = false;
    for (int g = 0; g < count; ++g) {
        if (StripRows(jobs[g], shape, n, end, rows)) {
            Kernel::Pixels(rows, block + g, count);
            any = true;
        } else {
            for (int q = 0; q < kStripPixels; ++q) block[q * count + g] = 0;
        }
    }
    // The planes are cleared before a pass: a strip without a dot leaves them as they are.
    if (!any) return;
    const int64_t stride = shape.columnBytes;
    const int pixels = 8 * (end - n);
    for (int g = 0; g < count;) {
        int run = 1;
        while (g + run < count && jobs[g + run].out == jobs[g].out + run) ++run;
        uint8_t* out = jobs[g].out;
        for (int q = 0; q < pixels; ++q) {
            const int64_t pixel = 8 * int64_t{n} + q;
            const int64_t column = shape.reverse ? shape.columns - 1 - pixel : pixel;
            if (column < 0 || column >= shape.columns) continue;
            std::memcpy(out + column * stride, block + q * count + g, static_cast<size_t>(run));
        }
        g += run;
    }
}

template <class Kernel>
NEXLIO_KERNEL_TARGET inline void FusedTranspose(const RowGroupJob* jobs, int count,
                                                const RowGroupShape& shape, int firstByte, int endByte) {
    alignas(16) uint8_t block[kStripPixels * kBlockGroups];
    for (int n = firstByte; n < endByte; n += kStripBytes) {
        const int end = endByte - n < kStripBytes ? endByte : n + kStripBytes;
        for (int g = 0; g < count; g += kBlockGroups) {
            FusedBlock<Kernel>(jobs + g, count - g < kBlockGroups ? count - g : kBlockGroups, shape, n, end,
                               block);
        }
    }
}

}  // namespace
}  // namespace nexlio
