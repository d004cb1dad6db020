// The base of the page widgets: a hidden child of the host's dialog that saves its model and reports a
// field it cannot take or a file it cannot write. Enter in the page runs the page's OK.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "ulvora/edit_field.h"
#include "ulvora/ui/fields.h"

namespace ulvora::ui {

class PageWidget : public QWidget {
  public:
    explicit PageWidget(QWidget* parent);

    // Writes the page to "config.ini": 1 saved, 0 not (nothing is written). With `sayWhy` a failure is
    // shown: the wrong field, or the file that cannot be written.
    int Save(bool sayWhy = true);
    // Shows the file's values again: 1.
    virtual int Reset() = 0;
    // Shows the page as when it was made.
    virtual void Refresh() { Reset(); }

  protected:
    // Takes every field and saves them all, or none with the wrong field in `error`.
    virtual int SaveValues(std::optional<FieldError>* error) = 0;
    // The page's OK, which Enter gives: saves what it stores, as SaveValues does.
    virtual int OkValues(std::optional<FieldError>* error) = 0;
    // Whether a successful OK also ends the page, hiding it until the host shows it again.
    virtual bool OkHidesPage() const { return true; }
    // What a failed save without a wrong field says.
    virtual std::string SaveFailureText() const;
    // The page's own save button: a file that cannot be written is said as well.
    void SaveClicked();

    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Report(int result, const std::optional<FieldError>& error);
};

}  // namespace ulvora::ui
