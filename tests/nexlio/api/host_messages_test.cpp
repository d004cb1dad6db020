// The host's message callback: boxes of the host thread call it at once, boxes of other threads wait in
// a queue for the host thread's next pump while their thread goes on, so a worker never waits on a host
// thread that waits for the worker.
#include "nexlio/api/host_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "nexlio/api/nexlio.h"
#include "platform/message_box.h"

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;

struct Shown {
    std::string text;
    std::string caption;
    int buttons;
};

struct Host {
    std::vector<Shown> shown;
    int answer = 1;
    // Runs inside the callback, as a modal box's own event loop would.
    std::function<void()> whileOpen;
};

int Callback(void* context, const char* text, const char* caption, int buttons) {
    auto* host = static_cast<Host*>(context);
    host->shown.push_back({text, caption, buttons});
    if (host->whileOpen) host->whileOpen();
    return host->answer;
}

class HostMessagesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(SetLibraryMessageCallback(Callback, &host_), 1); }
    void TearDown() override { SetLibraryMessageCallback(nullptr, nullptr); }
    Host host_;
};

TEST_F(HostMessagesTest, BoxOfTheHostThreadIsShownAtOnce) {
    struct Case {
        MessageButtons buttons;
        int code;
        int answer;
        MessageAnswer expected;
    };
    const Case cases[] = {
        {MessageButtons::Ok, 0, 1, MessageAnswer::Ok},
        {MessageButtons::OkCancel, 1, 2, MessageAnswer::Cancel},
        {MessageButtons::YesNoCancel, 3, 7, MessageAnswer::No},
        {MessageButtons::YesNo, 4, 7, MessageAnswer::No},
        {MessageButtons::RetryCancel, 5, 4, MessageAnswer::Retry},
        // An answer the buttons do not offer counts as the first button.
        {MessageButtons::YesNo, 4, 1, MessageAnswer::Yes},
        {MessageButtons::Ok, 0, 99, MessageAnswer::Ok},
    };
    for (const Case& c : cases) {
        host_.shown.clear();
        host_.answer = c.answer;
        EXPECT_EQ(platform::ShowMessage("text", "caption", c.buttons), c.expected)
            << c.code << " " << c.answer;
        ASSERT_EQ(host_.shown.size(), 1u);
        EXPECT_EQ(host_.shown[0].buttons, c.code);
    }
}

// The host thread waits for a worker (as PausePrint waits for the band emitter) while the worker raises
// a box: the worker goes on, and the box comes at the host thread's next pump.
TEST_F(HostMessagesTest, WorkerBoxWaitsForTheHostThreadsPump) {
    host_.answer = 7;
    MessageAnswer workerAnswer = MessageAnswer::Cancel;
    std::thread worker([&] {
        workerAnswer = platform::ShowMessage("Carriage Go Home Error", "ERROR", MessageButtons::YesNo);
        platform::ShowMessage("second", "ERROR");
    });
    worker.join();
    EXPECT_EQ(workerAnswer, MessageAnswer::Yes);
    EXPECT_TRUE(host_.shown.empty());
    EXPECT_EQ(LibraryTimerDueMs(), 0);

    EXPECT_EQ(PumpLibraryTimers(), 2);
    ASSERT_EQ(host_.shown.size(), 2u);
    EXPECT_EQ(host_.shown[0].text, "Carriage Go Home Error");
    EXPECT_EQ(host_.shown[0].caption, "ERROR");
    EXPECT_EQ(host_.shown[0].buttons, 4);
    EXPECT_EQ(host_.shown[1].text, "second");
    EXPECT_EQ(PumpLibraryTimers(), 0);
    EXPECT_EQ(LibraryTimerDueMs(), -1);
}

// A pump from inside an open box (its own event loop) shows no second box over it.
TEST_F(HostMessagesTest, NoQueuedBoxOverAnOpenOne) {
    std::thread([] { platform::ShowMessage("queued", "ERROR"); }).join();
    int pumpedInside = -1;
    host_.whileOpen = [&] {
        host_.whileOpen = nullptr;
        pumpedInside = PumpLibraryTimers();
    };
    platform::ShowMessage("open", "ERROR");
    EXPECT_EQ(pumpedInside, 0);
    ASSERT_EQ(host_.shown.size(), 1u);
    EXPECT_EQ(PumpLibraryTimers(), 1);
    ASSERT_EQ(host_.shown.size(), 2u);
    EXPECT_EQ(host_.shown[1].text, "queued");
}

// Without a callback the boxes go to standard error, as before one was installed; boxes still queued
// when it is taken away go there too.
TEST_F(HostMessagesTest, TakenAwayBoxesGoToStandardError) {
    std::thread([] { platform::ShowMessage("queued", "ERROR"); }).join();
    testing::internal::CaptureStderr();
    SetLibraryMessageCallback(nullptr, nullptr);
    EXPECT_EQ(platform::ShowMessage("asked", "Question", MessageButtons::YesNo), MessageAnswer::Yes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ERROR] queued\n[Question] asked\n");
    EXPECT_TRUE(host_.shown.empty());
}

}  // namespace
