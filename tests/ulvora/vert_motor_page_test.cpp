// The vertical-motor page offscreen: list moves and a typed value write the cell shown and no other.
#include "ulvora/ui/vert_motor_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <map>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "widget_helpers.h"

namespace ulvora::ui {
namespace {

using namespace nexlio;
using ulvora_test::Find;

// These are the pass counts that have a cell. The page's list runs from 1 to 16, so it offers
// counts without a key, such as 5, and leaves out 32 and 64, which have one.
constexpr int kKeyedPasses[] = {1, 2, 3, 4, 6, 8, 12, 16, 32, 64};

// Every keyed cell holds 100 x datum + passes, so that the shown value tells the cell.
void WriteTable() {
    CPrintParam param(ParamVariant::Page);
    for (int d = 0; d < 6; ++d)
        for (int p : kKeyedPasses) param.SetVertAdjust(d, p, 100 * d + p);
    param.Set_step_motor_jiezhi(0);
    // Differs from pass_num on purpose: the page must open on the cell holding 2, and would show 4
    // if it followed the other key.
    param.Set_VertAdjustUsePass(2);
    param.Set_pass_num(4);
    // The fraction makes this a check in each case: a page that wrote its shown "12" back would
    // add a changed key that no case lists.
    param.Set_vert_once_move(12.5);
    ASSERT_EQ(param.SaveConfig(), 1);
}

// The position is a list row counted from 0, so Pass 5 means six passes and Datum 1 means "datum
// 2".
struct Move {
    enum { Pass, Datum } list;
    int position;
};

// The changed map is complete: a key that differs from the table and is not named there fails the
// test. Selectors appear in it only for "Save Param", since OK stores the cell alone.
struct Case {
    const char* name;
    std::vector<Move> moves;
    QString shown;  // the value field after the moves, "" when it cannot be edited
    bool ok;        // Enter (the page's OK) instead of "Save Param"
    std::map<std::string, int32_t> changed;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the case.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class VertMotorTableTest : public ulvora_test::WidgetTest, public ::testing::WithParamInterface<Case> {};

TEST_P(VertMotorTableTest, WritesTheCellShownAndNoOther) {
    const Case& c = GetParam();
    WriteTable();
    CPrintParam before(ParamVariant::Page);
    VertMotorPage page(nullptr);
    auto* passes = Find<QComboBox>(&page, 4007);
    auto* datums = Find<QComboBox>(&page, 4023);
    auto* value = Find<QLineEdit>(&page, 1006);
    // A value typed before a move belongs to the cell left behind and goes with it.
    if (!c.moves.empty()) value->setText("999");
    // Each move shows a new cell at once, and a list left alone keeps its selector. Pass 5 then
    // Datum 1 ends at 100 x 1 + 6 = 106.
    for (const Move& m : c.moves) (m.list == Move::Pass ? passes : datums)->setCurrentIndex(m.position);
    EXPECT_EQ(value->text(), c.shown);
    EXPECT_EQ(value->isEnabled(), !c.shown.isEmpty());
    // The table holds only positive numbers, so -7 counts as a change in whichever cell it lands.
    if (value->isEnabled()) value->setText("-7");
    if (c.ok)
        ulvora_test::PressEnter(value);
    else
        Find<QPushButton>(&page, 1023)->click();
    EXPECT_EQ(ulvora_test::MessageText(&page), "");

    // Cases name their keys as text, and the comparison works on key indexes, so they are looked
    // up here.
    std::map<int, int32_t> changed;
    for (const auto& [name, v] : c.changed) changed[CPrintParam::FindKey(name)] = v;
    ulvora_test::ExpectOnlyChanged(before, CPrintParam(ParamVariant::Page), changed);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores. In "Datum5BackToDatum1" the selector ends where it began and only the cell differs.
INSTANTIATE_TEST_SUITE_P(
    Cases, VertMotorTableTest,
    ::testing::Values(
        Case{"NoMoveSaveParam", {}, "2", false, {{"PrintVertAdjust2Pass_JieZhi_1", -7}}},
        // Not the cell of pass_num (4), which the page does not show.
        Case{"NoMoveOk", {}, "2", true, {{"PrintVertAdjust2Pass_JieZhi_1", -7}}},
        Case{"SixPasses",
             {{Move::Pass, 5}},
             "6",
             false,
             {{"PrintVertAdjust6Pass_JieZhi_1", -7}, {"VertAdjustUsePass", 6}}},
        Case{"FivePassesHaveNoKey", {{Move::Pass, 4}}, "", false, {{"VertAdjustUsePass", 5}}},
        Case{"FivePassesThenDatum2",
             {{Move::Pass, 4}, {Move::Datum, 1}},
             "",
             false,
             {{"VertAdjustUsePass", 5}, {"step_motor_jiezhi", 1}}},
        Case{"SixPassesThenDatum2",
             {{Move::Pass, 5}, {Move::Datum, 1}},
             "106",
             false,
             {{"PrintVertAdjust6Pass_JieZhi_2", -7}, {"VertAdjustUsePass", 6}, {"step_motor_jiezhi", 1}}},
        Case{"EightPassesThenDatum3",
             {{Move::Pass, 7}, {Move::Datum, 2}},
             "208",
             false,
             {{"PrintVertAdjust8Pass_JieZhi_3", -7}, {"VertAdjustUsePass", 8}, {"step_motor_jiezhi", 2}}},
        Case{"TwelvePassesThenDatum6",
             {{Move::Pass, 11}, {Move::Datum, 5}},
             "512",
             false,
             {{"PrintVertAdjust12Pass_JieZhi_6", -7}, {"VertAdjustUsePass", 12}, {"step_motor_jiezhi", 5}}},
        Case{"SixteenPassesThenDatum4Ok",
             {{Move::Pass, 15}, {Move::Datum, 3}},
             "316",
             true,
             {{"PrintVertAdjust16Pass_JieZhi_4", -7}}},
        Case{"Datum3ThenThreePasses",
             {{Move::Datum, 2}, {Move::Pass, 2}},
             "203",
             false,
             {{"PrintVertAdjust3Pass_JieZhi_3", -7}, {"VertAdjustUsePass", 3}, {"step_motor_jiezhi", 2}}},
        Case{"Datum5BackToDatum1",
             {{Move::Datum, 4}, {Move::Datum, 0}},
             "2",
             false,
             {{"PrintVertAdjust2Pass_JieZhi_1", -7}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

class VertMotorPageTest : public ulvora_test::WidgetTest {};

TEST_F(VertMotorPageTest, ControlsCarryTheirIdsAndTheFixedMoveFollowsItsBox) {
    WriteConfig({{K_is_set_vert_once_move, 0}, {K_vert_once_move, 125000}});
    VertMotorPage page(nullptr);
    EXPECT_EQ(Find<QComboBox>(&page, 4007)->count(), 16);
    EXPECT_EQ(Find<QComboBox>(&page, 4007)->itemText(15), "16");
    EXPECT_EQ(Find<QComboBox>(&page, 4023)->count(), 6);
    EXPECT_EQ(Find<QComboBox>(&page, 4023)->itemText(5), "datum 6");
    // Find fails the test itself when the control is missing, so the call alone is the check.
    Find<QWidget>(&page, 1025);
    auto* box = Find<QCheckBox>(&page, 4046);
    auto* move = Find<QLineEdit>(&page, 4045);
    EXPECT_EQ(box->text(), "Vert Mover Distance(mm)");
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(move->isEnabled());
    EXPECT_EQ(move->text(), "12");
    box->click();
    EXPECT_TRUE(move->isEnabled());
    move->setText("20");
    Find<QPushButton>(&page, 1023)->click();
    EXPECT_EQ(Stored(K_is_set_vert_once_move), 1);
    // The typed 20 mm is stored in ten-thousandths of a millimetre.
    EXPECT_EQ(Stored(K_vert_once_move), 200000);
    EXPECT_EQ(Find<QPushButton>(&page, 1024)->text(), "Reset Param");
}

TEST_F(VertMotorPageTest, SpinHasNoLowerLimitAndAWrongValueSavesNothing) {
    WriteConfig(
        {{K_VertAdjustUsePass, 1}, {ParamKey(CPrintParam::FindKey("PrintVertAdjust1Pass_JieZhi_1")), 0}});
    const std::string before = ConfigText();
    VertMotorPage page(nullptr);
    auto* value = Find<QLineEdit>(&page, 1006);
    ulvora_test::ClickSpin(&page, 1025, false);
    EXPECT_EQ(value->text(), "-1");
    // This wrong value goes with its cell when the list moves to 3 passes and back to 1, so the
    // message below is about the "x" typed last.
    value->setText("1.5");
    Find<QComboBox>(&page, 4007)->setCurrentIndex(2);
    Find<QComboBox>(&page, 4007)->setCurrentIndex(0);
    value->setText("x");
    EXPECT_EQ(page.Save(), 0);
    EXPECT_EQ(ulvora_test::MessageText(&page), "Vert Motor Adjust: Please enter an integer.");
    EXPECT_EQ(ConfigText(), before);
    // The check comes before either file is written, so a refused value must not leave a new name
    // file behind.
    EXPECT_FALSE(dir().Exists("datum.ini"));
}

TEST_F(VertMotorPageTest, ATypedNameGoesToItsLineOfTheDatumFile) {
    WriteConfig({{K_step_motor_jiezhi, 1}});
    VertMotorPage page(nullptr);
    auto* datums = Find<QComboBox>(&page, 4023);
    EXPECT_EQ(datums->currentText(), "datum 2");
    // Selecting the text first makes the typed letters replace the old name instead of adding to
    // it.
    datums->lineEdit()->selectAll();
    ulvora_test::Type(datums->lineEdit(), QStringLiteral("rear"));
    EXPECT_EQ(datums->itemText(1), "rear");
    // An editable list can take typed text as a new entry or lose its selection. Here the current
    // entry has to be renamed in place.
    EXPECT_EQ(datums->count(), 6);
    EXPECT_EQ(datums->currentIndex(), 1);
    Find<QPushButton>(&page, 1023)->click();
    EXPECT_EQ(dir().Read("datum.ini"), "datum 1\nrear\ndatum 3\ndatum 4\ndatum 5\ndatum 6\n");

    // The next page reads the names back.
    VertMotorPage next(nullptr);
    EXPECT_EQ(Find<QComboBox>(&next, 4023)->itemText(1), "rear");
}

TEST_F(VertMotorPageTest, ResetShowsTheFileAndKeepsTypedNames) {
    WriteConfig({{K_step_motor_jiezhi, 0}, {K_VertAdjustUsePass, 4}});
    VertMotorPage page(nullptr);
    auto* datums = Find<QComboBox>(&page, 4023);
    datums->setCurrentIndex(3);
    datums->lineEdit()->selectAll();
    ulvora_test::Type(datums->lineEdit(), QStringLiteral("top"));
    Find<QComboBox>(&page, 4007)->setCurrentIndex(0);
    // The value is typed for datum 4 at 1 pass. Reset discards it and returns to the stored datum
    // 1 at 4 passes, which shows 0.
    Find<QLineEdit>(&page, 1006)->setText("44");
    Find<QPushButton>(&page, 1024)->click();
    EXPECT_EQ(Find<QComboBox>(&page, 4007)->currentIndex(), 3);
    EXPECT_EQ(datums->currentIndex(), 0);
    EXPECT_EQ(datums->itemText(3), "top");
    EXPECT_EQ(Find<QLineEdit>(&page, 1006)->text(), "0");
}

TEST_F(VertMotorPageTest, AStoredSelectorWithoutAnEntryLeavesItsListEmptyAndIsKept) {
    // Both lie past their lists, which hold 6 datums and 16 pass counts. Saving the row -1 that
    // stands for no selection would overwrite the stored 9 and 20.
    WriteConfig({{K_step_motor_jiezhi, 9}, {K_VertAdjustUsePass, 20}});
    CPrintParam before(ParamVariant::Page);
    VertMotorPage page(nullptr);
    EXPECT_EQ(Find<QComboBox>(&page, 4023)->currentIndex(), -1);
    EXPECT_EQ(Find<QComboBox>(&page, 4007)->currentIndex(), -1);
    EXPECT_FALSE(Find<QLineEdit>(&page, 1006)->isEnabled());
    EXPECT_EQ(page.Save(), 1);
    ulvora_test::ExpectOnlyChanged(before, CPrintParam(ParamVariant::Page), {});
}

}  // namespace
}  // namespace ulvora::ui
