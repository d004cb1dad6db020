// Instance slots: the lowest free slot, a second start of the same program, a full folder, and slots
// that a started program does not inherit.
#include "platform/instance_slots.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/autostart.h"
#include "platform/process_start.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

using Status = InstanceSlot::Status;

std::string ReadCommandLine(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text;
    std::getline(in, text, '\0');
    return text;
}

TEST(InstanceSlotsTest, ACopyTakesTheLowestFreeSlot) {
    testing_support::TempDir dir;
    auto a = InstanceSlot::Claim(dir.path(), "/opt/a/zelvane");
    auto b = InstanceSlot::Claim(dir.path(), "/opt/b/zelvane");
    ASSERT_EQ(a.status(), Status::Claimed);
    ASSERT_EQ(b.status(), Status::Claimed);
    EXPECT_EQ(a.index(), 0);
    EXPECT_EQ(b.index(), 1);
    // Copy 0 ends; the next start takes slot 0, not a third port beside copy 1's.
    a.Release();
    auto c = InstanceSlot::Claim(dir.path(), "/opt/c/zelvane");
    EXPECT_EQ(c.index(), 0);
    auto d = InstanceSlot::Claim(dir.path(), "/opt/d/zelvane");
    EXPECT_EQ(d.index(), 2);
}

TEST(InstanceSlotsTest, TheSameProgramAgainIsSeenInAnySlot) {
    testing_support::TempDir dir;
    auto a = InstanceSlot::Claim(dir.path(), "/opt/a/zelvane");
    auto b = InstanceSlot::Claim(dir.path(), "/opt/my copy/zelvane");
    a.Release();
    auto again = InstanceSlot::Claim(dir.path(), "/opt/my copy/zelvane");
    EXPECT_EQ(again.status(), Status::SameCopyRunning);
    b.Release();
    EXPECT_EQ(InstanceSlot::Claim(dir.path(), "/opt/my copy/zelvane").status(), Status::Claimed);
}

TEST(InstanceSlotsTest, FullAndUnusableFolders) {
    testing_support::TempDir dir;
    auto a = InstanceSlot::Claim(dir.path(), "/a", 2);
    auto b = InstanceSlot::Claim(dir.path(), "/b", 2);
    EXPECT_EQ(InstanceSlot::Claim(dir.path(), "/c", 2).status(), Status::NoSlot);
    auto missing = InstanceSlot::Claim(dir.File("missing"), "/a");
    EXPECT_EQ(missing.status(), Status::Failed);
    EXPECT_FALSE(missing.error().empty());
}

TEST(InstanceSlotsTest, AStartedProgramDoesNotHoldTheSlot) {
    testing_support::TempDir dir;
    auto a = InstanceSlot::Claim(dir.path(), "/a");
    // The child would keep an inherited lock for as long as it runs (whatever its standard input is: a
    // shell reading a line ended at once under ctest, whose tests read /dev/null).
    PreparedCommand child({"/bin/sleep", "600"});
    const int pid = child.Start();
    ASSERT_GT(pid, 0);
    // Between fork and exec the child has every descriptor; the close-on-exec ones go at the exec.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ReadCommandLine(pid).rfind("/bin/sleep", 0) != 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ReadCommandLine(pid), "/bin/sleep") << "the child never ran";
    a.Release();
    EXPECT_EQ(InstanceSlot::Claim(dir.path(), "/b").index(), 0);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

struct ExecCase {
    const char* name;
    std::vector<std::string> argv;
    const char* line;
};

class DesktopExecTest : public ::testing::TestWithParam<ExecCase> {};

TEST_P(DesktopExecTest, QuotesEveryArgument) {
    EXPECT_EQ(DesktopExecLine(GetParam().argv), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DesktopExecTest,
    ::testing::Values(ExecCase{"Plain", {"/opt/z/zelvane"}, "\"/opt/z/zelvane\""},
                      ExecCase{"Blank", {"/opt/my printer/zelvane"}, "\"/opt/my printer/zelvane\""},
                      ExecCase{"Reserved", {"/o\"p`t$\\z"}, "\"/o\\\"p\\`t\\$\\\\z\""},
                      ExecCase{"Percent", {"/opt/100%/z"}, "\"/opt/100%%/z\""},
                      ExecCase{"TwoArguments", {"/a", "b c"}, "\"/a\" \"b c\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutostartTest, WritesTheEntryIntoAFolderItMakes) {
    testing_support::TempDir dir;
    ASSERT_TRUE(
        WriteAutostartEntry(dir.File("config/autostart"), "Quorvel", "Zelvane", {"/opt/a b/zelvane"}));
    EXPECT_EQ(dir.Read("config/autostart/Quorvel.desktop"),
              "[Desktop Entry]\nType=Application\nName=Zelvane\nExec=\"/opt/a b/zelvane\"\nTerminal=false\n");
    EXPECT_FALSE(WriteAutostartEntry(dir.File("config/autostart"), "../x", "Zelvane", {"/a"}));
    dir.Write("file", "");
    EXPECT_FALSE(WriteAutostartEntry(dir.File("file/autostart"), "Quorvel", "Zelvane", {"/a"}));
}

}  // namespace
}  // namespace platform
