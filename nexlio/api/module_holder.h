// Holds a shared module that the library loads on demand; empty at load, it frees the module it holds
// when the library is unloaded.
#pragma once

#include <dlfcn.h>

namespace nexlio {

class ModuleHolder {
  public:
    ModuleHolder() = default;
    ~ModuleHolder() { Reset(); }
    ModuleHolder(const ModuleHolder&) = delete;
    ModuleHolder& operator=(const ModuleHolder&) = delete;

    // Takes a handle from dlopen, freeing the one held before.
    void Reset(void* handle = nullptr) {
        if (handle_) dlclose(handle_);
        handle_ = handle;
    }
    void* get() const { return handle_; }

  private:
    void* handle_ = nullptr;
};

}  // namespace nexlio
