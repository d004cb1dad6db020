#include "nexlio/passdata/map_words_to_bytes.h"

#include <array>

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

int MapWords(const std::array<uint8_t, 256>& nibbles, const uint8_t* source, int byteCount,
             uint8_t* destination) {
    if (byteCount < 0 || byteCount % 2 != 0) return 0;
    if (byteCount > 0 && (source == nullptr || destination == nullptr)) return 0;
    for (int i = 0; i < byteCount / 2; ++i) {
        destination[i] = static_cast<uint8_t>(nibbles[source[2 * i]] << 4 | nibbles[source[2 * i + 1]]);
    }
    return 1;
}

}  // namespace

int MapWordsToBytesLow(const uint8_t* source, int byteCount, uint8_t* destination) {
    return MapWords(kLowNibbles, source, byteCount, destination);
}

int MapWordsToBytesHigh(const uint8_t* source, int byteCount, uint8_t* destination) {
    return MapWords(kHighNibbles, source, byteCount, destination);
}

}  // namespace nexlio
