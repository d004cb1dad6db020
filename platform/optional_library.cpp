/*
 * Loads a library only when the folder starts with a slash and the file name contains none;
 * otherwise, or when dlopen fails, lookups give null.
 */
#include "platform/optional_library.h"

#include <dlfcn.h>

namespace platform {

OptionalLibrary::OptionalLibrary(const std::string& folder, const std::string& fileName) {
    if (folder.empty() || folder[0] != '/' || fileName.empty() || fileName.find('/') != std::string::npos)
        return;
    handle_ = ::dlopen((folder + "/" + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* OptionalLibrary::Find(const char* name) const {
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

}  // namespace platform
