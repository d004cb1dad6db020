#include "nexlio/passdata/pass_row_pack_matrix.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nexlio::pack_detail {

void LinkRows(MatrixShape& shape, MatrixStream* streams, int count) {
    for (int8_t& f : shape.first) f = -1;
    shape.simple = true;
    // Walked from the last so that each row's chain keeps the streams' order.
    for (int s = count - 1; s >= 0; --s) {
        int8_t& head = shape.first[8 * (streams[s].matrix & 1) + (streams[s].row & 7)];
        streams[s].next = head;
        head = static_cast<int8_t>(s);
        if (streams[s].next >= 0 || streams[s].flip != 0) shape.simple = false;
    }
}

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

// Only walks shorter than a chunk take this path; kept out of line so that the chunk loop stays small.
__attribute__((noinline)) __m128i GatherWalk(const uint8_t* source, int step, int first, int n) {
    alignas(16) uint8_t staged[kChunkBytes] = {};
    for (int k = 0; k < n; ++k) staged[k] = source[(first + k) * step];
    return _mm_load_si128(reinterpret_cast<const __m128i*>(staged));
}

// Walk bytes first to first + n - 1 of a stream, zero beyond n. A chunk of other than 8 or 16 bytes is
// gathered byte by byte so that nothing past the walk is read.
inline __m128i LoadWalk(const uint8_t* source, int step, int first, int n) {
    if (n == kChunkBytes) {
        if (step > 0) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + first));
        return ReverseBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source - first - 15)));
    }
    if (n == 8) {
        if (step > 0) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + first));
        // Bytes first + 7 down to first land in lanes 8 to 15 reversed; move them down.
        return _mm_srli_si128(
            ReverseBytes(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source - first - 7))), 8);
    }
    return GatherWalk(source, step, first, n);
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

// The transposed row that holds the lower (h 0) or upper (h 1) bit of dot k in rows of this order.
template <int Flip>
constexpr int SourceBit(int k, int h) {
    return ((Flip & kPairReverse) ? 2 * (3 - k) + h : 2 * k + h) ^ ((Flip & kBitSwap) ? 1 : 0);
}

// The first `bytes` (a multiple of four below 16) of `words`.
inline void StoreHead(uint8_t* to, __m128i words, int bytes) {
    if (bytes >= 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), words);
        words = _mm_srli_si128(words, 8);
        to += 8;
        bytes -= 8;
    }
    if (bytes >= 4) {
        const uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(words));
        std::memcpy(to, &word, 4);
    }
}

// Four words, and their copy; with Partial only the first `room` bytes (none when it is not above 0),
// so that the chunk holding a run's last words writes nothing past them.
template <bool Partial>
inline void Store(uint8_t* to, __m128i words, std::ptrdiff_t copy, int room) {
    if (!Partial || room >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), words);
        if (copy != 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + copy), words);
    } else if (room > 0) {
        StoreHead(to, words, room);
        if (copy != 0) StoreHead(to + copy, words, room);
    }
}

template <int Half>
inline __m128i Unpack8(__m128i a, __m128i b) {
    return Half == 0 ? _mm_unpacklo_epi8(a, b) : _mm_unpackhi_epi8(a, b);
}

template <int Half>
inline __m128i Unpack16(__m128i a, __m128i b) {
    return Half == 0 ? _mm_unpacklo_epi16(a, b) : _mm_unpackhi_epi16(a, b);
}

// The words of eight source bytes (the first or second half of a chunk) from one matrix: word k of
// byte j is lower[k] | upper[k] << 16 at byte j of the transposed rows, shifted by `base`.
template <int Half, bool Partial>
inline void EmitOne(const __m128i lower[4], const __m128i upper[4], int base, uint8_t* to,
                    std::ptrdiff_t copy, int room) {
    const __m128i shift = _mm_cvtsi32_si128(base);
    const __m128i zero = _mm_setzero_si128();
    __m128i pair[4];  // lower | upper << 8 of dot k
    for (int k = 0; k < 4; ++k) pair[k] = Unpack8<Half>(lower[k], upper[k]);
    const __m128i a = _mm_unpacklo_epi16(pair[0], pair[1]);
    const __m128i b = _mm_unpackhi_epi16(pair[0], pair[1]);
    const __m128i c = _mm_unpacklo_epi16(pair[2], pair[3]);
    const __m128i d = _mm_unpackhi_epi16(pair[2], pair[3]);
    const __m128i bytes[4] = {_mm_unpacklo_epi32(a, c), _mm_unpackhi_epi32(a, c), _mm_unpacklo_epi32(b, d),
                              _mm_unpackhi_epi32(b, d)};  // the four pairs of two source bytes
    for (int q = 0; q < 4; ++q) {
        __m128i first = _mm_unpacklo_epi8(bytes[q], zero);
        __m128i second = _mm_unpackhi_epi8(bytes[q], zero);
        if (base != 0) {
            first = _mm_sll_epi32(first, shift);
            second = _mm_sll_epi32(second, shift);
        }
        Store<Partial>(to + 32 * q, first, copy, room - 32 * q);
        Store<Partial>(to + 32 * q + 16, second, copy, room - 32 * q - 16);
    }
}

// The same from two matrices: their bytes alternate in each word.
template <int Half, bool Partial>
inline void EmitTwo(const __m128i lower[2][4], const __m128i upper[2][4], uint8_t* to, std::ptrdiff_t copy,
                    int room) {
    __m128i lower16[4];
    __m128i upper16[4];
    for (int k = 0; k < 4; ++k) {
        lower16[k] = Unpack8<Half>(lower[0][k], lower[1][k]);
        upper16[k] = Unpack8<Half>(upper[0][k], upper[1][k]);
    }
    for (int quarter = 0; quarter < 2; ++quarter) {
        __m128i w[4];  // word k of four source bytes
        for (int k = 0; k < 4; ++k) {
            w[k] = quarter == 0 ? Unpack16<0>(lower16[k], upper16[k]) : Unpack16<1>(lower16[k], upper16[k]);
        }
        const __m128i a = _mm_unpacklo_epi32(w[0], w[1]);
        const __m128i b = _mm_unpackhi_epi32(w[0], w[1]);
        const __m128i c = _mm_unpacklo_epi32(w[2], w[3]);
        const __m128i d = _mm_unpackhi_epi32(w[2], w[3]);
        uint8_t* at = to + 64 * quarter;
        const int left = room - 64 * quarter;
        Store<Partial>(at, _mm_unpacklo_epi64(a, c), copy, left);
        Store<Partial>(at + 16, _mm_unpackhi_epi64(a, c), copy, left - 16);
        Store<Partial>(at + 32, _mm_unpacklo_epi64(b, d), copy, left - 32);
        Store<Partial>(at + 48, _mm_unpackhi_epi64(b, d), copy, left - 48);
    }
}

// The words of the chunk's n source bytes (rounded up to 8 or 16), from one or two matrices.
template <int Matrices, bool Partial>
inline void Emit(const __m128i lower[2][4], const __m128i upper[2][4], int base, int n, uint8_t* to,
                 std::ptrdiff_t copy, int room) {
    if (Matrices == 1) {
        EmitOne<0, Partial>(lower[0], upper[0], base, to, copy, room);
        if (n > 8) EmitOne<1, Partial>(lower[0], upper[0], base, to + 128, copy, room - 128);
    } else {
        EmitTwo<0, Partial>(lower, upper, to, copy, room);
        if (n > 8) EmitTwo<1, Partial>(lower, upper, to + 128, copy, room - 128);
    }
}

// The bytes of row `slot` for a chunk: the OR of its streams', brought to the run's order.
inline __m128i LoadRow(const MatrixShape& shape, const MatrixStream* streams, const uint8_t* const* sources,
                       int slot, int first, int n) {
    __m128i row = _mm_setzero_si128();
    for (int s = shape.first[slot]; s >= 0; s = streams[s].next) {
        __m128i v = LoadWalk(sources[s], streams[s].step, first, n);
        if (streams[s].flip != 0) v = Flip(v, streams[s].flip);
        row = _mm_or_si128(row, v);
    }
    return row;
}

// One chunk of one or two matrices whose rows (from `load`) are in order Flip: the rows stay in
// registers throughout.
template <int Matrices, int Flip, typename Load>
inline void PackChunk(const MatrixShape& shape, const Load& load, int first, int n, int fullBytes,
                      int tailWords, uint8_t* out, std::ptrdiff_t copy) {
    __m128i row[2][8];
#pragma GCC unroll 16
    for (int m = 0; m < Matrices; ++m) {
#pragma GCC unroll 8
        for (int r = 0; r < 8; ++r) row[m][r] = load(8 * m + r);
        TransposeBits(row[m]);
    }
    __m128i lower[2][4];
    __m128i upper[2][4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        lower[0][k] = row[0][SourceBit<Flip>(k, 0)];
        upper[0][k] = row[0][SourceBit<Flip>(k, 1)];
        lower[1][k] = Matrices == 2 ? row[1][SourceBit<Flip>(k, 0)] : _mm_setzero_si128();
        upper[1][k] = Matrices == 2 ? row[1][SourceBit<Flip>(k, 1)] : _mm_setzero_si128();
    }
    // The chunk that holds the tail byte, or a walk shorter than a chunk, stops at the run's last word.
    uint8_t* to = out + 16 * first;
    const int room = 4 * (4 * (fullBytes - first) + tailWords);
    if (room >= 16 * n && (n == 8 || n == kChunkBytes)) {
        Emit<Matrices, false>(lower, upper, shape.base, n, to, copy, room);
    } else {
        Emit<Matrices, true>(lower, upper, shape.base, n, to, copy, room);
    }
}

template <int Matrices, int Flip>
void PackRun(const MatrixShape& shape, const MatrixStream* streams, const uint8_t* const* firstSources,
             int count, int fullBytes, int tailWords, uint8_t* out, const MatrixColumns& columns) {
    const uint8_t* sources[16];
    for (int s = 0; s < count && s < 16; ++s) sources[s] = firstSources[s];
    // Where every row is one stream in the run's order (the usual layouts), whole chunks load the rows
    // straight from their walks.
    const uint8_t* walk[16];
    bool backward[16];
    if (shape.simple) {
        for (int slot = 0; slot < 8 * Matrices; ++slot) {
            const int s = shape.first[slot];
            walk[slot] = s >= 0 ? sources[s] : nullptr;
            backward[slot] = s >= 0 && streams[s].step < 0;
        }
    }
    const int total = fullBytes + (tailWords > 0 ? 1 : 0);
    for (int column = 0; column < columns.count; ++column) {
        for (int first = 0; first < total; first += kChunkBytes) {
            // What remains after whole chunks is taken as a chunk or half chunk that overlaps the one
            // before rather than read byte by byte: the words it repeats come out the same.
            int n = std::min(kChunkBytes, total - first);
            if (n < kChunkBytes && total >= kChunkBytes) {
                n = n <= 8 ? 8 : kChunkBytes;
                first = total - n;
            }
            if (shape.simple && (n == kChunkBytes || n == 8)) {
                const auto load = [&](int slot) {
                    if (walk[slot] == nullptr) return _mm_setzero_si128();
                    return LoadWalk(walk[slot], backward[slot] ? -1 : 1, first, n);
                };
                PackChunk<Matrices, Flip>(shape, load, first, n, fullBytes, tailWords, out, columns.copy);
            } else {
                const auto load = [&](int slot) { return LoadRow(shape, streams, sources, slot, first, n); };
                PackChunk<Matrices, Flip>(shape, load, first, n, fullBytes, tailWords, out, columns.copy);
            }
        }
        if (column + 1 == columns.count) break;
        // Moved only between columns, so that no pointer is formed past the last column's walks.
        for (int s = 0; s < count && s < 16; ++s) sources[s] += columns.sourceStride;
        if (shape.simple) {
            for (int slot = 0; slot < 8 * Matrices; ++slot) {
                if (walk[slot] != nullptr) walk[slot] += columns.sourceStride;
            }
        }
        out += columns.outStride;
    }
}

template <int Matrices>
void PackRunIn(const MatrixShape& shape, const MatrixStream* streams, const uint8_t* const* sources,
               int count, int fullBytes, int tailWords, uint8_t* out, const MatrixColumns& columns) {
    switch (shape.flip & 3) {
        case 0:
            return PackRun<Matrices, 0>(shape, streams, sources, count, fullBytes, tailWords, out, columns);
        case 1:
            return PackRun<Matrices, 1>(shape, streams, sources, count, fullBytes, tailWords, out, columns);
        case 2:
            return PackRun<Matrices, 2>(shape, streams, sources, count, fullBytes, tailWords, out, columns);
        default:
            return PackRun<Matrices, 3>(shape, streams, sources, count, fullBytes, tailWords, out, columns);
    }
}

// The 64 words of eight bytes of each block from rows transposed as TransposeBits leaves them, the lower
// bits' bytes first in each: bytes j and 8 + j of row[c] hold the lower and upper bits of nozzle
// 8j + 7 - c of the eight. Walked from the first nozzle that nozzle is word 8j + 7 - c, from the last word
// 8(7 - j) + c; each half of eight words goes out as EmitOne puts out the four dots of a byte.
template <bool Forward>
inline void EmitDrops(const __m128i row[8], int base, uint8_t* to, std::ptrdiff_t copy) {
    const __m128i shift = _mm_cvtsi32_si128(base);
    const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        __m128i pair[4];  // lower | upper << 8 of word 4 x half + k of each j
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const __m128i r = row[Forward ? 7 - 4 * half - k : 4 * half + k];
            pair[k] = _mm_unpacklo_epi8(r, _mm_unpackhi_epi64(r, r));
        }
        const __m128i a = _mm_unpacklo_epi16(pair[0], pair[1]);
        const __m128i b = _mm_unpackhi_epi16(pair[0], pair[1]);
        const __m128i c = _mm_unpacklo_epi16(pair[2], pair[3]);
        const __m128i d = _mm_unpackhi_epi16(pair[2], pair[3]);
        const __m128i bytes[4] = {_mm_unpacklo_epi32(a, c), _mm_unpackhi_epi32(a, c),
                                  _mm_unpacklo_epi32(b, d), _mm_unpackhi_epi32(b, d)};  // j = 2q and 2q + 1
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
            __m128i first = _mm_unpacklo_epi8(bytes[q], zero);
            __m128i second = _mm_unpackhi_epi8(bytes[q], zero);
            if (base != 0) {
                first = _mm_sll_epi32(first, shift);
                second = _mm_sll_epi32(second, shift);
            }
            const int j = 2 * q;
            Store<false>(to + 32 * (Forward ? j : 7 - j) + 16 * half, first, copy, 16);
            Store<false>(to + 32 * (Forward ? j + 1 : 6 - j) + 16 * half, second, copy, 16);
        }
    }
}

template <bool Forward>
void PackDrops(const MatrixShape& shape, const uint8_t* const* high, const uint8_t* const* low,
               int blockBytes, uint8_t* out, const MatrixColumns& columns) {
    // The rows are loaded as eight bytes of the block whose bits take each word's lower place, then eight of
    // the other.
    const bool highLower = (shape.flip & kBitSwap) != 0;
    const uint8_t* lower[8];
    const uint8_t* upper[8];
    for (int slot = 0; slot < 8; ++slot) {
        const int s = shape.first[slot];
        lower[slot] = s < 0 ? nullptr : highLower ? high[s] : low[s];
        upper[slot] = s < 0 ? nullptr : highLower ? low[s] : high[s];
    }
    for (int column = 0; column < columns.count; ++column) {
        for (int i = 0; 8 * i < blockBytes; ++i) {
            const int at = Forward ? 8 * i : blockBytes - 8 - 8 * i;
            __m128i row[8];
#pragma GCC unroll 8
            for (int r = 0; r < 8; ++r) {
                row[r] = lower[r] == nullptr
                             ? _mm_setzero_si128()
                             : _mm_unpacklo_epi64(
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower[r] + at)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper[r] + at)));
            }
            TransposeBits(row);
            EmitDrops<Forward>(row, shape.base, out + 256 * i, columns.copy);
        }
        if (column + 1 == columns.count) break;
        // Moved only between columns, so that no pointer is formed past the last column's blocks.
        for (int slot = 0; slot < 8; ++slot) {
            if (lower[slot] == nullptr) continue;
            lower[slot] += columns.sourceStride;
            upper[slot] += columns.sourceStride;
        }
        out += columns.outStride;
    }
}

}  // namespace

bool MatrixKernelBuilt() {
    return true;
}

void PackMatrixDropRun(const MatrixShape& shape, const uint8_t* const* high, const uint8_t* const* low,
                       int blockBytes, uint8_t* out, const MatrixColumns& columns) {
    if (shape.flip & kPairReverse) {
        PackDrops<true>(shape, high, low, blockBytes, out, columns);
    } else {
        PackDrops<false>(shape, high, low, blockBytes, out, columns);
    }
}

void StoreBypassingCache(uint8_t* to, const uint8_t* from, size_t bytes) {
    // Up to the first 16-byte boundary, and what follows the last, go through the cache.
    const size_t head = std::min(bytes, (16 - reinterpret_cast<uintptr_t>(to) % 16) % 16);
    std::memcpy(to, from, head);
    size_t i = head;
    for (; i + 64 <= bytes; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + 48), d);
    }
    for (; i + 16 <= bytes; i += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
    std::memcpy(to + i, from + i, bytes - i);
}

void FinishBypassingStores() {
    _mm_sfence();
}

void PackMatrixRun(const MatrixShape& shape, const MatrixStream* streams, const uint8_t* const* sources,
                   int count, int fullBytes, int tailWords, uint8_t* out, const MatrixColumns& columns) {
    if (shape.matrices == 2) {
        PackRunIn<2>(shape, streams, sources, count, fullBytes, tailWords, out, columns);
    } else {
        PackRunIn<1>(shape, streams, sources, count, fullBytes, tailWords, out, columns);
    }
}

#else

bool MatrixKernelBuilt() {
    return false;
}

void PackMatrixRun(const MatrixShape&, const MatrixStream*, const uint8_t* const*, int, int, int, uint8_t*,
                   const MatrixColumns&) {}

void PackMatrixDropRun(const MatrixShape&, const uint8_t* const*, const uint8_t* const*, int, uint8_t*,
                       const MatrixColumns&) {}

void StoreBypassingCache(uint8_t* to, const uint8_t* from, size_t bytes) {
    std::memcpy(to, from, bytes);
}

void FinishBypassingStores() {}

#endif

}  // namespace nexlio::pack_detail
