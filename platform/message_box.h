// Message boxes: a text, a caption and a set of buttons, answered through the presenter that the host
// installed (a Qt dialog in the programs, a recording one in tests, standard error when none is).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };

// The values of the answers are those the callers compare against.
enum class MessageAnswer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

class MessagePresenter {
  public:
    virtual ~MessagePresenter() = default;
    // Texts are UTF-8.
    virtual MessageAnswer Show(const std::string& text, const std::string& caption,
                               MessageButtons buttons) = 0;
};

// Shows the box through the installed presenter and returns the answer.
MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                          MessageButtons buttons = MessageButtons::Ok);

// Installs a presenter for the whole process (nullptr: standard error).
void SetMessagePresenter(std::shared_ptr<MessagePresenter> presenter);

// The answer a presenter that cannot ask gives: the first button.
MessageAnswer DefaultAnswer(MessageButtons buttons);

// Records every box and answers from a queue (then with the first button).
class RecordingPresenter : public MessagePresenter {
  public:
    struct Message {
        std::string text;
        std::string caption;
        MessageButtons buttons;
    };
    MessageAnswer Show(const std::string& text, const std::string& caption, MessageButtons buttons) override;
    void QueueAnswer(MessageAnswer answer);
    std::vector<Message> Messages() const;
    size_t Count() const;

  private:
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    std::vector<MessageAnswer> answers_;
};

// Installs a presenter for the lifetime of the object and restores standard error after it.
class ScopedMessagePresenter {
  public:
    explicit ScopedMessagePresenter(std::shared_ptr<MessagePresenter> presenter) {
        SetMessagePresenter(std::move(presenter));
    }
    ~ScopedMessagePresenter() { SetMessagePresenter(nullptr); }
    ScopedMessagePresenter(const ScopedMessagePresenter&) = delete;
    ScopedMessagePresenter& operator=(const ScopedMessagePresenter&) = delete;
};

}  // namespace platform
