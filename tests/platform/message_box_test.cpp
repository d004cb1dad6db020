/*
 * Checks that ShowMessage takes its answer from the installed presenter, and from the first button
 * when there is none. A RecordingPresenter logs the messages and hands out queued answers.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;

TEST(MessageBoxTest, RecordingPresenterRecordsAndAnswersInOrder) {
    auto recorder = std::make_shared<platform::RecordingPresenter>();
    platform::ScopedMessagePresenter installed(recorder);
    // No is not the first button, so getting it back proves that the answer came from the queue.
    recorder->QueueAnswer(MessageAnswer::No);
    EXPECT_EQ(platform::ShowMessage("first", "Q", MessageButtons::YesNo), MessageAnswer::No);
    // With the queue empty the first button answers.
    EXPECT_EQ(platform::ShowMessage("second", "Q", MessageButtons::YesNo), MessageAnswer::Yes);
    auto messages = recorder->Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "first");
    EXPECT_EQ(messages[1].caption, "Q");
}

TEST(MessageBoxTest, WithoutPresenterTheFirstButtonAnswers) {
    platform::SetMessagePresenter(nullptr);
    EXPECT_EQ(platform::ShowMessage("to standard error", "T", MessageButtons::OkCancel), MessageAnswer::Ok);
}

}  // namespace
