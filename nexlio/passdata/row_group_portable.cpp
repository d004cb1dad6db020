// The portable vector transpose: SSE2 (every x86-64 processor has it), plain C++ elsewhere.
#include "nexlio/passdata/row_group_kernels.h"

#define NEXLIO_KERNEL_TARGET
#include "nexlio/passdata/row_group_fused.h"

namespace nexlio {
namespace {

#if defined(__x86_64__)
struct Kernel {
    // With row r in byte 7 - r of each half, movemask gathers one pixel of all eight rows into a byte,
    // row 0 in bit 7; adding the vector to itself brings up the next pixel.
    static void Pixels(const uint8_t rows[8][16], uint8_t* block, int stride) {
        __m128i pairs[8];
        SourceBytePairs<true>(rows, pairs);
        for (int i = 0; i < 8; ++i) {
            __m128i v = pairs[i];
            uint8_t* low = block + 16 * i * stride;
            uint8_t* high = low + 8 * stride;
            for (int p = 0; p < 8; ++p) {
                const int bits = _mm_movemask_epi8(v);
                low[p * stride] = static_cast<uint8_t>(bits);
                high[p * stride] = static_cast<uint8_t>(bits >> 8);
                v = _mm_add_epi8(v, v);
            }
        }
    }
};
#else
struct Kernel {
    // Each source byte of the eight rows as one word, row r in byte 7 - r, transposed by three
    // shift-and-mask exchanges.
    static void Pixels(const uint8_t rows[8][16], uint8_t* block, int stride) {
        for (int b = 0; b < 16; ++b) {
            uint64_t x = 0;
            for (int r = 0; r < 8; ++r) x |= uint64_t{rows[r][b]} << (8 * (7 - r));
            uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
            x ^= t ^ (t << 7);
            t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
            x ^= t ^ (t << 14);
            t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
            x ^= t ^ (t << 28);
            for (int p = 0; p < 8; ++p)
                block[(8 * b + p) * stride] = static_cast<uint8_t>(x >> (8 * (7 - p)));
        }
    }
};
#endif

}  // namespace
}  // namespace nexlio

namespace nexlio {

void TransposeRowGroupsPortable(const RowGroupJob* jobs, int count, const RowGroupShape& shape, int firstByte,
                                int endByte) {
    FusedTranspose<Kernel>(jobs, count, shape, firstByte, endByte);
}

}  // namespace nexlio
