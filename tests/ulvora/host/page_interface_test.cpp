// The page library through its C interface, as the host's parameter dialog uses it: offscreen, in a data
// folder of the test's own.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <map>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "ulvora/page_fixture.h"
#include "ulvora/ulvora.h"

namespace {

using namespace nexlio;

std::vector<std::string> Captions() {
    std::vector<std::string> captions;
    for (int i = 0; i < GetPropertyPageCount(); ++i) captions.push_back(GetPropertyCaption(i));
    return captions;
}

QWidget* Page(int index) {
    return static_cast<QWidget*>(GetPropertyPage(index));
}

template <class Control>
Control* Find(int page, int id) {
    QWidget* widget = Page(page);
    Control* control = widget ? widget->findChild<Control*>(QString::number(id)) : nullptr;
    EXPECT_NE(control, nullptr) << "page " << page << " control " << id;
    return control;
}

class PageInterfaceTest : public ulvora_test::WidgetTest {
  protected:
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
        EXPECT_TRUE(Page(i)->isHidden());
    }
    Find<QLineEdit>(0, 4135);
    Find<QLineEdit>(2, 1006);
    EXPECT_EQ(SaveAllSettingParam(), 1);
    EXPECT_EQ(DestroyPropertyPage(), 1);
    EXPECT_EQ(GetPropertyPageCount(), 0);
}

TEST_F(PageInterfaceTest, HeadType22NamesItsFivePagesItsOwnWay) {
    WriteConfig({{K_Printer_type, 22}});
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
    CPrintParam before(ParamVariant::Page);
    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    Find<QLineEdit>(0, 4135)->setText("27");
    ASSERT_EQ(SaveAllSettingParam(), 1);

    CPrintParam after(ParamVariant::Page);
    const std::map<int, int32_t> changed = {{K_horz_motor_zero_pos, 27},
                                            {K_ConfigFreqNum, 0},
                                            {K_printhead_voltage, 2},
                                            {K_color_select_kcmylclm, 255},
                                            {K_pingban_print_white_5_6_lines_data, 8}};
    ulvora_test::ExpectOnlyChanged(before, after, changed);
}

TEST_F(PageInterfaceTest, AWrongFieldFailsTheSaveAndTheOtherPagesStillSave) {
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
    EXPECT_EQ(Stored(K_horz_motor_zero_pos), 20);
    EXPECT_EQ(Stored(K_print_horz_adjust_3Mode_Speed1), 8);
    EXPECT_EQ(Stored(K_ConfigFreqNum), 0);
    auto* box = Page(0)->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Flash Pos Setting(dot): Please enter an integer.");

    Find<QLineEdit>(0, 1000)->setText("1110");
    EXPECT_EQ(SaveAllSettingParam(), 1);
    EXPECT_EQ(Stored(K_horz_motor_zero_pos), 21);
}

TEST_F(PageInterfaceTest, IndicesOutsideTheSetGiveNothing) {
    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    ASSERT_EQ(GetPropertyPageCount(), 5);
    for (int index : {-1, 5, 1000}) {
        EXPECT_EQ(GetPropertyPage(index), nullptr);
        EXPECT_STREQ(GetPropertyCaption(index), "");
    }
}

TEST_F(PageInterfaceTest, ASecondInitEndsTheFirstSet) {
    WriteConfig({{K_Printer_type, 4}});
    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    QPointer<QWidget> first = Page(0);
    WriteConfig({{K_Printer_type, 22}});
    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(GetPropertyPageCount(), 5);
    EXPECT_EQ(dialog_->findChildren<QLineEdit*>("4135").size(), 1);
}

TEST_F(PageInterfaceTest, ResetsNeedASetAndReloadTheirPage) {
    EXPECT_EQ(ResetBujinParam(), 0);
    EXPECT_EQ(ResetShuangXiangParam(), 0);
    WriteConfig({{K_Speed_setting, 0}, {K_print_horz_adjust_1Mode_Speed1, 3}});
    ASSERT_EQ(InitPropertyPage(dialog_.get()), 1);
    Find<QLineEdit>(3, 1006)->setText("99");
    EXPECT_EQ(ResetShuangXiangParam(), 1);
    EXPECT_EQ(Find<QLineEdit>(3, 1006)->text(), "3");
    EXPECT_EQ(ResetBujinParam(), 1);
    ASSERT_EQ(DestroyPropertyPage(), 1);
    EXPECT_EQ(ResetShuangXiangParam(), 0);
}

TEST_F(PageInterfaceTest, AfterDestroyNothingIsSaved) {
    WriteConfig({{K_ConfigFreqNum, 2}});
    const std::string before = ConfigText();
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
    EXPECT_TRUE(dialog_->findChildren<QLineEdit*>().isEmpty());
    dialog_.reset();
}

TEST_F(PageInterfaceTest, PagesWithoutAParentAreTheLibrarysToDelete) {
    ASSERT_EQ(InitPropertyPage(nullptr), 1);
    QPointer<QWidget> page = Page(0);
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(page->isWindow());
    ASSERT_EQ(DestroyPropertyPage(), 1);
    EXPECT_TRUE(page.isNull());
}

TEST_F(PageInterfaceTest, CleaningSettingsGoStraightToTheFile) {
    EXPECT_EQ(SetUnAutoClearLMDistance(250), 1);
    EXPECT_EQ(Stored(K_Clear_LC_LM), 250);
    EXPECT_EQ(GetUnAutoClearLMDistance(), 250);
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
    int value = 1000;
    for (const Pair& p : pairs) {
        ASSERT_EQ(p.set(++value), 1) << CPrintParam::KeyName(p.key);
        EXPECT_EQ(Stored(p.key), value) << CPrintParam::KeyName(p.key);
        EXPECT_EQ(p.get(), value) << CPrintParam::KeyName(p.key);
    }
    testing_support::ScopedEnv home("NEXLIO_HOME", (dir().path() + "/missing").c_str());
    EXPECT_EQ(SetUnAutoClearTime(5), 0);
}

class WithoutApplicationTest : public ulvora_test::PageFileTest {};

TEST_F(WithoutApplicationTest, NoPagesAreMadeButTheSettingsWork) {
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
