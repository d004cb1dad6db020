/*
 * Sizes and holds a circular buffer of line slots. A line's channel rows go in at different
 * distances ahead of the write position; Advance zeroes the slot just sent, so that its next use
 * starts blank, and steps on. Allocate must have returned Ok before Row, ZeroSlot or Advance,
 * which divide by the slot count.
 */
#include "nexlio/api/delay_ring.h"

#include <cstring>
#include <limits>
#include <new>

namespace nexlio {

int64_t DelayRing::BytesFor(int64_t slots, int64_t rowBytes) {
    if (slots < 1 || rowBytes < 1) return -1;
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    // Dividing first keeps the test itself from overflowing: rowBytes * kRows is worked out only
    // once the left half has shown that it fits.
    if (rowBytes > max / kRows || slots > max / (rowBytes * kRows)) return -1;
    return slots * rowBytes * kRows;
}

int64_t DelayRing::RowBytesFor(int64_t width) {
    if (width < 1) return -1;
    return (width / 128 + (width % 128 != 0 ? 1 : 0)) * 16;
}

DelayRing::Result DelayRing::Allocate(int64_t slots, int64_t rowBytes) {
    Free();
    const int64_t bytes = BytesFor(slots, rowBytes);
    if (bytes < 0) return Result::BadSize;
    if (bytes > kMaxBytes) return Result::TooLarge;
    data_ = platform::AllocatePages(static_cast<size_t>(bytes));
    if (!data_) return Result::NoMemory;
    slots_ = slots;
    rowBytes_ = rowBytes;
    return Result::Ok;
}

void DelayRing::Free() {
    data_.reset();
    slots_ = rowBytes_ = position_ = lastSent_ = 0;
}

uint8_t* DelayRing::Row(int64_t ahead, int row) {
    return Slot(position_ + ahead) + static_cast<int64_t>(row) * rowBytes_;
}

void DelayRing::ZeroSlot(int64_t index) {
    std::memset(Slot(index), 0, static_cast<size_t>(SlotBytes()));
}

void DelayRing::Advance() {
    ZeroSlot(position_);
    lastSent_ = position_;
    position_ = (position_ + 1) % slots_;
}

}  // namespace nexlio
