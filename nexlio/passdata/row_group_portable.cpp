// The portable vector transpose: SSE2, which every x86-64 processor has. Elsewhere the scalar transpose
// stands in for it.
#include "nexlio/passdata/row_group_kernels.h"

#if defined(__x86_64__)
#define NEXLIO_KERNEL_TARGET
#include "nexlio/passdata/row_group_fused.h"

namespace nexlio {
namespace {

// Exchanges the fields of `mask` << s in `a` with the fields of `mask` in `b`, in every byte.
template <int kShift>
inline void SwapFields(__m128i& high, __m128i& low, __m128i mask) {
    const __m128i t = _mm_and_si128(_mm_xor_si128(_mm_srli_epi16(high, kShift), low), mask);
    low = _mm_xor_si128(low, t);
    high = _mm_xor_si128(high, _mm_slli_epi16(t, kShift));
}

struct Kernel {
    static constexpr bool kTwoStrips = false;

    // A byte transpose per row first gives, for each source byte, eight vectors (one per row) holding
    // that byte of the sixteen groups; an 8 x 8 bit transpose across those vectors, lane by lane, then
    // turns them into the byte's eight pixels.
    static void Pixels(const __m128i rows[16][8], __m128i pixels[128]) {
        __m128i byRow[8][16];
        for (int r = 0; r < 8; ++r) {
            for (int g = 0; g < 16; ++g) byRow[r][g] = rows[g][r];
            TransposeBytes(byRow[r]);
        }
        const __m128i m4 = _mm_set1_epi8(0x0F), m2 = _mm_set1_epi8(0x33), m1 = _mm_set1_epi8(0x55);
        for (int b = 0; b < 16; ++b) {
            // v[r]: row r, pixel p in bit 7 - p. Afterwards v[p]: pixel p, row r in bit 7 - r.
            __m128i v[8];
            for (int r = 0; r < 8; ++r) v[r] = byRow[r][b];
            for (int r = 0; r < 4; ++r) SwapFields<4>(v[r + 4], v[r], m4);
            for (int r : {0, 1, 4, 5}) SwapFields<2>(v[r + 2], v[r], m2);
            for (int r : {0, 2, 4, 6}) SwapFields<1>(v[r + 1], v[r], m1);
            for (int p = 0; p < 8; ++p) pixels[8 * b + p] = v[p];
        }
    }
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
