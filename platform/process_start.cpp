/*
 * Launches programs in three ways: spawning without waiting, forking from a command prepared
 * beforehand, and replacing the current process image. All three pass a null-terminated array from
 * Pointers, which borrows its strings, so the vector behind it must outlive the call.
 */
#include "platform/process_start.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

std::vector<char*> Pointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

bool StartProgram(const std::vector<std::string>& argv, std::string* error) {
    if (argv.empty() || argv[0].find('/') == std::string::npos) {
        if (error) *error = "the program is not named by a path";
        return false;
    }
    std::vector<char*> args = Pointers(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (error) *error = argv[0] + ": " + strerror(rc);
        return false;
    }
    return true;
}

// pointers_ refers to the member argv_, not the parameter, and so relies on argv_ being declared
// first. A copied object's pointers would still refer to the original's strings.
PreparedCommand::PreparedCommand(std::vector<std::string> argv)
    : argv_(std::move(argv)), pointers_(Pointers(argv_)), environment_(environ) {}

int PreparedCommand::Start() const {
    if (argv_.empty()) return -1;
    const pid_t pid = ::fork();
    // If execve fails, the child must not return into the caller's code: _exit ends it with 127
    // without running exit handlers, while the parent still gets a process id.
    if (pid == 0) {
        ::execve(pointers_[0], pointers_.data(), environment_);
        ::_exit(127);
    }
    return pid;
}

void ExecuteAgain(const std::string& path, const std::vector<std::string>& argv, std::string* error) {
    std::vector<std::string> args = argv;
    if (args.empty()) args.push_back(path);
    std::vector<char*> pointers = Pointers(args);
    ::execv(path.c_str(), pointers.data());
    if (error) *error = path + ": " + strerror(errno);
}

std::string ProgramPath() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink cuts a long path without notice, so a completely filled buffer counts as too
        // small and is doubled, from 256 to 512 and so on.
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
