#include "nexlio/api/channel_layout.h"

#include <algorithm>

namespace nexlio {

namespace {

// Rows 0 to 23: the orders of 0, 1, 2, 3 in lexicographic order with the first two exchanged; then
// 2, 2, 3, 3 and 3, 3, 2, 2, and twice the identity. Entries 4 to 7 are always 4 to 7.
std::array<ChannelOrder, kChannelOrderRows> BuildChannelOrderTable() {
    std::array<ChannelOrder, kChannelOrderRows> table{};
    std::array<int, 4> order{0, 1, 2, 3};
    for (int row = 0; row < 24; ++row) {
        std::copy(order.begin(), order.end(), table[row].begin());
        std::next_permutation(order.begin(), order.end());
    }
    std::swap(table[0], table[1]);
    table[24] = {2, 2, 3, 3};
    table[25] = {3, 3, 2, 2};
    table[26] = {0, 1, 2, 3};
    table[27] = {0, 1, 2, 3};
    for (ChannelOrder& row : table)
        for (int k = 4; k < kChannels; ++k) row[k] = k;
    return table;
}

// Head types 23 and 26 with the UV channels in use: channels 0 to 3 (and 4, 5 in colour mode 1) lie a
// row group G below the others; the UV pair sits `farHigh` and `farLow` groups away.
ChannelOffsets UvOffsets(int64_t g, int colorMode, int64_t farHigh, int64_t farLow) {
    if (colorMode == 0) return {g, 0, g, 0, farHigh * g, farLow * g, farHigh * g, farLow * g};
    return {g, 0, g, 0, g, 0, farHigh * g, farLow * g};
}

}  // namespace

int ChannelEnableMask(int keyValue) {
    return keyValue == 0 ? 0xFF : keyValue & 0xFF;
}

int JobChannelBits(int colors) {
    return colors >= 1 && colors <= kChannels ? (1 << colors) - 1 : 0xFF;
}

int OrderedInputRow(const ChannelOrder& order, int row, int colors) {
    if (row < 0 || row >= 4) return -1;
    return order[row] < colors ? order[row] : -1;
}

std::optional<ChannelOrder> ChannelOrderRow(int select) {
    static const std::array<ChannelOrder, kChannelOrderRows> table = BuildChannelOrderTable();
    if (select < 0 || select >= kChannelOrderRows) return std::nullopt;
    return table[select];
}

ChannelOffsets ComputeChannelOffsets(const ChannelOffsetInputs& in) {
    const ChannelOffsets none{};
    if (in.filePrint != 0 && in.vertTest == 0) return none;
    const int64_t y = in.yDpi;
    switch (in.headType) {
        case 23:
        case 26: {
            const int64_t g = in.headType == 23 ? y / 180 : y / 150;
            if (in.uvMode == 0) return {g, 0, g, 0, g, 0, g, 0};
            if (in.colorMode != 0 && in.colorMode != 1) return none;
            const bool below = in.uvMode == 1;
            if (in.uvMode != 1 && in.uvMode != 2) return none;
            if (in.headType == 23)
                return below ? UvOffsets(g, in.colorMode, -89, -90) : UvOffsets(g, in.colorMode, 91, 90);
            return below ? UvOffsets(g, in.colorMode, -95, -96) : UvOffsets(g, in.colorMode, 97, 96);
        }
        case 25: {
            const int64_t half = (y / 180) / 2;
            return {half, half, 0, 0, 0, half, 0, 0};
        }
        default:
            return none;
    }
}

int64_t NormalizeChannelOffsets(ChannelOffsets& offsets) {
    const int64_t smallest = *std::min_element(offsets.begin(), offsets.end());
    for (int64_t& o : offsets) o -= smallest;
    return *std::max_element(offsets.begin(), offsets.end());
}

std::optional<int> WhiteChannelInputRow(int row, int colors, int colorMode,
                                        const std::array<int, 4>& whiteLines) {
    if (colors < 5 || row < 4 || row >= kChannels) return std::nullopt;
    int64_t input = -1;  // keys from the file: no overflow on + 2
    if (colorMode == 0) {
        input = whiteLines[row - 4];
    } else if (colorMode == 1) {
        switch (row) {
            case 4:
                input = 4;
                break;
            case 5:
                input = 5;
                break;
            case 6:
                input = colors == 5 ? whiteLines[0] : int64_t{whiteLines[0]} + 2;
                break;
            default:
                input = int64_t{whiteLines[1]} + 2;
                break;
        }
    } else {
        return std::nullopt;
    }
    // A white-channel key that names no input row gives a zero row.
    return input >= 0 && input < colors ? static_cast<int>(input) : -1;
}

}  // namespace nexlio
