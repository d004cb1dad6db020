// The job's ink thinning: from a channel's ink percentage and the pass count, how many mask steps the
// pass builders apply to the channel's rows and which dots each step keeps.
#pragma once

#include <array>
#include <cstdint>

#include "nexlio/passdata/send_data.h"

namespace nexlio {

// The step count of a channel printed at `percent` with `passNum` passes (passNum above 0): i - 1 for
// the first i below 8 x passNum with i / (8 x passNum) > percent / 100 in single precision, else 0.
int32_t InkThinStepCount(int percent, int passNum);

// The eight mask bytes of a channel with `count` steps: ceil(count / passNum) dots of every eight are
// kept, spread evenly and shifted by one from byte to byte; all zero when no step is taken.
std::array<uint8_t, 8> InkThinMask(int32_t count, int passNum);

// Counts and masks of all eight channels, `percent` by channel. False (and `out` untouched) when
// passNum is not above 0.
bool ComputeInkThinning(const std::array<int, 8>& percent, int passNum, PassJobSettings* out);

}  // namespace nexlio
