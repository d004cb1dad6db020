// Test scopes for the conversion's kernel and thread count: set for the lifetime of the object, the
// earlier value restored after it.
#pragma once

#include "nexlio/passdata/column_workers.h"
#include "nexlio/passdata/conversion_kernel.h"

namespace conversion_test {

template <typename Value, Value (*Get)(), void (*Set)(Value)>
class ScopedSetting {
  public:
    explicit ScopedSetting(Value value) : previous_(Get()) { Set(value); }
    ~ScopedSetting() { Set(previous_); }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

  private:
    Value previous_;
};

using ScopedKernel =
    ScopedSetting<nexlio::ConversionKernel, nexlio::CurrentConversionKernel, nexlio::SetConversionKernel>;
using ScopedThreads = ScopedSetting<int, nexlio::ConversionThreads, nexlio::SetConversionThreads>;

}  // namespace conversion_test
