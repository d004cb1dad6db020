/*
 * Runs one modal file dialog for both export and import, and gives back the chosen path, or
 * nothing when there is none.
 */
#include "zelvane/ui/qt_param_file_chooser.h"

#include <QFileDialog>

namespace zelvane {

std::optional<std::string> QtParamFileChooser::Choose(bool forExport) {
    // A call made while a dialog is open looks like a cancel to its caller.
    if (choosing_) return std::nullopt;
    choosing_ = true;
    QFileDialog dialog(parent_);
    // The menu items' own words.
    dialog.setWindowTitle(forExport ? QStringLiteral("Export Adjust Param") : QStringLiteral("Import Adjust Param"));
    dialog.setAcceptMode(forExport ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile accepts a name that does not exist yet, which an export needs.
    dialog.setFileMode(forExport ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("inifiles(*.ini)"));
    dialog.setDefaultSuffix(QStringLiteral("ini"));
    // The save dialog asks before it replaces a file (its default).
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // Cleared before either return; otherwise one cancelled dialog would block all later ones.
    choosing_ = false;
    if (!chosen) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtParamFileChooser::ChooseExportPath() {
    return Choose(true);
}

std::optional<std::string> QtParamFileChooser::ChooseImportPath() {
    return Choose(false);
}

}  // namespace zelvane
