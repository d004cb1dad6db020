// The request path of the simulated board: decoding and checking each driver call, the registers'
// behaviour, the motors, the cutter queue and the transfer window.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "boardsim/board_state.h"
#include "boardsim/pass_record.h"
#include "platform/clock.h"

namespace boardsim {

namespace {

// "#<seq>", appended piece by piece: "#" + std::to_string(...) trips a false -Wrestrict in GCC 12's
// optimised builds.
std::string SeqLabel(uint64_t seq) {
    std::string label = "#";
    label += std::to_string(seq);
    return label;
}

// A display text as one trace line: bytes below 0x20 (a formatted text's zero tail among them), the
// backslash and the quote as \xNN, so the line shows all 32 bytes and ends where the text does.
std::string EscapedText(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : text) {
        // Where char is signed, a byte such as 0xE4 would otherwise compare below 0x20 and be
        // escaped; as written, bytes from 0x80 up pass through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '\\' || c == '"') {
            escaped += "\\x";
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

namespace {

constexpr uint8_t kCarriageBusy = 0x02;
constexpr uint8_t kMediaBusy = 0x01;
constexpr uint8_t kHomeFlag = 0x20;

// CRC-32 (reflected, 0xEDB88320) sliced by eight: each step folds eight bytes through eight tables
// instead of one byte through one, so checking a 512 KB window no longer dominates the host-stream
// benchmarks.
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
    using Tables = std::array<std::array<uint32_t, 256>, 8>;
    // The tables are built on the first call and shared by later ones. Table 0 holds the effect of
    // a single byte on the checksum.
    static const Tables tables = [] {
        Tables made{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            made[0][n] = c;
        }
        // Table t holds the effect of a byte followed by t zero bytes, derived from table t - 1.
        // This needs table 0 complete, hence the separate loop.
        for (uint32_t n = 0; n < 256; ++n)
            for (size_t t = 1; t < made.size(); ++t)
                made[t][n] = made[0][made[t - 1][n] & 0xFF] ^ (made[t - 1][n] >> 8);
        return made;
    }();
    // Inverting on the way in and out lets calls be chained: passing the checksum of the first
    // part as crc and then the second part gives the checksum of both together, which is how
    // TakeWindow adds window after window.
    crc = ~crc;
    for (; size >= 8; size -= 8, data += 8) {
        // The running checksum covers the first four bytes of the block. Byte 0 has seven bytes
        // after it and goes through table 7, byte 7 has none and goes through table 0. Putting the
        // word together by shifts makes the result independent of the host's byte order.
        const uint32_t low =
            crc ^ (data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24));
        crc = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^
              tables[4][low >> 24] ^ tables[3][data[4]] ^ tables[2][data[5]] ^ tables[1][data[6]] ^
              tables[0][data[7]];
    }
    // Takes the up to seven bytes left over: 13 bytes are one block of eight and five single
    // steps.
    for (size_t i = 0; i < size; ++i) crc = tables[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Needs four readable bytes, lowest first: 64 00 00 00 in hex is 100. The top byte is widened to
// unsigned before the shift so that it cannot run into the sign bit of an int.
uint32_t Le32(const uint8_t* bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// A negative count goes out in two's complement, -1 as four bytes of FF. A shorter output gets the
// low bytes.
void PutLe32(std::span<uint8_t> out, int64_t value) {
    auto word = static_cast<uint32_t>(value);  // the board's counters wrap at 32 bits
    for (size_t i = 0; i < 4 && i < out.size(); ++i) out[i] = static_cast<uint8_t>(word >> (8 * i));
}

void PutDigits(uint8_t* out, int value) {
    value = std::clamp(value, 0, 99);
    out[0] = static_cast<uint8_t>('0' + value / 10);
    out[1] = static_cast<uint8_t>('0' + value % 10);
}

// Whole counts of an encoder over `steps`, carrying the part of a count left over to the next move, so
// that many short moves count what one long move counts.
int64_t EncoderCounts(int64_t steps, double perStep, double& fraction) {
    // At 0.3 counts a step, three single steps give 0.3, 0.6 and -0.1 here, so 0, 1 and 0 counts,
    // the same 1 that a three-step move rounds 0.9 to. The carried part stays within half a count
    // either way.
    double exact = static_cast<double>(steps) * perStep + fraction;
    int64_t whole = std::llround(exact);
    fraction = exact - static_cast<double>(whole);
    return whole;
}

// Runs before the request is checked, so malformed blocks and unknown codes get a kind for the
// record as well: Read if the first byte is 1, otherwise Write.
Request::Kind KindOf(uint32_t code, const std::span<const uint8_t>& in) {
    switch (code) {
        case platform::usb::kIoctlPassBegin:
            return Request::Kind::PassBegin;
        case platform::usb::kIoctlResetTransfer:
            return Request::Kind::ResetTransfer;
        case platform::usb::kIoctlGetTransferBuffer:
            return Request::Kind::GetTransferBuffer;
        default:
            return (!in.empty() && in[0] == 1) ? Request::Kind::Read : Request::Kind::Write;
    }
}

}  // namespace

// The window gets its full size here and must not be resized later, since Control hands its
// address to the host.
BoardState::BoardState() : memory(kMemoryBytes), window(platform::usb::kTransferWindowBytes) {
    // Heaters off, and the heads at room temperature.
    std::fill(Stored(131).begin(), Stored(131).end(), '0');
    auto& temps = Stored(132);
    // Three two-digit readings at offsets 6, 8 and 10; the first half of the register is filled
    // from register 131 when it is read.
    for (size_t i = 0; i < 6; i += 2) PutDigits(&temps[6 + i], 25);
    // A powered board that is ready: bit 0 of the second key-state register.
    Stored(16)[0] = 0x01;
}

BoardState::~BoardState() {
    SetTrace(nullptr);
    if (record) std::fclose(record);
}

// A register comes into being on first use, filled with zeros at the length the register map
// gives, or with one byte if the map does not know it. Code that indexes beyond byte 0 relies on
// the mapped length.
std::vector<uint8_t>& BoardState::Stored(uint16_t reg) {
    auto& bytes = registers[reg];
    if (bytes.empty()) {
        const RegisterInfo* info = FindRegister(reg);
        bytes.assign(info ? info->length : 1, 0);
    }
    return bytes;
}

// Reports without failing the request. Callers that refuse it clear ok themselves, while a full
// cutter buffer or an odd pass begin is noted and still carried out.
void BoardState::Violation(const std::string& text) {
    violations.Add(text, recordLimit);
    Trace("violation: " + text);
}

// Looks without using up a busy read, unlike RegisterPort::Busy, so the feed counters can ask as
// often as they like without shortening the move.
bool BoardState::Running(Motor motor) const {
    const MotorState& m = motors[static_cast<int>(motor)];
    return m.readsLeft > 0 || platform::NowMs() < m.busyUntil;
}

// Adds the whole move to the counters at once; its duration shows through the busy reads, the busy
// time and, for the carriage, the sweep. The motor's block must have been written before, which
// MotorControl ensures by testing armed.
void BoardState::StartMove(Motor motor, bool directionBit, uint64_t startSeq) {
    MotorState& m = motors[static_cast<int>(motor)];
    // A carriage move started while a sweep runs starts from where the carriage stands.
    if (motor == Motor::Carriage && Sweeping()) SweepStop();
    if (motor == Motor::Media && !Running(Motor::Media)) {
        // A move started while another runs leaves the counters where they stood before both.
        feedStepsBefore = feedSteps;
        feedCountsBefore = feedCounts;
    }
    MotorMove move;
    move.seq = startSeq;
    move.startMs = platform::NowMs();
    move.motor = motor;
    // The block holds two bytes of block count, four of extra steps and one of speed, low bytes
    // first. In hex, 02 00 64 00 00 00 1C means 2 blocks, 100 extra steps and speed 28, so 2 x 254
    // + 100 = 608 steps.
    move.blocks = static_cast<uint16_t>(m.block[0] | (m.block[1] << 8));
    move.extraSteps = Le32(&m.block[2]);
    move.speed = m.block[6];
    move.directionBit = directionBit;
    move.knifeDown = knife.down;
    m.armed = false;
    // The fault is merely marked as due. Control sets it off once this request has been answered
    // and recorded, so the start itself still succeeds.
    if (motor == Motor::Carriage && passFault && passBeginsSeen >= passFaultAt) passFaultDue = true;
    m.readsLeft = m.busyReads;

    auto steps = static_cast<int64_t>(move.Steps());
    int64_t run = steps;  // the steps the motor runs: a carriage stops at its ends
    const int64_t fromSteps = carriageSteps;
    const int64_t fromPulses = carriagePulses;
    if (motor == Motor::Carriage) {
        // Toward home the carriage stops at the home position, away from it at the far end (when set).
        int64_t delta = directionBit ? steps : -std::min(steps, std::max<int64_t>(carriageSteps, 0));
        // From step 700 with the end at 1000, 608 steps outward become 300. A carriage already
        // beyond the end gets 0 and is not pulled back.
        if (directionBit && carriageTravel > 0)
            delta = std::max<int64_t>(std::min(delta, carriageTravel - carriageSteps), 0);
        // The time is worked out from the steps really run: 608 steps toward home from step 300
        // take the time of 300. The recorded move keeps the 608 that were ordered.
        run = delta < 0 ? -delta : delta;
        carriageSteps += delta;
        carriagePulses += EncoderCounts(delta, pulsesPerStep, pulseFraction);
    } else {
        int64_t delta = directionBit ? -steps : steps;
        feedSteps += delta;
        feedCounts += EncoderCounts(delta, countsPerStep, countFraction);
    }
    int64_t busyMs = m.busyMs;
    // Rounded up so that the motor does not read idle before its last step: 10.2 ms become 11. A
    // longer time from SetMotorBusy wins.
    if (m.timed) busyMs = std::max(busyMs, static_cast<int64_t>(std::ceil(MoveMs(move, run))));
    m.busyUntil = platform::NowMs() + busyMs;
    // The sweep's busy time is the move's, so it starts once that is known.
    if (motor == Motor::Carriage) SweepStart(fromSteps, fromPulses, move);
    moves.Add(move, recordLimit);
    RecordMove(move);
    Trace("move " + std::string(motor == Motor::Carriage ? "carriage" : "media") + " direction-bit " +
          std::to_string(directionBit) + " steps " + std::to_string(move.Steps()) + " blocks " +
          std::to_string(move.blocks) + " extra " + std::to_string(move.extraSteps) + " speed " +
          std::to_string(move.speed));
}

// The host fills the window straight through its address, so the board learns the contents only
// when the next request or the close shows that the host is done. Without a window handed out
// nothing happens, which lets callers call it freely.
void BoardState::TakeWindow() {
    if (!windowOut) return;
    windowOut = false;
    // Data taken before any pass begin opens a pass whose beginSeq is still 0; a begin that
    // follows claims it.
    if (!pass) pass.emplace();
    pass->buffers += 1;
    pass->byteCount += window.size();
    pass->checksum = Crc32(pass->checksum, window.data(), window.size());
    RecordTransferWindow();
    if (passBytesKept > 0) pass->bytes.insert(pass->bytes.end(), window.begin(), window.end());
    // Cleared after the checksum, the record and the copy have used the bytes, so a window the
    // host fills only in part holds zeros in the rest and not data from before.
    std::fill(window.begin(), window.end(), 0);
}

void BoardState::ClosePass() {
    if (!pass) return;
    char line[128];
    std::snprintf(line, sizeof line, "pass bytes %llu buffers %d crc32 %08x",
                  static_cast<unsigned long long>(pass->byteCount), pass->buffers, pass->checksum);
    Trace(line);
    RecordEntry(kRecordPassClosed, {});
    passes.Add(std::move(*pass), recordLimit);
    // Moving out of the optional leaves it engaged, so it has to be reset for the pass to count as
    // closed.
    pass.reset();
    size_t withBytes = 0;
    // Goes from the newest pass to the oldest and empties those beyond the number kept: with 2
    // kept and four holding bytes, the two oldest lose theirs. The swap gives the memory back,
    // which clear() need not do.
    for (auto it = passes.entries.rbegin(); it != passes.entries.rend(); ++it) {
        if (it->bytes.empty()) continue;
        if (++withBytes > passBytesKept) std::vector<uint8_t>().swap(it->bytes);
    }
}

void BoardState::CloseConnection(uint64_t connectionGeneration) {
    --openConnections;
    // The count above goes down for an old handle too, but such a handle must not close a pass
    // that a newer connection has begun. The unplug already closed its own.
    if (connectionGeneration != generation) return;
    TakeWindow();
    ClosePass();
}

namespace {

// The register behaviour, with the state's mutex held.
class RegisterPort {
  public:
    // Made anew for one request; seq is put on the moves, cutter moves and panel texts which that
    // request causes.
    RegisterPort(BoardState& board, uint64_t seq) : b_(board), seq_(seq) {}

    // Registers with behaviour of their own are computed, the others answer their stored bytes.
    // Reading can change the board: register 4 uses up busy reads, 6 jitter reads, 11 the ready
    // delay, and 32 runs cutter moves, so a request must call this once.
    void Read(uint16_t reg, std::span<uint8_t> out) {
        std::fill(out.begin(), out.end(), 0);
        switch (reg) {
            case 0:
                out[0] = b_.subId, out[1] = b_.kind;
                return;
            case 4:
                out[0] = Status();
                return;
            case 6:
                PutLe32(out, b_.SweepPulses() + Jitter());
                return;
            case 7:
                PutLe32(out, b_.SweepSteps());
                return;
            case 11:
                out[0] = TransferReady();
                return;
            case 19:
                // The counter is travel less the travel at the last reset: reset at 500, it reads
                // 120 once the media stands at 620.
                PutLe32(out, FeedCounter(b_.feedSteps, b_.feedStepsBefore) - b_.feedStepsZero);
                return;
            case 33:
                PutLe32(out, FeedCounter(b_.feedCounts, b_.feedCountsBefore) - b_.feedCountsZero);
                return;
            case 32:
                out[0] = CutControl();
                return;
            case 15:
                out[0] = b_.SwitchesWithMedia(b_.Stored(15)[0]);
                return;
            case 128:
                out[0] = b_.keys.empty() ? 0 : b_.keys.front();
                return;
            case 132:
                Temperatures(out);
                return;
            default:
                break;
        }
        const auto& stored = b_.Stored(reg);
        std::copy_n(stored.begin(), std::min(stored.size(), out.size()), out.begin());
    }

    void Write(uint16_t reg, std::span<const uint8_t> data) {
        // Stored before the switch, because Output and RecordPanel work on the stored bytes.
        // Indexing the data is covered by the length check in CheckVendorRequest.
        auto& stored = b_.Stored(reg);
        std::copy_n(data.begin(), std::min(stored.size(), data.size()), stored.begin());
        b_.RecordRegisterWrite(reg, data);
        switch (reg) {
            case 1:
                Arm(Motor::Carriage, data);
                break;
            case 2:
                Arm(Motor::Media, data);
                break;
            case 3:
                // The stop needs both bits and comes before the start bits are looked at, so a
                // start in the same byte sets out from where the sweep was halted.
                if ((data[0] & 0x22) == 0x22) b_.SweepStop();
                MotorControl(data[0]);
                break;
            case 5:
                Output(stored);
                break;
            case 31:
                QueueCutMove(data);
                break;
            case 32:
                stored[0] = CutControlWritten(data[0]);
                break;
            case 128:
                if (data[0] == 0 && !b_.keys.empty()) b_.keys.pop_front();
                break;
            case 130:
                // Writing the second half completes the text, so the host has to write register
                // 129 first; a write to 129 alone records no panel.
                RecordPanel();
                break;
            default:
                break;
        }
    }

  private:
    bool Busy(Motor motor) {
        MotorState& m = b_.motors[static_cast<int>(motor)];
        // Decided before the count goes down, so a count of 1 still gives one busy answer. The
        // count also falls while the clock alone would keep the motor busy.
        bool busy = m.readsLeft > 0 || platform::NowMs() < m.busyUntil;
        if (m.readsLeft > 0) --m.readsLeft;
        return busy;
    }

    uint8_t Status() {
        uint8_t status = b_.statusFlags | b_.stuckStatus;
        // Both motors are asked on each status read, so one read uses up a busy read of the
        // carriage and of the media alike.
        if (Busy(Motor::Carriage)) status |= kCarriageBusy;
        if (Busy(Motor::Media)) status |= kMediaBusy;
        if (b_.homeFlag && b_.carriageSteps <= b_.homeWidth) status |= kHomeFlag;
        return status;
    }

    int64_t Jitter() {
        if (b_.jitterReads == 0) return 0;
        // kAlways is negative, so it passes the test above and is not counted down.
        if (b_.jitterReads > 0) --b_.jitterReads;
        return (b_.jitterTurn++ % 2 == 0) ? b_.jitterPulses : -b_.jitterPulses;
    }

    int64_t FeedCounter(int64_t settled, int64_t before) {
        // Asks Running and not Busy, so reading a counter does not shorten the move. Reads that
        // come too early are counted for tests to find.
        if (!b_.Running(Motor::Media)) return settled;
        ++b_.feedReadsWhileRunning;
        return before;
    }

    uint8_t TransferReady() {
        // A stuck board answers before the delay is touched. Otherwise a delay of 2 gives 0, 0 and
        // then 1.
        if (b_.stuckNotReady) return 0;
        if (b_.readyDelayLeft > 0) {
            --b_.readyDelayLeft;
            return 0;
        }
        return 1;
    }

    void Arm(Motor motor, std::span<const uint8_t> block) {
        MotorState& m = b_.motors[static_cast<int>(motor)];
        // A second block written before the start replaces the first.
        m.block.assign(block.begin(), block.end());
        m.armed = true;
    }

    // A start bit starts the motor whose block was written since its last start; a start bit that a
    // read-modify-write merely keeps starts nothing.
    void MotorControl(uint8_t control) {
        // 0x90 starts the carriage away from home, 0x80 toward home. A byte with both 0x80 and
        // 0x08 starts both motors, the carriage first, provided each has a fresh block.
        if ((control & 0x80) && b_.motors[1].armed) b_.StartMove(Motor::Carriage, control & 0x10, seq_);
        if ((control & 0x08) && b_.motors[0].armed) b_.StartMove(Motor::Media, control & 0x01, seq_);
    }

    // The counter resets act once and clear themselves: 0x02 and 0x04 the carriage's counters, 0x20 the
    // two vertical counters (the media's travel itself stays counted in feedSteps).
    void Output(std::vector<uint8_t>& stored) {
        // Either bit clears both carriage counters and the carried fraction. The bits are taken
        // out of the stored byte so that a host which reads, changes and writes it back does not
        // reset again.
        if (stored[0] & 0x06) {
            b_.carriageSteps = 0;
            b_.carriagePulses = 0;
            b_.pulseFraction = 0.0;
            stored[0] &= static_cast<uint8_t>(~0x06);
        }
        if (stored[0] & 0x20) {
            b_.feedStepsZero = b_.feedSteps;
            b_.feedCountsZero = b_.feedCounts;
            stored[0] &= static_cast<uint8_t>(~0x20);
        }
    }

    void QueueCutMove(std::span<const uint8_t> d) {
        // Bytes 0 to 5 describe X (speed-up, four bytes of steps, speed), bytes 6 to 11 describe Y
        // in the same way, and byte 12 holds the flags.
        CutMove move{seq_, d[0], Le32(&d[1]), d[5], d[6], Le32(&d[7]), d[11], d[12]};
        if (static_cast<int>(b_.cutQueue.size()) >= b_.cutCapacity)
            b_.Violation("cutter move #" + std::to_string(seq_) + " sent while the move buffer is full");
        b_.cutQueue.push_back(move);
        b_.Trace("cut move x " + std::to_string(move.xSpeedUp) + "/" + std::to_string(move.xSteps) + "/" +
                 std::to_string(move.xSpeed) + " y " + std::to_string(move.ySpeedUp) + "/" +
                 std::to_string(move.ySteps) + "/" + std::to_string(move.ySpeed) + " flags " +
                 std::to_string(move.flags));
        b_.cutMoves.Add(move, b_.recordLimit);
    }

    // Bits 0x08 and 0x04 are the board's own; the stop pulse 0x02 empties the move buffer.
    uint8_t CutControlWritten(uint8_t control) {
        // Moves dropped here have not run, so the knife and the feed stay where the last retired
        // move left them.
        if (control & 0x02) b_.cutQueue.clear();
        // CutControl computes these two bits on every read. Kept from a host's write-back, they
        // would go on showing a full or busy buffer after it had emptied.
        return control & static_cast<uint8_t>(~0x0C);
    }

    void RunCutMove(const CutMove& move) {
        // The speed-up counts blocks of 254 steps, as with the motors: 1 block and 46 steps are
        // 300.
        const int64_t xSteps = int64_t{move.xSpeedUp} * 254 + move.xSteps;
        const int64_t steps = int64_t{move.ySpeedUp} * 254 + move.ySteps;
        const int64_t delta = (move.flags & 0x04) ? -steps : steps;
        b_.knife.x += (move.flags & 0x02) ? xSteps : -xSteps;
        b_.knife.y += delta;
        b_.knife.down = (move.flags & 0x01) != 0;
        if (!b_.cutFeedsMedia) return;
        b_.feedSteps += delta;
        b_.feedCounts += EncoderCounts(delta, b_.countsPerStep, b_.countFraction);
    }

    // Moves run while the cutter is enabled and running, as many per read as set.
    uint8_t CutControl() {
        uint8_t control = b_.Stored(32)[0];
        // Both bits must be set for moves to run. They run before the flags are worked out, so the
        // answer describes the queue as this read leaves it.
        if ((control & 0x81) == 0x81) {
            for (int n = 0; n < b_.cutMovesPerRead && !b_.cutQueue.empty(); ++n) {
                RunCutMove(b_.cutQueue.front());
                b_.cutQueue.pop_front();
            }
        }
        if (!b_.cutQueue.empty()) control |= 0x08;
        // With 64 places, a room of 16 and one move per read, 50 queued moves become 49 and leave
        // 15 free, so the bit is set; the next read leaves 16 free and it is clear.
        if (b_.cutCapacity - static_cast<int>(b_.cutQueue.size()) < b_.cutRoom) control |= 0x04;
        return control;
    }

    void Temperatures(std::span<uint8_t> out) {
        const auto& setPoints = b_.Stored(131);
        const auto& measured = b_.Stored(132);
        // The answer is twelve digits: six of set points, then six measured.
        std::copy_n(setPoints.begin(), 6, out.begin());
        std::copy_n(measured.begin() + 6, 6, out.begin() + 6);
    }

    void RecordPanel() {
        const auto& first = b_.Stored(129);
        const auto& second = b_.Stored(130);
        PanelText panel{seq_,
                        std::string(first.begin(), first.end()) + std::string(second.begin(), second.end())};
        b_.Trace("panel \"" + EscapedText(panel.text) + "\"");
        b_.panels.Add(std::move(panel), b_.recordLimit);
    }

    BoardState& b_;
    uint64_t seq_;
};

// Checks a vendor request block against the protocol and the register map; empty when it is sound.
std::string CheckVendorRequest(std::span<const uint8_t> in, size_t length) {
    // Comes first because the checks below index the block up to byte 9.
    if (in.size() != platform::usb::kRequestBlockBytes)
        return "request block of " + std::to_string(in.size()) + " bytes";
    if (in[0] > 1) return "direction " + std::to_string(in[0]);
    if (in[1] != 2) return "request type " + std::to_string(in[1]);
    if (in[2] != 0) return "recipient " + std::to_string(in[2]);
    if (in[3] != 0 || in[5] != 0) return "reserved bytes not zero";
    if (in[8] != 0 || in[9] != 0) return "index not zero";
    uint16_t value = static_cast<uint16_t>(in[6] | (in[7] << 8));
    if (in[4] == kRequestMemory) {
        // An access may end exactly at the end of the memory; an empty one is refused.
        if (length == 0 || value + length > kMemoryBytes) return "memory access outside the board memory";
        return {};
    }
    if (in[4] != kRequestRegister) return "request code " + std::to_string(in[4]);
    const RegisterInfo* info = FindRegister(value);
    if (!info) return "register " + std::to_string(value) + " does not exist";
    bool read = in[0] == 1;
    if (read && info->access == Access::Out) return std::string(info->name) + " read";
    if (!read && info->access == Access::In) return std::string(info->name) + " written";
    // The length must match exactly, which is what lets the register handlers index their data
    // without checks of their own.
    if (length != info->length)
        return std::string(info->name) + " with " + std::to_string(length) + " bytes, not " +
               std::to_string(info->length);
    return {};
}

}  // namespace

// Numbers the request, lets faults strike, carries it out and then records it, in that order. The
// caller holds the state's mutex. A request that fails through a fault or a dead connection still
// gets its number and its entry but does not reach the registers or the window.
bool BoardState::Control(uint64_t connectionGeneration, uint32_t code, std::span<const uint8_t> in,
                         std::span<uint8_t> out) {
    Request request;
    request.seq = ++seq;
    request.kind = KindOf(code, in);
    bool vendor = code == platform::usb::kIoctlVendorRequest;
    if (vendor && in.size() >= 8) {
        request.request = in[4];
        request.value = static_cast<uint16_t>(in[6] | (in[7] << 8));
    }
    // For a write the out span carries the data from the host. It is copied before any check, so
    // refused writes show their bytes in the record too.
    if (vendor && request.kind == Request::Kind::Write) request.data.assign(out.begin(), out.end());
    // Noted now because the request may itself take the key off the queue before the trace line is
    // written.
    const bool keyWaiting = !keys.empty();

    inRequest = true;
    bool ok = plugged && connectionGeneration == generation;
    for (auto it = faults.begin(); ok && it != faults.end(); ++it) {
        // At most one fault strikes a request, and none is used up by a dead connection. Two times
        // means the first match lowers the count to 1 and the second removes the fault; erasing
        // spoils the iterator, so the loop ends right after.
        if (it->atSeq ? it->atSeq == request.seq : it->match(request)) {
            ok = false;
            if (it->times != kAlways && --it->times <= 0) faults.erase(it);
            break;
        }
    }

    if (ok) {
        switch (code) {
            case platform::usb::kIoctlVendorRequest: {
                std::string violation = CheckVendorRequest(in, out.size());
                if (!violation.empty()) {
                    Violation(SeqLabel(request.seq) + ": " + violation);
                    ok = false;
                    break;
                }
                bool read = request.kind == Request::Kind::Read;
                if (request.request == kRequestMemory) {
                    if (read)
                        std::copy_n(memory.begin() + request.value, out.size(), out.begin());
                    else
                        std::copy(out.begin(), out.end(), memory.begin() + request.value);
                } else if (read) {
                    RegisterPort(*this, request.seq).Read(request.value, out);
                } else {
                    RegisterPort(*this, request.seq).Write(request.value, out);
                }
                if (read) request.data.assign(out.begin(), out.end());
                break;
            }
            case platform::usb::kIoctlGetTransferBuffer: {
                // The same memory is handed out again, so what the host put there has to be taken
                // first.
                TakeWindow();
                uintptr_t address = 0;
                // A refusal answers address 0 and the request still succeeds. kAlways is negative
                // and meets neither branch, so it goes on refusing.
                if (windowRefusals == 0) {
                    address = reinterpret_cast<uintptr_t>(window.data());
                    windowOut = true;
                } else if (windowRefusals > 0) {
                    --windowRefusals;
                }
                if (out.size() < sizeof address) {
                    Violation(SeqLabel(request.seq) + ": window address buffer too small");
                    // The host did not get the address, so the window must not be taken later as
                    // if it had been filled.
                    windowOut = false;
                    ok = false;
                    break;
                }
                std::memcpy(out.data(), &address, sizeof address);
                request.data.assign(out.begin(), out.begin() + sizeof address);
                break;
            }
            case platform::usb::kIoctlPassBegin:
                if (in.size() != 4 || std::any_of(in.begin(), in.end(), [](uint8_t b) { return b != 0; }))
                    Violation(SeqLabel(request.seq) + ": pass begin without its 4 zero bytes");
                TakeWindow();
                // The window just taken belongs to what came before. Begin, window, begin makes
                // two passes, while reset, window, begin makes one, because a pass without a begin
                // is adopted here.
                if (pass && pass->beginSeq) ClosePass();
                if (!pass) pass.emplace();
                pass->beginSeq = request.seq;
                RecordEntry(kRecordPassBegin, {});
                if (passFault) ++passBeginsSeen;
                break;
            case platform::usb::kIoctlResetTransfer:
                TakeWindow();
                ClosePass();
                readyDelayLeft = readyDelay;
                break;
            default:
                Violation(SeqLabel(request.seq) + ": control code " + std::to_string(code));
                ok = false;
        }
    }
    request.ok = ok;
    inRequest = false;
    TraceRequest(request, keyWaiting);
    // The request's own line goes out first, followed by the lines gathered in traceAfter, so
    // effects stand below their cause.
    for (const std::string& line : traceAfter) Trace(line);
    traceAfter.clear();
    requests.Add(std::move(request), recordLimit);
    // Last of all, so that an unplug or a failing next request cannot touch the request just
    // recorded.
    if (passFaultDue) SetOffPassFault();
    return ok;
}

void BoardState::Unplug() {
    plugged = false;
    // Makes every connection opened so far stale, since Control compares its number with this one.
    ++generation;
    // A window still with the host is dropped without being counted; the pass closes with the
    // windows taken up to now.
    windowOut = false;
    ClosePass();
}

void BoardState::SetOffPassFault() {
    // Requires a fault to be set, which passFaultDue stands for. It is copied out and cleared
    // first, so it goes off once.
    const Fault fault = *passFault;
    passFault.reset();
    passFaultDue = false;
    Trace("fault set off");
    switch (fault) {
        case Fault::Unplug:
            Unplug();
            break;
        case Fault::FailRequest:
            // seq is the number of the request just finished, so the next one fails.
            faults.push_back(RequestFault{seq + 1, nullptr, 1});
            break;
        case Fault::RefuseWindow:
            windowRefusals = kAlways;
            break;
        case Fault::StickCarriageBusy:
            stuckStatus |= kCarriageBusy;
            break;
        case Fault::StickTransferNotReady:
            stuckNotReady = true;
            break;
    }
}

// Gives one line without a line break, such as "#7 read  memory 16 00 ff", with FAILED at the end
// of a failed request.
std::string FormatRequest(const Request& r) {
    std::string line = SeqLabel(r.seq) + " ";
    switch (r.kind) {
        case Request::Kind::GetTransferBuffer:
            line += "get-transfer-buffer";
            break;
        case Request::Kind::PassBegin:
            line += "pass-begin";
            break;
        case Request::Kind::ResetTransfer:
            line += "reset-transfer";
            break;
        case Request::Kind::Read:
        case Request::Kind::Write: {
            line += r.kind == Request::Kind::Read ? "read  " : "write ";
            if (r.request == kRequestMemory) {
                line += "memory " + std::to_string(r.value);
            } else {
                const RegisterInfo* info = FindRegister(r.value);
                // A refused request may name a register that the map does not have; it is then
                // shown by its number alone.
                line += "reg " + std::to_string(r.value) + (info ? std::string(" ") + info->name : "");
            }
            char hex[4];
            for (uint8_t byte : r.data) {
                std::snprintf(hex, sizeof hex, " %02x", byte);
                line += hex;
            }
            break;
        }
    }
    if (!r.ok) line += " FAILED";
    return line;
}

}  // namespace boardsim
