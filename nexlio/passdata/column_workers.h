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

// Runs work(begin, end) over [0, count) in up to ConversionThreads() parts of at least `grain` items,
// the caller taking the first part, and returns when every part is done. While another caller has the
// helpers (a second job), the whole range runs on the caller's thread.
void RunColumnParts(int64_t count, int64_t grain, const std::function<void(int64_t, int64_t)>& work);

}  // namespace nexlio
