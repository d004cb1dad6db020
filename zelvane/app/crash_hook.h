// The crash hook and the restart: both start the outside crash helper "Crashlet" of the program's folder
// with the program's full path as its one argument, as an argument vector.
#pragma once

#include <string>
#include <vector>

namespace zelvane {

// Prepares the helper's command now (a fault is no time to build it) and installs handlers of the fatal
// signals that start it and then let the fault end the process as it would have. Nothing when the
// helper is absent. True when installed.
bool InstallCrashHook(const std::string& programFolder, const std::string& programPath);

// The helper's argument vector; empty when the program's folder holds no executable helper.
std::vector<std::string> CrashHelperCommand(const std::string& programFolder, const std::string& programPath);

// After the frame and the server have stopped and the instance slot is given up: starts the helper to
// run the program again (true: the caller ends), or, when it is absent or does not start, executes the
// program again in place with `argv`. False when neither worked, with `error` saying why.
bool RestartProgram(const std::string& programFolder, const std::string& programPath,
                    const std::vector<std::string>& argv, std::string* error);

}  // namespace zelvane
