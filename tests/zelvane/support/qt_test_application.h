// What the widget tests share: a QApplication of the test's own (made first in a fixture, gone last)
// and a bounded run of the event loop.
#pragma once

#include <QApplication>
#include <chrono>

namespace testing_support {

struct QtTestApplication {
    int argc = 1;
    char name[17] = "zelvane_ui_tests";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

// Runs the event loop until `ready` holds, at most a few seconds of real time.
template <typename Ready>
bool ProcessUntil(Ready ready) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace testing_support
