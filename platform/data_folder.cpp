/*
 * Finds the data folder anew at each call: a non-empty NEXLIO_HOME wins, otherwise it is the
 * folder of the running executable. File names are appended to it with a slash between.
 */
#include "platform/data_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

namespace {

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string ProgramFolder() {
    // No fixed limit: grow the buffer until the link fits.
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return ".";
        // readlink cuts a long target without an error, so a result that fills the buffer may be
        // incomplete and is read again at twice the size.
        if (static_cast<size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<size_t>(n));
            auto slash = path.rfind('/');
            if (slash == std::string::npos) return ".";
            return slash == 0 ? "/" : path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string DataFolder() {
    const char* home = std::getenv("NEXLIO_HOME");
    if (home && *home) return WithoutTrailingSlash(home);
    return ProgramFolder();
}

std::string DataFile(std::string_view name) {
    std::string folder = DataFolder();
    // The root is the one folder that already ends in a slash.
    if (folder != "/") folder += '/';
    folder += name;
    return folder;
}

}  // namespace platform
