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
    // affine transform with the unit columns gives its pixel bytes, row 0 in bit 7.
    NEXLIO_KERNEL_TARGET static void Pixels(const uint8_t rows[8][16], uint8_t* block, int stride) {
        __m128i pairs[8];
        SourceBytePairs<false>(rows, pairs);
        const __m128i units = _mm_set1_epi64x(0x0102040810204080ll);
        for (int i = 0; i < 8; ++i) {
            alignas(16) uint8_t bytes[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(bytes),
                            _mm_gf2p8affine_epi64_epi8(units, pairs[i], 0));
            uint8_t* to = block + 16 * i * stride;
            for (int q = 0; q < 16; ++q) to[q * stride] = bytes[q];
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
