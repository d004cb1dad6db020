// What the widget tests do to a page as a user would: find a control by its id, click a spin arrow, type,
// press Enter, read the message a page opened.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QToolButton>
#include <QWidget>
#include <string>

#include "ulvora/ui/fields.h"

namespace ulvora_test {

template <class Control>
Control* Find(const QWidget* page, int id) {
    auto* control = page->findChild<Control*>(QString::number(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// The up (-1) or down (+1) arrow of spin control `id`.
inline void ClickSpin(const QWidget* page, int id, bool up) {
    auto* spin = Find<QWidget>(page, id);
    if (!spin) return;
    auto* arrow = spin->findChild<QToolButton*>(up ? "up" : "down");
    ASSERT_NE(arrow, nullptr);
    arrow->click();
}

inline void PressKey(QWidget* target, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
}

// Enter in a field: the page's OK.
inline void PressEnter(QWidget* field) {
    PressKey(field, Qt::Key_Return, QStringLiteral("\r"));
}

// Keystrokes, so that the field reports them as the user's edits.
inline void Type(QWidget* field, const QString& text) {
    for (QChar c : text) PressKey(field, c.unicode() == '\n' ? Qt::Key_Return : Qt::Key_A, QString(c));
}

inline std::string MessageText(const QWidget* page) {
    auto* box = page->findChild<QMessageBox*>(ulvora::ui::kFieldErrorBoxName);
    return box ? box->text().toStdString() : std::string();
}

}  // namespace ulvora_test
