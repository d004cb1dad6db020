#include "platform/sync.h"

#include <chrono>
#include <condition_variable>

#include "platform/clock.h"

namespace platform {

namespace {

// All events share one mutex and one condition variable, so that a wait on two events needs no
// registration with each: every Set wakes all waiters and each checks its own events. The process has
// few waiting threads, so the extra wake-ups cost nothing that matters.
struct EventHub {
    std::mutex mutex;
    std::condition_variable changed;
};

EventHub& Hub() {
    static EventHub* hub = new EventHub;  // outlives every static event
    return *hub;
}

// Waits on the hub until `ready` holds or the timeout of the clock's time has passed.
template <typename Ready>
bool WaitOnHub(std::unique_lock<std::mutex>& lock, int64_t timeoutMs, Ready ready) {
    EventHub& hub = Hub();
    if (timeoutMs < 0) {
        hub.changed.wait(lock, ready);
        return true;
    }
    auto deadline = std::chrono::steady_clock::now() + GetClock().ToReal(timeoutMs);
    return hub.changed.wait_until(lock, deadline, ready);
}

}  // namespace

Event::Event(EventReset reset, bool initiallySet)
    : manual_(reset == EventReset::Manual), set_(initiallySet) {}

void Event::Set() {
    EventHub& hub = Hub();
    {
        std::lock_guard lock(hub.mutex);
        set_ = true;
    }
    hub.changed.notify_all();
}

void Event::Reset() {
    std::lock_guard lock(Hub().mutex);
    set_ = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(Hub().mutex);
    return set_;
}

bool Event::TakeLocked() {
    if (!set_) return false;
    if (!manual_) set_ = false;
    return true;
}

bool Event::Wait(int64_t timeoutMs) {
    std::unique_lock lock(Hub().mutex);
    if (!WaitOnHub(lock, timeoutMs, [this] { return set_; })) return false;
    return TakeLocked();
}

int WaitForEither(Event& first, Event& second, int64_t timeoutMs) {
    std::unique_lock lock(Hub().mutex);
    if (!WaitOnHub(lock, timeoutMs, [&] { return first.set_ || second.set_; })) return -1;
    return first.TakeLocked() ? 0 : (second.TakeLocked() ? 1 : -1);
}

void Thread::Start(std::function<void()> body) {
    Join();
    auto finished = std::make_shared<Event>(EventReset::Manual);
    finished_ = finished;
    thread_ = std::thread([body = std::move(body), finished] {
        body();
        finished->Set();
    });
}

bool Thread::Join(int64_t timeoutMs) {
    if (!thread_.joinable()) return true;
    if (thread_.get_id() == std::this_thread::get_id()) return false;  // a thread cannot wait for itself
    if (timeoutMs >= 0 && !finished_->Wait(timeoutMs)) return false;
    thread_.join();
    finished_.reset();
    return true;
}

bool Thread::Running() const {
    return thread_.joinable() && !finished_->IsSet();
}

}  // namespace platform
