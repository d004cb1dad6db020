// The print-job exports' work: the set-up calls that store a job's values, the begin that starts the
// job in the job controller, the line intake that splits each raster line into the line store's planes,
// and the end. Set-up, begin and lines come from one job thread; the end holds JobLock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "nexlio/api/plane_split.h"
#include "nexlio/core/prn_reader.h"
#include "nexlio/passdata/pic_line_data.h"

namespace nexlio {

class CPrintParam;
class Library;

struct BeginPrintArgs {
    int filePrint = 0;
    int vertTest = 0;
    int setupArg = 0;
    // Ink percentages of channels 5 down to 0 (pct1 is channel 5).
    std::array<int, 6> percent{100, 100, 100, 100, 100, 100};
    int mirror = 0;
    int keepRightBlank = 0;
    // The output rows the job fills with ink (bit r: row r), those its channel layout fills for a
    // host-stream job; -1 for a job of the plain line export, whose rows show only in its lines.
    int outputRows = -1;
};

// Why the last BeginPrint refused its job.
enum class BeginPrintRefusal {
    None,
    JobOpen,        // a job is open already
    NoPageWidth,    // no page width was set
    NoChannels,     // the channel-enable mask keeps none of the job's colour channels
    HeadNotServed,  // the head type has no packer for its group mask and pixel depth (or none at all)
    RowsNotSent,    // the head type's packer does not send every output row the job fills
    PassCount,      // pass_num is not above 0: the ink thinning has no steps
    ColorBits,      // no line split for these bits per pixel
    NoMemory,       // the job's line buffer could not be had
    MediaEdges,     // the media edges could not be measured
    JobController,  // the job controller refused the job
};

class PrintJob : public PrintJobSetup {
  public:
    // The widest page a job may have, in pixels.
    static constexpr int kMaxPageWidth = 1 << 22;

    explicit PrintJob(Library& library);
    ~PrintJob() override;
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // --- set-up
    int SetEpsonVsdMode(int mode);
    int SetPrintColor(int colours) override;
    int SetColorBits(int bits) override;
    int SetPrintDpi(int xDpi, int yDpi) override;
    int SetPageSize(int width, int lines) override;
    // channel 0 to 3 for SetSpotColor1Setting to SetSpotColor4Setting.
    int SetSpotColorSetting(int channel, int setting);
    int SetEpsonPrintMode(int mode);
    int SetPrint4PassMode(int mode, int value);
    int SetShuangAdjustPrint(int on);
    int SetJobStartValues(int resume, int passCount);
    int SetDpiDivisor(int divisor);

    // --- the job
    int BeginPrint(const BeginPrintArgs& args);
    int SendALine(const uint8_t* line, int lineBytes);
    // 1 only for a job that ended whole: 0 when it lost passes or bands (its board was lost, a band
    // failed), also when a cancel ended such a job before this end came.
    int EndPrint(int cancel, int noFlush);
    // A cancel ended a job that had lost passes: the host's end, which finds no job, reports it.
    void NoteLossOfCancelledJob() { lossUnreported_ = true; }
    // After a job's end: a board that was lost marks the printer not connected.
    void MarkLostBoard();

    BeginPrintRefusal LastRefusal() const { return lastRefusal_; }
    // The slot the next line goes into; null when no job takes lines.
    PicLineSlot* CurrentSlot();
    const PlaneSplitTables& SplitTables() const { return split_; }
    // The record and the panel's positions after a job, or after an end without a job (and when the
    // printer comes into service).
    void UpdateRecordAfterJob();
    // A job that will not print (refused at its set-up or begin) or has ended leaves no resolution scale
    // behind: the jogs, cleanings and other moves between jobs run in carriage units. Leaves the scale
    // of a job that is open, or being ended, alone.
    void DropJobResolution();

  private:
    // Notes why for the export's report and keeps it as the last refusal.
    int Refuse(BeginPrintRefusal why, const std::string& detail = {});
    // A set-up call's refusal: the job will not begin.
    int RefuseSetUp(const std::string& why);
    // The record's ConfigFreqNum back to the value it held before the job's begin, if one was kept.
    void RestoreConfigFreq(CPrintParam& param);
    void FreeJobBuffers();

    Library& library_;
    BeginPrintRefusal lastRefusal_ = BeginPrintRefusal::None;

    // The job's line intake: the slot to fill, the split tables and the job's line buffer. The lock is
    // never held while the job controller runs.
    std::mutex intakeLock_;
    PicLineSlot* slot_ = nullptr;
    PlaneSplitTables split_;
    std::unique_ptr<uint8_t[]> rowBuffer_;
    int64_t rowBytes_ = 0;  // W / 8: the bytes of one channel row in the line store
    int jobWidth_ = 0;      // W of the running job
    uint8_t sentPlanes_ = 0;  // the planes of a pass that the job's packer sends (bit i: plane i)
    std::string unsentRowsOf_;  // "head type T with group_heads_open G", for a line's refusal
    std::atomic<bool> inkLost_{false};  // a line held ink that no head gets: the job does not succeed
    int machineFactory_ = 0;
    std::optional<int> keptConfigFreq_;
    std::atomic<bool> lossUnreported_{false};
};

}  // namespace nexlio
