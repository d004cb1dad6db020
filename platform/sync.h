// Locks, events and threads in the manner the device code expects them: a lock that its holder may take
// again, events that stay set (manual reset) or wake one waiter (auto reset), waits bounded in the
// process clock's time, and threads that are always joined.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// A timeout that never expires.
inline constexpr int64_t kWaitForever = -1;

// A lock that the thread holding it may take again; it is released after as many unlocks.
// Meets the standard Lockable requirements, so std::lock_guard and std::unique_lock work with it.
class RecursiveLock {
  public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

  private:
    std::recursive_mutex mutex_;
};

using LockGuard = std::lock_guard<RecursiveLock>;

enum class EventReset { Manual, Auto };

// A manual-reset event stays set until reset and releases every waiter; an auto-reset event releases one
// waiter and clears itself as it does.
class Event {
  public:
    explicit Event(EventReset reset, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until the event is set or `timeoutMs` of the process clock's time have passed (kWaitForever:
    // no bound). True when the event was set; an auto-reset event is then cleared.
    bool Wait(int64_t timeoutMs = kWaitForever);

  private:
    friend int WaitForEither(Event& first, Event& second, int64_t timeoutMs);
    bool TakeLocked();

    const bool manual_;
    bool set_;
};

// Waits until either event is set: 0 for `first`, 1 for `second` (the first wins when both are set),
// -1 when the timeout passed. Only the event that is reported is cleared when it resets automatically.
int WaitForEither(Event& first, Event& second, int64_t timeoutMs = kWaitForever);

// A thread that is joined, never detached: the destructor waits for its end.
class Thread {
  public:
    Thread() = default;
    explicit Thread(std::function<void()> body) { Start(std::move(body)); }
    ~Thread() { Join(); }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts `body`; a thread started before is joined first.
    void Start(std::function<void()> body);
    // Waits for the end of the thread, at most `timeoutMs` of the clock's time. True when no thread is
    // left running (also when none was started); false when the timeout passed first.
    bool Join(int64_t timeoutMs = kWaitForever);
    bool Running() const;

  private:
    std::thread thread_;
    std::shared_ptr<Event> finished_;
};

}  // namespace platform
