/*
 * Puts up a message box and turns the button pressed into the program's own answer type. A call
 * from the library enters through LibraryMessageCallback, which translates its button code and
 * passes the box to the platform layer; Show then converts the button set for Qt, runs the box
 * modally and converts the result back. Nothing is kept between calls.
 */
#include "zelvane/ui/qt_message_presenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <cstdio>

namespace zelvane {

namespace {

QMessageBox::StandardButtons ButtonsOf(platform::MessageButtons buttons) {
    switch (buttons) {
        case platform::MessageButtons::Ok:
            return QMessageBox::Ok;
        case platform::MessageButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case platform::MessageButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case platform::MessageButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case platform::MessageButtons::RetryCancel:
            return QMessageBox::Retry | QMessageBox::Cancel;
    }
    // Reached only by a value outside the enumerators; the box still gets a button to close it.
    return QMessageBox::Ok;
}

// A box closed without a button (the program was asked to end) has consented to nothing.
platform::MessageAnswer UnansweredAnswer(platform::MessageButtons buttons) {
    // The default covers the sets that contain Cancel: OkCancel, YesNoCancel and RetryCancel.
    switch (buttons) {
        case platform::MessageButtons::Ok:
            return platform::MessageAnswer::Ok;
        case platform::MessageButtons::YesNo:
            return platform::MessageAnswer::No;
        default:
            return platform::MessageAnswer::Cancel;
    }
}

// The set matters only when `button` is none of the five known ones: NoButton from a YesNo box
// becomes No, from a RetryCancel box Cancel.
platform::MessageAnswer AnswerOf(int button, platform::MessageButtons buttons) {
    switch (button) {
        case QMessageBox::Ok:
            return platform::MessageAnswer::Ok;
        case QMessageBox::Cancel:
            return platform::MessageAnswer::Cancel;
        case QMessageBox::Yes:
            return platform::MessageAnswer::Yes;
        case QMessageBox::No:
            return platform::MessageAnswer::No;
        case QMessageBox::Retry:
            return platform::MessageAnswer::Retry;
        default:
            return UnansweredAnswer(buttons);
    }
}

// The library's codes of the button sets.
platform::MessageButtons ButtonsOfCode(int code) {
    // Code 4 gives Yes and No; a code without a case, such as 0 or 2, gives a lone OK.
    switch (code) {
        case 1:
            return platform::MessageButtons::OkCancel;
        case 3:
            return platform::MessageButtons::YesNoCancel;
        case 4:
            return platform::MessageButtons::YesNo;
        case 5:
            return platform::MessageButtons::RetryCancel;
        default:
            return platform::MessageButtons::Ok;
    }
}

}  // namespace

bool QtMessagePresenter::Interactive() {
    auto* app = QCoreApplication::instance();
    // The null test must come first, as the thread test dereferences `app`. The cast refuses an
    // application object without widget support, where a QMessageBox cannot be made.
    if (!app || QThread::currentThread() != app->thread() || !qobject_cast<QApplication*>(app)) return false;
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

platform::MessageAnswer QtMessagePresenter::Show(const std::string& text, const std::string& caption,
                                                 platform::MessageButtons buttons) {
    // Standard error keeps what every box said, shown on screen or not.
    std::fprintf(stderr, "zelvane: %s: %s\n", caption.c_str(), text.c_str());
    // Must precede the box's construction: widgets may be created only on the user-interface
    // thread.
    if (!Interactive()) return platform::DefaultAnswer(buttons);
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                    ButtonsOf(buttons));
    // exec() runs a nested event loop, so timers and other events are still handled while the box
    // is open.
    return AnswerOf(box.exec(), buttons);
}

int LibraryMessageCallback(void* /*context*/, const char* text, const char* caption, int buttons) {
    // A null pointer becomes empty text, since a std::string cannot be built from null. The
    // library receives the answer's enumerator value as its code.
    return static_cast<int>(
        platform::ShowMessage(text ? text : "", caption ? caption : "", ButtonsOfCode(buttons)));
}

}  // namespace zelvane
