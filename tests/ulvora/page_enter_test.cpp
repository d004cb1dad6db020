// Enter in a field of each page runs that page's OK: the printer page saves and stays, the others save what
// their OK stores and hide; a save that fails says why as the page's save button does, and the page stays.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <memory>
#include <string>

#include "page_fixture.h"
#include "support/scoped_env.h"
#include "ulvora/ui/fields.h"
#include "ulvora/ui/qt_page_factory.h"
#include "widget_helpers.h"

namespace ulvora::ui {
namespace {

using namespace nexlio;
using ulvora_test::Find;

struct EnterCase {
    const char* name;
    PageKind kind;
    int field;          // the edit typed into, Enter pressed in it
    const char* typed;  // "" types nothing
    const char* key;    // the key the OK stores
    int32_t stored;
    bool hides;
};

void PrintTo(const EnterCase& c, std::ostream* os) {
    *os << c.name;
}

class PageEnterTest : public ulvora_test::WidgetTest, public ::testing::WithParamInterface<EnterCase> {
  protected:
    void SetUp() override {
        WriteConfig(
            {{K_ConfigFreqNum, 2}, {K_Speed_setting, 2}, {K_VertAdjustUsePass, 2}, {K_step_motor_jiezhi, 0}});
        host_.show();
        page_ = factory_.Create(GetParam().kind, &host_);
        ASSERT_NE(page_, nullptr);
        widget_ = static_cast<QWidget*>(page_->Window());
        widget_->show();
        field_ = Find<QLineEdit>(widget_, GetParam().field);
        if (*GetParam().typed) field_->setText(QString::fromUtf8(GetParam().typed));
    }

    QtPageFactory factory_;
    QWidget host_;
    std::unique_ptr<Page> page_;
    QWidget* widget_ = nullptr;
    QLineEdit* field_ = nullptr;
};

TEST_P(PageEnterTest, SavesWhatItsOkStores) {
    const EnterCase& c = GetParam();
    ulvora_test::PressEnter(field_);
    EXPECT_EQ(Stored(ParamKey(CPrintParam::FindKey(c.key))), c.stored);
    EXPECT_EQ(ulvora_test::MessageText(widget_), "");
    EXPECT_EQ(widget_->isVisible(), !c.hides);
}

TEST_P(PageEnterTest, AFileThatCannotBeWrittenIsSaidAndThePageStays) {
    const std::string before = ConfigText();
    {
        testing_support::ScopedEnv home("NEXLIO_HOME", dir().File("missing").c_str());
        ulvora_test::PressEnter(field_);
    }
    EXPECT_EQ(ulvora_test::MessageText(widget_), kConfigNotSavedText);
    EXPECT_TRUE(widget_->isVisible());
    EXPECT_EQ(ConfigText(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageEnterTest,
    ::testing::Values(
        // Its OK is its save button, and leaves the page shown.
        EnterCase{"Printer", PageKind::Printer, 4135, "27", "horz_motor_zero_pos", 27, false},
        EnterCase{"Same", PageKind::Same, 1006, "11", "distance_color_0_0_1", 11, true},
        // Its OK stores the base distances, which the page shows but does not edit, and so the unscaled
        // resolution code; the extras typed wait for "Save Param".
        EnterCase{"Different", PageKind::Different, 1008, "", "ConfigFreqNum", 0, true},
        EnterCase{"BiDirection", PageKind::BiDirection, 1006, "5", "print_horz_adjust_3Mode_Speed1", 5, true},
        EnterCase{"Vert", PageKind::Vert, 1006, "-7", "PrintVertAdjust2Pass_JieZhi_1", -7, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ulvora::ui
