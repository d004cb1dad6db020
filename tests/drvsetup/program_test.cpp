// The built drvsetup started where no one can see its dialog: one line that says it needs a desktop
// session and a failure status, never the toolkit's abort or a dialog waiting unseen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

struct NoDesktopCase {
    const char* name;
    std::vector<std::string> environment;
    const char* reason;
};

class DrvsetupProgramTest : public ::testing::TestWithParam<NoDesktopCase> {
  protected:
    testing_support::TempDir dir_;
};

TEST_P(DrvsetupProgramTest, SaysInOneLineThatItNeedsADesktopSession) {
    std::vector<std::string> environment = GetParam().environment;
    environment.push_back("PATH=/usr/bin:/bin");
    environment.push_back("HOME=" + dir_.path());
    environment.push_back("XDG_RUNTIME_DIR=" + dir_.path());
    std::vector<char*> envp;
    for (auto& setting : environment) envp.push_back(setting.data());
    envp.push_back(nullptr);
    std::string program = DRVSETUP_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    const std::string errors = dir_.File("errors.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    // A dialog nobody sees would wait for ever: the program must end on its own, and soon.
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ended = false;
    while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "still running after 60 s";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << dir_.Read("errors.txt");
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(dir_.Read("errors.txt"),
              std::string("drvsetup: it needs a desktop session to show its dialog: ") + GetParam().reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, DrvsetupProgramTest,
    ::testing::Values(
        NoDesktopCase{"NoDisplay", {}, "no display is set (DISPLAY and WAYLAND_DISPLAY are empty)"},
        // No X server answers on a display of that number.
        NoDesktopCase{"DisplayThatCannotBeOpened", {"DISPLAY=:59999"}, "the display :59999 cannot be opened"},
        NoDesktopCase{"Offscreen", {"QT_QPA_PLATFORM=offscreen"},
                      "QT_QPA_PLATFORM=offscreen shows windows to no one"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
