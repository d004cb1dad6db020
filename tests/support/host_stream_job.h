// The calls with which a host sets up and begins a host-stream job: one-bit colour at 360 by 360 dpi,
// no spot colours, every channel at full ink.
#pragma once

#include <gtest/gtest.h>

#include <iterator>

#include "nexlio/api/nexlio.h"

namespace testing_support {

inline testing::AssertionResult BeginHostStreamJob(int colors, int width, int lines) {
    const int results[] = {SetEpsonVsdMode(1),
                           SetPrintColor(colors),
                           SetColorBits(1),
                           SetPrintDpi(360, 360),
                           SetPageSize(width, lines),
                           SetSpotColor1Setting(0),
                           SetSpotColor2Setting(0),
                           SetSpotColor3Setting(0),
                           SetSpotColor4Setting(0),
                           BeginPrint_TAVRIS(0, 0, 0, 0, 100, 100, 100, 100, 100, 100, 0, 0)};
    for (size_t i = 0; i < std::size(results); ++i)
        if (results[i] != 1) return testing::AssertionFailure() << "set-up call " << i << " refused";
    return testing::AssertionSuccess();
}

}  // namespace testing_support
