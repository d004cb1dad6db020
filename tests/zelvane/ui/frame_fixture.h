// The fixtures of the widget tests: a QApplication of the test's own, and the frame offscreen over a
// stand-in of the library, its message boxes recorded.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "platform/message_box.h"
#include "zelvane/support/frame_device.h"
#include "zelvane/support/qt_test_application.h"
#include "zelvane/ui/main_frame.h"

namespace zelvane {

class FrameTest : public ::testing::Test {
  protected:
    // A QApplication of the test's own, made first and gone last.
    testing_support::QtTestApplication application;
    testing_support::FrameDevice device;
    JobListModel rows;
    FrameModel model{device};
    int serverStops = 0;
    std::shared_ptr<platform::RecordingPresenter> boxes = std::make_shared<platform::RecordingPresenter>();
    platform::ScopedMessagePresenter scoped{boxes};
    // Timers long enough that only the test's own calls run the checks.
    MainFrame frame{
        model, device, rows, [this] { ++serverStops; }, "/opt/zelvane/zelvane", {60000, 60000, 100}};
};

}  // namespace zelvane
