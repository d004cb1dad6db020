/*
 * Runs a head cleaning as a series of motor commands, on the caller's thread or on one of its own,
 * and shows its progress with a timer that re-arms itself. A whole cleaning first claims
 * wholeRunning_, then signals its begin and end through two events; the timer's tick waits for
 * these, computes the percentage and sets a third event when it has seen the end. The events must
 * be reset before the cleaning starts, so the progress is armed ahead of the thread. The ink fill
 * ends in the same combined start.
 */
#include "nexlio/api/cleaning.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

#include "nexlio/api/device_ops.h"
#include "nexlio/api/library.h"
#include "nexlio/api/refusal.h"
#include "nexlio/param/print_param.h"
#include "platform/clock.h"

namespace nexlio {

namespace {

// MotorCommand codes of the cleaning steps.
constexpr int kParkForCleaning = 12;
constexpr int kCleaningSequence = 15;
constexpr int kReturnFromCleaning = 7;

// The record's value of `key`, within [low, high].
int64_t RecordValue(const CPrintParam& param, int key, int64_t low, int64_t high) {
    return std::clamp<int64_t>(param.GetParamByIndex(key), low, high);
}

// Type 0 works the pump by codes, types 1 and 5 by modes; for other types the ink fill sends no
// pump command.
bool InkFillPumpCodes(int type) {
    return type == 0;
}

bool InkFillPumpModes(int type) {
    return type == 1 || type == 5;
}

}  // namespace

HeadCleaning::HeadCleaning(Library& library)
    : library_(library),
      starter_([](platform::Thread& thread, std::function<void()> body) { thread.Start(std::move(body)); }) {}

// The thread's body uses this object, so it must be joined before the members go.
HeadCleaning::~HeadCleaning() {
    Shutdown();
}

// Takes the lock under which StartThreadLocked reads the starter.
void HeadCleaning::SetThreadStarter(ThreadStarter starter) {
    std::lock_guard lock(startLock_);
    starter_ = std::move(starter);
}

// ---------------------------------------------------------------- the steps

int HeadCleaning::ClearBegin() {
    library_.SetPanelFlags(FlagCleaning);
    library_.globals().cleaningRunning = 1;
    const int result = library_.picPrint().MotorCommand(kParkForCleaning);
    if (result == 0) NoteRefusal("the carriage is parked for a cleaning already, or the job is ending");
    return result;
}

int HeadCleaning::ClearOver() {
    library_.globals().cleaningRunning = 0;
    const int result = library_.picPrint().MotorCommand(kCleaningSequence);
    if (result == 0) NoteRefusal("the cleaning sequence failed");
    return result;
}

// The panel flag set by ClearBegin is cleared even when the motor command fails.
int HeadCleaning::ClearReturn() {
    const int result = library_.picPrint().MotorCommand(kReturnFromCleaning);
    library_.ClearPanelFlags(FlagCleaning);
    if (result == 0) NoteRefusal("the carriage could not return from the cleaning side");
    return result;
}

// The exchange lets one caller win. Each successful claim needs one Release, which for a threaded
// cleaning the thread itself makes.
bool HeadCleaning::Claim() {
    if (closing_.load()) return false;
    bool expected = false;
    if (!wholeRunning_.compare_exchange_strong(expected, true)) return false;
    if (threadRunning_.load()) {
        Release();
        return false;
    }
    return true;
}

void HeadCleaning::RunWhole() {
    ClearBegin();
    if (library_.TestPanelFlag(FlagPrinting)) library_.globals().cleaningCount.fetch_add(1);
    if (platform::Event* began = library_.CleanBeganEvent()) began->Set();
    // Told to stop (the library goes): the carriage still comes back from the cleaning side.
    if (!stop_.load()) ClearOver();
    // Set before the return move, and also after a stop, so whoever waits for the end is not left
    // waiting.
    if (platform::Event* over = library_.CleanOverEvent()) over->Set();
    ClearReturn();
}

int HeadCleaning::BeginOrReturn() {
    if (!Claim()) {
        NoteRefusal("a head cleaning runs already");
        return 0;
    }
    RunWhole();
    Release();
    return 1;
}

int HeadCleaning::BeginOrReturn2() {
    if (!Claim()) {
        NoteRefusal("a head cleaning runs already");
        return 0;
    }
    const CPrintParam param;
    const int64_t rounds = RecordValue(param, K_Clear_suck_num, 0, kMaxSuckRounds);
    const int64_t clearMs = RecordValue(param, K_printhead_clear_time, 0, kMaxClearSleepMs);
    const int64_t overMs = RecordValue(param, K_printhead_clear_over_time, 0, kMaxClearSleepMs);
    ClearBegin();
    // With 3 rounds this makes 12 steps, and the call after the loop a 13th cleaning sequence; 0
    // rounds still give that one. A stop is noticed between steps, after both sleeps.
    for (int64_t step = 0; step < rounds * 4 && !stop_.load(); ++step) {
        platform::SleepMs(clearMs);
        ClearOver();
        platform::SleepMs(overMs);
    }
    if (!stop_.load()) ClearOver();
    ClearReturn();
    Release();
    return 1;
}

// ---------------------------------------------------------------- the thread

int HeadCleaning::StartCleaningThread() {
    std::lock_guard lock(startLock_);
    return StartThreadLocked();
}

// The caller holds startLock_. StartWithProgress already has it, and a std::mutex must not be
// locked twice by one thread.
int HeadCleaning::StartThreadLocked() {
    if (!Claim()) {
        NoteRefusal("a head cleaning runs already");
        return 0;
    }
    // Set before the start: a short cleaning could otherwise clear the flag first, and setting it
    // afterwards would leave the cleaning busy for good.
    threadRunning_ = true;
    try {
        starter_(thread_, [this] {
            RunWhole();
            // Cleared before the claim is released, since Claim refuses while this flag is set.
            threadRunning_ = false;
            Release();
        });
    } catch (...) {
        threadRunning_ = false;
        Release();
        NoteRefusal("the cleaning thread could not be started");
        return 0;
    }
    return 1;
}

int HeadCleaning::StartWithProgress() {
    std::lock_guard lock(startLock_);
    if (Busy()) {
        NoteRefusal("a head cleaning runs already");
        return 0;
    }
    // The timer comes first because arming it resets the events; after the thread's start, that
    // could wipe out a begin already signalled.
    if (!BeginClearProgress()) return 0;
    if (!StartThreadLocked()) {
        AbandonProgress();
        return 0;
    }
    return 1;
}

int HeadCleaning::SetEpsonFlashBegin() {
    // The progress shown means a cleaning is on its way.
    if (library_.TestPanelFlag(FlagCleanProgress)) return 1;
    return StartWithProgress();
}

// New claims are refused before the running cleaning is told to stop, so none slips in ahead of
// the join. closing_ stays set until Reopen.
void HeadCleaning::Shutdown() {
    closing_ = true;
    stop_ = true;
    thread_.Join();
    KillProgressTimer();
    stop_ = false;
}

// ---------------------------------------------------------------- the progress timer

bool HeadCleaning::ProgressPending() const {
    std::lock_guard lock(timerLock_);
    // A timer of a thread that has ended was dropped with it.
    return progressTimer_ != 0 && platform::IsThreadTimerArmed(progressTimer_);
}

int HeadCleaning::BeginClearProgress() {
    platform::Event* began = library_.CleanBeganEvent();
    platform::Event* over = library_.CleanOverEvent();
    std::lock_guard lock(timerLock_);
    if (closing_.load() || !began || !over) {
        NoteRefusal("the library is not loaded");
        return 0;
    }
    if (progressTimer_ != 0 && platform::IsThreadTimerArmed(progressTimer_)) {
        NoteRefusal("the progress of a head cleaning is shown already");
        return 0;
    }
    library_.panel().cleanProgress = 0;
    began->Reset();
    over->Reset();
    clockStarted_ = false;
    progressTimer_ =
        platform::SetThreadTimer(kProgressPeriodMs, [this](platform::TimerId id) { ProgressTick(id); });
    return 1;
}

void HeadCleaning::ProgressTick(platform::TimerId fired) {
    platform::Event* began = library_.CleanBeganEvent();
    platform::Event* over = library_.CleanOverEvent();
    platform::Event* finished = library_.CleanFinishedEvent();
    bool keep = !closing_.load() && began && over && finished;
    // The clock starts when the cleaning reports its begin, not when the timer is armed; the panel
    // flag also waits for this.
    if (keep && !clockStarted_.load() && began->Wait(1)) {
        clockStartMs_ = platform::NowMs();
        clockStarted_ = true;
    }
    if (keep && clockStarted_.load()) {
        const int64_t elapsed = std::max<int64_t>(0, platform::NowMs() - clockStartMs_.load());
        // 45,000 ms show as 45, and 150,000 ms would give 150 but are held at 99.
        library_.panel().cleanProgress =
            static_cast<int>(std::min<int64_t>(kProgressMax, elapsed * 100 / kProgressFullMs));
        library_.SetPanelFlags(FlagCleanProgress);
        if (over->Wait(1)) {
            library_.ClearPanelFlags(FlagCleanProgress);
            over->Reset();
            finished->Set();
            keep = false;
        }
    }
    // The fired timer stays armed while the tick runs, so that a kill from another thread waits for it.
    std::lock_guard lock(timerLock_);
    platform::KillThreadTimer(fired);
    // KillProgressTimer may have taken the id already, so it is cleared only if it is still this
    // timer's.
    if (progressTimer_ == fired) progressTimer_ = 0;
    if (keep)
        progressTimer_ =
            platform::SetThreadTimer(kProgressPeriodMs, [this](platform::TimerId id) { ProgressTick(id); });
}

// A tick in flight can arm a new timer after the id was taken. The kill waits for that tick, and
// the next pass finds the new id; the loop ends when none is left.
void HeadCleaning::KillProgressTimer() {
    // Not under the lock: a kill waits for a tick that runs on another thread, and the tick takes it.
    for (;;) {
        platform::TimerId id = 0;
        {
            std::lock_guard lock(timerLock_);
            id = std::exchange(progressTimer_, 0);
        }
        if (id == 0) break;
        platform::KillThreadTimer(id);
    }
}

// The timer goes first, as a late tick would set the progress flag again.
void HeadCleaning::AbandonProgress() {
    KillProgressTimer();
    library_.ClearPanelFlags(FlagCleanProgress);
    if (platform::Event* finished = library_.CleanFinishedEvent()) finished->Set();
}

// ---------------------------------------------------------------- ink fill

int HeadCleaning::InkFillBegin() {
    if (Busy()) {
        NoteRefusal("a head cleaning runs already");
        return 0;
    }
    CPicPrint& pic = library_.picPrint();
    library_.SetPanelFlags(FlagInkFill);
    HomeCarriageAndMotors(library_);
    const int type = CPrintParam().GetParamByIndex(K_QJ23_clean_mode);
    if (InkFillPumpCodes(type)) pic.SetPumpCode(0x22);
    if (InkFillPumpModes(type)) pic.SetPumpMode2();
    return 1;
}

int HeadCleaning::InkFillEnd() {
    CPicPrint& pic = library_.picPrint();
    const int type = CPrintParam().GetParamByIndex(K_QJ23_clean_mode);
    // This branch holds the caller for 4 seconds in all, the one below for 1.
    if (InkFillPumpCodes(type)) {
        pic.SetPumpCode(0x00);
        platform::SleepMs(1000);
        pic.SetPumpCode(0x11);
        platform::SleepMs(3000);
        pic.SetPumpCode(0x00);
    }
    if (InkFillPumpModes(type)) {
        pic.SetPumpMode3();
        platform::SleepMs(1000);
    }
    library_.ClearPanelFlags(FlagInkFill);
    // A 0 here means that the closing cleaning did not start; the fill itself is already over.
    return StartWithProgress();
}

int HeadCleaning::GetWaitTimeToFlash() {
    const int64_t minutes = CPrintParam().GetParamByIndex(K_wait_time_to_flash);
    // The product is 64-bit: 5 gives 3000, while 4,000,000 gives 2,400,000,000 and is cut to
    // 2,147,483,647. Negative values give 0.
    return static_cast<int>(std::clamp<int64_t>(minutes * 600, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace nexlio
