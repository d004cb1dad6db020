// The data folder: where "config.ini" and the other data files of the libraries live. It is the folder
// of the running program, or the folder named by NEXLIO_HOME.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The data folder without a trailing '/'.
std::string DataFolder();

// `name` inside the data folder.
std::string DataFile(std::string_view name);

// The folder of the running program (from /proc/self/exe).
std::string ProgramFolder();

}  // namespace platform
