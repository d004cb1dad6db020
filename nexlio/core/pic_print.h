// CPicPrint: the print job controller. It owns the line store, the pass builder, the print-pass engine
// and the two sets of transfer buffers; it carries a job from its begin through the intake of raster
// lines and the emission of each band as a pass, pauses, resumes, ends and cancels it, and is the one
// door through which the device operations reach the printer.
//
// Threads: the job thread begins the job, sends its lines and ends it; the user-interface thread pauses,
// resumes and cancels it and runs the motion commands; the engine's worker executes the posted passes.
// Locks, in the order they are taken: JobLock, the pause state, PassLock, then the engine's and the
// board's locks. DeviceCommandLock and ConnectLock come before any engine or board lock; a motion
// command that pauses a job takes JobLock before DeviceCommandLock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nexlio/core/cut_mark_file.h"
#include "nexlio/core/cutter_plan.h"
#include "nexlio/core/raster_file_header.h"
#include "nexlio/core/trans_data_info.h"
#include "nexlio/param/print_param.h"
#include "nexlio/passdata/pic_line_data.h"
#include "nexlio/passdata/send_data.h"
#include "platform/page_memory.h"
#include "platform/sync.h"

namespace nexlio {

class BoardAccess;
class CCardControl;

// The bits of `JobFlags`.
enum JobFlag : uint32_t {
    JobPaused = 0x1,
    JobCancelRequested = 0x2,
    JobBandRunning = 0x4,
    JobBlankRun = 0x8,
    JobPassLockMade = 0x10,
    JobFinalMove = 0x20,
    JobOpen = 0x40,
    JobParkedAway = 0x80,
    JobJogRunning = 0x100,
    JobEnding = 0x200,
    JobCleanParked = 0x800,
    JobCancelSeen = 0x1000,
    JobPlotter = 0x2000,
};

// Why the last BeginPrintJob refused its job.
enum class BeginRefusal {
    None,
    NoBuffers,           // the transfer buffers could not all be allocated at load
    JobRunning,          // a job is open already
    BadJob,              // width, pass count or divisor that no job can have
    MachineLength,       // the picture does not fit the carriage travel
    MediaWidth,          // the picture ends past the media's right edge
    PassBuilder,         // the pass builder refused the job
    LineStore,           // the line store could not be laid out
    PassSetup,           // no usable rows, or the engine's worker did not start
    TransferJob,         // the transfer stream refused the job
    CarriageStuck,       // the carriage did not leave the status flag 0x10
    StepCountUnsettled,  // two reads of the step counter never agreed
};

class CPicPrint {
  public:
    // Bounds of the loops at job begin and of the waits that another thread may fail to end.
    static constexpr int kStatusFlagMovesMax = 1000;  // 10-step moves away from the status flag 0x10
    static constexpr int kStepCountReadsMax = 100;    // reads of the step counter, 10 ms apart
    // The emitter reaches its next band within a pass; a pause waits this long for a job thread that is
    // not inside a band (the stream stalled or ended) and then parks without it.
    static constexpr int64_t kPauseIdleWaitMs = 5000;
    // A wait for the engine's pass-done that outlasts the longest command gives the board up (closes
    // it, so that the worker's board waits end) and ends when as long has passed again.
    static constexpr int64_t kPassWaitLimitMs = CTransDataInfo::kCommandLimitMs;

    struct Options {
        BoardAccess* access = nullptr;               // the board the engine opens; null: the process's
        int buffersPerSet = kTransferBuffersPerSet;  // tests may ask for fewer (1 to 240)
        int allocationLimit = -1;  // tests: how many buffers can be had before memory runs out (-1: all)
        int64_t pauseIdleWaitMs = kPauseIdleWaitMs;
        // Tests: runs at job begin between the start of the engine's worker and the transfer job.
        std::function<void()> beforeTransferJob;
    };

    CPicPrint();
    explicit CPicPrint(const Options& options);
    virtual ~CPicPrint();
    CPicPrint(const CPicPrint&) = delete;
    CPicPrint& operator=(const CPicPrint&) = delete;

    // ---------------------------------------------------------------- job set-up values
    // Stores the job's colour bits (0 counts as 1) and gives them to the engine and the pass builder.
    int SetColorBits(int bits);
    // The vertical dpi divisor of the job (values below 1 count as 1).
    void SetDpiDivisor(int divisor);
    // The resolution set-up of a job with X by Y dpi: horizontal multiplier, feed scale, the pass
    // builder's 360 mode and the packers' dpi mode; then the engine's resolution code, whose result it
    // returns.
    int SetupResolution(int x, int y);
    // Resolution code 0 to 5 to the engine and the job (feed scale 1, 2, 4, 4/3, 8, 16).
    int SetResolutionType(int code);
    int SetBoardPrintMode(int mode);
    int SetBoardPassMode(int mode, int zeroFlag);
    int SetShuangAdjustPrint(int on);
    // The resume flag and the count of passes to skip, for the controller and the engine.
    int SetJobStartValues(int resume, int passCount);

    // ---------------------------------------------------------------- job begin and line intake
    // The first free slot, or null when the job cannot start (LastBeginRefusal says why). A refused job
    // leaves no worker, no job events, no line store and no pass buffers.
    PicLineSlot* BeginPrintJob(int width, CPrintParam& param, int filePrint, int vertTest, int startMode,
                               int startA, int startB, int setupArg, int mirror, int keepRightBlank);
    int SetupPrintPass(const CPrintParam& param, int filePrint, int vertTest, int passCount, int setupArg);
    // The next free slot, or null once the job was cancelled, failed or is not open.
    PicLineSlot* SendLine();
    PicLineSlot* SendBlankLines(int n);
    PicLineSlot* SendBand(int feed, int rotate);
    // 1 when the previous pass is done (the event is reset); 0 on a cancel.
    int WaitPassDone();
    int WaitWhilePaused();
    // Writes the registration marks of row `index` into `row`; zeroes the row when the marks do not fit
    // or the files have no such row. Always 1.
    int InsertMarkLines(uint8_t* row, int length, int mode, int index);

    // ---------------------------------------------------------------- pause, resume, end, cancel
    int PausePrintJob(int inThread);
    // The job thread has sent its last line and goes on to end the job, which needs JobLock: a pause
    // that holds it and waits for the next band parks without one, since none comes before the end.
    void NoteStreamEnd() { streamAtEnd_ = true; }
    int ResumePrintJob();
    int EndPrintJob();
    int FlushLines(int extraFeed);
    int StopPrintJob(int cancel, int noWait);
    // A cancel is on its way (it waits for JobLock): the long pauses of an end that runs now are cut.
    void NoteCancelComing() { cancelComing_ = true; }
    // The job ended last lost passes or bands: a band failed, a command did not reach the media, or the
    // board was lost. Kept until the next job's begin.
    bool LastJobLostWork() const { return lastJobLostWork_.load(); }
    // A board of the register kind was found and is gone (it was unplugged, failed or was given up).
    bool BoardLost();
    int MoveCarriageBy(int direction, int steps);
    int ParkCarriage();
    int AutoCutPaper();
    void CloseJobEvents();

    // ---------------------------------------------------------------- motion and device commands
    int MotorCommand(int type);
    int ConnectStep();
    int ReadKeyState2(uint8_t& value);
    int GetKeyDown(uint8_t& key);
    int TestPrinterLength();
    int SetPrinterLength(int steps);
    int SetPrintHorzAddParam(int a);
    int GetMarkLineCount() const;
    int SetFeedScale(double scale);
    int SetEncoderScale(double scale);
    int SetEncoderCorrection(int on);

    // The one-line board methods.
    int GetEncoderCount(int32_t& count);
    // The carriage position from the encoder in carriage units (dots of 1/180 inch): what a measured
    // media edge or print start is kept in.
    int GetEncoderPosition(int32_t& units);
    int GetMulseCount(int32_t& count) { return GetEncoderCount(count); }
    int GetStepsCount(int32_t& count);
    int ReadBoardSwitches(uint8_t& value);
    int GetSwitchBit0(int& value);
    int GetBoardMachineLength(int& value);
    int GetBoardPicBeginPicEndChange(int& value);
    int GetBoardMachineVersion(int& value);
    int GetEpsonCoverDown(int& value);
    int GetEpsonPushPaperDown(int& value);
    int GetEpsonBeforePaperDown(int& value);
    int GetEpsonAfterPaperDown(int& value);
    int GetVertCount1(int32_t& count);
    int GetVertCount2(int32_t& count);
    int SetOutputBit10();
    int SetOutputBit20();
    int SetKnife(int on);
    int SetPumpCode(int code);  // 0x11, 0x22, 0x33 or 0
    int SetPumpMode2();
    int SetPumpMode3();
    int SetHeaterTemps(int front, int middle, int back);
    int GetHeaterTemps(int* values);  // three set points, then three measured temperatures
    int SetFanPower(int level);
    int SetPanelText(const char* text, int pause);
    int SaveConfigToBoard(int address, uint32_t value);
    int LoadConfigToBoard(int address, uint32_t& value);
    int GetUsbBasicParam(uint8_t* block);
    int SetUsbBasicParam(const uint8_t* block);
    int GetUsbBasicParamSeiko(uint8_t* block);
    int SetUsbBasicParamSeiko(const uint8_t* block);
    int MoveCarriage(int direction, int speed, int steps);
    int ProtectHeadMove(int direction, int speed, int steps);
    int MoveMediaMotor(int direction, int speed, int steps);
    int MoveMotorToClear2Pos();
    int WaitCarriageStop();
    // Waits until the media motor stands (the vertical counters read settled only then).
    int WaitMediaStop();
    int IsCarriageBusy();
    int GetCarriagePosition();
    int ResetMotorsToZero(int resetClean, int index);
    int ResetVertMotorToZero();
    int SetStepMotorAddStep(int steps);
    int SetPrintVertAddParam(int change);
    int ApplyHeadParam();
    int SetPrintHeadPressure_126();
    int TestPumpWork();
    int TestCleanWork();
    int TestHorzMotorMove(int* code);
    int GetPrinterType() const;
    int GetPrinterLength() const;
    int IsConnected();
    int GetInkState(int& state);
    int ResetInkState() { return 1; }
    int SetPump3() { return 1; }
    int SetHeadProtect() { return 1; }
    int SetXYMotorHold() { return 1; }
    // The vertical start position from the board's first vertical counter, kept and given in
    // `position`; a failed read changes neither.
    int SetBeginPrintPos(int32_t& position);

    // ---------------------------------------------------------------- for the exports and the cutter
    // Held by the job exports around pause, cancel and end.
    platform::RecursiveLock& JobLock() { return jobLock_; }
    // The job global that a motion command's park and return set and clear (owned by the library
    // state; by default a word of this object).
    void BindJobPausedFlag(std::atomic<int>* flag) { jobPausedFlag_ = flag ? flag : &ownJobPausedFlag_; }
    // The cut marks, as the cut-mark file load leaves them. A record whose header does not fit its data
    // is refused: the marks are then not loaded. True when they are.
    bool SetCutMarks(const CutMarkRecord& first, const CutMarkRecord& second);
    // Reads "KeziFlag_1.prn" and "KeziFlag_2.prn" from the data folder (at load, when the record's
    // Keziji_if_Add_Kezi_Flag is set). 1 when both were read; 0 leaves the marks off, and a file that
    // is there but malformed is reported on standard error.
    int LoadCutMarkFiles();
    void ClearCutMarks();
    bool CutMarksLoaded() const { return cutMarksLoaded_.load(); }

    // ---------------------------------------------------------------- cutting plotter
    // A cutting job: knife moves to absolute points in plotter units (1016 per inch), sent to the board's
    // cutter move queue with flow control. The job thread runs init, the knife moves and the end; pause,
    // resume and cancel come from another thread. Bounds of the cutter's waits, in clock time during which
    // the job is not paused (a paused board keeps its moves, so waits while paused end only at a resume or
    // a cancel):
    static constexpr int64_t kCutterRefusedLimitMs = 120000;  // a running board that takes no move
    static constexpr int64_t kCutterIdleLimitMs = 600000;     // moves still running (init, end, correction)
    static constexpr int64_t kCutterLeaveWaitMs = 5000;       // a cancel's wait for the job thread to leave
    static constexpr int kCutterCorrectionRepeats = 32;       // correction moves before one knife move
    static constexpr int kCutterMovesPerCheck = 16;           // moves sent per look at the full bit
    // The environment variable that names the move trace file; unset: no trace.
    static constexpr const char* kCutterTraceVariable = "NEXLIO_CUTTER_TRACE";

    // 1 when the job is open; 0 when a cutting or print job is open already, a setting cannot move the
    // knife, or the board failed (the job is then not open).
    int CutterInit(int ignoredA, int ignoredB);
    int CutterKnifeUp(int x, int y);
    int CutterKnifeDown(int x, int y);
    // Ends the job: the moves sent run, the knife goes up and back to where the job began (before the
    // origin move), and a print-and-cut's media is fed forward again. 0 without a job or when the board
    // failed; the job is closed in either case once it was open.
    int CutterEnd(int x, int y);
    // From another thread: the job thread sends no more and leaves its move, and the job ends as
    // CutterEnd ends it (a paused board is let run what it holds first). 1 when a job was cancelled.
    int CutterCancel();
    int SendCpPause();
    int SendCpResume();
    int SendCpBegin() { return 1; }
    int SendCPPrintAndCutFlag(int on);
    bool CutterJobIsOpen() const { return cutterOpen_.load(); }
    int CutterX() const { return cutterX_.load(); }
    int CutterY() const { return cutterY_.load(); }
    int CutterOriginX() const { return cutter_.originX; }
    int CutterOriginY() const { return cutter_.originY; }
    // Why the last init refused its job, or the last knife move was refused ("" when it was taken or the
    // board failed).
    std::string CutterRefusal() const {
        std::lock_guard lock(cutterRefusalLock_);
        return cutterRefusal_;
    }
    // The media fed back at the last init (and fed forward again at its end).
    int64_t CutterFedBack() const { return cutterFedBack_.load(); }
    // The fed-length counter: net media steps since the last print job began (the engine's feeds and
    // every other media move of this object).
    int64_t FedLength();
    // The mark height in plotter units that offsets every knife move while the marks are loaded.
    int CutMarkHeightUnits() const;
    // Tests: the feed correction's threshold in plotter units (the record has none: 0, no correction);
    // a negative value restores the record's.
    void SetCutterCorrectionThresholdUnits(double units) { cutterThresholdOverride_ = units; }
    void SetCutterLeaveWaitMs(int64_t ms) { cutterLeaveWaitMs_ = ms > 0 ? ms : kCutterLeaveWaitMs; }

    // ---------------------------------------------------------------- observers
    uint32_t JobFlags() const { return jobFlags_.load(); }
    bool TestJobFlag(uint32_t bits) const { return (jobFlags_.load() & bits) != 0; }
    bool JobEventsOpen() const { return jobEventsOpen_.load(); }
    // The engine has finished the last command posted (its actions after a pass included).
    bool PassDoneSignalled() const { return passDoneEvent_.IsSet(); }
    bool BuffersReady() const { return buffersReady_; }
    int BuffersPerSet() const { return buffersPerSet_; }
    const TransferBufferSet& TransferSetA() const { return setA_; }
    const TransferBufferSet& TransferSetB() const { return setB_; }
    BeginRefusal LastBeginRefusal() const { return lastRefusal_; }
    CTransDataInfo* Engine() { return engine_.get(); }
    CPicLineData& LineData() { return lineData_; }
    CSendData& SendData() { return sendData_; }
    int Displacement() const { return displacement_.load(); }
    int HomePosition() const { return homePosition_; }
    int StartPosition() const { return startPosition_; }
    int WindowEnd() const { return windowEnd_; }
    int HorizontalMultiplier() const { return xMultiplier_.load(); }
    int BoardPassMode() const { return boardPassMode_.load(); }
    int DpiDivisor() const { return dpiDivisor_.load(); }
    int ColorBits() const { return colorBits_.load(); }
    int ResolutionCode() const { return resolutionCode_.load(); }
    float FeedScaleFactor() const { return feedScaleFactor_.load(); }
    int BandCounter() const { return bandCounter_.load(); }
    int SideOffset() const { return sideOffset_.load(); }
    int CleanSidePosition() const { return cleanSidePosition_.load(); }
    int MachineLength() const { return machineLength_.load(); }
    int ParkDistance() const { return parkDistance_.load(); }
    int PassCount() const { return passCount_; }
    uint16_t MarkWiden(uint8_t value) const { return markWidenTable_[value]; }
    int HorzAdjust() const { return horzAdjust_.load(); }
    int ExtraColumns() const { return extraColumns_; }
    // Posts to the engine by band emission and flush (passes and paper steps).
    int BandsPosted() const { return bandsPosted_.load(); }
    // The sub-position and the buffer set (0: A, 1: B) of the last band with data.
    int LastSubPosition() const { return lastSubPosition_.load(); }
    int LastTransferSet() const { return lastTransferSet_.load(); }

  private:
    class IntakeScope;
    friend class IntakeScope;
    class EngineWaitBound;
    friend class EngineWaitBound;

    // Construction.
    void AllocateTransferBuffers(int perSet, int limit);
    void FreeTransferBuffers();
    // Gives the pages of both sets back to the system between jobs: wide passes fill up to 240 MB.
    void DiscardTransferPages();
    void BuildMarkWidenTable();
    CTransDataInfo& EnsureEngine();
    void LoadLoadTimeValues(const CPrintParam& param);

    // Job flags.
    uint32_t SetFlags(uint32_t bits) { return jobFlags_.fetch_or(bits); }
    uint32_t ClearFlags(uint32_t bits) { return jobFlags_.fetch_and(~bits); }
    void OpenJobEvents();

    // Job begin.
    PicLineSlot* RefuseBegin(BeginRefusal why);
    void UnwindBegin(bool workerStarted);
    int HorzAdjustIndex() const;
    // None when the picture fits the carriage travel and (with media edges) the media; else which not.
    BeginRefusal PictureFit(int64_t start, int64_t width, int startMode, int startB,
                            int64_t rightReserve) const;
    bool HomeForJob();

    // Band emission.
    PicLineSlot* FailBand(bool leavePassLock);
    // After a wait for the previous pass: true when a command of the job failed or the board is gone;
    // the pass-done event is then set again, since nothing more is posted.
    bool PassesLost();
    PicLineSlot* NextSlot(int rotate);
    void FillRingWithBlanks();
    bool WaitWithCancel(platform::Event& event);
    void CountBand() { bandCounter_.fetch_add(1); }

    // Pause and resume.
    bool WaitForEmitter();
    bool WaitPassDoneNoReset();
    int ParkForPause(bool& showError);
    int ResumeFlash();

    // Stop.
    void WaitIntakeIdle();
    void HomeCarriageByAccumulator();

    // Motion commands.
    int ParkForCleaning();
    int ReturnFromCleaning();
    int RunMaintain(uint32_t bits, int jobOpen = 0, int steps = 0, int wait = 1);

    // Board operations, in one place.
    CCardControl& Card();
    int CardWait();
    int CardWaitMedia();
    int CardMoveCarriage(int direction, int speed, int64_t steps);
    int CardMoveMedia(int direction, int speed, int64_t steps);
    int CardAccumulator();
    int CardOutput08(int on);
    int CardKnife(int on);
    int CardPumpsOff();
    int CardStatusFlag10();
    int CardStepCount(int32_t& count);

    // ---- members
    CPicLineData lineData_;
    CSendData sendData_;
    std::unique_ptr<CTransDataInfo> engine_;
    BoardAccess* access_ = nullptr;

    std::atomic<uint32_t> jobFlags_{0};

    // The four job events live with the object; "open" says whether a job has them.
    platform::Event passDoneEvent_{platform::EventReset::Manual};
    platform::Event cancelEvent_{platform::EventReset::Manual};
    platform::Event emitterParkedEvent_{platform::EventReset::Manual};
    platform::Event pauseDoneEvent_{platform::EventReset::Manual};
    std::atomic<bool> jobEventsOpen_{false};
    platform::Event plotterEvent_{platform::EventReset::Manual};

    platform::RecursiveLock passLock_;
    platform::RecursiveLock deviceCommandLock_;
    platform::RecursiveLock connectLock_;
    platform::RecursiveLock jobLock_;
    // Serialises the park of a pause with a resume, without JobLock.
    std::mutex pauseStateLock_;

    // Transfer buffers.
    TransferBufferSet setA_{};
    TransferBufferSet setB_{};
    std::array<platform::PageBuffer, kTransferBuffersPerSet> pagesA_;  // what setA_ and setB_ point into
    std::array<platform::PageBuffer, kTransferBuffersPerSet> pagesB_;
    int buffersPerSet_ = 0;
    bool buffersReady_ = false;
    int64_t pauseIdleWaitMs_ = kPauseIdleWaitMs;
    std::function<void()> beforeTransferJob_;

    // Cut marks.
    std::array<uint16_t, 256> markWidenTable_{};
    std::array<CutMarkRecord, 2> cutMarks_{};
    std::atomic<bool> cutMarksLoaded_{false};

    // Values from the record at load.
    int leftMargin_ = 50;
    int runIn_ = 0;
    std::atomic<int> cleanSidePosition_{0};
    std::atomic<int> machineLength_{0};
    std::atomic<float> stepToMulse_{4.0f};
    int basePointDistance_ = 0;
    int printheadVoltage_ = 0;
    std::atomic<float> feedScaleFactor_{1.0f};

    // Set-up values of the job.
    std::atomic<int> colorBits_{1};
    std::atomic<int> dpiDivisor_{1};
    std::atomic<int> xMultiplier_{1};
    std::atomic<int> resolutionCode_{0};
    std::atomic<int> boardPrintMode_{0};
    std::atomic<int> boardPassMode_{0};
    std::atomic<int> shuangAdjust_{0};
    std::atomic<int> resumeFlag_{0};
    std::atomic<int> resumePassCount_{0};

    // Job values.
    int filePrint_ = 0;
    int vertTest_ = 0;
    int printLength_ = 1;
    int noPrintLength_ = 0;
    int passCount_ = 1;
    int recordPassNum_ = 0;  // `pass_num` as the job's begin stored it
    int bandPasses_ = 1;
    int startMode_ = 0;
    int startPosition_ = 0;
    int jobLeftMargin_ = 50;
    int jobRunIn_ = 0;
    std::atomic<int> horzAdjust_{0};        // A: the horizontal motor adjustment of the job
    std::atomic<int> horzAdjustChange_{0};  // collected through SetPrintHorzAddParam
    int horzAdjustLeft_ = 0;
    int lampRunOut_ = 0;
    int lampDistance_[2] = {};
    int lampSwitch_[4] = {};
    int extraColumns_ = 0;
    int colorBlockColumns_ = 0;
    int windowEnd_ = 0;
    int homePosition_ = 0;
    int beginDirection_ = 0;
    int oneSizePrint_ = 0;
    int oneSizeDirection_ = 0;
    int mirror_ = 0;
    int printAdjustPosMode_ = 0;
    int jobWidth_ = 0;
    std::atomic<int> displacement_{0};
    std::atomic<int> sideOffset_{0};
    std::atomic<int> bandCounter_{0};
    int passOrderCounter_ = 0;
    bool alternateBand_ = false;
    int fwdGap0_[8] = {}, fwdGap2_[8] = {}, revGap0_[8] = {}, revGap2_[8] = {};
    BeginRefusal lastRefusal_ = BeginRefusal::None;
    std::atomic<int> bandsPosted_{0};
    std::atomic<int> lastSubPosition_{0};
    std::atomic<int> lastTransferSet_{0};

    // Band emission state shared with the stop and the pause.
    std::atomic<int> intakeDepth_{0};  // the job thread is inside line intake or band emission
    platform::Event intakeLeft_{platform::EventReset::Manual};  // set as the depth returns to 0
    std::atomic<bool> jobFailed_{false};  // a band failed or saw a cancel: intake gives no slot
    std::atomic<bool> workLost_{false};   // a band failed without a cancel: its pass never printed
    std::atomic<bool> lastJobLostWork_{false};
    std::atomic<bool> cancelComing_{false};
    std::atomic<bool> pauseWaiting_{false};
    std::atomic<bool> streamAtEnd_{false};
    // The thread that sends the lines writes into the slots it was given: a stop on another thread leaves
    // the line store to that thread's next intake call (or the next begin).
    std::atomic<std::thread::id> jobThread_{};
    std::atomic<bool> lineReleasePending_{false};

    // Pause, resume and stop.
    std::atomic<int> clearMoveSteps_{0};
    std::atomic<int> parkDistance_{0};
    std::atomic<bool> parkInProgress_{false};
    std::atomic<bool> pauseParked_{false};
    int beginPrintPos_ = 0;

    std::atomic<int> ownJobPausedFlag_{0};
    std::atomic<int>* jobPausedFlag_ = &ownJobPausedFlag_;

    // ---- cutting plotter (cutter_job*.cpp)
    class CutterScope;
    enum class CutSend { Taken, Refused, Failed };
    // One cutter move block: a plan's values with the knife and the directions.
    struct CutBlock : CutPlan {
        int knife = 0;
        int xDirection = 0;  // 1 toward larger X
        int yDirection = 0;  // 1 toward smaller Y
    };
    // Guarded by cutterLock_ unless atomic.
    struct CutterState {
        int countdown = 0;  // moves left before the next look at the full bit
        int knife = 0;
        int originX = 0;
        int originY = 0;
        int xSpeedUp = 0, ySpeedUp = 0, xSpeed = 1, ySpeed = 1;
        uint32_t xScaledStepsPerUnit = kCutStepScale, yScaledStepsPerUnit = kCutStepScale;  // as the record
        double xStepsPerUnit = 1.0, yStepsPerUnit = 1.0;
        CutAxisCarry xCarry, yCarry;
        // Steps sent since the job began (the origin move's included), positive toward larger X and
        // larger Y: where the knife stands, counted from where it began.
        int64_t xCounter = 0, yCounter = 0;
        int vertSpeed = 0;
        int lineStep = 1;
        bool correction = false;     // the feed-correction switch
        int64_t thresholdSteps = 0;  // <= 0: never corrected
        int64_t yTravel = 0;
        int64_t residual = 0;
        int encoderDpi = 0;
        int32_t baselineSteps = 0, baselineCounts = 0;
        std::FILE* trace = nullptr;
    };
    bool CutterSetup();
    int RefuseCutter(std::string why);
    bool WaitCutterIdle(int64_t pollMs);
    // A cancel that the job thread's moves and waits must give way to (not the end's own).
    bool CutterStopRequested() const { return cutterCancel_.load() && !cutterEnding_.load(); }
    CutSend SendCutterMove(const CutBlock& block);
    // Retried within the bounds (split into line steps when the correction is on); false: cancelled or lost.
    bool SendCutterBlock(const CutBlock& block);
    bool SendCutterBlockRetried(const CutBlock& block);
    bool SendCutterPlan(const CutPlan& plan, int knife, int xDirection, int yDirection);
    bool CorrectCutterFeed(const CutBlock& block);
    bool SendPlannedMove(int toX, int toY, int knife, const int* directions);
    int CutterKnifeMove(int x, int y, int knife);
    bool CutterDiagonal(int x, int y);
    int CutterEndLocked();
    bool ReturnKnifeToStart();
    void LiftPauseForCancel();
    void CutterTrace(const CutBlock& block);
    void CloseCutterTrace();
    CutAxisConfig CutterAxis(bool x) const;

    platform::RecursiveLock cutterLock_;
    platform::Event cutterLeft_{platform::EventReset::Manual, true};
    CutterState cutter_;
    std::atomic<bool> cutterOpen_{false};
    std::atomic<bool> cutterCancel_{false};
    std::atomic<bool> cutterEnding_{false};
    std::atomic<int> printAndCut_{0};
    std::atomic<int> cutterX_{0};
    std::atomic<int> cutterY_{0};
    std::atomic<int64_t> cutterFedBack_{0};
    std::atomic<int64_t> ownMediaSteps_{0};  // media moves of this object since the last print began
    std::atomic<double> cutterThresholdOverride_{-1.0};
    std::atomic<int64_t> cutterLeaveWaitMs_{kCutterLeaveWaitMs};
    mutable std::mutex cutterRefusalLock_;
    std::string cutterRefusal_;
};

}  // namespace nexlio
