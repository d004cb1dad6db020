/*
 * Clicks through the real dialog on Qt's event loop while the installer works on the fake machine.
 * A click starts the worker, and its result reaches the labels and buttons only when the loop
 * turns, so tests wait with WaitFor instead of sleeping. The application object must exist before
 * a dialog is made, which the fixture's set-up ensures.
 */
#include "drvsetup/ui/setup_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "fake_system.h"
#include "support/layout_checks.h"

namespace {

using drvsetup::CDrvSetupDlg;
using drvsetup_test::FakeSystem;
using drvsetup_test::PrinterDevice;

// Qt allows one application object per process and keeps references to argc and argv, so all of
// them are static. The platform is set before construction, which reads it; a value from the
// environment wins.
QApplication& App() {
    static int argc = 1;
    static char name[] = "drvsetup_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// Runs the event loop in short turns until `done` holds, within a bound.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        // The condition is tested before the clock, so one that already holds succeeds without
        // turning the loop. The bound is in milliseconds: 20 seconds.
        if (elapsed.elapsed() > 20000) return false;
        // Each turn lasts about 2 ms and delivers the events queued for the dialog; a plain sleep
        // would leave them undelivered.
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

class SetupDialogTest : public ::testing::Test {
  protected:
    void SetUp() override { App(); }
    std::unique_ptr<CDrvSetupDlg> MakeDialog() {
        // The factory uses the fixture's system_, so the dialog has to be destroyed before the
        // fixture.
        auto dialog = std::make_unique<CDrvSetupDlg>([this] { return system_.MakeInstaller(); });
        dialog->show();
        return dialog;
    }
    FakeSystem system_;
};

TEST_F(SetupDialogTest, StartThenSuccessThenFinish) {
    system_.Plug(PrinterDevice());
    auto dialog = MakeDialog();
    // The model's text breaks the line with "\r\n"; the label shows it with "\n" alone.
    EXPECT_EQ(dialog->messageLabel()->text(),
              "Install Driver to your system,\nPlease Use USB connect the printer");
    EXPECT_EQ(dialog->startButton()->text(), "Start");

    dialog->startButton()->click();
    // click() runs its handler before returning, and no event is processed in between, so even a
    // fast worker's result cannot be on show yet.
    EXPECT_FALSE(dialog->startButton()->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return dialog->messageLabel()->text() == "Install Driver Success!"; }))
        << dialog->messageLabel()->text().toStdString();
    EXPECT_EQ(dialog->closeButton()->text(), "Finish");
    // isVisible() also needs the window itself to be shown, which MakeDialog does.
    EXPECT_TRUE(dialog->closeButton()->isVisible());
    EXPECT_FALSE(dialog->startButton()->isVisible());
    EXPECT_EQ(system_.dir().Read("rules.d/70-tavris-printer.rules").empty(), false);

    dialog->closeButton()->click();
    // Even after a success the close button ends the dialog as rejected, so the result code does
    // not tell whether the driver was installed.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
}

// The dialog and its about box as they come up, at their own size: named, and every text in view.
TEST_F(SetupDialogTest, TheDialogsSayWhatTheyAre) {
    system_.Plug(PrinterDevice());
    auto dialog = MakeDialog();
    // Lets pending show and layout events run, so that the label widths measured below are final.
    QCoreApplication::processEvents();
    testing_support::SaveScreenshot(*dialog, "drvsetup");
    testing_support::ExpectMeaningfulTitle(dialog.get(), "drvsetup: Printer Driver Installer");
    // A label narrower than its minimum size hint would cut off its text.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        EXPECT_GE(label->width(), label->minimumSizeHint().width()) << label->text().toStdString();
    dialog->startButton()->click();
    ASSERT_TRUE(WaitFor([&] { return dialog->messageLabel()->text() == "Install Driver Success!"; }));
    testing_support::SaveScreenshot(*dialog, "drvsetup-installed");

    drvsetup::CDrvSetupAboutDlg about(dialog.get());
    about.show();
    QCoreApplication::processEvents();
    testing_support::SaveScreenshot(about, "drvsetup-about");
    testing_support::ExpectMeaningfulTitle(&about, "About drvsetup");
}

TEST_F(SetupDialogTest, NoPrinterEndsWithExit) {
    auto dialog = MakeDialog();
    testing::internal::CaptureStderr();
    dialog->startButton()->click();
    // The outcome is kept and asserted only after the capture has ended, as a failed assertion
    // would return with stderr still captured.
    const bool shown = WaitFor([&] { return dialog->messageLabel()->text() == "NOT FIND USB DEVICE"; });
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(shown);
    EXPECT_EQ(dialog->closeButton()->text(), "EXIT");
    EXPECT_FALSE(dialog->startButton()->isVisible());
    // With no device found, the run ends before its first command.
    EXPECT_TRUE(system_.runner()->Calls().empty());
}

TEST_F(SetupDialogTest, ClosedWhileInstallingWaitsAndDropsTheResult) {
    system_.Plug(PrinterDevice());
    auto dialog = MakeDialog();
    dialog->startButton()->click();
    // No event is processed between the click and this call, so the worker's result is still
    // undelivered when the dialog closes. The next check shows that reject() returns only after
    // the worker has ended.
    dialog->reject();
    EXPECT_FALSE(dialog->model().WorkerRunning());
    dialog.reset();
    // The result queued for the dialog went with it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(FakeSystem::Entries(system_.TempParent()).empty());
}

}  // namespace
