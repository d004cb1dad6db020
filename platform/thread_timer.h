// Thread timers: timers armed without a window. A timer belongs to the thread that armed it and fires
// only when that thread pumps its timers (the program's event loop does; tests pump by hand), in the
// process clock's time. Like a window-less timer of the system it stands in for, a timer keeps firing
// every interval until it is killed, and a late pump fires it once, not once per missed interval.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

using TimerId = uint64_t;  // 0 is never a timer
using TimerProc = std::function<void(TimerId)>;

// The shortest interval; shorter ones are raised to it, so that a timer of 0 does not fire on every pump.
inline constexpr int64_t kMinTimerIntervalMs = 10;

// Arms a timer on the calling thread; it is first due `intervalMs` of clock time from now. `proc` runs on
// this thread, from PumpThreadTimers, with the timer's id. Ids are never reused.
TimerId SetThreadTimer(int64_t intervalMs, TimerProc proc);

// How long a kill from another thread waits for the timer's running procedure, in clock time.
inline constexpr int64_t kKillWaitLimitMs = 5000;

// Disarms a timer; true when it was armed. Any thread may kill any timer. A procedure may kill its own
// timer; a kill from another thread while the procedure runs waits for it to return, at most
// kKillWaitLimitMs: a procedure that waits for the killing thread would otherwise hold both for good.
// A caller that frees what the procedure uses makes sure with WaitThreadTimerProc that it has returned.
bool KillThreadTimer(TimerId id);

// Waits at most `waitMs` of clock time (kWaitForever-like -1: no bound) until no procedure of timer `id`
// runs on a thread other than the caller's, armed or not; true when none does.
bool WaitThreadTimerProc(TimerId id, int64_t waitMs);

bool IsThreadTimerArmed(TimerId id);

// Runs, on the calling thread, the procedure of every timer of this thread that is due, earliest first,
// and schedules each again one interval after its run. A timer armed by a procedure during the pump is
// not run by the same pump. Returns how many procedures ran.
int PumpThreadTimers();

// Clock milliseconds until the calling thread's next timer is due (0 when one is due now), or -1 when the
// thread has no timer: how long an event loop may sleep before it pumps again.
int64_t NextThreadTimerDueMs();

// Timers armed by the calling thread. A thread's timers are dropped when it ends.
int ThreadTimerCount();

}  // namespace platform
