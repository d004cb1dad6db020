// The file dialogs of the parameter-file commands, offscreen: their titles, filter and suffix, and one at
// a time.
#include "zelvane/ui/qt_param_file_chooser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>

#include "support/layout_checks.h"
#include "support/temp_dir.h"
#include "zelvane/ui/frame_fixture.h"

namespace zelvane {
namespace {

// The chooser calls block in a modal dialog, so each test goes through Answer, which plants a
// callback to inspect, fill in and accept the dialog from inside its event loop.
class QtParamFileChooserTest : public ::testing::Test {
  protected:
    // Answers the dialog that `choose` opens with `name` typed into it.
    std::optional<std::string> Answer(const std::function<std::optional<std::string>()>& choose,
                                      const QString& name, QFileDialog::AcceptMode mode, const char* title) {
        bool seen = false;
        // Must be queued before choose() blocks: the zero timer fires once the dialog's own event
        // loop runs.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // A failed assertion leaves only this lambda, with seen still false, so the check
            // after choose() fails too.
            ASSERT_NE(dialog, nullptr);
            seen = true;
            testing_support::SaveScreenshot(*dialog, dialog->windowTitle().toStdString());
            testing_support::ExpectMeaningfulTitle(dialog, title);
            EXPECT_EQ(dialog->nameFilters(), QStringList{"inifiles(*.ini)"});
            EXPECT_EQ(dialog->defaultSuffix(), "ini");
            EXPECT_EQ(dialog->acceptMode(), mode);
            EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
            // A second command while this one runs opens nothing.
            EXPECT_EQ(chooser_.ChooseImportPath(), std::nullopt);
            EXPECT_EQ(chooser_.ChooseExportPath(), std::nullopt);
            // The name is resolved in this directory, which is why the tests expect paths under
            // dir_.
            dialog->setDirectory(QString::fromStdString(dir_.path()));
            dialog->selectFile(name);
            // QFileDialog declares accept() protected; through the QDialog base it is public, and
            // the virtual call still runs the file dialog's version.
            static_cast<QDialog*>(dialog)->accept();  // as the dialog's own button does
        });
        std::optional<std::string> chosen = choose();
        EXPECT_TRUE(seen);
        return chosen;
    }

    // Declared first, so it is built before chooser_ and destroyed after it; Qt widgets need a
    // live application.
    testing_support::QtTestApplication application_;
    testing_support::TempDir dir_;
    QtParamFileChooser chooser_;
};

TEST_F(QtParamFileChooserTest, AnExportNameGetsTheSuffix) {
    const auto chosen =
        Answer([this] { return chooser_.ChooseExportPath(); }, "saved", QFileDialog::AcceptSave,
               "Export Adjust Param");
    EXPECT_EQ(chosen, dir_.File("saved.ini"));
}

TEST_F(QtParamFileChooserTest, AnImportTakesAnExistingFile) {
    // Written before the dialog opens, because open mode accepts only a file that exists.
    dir_.Write("old.ini", "pass_num = 2\n");
    const auto chosen =
        Answer([this] { return chooser_.ChooseImportPath(); }, "old.ini", QFileDialog::AcceptOpen,
               "Import Adjust Param");
    EXPECT_EQ(chosen, dir_.File("old.ini"));
}

}  // namespace
}  // namespace zelvane
