// The frame offscreen over a stand-in of the library: the device check enables and greys the menu bar,
// the notification-area menu follows the state words, the library's timers are pumped when due, the
// job list follows the server's rows, and exit asks before it stops the server.
#include "zelvane/ui/main_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <thread>

#include "platform/message_box.h"
#include "zelvane/app/frame_commands.h"
#include "zelvane/app/texts.h"
#include "zelvane/ui/frame_fixture.h"

namespace zelvane {
namespace {

bool Enabled(const MainFrame& frame, int command) {
    const auto actions = frame.MenuBarActions(command);
    EXPECT_FALSE(actions.empty()) << command;
    for (QAction* action : actions)
        if (!action->isEnabled()) return false;
    return !actions.empty();
}

using testing_support::ProcessUntil;

// The state column of the view's first row, "" while the view has none (it learns of rows through its
// event loop).
QString FirstRowState(const QTreeWidget& view) {
    const QTreeWidgetItem* item = view.topLevelItem(0);
    return item ? item->text(1) : QString();
}

// Holds the device's pause until the end of the scope, whatever happens, or the frame's end would wait
// for the pause for ever.
struct HeldPause {
    explicit HeldPause(testing_support::FrameDevice& held) : device(held) { device.HoldPause(true); }
    ~HeldPause() { device.HoldPause(false); }
    testing_support::FrameDevice& device;
};

class MainFrameTest : public FrameTest {};

TEST_F(MainFrameTest, TheCheckEnablesTheConnectedPrinterAndUnpluggingGreys) {
    device.SetFlags(0x1);
    frame.OnDeviceCheck();
    for (int command : {kCmdMotorLeft, kCmdPausePrint, kCmdCancelPrint, kCmdResetMotorToZero})
        EXPECT_FALSE(Enabled(frame, command)) << command;
    EXPECT_TRUE(Enabled(frame, kCmdExit));

    device.SetPresent(true);
    device.SetFlags(0);
    frame.OnDeviceCheck();
    EXPECT_TRUE(Enabled(frame, kCmdMotorLeft));
    EXPECT_TRUE(Enabled(frame, kCmdResetMotorToZero));
    EXPECT_FALSE(Enabled(frame, kCmdPausePrint));
    EXPECT_TRUE(Enabled(frame, kCmdAdjustParamSet));
    EXPECT_EQ(frame.pulseText().toStdString(), "Send Pulse: 1234  Feedback Pulse: -56        ");

    device.SetFlags(0x2);
    frame.OnDeviceCheck();
    EXPECT_TRUE(Enabled(frame, kCmdPausePrint));
    EXPECT_TRUE(Enabled(frame, kCmdCancelPrint));
    EXPECT_FALSE(Enabled(frame, kCmdMotorLeft));
    frame.Command(kCmdCancelPrint);
    ASSERT_TRUE(frame.DrainPrinterCommands(5000));
    EXPECT_EQ(device.FrameCount("CancelPrint"), 1);

    device.SetPresent(false);
    device.SetFlags(0x1);
    frame.OnDeviceCheck();
    for (int command : {kCmdMotorLeft, kCmdPausePrint, kCmdResumePrint, kCmdCancelPrint})
        EXPECT_FALSE(Enabled(frame, command)) << command;

    // Exit asks the idle question; No keeps everything running.
    boxes->QueueAnswer(platform::MessageAnswer::No);
    frame.Command(kCmdExit);
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Messages()[0].text, texts::kExitIdle);
    EXPECT_FALSE(frame.closed());
    EXPECT_EQ(serverStops, 0);

    boxes->QueueAnswer(platform::MessageAnswer::Yes);
    frame.Command(kCmdExit);
    EXPECT_TRUE(frame.closed());
    EXPECT_EQ(serverStops, 1);
    EXPECT_FALSE(frame.restartRequested());
    // Nothing runs after the end.
    device.ClearFrameCalls();
    frame.OnDeviceCheck();
    frame.Command(kCmdMotorLeft);
    EXPECT_TRUE(device.FrameCalls().empty());
}

TEST_F(MainFrameTest, RestartIsAskedAndRequested) {
    device.SetFlags(0x2);
    boxes->QueueAnswer(platform::MessageAnswer::Yes);
    frame.Command(kCmdResetPrinterSoftware);
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Messages()[0].text, texts::kResetWorking);
    EXPECT_TRUE(frame.restartRequested());
    EXPECT_TRUE(frame.closed());
    EXPECT_EQ(serverStops, 1);
}

TEST_F(MainFrameTest, ATerminationRequestClosesWithoutAQuestion) {
    device.SetFlags(0x2);
    frame.ConfirmedExit();
    EXPECT_EQ(boxes->Count(), 0u);
    EXPECT_TRUE(frame.closed());
    EXPECT_EQ(serverStops, 1);
}

TEST_F(MainFrameTest, WithoutANotificationAreaTheFrameShows) {
    frame.Start();
    EXPECT_FALSE(frame.trayShown());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(frame.windowTitle().toStdString(), "/opt/zelvane/zelvane");
}

TEST_F(MainFrameTest, TheTrayMenuFollowsTheStateWords) {
    device.SetFlags(0x1);
    QMenu* menu = frame.PrepareTrayMenu();
    std::map<std::string, bool> enabled;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) enabled[action->text().toStdString()] = action->isEnabled();
    EXPECT_EQ(enabled, (std::map<std::string, bool>{{"Printer State: Online", false},
                                                    {"Printer State: Offline", true},
                                                    {"Engineer Mode...", false},
                                                    {"Reset Printer Software", true},
                                                    {"Exit", true}}));
    device.SetFlags(0x2);
    frame.PrepareTrayMenu();
    for (QAction* action : menu->actions()) {
        if (action->text() == "Printer State: Online") {
            EXPECT_TRUE(action->isEnabled());
        }
        if (action->text() == "Exit") {
            EXPECT_FALSE(action->isEnabled());
        }
    }
}

TEST_F(MainFrameTest, TheLibraryTimersArePumpedWhenDue) {
    device.SetTimerDue(0);
    frame.OnPollTick();
    EXPECT_TRUE(ProcessUntil([&] { return device.FrameCount("PumpLibraryTimers") >= 2; }));
    device.SetTimerDue(-1);
    ProcessUntil([&] { return true; });
    const int pumps = device.FrameCount("PumpLibraryTimers");
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_LE(device.FrameCount("PumpLibraryTimers"), pumps + 1);
}

TEST_F(MainFrameTest, TheJobListFollowsTheServersRows) {
    auto* view = frame.findChild<QTreeWidget*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->headerItem()->text(0).toStdString(), "File Name");
    EXPECT_EQ(view->headerItem()->text(1).toStdString(), "state");
    std::thread server([&] {
        rows.AddJobRow(1, "20240101120000.prn");
        rows.AddJobRow(2, "20240101120001.prn");
        rows.RemoveJobRow(1);
    });
    server.join();
    ASSERT_TRUE(ProcessUntil([&] { return view->topLevelItemCount() == 1; }));
    EXPECT_EQ(view->topLevelItem(0)->text(0).toStdString(), "20240101120001.prn");
    EXPECT_EQ(view->topLevelItem(0)->text(1).toStdString(), "Printing");
}

// The user-interface thread never waits for the printer: a pause that waits for the pass being printed
// leaves the event loop running, and the job's row reads "Paused" once the pause has taken.
TEST_F(MainFrameTest, APauseThatWaitsForThePassLeavesTheWindowAnswering) {
    auto* view = frame.findChild<QTreeWidget*>();
    ASSERT_NE(view, nullptr);
    device.SetPresent(true);
    device.SetFlags(0x2);
    rows.AddJobRow(1, "20240101120000.prn");
    frame.OnDeviceCheck();
    HeldPause held(device);
    frame.Command(kCmdPausePrint);
    ASSERT_TRUE(ProcessUntil([&] { return device.FrameCount("PausePrint") == 1; }));
    bool fired = false;
    QTimer::singleShot(0, &frame, [&] { fired = true; });
    EXPECT_TRUE(ProcessUntil([&] { return fired; }));
    // Another command meanwhile answers at once too; it runs after the pause.
    frame.Command(kCmdResumePrint);
    EXPECT_EQ(device.FrameCount("ResumePrint"), 0);
    EXPECT_EQ(rows.Rows()[0].state, "Printing");

    device.SetFlags(0x42);
    device.HoldPause(false);
    ASSERT_TRUE(frame.DrainPrinterCommands(5000));
    EXPECT_EQ(device.FrameCount("ResumePrint"), 1);
    ASSERT_TRUE(ProcessUntil([&] { return FirstRowState(*view) == "Paused"; }));
    // The device check keeps the row in step with the state word.
    device.SetFlags(0x2);
    frame.OnDeviceCheck();
    ASSERT_TRUE(ProcessUntil([&] { return FirstRowState(*view) == "Printing"; }));
}

// A cancel marks the printing job's row at once, although the cancel itself may wait for the pass being
// printed, and tells where it was given; the device check leaves the mark alone until the row goes.
TEST_F(MainFrameTest, ACancelMarksTheRowAtOnceAndSaysWhereItWasGiven) {
    auto* view = frame.findChild<QTreeWidget*>();
    ASSERT_NE(view, nullptr);
    std::vector<CommandSource> notices;
    frame.SetCancelNotice([&](CommandSource source) { notices.push_back(source); });
    device.SetPresent(true);
    device.SetFlags(0);
    rows.AddJobRow(1, "20240101120000.prn");
    rows.AddJobRow(2, "20240101120001.prn", JobListModel::kWaitingText);
    // Nothing prints: nothing to cancel.
    frame.Command(kCmdCancelPrint);
    ASSERT_TRUE(frame.DrainPrinterCommands(5000));
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(rows.Rows()[0].state, "Printing");
    EXPECT_EQ(device.FrameCount("CancelPrint"), 0);

    device.SetFlags(0x2);
    HeldPause held(device);
    frame.Command(kCmdPausePrint);
    ASSERT_TRUE(ProcessUntil([&] { return device.FrameCount("PausePrint") == 1; }));
    frame.Command(kCmdCancelPrint, CommandSource::Printer);
    EXPECT_EQ(rows.Rows()[0].state, "Cancelled");
    EXPECT_EQ(rows.Rows()[1].state, "Waiting");
    ASSERT_TRUE(ProcessUntil([&] { return FirstRowState(*view) == "Cancelled"; }));
    EXPECT_EQ(notices, std::vector<CommandSource>{CommandSource::Printer});
    EXPECT_EQ(device.FrameCount("CancelPrint"), 0);
    device.HoldPause(false);
    ASSERT_TRUE(frame.DrainPrinterCommands(5000));
    EXPECT_EQ(device.FrameCount("CancelPrint"), 1);
    frame.OnDeviceCheck();
    EXPECT_EQ(rows.Rows()[0].state, "Cancelled");

    frame.Command(kCmdCancelPrint);
    EXPECT_EQ(notices, (std::vector<CommandSource>{CommandSource::Printer, CommandSource::Window}));
}

}  // namespace
}  // namespace zelvane
