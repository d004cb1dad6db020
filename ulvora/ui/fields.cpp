#include "ulvora/ui/fields.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <string>

#include "ulvora/ui/spin_buttons.h"

namespace ulvora::ui {

std::optional<int32_t> ReadField(const QLineEdit* edit, std::string_view caption,
                                 std::optional<FieldError>* error) {
    std::optional<int32_t> value = ParseIntegerField(edit->text().toStdString());
    if (!value) *error = NotAnInteger(edit->objectName().toInt(), caption);
    return value;
}

void OpenWarning(QWidget* parent, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(kFieldErrorCaption), text,
                                QMessageBox::Ok, parent);
    box->setObjectName(kFieldErrorBoxName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not exec(): the save returns at once, the host keeps its dialog and the user mends the field.
    box->open();
}

void ShowFieldError(QWidget* within, const FieldError& error) {
    OpenWarning(within, QString::fromStdString(error.message));
    if (auto* edit = within->findChild<QLineEdit*>(QString::number(error.controlId))) {
        edit->setFocus();
        edit->selectAll();
    }
}

QWidget* MakeSpinField(QWidget* parent, QWidget* owner, int editId, int spinId, std::string_view caption,
                       StepRule rule, QLineEdit** edit) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* field = Named(new QLineEdit(row), editId);
    auto step = [owner, field, rule, caption = std::string(caption)](int delta) {
        std::optional<FieldError> error;
        std::optional<int32_t> value = ReadField(field, caption, &error);
        if (!value) {
            ShowFieldError(owner, *error);
            return;
        }
        field->setText(QString::number(rule(*value, delta)));
    };
    layout->addWidget(field);
    layout->addWidget(Named(new SpinButtons(row, step), spinId));
    *edit = field;
    return row;
}

}  // namespace ulvora::ui
