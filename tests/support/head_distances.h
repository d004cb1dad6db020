// Head gaps and colour distances of 0 in a record, so that a test's pass columns hold no head shifts.
#pragma once

#include "nexlio/param/print_param.h"

namespace testing_support {

inline void ZeroHeadDistances(nexlio::CPrintParam& param) {
    for (int c = 0; c < 8; ++c) {
        param.SetColorDistance(c, 0);
        param.SetColorDistanceR(c, 0);
        param.SetColorExtra(c, 0);
        param.SetColorExtraR(c, 0);
        for (int g = 0; g < 3; ++g) {
            param.SetHeadGap(c, g, 0);
            param.SetHeadGapR(c, g, 0);
        }
    }
}

}  // namespace testing_support
