// The engineer's commands in the frame, offscreen over a stand-in of the library: the keyword dialog
// opens the engineer menu only for the setting's keyword, the adjustment print's row comes and goes in
// the job list beside a network job's, two quick cleaning clicks clean once with the progress pumped,
// and the calibration dialogs refuse bad input, save good input and end in a restart.
#include "zelvane/ui/engineer_ui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <chrono>

#include "platform/message_box.h"
#include "support/temp_dir.h"
#include "zelvane/app/frame_commands.h"
#include "zelvane/panel/panel_keys.h"
#include "zelvane/support/engineer_device.h"
#include "zelvane/support/qt_test_application.h"
#include "zelvane/ui/engineer_dialogs.h"

namespace zelvane {
namespace {

using testing_support::ProcessUntil;

// Gives one "name|state" string per top-level row, in the order shown, so a test can compare the
// whole list at once. The job row 7 reads "job-7|Printing", and an empty list gives an empty
// vector.
std::vector<std::string> ListedNames(QTreeWidget* list) {
    std::vector<std::string> names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names.push_back(list->topLevelItem(i)->text(0).toStdString() + "|" +
                        list->topLevelItem(i)->text(1).toStdString());
    return names;
}

// The order of the members matters: they are built from top to bottom and destroyed from bottom to
// top. An object handed to a later one, as the device is to the functions, the model, the frame
// and the ui, has to stay above it.
class EngineerUiTest : public ::testing::Test {
  protected:
    // A QApplication of the test's own, made first and gone last.
    testing_support::QtTestApplication application;
    EngineerUiTest() {
        device.SetPresent(true);
        device.SetFlags(0);
    }
    // The destructor body runs before any member is destroyed, so the functions are shut down
    // while the device, the rows and the frame still exist.
    ~EngineerUiTest() override { functions.Shutdown(5000); }

    // Joins caption and text as "caption: text", in the order Messages() gives them, so that a
    // comparison checks wording, number and order of the boxes together.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes->Messages()) texts.push_back(box.caption + ": " + box.text);
        return texts;
    }

    testing_support::EngineerDevice device;
    testing_support::TempDir dir;
    // Takes its folder from dir, which must therefore be built first. GoogleTest makes a new
    // fixture for each test.
    EngineerKeyword keyword{dir.path()};
    JobListModel rows;
    EngineerFunctions functions{device, rows};
    FrameModel model{device};
    // Shared with the scoped presenter on the next line, so a test can read the recorded boxes and
    // queue answers through this pointer.
    std::shared_ptr<platform::RecordingPresenter> boxes = std::make_shared<platform::RecordingPresenter>();
    platform::ScopedMessagePresenter scoped{boxes};
    MainFrame frame{model, device, rows, [] {}, "/opt/zelvane/zelvane", {60000, 60000, 1}};
    // What the test does inside each dialog; the dialog's result is what it returns.
    std::function<int(QDialog&)> inDialog = [](QDialog& dialog) { return dialog.result(); };
    // The lambda looks up inDialog when a dialog is run, not when the ui is built. That is why a
    // test can assign its own function after the fixture has been set up.
    EngineerUi ui{frame, model, device, functions, keyword, [this](QDialog& d) { return inDialog(d); },
                  60000};
};

// The engineer's functions once the keyword was given.
class EngineerModeUiTest : public EngineerUiTest {
  protected:
    // Sets the mode on the model directly, so no keyword dialog comes first. The tests below cast
    // the dialog they get to the one they expect, and a keyword dialog would make that cast throw.
    EngineerModeUiTest() { model.SetEngineerMode(); }
};

TEST_F(EngineerUiTest, OnlyTheSettingsKeywordOpensTheEngineerMenu) {
    ASSERT_TRUE(keyword.Change("Quartz-7"));
    inDialog = [this](QDialog& dialog) {
        // A cast to a reference throws std::bad_cast on the wrong type, so this also checks which
        // dialog was opened.
        auto& keywordDialog = dynamic_cast<KeywordDialog&>(dialog);
        keywordDialog.keywordEdit()->setText("quartz-7");  // one letter's case changed
        // The wrong keyword must leave the dialog unaccepted and still usable: the same dialog
        // takes the second try below.
        keywordDialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(Boxes(), std::vector<std::string>{"Zelvane: Password Error, Engineer Mode Can't be Open"});
        keywordDialog.keywordEdit()->setText("Quartz-7");
        keywordDialog.accept();
        return dialog.result();
    };
    // The dialog runs inside this call, so the mode can be checked as soon as it returns.
    frame.Command(kCmdEngineerMode);
    EXPECT_EQ(model.menuMode(), 1);
    QMenu* menu = frame.PrepareTrayMenu();
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().first()->text().toStdString(), "State Adjustment");
    EXPECT_TRUE(menu->actions().first()->isEnabled());
    EXPECT_FALSE(frame.restartRequested());
}

// The text typed here is the one that opens engineer mode in the next test, so it is the cancel,
// not a wrong keyword, that keeps the user menu.
TEST_F(EngineerUiTest, CancelLeavesTheUserMenu) {
    inDialog = [](QDialog& dialog) {
        dynamic_cast<KeywordDialog&>(dialog).keywordEdit()->setText("GARNETWILDOX");
        dialog.reject();
        return dialog.result();
    };
    frame.Command(kCmdEngineerMode);
    EXPECT_EQ(model.menuMode(), 0);
    EXPECT_EQ(boxes->Count(), 0u);
}

// The window's menu bar offers the engineer's functions too, where no notification area exists: in user
// mode each asks for the keyword first, and runs only when it was given.
TEST_F(EngineerUiTest, TheMenuBarsEngineerItemsAskForTheKeyword) {
    int asked = 0;
    std::string typed = "garnetwildox";
    // Captures by reference: changing typed further down changes what the same function enters. It
    // must not be called once the test body has ended, as asked and typed are gone by then.
    inDialog = [&](QDialog& dialog) {
        ++asked;
        auto& keywordDialog = dynamic_cast<KeywordDialog&>(dialog);
        keywordDialog.keywordEdit()->setText(QString::fromStdString(typed));
        keywordDialog.accept();
        // A refused keyword leaves the dialog without an accepted result, so it is ended here the
        // way a user would cancel it.
        if (dialog.result() != QDialog::Accepted) dialog.reject();
        return dialog.result();
    };
    // The mode stays 0 after each refusal, so the next command has to ask again: eight commands,
    // eight questions.
    for (int command : {kCmdPrintheadClean, kCmdPrintSameColorPic, kCmdAutoTestPaper, kCmdAdjustParamSet,
                        kCmdExportConfig, kCmdImportConfig, kCmdAutoCutPaper, kCmdAdjustVertEncodeDpi}) {
        frame.Command(command);
        EXPECT_EQ(model.menuMode(), 0) << command;
    }
    EXPECT_EQ(asked, 8);
    EXPECT_TRUE(device.EngineerCalls().empty());
    // The operator's own items ask nothing: the jogs, and the carriage sent home.
    frame.Command(kCmdMotorLeft);
    frame.Command(kCmdMotorLeft);
    frame.Command(kCmdResetMotorToZero);
    EXPECT_EQ(device.FrameCount("ResetMotorToZero"), 1);
    EXPECT_EQ(asked, 8);

    typed = "GARNETWILDOX";
    // Set before the command, so that a library timer already reads as due when the cleaning
    // starts.
    device.SetTimerDue(0);
    frame.Command(kCmdPrintheadClean);
    EXPECT_EQ(asked, 9);
    EXPECT_EQ(model.menuMode(), 1);
    // The cleaning can still be running when Command returns. Waiting for its end makes the list
    // of calls complete before it is compared.
    ASSERT_TRUE(ProcessUntil([&] { return !functions.cleaning(); }));
    // The list was not cleared after the refused commands, so these two entries also show that
    // none of them reached the device later.
    EXPECT_EQ(device.EngineerCalls(),
              (std::vector<std::string>{"BeginClearProgress()", "PrintHeadClearBeginOrReturn()"}));
    device.SetTimerDue(-1);
    // Once in engineer mode, no more questions.
    frame.Command(kCmdAutoTestPaper);
    EXPECT_EQ(asked, 9);
}

// The printer's keys as the program wires them: their commands are the operator's at the printer, and
// run in user mode without a question.
class PanelWords : public PanelCalls {
  public:
    int GetCurrentFlag() override { return flag; }
    int GetCurrentExtraFlag() override { return 0; }
    int GetKeyDown() override { return 0; }
    int GetStepsCount() override { return 0; }
    int GetWaitTimeToFlash() override { return 0; }
    int GetFanCloseTime() override { return 0; }
    int Call(PanelCall, int) override { return 1; }
    // The one answer a test can change. The other words read 0 and each panel call answers 1.
    int flag = 0;
};

// One row of the parameter table. The name becomes the end of the test's name, and call is the
// last engineer call the key should lead to.
struct KeyCase {
    const char* name;
    int key;
    int flag;  // the printer's state word when the key comes
    const char* call;
};

class PanelKeyUiTest : public EngineerUiTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PanelKeyUiTest, AKeyAtThePrinterAsksNoKeyword) {
    int asked = 0;
    inDialog = [&](QDialog& dialog) {
        ++asked;
        dialog.reject();
        return dialog.result();
    };
    PanelWords words;
    words.flag = GetParam().flag;
    // The panel keys read the state word from words and the frame reads it from the device, so
    // both must say the same, 0x2 in the cleaning case.
    device.SetFlags(static_cast<uint32_t>(GetParam().flag));
    // Keys enter through KeyCommand, not through Command, which asks for the keyword in user mode.
    FunctionPanelFrame panelFrame([this](int command) { frame.KeyCommand(command); }, [] {});
    PanelKeys keys(words, panelFrame);
    EXPECT_EQ(keys.Dispatch(GetParam().key), 1);
    ASSERT_TRUE(ProcessUntil([&] { return !functions.Busy(); }));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(model.menuMode(), 0);
    // Stops the test on an empty list, because back() on an empty vector is undefined.
    ASSERT_FALSE(device.EngineerCalls().empty());
    // Compares the last call only, since a key may lead to more than one: cleaning from the menu
    // calls BeginClearProgress() first.
    EXPECT_EQ(device.EngineerCalls().back(), GetParam().call);
}

// The last argument names each case after its row, as in
// AKeyAtThePrinterAsksNoKeyword/CutWhenIdle. GoogleTest needs these names to be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Keys, PanelKeyUiTest,
    ::testing::Values(KeyCase{"CutWhenIdle", kKeyCut, 0, "SetAutoCutPaper()"},
                      KeyCase{"CleanWhilePrinting", kKeyCleaning, 0x2, "PrintHeadClearBeginOrReturn()"},
                      KeyCase{"LeverClosedWhenIdle", kKeyLeverClosed, 0, "GetAdjustPaperDown()"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each picture item of the menu bar prints its own picture: the two head vertical ones among them.
TEST_F(EngineerModeUiTest, EachPictureItemOfTheMenuBarPrintsItsOwnPicture) {
    frame.OnDeviceCheck();
    const std::pair<const char*, const char*> items[] = {
        {"Print Head Vert Pic", "ParamPrintHeaderVertAdjustPicture()"},
        {"Print Head Vert2 Pic", "ParamPrintHeaderVert2AdjustPicture()"},
        {"Print Same Color Pic", "ParamPrintTongHeadAdjustPicture()"},
    };
    // Grows by one call per item while the device's list is not cleared, so a wrong, doubled or
    // extra call makes the comparison fail.
    std::vector<std::string> expected;
    for (const auto& [text, call] : items) {
        QAction* found = nullptr;
        for (QMenu* menu : frame.menuBar()->findChildren<QMenu*>())
            for (QAction* action : menu->actions())
                if (action->text() == text) found = action;
        ASSERT_NE(found, nullptr) << text;
        found->trigger();
        expected.push_back(call);
        // Also waits until the functions are no longer busy, so the next item is not triggered
        // while this picture is still being printed.
        ASSERT_TRUE(ProcessUntil([&] { return device.EngineerCalls() == expected && !functions.Busy(); }))
            << text;
    }
}

TEST_F(EngineerModeUiTest, TheAdjustmentRowGoesAndTheNetworkRowStays) {
    auto* list = qobject_cast<QTreeWidget*>(frame.centralWidget());
    ASSERT_NE(list, nullptr);
    frame.OnDeviceCheck();
    for (QAction* action : frame.MenuBarActions(kCmdPrintSameColorPic)) EXPECT_TRUE(action->isEnabled());
    // Must come before the command: the held call keeps the adjustment print running while both
    // rows are looked at.
    device.Hold("ParamPrintTongHeadAdjustPicture");
    frame.Command(kCmdPrintSameColorPic);
    ASSERT_TRUE(ProcessUntil([&] { return list->topLevelItemCount() == 1; }));
    rows.AddJobRow(7, "job-7");
    ASSERT_TRUE(ProcessUntil([&] { return list->topLevelItemCount() == 2; }));
    EXPECT_EQ(ListedNames(list), (std::vector<std::string>{"Same Adjust Print|Printing", "job-7|Printing"}));
    device.Let("ParamPrintTongHeadAdjustPicture");
    ASSERT_TRUE(ProcessUntil([&] { return list->topLevelItemCount() == 1; }));
    // The count of 1 would also fit if the wrong row had gone, so the remaining row is checked by
    // name.
    EXPECT_EQ(ListedNames(list), std::vector<std::string>{"job-7|Printing"});
    EXPECT_EQ(device.EngineerCalls(), std::vector<std::string>{"ParamPrintTongHeadAdjustPicture()"});
}

TEST_F(EngineerModeUiTest, TwoQuickCleaningClicksCleanOnceWithTheProgressPumped) {
    device.SetTimerDue(0);  // the progress timer that the cleaning armed
    // Holds the first cleaning open, so the second click arrives while it is still running.
    device.Hold("PrintHeadClearBeginOrReturn");
    frame.Command(kCmdPrintheadClean);
    frame.Command(kCmdPrintheadClean);
    // Two pumps while the cleaning call is held show that the progress keeps being served and does
    // not wait for that call to return.
    ASSERT_TRUE(ProcessUntil([&] { return device.FrameCount("PumpLibraryTimers") >= 2; }));
    device.Let("PrintHeadClearBeginOrReturn");
    ASSERT_TRUE(ProcessUntil([&] { return !functions.cleaning(); }));
    EXPECT_EQ(device.EngineerCalls(),
              (std::vector<std::string>{"BeginClearProgress()", "PrintHeadClearBeginOrReturn()"}));
    device.SetTimerDue(-1);
}

TEST_F(EngineerModeUiTest, TheEncoderDialogRefusesSavesAndRestarts) {
    device.SetMeasuredCount(25400);
    device.SetVertData(40000, 25400);
    inDialog = [this](QDialog& dialog) {
        auto& dpi = dynamic_cast<VertDpiDialog&>(dialog);
        EXPECT_FALSE(dpi.countButton()->isEnabled());
        EXPECT_FALSE(dpi.distanceEdit()->isEnabled());
        dpi.testButton()->click();
        EXPECT_TRUE(dpi.countButton()->isEnabled());
        EXPECT_TRUE(dpi.distanceEdit()->isEnabled());
        // A distance of 0 must be refused before the device is asked, hence the count of 0 calls
        // below.
        dpi.distanceEdit()->setText("0");
        dpi.countButton()->click();
        EXPECT_EQ(device.EngineerCount("CountVertDpi"), 0);
        // The distance is typed in millimetres and passed on times 1000: 254 becomes 254000, next
        // to the measured count 25400.
        dpi.distanceEdit()->setText("254");
        dpi.countButton()->click();
        // Called directly, so the steps and counts set on the device are shown before the texts
        // are read.
        dpi.OnRefresh();
        EXPECT_EQ(dpi.stepsText().toStdString(), "40000");
        EXPECT_EQ(dpi.countsText().toStdString(), "25400");
        dialog.accept();
        return dialog.result();
    };
    frame.Command(kCmdAdjustVertEncodeDpi);
    EXPECT_EQ(device.EngineerCalls(),
              (std::vector<std::string>{"VertDpiTestBegin()", "CountVertDpi(254000,25400)"}));
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{
                  "ERROR: The vert move distance must be a number of millimetres above 0.",
                  "PROMOTE: Count encoder dpi Param Success,will be reset software after push \"OK\""}));
    EXPECT_TRUE(frame.restartRequested());
    EXPECT_TRUE(frame.closed());
}

TEST_F(EngineerModeUiTest, ClosingTheEncoderDialogUnmeasuredStillRestarts) {
    inDialog = [](QDialog& dialog) {
        dialog.accept();
        return dialog.result();
    };
    frame.Command(kCmdAdjustVertEncodeDpi);
    // No call reached the device, so the restart follows from closing the dialog and not from a
    // measurement.
    EXPECT_TRUE(device.EngineerCalls().empty());
    EXPECT_TRUE(frame.restartRequested());
}

// Asked to end while the dialog is open (a termination signal): the program ends, it does not restart.
TEST_F(EngineerModeUiTest, EndingTheProgramDuringTheEncoderDialogDoesNotRestartIt) {
    inDialog = [this](QDialog& dialog) {
        // The exit comes while Command is still inside the dialog, so the code that runs after the
        // dialog must not turn it into a restart.
        frame.ConfirmedExit();
        dialog.reject();
        return dialog.result();
    };
    frame.Command(kCmdAdjustVertEncodeDpi);
    EXPECT_TRUE(frame.closed());
    EXPECT_FALSE(frame.restartRequested());
}

TEST_F(EngineerModeUiTest, TheStepLengthRestartsOnlyAfterSuccess) {
    device.SetResult("AutoAdjustVertOneStepLength", 0);
    // The answer is queued first because the question is asked inside Command. The second try
    // needs an answer of its own.
    boxes->QueueAnswer(platform::MessageAnswer::Yes);
    frame.Command(kCmdAdjustVertOneStepLength);
    EXPECT_FALSE(frame.restartRequested());
    device.SetResult("AutoAdjustVertOneStepLength", 1);
    boxes->QueueAnswer(platform::MessageAnswer::Yes);
    frame.Command(kCmdAdjustVertOneStepLength);
    EXPECT_TRUE(frame.restartRequested());
    // Both tries reached the device, so the missing restart after the first comes from its result
    // 0, not from the question.
    EXPECT_EQ(device.EngineerCount("AutoAdjustVertOneStepLength"), 2);
}

}  // namespace
}  // namespace zelvane
