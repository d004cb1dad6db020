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

struct Kernel {
    // Each 8-byte half holds one source byte of the eight rows, row r in byte r: a bit matrix whose
    // affine transform with the unit columns gives its pixel bytes in order, row 0 in bit 7.
    NEXLIO_KERNEL_TARGET static void GroupPixels(const __m128i rows[8], __m128i pixels[8]) {
        SourceBytePairs<false>(rows, pixels);
        const __m128i units = _mm_set1_epi64x(0x0102040810204080ll);
        for (int i = 0; i < 8; ++i) pixels[i] = _mm_gf2p8affine_epi64_epi8(units, pixels[i], 0);
    }
    static constexpr int Pixel(int k) { return k; }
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
