#include "platform/thread_timer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace platform {

namespace {

struct Timer {
    std::thread::id owner;
    int64_t intervalMs = 0;
    int64_t dueMs = 0;
    uint64_t armedInPump = 0;  // the pump of the owner that was running when it was armed (0: none)
    std::shared_ptr<TimerProc> proc;
};

struct Registry {
    std::mutex mutex;
    std::condition_variable procEnded;
    std::map<TimerId, Timer> timers;
    TimerId nextId = 1;
    uint64_t nextPump = 1;
    // The procedures that run now (a procedure may pump again, so a thread may have several).
    std::vector<std::pair<std::thread::id, TimerId>> running;
    // The pump that runs now, per pumping thread.
    std::map<std::thread::id, uint64_t> pumping;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // outlives every static that may kill a timer
    return *registry;
}

// Drops the timers of a thread when it ends, so that no timer waits for a pump that never comes.
struct ThreadTimersOwner {
    ~ThreadTimersOwner() {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        const auto self = std::this_thread::get_id();
        std::erase_if(r.timers, [&](const auto& entry) { return entry.second.owner == self; });
    }
};

void RegisterThreadExit() {
    thread_local ThreadTimersOwner owner;
    (void)owner;
}

}  // namespace

TimerId SetThreadTimer(int64_t intervalMs, TimerProc proc) {
    RegisterThreadExit();
    Registry& r = TheRegistry();
    const int64_t interval = std::max(intervalMs, kMinTimerIntervalMs);
    const int64_t now = NowMs();
    std::lock_guard lock(r.mutex);
    const TimerId id = r.nextId++;
    Timer timer;
    timer.owner = std::this_thread::get_id();
    timer.intervalMs = interval;
    timer.dueMs = now + interval;
    auto pump = r.pumping.find(timer.owner);
    timer.armedInPump = pump == r.pumping.end() ? 0 : pump->second;
    timer.proc = std::make_shared<TimerProc>(std::move(proc));
    r.timers.emplace(id, std::move(timer));
    return id;
}

namespace {

// Whether a procedure of `id` runs on a thread other than the caller's; the registry's mutex is held.
bool RunsElsewhere(const Registry& r, TimerId id) {
    const auto self = std::this_thread::get_id();
    return std::any_of(r.running.begin(), r.running.end(),
                       [&](const auto& run) { return run.second == id && run.first != self; });
}

bool WaitForProc(Registry& r, std::unique_lock<std::mutex>& lock, TimerId id, int64_t waitMs) {
    auto ended = [&] { return !RunsElsewhere(r, id); };
    if (waitMs < 0) {
        r.procEnded.wait(lock, ended);
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + GetClock().ToReal(waitMs);
    return r.procEnded.wait_until(lock, deadline, ended);
}

}  // namespace

bool KillThreadTimer(TimerId id) {
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    auto it = r.timers.find(id);
    if (it == r.timers.end()) return false;
    r.timers.erase(it);
    // The caller may free what the procedure uses as soon as it has returned.
    WaitForProc(r, lock, id, kKillWaitLimitMs);
    return true;
}

bool WaitThreadTimerProc(TimerId id, int64_t waitMs) {
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    return WaitForProc(r, lock, id, waitMs);
}

bool IsThreadTimerArmed(TimerId id) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.timers.count(id) != 0;
}

namespace {

// Marks the calling thread as pumping for the lifetime of the object; a procedure may pump again.
class PumpScope {
  public:
    explicit PumpScope(Registry& r) : r_(r), self_(std::this_thread::get_id()) {
        std::lock_guard lock(r_.mutex);
        id_ = r_.nextPump++;
        auto it = r_.pumping.find(self_);
        if (it != r_.pumping.end()) outer_ = it->second;
        r_.pumping[self_] = id_;
    }
    ~PumpScope() {
        std::lock_guard lock(r_.mutex);
        if (outer_ != 0)
            r_.pumping[self_] = outer_;
        else
            r_.pumping.erase(self_);
    }
    PumpScope(const PumpScope&) = delete;
    PumpScope& operator=(const PumpScope&) = delete;
    uint64_t id() const { return id_; }

  private:
    Registry& r_;
    std::thread::id self_;
    uint64_t id_ = 0;
    uint64_t outer_ = 0;
};

// Ends the run of a procedure, also when it throws, so that no kill waits for it forever.
class RunScope {
  public:
    RunScope(Registry& r, TimerId id) : r_(r), run_(std::this_thread::get_id(), id) {
        r_.running.push_back(run_);  // the caller holds the registry's mutex
    }
    ~RunScope() {
        {
            std::lock_guard lock(r_.mutex);
            r_.running.erase(std::find(r_.running.begin(), r_.running.end(), run_));
        }
        r_.procEnded.notify_all();
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

  private:
    Registry& r_;
    std::pair<std::thread::id, TimerId> run_;
};

}  // namespace

int PumpThreadTimers() {
    Registry& r = TheRegistry();
    const auto self = std::this_thread::get_id();
    PumpScope pump(r);
    int ran = 0;
    for (;;) {
        std::shared_ptr<TimerProc> proc;
        std::optional<RunScope> run;
        TimerId id = 0;
        {
            std::lock_guard lock(r.mutex);
            const int64_t now = NowMs();
            auto best = r.timers.end();
            for (auto it = r.timers.begin(); it != r.timers.end(); ++it) {
                const Timer& t = it->second;
                if (t.owner != self || t.dueMs > now || t.armedInPump == pump.id()) continue;
                if (best == r.timers.end() || t.dueMs < best->second.dueMs) best = it;
            }
            if (best == r.timers.end()) break;
            id = best->first;
            Timer& t = best->second;
            t.dueMs = now + t.intervalMs;
            // Runs at most once in this pump, even when its interval is shorter than the procedure.
            t.armedInPump = pump.id();
            proc = t.proc;
            run.emplace(r, id);
        }
        (*proc)(id);
        ++ran;
    }
    return ran;
}

int64_t NextThreadTimerDueMs() {
    Registry& r = TheRegistry();
    const auto self = std::this_thread::get_id();
    std::lock_guard lock(r.mutex);
    int64_t due = -1;
    for (const auto& [id, t] : r.timers) {
        if (t.owner != self) continue;
        if (due < 0 || t.dueMs < due) due = t.dueMs;
    }
    if (due < 0) return -1;
    return std::max<int64_t>(0, due - NowMs());
}

int ThreadTimerCount() {
    Registry& r = TheRegistry();
    const auto self = std::this_thread::get_id();
    std::lock_guard lock(r.mutex);
    return static_cast<int>(std::count_if(r.timers.begin(), r.timers.end(),
                                          [&](const auto& e) { return e.second.owner == self; }));
}

}  // namespace platform
