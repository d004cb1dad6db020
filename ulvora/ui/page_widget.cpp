/*
 * Sends both ways of saving a page, its save button and the Enter key, through one report. The
 * derived page does the work in SaveValues or OkValues; Report then shows the wrong field if one
 * was set, or the general failure text when the result is 0.
 */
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
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Taken here, so that it never reaches the host's dialog as its own OK.
    event->accept();
    std::optional<FieldError> error;
    int result = OkValues(&error);
    Report(result, error);
    // A failed OK leaves the page up, so that the reported field can be mended.
    if (result == 1 && OkHidesPage()) hide();
}

}  // namespace ulvora::ui
