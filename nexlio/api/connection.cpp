#include "nexlio/api/connection.h"

#include "nexlio/api/cleaning.h"
#include "nexlio/api/device_ops.h"
#include "nexlio/api/heater_poll.h"
#include "nexlio/api/job_control.h"
#include "nexlio/api/library.h"
#include "nexlio/api/print_job.h"
#include "nexlio/param/print_param.h"
#include "platform/clock.h"
#include "platform/message_box.h"

namespace nexlio {

namespace {

// Clears a flag when the scope ends, however it ends.
class FlagScope {
  public:
    explicit FlagScope(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    std::atomic<bool>& flag_;
};

// A print job or a cutter job is open (the cutter's flag in the job globals or in the second state word).
bool PrintOrCutterJobOpen(Library& library) {
    const JobGlobals& g = library.globals();
    return g.jobPrinting.load() != 0 || g.cutterJobOpen.load() != 0 ||
           library.TestPanelFlag(uint32_t{FlagExtraInForce} | ExtraCutterJob);
}

}  // namespace

DeviceConnection::DeviceConnection(Library& library) : library_(library) {}

bool DeviceConnection::CarriageInUse() const {
    HeadCleaning& cleaning = library_.cleaning();
    return PrintOrCutterJobOpen(library_) || cleaning.Running() || cleaning.ProgressPending();
}

int DeviceConnection::Check(bool& full) {
    const uint32_t state = library_.words().Current();
    full = state == 0 || state == FlagNotConnected;
    CPicPrint& pic = library_.picPrint();
    return full ? pic.ConnectStep() : pic.IsConnected();
}

int DeviceConnection::Lost() {
    JobGlobals& g = library_.globals();
    // The box's own event loop may call again: the exchange lets one report through.
    if (PrintOrCutterJobOpen(library_) && g.deviceLossReporting.exchange(1) == 0) {
        g.deviceConnected = 0;
        platform::ShowMessage(kLossText, "ERROR");
        if (g.jobPrinting.load()) library_.jobControl().CancelPrint();
        if (g.cutterJobOpen.load()) {
            CancelCutterJob(library_);
            g.cutterJobLost = 1;
        }
        g.deviceLossReporting = 0;
    }
    g.deviceConnected = 0;
    library_.heaterPoll().SetOn(false);
    library_.SetPanelFlags(FlagNotConnected);
    return 0;
}

int DeviceConnection::AdjustUsbDeviceIn() {
    JobGlobals& g = library_.globals();
    if (g.deviceLossReporting.load() || connecting_.load()) return 0;
    if (CarriageInUse() && !g.deviceConnected.load()) return 0;
    bool full = false;
    const int result = Check(full);
    if (!result) return Lost();

    if (!g.deviceConnected.load()) {
        FlagScope connecting(connecting_);
        // The two checks more, 100 ms apart when the full step is used.
        for (int i = 0; i < 2; ++i) {
            if (full) platform::SleepMs(kRecheckPauseMs);
            if (!Check(full)) return Lost();
        }
        CPicPrint& pic = library_.picPrint();
        g.deviceConnected = 1;
        g.connectHandshakeDone = 0;
        library_.ResetCurrentFlag(FlagNotConnected);
        ReadHeaterTemps(pic, library_.panel());
        platform::Event* finished = library_.CleanFinishedEvent();
        if (finished) finished->Reset();

        const int64_t homingStart = platform::NowMs();
        pic.ResetMotorsToZero(0, 0);
        const int64_t homingMs = platform::NowMs() - homingStart;
        pic.ResetVertMotorToZero();

        SwitchHeatersOn(library_);
        SwitchFanOn(library_);
        // distance_carriage_paper from base_point_distance, saved, and the display's positions: as after
        // a job.
        library_.job().UpdateRecordAfterJob();

        if (homingMs <= kSlowHomingMs) {
            if (finished) finished->Set();
        } else if (!library_.cleaning().StartWithProgress() && finished) {
            // No cleaning came: the printer does not wait for one.
            finished->Set();
        }
    }

    if (!g.connectHandshakeDone.load()) {
        platform::Event* finished = library_.CleanFinishedEvent();
        if (!finished || !finished->Wait(1)) return 0;
        g.connectHandshakeDone = 1;
    }
    library_.ClearPanelFlags(FlagNotConnected);
    return result;
}

}  // namespace nexlio
