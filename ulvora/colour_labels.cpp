/*
 * Pure lookups from the machine variant to fixed captions, holding no state. The returned views
 * point at string literals, so they stay valid after the call. The two group functions differ only
 * for variant 4 and otherwise share one table.
 */
#include "ulvora/colour_labels.h"

namespace ulvora {

namespace {

using Groups = std::array<std::string_view, 6>;

constexpr Groups kTemplateGroups = {"K", "Y", "M", "C", "LC", "LM"};

// Settings 0 to 3 rename the first four groups only.
Groups FourColourGroups(int machineSetting) {
    switch (machineSetting) {
        case 0:
            return kTemplateGroups;
        case 1:
        case 3:
            return {"Y", "M", "C", "K", "LC", "LM"};
        case 2:
            return {"K", "C", "M", "Y", "LC", "LM"};
        default:
            return kTemplateGroups;
    }
}

}  // namespace

std::array<std::string_view, 6> SameColorGroupCaptions(int machineSetting) {
    if (machineSetting == 4) return {"LM", "LC", "M", "Y", "C", "K"};
    return FourColourGroups(machineSetting);
}

std::array<std::string_view, 6> HeadPositionGroupCaptions(int machineSetting) {
    // Y and M stand the other way round here than in SameColorGroupCaptions, so the two lists
    // cannot be merged.
    if (machineSetting == 4) return {"LM", "LC", "Y", "M", "C", "K"};
    return FourColourGroups(machineSetting);
}

std::array<std::string_view, 5> DiffColorRowCaptions(int machineSetting) {
    switch (machineSetting) {
        case 0:
            return {"K-Y", "Y-M", "M-C", "C-LC", "LC-LM"};
        case 1:
        case 3:
            return {"M-Y", "C-M", "K-C", "K-LC", "LC-LM"};
        case 2:
            return {"K-C", "C-M", "M-Y", "Y-LC", "LC-LM"};
        case 4:
            // Here every row is measured against K, not against a neighbouring colour.
            return {"K-LM", "K-LC", "K-M", "K-Y", "K-C"};
        default:
            // An unknown variant gets the captions with colons, unlike variant 0.
            return {"K-Y:", "Y-M:", "M-C:", "C-LC:", "LC-LM:"};
    }
}

}  // namespace ulvora
