// The user's autostart entry: an XDG desktop entry in "<XDG_CONFIG_HOME or ~/.config>/autostart" that
// starts a program when the user logs in.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The autostart folder, empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string AutostartFolder();

// The Exec value of a desktop entry for `argv`: each argument quoted, with the characters that the entry
// format reserves escaped, so that any path survives.
std::string DesktopExecLine(const std::vector<std::string>& argv);

// Writes "<folder>/<id>.desktop" (beside and renamed) naming `name` and starting `argv`; the folder is
// made when missing. True when the entry was written.
bool WriteAutostartEntry(const std::string& folder, const std::string& id, const std::string& name,
                         const std::vector<std::string>& argv);

}  // namespace platform
