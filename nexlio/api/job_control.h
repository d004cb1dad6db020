// JobControl: the host-stream variants of the job exports (`BeginPrint_TAVRIS`, `SendALine_TAVRIS`,
// `EndPrint_TAVRIS`) and the pause, resume and cancel that the host calls from its user-interface
// thread. The stream variants run on the job thread around the plain job exports: the vertical
// calibration run before the job, the delay ring of the channel rows and the cut-mark lines at its start.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "nexlio/api/host_stream.h"
#include "nexlio/api/print_job.h"

namespace nexlio {

class Library;

// Why the last BeginPrint_TAVRIS refused its job.
enum class StreamBeginRefusal {
    None,
    JobOpen,     // a job runs: its ring and its media stay as they are
    Layout,      // the channel layout or the ring (HostStreamRefusal says which)
    BeginPrint,  // the plain begin refused (PrintJob::LastRefusal says why)
    MarkLine,    // a cut-mark line was refused; the job was ended
};

class JobControl {
  public:
    explicit JobControl(Library& library);
    JobControl(const JobControl&) = delete;
    JobControl& operator=(const JobControl&) = delete;

    // --- the job thread
    int BeginPrintTavris(const BeginPrintArgs& args);
    // `line` holds C colour rows of lineBytes / C bytes; disabled channels are zeroed in it.
    int SendALineTavris(uint8_t* line, int lineBytes);
    int EndPrintTavris(int cancel, int noFlush);

    // --- the user-interface thread
    int PausePrint();
    int ResumePrint();
    int CancelPrint();
    int SetUsbDeviceNoReset();

    // Marks the calling thread as the one that sends the job's lines while it pauses its own job (the
    // library's file prints): its pause does not wait for the band emitter.
    class InThreadPause {
      public:
        InThreadPause();
        ~InThreadPause();
        InThreadPause(const InThreadPause&) = delete;
        InThreadPause& operator=(const InThreadPause&) = delete;
    };

    // The job length in rows that the vertical calibration run feeds: lines / (Y / 360) + 360, for head
    // type 23 lines / (Y / 180) + 180; a quotient of 0 (below 360 or 180 dpi) counts as 1.
    static int64_t JobRows(int headType, int64_t lines, int yDpi);

    StreamBeginRefusal LastRefusal() const { return lastRefusal_.load(); }
    HostStreamRefusal LastLayoutRefusal() const { return lastLayoutRefusal_.load(); }
    HostStream& Stream() { return stream_; }
    // The job length in rows and the media steps of the last vertical calibration run (0: none ran).
    int64_t LastJobRows() const { return lastJobRows_.load(); }
    int64_t LastCalibrationSteps() const { return lastCalibrationSteps_.load(); }

  private:
    int RefuseBegin(StreamBeginRefusal why);
    void CalibrateFeed(CPrintParam& param, int64_t jobRows);
    int WaitMedia();
    int SendMarkLines(int markLines);
    // `JobPausedFlag` and bit 0x40 from whether the job controller holds the job paused.
    void SyncPauseState();

    Library& library_;
    HostStream stream_;
    std::mutex pauseStateLock_;
    std::atomic<StreamBeginRefusal> lastRefusal_{StreamBeginRefusal::None};
    std::atomic<HostStreamRefusal> lastLayoutRefusal_{HostStreamRefusal::None};
    std::atomic<int64_t> lastJobRows_{0};
    std::atomic<int64_t> lastCalibrationSteps_{0};
};

}  // namespace nexlio
