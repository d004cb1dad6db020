// Which pages a head type gets, and their captions.
#pragma once

#include <string_view>
#include <vector>

#include "ulvora/page.h"

namespace ulvora {

// Printer, Same (not for head types 3 to 5), Different, BiDirection, Vert.
std::vector<PageKind> PageKindsFor(int printerType);

// The caption of page `index` of the set for `printerType`; empty outside the set.
std::string_view PageCaption(int printerType, int index);

}  // namespace ulvora
