/*
 * Hands each message box to one process-wide presenter, kept in a shared pointer under a mutex, or
 * writes it to standard error when none is installed. The recording presenter stores the boxes it
 * is shown and takes its answers from a queue, guarded by a mutex of its own.
 */
#include "platform/message_box.h"

#include <cstdio>

namespace platform {

namespace {

std::mutex presenterMutex;
std::shared_ptr<MessagePresenter> presenter;

}  // namespace

MessageAnswer DefaultAnswer(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::YesNo:
        case MessageButtons::YesNoCancel:
            return MessageAnswer::Yes;
        case MessageButtons::RetryCancel:
            return MessageAnswer::Retry;
        default:
            return MessageAnswer::Ok;
    }
}

MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageButtons buttons) {
    std::shared_ptr<MessagePresenter> current;
    {
        std::lock_guard<std::mutex> lock(presenterMutex);
        // The copy keeps the presenter alive after the lock is released, so Show can stay open for
        // long, or call SetMessagePresenter itself, without holding up other threads or
        // deadlocking on the mutex.
        current = presenter;
    }
    if (current) return current->Show(text, caption, buttons);
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    return DefaultAnswer(buttons);
}

void SetMessagePresenter(std::shared_ptr<MessagePresenter> next) {
    std::lock_guard<std::mutex> lock(presenterMutex);
    presenter = std::move(next);
}

MessageAnswer RecordingPresenter::Show(const std::string& text, const std::string& caption,
                                       MessageButtons buttons) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back({text, caption, buttons});
    // With Retry and No queued, three YesNo boxes in a row get Retry, No and then Yes.
    if (answers_.empty()) return DefaultAnswer(buttons);
    MessageAnswer answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
}

void RecordingPresenter::QueueAnswer(MessageAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(answer);
}

std::vector<RecordingPresenter::Message> RecordingPresenter::Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

size_t RecordingPresenter::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
}

}  // namespace platform
