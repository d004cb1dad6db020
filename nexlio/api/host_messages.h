// The library's message boxes shown by the host: a host installs a callback, which runs only on the
// thread that installed it (its user-interface thread). A box raised there calls it at once; a box raised
// on any other thread is queued and that thread goes on with the box's first button, so that no worker
// waits on a user-interface thread that may itself be waiting for the worker (a pause waiting for the
// band emitter, a cancel or stop waiting for the engine). The queued boxes are shown, in order, when the
// host thread pumps the library's timers and no box of the library is open on it.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/message_box.h"

namespace nexlio {

// The callback of the host: (context, text, caption, buttons) -> answer. Buttons and answers are coded
// as the box functions of the system it stands in for: 0 OK, 1 OK/Cancel, 3 Yes/No/Cancel, 4 Yes/No,
// 5 Retry/Cancel; 1 OK, 2 Cancel, 4 Retry, 6 Yes, 7 No.
using HostMessageCallback = int (*)(void* context, const char* text, const char* caption, int buttons);

int ButtonsCode(platform::MessageButtons buttons);
// The answer for a code the callback returned; one that the buttons do not offer counts as the first.
platform::MessageAnswer AnswerOf(int code, platform::MessageButtons buttons);

class HostMessagePresenter : public platform::MessagePresenter {
  public:
    HostMessagePresenter(HostMessageCallback callback, void* context);

    platform::MessageAnswer Show(const std::string& text, const std::string& caption,
                                 platform::MessageButtons buttons) override;
    // On the host thread: shows the queued boxes unless one is open there already; how many it showed.
    int ShowQueued();
    bool HasQueued() const;
    // The queued boxes to standard error (when the callback is taken away).
    void DropQueued();

  private:
    struct Queued {
        std::string text;
        std::string caption;
        platform::MessageButtons buttons;
    };
    platform::MessageAnswer Call(const Queued& box);

    const HostMessageCallback callback_;
    void* const context_;
    const std::thread::id hostThread_;
    int openDepth_ = 0;  // boxes open on the host thread (a box's own event loop may pump)
    mutable std::mutex mutex_;
    std::deque<Queued> queued_;
};

// Installs `callback` for the process's library boxes, with the calling thread as the host thread;
// null takes it away (boxes then go to standard error, as before any was installed).
void InstallHostMessageCallback(HostMessageCallback callback, void* context);
// The installed presenter's ShowQueued and HasQueued; 0 and false when none is installed.
int ShowQueuedHostMessages();
bool HostMessagesQueued();

}  // namespace nexlio
