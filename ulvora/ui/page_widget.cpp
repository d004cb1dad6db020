#include "ulvora/ui/page_widget.h"

#include <QLineEdit>
#include <QMessageBox>

namespace ulvora::ui {

namespace {

QMessageBox* OpenBox(QWidget* parent, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(kFieldErrorCaption), text,
                                QMessageBox::Ok, parent);
    box->setObjectName(kFieldErrorBoxName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not exec(): the save returns at once, the host keeps its dialog and the user mends the field.
    box->open();
    return box;
}

}  // namespace

PageWidget::PageWidget(QWidget* parent) : QWidget(parent) {}

int PageWidget::Save() {
    std::optional<FieldError> error;
    int result = SaveValues(&error);
    if (error) ShowFieldError(*error);
    return result;
}

void PageWidget::SaveClicked() {
    std::optional<FieldError> error;
    int result = SaveValues(&error);
    if (error)
        ShowFieldError(*error);
    else if (result == 0)
        OpenBox(this, QStringLiteral("The settings could not be saved to \"config.ini\"."));
}

std::optional<int32_t> PageWidget::ReadField(const QLineEdit* edit, std::string_view caption,
                                             std::optional<FieldError>* error) {
    std::optional<int32_t> value = ParseIntegerField(edit->text().toStdString());
    if (!value) *error = NotAnInteger(edit->objectName().toInt(), caption);
    return value;
}

void PageWidget::ShowFieldError(const FieldError& error) {
    OpenBox(this, QString::fromStdString(error.message));
    if (auto* edit = findChild<QLineEdit*>(QString::number(error.controlId))) {
        edit->setFocus();
        edit->selectAll();
    }
}

}  // namespace ulvora::ui
