// The built program as a user starts it: offscreen, on the simulated board, with temporary data,
// runtime and autostart folders, a port base of its own, listening on loopback only, and a named pipe for
// the printer's keys. Tests start it as a process and talk to it as senders and operators do.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp_socket.h"
#include "support/temp_dir.h"

namespace program_test {

namespace fs = std::filesystem;

// Real time: the program is another process, whose start-up takes what it takes.
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kPollPause = std::chrono::milliseconds(5);
// The longest a sender waits for its job to be served and printed.
constexpr int64_t kJobLimitMs = 120000;

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

template <typename Ready>
inline bool WaitFor(Ready ready, std::chrono::steady_clock::duration limit = kStartLimit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(kPollPause);
    }
    return true;
}

inline bool PortFree(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

// The port base of this test run: apart from 9100, with the next two ports free too. Runs that start
// together (each test is a process of its own) begin their search far apart.
inline int PortBase() {
    for (int n = 0, start = static_cast<int>((getpid() * 7919L) % 6000); n < 6000; n += 3) {
        const int base = 20000 + 3 * ((start + n) % 6000);
        if (PortFree(base) && PortFree(base + 1) && PortFree(base + 2)) return base;
    }
    return 20000;
}

// Whether the printer (USB 0523:1002) is attached, so that a program left to choose its board would
// drive it.
inline bool PrinterAttached() {
    std::error_code error;
    for (const auto& device : fs::directory_iterator("/sys/bus/usb/devices", error)) {
        auto id = [&](const char* name) {
            std::string text = ReadFile((device.path() / name).string());
            return text.substr(0, text.find('\n'));
        };
        if (id("idVendor") == "0523" && id("idProduct") == "1002") return true;
    }
    return false;
}

class Program {
  public:
    // `descriptorLimit` above 0: the program starts with that limit of open descriptors, soft and hard
    // (through the shell's ulimit), so that it cannot raise it.
    Program(const std::string& path, const std::vector<std::string>& environment, const std::string& errorFile,
            const std::vector<std::string>& arguments = {}, int descriptorLimit = 0)
        : errorFile_(errorFile) {
        const std::string limit = "ulimit -Sn " + std::to_string(descriptorLimit) + " && ulimit -Hn " +
                                  std::to_string(descriptorLimit) + " && exec \"$0\" \"$@\"";
        std::vector<char*> argv;
        if (descriptorLimit > 0)
            argv = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(limit.c_str())};
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    std::string errors() const { return ReadFile(errorFile_); }
    bool Says(const std::string& text) const { return errors().find(text) != std::string::npos; }
    bool WaitListening(int port) const {
        return WaitFor(
                   [&] { return Says("listening for jobs on 127.0.0.1 port " + std::to_string(port)) || Ended(); }) &&
               !Ended();
    }
    bool Ended() const {
        if (ended_) return true;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return ended_;
    }
    // Waits for the end; the exit status, or -1 after a signal or the limit.
    int Wait() const {
        if (!WaitFor([&] { return Ended(); })) return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    void Terminate() const { kill(pid_, SIGTERM); }
    void Signal(int signal) const { kill(pid_, signal); }

  private:
    pid_t pid_ = -1;
    std::string errorFile_;
    mutable int status_ = 0;
    mutable bool ended_ = false;
};

inline size_t CountLines(const std::string& text, const std::string& start) {
    std::istringstream lines(text);
    size_t n = 0;
    for (std::string line; std::getline(lines, line);) n += line.rfind(start, 0) == 0;
    return n;
}

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder : {"home", "run", "config"}) fs::create_directories(dir.File(folder));
        fs::permissions(dir.File("run"), fs::perms::owner_all, fs::perm_options::replace);
        fs::copy_file(ZELVANE_SIM_CONFIG, dir.File("home/config.ini"));
    }

    std::vector<std::string> Environment() const {
        return {"QT_QPA_PLATFORM=offscreen",
                "NEXLIO_BOARD=sim",
                "NEXLIO_TIME_SCALE=" + std::to_string(timeScale),
                "NEXLIO_HOME=" + dir.File("home"),
                "NEXLIO_BOARD_TRACE=" + dir.File("trace.txt"),
                "NEXLIO_BOARD_KEYS=" + dir.File("keys"),
                "ZELVANE_LISTEN=loopback",
                "XDG_RUNTIME_DIR=" + dir.File("run"),
                "XDG_CONFIG_HOME=" + dir.File("config"),
                "HOME=" + dir.path(),
                "ZELVANE_PORT_BASE=" + std::to_string(base),
                "ZELVANE_IDLE_SECONDS=" + std::to_string(idleSeconds),
                "PATH=/usr/bin:/bin"};
    }
    // A copy of the program in a folder of its own (beside it, the libraries are found by their path).
    std::string CopyOfProgram(const std::string& name) const {
        fs::create_directories(dir.File(name));
        const std::string copy = dir.File(name + "/zelvane");
        fs::copy_file(ZELVANE_PROGRAM, copy);
        return copy;
    }
    std::unique_ptr<Program> Start(const std::string& path, const std::string& errorName,
                                   int descriptorLimit = 0) const {
        return std::make_unique<Program>(path, Environment(), dir.File(errorName), std::vector<std::string>{},
                                         descriptorLimit);
    }
    // Sends a job to the first copy's port as `nc -N` does: every byte, the end of the stream, then the
    // wait until the program closes the connection. True when it closed it without a reset.
    bool SendJob(const std::vector<uint8_t>& job) const {
        auto socket = platform::TcpSocket::ConnectLoopback(static_cast<uint16_t>(base));
        if (!socket.valid() || !socket.SendAll(job.data(), job.size())) return false;
        socket.ShutdownWrite();
        return EndSeen(socket) == platform::ReceiveResult::Status::Closed;
    }
    // How the program ends a connection, as its sender sees it: Closed for an orderly end (the job was
    // taken whole), Failed for a reset.
    static platform::ReceiveResult::Status EndSeen(platform::TcpSocket& socket) {
        platform::StopSignal never;
        uint8_t byte = 0;
        return socket.ReceiveSome(&byte, 1, never, kJobLimitMs).status;
    }
    // Writes `word` into the simulated board's key pipe, as `echo WORD > pipe` does.
    void PressKey(const std::string& word) const {
        std::ofstream(dir.File("keys")) << word << "\n";
    }
    std::vector<std::string> TraceLines() const {
        std::istringstream text(ReadFile(dir.File("trace.txt")));
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    testing_support::TempDir dir;
    const int base = PortBase();
    // How much faster than real time the program's clock runs. The library bounds its waits for the board
    // in this clock (100 s for a move counts the board as lost): a test of many jobs runs slower, so that
    // the pauses of a loaded machine never come near them.
    int timeScale = 1000;
    // How long a sender may stay silent, in seconds of the program's clock: by default more than a
    // loaded machine ever keeps a sender of a test from sending (100 s of real time at the fast clock).
    int idleSeconds = 100000;
};

}  // namespace program_test
