#include "nexlio/passdata/map_words_to_bytes.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nexlio {
namespace {

// For one source byte (four dots, dot 0 in bits 7-6): the chosen bit of each dot, dot 0 in bit 3.
// Two of these nibbles make the output byte, so a 256-entry table per variant gives the same bytes as a
// table indexed by the whole word.
constexpr std::array<uint8_t, 256> MakeNibbles(int bitInPair) {
    std::array<uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        int nibble = 0;
        for (int d = 0; d < 4; ++d) {
            if ((b >> (6 - 2 * d + bitInPair)) & 1) nibble |= 8 >> d;
        }
        table[b] = static_cast<uint8_t>(nibble);
    }
    return table;
}

constexpr std::array<uint8_t, 256> kLowNibbles = MakeNibbles(0);
constexpr std::array<uint8_t, 256> kHighNibbles = MakeNibbles(1);

#if defined(__SSE2__)
// Sixteen words of `source` into sixteen bytes: each word's chosen bits (bit `bitInPair` of every pair)
// gathered by halving shifts, the word's first byte giving the high nibble.
inline __m128i FoldWords(const uint8_t* source, int bitInPair) {
    __m128i half[2];
    for (int h = 0; h < 2; ++h) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16 * h));
        // Source byte 2i in the high byte of lane i: dot 0 of the word in the lane's bits 15-14.
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        if (bitInPair == 1) v = _mm_srli_epi16(v, 1);
        v = _mm_and_si128(v, _mm_set1_epi16(0x5555));
        v = _mm_and_si128(_mm_or_si128(v, _mm_srli_epi16(v, 1)), _mm_set1_epi16(0x3333));
        v = _mm_and_si128(_mm_or_si128(v, _mm_srli_epi16(v, 2)), _mm_set1_epi16(0x0F0F));
        half[h] = _mm_and_si128(_mm_or_si128(v, _mm_srli_epi16(v, 4)), _mm_set1_epi16(0x00FF));
    }
    return _mm_packus_epi16(half[0], half[1]);
}
#endif

int MapWords(const std::array<uint8_t, 256>& nibbles, int bitInPair, const uint8_t* source, int byteCount,
             uint8_t* destination) {
    if (byteCount < 0 || byteCount % 2 != 0) return 0;
    if (byteCount > 0 && (source == nullptr || destination == nullptr)) return 0;
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= byteCount / 2; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), FoldWords(source + 2 * i, bitInPair));
    }
#else
    (void)bitInPair;
#endif
    for (; i < byteCount / 2; ++i) {
        destination[i] = static_cast<uint8_t>(nibbles[source[2 * i]] << 4 | nibbles[source[2 * i + 1]]);
    }
    return 1;
}

}  // namespace

int MapWordsToBytesLow(const uint8_t* source, int byteCount, uint8_t* destination) {
    return MapWords(kLowNibbles, 0, source, byteCount, destination);
}

int MapWordsToBytesHigh(const uint8_t* source, int byteCount, uint8_t* destination) {
    return MapWords(kHighNibbles, 1, source, byteCount, destination);
}

}  // namespace nexlio
