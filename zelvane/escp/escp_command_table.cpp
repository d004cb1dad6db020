/*
 * Provides the network interpreter's table of printer commands as bytes ready for comparison. The
 * rows are written as hex text to stay readable, and BuildTable converts them once, on the first
 * call of EscpCommandTable. Callers after that share the same constant table.
 */
#include "zelvane/escp/escp_command_table.h"

#include <string_view>

namespace zelvane {

namespace {

// A row as written in the source, before BuildTable turns its text into bytes.
struct RowText {
    std::string_view pattern;  // pairs of hex digits separated by blanks
    // The number of bytes in the pattern, written out by hand: "1B 28 55" has 3. Keep the two in
    // step when editing a row.
    int compared;
    // The command's whole length in bytes, pattern included, or -1 where the row fixes none, as
    // for raster lines, EJL lines and the SkipByLength rows.
    int total;
    // Nonzero only in rows whose total is -1, such as 9 for "1B 69"; the EJL line has neither
    // length.
    int header;
    EscpAction action;
    // Set for five actions, each with a bit of its own (0x2, 0x4, 0x8, 0x10 and 0x4000), so they
    // can be combined in one mask; 0 elsewhere.
    uint32_t bit;
};

using A = EscpAction;

// This table belongs to the network interpreter alone; the print-file reader keeps its own.
constexpr RowText kRows[kEscpCommandRows] = {
    {"00 1B 40", 3, 3, 0, A::Skip, 0},
    {"1B 40", 2, 2, 0, A::Skip, 0},
    {"1B 28 47", 3, 6, 0, A::Skip, 0},
    {"1B 28 55", 3, 10, 0, A::Unit, 0x4000},
    {"1B 55", 2, 3, 0, A::Skip, 0},
    {"1B 28 4B", 3, 7, 0, A::ColourMode, 0x8},
    {"1B 28 69", 3, 8, 0, A::Skip, 0},
    {"1B 28 65", 3, 7, 0, A::DotSize, 0x10},
    {"1B 28 63", 3, 13, 0, A::Skip, 0},
    {"1B 28 53", 3, 13, 0, A::PageFormat, 0x4},
    {"1B 28 44", 3, 9, 0, A::Resolution, 0x2},
    {"1B 28 76", 3, 9, 0, A::RelativeAdvance, 0},
    {"1B 28 56", 3, 9, 0, A::AbsoluteAdvance, 0},
    {"1B 28 2F", 3, 9, 0, A::Skip, 0},
    {"1B 28 24", 3, 9, 0, A::HorizontalPosition, 0},
    {"1B 69", 2, -1, 9, A::RasterLine, 0},
    {"1B 28 52 08 00 00 52 45 4D 4F 54 45 31", 13, 13, 0, A::EnterRemote, 0},
    {"53 4E 03 00 00", 5, 7, 0, A::Skip, 0},
    {"50 50 03 00 00", 5, 7, 0, A::Skip, 0},
    {"50 50 01 00 01", 5, 5, 0, A::Skip, 0},
    {"41 43 02 00 00", 5, 6, 0, A::Skip, 0},
    {"41 43 01 00 01", 5, 5, 0, A::Skip, 0},
    {"44 52 04 00 00", 5, 8, 0, A::Skip, 0},
    {"44 52 02 00 01", 5, 6, 0, A::Skip, 0},
    {"49 4B 02 00 00", 5, 6, 0, A::Skip, 0},
    {"49 4B 01 00 01", 5, 5, 0, A::Skip, 0},
    {"50 5A 02 00 00", 5, 6, 0, A::Skip, 0},
    {"56 49 02 00 01", 5, 6, 0, A::Skip, 0},
    {"45 58", 2, 10, 0, A::Skip, 0},
    {"50 48 02 00 00", 5, 6, 0, A::Skip, 0},
    {"49 52 02 00 00", 5, 6, 0, A::Skip, 0},
    {"4E 43 02 00 00", 5, 6, 0, A::Skip, 0},
    {"43 48 02 00 00", 5, 6, 0, A::Skip, 0},
    {"4C 44 00 00", 4, 4, 0, A::Skip, 0},
    {"53 54 02 00 00", 5, 6, 0, A::Skip, 0},
    {"53 54 01 00 00", 5, 5, 0, A::Skip, 0},
    {"46 50 03 00 00", 5, 7, 0, A::Skip, 0},
    {"4A 53", 2, -1, 5, A::SkipByLength, 0},
    {"4A 45 01 00 00", 5, 5, 0, A::Skip, 0},
    {"4A 55", 2, -1, 5, A::SkipByLength, 0},
    {"4A 49 02 00 01", 5, 6, 0, A::Skip, 0},
    {"53 4D 02 00 00", 5, 6, 0, A::Skip, 0},
    {"49 51 01 00 01", 5, 5, 0, A::Skip, 0},
    {"50 57 03 00 01", 5, 7, 0, A::Skip, 0},
    {"44 50 02 00 00", 5, 6, 0, A::Skip, 0},
    {"4D 43 01 00 01", 5, 5, 0, A::Skip, 0},
    {"4A 48", 2, -1, 10, A::SkipByLength, 0},
    {"54 49 08 00 00", 5, 19, 0, A::Skip, 0},
    {"54 44 05 00 00", 5, 9, 0, A::Skip, 0},
    {"50 56 08 00 00", 5, 12, 0, A::Skip, 0},
    {"50 56 04 00 01", 5, 8, 0, A::Skip, 0},
    {"4D 4C 02 00 01", 5, 6, 0, A::Skip, 0},
    {"1B 00 00 00", 4, 4, 0, A::LeaveRemote, 0},
    {"0C", 1, 1, 0, A::FormFeed, 0},
    {"0D", 1, 1, 0, A::CarriageReturn, 0},
    {"0A", 1, 1, 0, A::Skip, 0},
    {"00 00", 2, 2, 0, A::Skip, 0},
    {"48 44", 2, -1, 4, A::SkipByLength, 0},
    {"4D 49 04 00", 4, 8, 0, A::Skip, 0},
    {"1B 28 43", 3, 9, 0, A::Skip, 0},
    {"00 1B 01", 3, 3, 0, A::Skip, 0},
    {"40 45 4A 4C 20", 5, -1, 0, A::EjlLine, 0},
    {"1B 19 31", 3, 3, 0, A::Skip, 0},
};

// Takes both cases. The -1 does not arise from kRows, whose patterns hold only hex digits and
// blanks.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::array<EscpCommandRow, kEscpCommandRows> BuildTable() {
    std::array<EscpCommandRow, kEscpCommandRows> table{};
    // Runs over kEscpCommandRows, not over the rows written: a constant larger than the list would
    // leave rows with an empty pattern and zero lengths at the end, and a smaller one does not
    // compile.
    for (size_t r = 0; r < kEscpCommandRows; ++r) {
        const RowText& text = kRows[r];
        EscpCommandRow& row = table[r];
        size_t n = 0;
        // Steps by 3, two digits and a blank. "1B 40" is 5 characters long: i = 0 gives 0x1B, i =
        // 3 gives 0x40, and i = 6 ends the loop. The test on n keeps a long pattern inside the
        // row's array.
        for (size_t i = 0; i + 1 < text.pattern.size() && n < row.pattern.size(); i += 3)
            row.pattern[n++] =
                static_cast<uint8_t>(HexDigit(text.pattern[i]) * 16 + HexDigit(text.pattern[i + 1]));
        row.compared = static_cast<uint8_t>(text.compared);
        // Signed, unlike its neighbours, because it must hold the -1.
        row.total = static_cast<int16_t>(text.total);
        row.header = static_cast<uint8_t>(text.header);
        row.action = text.action;
        row.bit = text.bit;
    }
    return table;
}

}  // namespace

const std::array<EscpCommandRow, kEscpCommandRows>& EscpCommandTable() {
    // A local static is initialised once even when threads arrive together, and the returned
    // reference stays valid until the program ends.
    static const auto table = BuildTable();
    return table;
}

}  // namespace zelvane
