// The ESC/P commands that the network interpreter knows: their bytes, how many of them identify the
// command, its length, and what the interpreter does with it. Rows are tried in table order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zelvane {

enum class EscpAction : uint8_t {
    Skip,                // consumed by its total length
    Unit,                // ESC ( U
    ColourMode,          // ESC ( K
    DotSize,             // ESC ( e
    PageFormat,          // ESC ( S
    Resolution,          // ESC ( D
    RelativeAdvance,     // ESC ( v
    AbsoluteAdvance,     // ESC ( V
    HorizontalPosition,  // ESC ( $
    RasterLine,          // ESC i
    EnterRemote,         // ESC ( R ... "REMOTE1"
    LeaveRemote,         // ESC 00 00 00
    SkipByLength,        // remote command: 4 + its 16-bit length ("JS", "JU", "JH", "HD")
    EjlLine,             // "@EJL " up to the next line feed
    FormFeed,            // end of page
    CarriageReturn,
};

struct EscpCommandRow {
    std::array<uint8_t, 16> pattern{};
    uint8_t compared = 0;  // bytes of the pattern that identify the command
    int16_t total = 0;     // whole length of a fixed command; -1 for a variable one
    uint8_t header = 0;    // bytes a variable command needs before its length can be judged
    EscpAction action = EscpAction::Skip;
    uint32_t bit = 0;  // setting bit of the five job settings, 0 for the others

    bool variable() const { return total < 0; }
    // Bytes that must be present before the row can be tried.
    size_t needed() const {
        const size_t length = variable() ? header : static_cast<size_t>(total);
        return length > compared ? length : compared;
    }
};

inline constexpr size_t kEscpCommandRows = 63;

// The table, its hex-text patterns turned into bytes once.
const std::array<EscpCommandRow, kEscpCommandRows>& EscpCommandTable();

}  // namespace zelvane
