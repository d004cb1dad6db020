// The values the parameter pages can set, for the keys whose controls limit them: their lists, their
// check boxes and the horizontal print position. Every other key takes any 32-bit value. A parameter file
// brought in from elsewhere is checked against these, so that no page is handed a value it cannot show.
#pragma once

#include <cstdint>
#include <span>

#include "nexlio/param/print_param.h"

namespace nexlio {

struct PageValueRange {
    ParamKey key;
    int32_t low;
    int32_t high;
};

// The largest print distance the printer page stores, in ten-thousandths of a millimetre: that of the most
// whole dots of 1/180 inch whose distance a signed 32-bit count still holds.
inline constexpr int32_t kMaxPagePrintDistance = 2147482511;

std::span<const PageValueRange> PageValueRanges();
// The range of key `index`; null when its page takes any value.
const PageValueRange* FindPageValueRange(int index);

}  // namespace nexlio
