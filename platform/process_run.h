// Starting a program with an argument vector, never through a shell, and waiting for its end within a
// bound of the process clock's time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ProcessResult {
    enum class Status {
        Exited,       // exitCode holds the program's exit status
        Signalled,    // ended by a signal
        TimedOut,     // still running at the bound: killed and reaped
        StartFailed,  // not found or not started; `error` says why
    };
    Status status = Status::StartFailed;
    int exitCode = -1;
    std::string error;

    bool Succeeded() const { return status == Status::Exited && exitCode == 0; }
    // A line for a log: "exit status 1", "killed after 30000 ms", ...
    std::string Describe() const;
};

// The folders searched for a program named without a '/'. Fixed rather than taken from PATH: the
// callers run as root, and the environment of a root program is not to choose what it runs.
inline constexpr const char* kProgramFolders[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};

// Runs argv[0] with the arguments argv (standard input from /dev/null, standard output and error
// inherited) and waits at most `timeoutMs` of the process clock's time for its end.
ProcessResult RunProcess(const std::vector<std::string>& argv, int64_t timeoutMs);

}  // namespace platform
