/*
 * Sums two profile values per ink and set, then copies the sums into a flat block in the order the
 * layout type selects. Entries that the layout does not reach stay 0.
 */
#include "nexlio/core/spray_param.h"

#include <algorithm>
#include <limits>

namespace nexlio {

namespace {

constexpr const char* kInks[kSprayInks] = {"K", "C", "M", "Y", "LC", "LM"};

}  // namespace

std::string SprayKeyName(const char* base, int ink, int set) {
    // The index is not checked, so ink must be 0 to 5.
    std::string name = std::string(base) + "_" + kInks[ink];
    if (set > 1) name += std::to_string(set);
    return name;
}

SprayBlock BuildSprayBlock(const platform::Profile& profile) {
    // Every key is read, also those of sets 3 and 4 that no layout places.
    int32_t value[kSprayInks][kSpraySets + 1] = {};
    for (int ink = 0; ink < kSprayInks; ++ink) {
        for (int set = 1; set <= kSpraySets; ++set) {
            // Added in 64 bits and then clamped, so 2147483647 + 1 stays at 2147483647 instead of
            // overflowing.
            int64_t sum =
                int64_t{profile.GetInt(kSprayParamSection, SprayKeyName("ShiftBase", ink, set), 0)} +
                profile.GetInt(kSprayParamSection, SprayKeyName("SprayBase", ink, set), 0);
            value[ink][set] = static_cast<int32_t>(std::clamp<int64_t>(
                sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        }
    }
    int type = profile.GetInt(kSprayParamSection, "SelectLcLmType", 0);

    SprayBlock block{};
    auto place = [&](int first, int set, int inks) {
        for (int ink = 0; ink < inks; ++ink) block[first + ink] = value[ink][set];
    };
    switch (type) {
        case 0:
            place(0, 1, 6);
            break;
        case 1:
            place(0, 1, 6);
            place(6, 2, 6);
            break;
        case 2:
        case 3:
            // Type 2 places three sets and type 3 four, starting at 0, 4, 8 and 12; LC and LM are
            // left out.
            for (int set = 1; set <= type + 1; ++set) place(4 * (set - 1), set, 4);
            break;
        default:
            break;
    }
    return block;
}

}  // namespace nexlio
