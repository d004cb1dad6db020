// Registering the program to start at login. Only a copy that runs for a printer registers (a trial on the
// simulated board, or with no board, must not come back at every login), and its entry starts the program
// as this copy was started: the same program and arguments, with the settings of its environment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvane {

// The environment's settings that the entry carries when they are set: where the data lies, the board,
// where and from which port the job server listens, the printer's USB settings and the cutter's trace.
// NEXLIO_HOME and NEXLIO_CUTTER_TRACE are paths, made absolute for a login's working folder.
inline constexpr const char* kAutostartSettings[] = {
    "NEXLIO_HOME",
    "NEXLIO_BOARD",
    "ZELVANE_LISTEN",
    "ZELVANE_PORT_BASE",
    "NEXLIO_USB_PASS_ENDPOINT",
    "NEXLIO_USB_CONTROL_TIMEOUT_MS",
    "NEXLIO_USB_BULK_TIMEOUT_MS",
    "NEXLIO_USB_BULK_MS_PER_MIB",
    "NEXLIO_CUTTER_TRACE",
};

// A variable of the environment: its value, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The entry's command: "env", the settings that are set as NAME=value, then `programPath` and the
// arguments after the program's own name in `argv`; the program and its arguments alone when no setting
// is set. Nothing when this copy does not run for a printer: NEXLIO_BOARD names another board than "usb".
// Relative paths are taken from `workingFolder`.
std::optional<std::vector<std::string>> AutostartCommand(const std::string& programPath,
                                                         const std::vector<std::string>& argv,
                                                         const EnvironmentLookup& lookup,
                                                         const std::string& workingFolder);

// Writes the entry for this process (its environment and working folder) into the user's autostart
// folder. False when this copy does not register or the entry could not be written (the program runs on
// all the same).
bool SetAutostart(const std::string& programPath, const std::vector<std::string>& argv);

}  // namespace zelvane
