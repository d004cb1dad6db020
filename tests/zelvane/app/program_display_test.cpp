// The built program on a display of its own (a virtual X server, Xvfb): the box of a refused second start
// ends on a termination signal with the line and status of a headless refusal.
#include <fcntl.h>
#include <poll.h>

#include <string>
#include <vector>

#include "program_fixture.h"
#include "zelvane/app/texts.h"

namespace {

using namespace program_test;

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// An X server of the test's own, on the next free display number, reached through its local socket only.
class VirtualDisplay {
  public:
    explicit VirtualDisplay(const std::string& errorFile) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        // The server writes its display number into the pipe's write end, which it inherits.
        const int writeFd = fcntl(fds[1], F_DUPFD, 10);
        close(fds[1]);
        const std::vector<std::string> environment{"PATH=/usr/bin:/bin"};
        server_ = std::make_unique<Program>(
            kXvfb, environment, errorFile,
            std::vector<std::string>{"-displayfd", std::to_string(writeFd), "-nolisten", "tcp", "-screen", "0",
                                     "1280x800x24"});
        close(writeFd);
        std::string number;
        for (char c = 0; server_->started() && c != '\n';) {
            pollfd ready{fds[0], POLLIN, 0};
            if (poll(&ready, 1, 30000) <= 0 || read(fds[0], &c, 1) != 1) break;
            if (c >= '0' && c <= '9') number += c;
            if (c == '\n' && !number.empty()) name_ = ":" + number;
        }
        close(fds[0]);
    }
    ~VirtualDisplay() {
        if (server_ && server_->started()) {
            server_->Terminate();
            server_->Wait();
        }
    }
    // ":N", empty when the server did not start.
    const std::string& name() const { return name_; }

  private:
    std::unique_ptr<Program> server_;
    std::string name_;
};

// The line a refusal leaves on standard error.
std::string RefusalLine(const std::string& errors) {
    const size_t at = errors.find(zelvane::texts::kAlreadyRunning);
    if (at == std::string::npos) return {};
    const size_t start = errors.rfind('\n', at);
    const size_t end = errors.find('\n', at);
    return errors.substr(start == std::string::npos ? 0 : start + 1,
                         end == std::string::npos ? std::string::npos : end - start - 1);
}

struct SignalCase {
    const char* name;
    int signal;
};

class ProgramDisplayTest : public ProgramTest, public ::testing::WithParamInterface<SignalCase> {
  protected:
    // The environment of a copy on the display: the X platform in place of the offscreen one. The
    // desktop libraries keep a buffer to the process's end, which is theirs.
    std::vector<std::string> DisplayEnvironment(const std::string& display) const {
        std::ofstream(dir.File("lsan.supp")) << "leak:libdbus-1.so\nleak:libfontconfig.so\n";
        std::vector<std::string> environment;
        for (const std::string& setting : Environment())
            if (setting.rfind("QT_QPA_PLATFORM=", 0) != 0) environment.push_back(setting);
        environment.push_back("QT_QPA_PLATFORM=xcb");
        environment.push_back("DISPLAY=" + display);
        environment.push_back("LSAN_OPTIONS=suppressions=" + dir.File("lsan.supp"));
        return environment;
    }
};

TEST_P(ProgramDisplayTest, ASignalEndsARefusedStartsBoxAsAHeadlessRefusalEnds) {
    if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "no virtual X server (" << kXvfb << "): scripts/setup installs it";
    auto first = Start(ZELVANE_PROGRAM, "first.txt");
    ASSERT_TRUE(first->WaitListening(base)) << first->errors();

    auto headless = Start(ZELVANE_PROGRAM, "headless.txt");
    EXPECT_EQ(headless->Wait(), 1);
    const std::string line = RefusalLine(headless->errors());
    ASSERT_FALSE(line.empty()) << headless->errors();

    VirtualDisplay display(dir.File("xvfb.txt"));
    ASSERT_FALSE(display.name().empty()) << ReadFile(dir.File("xvfb.txt"));
    Program shown(ZELVANE_PROGRAM, DisplayEnvironment(display.name()), dir.File("shown.txt"));
    ASSERT_TRUE(shown.started());
    // The line comes as the box goes up; the box then waits for its OK.
    ASSERT_TRUE(WaitFor([&] { return shown.Says(line) || shown.Ended(); })) << shown.errors();
    ASSERT_FALSE(shown.Ended()) << shown.errors();
    shown.Signal(GetParam().signal);
    EXPECT_EQ(shown.Wait(), 1) << shown.errors();
    EXPECT_EQ(RefusalLine(shown.errors()), line);
    EXPECT_EQ(CountLines(shown.errors(), "zelvane: "), 1u) << shown.errors();
    EXPECT_FALSE(first->Ended());
    first->Terminate();
    EXPECT_EQ(first->Wait(), 0) << first->errors();
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramDisplayTest,
                         ::testing::Values(SignalCase{"Sigterm", SIGTERM}, SignalCase{"Sigint", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
