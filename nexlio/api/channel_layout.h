// Where each input colour row of a host-stream line goes: the channel order chosen by `ink_mode_select`,
// the white-channel rows 4 to 7, and the row delays (`ChannelOffsets`) that the heads of types 23, 25
// and 26 need because their channels sit at different heights.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace nexlio {

inline constexpr int kChannelOrderRows = 28;
inline constexpr int kChannels = 8;

using ChannelOrder = std::array<int, kChannels>;

// The channel-enable mask of the key `color_select_kcmylclm`: bit c keeps input row c (bits 0 to 3 K, C,
// M, Y; 4 to 7 the spot channels). 0 means every channel; bits above the eighth name no channel.
int ChannelEnableMask(int keyValue);

// The bits of the input rows of a job of `colors` colour rows; all eight for a count outside 1..8.
int JobChannelBits(int colors);

// The input rows that output rows 0 to 7 take under `ink_mode_select` = `select`; none outside 0..27.
std::optional<ChannelOrder> ChannelOrderRow(int select);

// The input row that output row `row` (0 to 3) takes for `colors` input rows under `order`: order(row) when
// it is below `colors`, else -1 for a zero row (a job of fewer than four colours leaves the output rows
// whose input row it lacks blank).
int OrderedInputRow(const ChannelOrder& order, int row, int colors);

// Eight signed row offsets, one per output channel. 64-bit: they grow with the vertical resolution.
using ChannelOffsets = std::array<int64_t, kChannels>;

struct ChannelOffsetInputs {
    int headType = 0;
    int yDpi = 0;
    int uvMode = 0;     // 8color_printer_uv_mode
    int colorMode = 0;  // 8color_printer_color_mode
    int filePrint = 0;
    int vertTest = 0;
};

// The offsets of a job before normalising. Combinations without an entry of their own get all 0.
ChannelOffsets ComputeChannelOffsets(const ChannelOffsetInputs& in);

// Subtracts the smallest of the eight from every entry; returns the largest afterwards.
int64_t NormalizeChannelOffsets(ChannelOffsets& offsets);

// The input row that output row `row` (4 to 7) takes for `colors` input rows, by `8color_printer_color_mode`
// and the four white-channel keys; -1 for a zero row. Only modes 0 and 1 write these rows (nullopt
// otherwise), and only for 5 or more colours.
std::optional<int> WhiteChannelInputRow(int row, int colors, int colorMode,
                                        const std::array<int, 4>& whiteLines);

}  // namespace nexlio
