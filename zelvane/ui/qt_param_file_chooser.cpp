#include "zelvane/ui/qt_param_file_chooser.h"

#include <QFileDialog>

namespace zelvane {

namespace {

std::optional<std::string> Choose(QWidget* parent, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("inifiles(*.ini)"));
    dialog.setDefaultSuffix(QStringLiteral("ini"));
    // The save dialog asks before it replaces a file (its default).
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace

std::optional<std::string> QtParamFileChooser::ChooseExportPath() {
    return Choose(parent_, QFileDialog::AcceptSave);
}

std::optional<std::string> QtParamFileChooser::ChooseImportPath() {
    return Choose(parent_, QFileDialog::AcceptOpen);
}

}  // namespace zelvane
