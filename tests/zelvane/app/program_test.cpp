// The built program as a user starts it: offscreen, on the simulated board, with temporary data,
// runtime and autostart folders and a port base of its own. Instances, the sample job and the end on
// SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp_socket.h"
#include "support/temp_dir.h"
#include "zelvane/app/texts.h"

namespace {

namespace fs = std::filesystem;

// Real time: the program is another process, whose start-up takes what it takes.
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kPollPause = std::chrono::milliseconds(5);

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

template <typename Ready>
bool WaitFor(Ready ready, std::chrono::steady_clock::duration limit = kStartLimit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(kPollPause);
    }
    return true;
}

bool PortFree(int port) {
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
int PortBase() {
    for (int n = 0, start = static_cast<int>((getpid() * 7919L) % 6000); n < 6000; n += 3) {
        const int base = 20000 + 3 * ((start + n) % 6000);
        if (PortFree(base) && PortFree(base + 1) && PortFree(base + 2)) return base;
    }
    return 20000;
}

class Program {
  public:
    Program(const std::string& path, const std::vector<std::string>& environment,
            const std::string& errorFile)
        : errorFile_(errorFile) {
        std::vector<char*> argv{const_cast<char*>(path.c_str()), nullptr};
        std::vector<char*> envp;
        for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
    }

    bool started() const { return pid_ > 0; }
    std::string errors() const { return ReadFile(errorFile_); }
    bool Says(const std::string& text) const { return errors().find(text) != std::string::npos; }
    bool WaitListening(int port) const {
        return WaitFor(
                   [&] { return Says("listening for jobs on port " + std::to_string(port)) || Ended(); }) &&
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

  private:
    pid_t pid_ = -1;
    std::string errorFile_;
    mutable int status_ = 0;
    mutable bool ended_ = false;
};

size_t CountLines(const std::string& text, const std::string& start) {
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
                "NEXLIO_TIME_SCALE=1000",
                "NEXLIO_HOME=" + dir.File("home"),
                "NEXLIO_BOARD_TRACE=" + dir.File("trace.txt"),
                "XDG_RUNTIME_DIR=" + dir.File("run"),
                "XDG_CONFIG_HOME=" + dir.File("config"),
                "HOME=" + dir.path(),
                "ZELVANE_PORT_BASE=" + std::to_string(base),
                "PATH=/usr/bin:/bin"};
    }
    // A copy of the program in a folder of its own (beside it, the libraries are found by their path).
    std::string CopyOfProgram(const std::string& name) const {
        fs::create_directories(dir.File(name));
        const std::string copy = dir.File(name + "/zelvane");
        fs::copy_file(ZELVANE_PROGRAM, copy);
        return copy;
    }
    std::unique_ptr<Program> Start(const std::string& path, const std::string& errorName) const {
        return std::make_unique<Program>(path, Environment(), dir.File(errorName));
    }

    testing_support::TempDir dir;
    const int base = PortBase();
};

TEST_F(ProgramTest, InstancesTakeTheLowestFreeSlotAndEndOnSigterm) {
    auto first = Start(ZELVANE_PROGRAM, "first.txt");
    ASSERT_TRUE(first->started());
    ASSERT_TRUE(first->WaitListening(base)) << first->errors();
    EXPECT_EQ(ReadFile(dir.File("home/AdjustPathSame.vkx")), dir.File("home/config.ini"));
    // The frame registers the program after the server listens.
    EXPECT_TRUE(WaitFor([&] {
        return ReadFile(dir.File("config/autostart/Quorvel.desktop"))
                   .find(std::string("Exec=\"") + ZELVANE_PROGRAM + "\"\n") != std::string::npos;
    }));

    // The same copy again: the message, a non-zero end, the first one untouched.
    auto again = Start(ZELVANE_PROGRAM, "again.txt");
    EXPECT_NE(again->Wait(), 0);
    EXPECT_TRUE(again->Says(zelvane::texts::kAlreadyRunning)) << again->errors();
    EXPECT_FALSE(first->Ended());

    // A copy in another folder answers on the next port.
    auto second = Start(CopyOfProgram("other"), "second.txt");
    ASSERT_TRUE(second->WaitListening(base + 1)) << second->errors();
    EXPECT_TRUE(platform::TcpSocket::ConnectLoopback(static_cast<uint16_t>(base + 1)).valid());

    // The first ends on SIGTERM, cleanly; a third copy then takes its slot and port, not a third one.
    first->Terminate();
    EXPECT_EQ(first->Wait(), 0) << first->errors();
    auto third = Start(CopyOfProgram("third"), "third.txt");
    ASSERT_TRUE(third->WaitListening(base)) << third->errors();

    for (auto* program : {second.get(), third.get()}) {
        program->Terminate();
        EXPECT_EQ(program->Wait(), 0) << program->errors();
    }
}

TEST_F(ProgramTest, TheSampleJobPrintsOnTheSimulatedBoard) {
    auto program = Start(ZELVANE_PROGRAM, "errors.txt");
    ASSERT_TRUE(program->WaitListening(base)) << program->errors();
    // The first checks connect and home: moves in the trace, then the state word lets jobs in.
    ASSERT_TRUE(WaitFor([&] { return CountLines(ReadFile(dir.File("trace.txt")), "move") > 0; }))
        << ReadFile(dir.File("trace.txt")).substr(0, 2000);
    const std::string job = ReadFile(ZELVANE_SAMPLE_JOB);
    ASSERT_FALSE(job.empty());
    const auto passes = [&] { return CountLines(ReadFile(dir.File("trace.txt")), "pass bytes"); };
    // A job sent before the connection's handshake has ended is refused unread: sent again until it
    // prints.
    ASSERT_TRUE(WaitFor([&] {
        auto socket = platform::TcpSocket::ConnectLoopback(static_cast<uint16_t>(base));
        if (socket.valid()) socket.SendAll(reinterpret_cast<const uint8_t*>(job.data()), job.size());
        return WaitFor([&] { return passes() > 0; }, std::chrono::seconds(2));
    })) << program->errors();
    program->Terminate();
    EXPECT_EQ(program->Wait(), 0) << program->errors();
    EXPECT_GT(passes(), 0u);
}

}  // namespace
