// Start-up before any window exists: whether this copy runs already, its instance slot and port, the
// optional outside libraries, the path file for outside programs, and the crash hook.
#pragma once

#include <optional>
#include <string>

#include "platform/instance_slots.h"
#include "platform/optional_library.h"
#include "platform/tcp_socket.h"

namespace zelvane {

inline constexpr const char* kPathFileName = "AdjustPathSame.vkx";
inline constexpr const char* kCrashHelperName = "Crashlet";
inline constexpr const char* kAutostartId = "Quorvel";

struct StartupSettings {
    std::string programPath;    // the real path of the running program
    std::string programFolder;  // where the outside libraries and the crash helper lie
    std::string runtimeFolder;  // the instance slots
    std::string dataFolder;     // where "config.ini" and the path file lie
    int portBase = 9100;
    // Where the job server listens (ZELVANE_LISTEN); nothing when the setting cannot be read.
    std::optional<platform::ListenAddress> listen = platform::ListenAddress::Any();
    // How long a sender may stay silent before its job ends (ZELVANE_IDLE_SECONDS), in seconds of the
    // clock; -1 when the setting cannot be read.
    int64_t idleSeconds = 30;
};

struct Startup {
    bool run = false;  // false: the program ends at once with a non-zero status
    platform::InstanceSlot slot;
    int instanceIndex = -1;
    int port = 0;
    platform::OptionalLibrary pavlora;
    platform::OptionalLibrary update;
};

// The settings of this process: its own path and folder, the runtime folder of its slots, the data
// folder, the port base (ZELVANE_PORT_BASE, else 9100), the listening address (ZELVANE_LISTEN: a
// dotted IPv4 address or "loopback", else every address) and the idle limit of a sender
// (ZELVANE_IDLE_SECONDS, else 30).
StartupSettings SettingsFromEnvironment();

// Writes the path file into `dataFolder`: the full path of "config.ini" there, as bytes, written beside
// and renamed. False when it could not be written.
bool WritePathFile(const std::string& dataFolder);

// The start-up in its order; every refusal is shown in a box (caption "ERROR") before it returns.
Startup StartUp(const StartupSettings& settings);

}  // namespace zelvane
