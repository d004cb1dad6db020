// Start-up before any window: the slot and port of each copy, the refusals with their boxes, the path
// file, and the crash helper's command.
#include "zelvane/app/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/message_box.h"
#include "support/temp_dir.h"
#include "zelvane/app/crash_hook.h"
#include "zelvane/app/texts.h"

namespace zelvane {
namespace {

// One temporary folder serves as program, runtime and data folder, and message boxes go to a
// recorder, so a refusal shows up as a count and a text. `boxes` must stand before `scoped`, which
// is built from it.
class StartupTest : public ::testing::Test {
  protected:
    // Two starts made with these settings differ in program path alone, so a different slot or
    // port comes from the path.
    StartupSettings Settings(const std::string& program) const {
        StartupSettings settings;
        settings.programPath = program;
        settings.programFolder = dir.path();
        settings.runtimeFolder = dir.path();
        settings.dataFolder = dir.path();
        settings.portBase = 9300;
        return settings;
    }

    testing_support::TempDir dir;
    std::shared_ptr<platform::RecordingPresenter> boxes = std::make_shared<platform::RecordingPresenter>();
    platform::ScopedMessagePresenter scoped{boxes};
};

TEST_F(StartupTest, CopiesInTwoFoldersGetTwoPortsAndTheSameCopyIsRefused) {
    Startup first = StartUp(Settings("/opt/one/zelvane"));
    ASSERT_TRUE(first.run);
    EXPECT_EQ(first.port, 9300);
    // `first` is still in scope, so this copy gets the next index, and its port is the base plus
    // that index: 9300 + 1 = 9301.
    Startup second = StartUp(Settings("/opt/two/zelvane"));
    ASSERT_TRUE(second.run);
    EXPECT_EQ(second.instanceIndex, 1);
    EXPECT_EQ(second.port, 9301);
    EXPECT_EQ(boxes->Count(), 0u);

    Startup again = StartUp(Settings("/opt/one/zelvane"));
    EXPECT_FALSE(again.run);
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Messages()[0].text, texts::kAlreadyRunning);
    EXPECT_EQ(boxes->Messages()[0].caption, "ERROR");
}

TEST_F(StartupTest, ThePathFileNamesTheConfigFile) {
    // The returned Startup is gone at the end of this statement; the path file has to outlast it.
    ASSERT_TRUE(StartUp(Settings("/opt/one/zelvane")).run);
    EXPECT_EQ(dir.Read(kPathFileName), dir.File("config.ini"));
}

TEST_F(StartupTest, APathFileThatCannotBeWrittenEndsTheStart) {
    auto settings = Settings("/opt/one/zelvane");
    // Nothing creates this folder, so only the data folder is unusable and the failure is the path
    // file's.
    settings.dataFolder = dir.File("missing");
    Startup startup = StartUp(settings);
    EXPECT_FALSE(startup.run);
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Messages()[0].text, texts::kPathFileFailed);
    // The refused start gives its slot back.
    startup.slot.Release();
    // `startup` is still in scope, so the same program path can start here only because its slot
    // is free.
    EXPECT_TRUE(StartUp(Settings("/opt/one/zelvane")).run);
}

TEST_F(StartupTest, ABadPortBaseIsRefused) {
    auto settings = Settings("/opt/one/zelvane");
    settings.portBase = -1;
    EXPECT_FALSE(StartUp(settings).run);
    EXPECT_EQ(boxes->Count(), 1u);
}

// No helper file gives an empty command. With one, the program path stays a single element despite
// its blank, so it needs no quoting.
TEST_F(StartupTest, TheCrashHelperIsAnArgumentVector) {
    EXPECT_TRUE(CrashHelperCommand(dir.path(), "/opt/my printer/zelvane").empty());
    dir.Write(kCrashHelperName, "#!/bin/sh\n");
    chmod(dir.File(kCrashHelperName).c_str(), 0700);
    EXPECT_EQ(CrashHelperCommand(dir.path(), "/opt/my printer/zelvane"),
              (std::vector<std::string>{dir.File(kCrashHelperName), "/opt/my printer/zelvane"}));
}

}  // namespace
}  // namespace zelvane
