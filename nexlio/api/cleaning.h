// Head cleaning outside a job and during one: the park, cleaning and return steps, the whole cleaning
// with its handshake events, its thread, the progress timer that shows it on the display, and the ink
// fill that ends in a cleaning. One whole cleaning and one progress timer at a time: a second start while
// one runs is refused, since two would drive the carriage and the pumps against each other.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/sync.h"
#include "platform/thread_timer.h"

namespace nexlio {

class Library;

class HeadCleaning {
  public:
    static constexpr int64_t kProgressPeriodMs = 100;
    static constexpr int64_t kProgressFullMs = 100000;  // the elapsed time shown as 100 %
    static constexpr int kProgressMax = 99;             // shown until the cleaning reports its end
    // Bounds of the values from the record that size the sleeps of the timed cleaning.
    static constexpr int64_t kMaxClearSleepMs = 60000;
    static constexpr int kMaxSuckRounds = 100;

    explicit HeadCleaning(Library& library);
    ~HeadCleaning();
    HeadCleaning(const HeadCleaning&) = delete;
    HeadCleaning& operator=(const HeadCleaning&) = delete;

    // The steps: park for cleaning (0 when parked already or a job is ending), the cleaning sequence,
    // the return.
    int ClearBegin();
    int ClearOver();
    int ClearReturn();
    // The whole cleaning with the handshake events; 0 while another whole cleaning runs.
    int BeginOrReturn();
    // The timed variant: rounds of cleaning steps with the record's sleeps; 0 while a cleaning runs.
    int BeginOrReturn2();

    // Arms the progress timer on the calling thread; 0 while one is armed.
    int BeginClearProgress();
    // The progress timer and a whole cleaning on its thread, unless the progress is shown already; 0
    // when refused or the thread could not start (the progress is then taken down again).
    int SetEpsonFlashBegin();
    // The whole cleaning on a thread of its own; 0 while a cleaning runs or when no thread could be made.
    int StartCleaningThread();
    // BeginClearProgress and StartCleaningThread as one start: 0 while a cleaning or its progress runs,
    // or when either could not start (the progress is then taken down).
    int StartWithProgress();
    // Takes down the progress of a cleaning that will not come: the timer goes, the progress bit is
    // cleared and the cleaning-finished event is set, so the printer does not wait for it.
    void AbandonProgress();

    // 0 while a cleaning is busy (the cleaning that ends the previous fill among them).
    int InkFillBegin();
    int InkFillEnd();

    // The record's wait_time_to_flash in ticks of 100 ms (x 600), at most INT32_MAX, at least 0.
    static int GetWaitTimeToFlash();

    // A whole cleaning runs (on its thread or on a caller's).
    bool Running() const { return wholeRunning_.load() || threadRunning_.load(); }
    bool ProgressPending() const;
    // A cleaning runs or its progress has not yet seen it end: what refuses a second start, and the ink
    // fill's start and the homing that would drive the carriage and the pumps against it.
    bool Busy() const { return Running() || ProgressPending(); }
    // Tells a running cleaning to stop after its present step, waits for its thread and takes the
    // progress timer down. Starts are refused until Reopen.
    void Shutdown();
    void Reopen() { closing_ = false; }
    // A running cleaning was told to stop.
    bool Stopping() const { return stop_.load(); }

    // Tests: how a thread is started (the default makes a joined thread; one that throws fails it).
    using ThreadStarter = std::function<void(platform::Thread&, std::function<void()>)>;
    void SetThreadStarter(ThreadStarter starter);

  private:
    bool Claim();
    int StartThreadLocked();
    void Release() { wholeRunning_ = false; }
    // The steps of BeginOrReturn, with the claim held.
    void RunWhole();
    void ProgressTick(platform::TimerId fired);
    void KillProgressTimer();

    Library& library_;
    std::atomic<bool> wholeRunning_{false};
    std::atomic<bool> threadRunning_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> closing_{false};
    std::mutex startLock_;  // one start of a progress and a thread at a time
    platform::Thread thread_;
    ThreadStarter starter_;

    mutable std::mutex timerLock_;
    platform::TimerId progressTimer_ = 0;
    std::atomic<bool> clockStarted_{false};
    std::atomic<int64_t> clockStartMs_{0};
};

}  // namespace nexlio
