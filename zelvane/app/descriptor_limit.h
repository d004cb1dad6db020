// The process's limit of open descriptors: every held connection takes one, and so does every thread's
// event loop, file and device handle of the program.
#pragma once

#include <cstdint>

namespace zelvane {

// Raises the soft limit of open descriptors to the hard one; the soft limit in force afterwards (the
// one found when it cannot be raised).
uint64_t RaiseDescriptorLimit();

}  // namespace zelvane
