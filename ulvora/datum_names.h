// "datum.ini": the names of the six datums of the vertical-motor page, one a line, each line ended by a
// line feed, in the data folder.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace ulvora {

inline constexpr int kDatumCount = 6;
// The longest name a line of the file holds.
inline constexpr size_t kMaxDatumNameBytes = 258;

using DatumNames = std::array<std::string, kDatumCount>;

// "datum 1" to "datum 6".
std::string DefaultDatumName(int datum);

// A name as the file can hold it: without line ends, at most kMaxDatumNameBytes bytes, not cut inside a
// UTF-8 character.
std::string FitDatumName(std::string_view text);

// The names in the file; a missing file or line gives the default name. Lines are read whole; only a
// trailing line end is dropped.
DatumNames ReadDatumNames();

// Replaces the file whole (written beside it and renamed): false when it cannot be written, and the old
// file stays.
bool WriteDatumNames(const DatumNames& names);

}  // namespace ulvora
