#include "nexlio/api/heater_poll.h"

#include <cstdio>
#include <utility>

#include "nexlio/api/panel_menu_state.h"
#include "nexlio/core/pic_print.h"

namespace nexlio {

void ReadHeaterTemps(CPicPrint& pic, PanelMenuState& panel) {
    int values[6] = {};
    if (!pic.GetHeaterTemps(values)) return;
    for (int i = 0; i < 3; ++i) {
        panel.heaterSetTemp[i] = values[i];
        panel.heaterMeasuredTemp[i] = values[3 + i];
    }
}

HeaterPoll::HeaterPoll(std::function<void()> refresh) : refresh_(std::move(refresh)) {}

HeaterPoll::~HeaterPoll() {
    closing_ = true;
    // Not under the mutex: a kill waits for a tick that runs on another thread, and the tick takes it.
    for (;;) {
        platform::TimerId id = 0;
        {
            std::lock_guard lock(mutex_);
            id = std::exchange(pending_, 0);
        }
        if (id == 0) break;
        platform::KillThreadTimer(id);
        // The tick uses this object: it must have returned. It reads the board, whose requests and
        // waits are bounded, so it does.
        while (!platform::WaitThreadTimerProc(id, platform::kKillWaitLimitMs)) {
            std::fprintf(stderr, "heater poll: waiting for its running tick to return\n");
        }
    }
}

bool HeaterPoll::Arm(int64_t delayMs) {
    std::lock_guard lock(mutex_);
    return ArmLocked(delayMs);
}

bool HeaterPoll::ArmLocked(int64_t delayMs) {
    if (pending_ != 0 || closing_.load()) return false;
    pending_ = platform::SetThreadTimer(delayMs, [this](platform::TimerId id) { TimerProc(id); });
    return true;
}

bool HeaterPoll::Pending() const {
    std::lock_guard lock(mutex_);
    return pending_ != 0;
}

void HeaterPoll::TimerProc(platform::TimerId fired) {
    // The fired timer stays pending while the tick runs, so that a destructor on another thread waits for
    // the tick's end by killing it.
    const bool keep = on_.load() && !closing_.load();
    if (keep && refresh_) refresh_();
    std::lock_guard lock(mutex_);
    platform::KillThreadTimer(fired);  // this thread's own timer: no wait
    if (pending_ == fired) pending_ = 0;
    if (keep) ArmLocked(kIntervalMs);
}

}  // namespace nexlio
