// The fused row-group transpose, shared by the vector kernels (x86-64 only). Sixteen row groups at a time
// over a strip of 16 source bytes: the kernel turns the groups' rows into one vector per pixel of the
// strip holding that pixel of the sixteen groups (row 0 in bit 7), and since consecutive groups of a slot
// write consecutive bytes of a pass column, each such vector is one 16-byte store into its column,
// instead of one byte store per group and column.
//
// Include only from a kernel's .cpp after defining NEXLIO_KERNEL_TARGET (the function attribute that
// names the instruction set). The kernel is a struct with
//   static void Pixels(const __m128i rows[16][8], __m128i pixels[128])
// where rows[g][r] holds the strip's 16 source bytes of row r of group g, and byte g of pixels[q] is
// pixel q of group g; and a constant kTwoStrips. A kernel that sets it also has
//   static void TwoStrips(const RowGroupJob* jobs, int count, const RowGroupShape& shape, int n)
// which does what FusedGroups does, over the 32 source bytes [n, n + 32). Everything here has internal
// linkage, so that code built for one instruction set never stands in for another's.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "nexlio/passdata/pass_member.h"

namespace nexlio {
namespace {

constexpr int kStripBytes = 16;
constexpr int kSpanBytes = 64;
constexpr int kStripGroups = 16;

// Sixteen bytes of a mask row that repeats every `period` bytes, from its byte `at` (below the period) on.
NEXLIO_KERNEL_TARGET inline __m128i MaskBytes(const uint8_t* row, int period, int at, bool repeated) {
    if (repeated || at + kStripBytes <= period) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
    }
    alignas(16) uint8_t bytes[kStripBytes];
    if (period >= kStripBytes) {
        // The row's end, then its start.
        const int tail = period - at;
        std::memcpy(bytes, row + at, static_cast<size_t>(tail));
        std::memcpy(bytes + tail, row, static_cast<size_t>(kStripBytes - tail));
    } else {
        for (int b = 0, col = at; b < kStripBytes; ++b) {
            bytes[b] = row[col];
            if (++col == period) col = 0;
        }
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

// The strip's source bytes [n, end) of the group's rows with ink thinning, masks or map applied; bytes
// past `end` read as zero. False when all of them are zero.
NEXLIO_KERNEL_TARGET inline bool StripRows(const RowGroupJob& group, const RowGroupShape& shape, int n,
                                           int end, __m128i rows[8]) {
    const RowGroupRows& r = group.rows;
    const int count = end - n < kStripBytes ? end - n : kStripBytes;
    __m128i any = _mm_setzero_si128();
    uint64_t keepAll;
    std::memcpy(&keepAll, r.keep.data(), sizeof keepAll);
    if (group.mode == RowGroupMode::Plain && count == kStripBytes && keepAll == ~uint64_t{0}) {
        // No thinning: the rows as they are.
        for (int row = 0; row < 8; ++row) {
            rows[row] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.source[row] + n));
            any = _mm_or_si128(any, rows[row]);
        }
        return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF;
    }
    for (int row = 0; row < 8; ++row) {
        if (group.mode == RowGroupMode::Plain && count == kStripBytes) {
            rows[row] = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.source[row] + n)),
                                      _mm_set1_epi8(static_cast<char>(r.keep[row])));
        } else if (group.mode == RowGroupMode::Masked && count == kStripBytes) {
            const int col = n % shape.maskBytes;
            const __m128i masks =
                _mm_and_si128(MaskBytes(r.lead[row], shape.maskBytes, col, shape.masksRepeat),
                              MaskBytes(r.trail[row], shape.maskBytes, col, shape.masksRepeat));
            rows[row] = _mm_and_si128(
                _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.source[row] + n)), masks),
                _mm_set1_epi8(static_cast<char>(r.keep[row])));
        } else {
            alignas(16) uint8_t bytes[kStripBytes] = {};
            std::memcpy(bytes, r.source[row] + n, static_cast<size_t>(count));
            const uint8_t keep = r.keep[row];
            if (group.mode == RowGroupMode::Masked) {
                int col = n % shape.maskBytes;
                for (int b = 0; b < count; ++b) {
                    bytes[b] &= keep & r.lead[row][col] & r.trail[row][col];
                    if (++col == shape.maskBytes) col = 0;
                }
            } else if (group.mode == RowGroupMode::Mapped) {
                for (int b = 0; b < count; ++b) bytes[b] = r.map[row][bytes[b] & keep];
            } else {
                for (int b = 0; b < count; ++b) bytes[b] &= keep;
            }
            rows[row] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
        }
        any = _mm_or_si128(any, rows[row]);
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF;
}

// 16 x 16 bytes: byte g of out[k] is byte k of in[g]. Four perfect shuffles.
NEXLIO_KERNEL_TARGET inline void TransposeBytes(__m128i v[16]) {
    for (int stage = 0; stage < 4; ++stage) {
        __m128i t[16];
        for (int i = 0; i < 8; ++i) {
            t[2 * i] = _mm_unpacklo_epi8(v[i], v[i + 8]);
            t[2 * i + 1] = _mm_unpackhi_epi8(v[i], v[i + 8]);
        }
        for (int i = 0; i < 16; ++i) v[i] = t[i];
    }
}

// Stores the pixels of source bytes [n, end) of groups [0, count) into their pass columns: byte g of
// pixels[q] is pixel q of group g.
NEXLIO_KERNEL_TARGET inline void StorePixels(const RowGroupJob* jobs, int count, const RowGroupShape& shape,
                                             int n, int end, const __m128i pixels[8 * kStripBytes]) {
    uint8_t* const out = jobs[0].out;
    const int64_t stride = shape.columnBytes;
    const int pixelEnd = 8 * (end - n);
    const int64_t firstPixel = 8 * int64_t{n};
    if (count == kStripGroups && firstPixel + pixelEnd <= shape.columns) {
        // Every pixel of the strip has its column: one store each, a column apart.
        const int64_t step = shape.reverse ? -stride : stride;
        uint8_t* at = out + (shape.reverse ? shape.columns - 1 - firstPixel : firstPixel) * stride;
        for (int q = 0; q < pixelEnd; ++q, at += step) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), pixels[q]);
        }
        return;
    }
    for (int q = 0; q < pixelEnd; ++q) {
        const int64_t pixel = firstPixel + q;
        const int64_t column = shape.reverse ? shape.columns - 1 - pixel : pixel;
        if (column < 0 || column >= shape.columns) continue;
        if (count == kStripGroups) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + column * stride), pixels[q]);
            continue;
        }
        alignas(16) uint8_t bytes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes), pixels[q]);
        std::memcpy(out + column * stride, bytes, static_cast<size_t>(count));
    }
}

// The pixels of a strip without a dot.
alignas(16) const __m128i kNoPixels[8 * kStripBytes] = {};

// Groups [0, count) (at most 16, writing consecutive bytes of a column) over source bytes [n, end).
template <class Kernel>
NEXLIO_KERNEL_TARGET inline void FusedGroups(const RowGroupJob* jobs, int count, const RowGroupShape& shape,
                                             int n, int end) {
    __m128i rows[kStripGroups][8];
    bool any = false;
    for (int g = 0; g < kStripGroups; ++g) {
        if (g < count && StripRows(jobs[g], shape, n, end, rows[g])) {
            any = true;
        } else {
            for (__m128i& v : rows[g]) v = _mm_setzero_si128();
        }
    }
    // Where the planes were cleared, a strip without a dot leaves them as they are.
    if (!any) {
        if (shape.storeZeros) StorePixels(jobs, count, shape, n, end, kNoPixels);
        return;
    }
    __m128i pixels[8 * kStripBytes];
    Kernel::Pixels(rows, pixels);
    StorePixels(jobs, count, shape, n, end, pixels);
}

// Groups [0, count) (at most 16, writing consecutive bytes of a column) over the span [span, spanEnd), asking
// for their rows of the next span when there is one.
template <class Kernel>
NEXLIO_KERNEL_TARGET inline void FusedBatch(const RowGroupJob* jobs, int count, const RowGroupShape& shape,
                                            int span, int spanEnd, bool nextWhole) {
    if (nextWhole) {
        for (int j = 0; j < count; ++j) {
            for (const uint8_t* row : jobs[j].rows.source) {
                _mm_prefetch(reinterpret_cast<const char*>(row + spanEnd), _MM_HINT_T0);
            }
        }
    }
    for (int n = span; n < spanEnd; n += kStripBytes) {
        // A kernel with wider vectors takes two strips at once.
        if constexpr (Kernel::kTwoStrips) {
            if (spanEnd - n >= 2 * kStripBytes) {
                Kernel::TwoStrips(jobs, count, shape, n);
                n += kStripBytes;
                continue;
            }
        }
        FusedGroups<Kernel>(jobs, count, shape, n, spanEnd - n < kStripBytes ? spanEnd : n + kStripBytes);
    }
}

// Source bytes [firstByte, endByte) a span of 64 at a time (a cache line of each row): each batch of
// groups runs over the whole span while its rows are in the cache, and asks for its rows of the next span.
template <class Kernel>
NEXLIO_KERNEL_TARGET inline void FusedTranspose(const RowGroupJob* jobs, int count,
                                                const RowGroupShape& shape, int firstByte, int endByte) {
    for (int span = firstByte; span < endByte; span += kSpanBytes) {
        const int spanEnd = endByte - span < kSpanBytes ? endByte : span + kSpanBytes;
        const bool nextWhole = int64_t{endByte} - span >= 2 * kSpanBytes;
        // Sixteen groups at a time over each sequence of groups writing consecutive output bytes (it ends
        // at a slot's last group, or a group left out). The short last batch of a sequence of sixteen or
        // more takes the sixteen groups before its end instead: the groups it repeats store the bytes
        // they stored already, and every store is one whole vector.
        for (int g = 0, length = 0; g < count; g += length) {
            length = 1;
            while (g + length < count && jobs[g + length].out == jobs[g].out + length) ++length;
            for (int b = 0; b < length; b += kStripGroups) {
                const bool ahead = length - b >= kStripGroups || length < kStripGroups;
                const int first = ahead ? g + b : g + length - kStripGroups;
                const int batch = ahead ? std::min(kStripGroups, length - b) : kStripGroups;
                FusedBatch<Kernel>(jobs + first, batch, shape, span, spanEnd, nextWhole);
            }
        }
    }
}

}  // namespace
}  // namespace nexlio
