// The engineer's long actions, each on a worker thread of its own kind: head cleaning (its progress on
// the calling thread's library timers), the automatic cut, the automatic test paper and the adjustment
// prints with their row in the job list. The three that move the carriage or print share one busy flag,
// taken atomically, so that only one of them runs; a cleaning runs one at a time beside them. The job
// server takes the same flag for each network job. Workers never wait for the user-interface thread
// (the job list only posts its change), and Shutdown cancels a running print and joins every worker
// within a bound.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/sync.h"
#include "zelvane/nexlio_calls/nexlio_calls.h"
#include "zelvane/server/job_list_model.h"

namespace zelvane {

// The print mode every picture is printed with, given to the bidirectional picture too.
inline constexpr int kAdjustPictureMode = 2;

class EngineerFunctions {
  public:
    // Row identities of the adjustment prints: above any a network job gets.
    static constexpr uint64_t kRowIdBase = uint64_t{1} << 62;

    EngineerFunctions(NexlioCalls& nexlio, JobListModel& rows);
    ~EngineerFunctions();
    EngineerFunctions(const EngineerFunctions&) = delete;
    EngineerFunctions& operator=(const EngineerFunctions&) = delete;

    // Whether `command` is one of the worker commands here; whether the library has the export of an
    // engineer command (these and the keyword and calibration dialogs).
    static bool Handles(int command);
    bool Available(int command);

    // The commands, from the user-interface thread; true when a worker was started.
    bool Command(int command);
    bool PrintheadClean();
    bool AutoCutPaper();
    bool AutoTestPaper();
    bool AdjustPrint(int command);

    // The shared flag of the carriage and print actions (the calibrations take it too while they
    // measure). TryClaim is true when it was free and is now taken.
    bool TryClaim();
    void Release();

    // A worker action, a measurement, a network job or a cleaning runs.
    bool Busy() const { return busy_.load() || cleaning_.load(); }
    // An action of its own runs (a worker or a cleaning); a network job's claim does not count. From the
    // user-interface thread.
    bool ActionRunning() const { return cleaning_.load() || (workThread_ && workThread_->Running()); }
    // The job server's claim for a network job: refused while a cleaning or an action of the flag runs;
    // taken, it keeps the engineer's actions out until released.
    bool ClaimForNetworkJob() { return !cleaning_.load() && TryClaim(); }
    bool cleaning() const { return cleaning_.load(); }

    // The row label of an adjustment print.
    static const char* RowLabel(int command);

    // Refuses new actions, cancels a running print (again every 100 ms, as it may not have begun yet)
    // and joins the workers, at most `timeoutMs` of clock time in all. True when none is left running;
    // false leaves the rest to a later call (the program then ends without waiting for them).
    bool Shutdown(int64_t timeoutMs);

  private:
    bool StartWork(std::function<void()> body);
    int CallPicture(int command);

    NexlioCalls& nexlio_;
    JobListModel& rows_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> cleaning_{false};
    std::atomic<bool> printing_{false};
    std::atomic<bool> stopping_{false};
    // One still running when this object goes is given up rather than waited for.
    std::unique_ptr<platform::Thread> cleanThread_;
    std::unique_ptr<platform::Thread> workThread_;
    uint64_t nextRowId_ = kRowIdBase;
};

}  // namespace zelvane
