#include "nexlio/api/plane_split.h"

#include <cstring>

namespace nexlio {

namespace {

// Bit `position` of `value`, position 0 being the most significant.
int BitAt(int value, int position) {
    return (value >> (7 - position)) & 1;
}

// Two-bit unit `unit` of `value`, unit 0 being the top two bits.
int UnitAt(int value, int unit) {
    return (value >> (6 - 2 * unit)) & 3;
}

// What input byte `value` at place j of its group gives to plane p.
uint8_t SplitEntry(int planes, int kind, int j, int value, int p) {
    int out = 0;
    if (kind == 2 && planes == 8) {
        // A group is 32 pixels: plane p takes pixels p, p + 8, p + 16 and p + 24, unit p mod 4 of bytes
        // p / 4, p / 4 + 2, p / 4 + 4 and p / 4 + 6, the pixels of the pass at carriage position p.
        if (j % 2 != p / 4) return 0;
        out = UnitAt(value, p % 4) << (6 - 2 * (j / 2));
        return static_cast<uint8_t>(out);
    }
    const int fieldBits = 8 / planes;
    int gathered = 0;
    if (kind == 2) {
        for (int unit = p; unit < 4; unit += planes) gathered = gathered << 2 | UnitAt(value, unit);
    } else {
        for (int position = p; position < 8; position += planes)
            gathered = gathered << 1 | BitAt(value, position);
    }
    // Field j of the output byte, field 0 being the most significant.
    out = gathered << (8 - fieldBits * (j + 1));
    return static_cast<uint8_t>(out);
}

}  // namespace

bool PlaneSplitTables::Build(int planes, int kind) {
    Free();
    if (!SupportedPlaneFactor(planes) || (kind != 1 && kind != 2)) return false;
    planes_ = planes;
    kind_ = kind;
    if (planes == 1) return true;
    tables_.assign(static_cast<size_t>(planes) * 256 * planes, 0);
    for (int j = 0; j < planes; ++j) {
        for (int value = 0; value < 256; ++value) {
            for (int p = 0; p < planes; ++p) {
                tables_[(static_cast<size_t>(j) * 256 + value) * planes + p] =
                    SplitEntry(planes, kind, j, value, p);
            }
        }
    }
    return true;
}

void PlaneSplitTables::Free() {
    planes_ = 0;
    kind_ = 0;
    tables_.clear();
    tables_.shrink_to_fit();
}

namespace {

// The group loop for N planes: the N entries of an input byte lie side by side in its table, so each
// input byte ORs one N-byte word into the group's result, whose byte p goes to plane p.
template <typename Word>
void SplitGroups(const uint8_t* table, const uint8_t* row, int64_t groups, uint8_t* out) {
    constexpr int n = sizeof(Word);
    for (int64_t g = 0; g < groups; ++g) {
        const uint8_t* in = row + g * n;
        Word value = 0;
        for (int j = 0; j < n; ++j) {
            Word entry;
            std::memcpy(&entry, table + (static_cast<size_t>(j) * 256 + in[j]) * n, n);
            value |= entry;
        }
        uint8_t bytes[n];
        std::memcpy(bytes, &value, n);
        for (int p = 0; p < n; ++p) out[p * groups + g] = bytes[p];
    }
}

}  // namespace

void PlaneSplitTables::Split(const uint8_t* row, int64_t length, uint8_t* out) const {
    if (length <= 0 || planes_ <= 0) return;
    const int64_t groups = length / planes_;
    switch (planes_) {
        case 1:
            std::memcpy(out, row, static_cast<size_t>(length));
            break;
        case 2:
            SplitGroups<uint16_t>(tables_.data(), row, groups, out);
            break;
        case 4:
            SplitGroups<uint32_t>(tables_.data(), row, groups, out);
            break;
        default:
            SplitGroups<uint64_t>(tables_.data(), row, groups, out);
            break;
    }
}

int64_t TrimTrailingZeros(const uint8_t* row, int64_t length) {
    int64_t used = length;
    while (used > 0 && row[used - 1] == 0) --used;
    const int64_t rounded = (used + 7) / 8 * 8;
    return rounded < length ? rounded : length;
}

}  // namespace nexlio
