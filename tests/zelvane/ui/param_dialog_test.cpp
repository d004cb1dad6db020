// The parameter dialog over the real page library, offscreen, in a data folder of the test's own: a tab
// per page with its caption, OK saves and ends the page set, every other way out ends it unsaved, and a
// page that cannot save keeps the dialog open. The frame's import and export commands with the file
// choice answered by the test.
#include "zelvane/ui/param_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nexlio/param/print_param.h"
#include "platform/message_box.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "ulvora/ulvora.h"
#include "zelvane/app/frame_commands.h"
#include "zelvane/app/texts.h"
#include "zelvane/ui/frame_fixture.h"

namespace zelvane {
namespace {

using nexlio::CPrintParam;
using nexlio::ParamVariant;

// The page defaults with `keys` over them.
void WriteConfig(std::initializer_list<std::pair<nexlio::ParamKey, int32_t>> keys) {
    // Edits a Page-variant object in memory, and SaveConfig puts it in the data folder, so a test
    // calls this before it makes a dialog that is to show these values.
    CPrintParam param(ParamVariant::Page);
    for (auto [key, value] : keys) param.SetParamByIndex(key, value);
    // SaveConfig answers 1 on success. The assertion returns from this helper alone: on a failure
    // the calling test is marked failed but runs on.
    ASSERT_EQ(param.SaveConfig(), 1);
}

// Makes a new parameter object for each call, so a test compares what was saved and not what a
// dialog's fields hold at the moment.
int32_t Stored(nexlio::ParamKey key) {
    return CPrintParam(ParamVariant::Page).GetParamByIndex(key);
}

class ParamDialogTest : public ::testing::Test {
  protected:
    // Runs after the test body's dialogs are gone and before the members below are destroyed, so a
    // page set left by a failed test ends while the QApplication still exists and does not reach
    // the next test.
    ~ParamDialogTest() override { DestroyPropertyPage(); }

    static std::vector<std::string> TabTexts(const CDlgControlSetting& dialog) {
        std::vector<std::string> texts;
        for (int i = 0; i < dialog.tabs()->count(); ++i)
            texts.push_back(dialog.tabs()->tabText(i).toStdString());
        return texts;
    }
    // A field is found by its object name, the control's number in decimal: 4135 is looked up as
    // "4135" among the page's descendants. A page index without a tab gives a null widget, which
    // is reported like a missing field, with both numbers.
    static QLineEdit* Field(const CDlgControlSetting& dialog, int page, int id) {
        QWidget* widget = dialog.tabs()->widget(page);
        QLineEdit* field = widget ? widget->findChild<QLineEdit*>(QString::number(id)) : nullptr;
        EXPECT_NE(field, nullptr) << "page " << page << " field " << id;
        return field;
    }

    // Declared first, so it is built before the data folder and destroyed after it.
    testing_support::QtTestApplication application_;
    testing_support::ScopedDataHome home_;
};

// `name` becomes the end of the test's name, so it has to be unique in the suite and made of
// letters and digits. `captions` are in tab order, and their number is also the expected page
// count.
struct TabCase {
    const char* name;
    int printerType;
    std::vector<std::string> captions;
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ParamDialogTabsTest : public ParamDialogTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(ParamDialogTabsTest, ATabPerPageWithItsCaptionAndTheFirstShown) {
    WriteConfig({{nexlio::K_Printer_type, GetParam().printerType}});
    CDlgControlSetting dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Param Setting");
    EXPECT_EQ(TabTexts(dialog), GetParam().captions);
    ASSERT_EQ(GetPropertyPageCount(), static_cast<int>(GetParam().captions.size()));
    // Compares pointers: each tab holds the page library's own widget, at the same index.
    for (int i = 0; i < GetPropertyPageCount(); ++i) EXPECT_EQ(dialog.tabs()->widget(i), GetPropertyPage(i));
    dialog.show();
    EXPECT_EQ(dialog.tabs()->currentIndex(), 0);
    EXPECT_TRUE(dialog.tabs()->widget(0)->isVisible());
    EXPECT_FALSE(dialog.tabs()->widget(1)->isVisible());
    // Another tab shows its page in place of the first.
    dialog.tabs()->setCurrentIndex(2);
    // Index 2 exists in each case, the shortest set having four tabs.
    EXPECT_TRUE(dialog.tabs()->widget(2)->isVisible());
    EXPECT_FALSE(dialog.tabs()->widget(0)->isVisible());
}

// The last argument names each case, so the first runs as
// HeadTypes/ParamDialogTabsTest.ATabPerPageWithItsCaptionAndTheFirstShown/Type4.
INSTANTIATE_TEST_SUITE_P(
    HeadTypes, ParamDialogTabsTest,
    ::testing::Values(TabCase{"Type4", 4, {"Printer", "Different", "Double Direction", "Vert"}},
                      TabCase{
                          "Type22", 22, {"Printer", "Uni-color", "Head Adjustment", "Bi-Direction", "Step"}},
                      TabCase{"Type25", 25, {"Printer", "Same", "Different", "Double Direction", "Vert"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParamDialogTest, OkSavesTheChangeAndEndsThePageSet) {
    WriteConfig({{nexlio::K_Printer_type, 4}, {nexlio::K_horz_motor_zero_pos, 20}});
    CDlgControlSetting dialog;
    dialog.show();
    Field(dialog, 0, 4135)->setText("27");
    // click() runs the connected slots before it returns, so the results can be checked without
    // turning the event loop.
    dialog.buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Stored(nexlio::K_horz_motor_zero_pos), 27);
    // Ending the set empties both sides: the library counts no pages and the dialog has no tabs
    // left, though the dialog object itself lives on.
    EXPECT_EQ(GetPropertyPageCount(), 0);
    EXPECT_EQ(dialog.tabs()->count(), 0);

    // A second run shows the saved value.
    CDlgControlSetting again;
    EXPECT_EQ(Field(again, 0, 4135)->text().toStdString(), "27");
}

// One way out of the dialog, run on a dialog that is open with an unsaved edit.
struct LeaveCase {
    const char* name;
    std::function<void(CDlgControlSetting&)> leave;
};

class ParamDialogLeaveTest : public ParamDialogTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(ParamDialogLeaveTest, EndsThePageSetWithoutSaving) {
    WriteConfig({{nexlio::K_Printer_type, 25}, {nexlio::K_horz_motor_zero_pos, 20}});
    // Read after the setup has written the file, so the comparison at the end covers the whole
    // text and would show a change to any key, not just to the edited one.
    const std::string before = home_.dir().Read("config.ini");
    CDlgControlSetting dialog;
    dialog.show();
    Field(dialog, 0, 4135)->setText("27");
    GetParam().leave(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(GetPropertyPageCount(), 0);
    EXPECT_EQ(home_.dir().Read("config.ini"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ParamDialogLeaveTest,
    ::testing::Values(LeaveCase{"Cancel",
                                [](CDlgControlSetting& d) {
                                    d.buttons()->button(QDialogButtonBox::Cancel)->click();
                                }},
                      LeaveCase{"Escape",
                                [](CDlgControlSetting& d) {
                                    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                                    // sendEvent delivers at once and does not take ownership,
                                    // which is why the event may live on the stack; postEvent
                                    // would need one from the heap.
                                    QApplication::sendEvent(&d, &escape);
                                }},
                      LeaveCase{"CloseBox", [](CDlgControlSetting& d) { d.close(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParamDialogTest, APageThatCannotSaveKeepsTheDialogOpen) {
    WriteConfig({{nexlio::K_Printer_type, 4}, {nexlio::K_horz_motor_zero_pos, 20}});
    CDlgControlSetting dialog;
    dialog.show();
    Field(dialog, 0, 4135)->setText("21");
    // The empty field makes the page refuse. The good edit to 21 on the same page must then stay
    // unsaved too, so the stored value is still 20 below.
    Field(dialog, 0, 1000)->setText("");
    dialog.buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(GetPropertyPageCount(), 4);
    EXPECT_EQ(Stored(nexlio::K_horz_motor_zero_pos), 20);
    // The page says why.
    EXPECT_NE(dialog.tabs()->widget(0)->findChild<QMessageBox*>(), nullptr);

    // Put right, the next OK saves and closes.
    Field(dialog, 0, 1000)->setText("0");
    // The 21 typed before the refusal is still in its field, and this click saves it.
    dialog.buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Stored(nexlio::K_horz_motor_zero_pos), 21);
    EXPECT_EQ(GetPropertyPageCount(), 0);
}

TEST_F(ParamDialogTest, OkWhenTheFileCannotBeWrittenSaysWhyOnceAndStaysOpen) {
    WriteConfig({{nexlio::K_Printer_type, 25}, {nexlio::K_horz_motor_zero_pos, 20}});
    CDlgControlSetting dialog;
    dialog.show();
    Field(dialog, 0, 4135)->setText("27");
    {
        // Points the data folder at one that was never made, for this click alone. The variable is
        // put back at the end of the block, so the Stored call below reads the real file again.
        testing_support::ScopedEnv home("NEXLIO_HOME", home_.dir().File("missing").c_str());
        dialog.buttons()->button(QDialogButtonBox::Ok)->click();
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(GetPropertyPageCount(), 5);
    EXPECT_EQ(Stored(nexlio::K_horz_motor_zero_pos), 20);
    // One message for the five pages that failed alike.
    const QList<QMessageBox*> boxes = dialog.findChildren<QMessageBox*>();
    // findChildren searches the whole tree, so a box owned by any of the pages would be counted
    // too.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->text().toStdString(), "The settings could not be saved to \"config.ini\".");

    // With the file writable again, the next OK saves and closes.
    dialog.buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Stored(nexlio::K_horz_motor_zero_pos), 27);
}

// Enter is the OK of the page it is pressed in, not the dialog's: the printer page saves and stays, the
// bidirectional page saves and hides until its tab is clicked again.
TEST_F(ParamDialogTest, EnterRunsTheOkOfItsPageAndTheDialogStays) {
    WriteConfig({{nexlio::K_Printer_type, 4},
                 {nexlio::K_horz_motor_zero_pos, 20},
                 {nexlio::K_vert_begin_length, 3},
                 {nexlio::K_Speed_setting, 2}});
    CDlgControlSetting dialog;
    dialog.show();
    Field(dialog, 0, 4135)->setText("27");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // The same event object is sent three times in this test, which works because sendEvent leaves
    // it with the caller.
    QApplication::sendEvent(Field(dialog, 0, 4135), &enter);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(GetPropertyPageCount(), 4);
    EXPECT_EQ(Stored(nexlio::K_horz_motor_zero_pos), 27);
    EXPECT_TRUE(dialog.tabs()->widget(0)->isVisible());

    dialog.tabs()->setCurrentIndex(2);
    Field(dialog, 2, 1006)->setText("5");
    QApplication::sendEvent(Field(dialog, 2, 1006), &enter);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Stored(nexlio::K_print_horz_adjust_3Mode_Speed1), 5);
    EXPECT_FALSE(dialog.tabs()->widget(2)->isVisible());
    // Tab 2 is still the current one although its page is hidden, so setCurrentIndex(2) would
    // signal no change. The click signal is emitted by hand instead.
    emit dialog.tabs()->tabBarClicked(2);
    EXPECT_TRUE(dialog.tabs()->widget(2)->isVisible());
    // An edit left on the printer page is not saved by the other page's Enter.
    Field(dialog, 0, 4141)->setText("9");
    QApplication::sendEvent(Field(dialog, 2, 1006), &enter);
    // The printer page's field reads 9, but the stored value is still the 3 from the setup.
    EXPECT_EQ(Stored(nexlio::K_vert_begin_length), 3);
}

TEST_F(ParamDialogTest, ADialogDeletedOpenEndsThePageSet) {
    WriteConfig({{nexlio::K_Printer_type, 25}});
    {
        CDlgControlSetting dialog;
        dialog.show();
        ASSERT_EQ(GetPropertyPageCount(), 5);
    }
    EXPECT_EQ(GetPropertyPageCount(), 0);
    // A new set can be made at once.
    CDlgControlSetting next;
    EXPECT_EQ(next.tabs()->count(), 5);
}

TEST_F(ParamDialogTest, TheCommandWhileTheDialogRunsKeepsItsPages) {
    WriteConfig({{nexlio::K_Printer_type, 4}});
    bool checked = false;
    // Queued before the command because OnAdjustParamSet does not return until its dialog closes;
    // the timer fires inside that dialog's event loop.
    QTimer::singleShot(0, [&checked] {
        auto* running = qobject_cast<CDlgControlSetting*>(QApplication::activeModalWidget());
        ASSERT_NE(running, nullptr);
        void* first = GetPropertyPage(0);
        OnAdjustParamSet();
        // A rebuilt page set would show here: the nested call must return with the first page and
        // the four tabs untouched.
        EXPECT_EQ(GetPropertyPage(0), first);
        EXPECT_EQ(running->tabs()->count(), 4);
        checked = true;
        // Ends the modal loop, so the outer OnAdjustParamSet can return.
        running->reject();
    });
    OnAdjustParamSet();
    // Without this, a callback that never got to its checks would go unnoticed.
    EXPECT_TRUE(checked);
    EXPECT_EQ(GetPropertyPageCount(), 0);
}

// The frame's import and export, the file dialogs answered by the test.
class AnsweringChooser : public ParamFileChooser {
  public:
    explicit AnsweringChooser(std::optional<std::string> answer) : answer_(std::move(answer)) {}
    std::optional<std::string> ChooseExportPath() override { return answer_; }
    std::optional<std::string> ChooseImportPath() override { return answer_; }

  private:
    std::optional<std::string> answer_;
};

class FrameParamFileTest : public FrameTest {
  protected:
    // The engineer keyword was given.
    FrameParamFileTest() { model.SetEngineerMode(); }
    void Choose(const std::string& path) {
        // The chooser is handed over to the frame. A test calls this again before a command that
        // needs another path.
        frame.SetParamFileChooser(std::make_unique<AnsweringChooser>(path));
    }

    // Built after the members of FrameTest, so the frame already exists when the data folder is
    // set up, and gone before the frame is.
    testing_support::ScopedDataHome home_;
    testing_support::TempDir elsewhere_;
};

TEST_F(FrameParamFileTest, ARefusedImportLeavesTheProgramOpenAndAWrittenOneClosesIt) {
    WriteConfig({{nexlio::K_pass_num, 6}});
    const std::string before = home_.dir().Read("config.ini");
    ::mkdir(elsewhere_.File("folder.ini").c_str(), 0755);
    // A folder stands where the file should be, so it cannot be read as one, whatever rights the
    // test runs with.
    Choose(elsewhere_.File("folder.ini"));
    frame.Command(kCmdImportConfig);
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Messages()[0].caption, texts::kCaptionError);
    EXPECT_FALSE(frame.closed());
    EXPECT_EQ(home_.dir().Read("config.ini"), before);

    elsewhere_.Write("in.ini", "pass_num = 2\n");
    Choose(elsewhere_.File("in.ini"));
    frame.Command(kCmdImportConfig);
    // The presenter keeps the earlier messages, so the count goes from 1 to 2 and the new message
    // is at index 1.
    ASSERT_EQ(boxes->Count(), 2u);
    EXPECT_EQ(boxes->Messages()[1].text, texts::kConfigChanged);
    EXPECT_EQ(boxes->Messages()[1].caption, texts::kCaptionPromote);
    // No exit question: the program ends as the import said.
    EXPECT_TRUE(frame.closed());
    EXPECT_EQ(serverStops, 1);
    EXPECT_EQ(CPrintParam().Get_pass_num(), 2);
}

TEST_F(FrameParamFileTest, AnExportWritesTheFileAndReportsOnlyAFailure) {
    WriteConfig({{nexlio::K_pass_num, 6}});
    Choose(elsewhere_.File("out.ini"));
    frame.Command(kCmdExportConfig);
    EXPECT_EQ(boxes->Count(), 0u);
    EXPECT_EQ(elsewhere_.Read("out.ini"), home_.dir().Read("config.ini"));

    // The folder "absent" was never made, so the file cannot be created. The first export left no
    // message, which makes this one the first.
    Choose(elsewhere_.File("absent/out.ini"));
    frame.Command(kCmdExportConfig);
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Messages()[0].caption, texts::kCaptionError);
    EXPECT_FALSE(frame.closed());
}

}  // namespace
}  // namespace zelvane
