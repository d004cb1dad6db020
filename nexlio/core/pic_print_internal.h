// What the job controller's source files share and nobody else needs.
#pragma once

#include "nexlio/core/pic_print.h"
#include "platform/clock.h"
#include "platform/running_bound.h"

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
    ~IntakeScope() {
        if (print_.intakeDepth_.fetch_sub(1) == 1) print_.intakeLeft_.Set();
    }
    IntakeScope(const IntakeScope&) = delete;
    IntakeScope& operator=(const IntakeScope&) = delete;
    explicit operator bool() const { return usable_; }

  private:
    CPicPrint& print_;
    bool usable_ = false;
};

// The clock's bound of a wait for the print engine. The time is the clock's, which the worker's own polls
// and pauses move on, counted while the waiter runs. Once kPassWaitLimitMs has passed the board is given
// up: its device is closed, so every board wait of the worker ends; once as long has passed again, the
// wait is over.
class CPicPrint::EngineWaitBound {
  public:
    explicit EngineWaitBound(CPicPrint& print) : print_(print), bound_(kPassWaitLimitMs) {}
    // True when the waiter should stop waiting.
    bool Expired() {
        if (!bound_.Over()) return false;
        if (gaveUp_) return true;
        print_.EnsureEngine().GiveUpBoard("no command of the print engine ended within its bound");
        gaveUp_ = true;
        bound_ = platform::RunningBound(kPassWaitLimitMs);
        return false;
    }
    bool GaveUp() const { return gaveUp_; }

  private:
    CPicPrint& print_;
    platform::RunningBound bound_;
    bool gaveUp_ = false;
};

// Two-bit pixels halve the carriage run of a picture.
inline int PixelRun(int width, int colorBits) {
    return colorBits == 2 ? width / 2 : width;
}

}  // namespace nexlio
