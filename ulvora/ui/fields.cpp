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

void SizeIntegerField(QLineEdit* edit) {
    // The size hint holds 17 'x' besides the frame and margins; the caret takes one pixel more.
    const QFontMetrics metrics = edit->fontMetrics();
    edit->setFixedWidth(edit->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x')) +
                        metrics.horizontalAdvance(QStringLiteral("-2147483648")) + 1);
}

QWidget* MakeSpinField(QWidget* parent, QWidget* owner, int editId, int spinId, std::string_view caption,
                       StepRule rule, QLineEdit** edit) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* field = Named(new QLineEdit(row), editId);
    SizeIntegerField(field);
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
    layout->addWidget(Named(new SpinButtons(row, field->sizeHint().height(), step), spinId));
    // Laid out at its own size: a cell larger than the row never pulls the buttons off the field.
    row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    *edit = field;
    return row;
}

}  // namespace ulvora::ui
