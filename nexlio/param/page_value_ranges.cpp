/*
 * Holds the fixed table of allowed values for parameter keys and looks a key up in it by a linear
 * scan. Both functions hand out views of the same static constant table, so what they return stays
 * valid for the whole run.
 */
#include "nexlio/param/page_value_ranges.h"

#include <array>

namespace nexlio {

namespace {

// The count 19 has to match the rows: an extra row does not compile, while a missing one leaves a
// zeroed row that would match index 0 and limit it to the range 0 to 0. Both bounds belong to the
// range.
constexpr std::array<PageValueRange, 19> kRanges = {{
    // The printer page.
    {K_color_block_picture_distance, 0, kMaxPagePrintDistance},
    {K_single_color_use_total_printhead, 0, 1},
    {K_printhead_voltage, -100, 100},
    {K_ink_mode_select, 0, 26},
    {K_one_size_print_direction, 0, 1},
    {K_PrintOverYPos, 0, 2},
    // 3 and 8 are both "No use"; 4 to 7 the four inks.
    {K_pingban_print_white_1_2_lines_data, 3, 8},
    {K_pingban_print_white_3_4_lines_data, 3, 8},
    {K_pingban_print_white_5_6_lines_data, 3, 8},
    {K_pingban_print_white_7_8_lines_data, 3, 8},
    {K_UV1LampL2ROpenOrClose, 0, 1},
    {K_UV1LampR2LOpenOrClose, 0, 1},
    {K_UV2LampL2ROpenOrClose, 0, 1},
    {K_UV2LampR2LOpenOrClose, 0, 1},
    {K_color_select_kcmylclm, 0, 255},
    {K_8color_printer_color_mode, 0, 1},
    // The vertical-motor page.
    {K_step_motor_jiezhi, 0, 5},
    {K_VertAdjustUsePass, 1, 16},
    {K_is_set_vert_once_move, 0, 1},
}};

}  // namespace

std::span<const PageValueRange> PageValueRanges() {
    return kRanges;
}

const PageValueRange* FindPageValueRange(int index) {
    for (const PageValueRange& range : kRanges)
        if (range.key == index) return &range;
    return nullptr;
}

}  // namespace nexlio
