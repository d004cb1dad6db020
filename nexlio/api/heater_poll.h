// The heater poll: while `HeaterPollOn` is set, a thread timer refreshes the heater temperatures that the
// printer's display shows every 5 s. It is armed by the front-panel menus and the connection and fires
// on the thread that armed it when that thread pumps its timers. There is only ever one poll: arming it
// while one is pending adds no second chain.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/thread_timer.h"

namespace nexlio {

class CPicPrint;
struct PanelMenuState;

// Reads the three heater set points and temperatures into the values the display shows; a failed read
// keeps the values shown before.
void ReadHeaterTemps(CPicPrint& pic, PanelMenuState& panel);

class HeaterPoll {
  public:
    static constexpr int64_t kIntervalMs = 5000;

    // `refresh` reads the heater set points and temperatures into the display's values.
    explicit HeaterPoll(std::function<void()> refresh);
    ~HeaterPoll();
    HeaterPoll(const HeaterPoll&) = delete;
    HeaterPoll& operator=(const HeaterPoll&) = delete;

    // `HeaterPollOn`: while it is clear the next tick stops the poll.
    void SetOn(bool on) { on_ = on; }
    bool On() const { return on_.load(); }

    // Arms the poll on the calling thread, due in `delayMs`, unless one is pending; true when it armed.
    bool Arm(int64_t delayMs = kIntervalMs);
    bool Pending() const;

    // `HeaterPollTimerProc`: kills the timer that fired; while the poll is on, refreshes the values and
    // arms the next tick.
    void TimerProc(platform::TimerId fired);

  private:
    bool ArmLocked(int64_t delayMs);

    std::function<void()> refresh_;
    std::atomic<bool> on_{false};
    std::atomic<bool> closing_{false};
    mutable std::mutex mutex_;
    platform::TimerId pending_ = 0;
};

}  // namespace nexlio
