// CTransDataInfo: the print-pass engine. It owns the board's card control and the transfer stream, and
// runs one worker thread per job. The job thread hands it one command at a time through a one-entry
// slot (a pass, a carriage move or a paper step), each after the job's pass-done event; the worker
// pushes the pass's transfer buffers into the driver's window, moves the carriage over the pass, feeds
// the media, runs the maintenance actions that are due and sets the pass-done event.
//
// Threads: the job thread posts and fills transfer buffers; the worker executes; other threads reach
// the engine through DoMaintainFlags and the setters. `EngineLock` is held by the worker for a whole
// command with its maintenance actions and by every post; it comes after the job controller's locks and
// before the card control's and the board's.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "nexlio/core/card_control.h"
#include "nexlio/core/feed_grid.h"
#include "nexlio/core/maintain_flags.h"
#include "nexlio/param/print_param.h"
#include "nexlio/passdata/pass_plane_table.h"
#include "nexlio/passdata/trans_data.h"
#include "platform/sync.h"

namespace nexlio {

enum TransCmd : int32_t {
    TransCmdEmpty = 0,
    TransCmdPrintPass = 1,
    TransCmdMoveOnly = 2,
    TransCmdPaperStep = 3,
    TransCmdStop = 5,
};

inline constexpr int kTransferBuffersPerSet = 240;
inline constexpr size_t kTransferBufferBytes = 524288;  // one driver window
using TransferBufferSet = std::array<uint8_t*, kTransferBuffersPerSet>;

// The transfer stages of a pass (the engine's own and those of the transfer stream's writers).
enum TransferStage : int { TransferIdle = 0, TransferLeading = 6, TransferData = 7, TransferTrailing = 8 };

// The arguments of the relative carriage moves of DoMaintainFlags.
struct MaintainMoveParams {
    int jobOpen = 0;
    int steps = 0;
    int wait = 0;
};

// What the worker noticed that did not fail a pass.
struct EngineDiagnostics {
    int64_t droppedBuffers = 0;   // filled buffers the board never got because the carriage had stopped
    int64_t refusedOffers = 0;    // window requests the driver answered with no window
    int64_t negativeFeeds = 0;    // feeds that came out negative and were not sent
    int64_t windowsGivenUp = 0;   // passes abandoned after the window stayed refused
    int64_t passCountWrites = 0;  // pass counters written to the file-print record
};

class CTransDataInfo {
  public:
    static constexpr int kWorkerEnded = 15;
    // Buffers pushed before the carriage starts; the rest go while it moves.
    static constexpr int kBuffersBeforeMove = 18;
    // How long a refused window is offered again before the board counts as lost.
    static constexpr int64_t kWindowRefusalLimitMs = 5000;
    // A carriage that still reads busy this long after a pass move began is a board that no longer
    // answers: a pass never runs longer than a homing run over the whole travel, which is reported as
    // long only beyond 100 s.
    static constexpr int64_t kPassMoveLimitMs = 100000;
    // The longest one command may run on a board that answers: a pass within its move bound, the job's
    // first step with the most flash pulses taken (1000 of 400 ms) and the maintenance after it. A
    // waiter that sees no command end in this long gives the board up.
    static constexpr int64_t kCommandLimitMs = 600000;
    // Pauses whose length the record gives (pump work time, cleaning times) are cut to this.
    static constexpr int64_t kMaxRecordPauseMs = 60000;
    // The driver's transfer size: four windows.
    static constexpr int kTransferSize = 2097152;
    static_assert(kTransferSize / 4 == kTransferBufferBytes);

    // Builds the card control, which opens the device.
    explicit CTransDataInfo(BoardAccess& access = BoardAccess::Process());
    // Stops a worker that still runs.
    virtual ~CTransDataInfo();
    CTransDataInfo(const CTransDataInfo&) = delete;
    CTransDataInfo& operator=(const CTransDataInfo&) = delete;

    // --- Library load: the values the engine keeps between jobs (cleaning mode and times, speeds,
    // distances; the per-job ones are read again by InitTransInfo).
    void LoadPrintParam(const CPrintParam& param);

    // --- Job life.
    // InitTransInfo, the transfer stream's set-up, then the worker. 0, and no worker, when any fails.
    int StartTransThread(int headType, platform::Event* passDoneEvent, const CPrintParam& param,
                         int filePrint, int vertTest, int passCount, int setupArg);
    // 0 when the head type, head groups or pass count leave no nozzle rows for a media step, or no
    // pass-done event was given.
    int InitTransInfo(const CPrintParam& param, platform::Event* passDoneEvent, int filePrint, int vertTest,
                      int passCount, int setupArg);
    // Why the last set-up refused its job when the reason is the job's own (empty otherwise). Job thread.
    const std::string& StartRefusal() const { return startRefusal_; }
    int CreateTransThread();
    // Ends the worker and joins it: a command posted and not yet started is dropped (how a cancel stops
    // a pass), the one running finishes first. 1, also when no worker runs.
    int StopTransThread();
    // Releases the job after a failed start: board transfer reset, first step due again, the transfer
    // stream's job buffers freed.
    void AbortTransferJob();
    bool WorkerRunning() const { return workerRunning_.load(); }
    // Commands since the job's set-up that did not reach the media because the board was lost or given
    // up (a pass, a move or a paper step), and passes whose carriage stopped before all their data was sent.
    int CommandsFailed() const { return commandsFailed_.load(); }
    // A board of the register kind was found and its device is gone.
    bool BoardLost();
    // The board stopped answering: its device is closed, so that every wait on it ends, and the job's
    // commands fail from here on. `why` goes to standard error.
    void GiveUpBoard(const char* why);
    // Cuts short the pauses of the running command and of those after it (a cancel); the next job's
    // set-up allows them again.
    void CutPauses() { pausesCut_ = true; }

    // --- Commands, each after the job's pass-done event. 0 when no worker takes commands. A post that
    // finds the slot still holding a command waits until the worker has taken it off.
    // `passTable` null or `dataWidth` 0: a carriage move over the pass without data. `feed` is in
    // nozzle rows; `feedExtraLines` the raster lines of the feed beyond them (fewer than the divisor).
    int PostPrintPass(int start, int window, int direction, int feed, const PassPlaneTable* passTable,
                      int dataWidth, int flashColumn, int feedExtraLines = 0);
    // With keepRunning 0 the worker ends after the move.
    int PostMoveOnly(int direction, int steps, int keepRunning);
    int PostPaperStep(int mediaDirection, int feed, int feedExtraLines = 0);

    // --- Transfer buffers (job thread).
    // The set the next pass is pushed from and how many of its buffers are filled (0 to 240; a count
    // outside that is refused and leaves the pass with no data).
    int SetTransferBuffers(const TransferBufferSet& set, int count);
    // Converts a whole pass into buffers of `set` from *indexInOut on, one after the other, until the
    // pass is complete (or stopIndex, when not -1, is reached, or no board is present). 0 when the pass
    // needs more buffers than the set has (a buffer missing from the set counts as its end).
    int FillPassBuffers(const TransferBufferSet& set, int phase, const PassPlaneTable* passTable,
                        int dataWidth, int columnOffset, int* indexInOut, int stopIndex, int* doneInOut,
                        int* stateInOut, int passNumber, int xMultiplier, int subPosition);
    // One buffer: 1 when the pass is complete.
    int FillPassBuffer(uint8_t* buffer, int size, int* stateInOut, int* columnInOut, int phase,
                       int columnOffset, const PassPlaneTable* passTable, int dataWidth, int passNumber,
                       int xMultiplier, int subPosition);

    // --- Maintenance.
    // Runs the actions of the word's bits in their one order; each bit whose action succeeds is
    // cleared. Takes EngineLock, so it waits for a command that runs. Returns 1.
    int DoMaintainFlags(uint32_t& word, const MaintainMoveParams& params = {});
    uint32_t GetAutoMaintainFlags() const;
    int ResetCarriage(int full);
    // The flash of a job's first print pass, then back from the flash point: the job controller's
    // resume runs it.
    int FlashAndReturn();
    // The carriage travel in carriage units from the encoder: the far end less a margin of 30 units;
    // pulses and steps of a move over it from home.
    int MeasureCarriage(int* pulses, int* steps);
    // The carriage self-test, a move over the travel and back: 1 when the encoder went the travel in the
    // record's units and the steps a unit agree with the record (code 0; 4 or 8 when the way back did
    // not end where it began), else 0 with the code (5: the travel, 14: the steps a unit).
    int TestCarriage(int* code);

    // --- Job values from the job controller.
    void SetStartDisplacement(int steps);
    void SetColorBits(int bits);
    void SetResolutionType(int code);  // feed scale 1, 2, 4, 4/3, 8, 16 for codes 0 to 5
    void SetPrintMode(int mode) { printMode_ = mode; }
    void SetPassMode(int mode) { passMode_ = mode; }
    void SetDpiDivisor(int divisor) { dpiDivisor_ = divisor; }
    void SetAddedMediaSteps(int steps) { addedMediaSteps_ = steps; }
    void SetSubPosition(int position) { subPosition_ = position; }
    void SetFlashOffset(int offset) { flashOffset_ = offset; }
    void SetWindowPositions(int start, int end);
    void SetLampWindows(int start1, int end1, int start2, int end2);
    void SetPassTouchRows(int rows) { passTouchRows_ = rows; }
    void SetFlashPointDistance(int steps) { flashPointDistance_ = steps; }
    void SetMachineTotalSteps(int steps);
    // Board steps a carriage unit (`step_to_mulse`): the card control's moves take it at once.
    void SetStepScale(float scale) {
        stepScale_ = scale;
        card_.SetStepsPerUnit(scale);
    }
    void SetFlashFreqNormal(int value) { flashFreqNormal_ = value; }
    void SetVertAdjustChange(int value) { vertAdjustChange_ = value; }
    void SetFeedSuppressed(bool on) { feedSuppressed_ = on; }
    int SetSpeedUpSteps(int steps) { return card_.SetSpeedUpSteps(steps); }
    // The resume skip of the next job: its first `passCount` posts only count. Kept until that job
    // ends.
    void SetResumeValues(int resume, int passCount);
    void ClearMediaPosition() { mediaPosition_ = 0; }

    // --- Observers.
    int Position() const { return position_.load(); }
    int RelativeOffset() const { return relativeOffset_.load(); }
    int CurrentStation() const { return static_cast<int>(currentStation_.load()); }
    int64_t MediaPosition() const { return mediaPosition_.load(); }
    int64_t FeedTotal() const { return feedTotal_.load(); }
    int LastFeedSteps() const { return lastFeedSteps_.load(); }
    int PassesPosted() const { return passesPosted_.load(); }
    int PassesExecuted() const { return passesExecuted_.load(); }
    int PassesPrinted() const { return passesPrinted_.load(); }
    float RowStep() const { return rowStep_.load(); }
    float FeedScale() const { return feedScale_.load(); }
    int HeadGroupCode() const { return headGroupCode_.load(); }
    int VertAdjustChange() const { return vertAdjustChange_.load(); }
    int PrintMode() const { return printMode_.load(); }
    int PassMode() const { return passMode_.load(); }
    int DpiDivisor() const { return dpiDivisor_.load(); }
    int AddedMediaSteps() const { return addedMediaSteps_.load(); }
    int SubPosition() const { return subPosition_.load(); }
    int FlashOffset() const { return flashOffset_.load(); }
    int WindowStart() const { return windowStart_.load(); }
    int WindowEnd() const { return windowEnd_.load(); }
    int LampWindow(int i) const { return i >= 0 && i < 4 ? lampWindows_[i].load() : 0; }  // start1, end1, ...
    int FlashFreqNormal() const { return flashFreqNormal_.load(); }
    int CleanPositionA() const { return cleanPositionA_.load(); }
    int CleanPositionB() const { return cleanPositionB_.load(); }
    EngineDiagnostics Diagnostics() const;
    int32_t PendingMaintainFlags() const { return static_cast<int32_t>(maintainFlags_.load()); }

    // --- The members the job controller's one-line board operations go through.
    CCardControl& CardControl() { return card_; }
    CTransData& TransData() { return transData_; }

  private:
    void LoadJobParams(const CPrintParam& param);
    int StartWorker();  // lifeLock_ held
    void TransThreadLoop();
    void SignalPassDone();
    bool TakesCommands() const;
    // `prints`: a pass with data, which the resume skip counts for the feed spread.
    template <typename Fill>
    int Post(bool counted, bool prints, int skippedEnd, Fill fill);
    void ClearPassCommand();
    int EndPositionOf(int start, int window, int width) const;
    bool ResumeSkip(bool prints, int endPosition);
    // The index of the next printed pass in the whole job, whose interleave phase the feeds follow: the
    // passes printed and those with data that a resume skipped, so a resumed job feeds as the whole job
    // did.
    int64_t FeedPassIndex() const { return int64_t{passesPrinted_.load()} + passesSkipped_.load(); }
    // The job's first pass or paper step: the media stands where the next pass prints.
    void AnchorFeedGrid();
    // The media steps (the head type's feed multiplier taken in) that bring the next pass under the
    // heads, `rows` nozzle rows and `extraLines` raster lines further on.
    int64_t FeedToNextPass(int64_t rows, int64_t extraLines);

    // Commands (worker, EngineLock held).
    int DoTransCommand(int code);
    int PrintPass();
    int MoveOnly();
    int PaperStep();
    int PrintPassMove();
    int FeedPaperForPass(int lines);
    void FirstStepSequence(bool paperStep, int feed);
    // Out to the flash point, the pumps, the pulses of output 0x08, the pumps again; the carriage stays
    // at the flash point. `paperStep`: the shorter variant of a first paper step.
    void FlashAtFlashPoint(bool paperStep);
    void MediaPreFeed();
    void MoveBackFromPark();
    void BeginPassOnBoard();
    // Pushes buffers up to `limit` pushed (refused ones again, within the bound). False when the window
    // stayed refused: the board then counts as lost.
    bool PushBuffers(int limit);
    enum class Offer { Taken, Refused, Failed };
    Offer OfferNextBuffer();
    void SendMediaSteps(int direction, int64_t steps);
    // A pause of the worker's sequences: false when it was cut short by a stop or a cancel.
    bool Pause(int64_t ms);
    void SavePassCount();

    // Maintenance actions (EngineLock held); each returns whether its bit may be cleared.
    bool RunMaintainAction(uint32_t bit, const MaintainMoveParams& params);
    bool OneSizeReturn();
    bool Flash();
    bool FlashPoint();
    bool MoveBy(const MaintainMoveParams& params);
    bool MoveBack();
    bool HeadGroup(uint32_t station);
    bool Clean();
    bool StopEngine();
    bool ToFarEnd();
    bool ToHome();
    // A jog's target kept between home and MachineTotalSteps.
    int64_t WithinTravel(int64_t target) const;
    bool JogRight();
    bool JogLeft();
    bool MediaDown();
    bool MediaUp();
    bool JogStop();
    int PrintAreaStart(const CPrintParam& param) const;

    // The board operations the engine uses, in one place.
    int CardWait();
    // The same wait without the carriage correction: for the measurements of the record's own units.
    int CardWaitUncorrected();
    // Until the media motor stands.
    int CardWaitMedia();
    int CardMove(int direction, int speed, int64_t steps);
    int CardMoveUntracked(int direction, int speed, int64_t steps);
    int CardHome(int speed);
    int CardMedia(int direction, int speed, int64_t steps);
    int CardPump(int code);
    int CardPumpLowPair(int flag);
    int CardPumpLowOff();
    int CardPumpHighPair(int flag);
    int CardOutput08(int on);
    int CardPassBegin();
    int CardResetTransfer();
    int CardWaitTransferReady();
    int CardIsCarriageBusy();
    int CardPulseCount();
    int CardStepCount();
    int CardSettledStepCount();
    int CardHomeSensor();
    int CardCounterReset();
    int CardStopCarriage();
    int CardLoadSprayParam();
    int CardCheckTemperatures();
    int CardVertPosition();
    bool CardPresent();
    bool CardLost();
    void CardGiveUp();
    int MaintainSpeed() const;

    CCardControl card_;
    CTransData transData_;

    // Slot, worker and job.
    mutable platform::RecursiveLock engineLock_;  // EngineLock
    std::mutex lifeLock_;                         // start and stop of the worker
    platform::Event commandPosted_{platform::EventReset::Auto};
    platform::Event exitEvent_{platform::EventReset::Auto};
    platform::Event slotEmptied_{platform::EventReset::Manual};
    platform::Thread worker_;
    std::atomic<int32_t> transCmd_{TransCmdEmpty};
    std::atomic<int> state_{kWorkerEnded};
    std::atomic<uint32_t> maintainFlags_{0};
    std::atomic<bool> workerRunning_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> pausesCut_{false};
    std::atomic<int> commandsFailed_{0};
    std::atomic<platform::Event*> passDone_{nullptr};

    // The pass command.
    PassPlaneTable passTable_{};
    int start_ = 0;
    int window_ = 0;
    int direction_ = 0;
    int dataWidth_ = 0;
    int flashColumn_ = 0;
    int feed_ = 0;
    int feedExtraLines_ = 0;
    int mediaDirection_ = 1;
    std::atomic<int> endPosition_{0};

    // Transfer buffers.
    TransferBufferSet buffers_{};
    int buffersFilled_ = 0;
    int buffersPushed_ = 0;
    int transferStage_ = TransferIdle;

    // Counters.
    std::atomic<int> passesPosted_{0};
    std::atomic<int> passesExecuted_{0};
    std::atomic<int> passesPrinted_{0};
    std::atomic<int> passesSkipped_{0};  // passes with data that the resume skip counted
    std::atomic<int> resume_{0};
    std::atomic<int> resumePassCount_{0};

    // Job values.
    std::atomic<int> position_{0};
    std::atomic<int> relativeOffset_{0};
    std::atomic<uint32_t> currentStation_{0};
    std::atomic<bool> jogMoved_{false};
    std::atomic<float> rowStep_{0.0f};
    std::atomic<float> feedScale_{1.0f};
    float speedFactor_ = 1.0f;
    std::atomic<int> cleanPositionA_{0};
    std::atomic<int> cleanPositionB_{0};
    int filePrint_ = 0;
    int vertTest_ = 0;
    int passCount_ = 1;
    int setupArg_ = 0;
    int headType_ = 0;
    std::atomic<int> headGroupCode_{1};
    bool firstStepDue_ = true;
    bool preFeedDone_ = false;
    FeedGrid feedGrid_;
    bool parked_ = false;
    int parkSteps_ = 0;
    int64_t startValue_ = 0;
    std::atomic<int> startDisplacement_{0};
    std::atomic<int> colorBits_{1};
    std::atomic<int> printMode_{0};
    std::atomic<int> passMode_{0};
    std::atomic<int> dpiDivisor_{1};
    std::atomic<int> addedMediaSteps_{0};
    std::atomic<int> subPosition_{0};
    std::atomic<int> flashOffset_{0};
    std::atomic<int> windowStart_{0};
    std::atomic<int> windowEnd_{0};
    std::array<std::atomic<int>, 4> lampWindows_{};
    std::atomic<int> passTouchRows_{0};
    std::atomic<int> flashPointDistance_{0};
    std::atomic<int> machineTotalSteps_{0};
    std::atomic<float> stepScale_{4.0f};
    std::atomic<int> flashFreqNormal_{0};
    std::atomic<int> vertAdjustChange_{0};
    std::atomic<bool> feedSuppressed_{false};
    std::atomic<int64_t> mediaPosition_{0};
    std::atomic<int64_t> feedTotal_{0};
    std::atomic<int> lastFeedSteps_{0};

    // Values copied from the record.
    struct Params {
        int flashGush = 0, printClear = 0, printClearLines = 0, flashGushLines = 1;
        ClearDistances clear{};
        int flashFreqNormal = 0, flashFreqClear = 0, flashFreqTime = 0, finishOnceFlashTimes = 0;
        int uvMode = 0, pumpWorkTime = 0, pumpWorkOverTime = 0;
        int carriageSpeed = 0, vertSpeed = 0, clearMotorSpeed = 0, clearSuckNum = 0;
        int oneSizePrint = 0, oneSizePrintDirection = 0, clearPrintHeadDirection = 0;
        int horzToZeroSpeed = 0, vertToZeroSpeed = 0, vertBeginLength = 0, vertPosToHeadDistance = 0;
        int horzZeroPos = 0, vertZeroPos = 0, singlePrintSpeed = 0;
        int beginVertMove = 0, vertBeginMoveDistance = 0, basePointDistance = 0, machineFactory = 0;
        int cleanMode = 0;
        CleanTimes cleanTimes{};
    } params_;

    // Diagnostics.
    std::atomic<int64_t> droppedBuffers_{0};
    std::atomic<int64_t> refusedOffers_{0};
    std::atomic<int64_t> negativeFeeds_{0};
    std::atomic<int64_t> windowsGivenUp_{0};
    std::atomic<int64_t> passCountWrites_{0};

    std::string startRefusal_;  // job thread
};

CTransDataInfo* CreateTransDataInfo();
void DeleteTransDataInfo(CTransDataInfo* engine);

}  // namespace nexlio
