// Writing the pass record (pass_record.h). The caller holds the board's mutex.
#include "boardsim/pass_record.h"

#include <cstring>

#include "boardsim/board_state.h"
#include "boardsim/register_map.h"

namespace boardsim {

namespace {

// Lowest byte first, whatever the machine's own order: 0x0102 in 4 bytes becomes 02 01 00 00. Bits
// above `bytes` bytes are dropped.
void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

void BoardState::RecordEntry(char tag, const std::vector<uint8_t>& payload) {
    if (!record) return;
    std::vector<uint8_t> entry;
    // 9 is the tag byte plus the 8 bytes of the sequence number.
    entry.reserve(9 + payload.size());
    entry.push_back(static_cast<uint8_t>(tag));
    PutLe(entry, seq, 8);
    entry.insert(entry.end(), payload.begin(), payload.end());
    std::fwrite(entry.data(), 1, entry.size(), record);
    // A test reads it while the program still runs.
    std::fflush(record);
}

void BoardState::RecordMove(const MotorMove& move) {
    if (!record) return;
    std::vector<uint8_t> payload;
    payload.push_back(move.motor == Motor::Carriage ? 1 : 0);
    payload.push_back(move.directionBit ? 1 : 0);
    PutLe(payload, move.Steps(), 8);
    RecordEntry(kRecordMove, payload);
}

void BoardState::RecordRegisterWrite(uint16_t reg, std::span<const uint8_t> data) {
    // Called for other registers too, it records nothing for them or for data shorter than the 4
    // bytes an entry holds.
    if (!record || (reg != 8 && reg != 9) || data.size() < 4) return;
    RecordEntry(reg == 8 ? kRecordWindowStart : kRecordWindowEnd, {data.begin(), data.begin() + 4});
}

void BoardState::RecordTransferWindow() {
    if (!record) return;
    // The zero tail is left out: a pass rarely fills its last window.
    const uint8_t* bytes = window.data();
    // Whole groups of 8 zero bytes go first, then single bytes. In a window of 24 bytes whose last
    // non-zero byte is at index 9, `kept` goes 24, 16, then byte by byte to 10. An all-zero window
    // ends at 0 and is recorded as its two sizes alone.
    size_t kept = window.size();
    while (kept >= 8) {
        uint64_t eight = 0;
        std::memcpy(&eight, bytes + kept - 8, 8);
        if (eight != 0) break;
        kept -= 8;
    }
    while (kept > 0 && bytes[kept - 1] == 0) --kept;
    std::vector<uint8_t> payload;
    payload.reserve(8 + kept);
    PutLe(payload, window.size(), 4);
    PutLe(payload, kept, 4);
    payload.insert(payload.end(), bytes, bytes + kept);
    RecordEntry(kRecordTransferWindow, payload);
}

}  // namespace boardsim
