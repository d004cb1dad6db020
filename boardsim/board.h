// The simulated controller board. It stands behind the USB driver layer where the printer's board
// stands, answers its registers as the board does, and records every request, motor move, pass transfer
// and panel text in order, so tests can assert on what the host sent. Faults can be injected.
// Deterministic under the process clock: time-based behaviour reads platform::NowMs().
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/usb_driver.h"

namespace boardsim {

struct BoardState;

enum class Motor { Media = 0, Carriage = 1 };

// One driver call as the board saw it.
struct Request {
    enum class Kind { Read, Write, GetTransferBuffer, PassBegin, ResetTransfer };
    uint64_t seq = 0;  // 1, 2, ... in the order the board received them
    Kind kind = Kind::Read;
    uint8_t request = 0;        // vendor requests: 0xB8 register, 0xB7 board memory
    uint16_t value = 0;         // register number or memory address
    std::vector<uint8_t> data;  // the data stage: the bytes written, or the bytes answered to a read
    bool ok = true;             // false when the board failed the request
};

// A move started through the motor control register, from the last move block written for the motor.
struct MotorMove {
    uint64_t seq = 0;     // the request that started it
    int64_t startMs = 0;  // the clock's time then
    Motor motor = Motor::Carriage;
    uint16_t blocks = 0;  // of 254 steps
    uint32_t extraSteps = 0;
    uint8_t speed = 0;
    // Carriage: set = away from home. Media: set = backward (the host clears it to feed forward).
    bool directionBit = false;
    bool knifeDown = false;  // the cutter's knife stood down as the move started
    uint64_t Steps() const { return blocks * 254ull + extraSteps; }
};

// How long the motors of a timed board (SetMotorTiming) take for a move block. A speed code v runs
// kStepsPerSecondPerCode x v steps a second (a code of 0 as 1, the slowest). The block count is the
// move's speed-up: over its first blocks x 254 steps the rate rises evenly in time from that of code 1
// to that of v; the further steps run at v's rate. With the record's carriage settings (speed codes
// scaled by the steps per carriage unit, 180 units an inch), code 28 at 4 steps a unit is about 1 m/s.
inline constexpr double kStepsPerSecondPerCode = 1000.0;
// The clock time in milliseconds that the first `steps` steps of `move` take.
double MoveMs(const MotorMove& move, int64_t steps);
// The steps of `move` done `ms` after its start (at most `steps`, the steps it runs).
int64_t StepsAfterMs(const MotorMove& move, int64_t steps, double ms);

// The pass data the board took from its transfer window between two transfer resets. A window that was
// handed out is taken at the next transfer request (window, pass begin, reset) or at close.
struct PassTransfer {
    uint64_t beginSeq = 0;  // the pass begin, 0 when none came before the reset
    int buffers = 0;        // windows taken (each the whole window)
    uint64_t byteCount = 0;
    uint32_t checksum = 0;       // CRC-32 of all the bytes
    std::vector<uint8_t> bytes;  // dropped for transfers older than the kept ones
};

// The whole display after its second half was written.
struct PanelText {
    uint64_t seq = 0;
    std::string text;  // 32 characters
};

struct CutMove {
    uint64_t seq = 0;
    uint8_t xSpeedUp = 0;
    uint32_t xSteps = 0;
    uint8_t xSpeed = 0;
    uint8_t ySpeedUp = 0;
    uint32_t ySteps = 0;
    uint8_t ySpeed = 0;
    uint8_t flags = 0;  // bit 0 knife down, bit 1 X direction, bit 2 Y direction
};

// Where the cutter moves that ran have taken the knife since the board was made, in steps (positive
// toward larger X and larger Y), and whether it is down. Moves a stop dropped from the queue never ran.
struct CutKnife {
    int64_t x = 0;
    int64_t y = 0;
    bool down = false;
};

inline constexpr int kAlways = -1;

// The board faults that can be set off in the middle of a job.
enum class Fault {
    Unplug,                 // as Unplug()
    FailRequest,            // the next request fails
    RefuseWindow,           // every window request answers no window
    StickCarriageBusy,      // the carriage busy bits read set for good
    StickTransferNotReady,  // transfer-ready reads 0 for good
};

class Board {
  public:
    Board();
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // --- Wiring: a backend that answers the open of this board's device name ("EZUSB-0" by default).
    platform::usb::Backend AsBackend();
    std::unique_ptr<platform::usb::Device> Open(std::string_view name);
    void SetDeviceIndex(int index);

    // --- Settings.
    void SetBoardId(uint8_t kind, uint8_t subId = 0);  // kind 1, sub-id 0 by default
    // After a start the motor reads busy for `reads` status reads and at least `ms` of the clock's time
    // (default: one read).
    void SetMotorBusy(Motor motor, int reads, int64_t ms = 0);
    // A timed motor also stays busy for the clock time its steps take at the block's speed (MoveMs), and
    // a timed carriage's counters pass through its positions over that time, as a printer's do (off by
    // default, on for the shared board).
    void SetMotorTiming(Motor motor, bool on);
    void SetStatusFlags(uint8_t bits);  // the flags 0x10 and 0x20 of the status register
    // 0x20 reads set while the carriage stands within `widthSteps` of home (step 0).
    void SetHomeFlag(bool on, int64_t widthSteps = 0);
    void SetCarriagePosition(int64_t steps);        // step counter; the pulse counter follows the encoder
    void SetCarriageTravel(int64_t steps);          // the far end stops the carriage there; 0: no end
    void SetCarriageEncoder(double pulsesPerStep);  // 1.0 by default
    void SlipCarriageEncoder(int64_t pulses);       // one-off error of the carriage pulse counter
    // The next `reads` reads of the pulse counter (kAlways: every read) are off by +pulses and -pulses in
    // turn, so no two reads in a row agree; 0 reads: steady again.
    void SetCarriageJitter(int reads, int64_t pulses);
    // The feed counters (step counter, encoder counter) take a media move's steps when it starts; while
    // the media motor runs they read what they held before the move. Output bit 0x20 restarts both
    // counters from where the media stands; FeedSteps() and FeedCounts() keep counting the whole travel.
    void SetFeedEncoder(double countsPerStep);  // feed encoder counter per feed step, 1.0
    void SlipFeedEncoder(int64_t counts);
    void SetPaperSensors(uint8_t bits);
    // Media lies under the carriage positions `fromSteps` to `toSteps`: bit 0 of the switches reads 1
    // while the carriage stands there. From then on a carriage move runs through its positions over its
    // busy time (SetMotorBusy: status reads and clock time), so the switch, the step and pulse counters
    // and a stop (0x22 in the motor control) see where the carriage stands. ClearMediaSpan takes the
    // media away (bit 0 then reads as SetSwitches left it) and moves stand at their end again.
    void SetMediaSpan(int64_t fromSteps, int64_t toSteps);
    void ClearMediaSpan();
    void SetSwitches(uint8_t bits);
    void SetKeyState2(uint8_t value);
    void PressKey(uint8_t code);  // queued; the front reads until the host writes 0
    void SetMeasuredTemperatures(int front, int middle, int back);
    void SetMeasuredTemperatureBytes(const std::array<uint8_t, 6>& bytes);
    void SetTransferReadyDelay(int reads);  // ready reads 0 this many times after each reset
    // 64 moves, one retired per control read; the full bit reads set while fewer than `room` places are
    // free (16 by default: the host sends a batch of 16 after each look at it).
    void SetCutBuffer(int capacity, int movesPerRead, int room = 1);
    // Retired cutter moves feed the media by their Y steps (the Y direction bit set: backward), so the
    // feed counters see them.
    void SetCutMovesFeedMedia(bool on);
    void SetPassBytesKept(size_t transfers);  // bytes of the last 8 transfers by default
    void SetRecordLimit(size_t entries);      // of each record; the oldest go first
    // Writes the record as text to `path` from now on ("" stops); false when it cannot be created.
    bool SetTraceFile(const std::string& path);
    // Writes the record to an open stream from now on, which the board then owns (null stops).
    void SetTraceStream(FILE* stream);
    // Writes the pass record (pass_record.h) to `path` from now on ("" stops), or to an open stream that
    // the board then owns; false when the file cannot be created.
    bool SetRecordFile(const std::string& path);
    void SetRecordStream(FILE* stream);

    // --- Faults.
    void Unplug();  // every request fails and nothing opens; handles of before stay dead after Plug
    void Plug();
    void FailRequest(uint64_t nth);  // the nth driver call from now (1: the next) fails
    // Fails the next `times` requests that match (called under the board's lock: do not call the board).
    void FailRequests(std::function<bool(const Request&)> match, int times = 1);
    void RefuseWindow(int times = kAlways);  // the window request answers no window (0: accept again)
    void StickStatusBits(uint8_t bits);      // ORed into every status read (0: none)
    void StickTransferNotReady(bool stuck);
    // Sets `fault` off as the carriage starts its first move after the `pass`th pass begin from now (1:
    // the next), that is as it starts over that pass; the request that started the move still succeeds.
    void FaultDuringPass(int pass, Fault fault);

    // --- The record, in order.
    std::vector<Request> Requests() const;
    std::vector<std::vector<uint8_t>> WritesTo(uint16_t reg) const;  // data of successful writes
    std::vector<MotorMove> Moves() const;
    std::vector<PassTransfer> PassTransfers() const;
    std::vector<PanelText> PanelTexts() const;
    std::vector<CutMove> CutMoves() const;
    std::vector<std::string> Violations() const;  // requests that break the protocol
    void ClearRecord();

    // --- Present state.
    std::vector<uint8_t> RegisterBytes(uint16_t reg) const;  // as last stored
    std::string Display() const;                             // 32 characters
    std::vector<uint8_t> Memory(uint32_t address, uint32_t length) const;
    int64_t CarriageSteps() const;
    int64_t CarriagePulses() const;
    int64_t FeedSteps() const;
    int64_t FeedCounts() const;
    int FeedCounterReadsWhileRunning() const;  // reads of either feed counter while the media ran
    size_t CutQueueLength() const;
    CutKnife Knife() const;
    int OpenCount() const;  // opens answered so far
    int OpenConnections() const;

  private:
    std::shared_ptr<BoardState> state_;
};

// The process's simulated board (NEXLIO_BOARD=sim): a timed board whose carriage agrees with the sample
// configuration (samples/sim-config.ini). It adds its record to NEXLIO_BOARD_TRACE, its pass record to
// NEXLIO_BOARD_RECORD, and takes key presses from the named pipe NEXLIO_BOARD_KEYS, when these are set and
// no other running program holds them. In memory it keeps no pass bytes and the last entries of each
// record only.
inline constexpr double kSharedBoardPulsesPerStep = 4.0;
inline constexpr int64_t kSharedBoardTravelSteps = 81280;
inline constexpr size_t kSharedBoardRecordLimit = 4096;
Board& SharedBoard();
// Registers the shared board as the backend "sim" of the driver layer; repeated calls do nothing more.
void InstallBackend();

}  // namespace boardsim
