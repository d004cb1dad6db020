// The basic-parameter block kept redundantly in board memory: five copies side by side, read back by a
// majority vote so that one or two damaged copies do not count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace nexlio {

// u32, u32, u32, u16, u8 packed; the variant for Seiko heads has 16 bytes.
inline constexpr size_t kBasicParamBytes = 15;
inline constexpr size_t kBasicParamSeikoBytes = 16;
inline constexpr int kBasicParamCopies = 5;

// Board-memory address of copy i: copies lie back to back from address 0.
constexpr uint16_t BasicParamCopyAddress(int copy, size_t copyBytes) {
    return static_cast<uint16_t>(copy * copyBytes);
}

// `copies` holds kBasicParamCopies copies of `copyBytes` each, back to back. The first copy, in order,
// that is byte for byte equal to at least two others; copy 0 when none is (or the span is short).
int PickBasicParamCopy(std::span<const uint8_t> copies, size_t copyBytes);

}  // namespace nexlio
