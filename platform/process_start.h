// Starting a program that runs on by itself (a helper the caller does not wait for), with an argument
// vector and never through a shell, and executing the running program again in place.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

// Starts argv[0] (a path) with the arguments argv; standard input from /dev/null. True when the program
// was started; else `error` says why.
bool StartProgram(const std::vector<std::string>& argv, std::string* error = nullptr);

// A command prepared in advance so that it can be started from a signal handler: the argument vector
// and the environment are built at preparation, and Start makes only async-signal-safe calls (fork,
// execve, _exit).
class PreparedCommand {
  public:
    PreparedCommand() = default;
    explicit PreparedCommand(std::vector<std::string> argv);
    PreparedCommand(const PreparedCommand&) = delete;
    PreparedCommand& operator=(const PreparedCommand&) = delete;

    bool valid() const { return !argv_.empty(); }
    // The process id of the started program, or -1.
    int Start() const;

  private:
    std::vector<std::string> argv_;
    std::vector<char*> pointers_;
    char** environment_ = nullptr;
};

// Replaces the running program by `path` with the arguments `argv`; returns only when that failed, with
// `error` saying why. Descriptors opened close-on-exec (the instance slot, sockets) are closed by it.
void ExecuteAgain(const std::string& path, const std::vector<std::string>& argv, std::string* error);

// The real path of the running program (from /proc/self/exe), empty when unknown.
std::string ProgramPath();

}  // namespace platform
