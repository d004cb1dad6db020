// Message boxes of the program and of the library shown as Qt message boxes on the user-interface
// thread, each written to standard error as well. Where nobody can answer (no display, or a call from
// another thread) the box takes its first button, so that nothing waits for an answer that cannot come;
// a box that the end of the program closes answers No or Cancel where it has them.
#pragma once

#include "platform/message_box.h"

namespace zelvane {

class QtMessagePresenter : public platform::MessagePresenter {
  public:
    platform::MessageAnswer Show(const std::string& text, const std::string& caption,
                                 platform::MessageButtons buttons) override;
    // Whether boxes are shown on screen (a display platform and the user-interface thread).
    static bool Interactive();
};

// The library's box callback: (context, text, caption, buttons code) -> answer code, through the
// process's presenter.
int LibraryMessageCallback(void* context, const char* text, const char* caption, int buttons);

}  // namespace zelvane
