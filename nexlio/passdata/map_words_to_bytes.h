// MapWordsToBytes: folds 16-bit words of eight two-bit dots into bytes of one bit per dot, for the
// two-bit input of the pass builders. Word i is source bytes 2i (dots 0 to 3) and 2i + 1 (dots 4 to 7),
// each byte's dot 0 in its bits 7-6; output bit 7 - k carries dot k.
#pragma once

#include <cstdint>

namespace nexlio {

// Takes the low bit of each dot. `byteCount` counts source bytes and must be even and not negative:
// otherwise the result is 0 and nothing is written. Writes byteCount / 2 bytes; result 1.
int MapWordsToBytesLow(const uint8_t* source, int byteCount, uint8_t* destination);

// Takes the high bit of each dot; otherwise as MapWordsToBytesLow.
int MapWordsToBytesHigh(const uint8_t* source, int byteCount, uint8_t* destination);

}  // namespace nexlio
