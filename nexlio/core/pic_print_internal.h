// What the job controller's source files share and nobody else needs.
#pragma once

#include "nexlio/core/pic_print.h"

namespace nexlio {

// Marks the job thread as inside line intake or band emission for its lifetime, so that a stop on
// another thread waits before it releases the line store and the pass builder. Tells whether the job
// may take lines: it is open, not ending, not cancelled and has not failed.
class CPicPrint::IntakeScope {
  public:
    explicit IntakeScope(CPicPrint& print) : print_(print) {
        // Announce first, then look: a stop raises its bits first, then looks for us.
        print_.intakeDepth_.fetch_add(1);
        print_.jobThread_ = std::this_thread::get_id();
        const uint32_t flags = print_.jobFlags_.load();
        usable_ = (flags & JobOpen) != 0 && (flags & (JobEnding | JobCancelRequested)) == 0 &&
                  !print_.jobFailed_.load() && print_.lineData_.HasBlock();
        // A job stopped from another thread: the slots handed out are no longer written.
        if (!usable_ && (flags & JobOpen) == 0 && print_.lineReleasePending_.exchange(false))
            print_.lineData_.FreeLines();
    }
    ~IntakeScope() { print_.intakeDepth_.fetch_sub(1); }
    IntakeScope(const IntakeScope&) = delete;
    IntakeScope& operator=(const IntakeScope&) = delete;
    explicit operator bool() const { return usable_; }

  private:
    CPicPrint& print_;
    bool usable_ = false;
};

// Two-bit pixels halve the carriage run of a picture.
inline int PixelRun(int width, int colorBits) {
    return colorBits == 2 ? width / 2 : width;
}

}  // namespace nexlio
