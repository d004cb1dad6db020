/*
 * Carries the library's message boxes to a host callback and turns the returned code back into an
 * answer. Show calls the callback directly on the host thread; from other threads it queues the
 * box and returns the default answer, and ShowQueued later drains that queue on the host thread.
 * Two locks are involved: one guards which presenter is installed, the other a presenter's queue.
 * Neither is held while the callback runs, so the callback may raise boxes or install another
 * callback.
 */
#include "nexlio/api/host_messages.h"

#include <cstdio>
#include <memory>
#include <utility>

namespace nexlio {

namespace {

std::mutex installedLock;
std::shared_ptr<HostMessagePresenter> installed;

// Returns a shared owner, so a presenter in use outlives its replacement by
// InstallHostMessageCallback.
std::shared_ptr<HostMessagePresenter> Installed() {
    std::lock_guard lock(installedLock);
    return installed;
}

bool Offers(platform::MessageButtons buttons, platform::MessageAnswer answer) {
    using platform::MessageAnswer;
    using platform::MessageButtons;
    switch (buttons) {
        case MessageButtons::Ok:
            return answer == MessageAnswer::Ok;
        case MessageButtons::OkCancel:
            return answer == MessageAnswer::Ok || answer == MessageAnswer::Cancel;
        case MessageButtons::YesNo:
            return answer == MessageAnswer::Yes || answer == MessageAnswer::No;
        case MessageButtons::YesNoCancel:
            return answer == MessageAnswer::Yes || answer == MessageAnswer::No ||
                   answer == MessageAnswer::Cancel;
        case MessageButtons::RetryCancel:
            return answer == MessageAnswer::Retry || answer == MessageAnswer::Cancel;
    }
    return false;
}

}  // namespace

int ButtonsCode(platform::MessageButtons buttons) {
    switch (buttons) {
        case platform::MessageButtons::Ok:
            return 0;
        case platform::MessageButtons::OkCancel:
            return 1;
        case platform::MessageButtons::YesNoCancel:
            // The numbers do not follow the order of the button sets: Yes/No/Cancel is 3 and
            // Yes/No is 4.
            return 3;
        case platform::MessageButtons::YesNo:
            return 4;
        case platform::MessageButtons::RetryCancel:
            return 5;
    }
    return 0;
}

platform::MessageAnswer AnswerOf(int code, platform::MessageButtons buttons) {
    const auto answer = static_cast<platform::MessageAnswer>(code);
    // The code must be in range and also belong to a button shown. With Yes/No, 6 gives Yes, while
    // 2 (Cancel) is in range but not offered and gives the default answer.
    return code >= 1 && code <= 7 && Offers(buttons, answer) ? answer : platform::DefaultAnswer(buttons);
}

HostMessagePresenter::HostMessagePresenter(HostMessageCallback callback, void* context)
    : callback_(callback), context_(context), hostThread_(std::this_thread::get_id()) {}

platform::MessageAnswer HostMessagePresenter::Call(const Queued& box) {
    // A count rather than a flag, because a callback that pumps events can raise another box
    // inside this one. It needs no lock: only the host thread gets here.
    ++openDepth_;
    const int code = callback_(context_, box.text.c_str(), box.caption.c_str(), ButtonsCode(box.buttons));
    --openDepth_;
    return AnswerOf(code, box.buttons);
}

platform::MessageAnswer HostMessagePresenter::Show(const std::string& text, const std::string& caption,
                                                   platform::MessageButtons buttons) {
    if (std::this_thread::get_id() == hostThread_) return Call({text, caption, buttons});
    std::lock_guard lock(mutex_);
    queued_.push_back({text, caption, buttons});
    return platform::DefaultAnswer(buttons);
}

int HostMessagePresenter::ShowQueued() {
    // The thread test comes first so that other threads never read the unguarded `openDepth_`.
    if (std::this_thread::get_id() != hostThread_ || openDepth_ > 0) return 0;
    int shown = 0;
    for (;;) {
        Queued box;
        {
            // The lock covers only taking one box out, so workers can queue more while a box is
            // open; the loop shows those too.
            std::lock_guard lock(mutex_);
            if (queued_.empty()) break;
            box = std::move(queued_.front());
            queued_.pop_front();
        }
        // The answer is discarded, since the thread that raised the box already went on with the
        // default.
        Call(box);
        ++shown;
    }
    return shown;
}

bool HostMessagePresenter::HasQueued() const {
    std::lock_guard lock(mutex_);
    return !queued_.empty();
}

void HostMessagePresenter::DropQueued() {
    std::deque<Queued> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queued_);
    }
    for (const Queued& box : dropped)
        std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
}

void InstallHostMessageCallback(HostMessageCallback callback, void* context) {
    auto next = callback ? std::make_shared<HostMessagePresenter>(callback, context) : nullptr;
    std::shared_ptr<HostMessagePresenter> previous;
    {
        std::lock_guard lock(installedLock);
        previous = std::exchange(installed, next);
        // Set under the same lock as `installed`, so that two concurrent installs cannot leave the
        // platform and this file with different presenters.
        platform::SetMessagePresenter(next);
    }
    if (previous) previous->DropQueued();
}

int ShowQueuedHostMessages() {
    const auto presenter = Installed();
    return presenter ? presenter->ShowQueued() : 0;
}

bool HostMessagesQueued() {
    const auto presenter = Installed();
    return presenter && presenter->HasQueued();
}

}  // namespace nexlio
