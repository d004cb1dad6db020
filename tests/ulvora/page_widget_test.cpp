// The page widgets offscreen: control ids as object names, values shown and taken, a wrong field.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "page_fixture.h"
#include "ulvora/ui/bidirection_page.h"
#include "ulvora/ui/printer_page.h"
#include "ulvora/ui/qt_page_factory.h"
#include "widget_helpers.h"

namespace ulvora::ui {
namespace {

using namespace nexlio;

using ulvora_test::Find;

std::string FieldErrorText(QWidget* page) {
    return ulvora_test::MessageText(page);
}

class PrinterPageTest : public ulvora_test::WidgetTest {};

// Looks each control up by widget class and id together, so a control that changes class, say from
// edit to list, counts as lost.
TEST_F(PrinterPageTest, EveryControlCarriesItsId) {
    PrinterPage page(nullptr);
    for (int id : {4135, 4140, 4137, 4141, 4133, 4142, 4136, 1000, 1027, 1028, 4134, 1002, 1005, 4011})
        Find<QLineEdit>(&page, id);
    for (int id : {4138, 4139, 1001, 1003, 1026, 1022, 1023, 1024, 1025}) Find<QComboBox>(&page, id);
    for (int id : {1004, 1007, 1008, 1009, 1010, 4035, 4036, 4037, 4038, 4039, 4045, 4046})
        Find<QCheckBox>(&page, id);
    EXPECT_EQ(Find<QRadioButton>(&page, 1029)->text(), "4 Color Mode");
    EXPECT_EQ(Find<QPushButton>(&page, 1)->text(), "SAVE (&S)");
    EXPECT_EQ(Find<QComboBox>(&page, 4139)->count(), 81);
    EXPECT_EQ(Find<QCheckBox>(&page, 4046)->text(), "SP4");
    // isHidden() reads the control's own hidden flag, so it works although this page is never
    // shown; isVisible() would be false for both edits here.
    EXPECT_TRUE(Find<QLineEdit>(&page, 1002)->isHidden());
    EXPECT_FALSE(Find<QLineEdit>(&page, 4011)->isHidden());
}

TEST_F(PrinterPageTest, ShowsTheFileAndSavesWhatIsChanged) {
    // Several values are chosen to lie off what the page itself would write: 100000 is 10 mm,
    // which is no whole number of dots, and direction 2 has no entry in its list.
    WriteConfig({{K_color_block_picture_distance, 100000},
                 {K_base_point_distance, 1110},
                 {K_pingban_print_white_3_4_lines_data, 4},
                 {K_printhead_voltage, -5},
                 {K_one_size_print_direction, 2},
                 {K_color_select_kcmylclm, 0x0F},
                 {K_dornvick_ip_address_1, 192}});
    PrinterPage page(nullptr);
    // 10 mm at 180 dots to the inch is 70.87 dots, rounded to 71, and 71 past the flash position
    // 1110 is 1181.
    EXPECT_EQ(Find<QLineEdit>(&page, 4137)->text(), "1181");
    EXPECT_EQ(Find<QComboBox>(&page, 1023)->currentText(), "White");
    EXPECT_EQ(Find<QComboBox>(&page, 4139)->currentText(), "-0.2 %");
    // The direction list has no entry for the stored 2, so nothing is selected; the save below has
    // to leave that 2 alone.
    EXPECT_EQ(Find<QComboBox>(&page, 1003)->currentIndex(), -1);
    // 0x0F sets the four lowest colour bits. Control 4038 is the next bit, 0x10, so checking it
    // below turns the stored value into 0x1F.
    EXPECT_TRUE(Find<QCheckBox>(&page, 4037)->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(&page, 4038)->isChecked());
    EXPECT_TRUE(Find<QLineEdit>(&page, 1005)->text().startsWith("192."));

    // The blanks around 44 are part of the test: the field is read as 44 and not refused.
    Find<QLineEdit>(&page, 4135)->setText(" 44 ");
    Find<QComboBox>(&page, 1023)->setCurrentIndex(0);
    Find<QCheckBox>(&page, 4038)->setChecked(true);
    ASSERT_EQ(page.Save(), 1);
    EXPECT_EQ(Stored(K_horz_motor_zero_pos), 44);
    // Entry 0 of a spot list is "No use", which is stored as 8, not as 0.
    EXPECT_EQ(Stored(K_pingban_print_white_3_4_lines_data), 8);
    EXPECT_EQ(Stored(K_color_select_kcmylclm), 0x1F);
    // These three were not edited and must come back exactly: the 10 mm is not recomputed from its
    // 71 dots, which would give 100188.
    EXPECT_EQ(Stored(K_printhead_voltage), -5);
    EXPECT_EQ(Stored(K_one_size_print_direction), 2);
    EXPECT_EQ(Stored(K_color_block_picture_distance), 100000);
}

// -150 is -0.015 mm, about a tenth of a dot, so it rounds to the flash position itself. As the
// position is not moved, the save writes -150 back and the file stays the same to the byte.
TEST_F(PrinterPageTest, ADistanceBelowTheFlashPositionShowsThereAndSavesBackUnchanged) {
    WriteConfig({{K_color_block_picture_distance, -150}, {K_base_point_distance, 1110}});
    const std::string before = ConfigText();
    PrinterPage page(nullptr);
    EXPECT_EQ(Find<QLineEdit>(&page, 4137)->text(), "1110");
    Find<QPushButton>(&page, 1)->click();
    EXPECT_EQ(FieldErrorText(&page), "");
    EXPECT_EQ(ConfigText(), before);
}

// A save is all or nothing: the valid 21 in one field stays out of the file because "30k" in
// another is no integer.
TEST_F(PrinterPageTest, AWrongFieldSavesNothingAndSaysWhichItIs) {
    WriteConfig({{K_horz_motor_zero_pos, 20}, {K_vert_motor_total_length, 30000}});
    const std::string before = ConfigText();
    PrinterPage page(nullptr);
    Find<QLineEdit>(&page, 4135)->setText("21");
    Find<QLineEdit>(&page, 4142)->setText("30k");
    EXPECT_EQ(page.Save(), 0);
    EXPECT_EQ(ConfigText(), before);
    EXPECT_EQ(FieldErrorText(&page), "Vert Length Setting(dot): Please enter an integer.");

    // Only the wrong field is corrected. The 21 typed earlier is still in its edit, so this save
    // stores both.
    Find<QLineEdit>(&page, 4142)->setText("31000");
    ASSERT_EQ(page.Save(), 1);
    EXPECT_EQ(Stored(K_horz_motor_zero_pos), 21);
    EXPECT_EQ(Stored(K_vert_motor_total_length), 31000);
}

// Mode 1 checks radio 1030 and greys the last two spot lists, 1024 and 1025, while 1023 stays
// enabled. The lists follow a click on a radio at once; only the stored mode waits for the save
// button.
TEST_F(PrinterPageTest, ColourModeRadiosEnableTheSpotLists) {
    WriteConfig({{K_8color_printer_color_mode, 1}});
    PrinterPage page(nullptr);
    EXPECT_TRUE(Find<QRadioButton>(&page, 1030)->isChecked());
    EXPECT_TRUE(Find<QComboBox>(&page, 1023)->isEnabled());
    EXPECT_FALSE(Find<QComboBox>(&page, 1024)->isEnabled());
    EXPECT_FALSE(Find<QComboBox>(&page, 1025)->isEnabled());
    Find<QRadioButton>(&page, 1029)->click();
    EXPECT_TRUE(Find<QComboBox>(&page, 1025)->isEnabled());
    Find<QPushButton>(&page, 1)->click();
    EXPECT_EQ(Stored(K_8color_printer_color_mode), 0);
    Find<QRadioButton>(&page, 1030)->click();
    EXPECT_FALSE(Find<QComboBox>(&page, 1024)->isEnabled());
}

TEST_F(PrinterPageTest, ResetShowsTheFileAgain) {
    WriteConfig({{K_vert_begin_length, 3}});
    PrinterPage page(nullptr);
    Find<QLineEdit>(&page, 4141)->setText("9");
    // The file changes behind the open page, so the 4 expected below can come neither from the
    // typed 9 nor from the 3 read at construction, only from a new read.
    WriteConfig({{K_vert_begin_length, 4}});
    EXPECT_EQ(page.Reset(), 1);
    EXPECT_EQ(Find<QLineEdit>(&page, 4141)->text(), "4");
}

class BiDirectionPageTest : public ulvora_test::WidgetTest {};

// Speed setting 2 makes the page edit the 3Mode key. Ids are unique only within a page: 1023 and
// 1025 are spot lists on the printer page, but the save button and the spin here.
TEST_F(BiDirectionPageTest, SpinStepsAndSaveParamStores) {
    WriteConfig({{K_Speed_setting, 2}, {K_print_horz_adjust_3Mode_Speed1, 0}, {K_ConfigFreqNum, 2}});
    BiDirectionPage page(nullptr);
    QLineEdit* edit = Find<QLineEdit>(&page, 1006);
    QWidget* spin = Find<QWidget>(&page, 1025);
    EXPECT_EQ(edit->text(), "0");
    spin->findChild<QToolButton*>("down")->click();
    EXPECT_EQ(edit->text(), "-1");
    spin->findChild<QToolButton*>("up")->click();
    spin->findChild<QToolButton*>("up")->click();
    EXPECT_EQ(edit->text(), "1");
    EXPECT_EQ(Find<QPushButton>(&page, 1023)->text(), "Save Param");
    Find<QPushButton>(&page, 1023)->click();
    EXPECT_EQ(Stored(K_print_horz_adjust_3Mode_Speed1), 1);
    // Saving the adjustment also resets the resolution code, from 2 to 0.
    EXPECT_EQ(Stored(K_ConfigFreqNum), 0);
}

// Speed setting 0 selects the 1Mode key, whose 6 is what the edit goes back to at the end.
TEST_F(BiDirectionPageTest, AWrongEntryIsKeptOutOfTheFileAndTheSpin) {
    WriteConfig({{K_Speed_setting, 0}, {K_print_horz_adjust_1Mode_Speed1, 6}});
    const std::string before = ConfigText();
    BiDirectionPage page(nullptr);
    QLineEdit* edit = Find<QLineEdit>(&page, 1006);
    edit->setText("six");
    EXPECT_EQ(page.Save(), 0);
    EXPECT_EQ(ConfigText(), before);
    EXPECT_EQ(FieldErrorText(&page), "Double Direct Adjust: Please enter an integer.");
    // "six" gives the spin no number to step from, so the click leaves the text as typed instead
    // of starting again from 0 or 6.
    Find<QWidget>(&page, 1025)->findChild<QToolButton*>("up")->click();
    EXPECT_EQ(edit->text(), "six");
    Find<QPushButton>(&page, 1024)->click();
    EXPECT_EQ(edit->text(), "6");
    EXPECT_EQ(page.Reset(), 1);
}

// Speed setting 4 has no adjustment to show, so the edit and the save button are disabled. Save
// still returns 1, since having nothing to store is no failure, and the file is not touched.
TEST_F(BiDirectionPageTest, ASpeedSettingOutsideTheRowLeavesThePageEmpty) {
    WriteConfig({{K_Speed_setting, 4}});
    const std::string before = ConfigText();
    BiDirectionPage page(nullptr);
    EXPECT_EQ(Find<QLineEdit>(&page, 1006)->text(), "");
    EXPECT_FALSE(Find<QLineEdit>(&page, 1006)->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(&page, 1023)->isEnabled());
    EXPECT_EQ(page.Save(), 1);
    EXPECT_EQ(ConfigText(), before);
}

class PageFactoryTest : public ulvora_test::WidgetTest {};

TEST_F(PageFactoryTest, PagesAreHiddenChildrenAndGoWithTheirDialog) {
    QtPageFactory factory;
    ASSERT_TRUE(factory.Ready());
    auto dialog = std::make_unique<QWidget>();
    // The dialog is shown first because Qt leaves a child hidden when it is created under a parent
    // already visible, until show() is called on it.
    dialog->show();
    std::unique_ptr<Page> printer = factory.Create(PageKind::Printer, dialog.get());
    std::unique_ptr<Page> same = factory.Create(PageKind::Same, dialog.get());
    auto* window = static_cast<QWidget*>(printer->Window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), dialog.get());
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(same->Save(true), 1);
    EXPECT_EQ(same->Reset(), 1);

    // Qt deletes child widgets with their parent, so the Page objects now outlive their windows.
    // Window() must turn null; Save then returns 1 with nothing left to store, while Reset returns
    // 0.
    dialog.reset();
    EXPECT_EQ(printer->Window(), nullptr);
    EXPECT_EQ(printer->Save(true), 1);
    EXPECT_EQ(printer->Reset(), 0);
    // Destroying the pages after the dialog must not delete the widgets a second time.
    printer.reset();
    same.reset();
}

// Plain TEST, as the WidgetTest fixture would create a QApplication. The assertion also fails if
// an earlier test left its application behind, which would make the checks below meaningless.
TEST(PageFactoryWithoutApplicationTest, MakesNothing) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    QtPageFactory factory;
    EXPECT_FALSE(factory.Ready());
    EXPECT_EQ(factory.Create(PageKind::Printer, nullptr), nullptr);
}

}  // namespace
}  // namespace ulvora::ui
