/*
 * Drives the dialog's model with no window: a real installer works on the fake machine, and its
 * outcome comes back as a number in a queue. The test plays the dialog's part: it starts the model
 * or hands it a message, then reads the state that would be shown. Success, a missing printer, an
 * unknown message and an early close are covered.
 */
#include "drvsetup/setup_dialog_model.h"

#include <gtest/gtest.h>

#include <mutex>

#include "fake_system.h"

namespace {

using drvsetup::DrvSetupDialogModel;
using drvsetup_test::FakeSystem;
using drvsetup_test::PrinterDevice;

// Stands for the dialog's message queue: the worker posts, the test hands the messages over.
class MessageQueue {
  public:
    // Called on the worker's thread while the test may be in Take, so both hold the lock.
    void Post(drvsetup::InstallMessage message) {
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
    }
    // The exchange leaves the queue empty, so a message is handed over once.
    std::vector<unsigned> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(messages_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<unsigned> messages_;
};

class DialogModelTest : public ::testing::Test {
  protected:
    // Both callbacks reach into the fixture, so the model must not outlive it; a local pointer in
    // the test body ensures that.
    std::unique_ptr<DrvSetupDialogModel> MakeModel() {
        return std::make_unique<DrvSetupDialogModel>([this] { return system_.MakeInstaller(); },
                                                     [this](drvsetup::InstallMessage m) { queue_.Post(m); });
    }
    // Waits for the worker and hands its message to the model, as the dialog's thread would.
    void Deliver(DrvSetupDialogModel& model) {
        // The wait comes first; otherwise the queue could still be empty when it is taken.
        model.WaitForWorker();
        const std::vector<unsigned> messages = queue_.Take();
        // One run posts one message. The assertion also returns before messages[0] is read from an
        // empty list.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(model.OnMessage(messages[0]), 1);
    }

    FakeSystem system_;
    MessageQueue queue_;
};

TEST_F(DialogModelTest, StartInstallsAndShowsSuccessWithFinish) {
    system_.Plug(PrinterDevice());
    auto model = MakeModel();
    // Bound once: the checks after OnStart and Deliver read the model's current state through this
    // reference.
    const drvsetup::DialogState& state = model->state();
    EXPECT_EQ(state.message, "Install Driver to your system,\r\nPlease Use USB connect the printer");
    EXPECT_EQ(state.startText, "Start");
    EXPECT_TRUE(state.startVisible && state.startEnabled && state.closeVisible);

    ASSERT_TRUE(model->OnStart());
    EXPECT_EQ(state.message, "Installing the printer drivers,waiting......");
    EXPECT_FALSE(state.startEnabled);
    // A second click while the worker runs (or after it) starts nothing.
    EXPECT_FALSE(model->OnStart());

    Deliver(*model);
    EXPECT_EQ(state.message, "Install Driver Success!");
    EXPECT_FALSE(state.startVisible);
    EXPECT_TRUE(state.closeVisible);
    EXPECT_EQ(state.closeText, "Finish");
    EXPECT_FALSE(model->OnStart());
    // One installation runs two commands, so a higher count would mean that a refused OnStart had
    // started another.
    EXPECT_EQ(system_.runner()->Calls().size(), 2u);
    EXPECT_TRUE(system_.dir().Exists("rules.d/70-tavris-printer.rules"));
}

TEST_F(DialogModelTest, NoPrinterShowsNotFoundWithExit) {
    auto model = MakeModel();
    ASSERT_TRUE(model->OnStart());
    testing::internal::CaptureStderr();
    // Waiting inside the capture keeps what the worker writes to stderr out of the test's output.
    model->WaitForWorker();
    testing::internal::GetCapturedStderr();
    Deliver(*model);
    EXPECT_EQ(model->state().message, "NOT FIND USB DEVICE");
    EXPECT_FALSE(model->state().startVisible);
    EXPECT_TRUE(model->state().closeVisible);
    EXPECT_EQ(model->state().closeText, "EXIT");
    EXPECT_FALSE(system_.dir().Exists("rules.d/70-tavris-printer.rules"));
}

TEST_F(DialogModelTest, UnknownMessageIsNotHandled) {
    auto model = MakeModel();
    // Zero means not handled, where Deliver expects 1 for a message the model knows.
    EXPECT_EQ(model->OnMessage(0x47F), 0);
    EXPECT_EQ(model->state().message, "Install Driver to your system,\r\nPlease Use USB connect the printer");
}

TEST_F(DialogModelTest, ClosingDuringTheInstallationWaitsForTheWorker) {
    system_.Plug(PrinterDevice());
    auto model = MakeModel();
    ASSERT_TRUE(model->OnStart());
    model.reset();
    // The worker had posted and cleaned up before the model went.
    EXPECT_EQ(queue_.Take(), std::vector<unsigned>{drvsetup::WM_INSTALL_SUCCEEDED});
    EXPECT_TRUE(FakeSystem::Entries(system_.TempParent()).empty());
}

}  // namespace
