#include "ulvora/ui/page_widget.h"

#include <QKeyEvent>

namespace ulvora::ui {

PageWidget::PageWidget(QWidget* parent) : QWidget(parent) {}

int PageWidget::Save(bool sayWhy) {
    std::optional<FieldError> error;
    int result = SaveValues(&error);
    if (sayWhy) Report(result, error);
    return result;
}

void PageWidget::SaveClicked() {
    Save(true);
}

std::string PageWidget::SaveFailureText() const {
    return kConfigNotSavedText;
}

void PageWidget::Report(int result, const std::optional<FieldError>& error) {
    if (error)
        ShowFieldError(this, *error);
    else if (result == 0)
        OpenWarning(this, QString::fromStdString(SaveFailureText()));
}

void PageWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        std::optional<FieldError> error;
        int result = OkValues(&error);
        if (result >= 0) {
            // The page stays shown: the host's dialog, not the page, ends the editing.
            Report(result, error);
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

}  // namespace ulvora::ui
