#include "nexlio/passdata/pass_row_pack_matrix.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nexlio::pack_detail {

#if defined(__SSE2__)
namespace {

constexpr int kChunkBytes = 16;  // source bytes per row vector

inline __m128i Bytes(int value) {
    return _mm_set1_epi8(static_cast<char>(value));
}

// Exchanges the bit fields `mask` << shift and `mask` of every byte (the 16-bit shifts move no bit
// across a byte that the masks keep).
template <int Shift>
inline __m128i SwapFields(__m128i x, int mask) {
    const __m128i low = Bytes(mask);
    return _mm_or_si128(_mm_and_si128(_mm_srli_epi16(x, Shift), low),
                        _mm_slli_epi16(_mm_and_si128(x, low), Shift));
}

inline __m128i Flip(__m128i x, int flip) {
    if (flip & kPairReverse) x = SwapFields<2>(SwapFields<4>(x, 0x0F), 0x33);
    if (flip & kBitSwap) x = SwapFields<1>(x, 0x55);
    return x;
}

inline __m128i ReverseBytes(__m128i x) {
    x = _mm_shuffle_epi32(x, _MM_SHUFFLE(0, 1, 2, 3));
    x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
    x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}

// Walk bytes first to first + n - 1 of a stream, zero beyond n. A short chunk is gathered byte by byte
// so that nothing past the walk is read.
inline __m128i LoadWalk(const MatrixStream& s, int first, int n) {
    if (n == kChunkBytes) {
        if (s.step > 0) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.source + first));
        return ReverseBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.source - first - 15)));
    }
    alignas(16) uint8_t staged[kChunkBytes] = {};
    for (int k = 0; k < n; ++k) staged[k] = s.source[(first + k) * s.step];
    return _mm_load_si128(reinterpret_cast<const __m128i*>(staged));
}

// One step of the bit transpose: rows r and r + D exchange the bits whose row and column indices
// differ in bit D.
template <int D>
inline void TransposeStep(__m128i row[8], int mask) {
    const __m128i keep = Bytes(mask);
    for (int r = 0; r < 8; ++r) {
        if (r & D) continue;
        const __m128i t = _mm_and_si128(_mm_xor_si128(_mm_srli_epi16(row[r], D), row[r + D]), keep);
        row[r + D] = _mm_xor_si128(row[r + D], t);
        row[r] = _mm_xor_si128(row[r], _mm_slli_epi16(t, D));
    }
}

// Afterwards byte j of row[c] holds, at bit r, bit c of byte j of row[r] before.
inline void TransposeBits(__m128i row[8]) {
    TransposeStep<1>(row, 0x55);
    TransposeStep<2>(row, 0x33);
    TransposeStep<4>(row, 0x0F);
}

// The transposed row that holds the lower (h 0) or upper (h 1) bit of dot k in a matrix of this order.
inline int SourceBit(int k, int h, int flip) {
    int c = 2 * k + h;
    if (flip & kPairReverse) c = 2 * (3 - k) + h;
    if (flip & kBitSwap) c ^= 1;
    return c;
}

inline void Store(uint8_t* to, __m128i words) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), words);
}

// The 16 x 16 output bytes of a chunk: word k of byte j is lower[0] | lower[1] << 8 | upper[0] << 16 |
// upper[1] << 24 at byte j of the transposed rows, shifted by `base`.
void EmitWords(const __m128i lower[2][4], const __m128i upper[2][4], int base, uint8_t* to) {
    const __m128i shift = _mm_cvtsi32_si128(base);
    for (int half = 0; half < 2; ++half) {
        __m128i lower16[4];
        __m128i upper16[4];
        for (int k = 0; k < 4; ++k) {
            lower16[k] = half == 0 ? _mm_unpacklo_epi8(lower[0][k], lower[1][k])
                                   : _mm_unpackhi_epi8(lower[0][k], lower[1][k]);
            upper16[k] = half == 0 ? _mm_unpacklo_epi8(upper[0][k], upper[1][k])
                                   : _mm_unpackhi_epi8(upper[0][k], upper[1][k]);
        }
        for (int quarter = 0; quarter < 2; ++quarter) {
            __m128i w[4];  // word k of four source bytes
            for (int k = 0; k < 4; ++k) {
                w[k] = quarter == 0 ? _mm_unpacklo_epi16(lower16[k], upper16[k])
                                    : _mm_unpackhi_epi16(lower16[k], upper16[k]);
            }
            const __m128i a = _mm_unpacklo_epi32(w[0], w[1]);
            const __m128i b = _mm_unpackhi_epi32(w[0], w[1]);
            const __m128i c = _mm_unpacklo_epi32(w[2], w[3]);
            const __m128i d = _mm_unpackhi_epi32(w[2], w[3]);
            __m128i out[4] = {_mm_unpacklo_epi64(a, c), _mm_unpackhi_epi64(a, c), _mm_unpacklo_epi64(b, d),
                              _mm_unpackhi_epi64(b, d)};
            uint8_t* at = to + 16 * (8 * half + 4 * quarter);
            for (int j = 0; j < 4; ++j) Store(at + 16 * j, base != 0 ? _mm_sll_epi32(out[j], shift) : out[j]);
        }
    }
}

}  // namespace

bool MatrixKernelBuilt() {
    return true;
}

void PackMatrixRun(const MatrixShape& shape, const MatrixStream* streams, int count, int fullBytes,
                   int tailWords, uint8_t* out) {
    const int total = fullBytes + (tailWords > 0 ? 1 : 0);
    for (int first = 0; first < total; first += kChunkBytes) {
        const int n = std::min(kChunkBytes, total - first);
        __m128i row[2][8];
        for (auto& m : row) {
            for (auto& r : m) r = _mm_setzero_si128();
        }
        for (int s = 0; s < count; ++s) {
            const MatrixStream& st = streams[s];
            __m128i v = LoadWalk(st, first, n);
            if (st.flip != 0) v = Flip(v, st.flip);
            row[st.matrix][st.row] = _mm_or_si128(row[st.matrix][st.row], v);
        }
        __m128i lower[2][4];
        __m128i upper[2][4];
        for (int m = 0; m < 2; ++m) {
            if (m < shape.matrices) TransposeBits(row[m]);
            for (int k = 0; k < 4; ++k) {
                lower[m][k] = row[m][SourceBit(k, 0, shape.flip[m])];
                upper[m][k] = row[m][SourceBit(k, 1, shape.flip[m])];
            }
        }
        if (first + kChunkBytes <= fullBytes) {
            EmitWords(lower, upper, shape.base, out + 16 * first);
            continue;
        }
        // The last chunk: only its own words, the tail's included.
        alignas(16) uint8_t staged[16 * kChunkBytes];
        EmitWords(lower, upper, shape.base, staged);
        const int fullHere = std::max(0, fullBytes - first);
        const int words = 4 * fullHere + (fullBytes < first + n ? tailWords : 0);
        std::memcpy(out + 16 * first, staged, 4 * static_cast<size_t>(words));
    }
}

#else

bool MatrixKernelBuilt() {
    return false;
}

void PackMatrixRun(const MatrixShape&, const MatrixStream*, int, int, int, uint8_t*) {}

#endif

}  // namespace nexlio::pack_detail
