// Optional libraries of outside programs: loaded, when present, only from the program's own folder and
// by absolute path, never through the library search path.
#pragma once

#include <string>

namespace platform {

class OptionalLibrary {
  public:
    OptionalLibrary() = default;
    // Loads "<folder>/<fileName>"; a missing or unloadable file leaves the object empty. `fileName` is a
    // plain file name.
    OptionalLibrary(const std::string& folder, const std::string& fileName);
    // Libraries of outside programs stay loaded to the end of the process: the handle is never closed.
    ~OptionalLibrary() = default;
    OptionalLibrary(OptionalLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    OptionalLibrary& operator=(OptionalLibrary&& other) noexcept {
        handle_ = other.handle_;
        other.handle_ = nullptr;
        return *this;
    }

    bool loaded() const { return handle_ != nullptr; }
    // The address of the export `name`, nullptr when absent.
    void* Find(const char* name) const;

  private:
    void* handle_ = nullptr;
};

}  // namespace platform
