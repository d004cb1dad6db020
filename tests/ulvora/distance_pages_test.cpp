// The same-colour and different-colour pages and the position dialog offscreen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "page_fixture.h"
#include "support/scoped_env.h"
#include "ulvora/ui/diff_color_page.h"
#include "ulvora/ui/head_position_dialog.h"
#include "ulvora/ui/same_color_page.h"
#include "widget_helpers.h"

namespace ulvora::ui {
namespace {

using namespace nexlio;
using ulvora_test::ClickSpin;
using ulvora_test::Find;

// Key of gap g in colour group c, both counted from zero, so the tests can name a gap without its
// key constant.
ParamKey Gap(int c, int g) {
    return ParamKey(CPrintParam::HeadGapKeyIndex(c, g));
}

class SameColorPageTest : public ulvora_test::WidgetTest {};

TEST_F(SameColorPageTest, EveryGapHasItsEditAndSpin) {
    WriteConfig({{K_MachineFactorySetting, 4}});
    SameColorPage page(nullptr);
    // Walks the same table of rows that gives the control ids, so each gap listed there is looked
    // up in both directions. The results are not used: the lookups are the check.
    for (const auto& group : kSameColorRows)
        for (const SameColorRow& row : group)
            for (SpinField f : {row.reverse, row.forward}) {
                Find<QLineEdit>(&page, f.edit);
                Find<QWidget>(&page, f.spin);
            }
    EXPECT_EQ(Find<QGroupBox>(&page, 32787)->title(), "LM");
    EXPECT_EQ(Find<QPushButton>(&page, 1023)->text(), "Save Param");
}

// A negative gap (the page default of gap 2 is -16) steps by one like any other.
TEST_F(SameColorPageTest, SpinsStepByOneAcrossZeroAndOnlyTheirOwnField) {
    // Starting at 0 lets the clicks on spin 1025 cross zero, 0 to 1 to 0 to -1, while -16 shows
    // that a field already below zero steps the same way.
    WriteConfig({{Gap(0, 0), 0}, {Gap(2, 2), -16}});
    SameColorPage page(nullptr);
    ClickSpin(&page, 1025, true);
    EXPECT_EQ(Find<QLineEdit>(&page, 1006)->text(), "1");
    ClickSpin(&page, 1025, false);
    ClickSpin(&page, 1025, false);
    EXPECT_EQ(Find<QLineEdit>(&page, 1006)->text(), "-1");
    // The three clicks on the other spin must not have touched this field.
    EXPECT_EQ(Find<QLineEdit>(&page, 1014)->text(), "-16");
    ClickSpin(&page, 1033, true);
    EXPECT_EQ(Find<QLineEdit>(&page, 1014)->text(), "-15");
    ClickSpin(&page, 1033, false);
    // Down twice from -15 gives -17.
    ClickSpin(&page, 1033, false);
    EXPECT_EQ(Find<QLineEdit>(&page, 1014)->text(), "-17");

    // Typed text elsewhere stays, whichever spin is clicked.
    Find<QLineEdit>(&page, 1057)->setText("7");
    Find<QLineEdit>(&page, 1062)->setText("3");
    // Spin 1060 belongs to edit 1057, so 7 becomes 8. The unsaved 3 in edit 1062 must not be
    // replaced by the stored value.
    ClickSpin(&page, 1060, true);
    EXPECT_EQ(Find<QLineEdit>(&page, 1057)->text(), "8");
    EXPECT_EQ(Find<QLineEdit>(&page, 1062)->text(), "3");
    // Spin 1059 belongs to edit 1056, so edit 1057 stays at 8.
    ClickSpin(&page, 1059, true);
    EXPECT_EQ(Find<QLineEdit>(&page, 1057)->text(), "8");

    // A text that is not a number cannot be stepped. It is left as typed, and the message names
    // the group, the row and the direction.
    Find<QLineEdit>(&page, 1056)->setText("two");
    ClickSpin(&page, 1059, true);
    EXPECT_EQ(Find<QLineEdit>(&page, 1056)->text(), "two");
    EXPECT_EQ(ulvora_test::MessageText(&page), "C 3-4: <---: Please enter an integer.");
}

TEST_F(SameColorPageTest, EnterSavesGroupsZeroToThreeAndSaveParamEveryGroup) {
    // Groups 0 and 4 lie on either side of the split between the two ways to save.
    WriteConfig({{K_ConfigFreqNum, 2}, {Gap(0, 0), 1}, {Gap(4, 1), 2}});
    SameColorPage page(nullptr);
    page.show();
    Find<QLineEdit>(&page, 1006)->setText("11");
    Find<QLineEdit>(&page, 1057)->setText("12");
    // Enter acts as OK wherever the focus is. It is pressed here in a field of group 4, the very
    // group that OK does not store.
    ulvora_test::PressEnter(Find<QLineEdit>(&page, 1057));
    // The page's OK ends it.
    EXPECT_FALSE(page.isVisible());
    EXPECT_EQ(Stored(Gap(0, 0)), 11);
    // Still the old 2, although the field shows 12.
    EXPECT_EQ(Stored(Gap(4, 1)), 2);
    EXPECT_EQ(Stored(K_ConfigFreqNum), 0);
    // The closed page keeps its fields, so Save Param can still store the 12 that Enter left out.
    Find<QPushButton>(&page, 1023)->click();
    EXPECT_EQ(Stored(Gap(4, 1)), 12);
}

TEST_F(SameColorPageTest, AWrongFieldSavesNothingAndResetShowsTheFile) {
    WriteConfig({{K_MachineFactorySetting, 0}, {Gap(5, 2), 4}});
    const std::string before = ConfigText();
    SameColorPage page(nullptr);
    Find<QLineEdit>(&page, 1006)->setText("9");
    // One wrong field holds back the whole save: the valid 9 in the other field is not stored
    // either.
    Find<QLineEdit>(&page, 1070)->setText("abc");
    EXPECT_EQ(page.Save(), 0);
    EXPECT_EQ(ulvora_test::MessageText(&page), "LM 1-2: <---: Please enter an integer.");
    EXPECT_EQ(ConfigText(), before);

    // Changes both a gap and the machine setting behind the page, to tell apart what Reset and
    // Refresh read again.
    WriteConfig({{K_MachineFactorySetting, 4}, {Gap(5, 2), 5}});
    Find<QPushButton>(&page, 1024)->click();
    EXPECT_EQ(Find<QLineEdit>(&page, 1070)->text(), "5");
    // The unsaved 9 is gone, as Reset shows the values of the file.
    EXPECT_EQ(Find<QLineEdit>(&page, 1006)->text(), "0");
    // Reset reloads the values but leaves the group titles. Only Refresh takes the new setting 4
    // and turns K into LM.
    EXPECT_EQ(Find<QGroupBox>(&page, 32787)->title(), "K");
    page.Refresh();
    EXPECT_EQ(Find<QGroupBox>(&page, 32787)->title(), "LM");
}

class DiffColorPageTest : public ulvora_test::WidgetTest {};

TEST_F(DiffColorPageTest, DisplayStandardParamShowsTheThirtyReadOnlyControls) {
    WriteConfig({{K_MachineFactorySetting, 0}});
    DiffColorPage page(nullptr);
    page.show();
    std::vector<QWidget*> table = {Find<QWidget>(&page, 4039)};
    // The heading, these nine and four controls for each of the five rows make 1 + 9 + 20 = 30.
    for (int id : {4037, 4038, 4040, 4041, 32783, 32784, 32785, 32786, 32787})
        table.push_back(Find<QWidget>(&page, id));
    for (const DiffColorRow& row : kDiffColorRows)
        for (SpinField f : {row.standardReverse, row.standardForward}) {
            table.push_back(Find<QWidget>(&page, f.edit));
            table.push_back(Find<QWidget>(&page, f.spin));
        }
    // Stops the test if a row is added or lost, as the visibility checks would otherwise run over
    // another set of controls.
    ASSERT_EQ(table.size(), 30u);
    auto* check = Find<QCheckBox>(&page, 4034);
    EXPECT_FALSE(check->isChecked());
    // isVisible is false for every child of a hidden page, so the page is shown first; otherwise
    // this check would prove nothing.
    for (QWidget* w : table) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    check->click();
    for (QWidget* w : table) EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_FALSE(Find<QLineEdit>(&page, 1006)->isEnabled());
    EXPECT_EQ(Find<QLabel>(&page, 32785)->text(), "M-C");
    EXPECT_EQ(Find<QLabel>(&page, 32790)->text(), "M-C");

    // A refresh hides the table again and leaves the box as it was.
    page.Refresh();
    // The box and the table disagree from here on: checked, yet hidden. A change that ties the two
    // together would fail here.
    EXPECT_TRUE(check->isChecked());
    EXPECT_FALSE(Find<QWidget>(&page, 4039)->isVisible());
    page.Reset();
    EXPECT_FALSE(Find<QWidget>(&page, 4039)->isVisible());
}

TEST_F(DiffColorPageTest, ExtrasStepBelowZeroAndSaveParamStoresThem) {
    // With all extras at zero, each row starts at 0 and a step in the first row reaches only the
    // first stored difference.
    WriteConfig({{K_ConfigFreqNum, 4},
                 {K_distance_color_0_color_1_extra, 0},
                 {K_distance_color_1_color_2_extra, 0},
                 {K_distance_color_2_color_3_extra, 0},
                 {K_distance_color_3_color_4_extra, 0},
                 {K_distance_color_4_color_5_extra, 0}});
    DiffColorPage page(nullptr);
    EXPECT_EQ(Find<QLineEdit>(&page, 1008)->text(), "0");
    ClickSpin(&page, 1038, false);
    EXPECT_EQ(Find<QLineEdit>(&page, 1008)->text(), "-1");
    Find<QLineEdit>(&page, 4014)->setText("6");
    Find<QPushButton>(&page, 1023)->click();
    // The first row holds -1 and the one below it 0, so the difference stored is -1 - 0 = -1.
    EXPECT_EQ(Stored(K_distance_color_0_color_1_extra), -1);
    EXPECT_EQ(Stored(K_Distance_vert_colors3), 6);
    EXPECT_EQ(Stored(K_ConfigFreqNum), 0);

    // An empty field is refused like a wrong one and does not count as zero.
    Find<QLineEdit>(&page, 4016)->setText("");
    EXPECT_EQ(page.Save(), 0);
    EXPECT_EQ(ulvora_test::MessageText(&page), "Diff Color Vert(K Is standard) LM: Please enter an integer.");
}

TEST_F(DiffColorPageTest, EnterStoresOnlyTheBaseDistancesOfColoursOneToThree) {
    WriteConfig({{K_distance_color_0_color_1, 10}, {K_distance_color_0_color_1_extra, 0}});
    DiffColorPage page(nullptr);
    // An extra typed here is dropped by Enter, unlike with Save Param.
    Find<QLineEdit>(&page, 1008)->setText("50");
    // The base is now 11 in the file, while the page still holds the 10 it loaded. Enter must
    // write the 10 back.
    WriteConfig({{K_distance_color_0_color_1, 11}, {K_distance_color_0_color_1_extra, 0}});
    ulvora_test::PressEnter(Find<QLineEdit>(&page, 1008));
    EXPECT_EQ(Stored(K_distance_color_0_color_1), 10);
    EXPECT_EQ(Stored(K_distance_color_0_color_1_extra), 0);
}

class HeadPositionDialogTest : public ulvora_test::WidgetTest {};

TEST_F(HeadPositionDialogTest, SpinsStepAcrossZeroAndOkSavesAndCloses) {
    WriteConfig({{K_ConfigFreqNum, 0}, {Gap(0, 0), 0}, {Gap(0, 1), 0}, {Gap(0, 2), 0}});
    int saves = 0;
    // The callback counts the saves, so the tests can tell a stored OK from one that was refused.
    HeadPositionDialog dialog(nullptr, [&saves] { ++saves; });
    EXPECT_EQ(dialog.windowTitle(), "PrintHeader Position Adjust");
    EXPECT_EQ(Find<QGroupBox>(&dialog, 4057)->title(), "Y");
    auto* row3 = Find<QLineEdit>(&dialog, 4085);
    EXPECT_EQ(row3->text(), "0");
    ClickSpin(&dialog, 4109, false);
    EXPECT_EQ(row3->text(), "-1");
    // Six steps up from -1 end at 5 and pass through zero on the way.
    for (int i = 0; i < 6; ++i) ClickSpin(&dialog, 4109, true);
    EXPECT_EQ(row3->text(), "5");
    dialog.open();
    Find<QPushButton>(&dialog, 1)->click();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Stored(Gap(0, 0)), 5);
    // Moving one head widens the gap on one side by 5 and narrows the one on the other side by as
    // much. The two still add up to 0, so the heads beyond keep their places.
    EXPECT_EQ(Stored(Gap(0, 1)), -5);
}

// With the default resolution code the dialog shows four times the stored distances, and most groups of
// the default record lie at negative positions.
TEST_F(HeadPositionDialogTest, ScaledPositionsStepByTheFactorAndATypedOneIsMovedToAStepAndSaid) {
    WriteConfig({{K_ConfigFreqNum, 2},
                 {Gap(0, 0), 0},
                 {Gap(0, 1), 0},
                 {Gap(0, 2), 0},
                 {K_distance_color_0_color_1, 16},
                 {K_distance_color_0_color_1_extra, 2},
                 {Gap(2, 2), -16}});
    int saves = 0;
    HeadPositionDialog dialog(nullptr, [&saves] { ++saves; });
    dialog.open();
    auto* group1Head4 = Find<QLineEdit>(&dialog, 1094);
    // The gaps of group 0 are zero, which leaves the colour distance and its extra: (16 + 2) * 4 =
    // 72.
    EXPECT_EQ(group1Head4->text(), "72");
    ClickSpin(&dialog, 1095, true);
    EXPECT_EQ(group1Head4->text(), "76");
    ClickSpin(&dialog, 1095, false);
    EXPECT_EQ(group1Head4->text(), "72");
    auto* group2Head1 = Find<QLineEdit>(&dialog, 4089);
    // This position rests on defaults of the record, so the test takes the shown value and checks
    // only its sign and the step of 4.
    const int32_t negative = group2Head1->text().toInt();
    ASSERT_LT(negative, 0);
    ClickSpin(&dialog, 4113, true);
    EXPECT_EQ(group2Head1->text().toInt(), negative + 4);
    ClickSpin(&dialog, 4113, false);

    const std::string before = ConfigText();
    // 73 lies between the steps 72 and 76. The first OK only moves the field to the nearest step
    // and says so; it neither stores nor closes.
    group1Head4->setText("73");
    Find<QPushButton>(&dialog, 1)->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(ConfigText(), before);
    EXPECT_EQ(group1Head4->text(), "72");
    EXPECT_EQ(
        ulvora_test::MessageText(&dialog),
        "LC 4: <---: the file holds head positions in steps of 4 (ConfigFreqNum 2), so 73 became 72, the "
        "nearest it can hold. OK stores the positions shown.");

    // 79 is one away from 80 and three from 76, so it goes up. It takes a second OK, with the
    // field now on a step, to store it.
    group1Head4->setText("79");
    Find<QPushButton>(&dialog, 1)->click();
    EXPECT_EQ(group1Head4->text(), "80");
    Find<QPushButton>(&dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(saves, 1);
    // 80 / 4 = 20, less the extra of 2, gives a base distance of 18.
    EXPECT_EQ(Stored(K_distance_color_0_color_1), 18);
}

TEST_F(HeadPositionDialogTest, AWrongFieldOrAnUnwritableFileKeepsTheDialogOpen) {
    WriteConfig({{K_MachineFactorySetting, 0}});
    const std::string before = ConfigText();
    int saves = 0;
    HeadPositionDialog dialog(nullptr, [&saves] { ++saves; });
    dialog.open();
    // Digits followed by a letter are refused as a whole and not read as 4.
    Find<QLineEdit>(&dialog, 1092)->setText("4x");
    Find<QPushButton>(&dialog, 1)->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(ulvora_test::MessageText(&dialog), "Y 4: --->: Please enter an integer.");
    EXPECT_EQ(ConfigText(), before);

    Find<QLineEdit>(&dialog, 1092)->setText("4");
    {
        // The variable is redirected only for this block, so the later checks read the test's own
        // file again.
        testing_support::ScopedEnv home("NEXLIO_HOME", (dir().path() + "/missing").c_str());
        // The field is valid now, so the 0 comes from the failed write. The dialog must stay open
        // and must not call the callback.
        EXPECT_EQ(dialog.Ok(), 0);
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(saves, 0);
    bool said = false;
    // Looks through all message boxes of the dialog, because the one about the wrong field may
    // still be among its children.
    for (auto* box : dialog.findChildren<QMessageBox*>())
        said = said || box->text() == "The settings could not be saved to \"config.ini\".";
    EXPECT_TRUE(said);

    // Cancel closes the dialog with the typed 4 still in its field, and nothing of it reaches the
    // file.
    Find<QPushButton>(&dialog, 2)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(ConfigText(), before);
}

}  // namespace
}  // namespace ulvora::ui
