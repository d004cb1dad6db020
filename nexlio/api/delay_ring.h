// DelayRing: the ring of line slots through which the host-stream lines pass, so that each output
// channel reaches the printer as many lines later as its offset says. A slot is 8 channel rows of R
// bytes; the ring has 1 + the largest offset slots.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/page_memory.h"

namespace nexlio {

class DelayRing {
  public:
    // The most memory a ring may take. The largest offsets of the supported heads at 1440 dpi on a
    // 3.2 m machine need well under a fifth of it.
    static constexpr int64_t kMaxBytes = int64_t{512} << 20;
    static constexpr int kRows = 8;

    enum class Result { Ok, BadSize, TooLarge, NoMemory };

    // Bytes of `slots` slots of 8 rows of `rowBytes`: -1 when either is below 1 or the product does not
    // fit 63 bits.
    static int64_t BytesFor(int64_t slots, int64_t rowBytes);
    // R for a padded width of `width` pixels: ceil(width / 128) x 16; -1 for a width below 1.
    static int64_t RowBytesFor(int64_t width);

    // A zeroed ring, positions 0. Refuses sizes beyond kMaxBytes and keeps the ring held before then.
    Result Allocate(int64_t slots, int64_t rowBytes);
    void Free();

    bool Held() const { return data_ != nullptr; }
    int64_t Slots() const { return slots_; }
    int64_t RowBytes() const { return rowBytes_; }
    int64_t SlotBytes() const { return rowBytes_ * kRows; }
    int64_t Position() const { return position_; }
    int64_t LastSent() const { return lastSent_; }

    // Row `row` of the slot `ahead` slots after the write position (wrapping).
    uint8_t* Row(int64_t ahead, int row);
    uint8_t* Slot(int64_t index) { return data_.get() + (index % slots_) * SlotBytes(); }
    uint8_t* CurrentSlot() { return Slot(position_); }
    // The slot at the write position was sent: zero it, remember it as sent last and move on.
    void Advance();
    void ZeroSlot(int64_t index);

  private:
    platform::PageBuffer data_;  // given back to the system when freed: a wide ring takes tens of MB
    int64_t slots_ = 0;
    int64_t rowBytes_ = 0;
    int64_t position_ = 0;
    int64_t lastSent_ = 0;
};

}  // namespace nexlio
