// The engineer's head cleaning from the offscreen frame on the simulated board: two quick clicks start
// one cleaning, whose progress the frame's pump of the library's timers shows and takes down at its end.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "nexlio/api/nexlio.h"
#include "platform/message_box.h"
#include "tests/support/simulated_host.h"
#include "zelvane/app/frame_commands.h"
#include "zelvane/engineer/engineer_functions.h"
#include "zelvane/nexlio_calls/library_nexlio_calls.h"
#include "zelvane/support/qt_test_application.h"
#include "zelvane/ui/engineer_ui.h"

namespace zelvane {
namespace {

constexpr const char* kHomeVariable = "ZELVANE_ENGINEER_HOME";
constexpr int kProgressBit = 0x20000000;

// The library as the program calls it, counting the cleanings asked for and watching the state word
// after each pump of the timers.
class WatchedNexlio : public LibraryNexlioCalls {
  public:
    int PrintHeadClearBeginOrReturn() override {
        ++cleanings;
        return LibraryNexlioCalls::PrintHeadClearBeginOrReturn();
    }
    int BeginClearProgress() override {
        ++progressStarts;
        return LibraryNexlioCalls::BeginClearProgress();
    }
    int PumpLibraryTimers() override {
        const int fired = LibraryNexlioCalls::PumpLibraryTimers();
        if (GetCurrentFlag() & kProgressBit) progressShown = true;
        return fired;
    }

    std::atomic<int> cleanings{0};
    std::atomic<int> progressStarts{0};
    std::atomic<bool> progressShown{false};
};

class EngineerBoardTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The host's first polls, as its timer makes them: the printer connected and ready.
        int connected = 0;
        for (int poll = 0; poll < 200 && connected != 1; ++poll) {
            connected = ::AdjustUsbDeviceIn();
            ::PumpLibraryTimers();
        }
        ASSERT_EQ(connected, 1);
    }

    testing_support::QtTestApplication application;
    WatchedNexlio nexlio;
    JobListModel rows;
    EngineerFunctions functions{nexlio, rows};
    EngineerKeyword keyword{getenv(kHomeVariable)};
    FrameModel model{nexlio};
    std::shared_ptr<platform::RecordingPresenter> boxes = std::make_shared<platform::RecordingPresenter>();
    platform::ScopedMessagePresenter scoped{boxes};
    MainFrame frame{model, nexlio, rows, [] {}, "/opt/zelvane/zelvane", {60000, 60000, 5}};
    EngineerUi ui{frame, model, nexlio, functions, keyword};
    // The engineer keyword was given.
    bool engineerMode = (model.SetEngineerMode(), true);
};

TEST_F(EngineerBoardTest, TwoQuickCleaningClicksCleanOnceAndTheProgressRunsToItsEnd) {
    ASSERT_EQ(nexlio.GetCurrentFlag(), 0);
    frame.Command(kCmdPrintheadClean);
    frame.Command(kCmdPrintheadClean);
    EXPECT_TRUE(functions.Busy());
    // Only the frame's pump of the library's timers moves the progress on.
    ASSERT_TRUE(testing_support::ProcessUntil(
        [&] { return !functions.cleaning() && nexlio.progressShown && nexlio.GetCurrentFlag() == 0; }));
    EXPECT_EQ(nexlio.cleanings, 1);
    EXPECT_EQ(nexlio.progressStarts, 1);
    EXPECT_EQ(nexlio.LibraryTimerDueMs(), -1);
    EXPECT_EQ(boxes->Count(), 0u);

    // The next click cleans again.
    frame.Command(kCmdPrintheadClean);
    ASSERT_TRUE(
        testing_support::ProcessUntil([&] { return !functions.cleaning() && nexlio.GetCurrentFlag() == 0; }));
    EXPECT_EQ(nexlio.cleanings, 2);
}

}  // namespace
}  // namespace zelvane

int main(int argc, char** argv) {
    return testing_support::RunOnSimulatedBoard(argc, argv, zelvane::kHomeVariable, "zelvane-board");
}
