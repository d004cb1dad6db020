/*
 * Compares each copy with all the others and takes the first with two equals: for A, B, A, C, A
 * that is index 0, for B, A, A, C, A index 1.
 */
#include "nexlio/core/basic_param_block.h"

#include <algorithm>

namespace nexlio {

int PickBasicParamCopy(std::span<const uint8_t> copies, size_t copyBytes) {
    if (copyBytes == 0 || copies.size() < copyBytes * kBasicParamCopies) return 0;
    auto copy = [&](int i) { return copies.subspan(i * copyBytes, copyBytes); };
    for (int i = 0; i < kBasicParamCopies; ++i) {
        int equal = 0;
        for (int j = 0; j < kBasicParamCopies; ++j) {
            if (j != i && std::ranges::equal(copy(i), copy(j))) ++equal;
        }
        if (equal >= 2) return i;
    }
    return 0;
}

}  // namespace nexlio
