// Splits a range of pass columns between the calling thread and helper threads, so that a pass's
// conversion uses more than one core. Every part writes its own columns: the result does not depend on
// how the range is split.
#pragma once

#include <cstdint>
#include <functional>

namespace nexlio {

// Threads that a conversion may use, the caller's included: 1 to 8. Starts at 2 where the machine has
// two cores or more, else 1.
void SetConversionThreads(int threads);
int ConversionThreads();

// Runs work(begin, end) over [0, count) in chunks of `grain` items (the last one takes the remainder),
// which the caller and up to ConversionThreads() - 1 helpers claim in turn, and returns when every chunk
// is done. A thread may run several chunks; a range of less than two chunks, or one that comes while
// another caller has the helpers (a second job), runs whole on the caller's thread.
void RunColumnParts(int64_t count, int64_t grain, const std::function<void(int64_t, int64_t)>& work);

}  // namespace nexlio
