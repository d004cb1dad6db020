// The page library through its C interface, as the host's parameter dialog uses it: offscreen, in a data
// folder of the test's own.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <map>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "ulvora/page_fixture.h"
#include "ulvora/ulvora.h"

namespace {

using namespace nexlio;

// Each caption is copied into a string at once, because the library hands out one shared buffer
// that the next call overwrites.
std::vector<std::string> Captions() {
    std::vector<std::string> captions;
    for (int i = 0; i < GetPropertyPageCount(); ++i) captions.push_back(GetPropertyCaption(i));
    return captions;
}

// The C interface passes windows as void pointers. The result is null for an index outside the set
// and for a page whose widget is gone.
QWidget* Page(int index) {
    return static_cast<QWidget*>(GetPropertyPage(index));
}

// Controls carry their numeric id as object name, so the id in decimal finds them. The same id can
// occur on several pages, which is why the page index is needed as well. A missing control is
// reported here with its page and id, so a call that ignores the result still serves as a check.
template <class Control>
Control* Find(int page, int id) {
    QWidget* widget = Page(page);
    Control* control = widget ? widget->findChild<Control*>(QString::number(id)) : nullptr;
    EXPECT_NE(control, nullptr) << "page " << page << " control " << id;
    return control;
}

// Gives each test a parent widget in the role of the host's dialog. The interface takes no handle,
// so the page set belongs to the whole process and has to be ended before the next test.
class PageInterfaceTest : public ulvora_test::WidgetTest {
  protected:
    // The set is ended while the dialog still lives, so the library deletes the pages before their
    // parent goes. Both steps also work after a test that has already destroyed the set or deleted
    // the dialog.
    ~PageInterfaceTest() override {
        DestroyPropertyPage();
        dialog_.reset();
    }
    std::unique_ptr<QWidget> dialog_ = std::make_unique<QWidget>();
};

TEST_F(PageInterfaceTest, HeadType4HasFourPagesWithoutTheSamePage) {
    WriteConfig({{K_Printer_type, 4}});
    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Printer", "Different", "Double Direction", "Vert"}));
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(Page(i), nullptr);
        EXPECT_EQ(Page(i)->parentWidget(), dialog_.get());
        // Pages are handed over hidden, which leaves it to the host to show one.
        EXPECT_TRUE(Page(i)->isHidden());
    }
    // Type 4 has no Same page, so the Double Direction page with its field 1006 sits at index 2
    // here and at index 3 in a set of five.
    Find<QLineEdit>(0, 4135);
    Find<QLineEdit>(2, 1006);
    EXPECT_EQ(SaveAllSettingParam(), 1);
    EXPECT_EQ(DestroyPropertyPage(), 1);
    EXPECT_EQ(GetPropertyPageCount(), 0);
}

TEST_F(PageInterfaceTest, HeadType22NamesItsFivePagesItsOwnWay) {
    WriteConfig({{K_Printer_type, 22}});
    // This entry point takes the same parent and gives the same kind of set as InitPropertyPage.
    ASSERT_EQ(InitPropertyPage_HWND(dialog_.get()), 1);
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"Printer", "Uni-color", "Head Adjustment", "Bi-Direction", "Step"}));
    Find<QLineEdit>(3, 1006);
    // The captions stay those of the set when the file changes.
    WriteConfig({{K_Printer_type, 4}});
    EXPECT_STREQ(GetPropertyCaption(4), "Step");
}

TEST_F(PageInterfaceTest, AChangedFieldIsAllThatASaveChanges) {
    WriteConfig({{K_Printer_type, 25},
                 {K_ConfigFreqNum, 2},
                 {K_horz_motor_zero_pos, 20},
                 {K_printhead_voltage, 3},
                 {K_color_select_kcmylclm, 0x1FF},
                 {K_pingban_print_white_5_6_lines_data, 9},
                 {K_color_block_picture_distance, 100188},
                 {K_ink_mode_select, 27},
                 {K_one_size_print_direction, 2},
                 {K_pingban_print_white_1_2_lines_data, 1},
                 {K_Speed_setting, 1},
                 {K_print_horz_adjust_2Mode_Speed1, -6}});
    // Taken before the set is made, so that changes made by opening the pages would show up as
    // well as those made by saving.
    CPrintParam before(ParamVariant::Page);
    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    Find<QLineEdit>(0, 4135)->setText("27");
    ASSERT_EQ(SaveAllSettingParam(), 1);

    CPrintParam after(ParamVariant::Page);
    // Only the first entry was typed. The others are values a save rewrites by itself: the
    // resolution code goes from 2 to 0, the voltage from 3 to 2, the colour selection from 0x1FF
    // to 255 and the white line data from 9 to 8. The remaining keys written above have to survive
    // as they are.
    const std::map<int, int32_t> changed = {{K_horz_motor_zero_pos, 27},
                                            {K_ConfigFreqNum, 0},
                                            {K_printhead_voltage, 2},
                                            {K_color_select_kcmylclm, 255},
                                            {K_pingban_print_white_5_6_lines_data, 8}};
    ulvora_test::ExpectOnlyChanged(before, after, changed);
}

TEST_F(PageInterfaceTest, AWrongFieldFailsTheSaveAndTheOtherPagesStillSave) {
    // The speed setting picks the key behind field 1006 of the Double Direction page: 0 stands for
    // 1Mode, 1 for 2Mode and 2 for 3Mode, so the 8 typed below belongs in the 3Mode key.
    WriteConfig({{K_Printer_type, 4},
                 {K_ConfigFreqNum, 2},
                 {K_horz_motor_zero_pos, 20},
                 {K_Speed_setting, 2},
                 {K_print_horz_adjust_3Mode_Speed1, 5}});
    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    Find<QLineEdit>(0, 4135)->setText("21");
    Find<QLineEdit>(0, 1000)->setText("");
    Find<QLineEdit>(2, 1006)->setText("8");
    EXPECT_EQ(SaveAllSettingParam(), 0);
    // A page saves all of its fields or none: 21 was a valid entry, but the empty field beside it
    // keeps the old 20 in the file.
    EXPECT_EQ(Stored(K_horz_motor_zero_pos), 20);
    EXPECT_EQ(Stored(K_print_horz_adjust_3Mode_Speed1), 8);
    // The pages that did save have already set the code to 0.
    EXPECT_EQ(Stored(K_ConfigFreqNum), 0);
    // The box is a child of the failing page and still exists after the save has returned, so the
    // save does not wait for it to be answered.
    auto* box = Page(0)->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Flash Pos Setting(dot): Please enter an integer.");

    Find<QLineEdit>(0, 1000)->setText("1110");
    EXPECT_EQ(SaveAllSettingParam(), 1);
    // The failed save left the typed 21 in its field, so correcting the other field is enough to
    // store it.
    EXPECT_EQ(Stored(K_horz_motor_zero_pos), 21);
}

TEST_F(PageInterfaceTest, IndicesOutsideTheSetGiveNothing) {
    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    // No configuration was written, so the default head type applies; its five pages make 5 the
    // first index past the end.
    ASSERT_EQ(GetPropertyPageCount(), 5);
    for (int index : {-1, 5, 1000}) {
        EXPECT_EQ(GetPropertyPage(index), nullptr);
        EXPECT_STREQ(GetPropertyCaption(index), "");
    }
}

TEST_F(PageInterfaceTest, ASecondInitEndsTheFirstSet) {
    WriteConfig({{K_Printer_type, 4}});
    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    // A QPointer turns null when its widget is deleted, which shows that the old page is really
    // gone and not just dropped from the set.
    QPointer<QWidget> first = Page(0);
    WriteConfig({{K_Printer_type, 22}});
    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(GetPropertyPageCount(), 5);
    // Both sets had the same parent, so a page left over from the first one would show up as a
    // second field with this id.
    EXPECT_EQ(dialog_->findChildren<QLineEdit*>("4135").size(), 1);
}

TEST_F(PageInterfaceTest, ResetsNeedASetAndReloadTheirPage) {
    EXPECT_EQ(ResetBujinParam(), 0);
    EXPECT_EQ(ResetShuangXiangParam(), 0);
    WriteConfig({{K_Speed_setting, 0}, {K_print_horz_adjust_1Mode_Speed1, 3}});
    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    // This edit is never saved, so the reset has to bring back the 3 from the file.
    Find<QLineEdit>(3, 1006)->setText("99");
    EXPECT_EQ(ResetShuangXiangParam(), 1);
    EXPECT_EQ(Find<QLineEdit>(3, 1006)->text(), "3");
    EXPECT_EQ(ResetBujinParam(), 1);
    ASSERT_EQ(DestroyPropertyPage(), 1);
    EXPECT_EQ(ResetShuangXiangParam(), 0);
}

TEST_F(PageInterfaceTest, AfterDestroyNothingIsSaved) {
    // A page save would turn this 2 into 0, so an unchanged file proves that no page was saved.
    WriteConfig({{K_ConfigFreqNum, 2}});
    const std::string before = ConfigText();
    // Having nothing to save counts as success, and so does destroying a set that is not there.
    EXPECT_EQ(SaveAllSettingParam(), 1);
    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    ASSERT_EQ(DestroyPropertyPage(), 1);
    EXPECT_EQ(SaveAllSettingParam(), 1);
    EXPECT_EQ(ConfigText(), before);
    EXPECT_EQ(DestroyPropertyPage(), 1);
}

TEST_F(PageInterfaceTest, ADialogDeletedBeforeDestroyTakesItsPagesAlong) {
    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    dialog_->show();
    dialog_.reset();
    // Qt deletes child widgets with their parent, but the set itself remains: it still counts five
    // pages, now without windows. Saving skips them and returns 1, a reset finds no page to reload
    // and returns 0, and only DestroyPropertyPage brings the count to 0.
    EXPECT_EQ(GetPropertyPageCount(), 5);
    EXPECT_EQ(GetPropertyPage(0), nullptr);
    EXPECT_EQ(SaveAllSettingParam(), 1);
    EXPECT_EQ(ResetShuangXiangParam(), 0);
    EXPECT_EQ(DestroyPropertyPage(), 1);
    EXPECT_EQ(GetPropertyPageCount(), 0);
}

TEST_F(PageInterfaceTest, ADialogDeletedAfterDestroyHasNoPagesLeft) {
    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    ASSERT_EQ(DestroyPropertyPage(), 1);
    // Destroying the set takes the pages out of the dialog, so deleting the dialog afterwards has
    // no page to delete a second time.
    EXPECT_TRUE(dialog_->findChildren<QLineEdit*>().isEmpty());
    dialog_.reset();
}

TEST_F(PageInterfaceTest, PagesWithoutAParentAreTheLibrarysToDelete) {
    ASSERT_EQ(InitPropertyPage(nullptr), 1);
    QPointer<QWidget> page = Page(0);
    ASSERT_FALSE(page.isNull());
    // Without a parent a page is a top-level window. No Qt parent will ever delete it, so ending
    // the set has to.
    EXPECT_TRUE(page->isWindow());
    ASSERT_EQ(DestroyPropertyPage(), 1);
    EXPECT_TRUE(page.isNull());
}

TEST_F(PageInterfaceTest, CleaningSettingsGoStraightToTheFile) {
    EXPECT_EQ(SetUnAutoClearLMDistance(250), 1);
    EXPECT_EQ(Stored(K_Clear_LC_LM), 250);
    EXPECT_EQ(GetUnAutoClearLMDistance(), 250);
    // Ties a getter and a setter of the interface to the key they should share.
    struct Pair {
        int (*get)();
        int (*set)(int);
        ParamKey key;
    };
    const Pair pairs[] = {
        {GetUnAutoClearKDistance, SetUnAutoClearKDistance, K_Clear_K_C},
        {GetUnAutoClearCDistance, SetUnAutoClearCDistance, K_Clear_C_M},
        {GetUnAutoClearMDistance, SetUnAutoClearMDistance, K_Clear_M_Y},
        {GetUnAutoClearYDistance, SetUnAutoClearYDistance, K_Clear_Y_END},
        {GetUnAutoClearLCDistance, SetUnAutoClearLCDistance, K_Clear_Y_LC},
        {GetUnAutoClearLMDistance, SetUnAutoClearLMDistance, K_Clear_LC_LM},
        {GetUnAutoClearPumpDistance, SetUnAutoClearPumpDistance, K_Clear_End_Pump},
        {GetUnAutoClearTime, SetUnAutoClearTime, K_printhead_clear_time},
        {GetUnAutoClearOverTime, SetUnAutoClearOverTime, K_printhead_clear_over_time},
        {GetProtectPrintheadDistance, SetProtectPrintheadDistance, K_protect_printhead_distance},
    };
    // Every pair gets a number of its own, from 1001 up, so a setter or getter bound to another
    // pair's key cannot match by chance.
    int value = 1000;
    for (const Pair& p : pairs) {
        ASSERT_EQ(p.set(++value), 1) << CPrintParam::KeyName(p.key);
        EXPECT_EQ(Stored(p.key), value) << CPrintParam::KeyName(p.key);
        EXPECT_EQ(p.get(), value) << CPrintParam::KeyName(p.key);
    }
    // With the data folder missing the value cannot be written, and the setter has to report that
    // with 0.
    testing_support::ScopedEnv home("NEXLIO_HOME", (dir().path() + "/missing").c_str());
    EXPECT_EQ(SetUnAutoClearTime(5), 0);
}

// The dialog as a user answers it: once it is up, `answer` edits it and closes it. A dialog left open is a
// failure and is closed, so that the test never waits on it.
template <class Answer>
void AnswerPositionDialog(Answer answer) {
    // The timer has to be armed before the dialog opens: the call that opens it does not return
    // until it closes, and the timer fires in the event loop the dialog runs meanwhile. The answer
    // is captured by copy because this function has returned by then.
    QTimer::singleShot(0, [answer] {
        QDialog* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Fallback for a dialog that is not registered as modal: the first visible top-level
        // dialog is taken.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!dialog && qobject_cast<QDialog*>(w) && w->isVisible()) dialog = qobject_cast<QDialog*>(w);
        if (!dialog) {
            ADD_FAILURE() << "no dialog";
            return;
        }
        EXPECT_EQ(dialog->windowTitle(), "PrintHeader Position Adjust");
        answer(dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog stayed open";
            dialog->reject();
        }
    });
}

// Buttons are named by id like the fields. In the position dialog 1 stores the positions and
// closes, and 2 closes without storing.
QPushButton* Button(QWidget* dialog, int id) {
    return dialog->findChild<QPushButton*>(QString::number(id));
}

TEST_F(PageInterfaceTest, ThePositionDialogRefreshesTheOpenDistancePages) {
    WriteConfig({{K_Printer_type, 25},
                 {K_ConfigFreqNum, 0},
                 {ParamKey(CPrintParam::HeadGapKeyIndex(0, 0)), 0},
                 {ParamKey(CPrintParam::HeadGapKeyIndex(0, 1)), 0},
                 {ParamKey(CPrintParam::HeadGapKeyIndex(0, 2)), 0},
                 {K_distance_color_0_color_1, 16},
                 {K_distance_color_0_color_1_extra, 2}});
    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    // Something typed on the Same page that the refresh replaces with the file's values.
    Find<QLineEdit>(1, 1018)->setText("77");
    // Ticked before the dialog opens, to check further down that a refresh replaces the values but
    // keeps this choice.
    Find<QCheckBox>(2, 4034)->click();
    AnswerPositionDialog([](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("4085")->setText("5");
        dialog->findChild<QLineEdit*>("1094")->setText("21");
        Button(dialog, 1)->click();
    });
    GetNewAdjustDlg();
    // Head 3 of group 0 moved to 5, so gap 0 is 5 - 0 and gap 1 is 0 - 5. The second one also
    // replaces the 77 typed above.
    EXPECT_EQ(Find<QLineEdit>(1, 1006)->text(), "5");
    EXPECT_EQ(Find<QLineEdit>(1, 1018)->text(), "-5");
    // Colour 1's base distance: 21 from head 1 of group 0, less the extra 2.
    EXPECT_EQ(Stored(K_distance_color_0_color_1), 19);
    EXPECT_EQ(Find<QLineEdit>(2, 1006)->text().toInt() - Find<QLineEdit>(2, 1018)->text().toInt(), 19);
    EXPECT_TRUE(Find<QCheckBox>(2, 4034)->isChecked());
    EXPECT_TRUE(Find<QWidget>(2, 1006)->isHidden());

    // CANCEL touches nothing.
    const std::string before = ConfigText();
    // The timer fires once, so each opening of the dialog needs a new answer.
    AnswerPositionDialog([](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("4085")->setText("9");
        Button(dialog, 2)->click();
    });
    GetNewAdjustDlg();
    EXPECT_EQ(ConfigText(), before);
    EXPECT_EQ(Find<QLineEdit>(1, 1006)->text(), "5");
}

TEST_F(PageInterfaceTest, ThePositionDialogNeedsNoPageSet) {
    WriteConfig(
        {{K_ConfigFreqNum, 2}, {K_distance_color_0_color_1, 16}, {K_distance_color_0_color_1_extra, 2}});
    AnswerPositionDialog([](QWidget* dialog) {
        // Code 2 shows positions times 4: (16 + 2) * 4 = 72.
        EXPECT_EQ(dialog->findChild<QLineEdit*>("1094")->text().toInt() -
                      dialog->findChild<QLineEdit*>("4083")->text().toInt(),
                  72);
        Button(dialog, 1)->click();
    });
    GetNewAdjustDlg();
    EXPECT_EQ(Stored(K_distance_color_0_color_1), 16);
    // Unlike a save of the pages, OK in this dialog keeps the resolution code.
    EXPECT_EQ(Stored(K_ConfigFreqNum), 2);
}

// Every page's save through the host's OK, and a new set shows what was saved.
TEST_F(PageInterfaceTest, EveryPageRoundTripsThroughTheFile) {
    WriteConfig(
        {{K_Printer_type, 25}, {K_ConfigFreqNum, 1}, {K_VertAdjustUsePass, 2}, {K_step_motor_jiezhi, 0}});
    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    Find<QLineEdit>(1, 1070)->setText("31");
    Find<QLineEdit>(2, 1049)->setText("-4");
    Find<QLineEdit>(2, 4013)->setText("8");
    // The two lists on the Step page choose which value field 1006 edits, so they are set before
    // it is typed into.
    Find<QComboBox>(4, 4007)->setCurrentIndex(7);
    Find<QComboBox>(4, 4023)->setCurrentIndex(3);
    Find<QLineEdit>(4, 1006)->setText("-9");
    ASSERT_EQ(SaveAllSettingParam(), 1);
    EXPECT_EQ(Stored(ParamKey(CPrintParam::HeadGapKeyIndex(5, 2))), 31);
    EXPECT_EQ(Stored(K_distance_color_4_color_5_extra), -4);
    EXPECT_EQ(Stored(K_Distance_vert_colors2), 8);
    // List indices count from 0: index 7 is pass 8 and index 3 is datum 4, which together name
    // this key.
    EXPECT_EQ(Stored(ParamKey(CPrintParam::FindKey("PrintVertAdjust8Pass_JieZhi_4"))), -9);
    EXPECT_EQ(Stored(K_ConfigFreqNum), 0);
    EXPECT_EQ(dir().Read("datum.ini"), "datum 1\ndatum 2\ndatum 3\ndatum 4\ndatum 5\ndatum 6\n");

    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    EXPECT_EQ(Find<QLineEdit>(1, 1070)->text(), "31");
    EXPECT_EQ(Find<QLineEdit>(2, 1049)->text(), "-4");
    EXPECT_EQ(Find<QLineEdit>(2, 4013)->text(), "8");
    EXPECT_EQ(Find<QComboBox>(4, 4007)->currentText(), "8");
    EXPECT_EQ(Find<QComboBox>(4, 4023)->currentText(), "datum 4");
    EXPECT_EQ(Find<QLineEdit>(4, 1006)->text(), "-9");
    // An unsaved edit again, which the reset replaces with the saved -9.
    Find<QLineEdit>(4, 1006)->setText("0");
    EXPECT_EQ(ResetBujinParam(), 1);
    EXPECT_EQ(Find<QLineEdit>(4, 1006)->text(), "-9");
}

// Built on the file fixture alone, so these tests run without a Qt application.
class WithoutApplicationTest : public ulvora_test::PageFileTest {};

TEST_F(WithoutApplicationTest, NoPagesAreMadeButTheSettingsWork) {
    // An application left over from elsewhere in the process would make the checks below
    // meaningless, so the test stops here if there is one.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(InitPropertyPage(nullptr), 0);
    EXPECT_EQ(GetPropertyPageCount(), 0);
    EXPECT_EQ(GetPropertyPage(0), nullptr);
    EXPECT_EQ(SaveAllSettingParam(), 1);
    EXPECT_EQ(DestroyPropertyPage(), 1);
    EXPECT_EQ(SetProtectPrintheadDistance(12), 1);
    EXPECT_EQ(GetProtectPrintheadDistance(), 12);
}

}  // namespace
