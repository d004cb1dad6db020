// The spray block: the 24 head-parameter entries built from the profile section "SparyParam File" (shift
// and spray bases per ink and set, arranged by `SelectLcLmType`).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/profile.h"

namespace nexlio {

inline constexpr char kSprayParamSection[] = "SparyParam File";
inline constexpr int kSprayBlockEntries = 24;
inline constexpr int kSprayInks = 6;  // K, C, M, Y, LC, LM
inline constexpr int kSpraySets = 4;

using SprayBlock = std::array<int32_t, kSprayBlockEntries>;

// The profile key of a base ("ShiftBase" or "SprayBase") for ink 0..5 and set 1..4: "ShiftBase_K",
// "SprayBase_LC3", ...
std::string SprayKeyName(const char* base, int ink, int set);

// Each value is ShiftBase + SprayBase of its ink and set (tenths); every key absent from the profile
// reads as 0. Layouts by SelectLcLmType: 0 set 1 in 0-5; 1 sets 1 and 2 in 0-5 and 6-11; 2 the four
// inks K, C, M, Y of sets 1, 2, 3 in 0-3, 4-7, 8-11; 3 as 2 with set 4 in 12-15; any other type: all 0.
SprayBlock BuildSprayBlock(const platform::Profile& profile);

}  // namespace nexlio
