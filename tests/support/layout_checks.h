// What a person sees of a window, checked on its widgets as laid out at the window's own size: edit boxes
// that show their whole text and are no wider than a number or a word needs, spin arrows against the
// right edge of their field, a title that names the window. With TAVRIS_SCREENSHOT_DIR set, the windows
// are also saved there as PNG files to be looked at.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <cstdlib>
#include <string>

namespace testing_support {

// The widest text an integer field holds.
inline const QString kWidestInteger = QStringLiteral("-2147483648");
// No edit box is wider than this many digits of its font: the widest integer twice over and more.
inline constexpr int kSaneEditDigits = 32;

inline void SaveScreenshot(QWidget& window, const std::string& name) {
    const char* folder = std::getenv("TAVRIS_SCREENSHOT_DIR");
    if (!folder || !*folder) return;
    QDir().mkpath(QString::fromUtf8(folder));
    const QString path = QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png";
    EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
}

// Whether the box shows all of its text at once, nothing scrolled out at either end. The box scrolls its
// text when it paints, so that the caret stays in view: the grab paints it with the caret at each end.
inline bool ShowsWholeText(QLineEdit* edit) {
    auto caretAt = [edit](int position) {
        edit->setCursorPosition(position);
        edit->grab();
        return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    };
    const QRect start = caretAt(0);
    const QRect end = caretAt(static_cast<int>(edit->text().size()));
    const int textWidth = edit->fontMetrics().horizontalAdvance(edit->displayText());
    // Text scrolled to keep the caret in view at the end would bring the two carets closer.
    return end.center().x() - start.center().x() >= textWidth - 1;
}

inline std::string Describe(const QWidget* widget) {
    std::string path;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const std::string name = w->objectName().isEmpty() ? w->metaObject()->className()
                                                            : w->objectName().toStdString();
        path = path.empty() ? name : name + "/" + path;
    }
    return path;
}

// The edit boxes a person types into: shown, and not the text part of a list.
inline QList<QLineEdit*> ShownEdits(const QWidget* window) {
    QList<QLineEdit*> edits;
    for (QLineEdit* edit : window->findChildren<QLineEdit*>())
        if (edit->isVisible() && !qobject_cast<QComboBox*>(edit->parentWidget())) edits.push_back(edit);
    return edits;
}

// Every shown edit box is no wider than a sane bound, and, holding the widest integer, shows it whole.
inline void ExpectIntegerEditsFit(const QWidget* window, const std::string& what) {
    const QList<QLineEdit*> edits = ShownEdits(window);
    EXPECT_FALSE(edits.isEmpty()) << what;
    for (QLineEdit* edit : edits) {
        const int bound = kSaneEditDigits * edit->fontMetrics().horizontalAdvance(QLatin1Char('0'));
        EXPECT_LE(edit->width(), bound) << what << ": " << Describe(edit);
        const QString kept = edit->text();
        edit->setText(kWidestInteger);
        EXPECT_TRUE(ShowsWholeText(edit)) << what << ": " << Describe(edit) << " is " << edit->width()
                                          << " px wide";
        edit->setText(kept);
    }
}

// Every pair of spin arrows sits against the right edge of its field, as tall as the field together, the
// down arrow right below the up arrow. Returns how many pairs were seen.
inline int ExpectSpinArrowsAdjoinTheirFields(const QWidget* window, const std::string& what) {
    int pairs = 0;
    for (QToolButton* up : window->findChildren<QToolButton*>(QStringLiteral("up"))) {
        if (!up->isVisible()) continue;
        QWidget* spin = up->parentWidget();
        auto* down = spin->findChild<QToolButton*>(QStringLiteral("down"));
        QLineEdit* edit = spin->parentWidget()->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
        if (!down || !edit) {
            ADD_FAILURE() << what << ": " << Describe(spin) << " has no field beside it";
            continue;
        }
        ++pairs;
        const QRect field(edit->mapTo(window, QPoint(0, 0)), edit->size());
        const QRect upRect(up->mapTo(window, QPoint(0, 0)), up->size());
        const QRect downRect(down->mapTo(window, QPoint(0, 0)), down->size());
        const std::string where = what + ": " + Describe(spin);
        EXPECT_GE(upRect.left() - field.right() - 1, 0) << where;
        EXPECT_LE(upRect.left() - field.right() - 1, 1) << where << ": the arrows stand apart from the field";
        EXPECT_EQ(downRect.left(), upRect.left()) << where;
        EXPECT_EQ(downRect.top(), upRect.bottom() + 1) << where << ": the arrows stand apart";
        EXPECT_LE(std::abs(upRect.top() - field.top()), 1) << where;
        EXPECT_LE(std::abs(downRect.bottom() - field.bottom()), 1) << where;
    }
    return pairs;
}

// The window's title says what it is: not empty, and not only the program's name.
inline void ExpectMeaningfulTitle(const QWidget* window, const std::string& expected) {
    const QString title = window->windowTitle();
    EXPECT_EQ(title.toStdString(), expected);
    EXPECT_FALSE(title.trimmed().isEmpty());
    EXPECT_NE(title, QApplication::applicationName());
}

}  // namespace testing_support
