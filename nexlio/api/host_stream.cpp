/*
 * Turns host lines of C colour rows into 8-row lines, using a ring of slots to delay each output
 * row by its offset. Start checks the layout and allocates the ring, WriteLine fills rows and
 * sends one slot per host line, and Finish sends what the delays still hold. A held ring marks a
 * running job: without one, WriteLine answers 0 and Finish sends nothing. One mutex covers every
 * public method and stays locked while `send` runs, so `send` must not call back into the same
 * HostStream.
 */
#include "nexlio/api/host_stream.h"

#include <algorithm>
#include <cstring>

namespace nexlio {

void ApplyChannelEnableMask(uint8_t* line, int64_t lineBytes, int colors, int mask) {
    if (!line || lineBytes <= 0 || colors < 1 || colors > kChannels) return;
    // Rounds down: 403 bytes in 4 colours give rows of 100, and the last 3 bytes are left alone. A
    // mask of 0b1101 then zeroes bytes 100 to 199.
    const int64_t rowBytes = lineBytes / colors;
    for (int c = 0; c < colors; ++c)
        if ((mask & (1 << c)) == 0) std::memset(line + c * rowBytes, 0, static_cast<size_t>(rowBytes));
}

int MappedInputRows(const HostStreamJob& job, const ChannelOrder& order) {
    int rows = 0;
    for (int row = 0; row < 4; ++row) {
        const int input = OrderedInputRow(order, row, job.colors);
        if (input >= 0) rows |= 1 << input;
    }
    for (int row = 4; row < kChannels; ++row) {
        const auto input = WhiteChannelInputRow(row, job.colors, job.colorMode, job.whiteLines);
        if (input && *input >= 0) rows |= 1 << *input;
    }
    return rows;
}

int MappedOutputRows(const HostStreamJob& job, const ChannelOrder& order) {
    const int kept = job.enableMask & JobChannelBits(job.colors);
    int rows = 0;
    for (int row = 0; row < 4; ++row) {
        const int input = OrderedInputRow(order, row, job.colors);
        // The test is on the input row's bit but the result sets the output row's: if output row 0
        // takes input row 2, bit 2 of `kept` decides bit 0 of `rows`.
        if (input >= 0 && (kept & (1 << input))) rows |= 1 << row;
    }
    for (int row = 4; row < kChannels; ++row) {
        const auto input = WhiteChannelInputRow(row, job.colors, job.colorMode, job.whiteLines);
        if (input && *input >= 0 && (kept & (1 << *input))) rows |= 1 << row;
    }
    return rows;
}

HostStreamRefusal HostStream::Start(const HostStreamJob& job) {
    std::lock_guard lock(mutex_);
    // The old ring goes before any check, so every refusal below leaves none held.
    ring_.Free();
    if (job.colors < 1 || job.colors > kChannels) return HostStreamRefusal::ColorCount;
    // A file print's own pictures know no doubled channels.
    const bool doubled = job.inkModeSelect == 24 || job.inkModeSelect == 25;
    // The condition covers both parts of the `&&`: a file print with mode 24 uses row 0 of the
    // table, any other job with mode 24 uses row 24.
    const auto order = ChannelOrderRow(job.filePrint != 0 && doubled ? 0 : job.inkModeSelect);
    if (!order) return HostStreamRefusal::InkMode;
    if ((MappedInputRows(job, *order) & job.enableMask & JobChannelBits(job.colors)) == 0)
        return HostStreamRefusal::NoChannels;
    const int64_t rowBytes = DelayRing::RowBytesFor(job.width);
    if (rowBytes < 0) return HostStreamRefusal::Width;
    ChannelOffsets offsets = job.offsets;
    const int64_t largest = NormalizeChannelOffsets(offsets);
    // Offsets 0 to `largest` need `largest` + 1 slots, so a largest offset of 12 takes 13. The cap
    // keeps the addition from overflowing and leaves the size for Allocate to judge.
    const int64_t slots = largest < DelayRing::kMaxBytes ? largest + 1 : DelayRing::kMaxBytes;
    switch (ring_.Allocate(slots, rowBytes)) {
        case DelayRing::Result::Ok:
            break;
        case DelayRing::Result::NoMemory:
            return HostStreamRefusal::NoMemory;
        default:
            return HostStreamRefusal::RingTooLarge;
    }
    // Stored only once the ring exists, with the normalised offsets that the ring was sized for.
    job_ = job;
    job_.offsets = offsets;
    order_ = *order;
    return HostStreamRefusal::None;
}

int HostStream::WriteLine(uint8_t* line, int lineBytes, const SendLine& send) {
    std::lock_guard lock(mutex_);
    if (!ring_.Held() || !line || lineBytes < 0) return 0;
    const int colors = job_.colors;
    // Works in place, so the caller's buffer is changed. The mask counts input rows and must
    // therefore come before the reordering.
    ApplyChannelEnableMask(line, lineBytes, colors, job_.enableMask);
    const int64_t inputRow = lineBytes / colors;
    // A row of the ring is R bytes; a longer host row is cut there.
    const int64_t copy = std::min(inputRow, ring_.RowBytes());
    // Input rows are found by the host's row size, not by `copy`: with host rows of 100 bytes and
    // ring rows of 96, input 2 starts at byte 200 and its last 4 bytes are dropped.
    auto put = [&](int row, int input) {
        uint8_t* target = ring_.Row(job_.offsets[row], row);
        if (input < 0)
            std::memset(target, 0, static_cast<size_t>(copy));
        else
            std::memcpy(target, line + input * inputRow, static_cast<size_t>(copy));
    };
    for (int row = 0; row < 4; ++row) put(row, OrderedInputRow(order_, row, colors));
    for (int row = 4; row < kChannels; ++row) {
        const auto input = WhiteChannelInputRow(row, colors, job_.colorMode, job_.whiteLines);
        // No value leaves the output row untouched, whereas a negative one makes `put` zero it.
        if (input) put(row, *input);
    }
    // A failed send returns before Advance, so the ring keeps its position and stays held until
    // Finish, Release or the next Start.
    if (send(ring_.CurrentSlot(), static_cast<int>(ring_.SlotBytes())) == 0) return 0;
    ring_.Advance();
    return 1;
}

int HostStream::Finish(int cancel, int noFlush, const SendLine& send) {
    std::lock_guard lock(mutex_);
    if (ring_.Held() && cancel == 0 && noFlush == 0) {
        // Runs up to but not including the last sent slot, wrapping at the end: with 5 slots,
        // position 3 and last sent 2, it sends 3, 4, 0 and 1.
        for (int64_t slot = ring_.Position(); slot != ring_.LastSent(); slot = (slot + 1) % ring_.Slots()) {
            if (send(ring_.Slot(slot), static_cast<int>(ring_.SlotBytes())) == 0) {
                noFlush = 1;
                break;
            }
            ring_.ZeroSlot(slot);
        }
    }
    ring_.Free();
    // Unchanged unless a flush send failed; a cancel alone does not set it.
    return noFlush;
}

void HostStream::Release() {
    std::lock_guard lock(mutex_);
    ring_.Free();
}

bool HostStream::HasRing() const {
    std::lock_guard lock(mutex_);
    return ring_.Held();
}

int64_t HostStream::RingSlots() const {
    std::lock_guard lock(mutex_);
    return ring_.Slots();
}

int64_t HostStream::RingBytes() const {
    std::lock_guard lock(mutex_);
    return ring_.Held() ? ring_.Slots() * ring_.SlotBytes() : 0;
}

int HostStream::OutputRows() const {
    std::lock_guard lock(mutex_);
    return ring_.Held() ? MappedOutputRows(job_, order_) : 0;
}

// Unlike OutputRows, this does not ask for a ring: after Finish or a refused Start it still gives
// the last job that started.
HostStreamJob HostStream::Job() const {
    std::lock_guard lock(mutex_);
    return job_;
}

}  // namespace nexlio
