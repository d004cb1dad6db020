#include "nexlio/api/ink_thinning.h"

namespace nexlio {

int32_t InkThinStepCount(int percent, int passNum) {
    if (passNum <= 0) return 0;
    const int64_t steps = int64_t{passNum} * 8;
    const float limit = static_cast<float>(percent) / 100.0f;
    const float total = static_cast<float>(steps);
    // The quotient grows with i, so the first i above the limit is found by halving, which keeps a huge
    // pass count from turning into a long scan.
    auto above = [&](int64_t i) { return static_cast<float>(i) / total > limit; };
    if (!above(steps - 1)) return 0;
    int64_t low = 0;
    int64_t high = steps - 1;  // above(high) holds
    while (low < high) {
        const int64_t mid = low + (high - low) / 2;
        if (above(mid))
            high = mid;
        else
            low = mid + 1;
    }
    return static_cast<int32_t>(low - 1);
}

std::array<uint8_t, 8> InkThinMask(int32_t count, int passNum) {
    std::array<uint8_t, 8> mask{};
    if (count <= 0 || passNum <= 0) return mask;
    const int64_t kept = (int64_t{count} + passNum - 1) / passNum;
    // At most 8 dots of every 8 can be kept; the step count stays below 8 x passNum.
    const int dots = static_cast<int>(kept < 8 ? kept : 8);
    const int spacing = 8 / dots;
    for (int n = 0; n < 8; ++n) {
        for (int j = 0; j < dots; ++j) mask[n] |= static_cast<uint8_t>(1u << ((n + j * spacing) % 8));
    }
    return mask;
}

bool ComputeInkThinning(const std::array<int, 8>& percent, int passNum, PassJobSettings* out) {
    if (passNum <= 0) return false;
    for (int k = 0; k < 8; ++k) {
        out->inkThinCount[k] = InkThinStepCount(percent[k], passNum);
        out->inkThinMask[k] = InkThinMask(out->inkThinCount[k], passNum);
    }
    return true;
}

}  // namespace nexlio
