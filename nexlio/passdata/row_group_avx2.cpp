// The transpose with 256-bit vectors: the portable kernel's steps, two strips at once (the lane-wise
// unpacks and shifts keep each 16-byte lane to itself). Built for AVX2 function by function and called
// only where the processor runs it.
#include "nexlio/passdata/row_group_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#define NEXLIO_KERNEL_TARGET __attribute__((target("avx2")))
#include "nexlio/passdata/row_group_fused.h"

namespace nexlio {
namespace {

// Exchanges the fields of `mask` << kShift in `high` with the fields of `mask` in `low`, in every byte.
template <int kShift, class V>
NEXLIO_KERNEL_TARGET inline void SwapFields(V& high, V& low, V mask) {
    if constexpr (sizeof(V) == 32) {
        const V t = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi16(high, kShift), low), mask);
        low = _mm256_xor_si256(low, t);
        high = _mm256_xor_si256(high, _mm256_slli_epi16(t, kShift));
    } else {
        const V t = _mm_and_si128(_mm_xor_si128(_mm_srli_epi16(high, kShift), low), mask);
        low = _mm_xor_si128(low, t);
        high = _mm_xor_si128(high, _mm_slli_epi16(t, kShift));
    }
}

// 16 x 16 bytes in each lane: byte g of lane l of out[k] is byte k of lane l of in[g].
NEXLIO_KERNEL_TARGET inline void TransposeBytes(__m256i v[16]) {
    for (int stage = 0; stage < 4; ++stage) {
        __m256i t[16];
        for (int i = 0; i < 8; ++i) {
            t[2 * i] = _mm256_unpacklo_epi8(v[i], v[i + 8]);
            t[2 * i + 1] = _mm256_unpackhi_epi8(v[i], v[i + 8]);
        }
        for (int i = 0; i < 16; ++i) v[i] = t[i];
    }
}

inline __m128i Splat(int byte) {
    return _mm_set1_epi8(static_cast<char>(byte));
}

// The portable kernel's steps, on 128- or 256-bit vectors.
template <class V>
NEXLIO_KERNEL_TARGET inline void PixelsOf(const V rows[16][8], V pixels[128]) {
    V byRow[8][16];
    for (int r = 0; r < 8; ++r) {
        for (int g = 0; g < 16; ++g) byRow[r][g] = rows[g][r];
        TransposeBytes(byRow[r]);
    }
    V m4, m2, m1;
    if constexpr (sizeof(V) == 32) {
        m4 = _mm256_set1_epi8(0x0F), m2 = _mm256_set1_epi8(0x33), m1 = _mm256_set1_epi8(0x55);
    } else {
        m4 = Splat(0x0F), m2 = Splat(0x33), m1 = Splat(0x55);
    }
    for (int b = 0; b < 16; ++b) {
        // v[r]: row r, pixel p in bit 7 - p. Afterwards v[p]: pixel p, row r in bit 7 - r.
        V v[8];
        for (int r = 0; r < 8; ++r) v[r] = byRow[r][b];
        for (int r = 0; r < 4; ++r) SwapFields<4>(v[r + 4], v[r], m4);
        for (int r : {0, 1, 4, 5}) SwapFields<2>(v[r + 2], v[r], m2);
        for (int r : {0, 2, 4, 6}) SwapFields<1>(v[r + 1], v[r], m1);
        for (int p = 0; p < 8; ++p) pixels[8 * b + p] = v[p];
    }
}

struct Kernel {
    static constexpr bool kTwoStrips = true;

    NEXLIO_KERNEL_TARGET static void Pixels(const __m128i rows[16][8], __m128i pixels[128]) {
        PixelsOf(rows, pixels);
    }

    NEXLIO_KERNEL_TARGET static void TwoStrips(const RowGroupJob* jobs, int count, const RowGroupShape& shape,
                                               int n) {
        __m256i rows[kStripGroups][8];
        bool any = false;
        for (int g = 0; g < kStripGroups; ++g) {
            if (g >= count) {
                for (__m256i& v : rows[g]) v = _mm256_setzero_si256();
                continue;
            }
            const RowGroupJob& job = jobs[g];
            uint64_t keepAll;
            std::memcpy(&keepAll, job.rows.keep.data(), sizeof keepAll);
            if (job.mode == RowGroupMode::Plain && keepAll == ~uint64_t{0}) {
                __m256i seen = _mm256_setzero_si256();
                for (int row = 0; row < 8; ++row) {
                    rows[g][row] =
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.rows.source[row] + n));
                    seen = _mm256_or_si256(seen, rows[g][row]);
                }
                any = any || !_mm256_testz_si256(seen, seen);
                continue;
            }
            // Thinning, masks and maps: each strip as the portable kernel takes it.
            __m128i low[8], high[8];
            const bool lowAny = StripRows(job, shape, n, n + kStripBytes, low);
            const bool highAny = StripRows(job, shape, n + kStripBytes, n + 2 * kStripBytes, high);
            for (int row = 0; row < 8; ++row) rows[g][row] = _mm256_set_m128i(high[row], low[row]);
            any = any || lowAny || highAny;
        }
        // Where the planes were cleared, strips without a dot leave them as they are.
        if (!any) {
            if (shape.storeZeros) {
                StorePixels(jobs, count, shape, n, n + kStripBytes, kNoPixels);
                StorePixels(jobs, count, shape, n + kStripBytes, n + 2 * kStripBytes, kNoPixels);
            }
            return;
        }
        __m256i pixels[8 * kStripBytes];
        PixelsOf(rows, pixels);
        const int64_t firstPixel = 8 * int64_t{n};
        if (count == kStripGroups && firstPixel + 2 * 8 * kStripBytes <= shape.columns) {
            // Every pixel of both strips has its column: one store each, a column apart.
            const int64_t step = shape.reverse ? -shape.columnBytes : shape.columnBytes;
            uint8_t* at = jobs[0].out +
                          (shape.reverse ? shape.columns - 1 - firstPixel : firstPixel) * shape.columnBytes;
            for (int q = 0; q < 8 * kStripBytes; ++q, at += step) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(pixels[q]));
            }
            for (int q = 0; q < 8 * kStripBytes; ++q, at += step) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_extracti128_si256(pixels[q], 1));
            }
            return;
        }
        __m128i strip[8 * kStripBytes];
        for (int q = 0; q < 8 * kStripBytes; ++q) strip[q] = _mm256_castsi256_si128(pixels[q]);
        StorePixels(jobs, count, shape, n, n + kStripBytes, strip);
        for (int q = 0; q < 8 * kStripBytes; ++q) strip[q] = _mm256_extracti128_si256(pixels[q], 1);
        StorePixels(jobs, count, shape, n + kStripBytes, n + 2 * kStripBytes, strip);
    }
};

}  // namespace

NEXLIO_KERNEL_TARGET void TransposeRowGroupsAvx2(const RowGroupJob* jobs, int count,
                                                 const RowGroupShape& shape, int firstByte, int endByte) {
    FusedTranspose<Kernel>(jobs, count, shape, firstByte, endByte);
}

}  // namespace nexlio

#else

namespace nexlio {

// Never chosen here: the processor has no such instructions.
void TransposeRowGroupsAvx2(const RowGroupJob* jobs, int count, const RowGroupShape& shape, int firstByte,
                            int endByte) {
    TransposeRowGroupsPortable(jobs, count, shape, firstByte, endByte);
}

}  // namespace nexlio

#endif
