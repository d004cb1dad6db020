// The base of the page widgets: a hidden child of the host's dialog that saves its model and reports a
// field it cannot take.
#pragma once

#include <QWidget>
#include <optional>
#include <string_view>

#include "ulvora/edit_field.h"

class QLineEdit;

namespace ulvora::ui {

class PageWidget : public QWidget {
  public:
    explicit PageWidget(QWidget* parent);

    // Writes the page to "config.ini": 1 saved, 0 not (a wrong field is then shown, nothing is written).
    int Save();
    // Shows the file's values again: 1.
    virtual int Reset() = 0;

  protected:
    // Takes every field and saves them all, or none with the wrong field in `error`.
    virtual int SaveValues(std::optional<FieldError>* error) = 0;
    // The page's own save button: a file that cannot be written is said as well.
    void SaveClicked();

    // The field's integer; nullopt with `error` set when it holds none.
    static std::optional<int32_t> ReadField(const QLineEdit* edit, std::string_view caption,
                                            std::optional<FieldError>* error);
    // Says which field is wrong, without waiting for an answer, and puts the cursor into it.
    void ShowFieldError(const FieldError& error);
};

// The message box's object name, for the host's tests.
inline constexpr const char* kFieldErrorBoxName = "fieldError";

}  // namespace ulvora::ui
