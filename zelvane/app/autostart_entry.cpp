/*
 * Builds the login command from the running process and hands it to the platform layer to be
 * written. SetAutostart supplies the real environment and working folder, while AutostartCommand
 * sees them only through its parameters. An empty result from it stops the write.
 */
#include "zelvane/app/autostart_entry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/autostart.h"
#include "zelvane/app/startup.h"
#include "zelvane/app/texts.h"

namespace zelvane {

namespace {

// An empty or absolute path, or an unknown folder, leaves the path unchanged. "data" in "/srv"
// gives "/srv/data"; the root is handled apart so that it gives "/data" and not "//data".
std::string Absolute(const std::string& path, const std::string& workingFolder) {
    if (path.empty() || path[0] == '/' || workingFolder.empty()) return path;
    return workingFolder == "/" ? "/" + path : workingFolder + "/" + path;
}

std::string WorkingFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) return buffer.data();
        // ERANGE means the buffer was too small, so it doubles and tries again; other errors give
        // an empty folder, which Absolute takes as "leave relative".
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::optional<std::vector<std::string>> AutostartCommand(const std::string& programPath,
                                                         const std::vector<std::string>& argv,
                                                         const EnvironmentLookup& lookup,
                                                         const std::string& workingFolder) {
    const char* board = lookup("NEXLIO_BOARD");
    if (board && *board && std::string_view(board) != "usb") return std::nullopt;
    std::vector<std::string> command;
    for (const char* name : kAutostartSettings) {
        const char* value = lookup(name);
        if (!value || !*value) continue;
        const std::string_view setting(name);
        const bool path = setting == "NEXLIO_HOME" || setting == "NEXLIO_CUTTER_TRACE";
        command.push_back(std::string(name) + "=" + (path ? Absolute(value, workingFolder) : value));
    }
    // env runs the first argument without "=", so the settings must stand before the program.
    if (!command.empty()) command.insert(command.begin(), "env");
    command.push_back(programPath);
    if (argv.size() > 1) command.insert(command.end(), argv.begin() + 1, argv.end());
    return command;
}

bool SetAutostart(const std::string& programPath, const std::vector<std::string>& argv) {
    const auto command =
        AutostartCommand(programPath, argv, [](const char* name) { return std::getenv(name); }, WorkingFolder());
    return command &&
           platform::WriteAutostartEntry(platform::AutostartFolder(), kAutostartId, texts::kTitle, *command);
}

}  // namespace zelvane
