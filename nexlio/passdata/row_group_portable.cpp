// The portable vector transpose: SSE2, which every x86-64 processor has. Elsewhere the scalar transpose
// stands in for it.
#include "nexlio/passdata/row_group_kernels.h"

#if defined(__x86_64__)
#define NEXLIO_KERNEL_TARGET
#include "nexlio/passdata/row_group_fused.h"

namespace nexlio {
namespace {

struct Kernel {
    // Each source byte of the eight rows as a 64-bit word, row r in byte 7 - r, transposed by three
    // shift-and-mask exchanges: byte 7 - p then holds pixel p, row 0 in bit 7.
    static void GroupPixels(const __m128i rows[8], __m128i pixels[8]) {
        SourceBytePairs<true>(rows, pixels);
        const __m128i m7 = _mm_set1_epi64x(0x00AA00AA00AA00AAll);
        const __m128i m14 = _mm_set1_epi64x(0x0000CCCC0000CCCCll);
        const __m128i m28 = _mm_set1_epi64x(0x00000000F0F0F0F0ll);
        for (int i = 0; i < 8; ++i) {
            __m128i x = pixels[i];
            __m128i t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 7)), m7);
            x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 7)));
            t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 14)), m14);
            x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 14)));
            t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 28)), m28);
            pixels[i] = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 28)));
        }
    }
    static constexpr int Pixel(int k) { return (k & 8) | (7 - (k & 7)); }
};

}  // namespace

void TransposeRowGroupsPortable(const RowGroupJob* jobs, int count, const RowGroupShape& shape, int firstByte,
                                int endByte) {
    FusedTranspose<Kernel>(jobs, count, shape, firstByte, endByte);
}

}  // namespace nexlio

#else

namespace nexlio {

void TransposeRowGroupsPortable(const RowGroupJob* jobs, int count, const RowGroupShape& shape, int firstByte,
                                int endByte) {
    for (int g = 0; g < count; ++g) TransposeRowGroup(jobs[g], shape, firstByte, endByte);
}

}  // namespace nexlio

#endif
