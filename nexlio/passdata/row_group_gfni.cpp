// The transpose with the processor's bit-matrix instructions: one affine transform turns the eight rows
// of a source byte into its eight pixel bytes. Built for that instruction set function by function and
// called only where the processor runs it.
#include "nexlio/passdata/row_group_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#define NEXLIO_KERNEL_TARGET __attribute__((target("gfni,ssse3")))
#include "nexlio/passdata/row_group_fused.h"

namespace nexlio {
namespace {

// The strip's source bytes of the eight rows as eight vectors of two source bytes (2i and 2i + 1), one
// per 8-byte half, row r in byte r.
NEXLIO_KERNEL_TARGET inline void SourceBytePairs(const __m128i r[8], __m128i pairs[8]) {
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

struct Kernel {
    static constexpr bool kTwoStrips = false;

    // Each 8-byte half of a group's vectors holds one source byte of its eight rows, row r in byte r: a
    // bit matrix whose affine transform with the unit columns gives its eight pixel bytes in order, row 0
    // in bit 7. A byte transpose then gathers each pixel of the sixteen groups.
    NEXLIO_KERNEL_TARGET static void Pixels(const __m128i rows[16][8], __m128i pixels[128]) {
        const __m128i units = _mm_set1_epi64x(0x0102040810204080ll);
        __m128i byGroup[16][8];
        for (int g = 0; g < 16; ++g) {
            SourceBytePairs(rows[g], byGroup[g]);
            for (__m128i& v : byGroup[g]) v = _mm_gf2p8affine_epi64_epi8(units, v, 0);
        }
        for (int i = 0; i < 8; ++i) {
            __m128i* v = pixels + 16 * i;
            for (int g = 0; g < 16; ++g) v[g] = byGroup[g][i];
            TransposeBytes(v);
        }
    }
};

}  // namespace
}  // namespace nexlio

namespace nexlio {

NEXLIO_KERNEL_TARGET void TransposeRowGroupsGfni(const RowGroupJob* jobs, int count,
                                                 const RowGroupShape& shape, int firstByte, int endByte) {
    FusedTranspose<Kernel>(jobs, count, shape, firstByte, endByte);
}

}  // namespace nexlio

#else

namespace nexlio {

// Never chosen here: the processor has no such instructions.
void TransposeRowGroupsGfni(const RowGroupJob* jobs, int count, const RowGroupShape& shape, int firstByte,
                            int endByte) {
    TransposeRowGroupsPortable(jobs, count, shape, firstByte, endByte);
}

}  // namespace nexlio

#endif
