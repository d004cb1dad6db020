/*
 * Puts the public face on one BoardState, which the Board object, its backend and its open
 * connections share by shared pointer and guard with the state's mutex. An open checks the plugged
 * flag and the device name, then hands out a connection stamped with the present generation; its
 * driver calls go through BoardState::Control, which compares that stamp. Setters and fault
 * injectors change the same state directly, without a request in the record, and the accessors
 * return copies. At the end one process-wide board is built on first use, set up from the
 * environment and registered as the backend "sim".
 */
#include "boardsim/board.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "boardsim/board_state.h"
#include "boardsim/outside_inputs.h"

namespace boardsim {

namespace {

// One open of the board: dead once the board was unplugged after it opened.
class Connection : public platform::usb::Device {
  public:
    Connection(std::shared_ptr<BoardState> state, uint64_t generation)
        : state_(std::move(state)), generation_(generation) {}
    ~Connection() override { Close(); }

    // The lock is held for the whole request, so calls from several connections are served one
    // after another. A closed handle fails before BoardState::Control is reached: such a call
    // takes no sequence number and leaves no record, whereas a call on a handle from before an
    // unplug is numbered and recorded as failed.
    bool Control(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out) override {
        std::lock_guard lock(state_->mutex);
        return !closed_ && state_->Control(generation_, code, in, out);
    }

    // May be called more than once, and the destructor calls it again. The closed_ flag makes the
    // later calls do nothing, as otherwise openConnections would be counted down twice.
    void Close() override {
        std::lock_guard lock(state_->mutex);
        if (closed_) return;
        closed_ = true;
        state_->CloseConnection(generation_);
    }

  private:
    // Keeps the mutex and the state alive until the last handle is gone, even when the Board was
    // destroyed earlier.
    std::shared_ptr<BoardState> state_;
    // Fixed at the open. BoardState::Unplug raises the state's number, so this handle stays dead
    // after the board is plugged in again.
    uint64_t generation_;
    bool closed_ = false;
};

// Returns null when the board is unplugged or the name belongs to another index. The index is
// looked at here alone, so SetDeviceIndex affects later opens and leaves open connections working.
std::unique_ptr<platform::usb::Device> OpenOn(const std::shared_ptr<BoardState>& state,
                                              std::string_view name) {
    std::lock_guard lock(state->mutex);
    if (!state->plugged || name != platform::usb::DeviceName(state->deviceIndex)) return nullptr;
    // openCount only rises; openConnections is lowered again when the connection closes, also for
    // one whose board was unplugged in between.
    ++state->openCount;
    ++state->openConnections;
    return std::make_unique<Connection>(state, state->generation);
}

}  // namespace

Board::Board() : state_(std::make_shared<BoardState>()) {}

Board::~Board() = default;

// The backend shares the board's state, so it stays sound even if it outlives the Board object.
platform::usb::Backend Board::AsBackend() {
    return [state = state_](std::string_view name) { return OpenOn(state, name); };
}

std::unique_ptr<platform::usb::Device> Board::Open(std::string_view name) {
    return OpenOn(state_, name);
}

void Board::SetDeviceIndex(int index) {
    std::lock_guard lock(state_->mutex);
    state_->deviceIndex = index;
}

void Board::SetBoardId(uint8_t kind, uint8_t subId) {
    std::lock_guard lock(state_->mutex);
    state_->kind = kind;
    state_->subId = subId;
}

// Takes effect at the motor's next start, when StartMove loads the counts; a move under way keeps
// its own. With 3 reads and 0 ms on an untimed motor, the three status reads after the start show
// busy and the fourth shows idle.
void Board::SetMotorBusy(Motor motor, int reads, int64_t ms) {
    std::lock_guard lock(state_->mutex);
    MotorState& m = state_->motors[static_cast<int>(motor)];
    m.busyReads = std::max(reads, 0);
    m.busyMs = std::max<int64_t>(ms, 0);
}

void Board::SetMotorTiming(Motor motor, bool on) {
    std::lock_guard lock(state_->mutex);
    state_->motors[static_cast<int>(motor)].timed = on;
}

// The byte is stored unmasked and ORed into the status, so a busy bit passed here would read as
// set too.
void Board::SetStatusFlags(uint8_t bits) {
    std::lock_guard lock(state_->mutex);
    state_->statusFlags = bits;
}

void Board::SetHomeFlag(bool on, int64_t widthSteps) {
    std::lock_guard lock(state_->mutex);
    state_->homeFlag = on;
    state_->homeWidth = std::max<int64_t>(widthSteps, 0);
}

// Recomputes the pulse counter from the step position, which drops an earlier slip and the carried
// part of a pulse: step 1000 at 4.0 pulses a step gives 4000 pulses.
void Board::SetCarriagePosition(int64_t steps) {
    std::lock_guard lock(state_->mutex);
    state_->carriageSteps = steps;
    state_->carriagePulses = std::llround(static_cast<double>(steps) * state_->pulsesPerStep);
    state_->pulseFraction = 0.0;
}

void Board::SetCarriageTravel(int64_t steps) {
    std::lock_guard lock(state_->mutex);
    state_->carriageTravel = std::max<int64_t>(steps, 0);
}

// Pulses already counted are not rescaled. Set the ratio before SetCarriagePosition if that
// position is to use it.
void Board::SetCarriageEncoder(double pulsesPerStep) {
    std::lock_guard lock(state_->mutex);
    state_->pulsesPerStep = pulsesPerStep;
}

// Leaves the step counter alone, so the two counters disagree until the host resets them through
// the output register or SetCarriagePosition is called.
void Board::SlipCarriageEncoder(int64_t pulses) {
    std::lock_guard lock(state_->mutex);
    state_->carriagePulses += pulses;
}

// The turn restarts at 0, so the first disturbed read is off by +pulses: with 3 reads and 5 pulses
// the errors are +5, -5, +5, and then 0.
void Board::SetCarriageJitter(int reads, int64_t pulses) {
    std::lock_guard lock(state_->mutex);
    state_->jitterReads = reads < 0 ? kAlways : reads;
    state_->jitterPulses = pulses;
    state_->jitterTurn = 0;
}

void Board::SetFeedEncoder(double countsPerStep) {
    std::lock_guard lock(state_->mutex);
    state_->countsPerStep = countsPerStep;
}

void Board::SlipFeedEncoder(int64_t counts) {
    std::lock_guard lock(state_->mutex);
    state_->feedCounts += counts;
}

void Board::SetPaperSensors(uint8_t bits) {
    std::lock_guard lock(state_->mutex);
    state_->Stored(12)[0] = bits;
}

void Board::SetMediaSpan(int64_t fromSteps, int64_t toSteps) {
    std::lock_guard lock(state_->mutex);
    state_->sweep.media = true;
    state_->sweep.mediaFrom = std::min(fromSteps, toSteps);
    state_->sweep.mediaTo = std::max(fromSteps, toSteps);
}

void Board::ClearMediaSpan() {
    std::lock_guard lock(state_->mutex);
    if (state_->Sweeping()) state_->SweepStop();
    state_->sweep.media = false;
}

void Board::SetSwitches(uint8_t bits) {
    std::lock_guard lock(state_->mutex);
    state_->Stored(15)[0] = bits;
}

void Board::SetKeyState2(uint8_t value) {
    std::lock_guard lock(state_->mutex);
    state_->Stored(16)[0] = value;
}

void Board::PressKey(uint8_t code) {
    std::lock_guard lock(state_->mutex);
    state_->keys.push_back(code);
}

// Makes two ASCII digits of each value, held to 0 to 99: 7, 25 and 120 become "072599". The lock
// is left to SetMeasuredTemperatureBytes, which this method must therefore call without holding
// it.
void Board::SetMeasuredTemperatures(int front, int middle, int back) {
    std::array<uint8_t, 6> bytes{};
    int values[3] = {front, middle, back};
    for (int i = 0; i < 3; ++i) {
        int v = std::clamp(values[i], 0, 99);
        bytes[2 * i] = static_cast<uint8_t>('0' + v / 10);
        bytes[2 * i + 1] = static_cast<uint8_t>('0' + v % 10);
    }
    SetMeasuredTemperatureBytes(bytes);
}

void Board::SetMeasuredTemperatureBytes(const std::array<uint8_t, 6>& bytes) {
    std::lock_guard lock(state_->mutex);
    // The measured values are the second six bytes of register 132; a read fills the first six
    // from the set points in register 131. The bytes are not checked, so a test can store ones
    // that are no digits.
    std::copy(bytes.begin(), bytes.end(), state_->Stored(132).begin() + 6);
}

// Loaded into the countdown at the next transfer reset; a countdown already running keeps its
// length.
void Board::SetTransferReadyDelay(int reads) {
    std::lock_guard lock(state_->mutex);
    state_->readyDelay = std::max(reads, 0);
}

void Board::SetCutBuffer(int capacity, int movesPerRead, int room) {
    std::lock_guard lock(state_->mutex);
    // The capacity is settled first because it is the upper bound for the room, and at least 1
    // keeps that range valid. With 64 places and a room of 16, the full bit shows from 49 queued
    // moves on. 0 moves per read stalls the queue.
    state_->cutCapacity = std::max(capacity, 1);
    state_->cutMovesPerRead = std::max(movesPerRead, 0);
    state_->cutRoom = std::clamp(room, 1, state_->cutCapacity);
}

void Board::SetCutMovesFeedMedia(bool on) {
    std::lock_guard lock(state_->mutex);
    state_->cutFeedsMedia = on;
}

void Board::SetPassBytesKept(size_t transfers) {
    std::lock_guard lock(state_->mutex);
    // With 0, TakeWindow does not copy the window at all; byte count and checksum are still kept.
    // Passes already recorded are trimmed when the next one closes.
    state_->passBytesKept = transfers;
}

void Board::SetRecordLimit(size_t entries) {
    std::lock_guard lock(state_->mutex);
    state_->recordLimit = std::max<size_t>(entries, 1);
}

bool Board::SetTraceFile(const std::string& path) {
    std::lock_guard lock(state_->mutex);
    // An existing file is emptied by mode "w". A failed open hands on a null stream, just as an
    // empty path does.
    state_->SetTrace(path.empty() ? nullptr : std::fopen(path.c_str(), "w"));
    return path.empty() || state_->trace;
}

void Board::SetTraceStream(FILE* stream) {
    std::lock_guard lock(state_->mutex);
    state_->SetTrace(stream);
}

bool Board::SetRecordFile(const std::string& path) {
    FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    // A failed open passes null on, which also ends the record written until then.
    SetRecordStream(file);
    return path.empty() || file;
}

void Board::SetRecordStream(FILE* stream) {
    std::lock_guard lock(state_->mutex);
    // The board owns the stream it holds and closes it here, so the stream passed in must not be
    // the one already in use.
    if (state_->record) std::fclose(state_->record);
    state_->record = stream;
}

void Board::Unplug() {
    std::lock_guard lock(state_->mutex);
    state_->Unplug();
}

void Board::Plug() {
    std::lock_guard lock(state_->mutex);
    // The generation stays as the unplug left it, so the host has to open the board again.
    // Registers, counters and queues keep what they held.
    state_->plugged = true;
}

void Board::FailRequest(uint64_t nth) {
    std::lock_guard lock(state_->mutex);
    // A fault with atSeq 0 is one that goes by its match function, so 0 must not get through.
    // After 10 requests, nth 1 stands for request 11.
    if (nth == 0) return;
    state_->faults.push_back(RequestFault{state_->seq + nth, nullptr, 1});
}

void Board::FailRequests(std::function<bool(const Request&)> match, int times) {
    std::lock_guard lock(state_->mutex);
    // An empty function would throw when Control calls it, so it is turned away here. With times
    // set to kAlways the fault stays for good.
    if (!match || times == 0) return;
    state_->faults.push_back(RequestFault{0, std::move(match), times});
}

void Board::RefuseWindow(int times) {
    std::lock_guard lock(state_->mutex);
    // Control takes 0 as accepting and counts positive numbers down, so negative input is folded
    // into kAlways.
    state_->windowRefusals = times < 0 ? kAlways : times;
}

void Board::StickStatusBits(uint8_t bits) {
    std::lock_guard lock(state_->mutex);
    // Replaces the byte, so 0 also releases the carriage busy bit that a pass fault stuck.
    state_->stuckStatus = bits;
}

void Board::StickTransferNotReady(bool stuck) {
    std::lock_guard lock(state_->mutex);
    state_->stuckNotReady = stuck;
}

void Board::FaultDuringPass(int pass, Fault fault) {
    std::lock_guard lock(state_->mutex);
    state_->passFault = fault;
    state_->passFaultAt = std::max(pass, 1);
    // A further call replaces a fault still waiting and counts passes afresh.
    state_->passBeginsSeen = 0;
    state_->passFaultDue = false;
}

std::vector<Request> Board::Requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests.Copy();
}

std::vector<std::vector<uint8_t>> Board::WritesTo(uint16_t reg) const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::vector<uint8_t>> writes;
    for (const Request& r : state_->requests.entries) {
        // The request code must match too, since a memory write can carry an address equal to the
        // register number.
        if (r.ok && r.kind == Request::Kind::Write && r.request == kRequestRegister && r.value == reg)
            writes.push_back(r.data);
    }
    return writes;
}

std::vector<MotorMove> Board::Moves() const {
    std::lock_guard lock(state_->mutex);
    return state_->moves.Copy();
}

std::vector<PassTransfer> Board::PassTransfers() const {
    std::lock_guard lock(state_->mutex);
    return state_->passes.Copy();
}

std::vector<PanelText> Board::PanelTexts() const {
    std::lock_guard lock(state_->mutex);
    return state_->panels.Copy();
}

std::vector<CutMove> Board::CutMoves() const {
    std::lock_guard lock(state_->mutex);
    return state_->cutMoves.Copy();
}

std::vector<std::string> Board::Violations() const {
    std::lock_guard lock(state_->mutex);
    return state_->violations.Copy();
}

// Sequence numbers, registers, positions, pending faults and a pass still open are left as they
// are, so numbering runs on after a clear.
void Board::ClearRecord() {
    std::lock_guard lock(state_->mutex);
    state_->requests.entries.clear();
    state_->moves.entries.clear();
    state_->passes.entries.clear();
    state_->panels.entries.clear();
    state_->cutMoves.entries.clear();
    state_->violations.entries.clear();
    state_->feedReadsWhileRunning = 0;
}

std::vector<uint8_t> Board::RegisterBytes(uint16_t reg) const {
    std::lock_guard lock(state_->mutex);
    return state_->Stored(reg);
}

std::string Board::Display() const {
    std::lock_guard lock(state_->mutex);
    const auto& first = state_->Stored(129);
    const auto& second = state_->Stored(130);
    return std::string(first.begin(), first.end()) + std::string(second.begin(), second.end());
}

std::vector<uint8_t> Board::Memory(uint32_t address, uint32_t length) const {
    std::lock_guard lock(state_->mutex);
    // Adding in 64 bits keeps a large address from wrapping. The range is cut at the end of the
    // memory: of 100 bytes, address 90 with length 20 gives the last 10. A start at or past the
    // end, or a length of 0, gives nothing.
    uint64_t end = std::min<uint64_t>(uint64_t{address} + length, state_->memory.size());
    if (address >= end) return {};
    return {state_->memory.begin() + address, state_->memory.begin() + static_cast<ptrdiff_t>(end)};
}

int64_t Board::CarriageSteps() const {
    std::lock_guard lock(state_->mutex);
    // StartMove adds the whole move to carriageSteps at its start, so the position is asked of the
    // sweep, as a read of register 7 does.
    return state_->SweepSteps();
}

int64_t Board::CarriagePulses() const {
    std::lock_guard lock(state_->mutex);
    return state_->SweepPulses();
}

int64_t Board::FeedSteps() const {
    std::lock_guard lock(state_->mutex);
    // The whole travel, including a move still running and unaffected by the counter reset, unlike
    // what register 19 answers.
    return state_->feedSteps;
}

int64_t Board::FeedCounts() const {
    std::lock_guard lock(state_->mutex);
    return state_->feedCounts;
}

int Board::FeedCounterReadsWhileRunning() const {
    std::lock_guard lock(state_->mutex);
    return state_->feedReadsWhileRunning;
}

size_t Board::CutQueueLength() const {
    std::lock_guard lock(state_->mutex);
    return state_->cutQueue.size();
}

CutKnife Board::Knife() const {
    std::lock_guard lock(state_->mutex);
    return state_->knife;
}

int Board::OpenCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->openCount;
}

int Board::OpenConnections() const {
    std::lock_guard lock(state_->mutex);
    return state_->openConnections;
}

Board& SharedBoard() {
    // Built once, by whichever caller comes first, so the environment variables are read at that
    // moment and later changes to them have no effect.
    static Board* board = [] {
        auto* made = new Board;  // lives to the end of the process, past every static user
        // The machine of the sample configuration: its motors take the time their moves take; its
        // carriage, at 2 steps a carriage unit, counts the 8 encoder pulses a unit of head type 23; its
        // far end lies 40640 units (5.7 m) from home, room for any width the record may allow.
        made->SetMotorTiming(Motor::Carriage, true);
        made->SetMotorTiming(Motor::Media, true);
        // 8 pulses a unit over 2 steps a unit make 4 pulses a step, and 40640 units at 2 steps
        // make the 81280 steps of travel.
        made->SetCarriageEncoder(kSharedBoardPulsesPerStep);
        made->SetCarriageTravel(kSharedBoardTravelSteps);
        // No one in the program reads its record back: what a person sees is the trace and the pass
        // record files. Kept in memory whole it would grow with every wide pass (the bytes of the last
        // passes) and with the hours the program idles (its polls).
        made->SetPassBytesKept(0);
        made->SetRecordLimit(kSharedBoardRecordLimit);
        // A second start of a running program loads the library too: what the running one holds (its
        // trace, its key pipe) it leaves alone.
        if (const char* trace = std::getenv("NEXLIO_BOARD_TRACE"); trace && *trace) ClaimTraceFile(*made, trace);
        if (const char* record = std::getenv("NEXLIO_BOARD_RECORD"); record && *record)
            ClaimRecordFile(*made, record);
        // Reads to the end of the process.
        static std::unique_ptr<KeyPipe> keyPipe;
        if (const char* keys = std::getenv("NEXLIO_BOARD_KEYS"); keys && *keys) keyPipe = KeyPipe::Start(*made, keys);
        return made;
    }();
    return *board;
}

void InstallBackend() {
    // The static's initialiser runs once even when several threads call, and it builds the shared
    // board if nobody has asked for it yet.
    static const bool installed = [] {
        platform::usb::RegisterBackend("sim", SharedBoard().AsBackend());
        return true;
    }();
    (void)installed;
}

}  // namespace boardsim
