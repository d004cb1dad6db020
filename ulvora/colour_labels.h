// The colour captions of the head-distance pages, by the machine variant (`MachineFactorySetting`). The
// caption changes only the name shown: group or row i always holds colour group i's values.
#pragma once

#include <array>
#include <string_view>

namespace ulvora {

// The six group boxes of the same-colour page.
std::array<std::string_view, 6> SameColorGroupCaptions(int machineSetting);
// The six group boxes of the printhead position dialog.
std::array<std::string_view, 6> HeadPositionGroupCaptions(int machineSetting);
// The five rows of both tables of the different-colour page.
std::array<std::string_view, 5> DiffColorRowCaptions(int machineSetting);

}  // namespace ulvora
