/*
 * Spawns a program and polls for its end with non-blocking waits, sleeping on the process clock in
 * between. RunProcess resolves the name, builds the argument array, spawns and then loops: a child
 * that ends in time has its wait status translated, one that reaches the bound is killed and
 * reaped. Failures come back in the result's error text.
 */
#include "platform/process_run.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/clock.h"

extern char** environ;

namespace platform {

namespace {

// Polling interval of the wait, in clock time.
constexpr int64_t kPollMs = 5;

std::string ResolveProgram(const std::string& name) {
    // A name with a slash is taken as it stands; if it cannot be run, that shows up when it is
    // spawned.
    if (name.find('/') != std::string::npos) return name;
    for (const char* folder : kProgramFolders) {
        std::string path = std::string(folder) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

ProcessResult FromWaitStatus(int status) {
    ProcessResult result;
    if (WIFEXITED(status)) {
        result.status = ProcessResult::Status::Exited;
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.status = ProcessResult::Status::Signalled;
        // exitCode doubles as the signal number here: a child ended by SIGKILL gives 9.
        result.exitCode = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
    return result;
}

pid_t WaitChild(pid_t pid, int* status, int options) {
    pid_t rc;
    // A signal handled during waitpid can break it off with EINTR, which says nothing about the
    // child, so the call is repeated.
    do {
        rc = ::waitpid(pid, status, options);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

}  // namespace

std::string ProcessResult::Describe() const {
    switch (status) {
        case Status::Exited:
            return "exit status " + std::to_string(exitCode);
        case Status::Signalled:
            return "ended by signal " + std::to_string(exitCode);
        case Status::TimedOut:
            return "killed: " + error;
        case Status::StartFailed:
            return "not started: " + error;
    }
    return {};
}

ProcessResult RunProcess(const std::vector<std::string>& argv, int64_t timeoutMs) {
    ProcessResult result;
    if (argv.empty()) {
        result.error = "no program named";
        return result;
    }
    const std::string path = ResolveProgram(argv[0]);
    if (path.empty()) {
        result.error = argv[0] + " not found";
        return result;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The array borrows the strings of argv, which outlive the spawn.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        result.error = path + ": " + strerror(rc);
        return result;
    }

    Clock& clock = GetClock();
    const int64_t start = clock.NowMs();
    for (;;) {
        int status = 0;
        const pid_t done = WaitChild(pid, &status, WNOHANG);
        if (done == pid) return FromWaitStatus(status);
        if (done < 0) {
            result.error = std::string("wait failed: ") + strerror(errno);
            return result;
        }
        const int64_t elapsed = clock.NowMs() - start;
        if (timeoutMs >= 0 && elapsed >= timeoutMs) break;
        // The last sleep is cut to the time left: with a bound of 12 ms and exact sleeps they last
        // 5, 5 and 2 ms. A negative bound waits without limit.
        clock.SleepMs(timeoutMs >= 0 ? std::min(kPollMs, timeoutMs - elapsed) : kPollMs);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    // This wait blocks until the kill has taken effect and collects the child, which would
    // otherwise remain a zombie.
    WaitChild(pid, &status, 0);
    result.status = ProcessResult::Status::TimedOut;
    result.error = "still running after " + std::to_string(timeoutMs) + " ms";
    return result;
}

}  // namespace platform
