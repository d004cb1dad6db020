// Every page and dialog as a person sees it at its own size, offscreen: the pages of the parameter
// dialog tab by tab, the printhead position dialog, the keyword and encoder dialogs and the window. Their
// edit boxes show the widest value whole and stay narrow, spin arrows sit on their fields, and each
// dialog's title names it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <string>

#include "nexlio/param/print_param.h"
#include "support/layout_checks.h"
#include "support/temp_dir.h"
#include "ulvora/ulvora.h"
#include "zelvane/engineer/engineer_dialogs.h"
#include "zelvane/engineer/engineer_keyword.h"
#include "zelvane/engineer/engineer_texts.h"
#include "zelvane/support/engineer_device.h"
#include "zelvane/support/qt_test_application.h"
#include "zelvane/ui/engineer_dialogs.h"
#include "zelvane/ui/frame_fixture.h"
#include "zelvane/ui/param_dialog.h"

namespace ulvora_title {
// The printhead position dialog's title, as the page library gives it.
inline constexpr const char* kHeadPosition = "PrintHeader Position Adjust";
}  // namespace ulvora_title

namespace zelvane {
namespace {

using testing_support::ExpectIntegerEditsFit;
using testing_support::ExpectMeaningfulTitle;
using testing_support::ExpectSpinArrowsAdjoinTheirFields;
using testing_support::SaveScreenshot;
using testing_support::ShowsWholeText;

class LayoutTest : public ::testing::Test {
  protected:
    testing_support::QtTestApplication application_;
    testing_support::ScopedDataHome home_;
};

// Spin arrows each page has: the bidirectional and vertical-motor pages one pair, the others their tables.
struct PageCase {
    const char* caption;
    int spinPairs;
};

TEST_F(LayoutTest, EveryPageOfTheParameterDialog) {
    nexlio::CPrintParam param(nexlio::ParamVariant::Page);
    param.SetParamByIndex(nexlio::K_Printer_type, 25);
    ASSERT_EQ(param.SaveConfig(), 1);
    CDlgControlSetting dialog;
    dialog.show();
    QApplication::processEvents();
    ExpectMeaningfulTitle(&dialog, "Param Setting");
    const PageCase pages[] = {{"Printer", 0}, {"Same", 36}, {"Different", 10}, {"Double Direction", 1},
                              {"Vert", 1}};
    ASSERT_EQ(dialog.tabs()->count(), static_cast<int>(std::size(pages)));
    for (int i = 0; i < dialog.tabs()->count(); ++i) {
        const std::string caption = dialog.tabs()->tabText(i).toStdString();
        ASSERT_EQ(caption, pages[i].caption);
        dialog.tabs()->setCurrentIndex(i);
        QApplication::processEvents();
        SaveScreenshot(dialog, "param-setting-" + std::to_string(i) + "-" + caption);
        QWidget* page = dialog.tabs()->widget(i);
        ExpectIntegerEditsFit(page, caption);
        EXPECT_EQ(ExpectSpinArrowsAdjoinTheirFields(page, caption), pages[i].spinPairs) << caption;
    }
    // The different-colour page's standard table, shown on request, beside its other two.
    dialog.tabs()->setCurrentIndex(2);
    auto* standard = dialog.tabs()->widget(2)->findChild<QCheckBox*>(QStringLiteral("4034"));
    ASSERT_NE(standard, nullptr);
    standard->click();
    QApplication::processEvents();
    SaveScreenshot(dialog, "param-setting-2-Different-standard-shown");
    ExpectIntegerEditsFit(dialog.tabs()->widget(2), "Different, standard shown");
    EXPECT_EQ(ExpectSpinArrowsAdjoinTheirFields(dialog.tabs()->widget(2), "Different, standard shown"), 20);
    dialog.reject();
}

TEST_F(LayoutTest, ThePrintheadPositionDialog) {
    bool inspected = false;
    // The dialog runs modally: it is looked at once it is up, then closed.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll.stop();
        SaveScreenshot(*dialog, "printhead-position");
        ExpectMeaningfulTitle(dialog, ulvora_title::kHeadPosition);
        ExpectIntegerEditsFit(dialog, "printhead position");
        EXPECT_EQ(ExpectSpinArrowsAdjoinTheirFields(dialog, "printhead position"), 48);
        inspected = true;
        dialog->reject();
    });
    poll.start(5);
    GetNewAdjustDlg();
    EXPECT_TRUE(inspected);
}

TEST_F(LayoutTest, TheKeywordBoxShowsTheWholeKeyword) {
    testing_support::TempDir folder;
    EngineerKeyword keyword(folder.path());
    KeywordDialogModel model(keyword);
    KeywordDialog dialog(model);
    dialog.show();
    QApplication::processEvents();
    ExpectMeaningfulTitle(&dialog, texts::kEngineerModeTitle);
    QLineEdit* edit = dialog.keywordEdit();
    for (const char* typed : {"GARNETWILDOX", "A-KEYWORD-OF-24-LETTERS!"}) {
        edit->setText(QString::fromUtf8(typed));
        EXPECT_TRUE(ShowsWholeText(edit)) << typed << " in " << edit->width() << " px";
        if (std::string(typed) == "GARNETWILDOX") SaveScreenshot(dialog, "engineer-mode");
    }
    EXPECT_LE(edit->width(), 2 * edit->fontMetrics().horizontalAdvance(edit->displayText()));
}

TEST_F(LayoutTest, TheEncoderDialogIsNamedAndItsDistanceFits) {
    testing_support::EngineerDevice device;
    VertDpiDialogModel model(device);
    VertDpiDialog dialog(model, 60000);
    dialog.show();
    QApplication::processEvents();
    SaveScreenshot(dialog, "adjust-vert-encode-dpi");
    ExpectMeaningfulTitle(&dialog, kVertDpiTitle);
    dialog.distanceEdit()->setText(QStringLiteral("1234.5678"));
    EXPECT_TRUE(ShowsWholeText(dialog.distanceEdit()));
}

class FrameLayoutTest : public FrameTest {};

TEST_F(FrameLayoutTest, TheWindowAtItsOwnSize) {
    frame.show();
    QApplication::processEvents();
    SaveScreenshot(frame, "main-window");
    EXPECT_EQ(frame.size(), QSize(600, 200));
    ExpectMeaningfulTitle(&frame, "/opt/zelvane/zelvane");
}

}  // namespace
}  // namespace zelvane
