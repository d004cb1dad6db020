// SHA-256 of a byte string, for the stored engineer keyword (no library of the program offers one).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zelvane {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest Sha256(std::string_view bytes);

}  // namespace zelvane
