// The controls shared by the pages and the position dialog: controls named by their ids, integer fields
// with a spin control beside them, and the message that names a field the page cannot take.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "ulvora/edit_field.h"

class QLineEdit;
class QWidget;

namespace ulvora::ui {

template <class Control>
Control* Named(Control* control, int id) {
    control->setObjectName(QString::number(id));
    return control;
}

// The field's integer; nullopt with `error` set when it holds none.
std::optional<int32_t> ReadField(const QLineEdit* edit, std::string_view caption,
                                 std::optional<FieldError>* error);

// A warning beside `parent` that does not wait for an answer: the caller returns at once and the user
// mends the field.
void OpenWarning(QWidget* parent, const QString& text);
// Says which field is wrong and puts the cursor into it.
void ShowFieldError(QWidget* within, const FieldError& error);

using StepRule = std::function<int32_t(int32_t value, int delta)>;

// Gives an integer field the width of the widest value it can hold ("-2147483648"), and no more.
void SizeIntegerField(QLineEdit* edit);

// An integer field `editId` with spin buttons `spinId` against its right edge, as tall as the field, in one
// row widget of a fixed size. A click steps this field alone
// from its current text by `rule`; the other fields keep what was typed into them. A field without an
// integer is reported by `owner`.
QWidget* MakeSpinField(QWidget* parent, QWidget* owner, int editId, int spinId, std::string_view caption,
                       StepRule rule, QLineEdit** edit);

inline constexpr const char* kConfigNotSavedText = "The settings could not be saved to \"config.ini\".";

// The message box's object name, for the host's tests.
inline constexpr const char* kFieldErrorBoxName = "fieldError";

}  // namespace ulvora::ui
