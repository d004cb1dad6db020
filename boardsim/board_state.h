// Inside the simulated board: its registers, motors, window and record, guarded by one mutex. The
// request path (board_requests.cpp) and the test-facing Board (board.cpp) both work on it.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "boardsim/board.h"
#include "boardsim/register_map.h"

namespace boardsim {

struct MotorState {
    int busyReads = 1;   // status reads that see a started move busy
    int64_t busyMs = 0;  // clock time a started move stays busy at least
    bool timed = false;  // also busy for the time the move's steps take (MoveMs)
    int readsLeft = 0;
    int64_t busyUntil = 0;
    bool armed = false;  // a move block was written since the last start
    std::vector<uint8_t> block = std::vector<uint8_t>(7);
};

// A fault that fails requests: at one sequence number, or while a predicate matches.
// Media under a span of carriage positions (Board::SetMediaSpan). While it is laid, a carriage move
// passes through its positions over its busy time instead of standing at its end from the start.
struct CarriageSweep {
    bool media = false;
    int64_t mediaFrom = 0;  // steps, both ends under the media
    int64_t mediaTo = 0;
    // The last carriage move: where it started and where it ends, and how long it runs.
    int64_t fromSteps = 0;
    int64_t toSteps = 0;
    int64_t fromPulses = 0;
    int64_t toPulses = 0;
    int reads = 0;
    int64_t startMs = 0;
    int64_t ms = 0;
    // A timed carriage: the move block and the steps it runs (its end may stop it short).
    bool timed = false;
    MotorMove move;
    int64_t steps = 0;
};

struct RequestFault {
    uint64_t atSeq = 0;
    std::function<bool(const Request&)> match;
    int times = 1;
};

// Keeps at most `limit` entries, dropping the oldest.
template <typename T>
struct Record {
    std::deque<T> entries;
    void Add(T entry, size_t limit) {
        entries.push_back(std::move(entry));
        while (entries.size() > limit) entries.pop_front();
    }
    std::vector<T> Copy() const { return {entries.begin(), entries.end()}; }
};

struct BoardState {
    BoardState();
    ~BoardState();

    mutable std::mutex mutex;

    // Wiring.
    int deviceIndex = 0;
    bool plugged = true;
    uint64_t generation = 0;  // raised by every unplug; connections of an older one are dead
    int openCount = 0;
    int openConnections = 0;

    // Registers: the bytes last stored, by number; the dynamic ones are computed when read.
    std::map<uint16_t, std::vector<uint8_t>> registers;
    uint8_t kind = 1;
    uint8_t subId = 0;
    MotorState motors[2];
    uint8_t statusFlags = 0;
    bool homeFlag = false;
    int64_t homeWidth = 0;
    int64_t carriageSteps = 0;
    int64_t carriageTravel = 0;  // steps from home to the far end; 0: no end
    int64_t carriagePulses = 0;
    double pulsesPerStep = 1.0;
    double pulseFraction = 0.0;  // what the encoder counted of a pulse not yet whole
    int jitterReads = 0;         // kAlways: every read
    int64_t jitterPulses = 0;
    uint64_t jitterTurn = 0;
    int64_t feedSteps = 0;
    int64_t feedCounts = 0;
    double countsPerStep = 1.0;
    double countFraction = 0.0;
    int64_t feedStepsBefore = 0;  // the counters as they read while a media move runs
    int64_t feedCountsBefore = 0;
    int64_t feedStepsZero = 0;  // where the vertical counters were last restarted
    int64_t feedCountsZero = 0;
    int feedReadsWhileRunning = 0;
    std::deque<uint8_t> keys;
    std::vector<uint8_t> memory;
    int readyDelay = 0;
    int readyDelayLeft = 0;
    std::deque<CutMove> cutQueue;
    int cutCapacity = 64;
    int cutMovesPerRead = 1;
    CarriageSweep sweep;
    int cutRoom = 16;
    bool cutFeedsMedia = false;
    CutKnife knife;

    // Faults.
    std::vector<RequestFault> faults;
    int windowRefusals = 0;  // kAlways: every window request
    uint8_t stuckStatus = 0;
    bool stuckNotReady = false;
    std::optional<Fault> passFault;  // waits for its pass
    int passFaultAt = 0;             // the pass begin it waits for
    int passBeginsSeen = 0;          // pass begins since it was set
    bool passFaultDue = false;       // the move over its pass started: set off after this request

    // The transfer window and the pass transfer being taken.
    std::vector<uint8_t> window;
    bool windowOut = false;
    std::optional<PassTransfer> pass;
    size_t passBytesKept = 8;

    // The record.
    uint64_t seq = 0;
    size_t recordLimit = 1000000;
    Record<Request> requests;
    Record<MotorMove> moves;
    Record<PassTransfer> passes;
    Record<PanelText> panels;
    Record<CutMove> cutMoves;
    Record<std::string> violations;
    FILE* trace = nullptr;
    FILE* record = nullptr;  // the pass record (pass_record.h), owned
    bool inRequest = false;  // lines that a request causes follow the request's own line
    std::vector<std::string> traceAfter;
    // The idle polls kept out of the trace (board_trace.cpp): the last answer of each poll since the
    // last other line, and how many polls answered as before since the last line written.
    std::map<uint32_t, std::string> lastPolls;
    uint64_t pollsLeftOut = 0;

    // The request path; the caller holds the mutex.
    bool Control(uint64_t connectionGeneration, uint32_t code, std::span<const uint8_t> in,
                 std::span<uint8_t> out);
    void CloseConnection(uint64_t connectionGeneration);

    std::vector<uint8_t>& Stored(uint16_t reg);
    // A started move that has not ended, without counting as a status read.
    bool Running(Motor motor) const;
    void StartMove(Motor motor, bool directionBit, uint64_t startSeq);
    void Violation(const std::string& text);
    // The trace (board_trace.cpp): a new stream (null: none), owned from now on; a line; a request's
    // line, left out when it is an idle poll (`keyWaiting`: a key waited before the request).
    void SetTrace(FILE* stream);
    void Trace(const std::string& line);
    void TraceRequest(const Request& request, bool keyWaiting);
    void WritePollsLeftOut();
    void WriteTraceLine(const std::string& line);
    // The pass record (pass_record.cpp): each does nothing while no record file is set.
    void RecordEntry(char tag, const std::vector<uint8_t>& payload);
    void RecordMove(const MotorMove& move);
    void RecordRegisterWrite(uint16_t reg, std::span<const uint8_t> data);
    void RecordTransferWindow();
    void TakeWindow();
    void ClosePass();
    void Unplug();
    void SetOffPassFault();

    // The carriage sweep (carriage_sweep.cpp). Where a running carriage move stands now; the counters'
    // settled values when no sweep runs.
    bool Sweeping() const;
    int64_t SweepSteps() const;
    int64_t SweepPulses() const;
    // Bit 0 of the switches: 1 while the carriage stands over the media.
    uint8_t SwitchesWithMedia(uint8_t stored) const;
    // Notes a carriage move that starts from the given counters (StartMove has moved them to its end).
    void SweepStart(int64_t fromSteps, int64_t fromPulses, const MotorMove& move);
    // The stop command (0x22 in the motor control): a sweeping carriage stands where it is.
    void SweepStop();
};

std::string FormatRequest(const Request& request);

}  // namespace boardsim
