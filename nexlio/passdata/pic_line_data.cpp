/*
 * Keeps a print job's raster lines in a ring of slots whose bit planes share one page block.
 * AllocateLines sizes the ring and must succeed before lines can be stored; the caller then writes
 * into the fill slot and CommitLine counts it in. FetchBand hands out the slots from index 0 with
 * their trims, and RotateBand moves the leading lines to the end for refilling. The fill index
 * separates committed lines from free slots, and a running minimum of right blanks decides how far
 * a pass is narrowed.
 */
#include "nexlio/passdata/pic_line_data.h"

#include <algorithm>
#include <new>

#include "platform/message_box.h"

namespace nexlio {

namespace {

// Starting from 0 makes negative plane lengths count as empty, so a slot without used planes is
// blank over the full width.
int RightBlankOf(const PicLineSlot& slot, int width) {
    int widest = 0;
    const int planes = std::clamp(slot.planeCount, 0, kLinePlanes);
    for (int p = 0; p < planes; ++p) widest = std::max(widest, slot.planeLength[p]);
    // A length past the width would make a negative blank and widen the pass past the line.
    return width - std::min(widest, width);
}

}  // namespace

int CPicLineData::AllocateLines(int width, int lineSpan, int offsetRows, int leftOff, int rightOff,
                                int passes, int leftOff2, int beginDirection, int vpass, int passTouchRows,
                                int callerFlag) {
    FreeLines();
    // Left trimming is never asked for (leftOff is always 1); the left blank stays 0 either way.
    (void)leftOff;
    (void)leftOff2;
    if (width < 1 || vpass < 1 || passes < 1 || offsetRows < 0 || passTouchRows < 0 || lineSpan < 0) return 0;
    const int64_t span = lineSpan / vpass;
    // With lineSpan 200, vpass 2, passes 4 and offsetRows 8, span is 100 and advance is (4 * 25 *
    // 2 - 8) / 4 = 48; the band then has 4 * (8 + 48) = 224 lines.
    const int64_t advance = (passes * (span / passes) * vpass - offsetRows) / passes;
    if (advance < 1) return 0;
    const int64_t bandLines = passes * (offsetRows + advance);
    const int64_t extraSlots = int64_t{vpass} * passTouchRows;
    const int64_t totalSlots = advance + bandLines + extraSlots;
    // Rounds a row up to whole 32-bit words: 32 pixels take 4 bytes, 33 take 8.
    const int64_t stride = ((int64_t{width} + 31) >> 3) & ~int64_t{3};
    const int64_t planeBytes = totalSlots * kLinePlanes * stride;
    const int64_t slotBytes = totalSlots * int64_t{sizeof(PicLineSlot)};
    if (totalSlots > INT32_MAX || planeBytes + slotBytes > kMaxStoreBytes) {
        platform::ShowMessage("malloc FALSE", "error");
        return 0;
    }
    platform::PageBuffer area = platform::AllocatePages(static_cast<size_t>(planeBytes));
    if (!area) {
        platform::ShowMessage("malloc FALSE", "error");
        return 0;
    }
    // The planes stay in the local buffer until the slots exist too, so a failure here frees them
    // and leaves the store empty.
    try {
        slots_.assign(static_cast<size_t>(totalSlots), PicLineSlot{});
    } catch (const std::bad_alloc&) {
        slots_.clear();
        platform::ShowMessage("malloc FALSE", "error");
        return 0;
    }
    planeArea_ = std::move(area);
    width_ = width;
    callerFlag_ = callerFlag;
    beginDirection_ = beginDirection;
    advance_ = static_cast<int>(advance);
    bandLines_ = static_cast<int>(bandLines);
    extraSlots_ = static_cast<int>(extraSlots);
    totalSlots_ = static_cast<int>(totalSlots);
    stride_ = static_cast<int>(stride);
    fillIndex_ = 0;
    trimFlags_ = 0;
    leftBlankMin_ = 0;
    rightBlankMin_ = 0;
    rightFromLater_ = false;
    if (rightOff == 0) {
        trimFlags_ |= 2;
        // The minimum starts at its largest value so that the first line with data can lower it;
        // without trimming it stays 0.
        rightBlankMin_ = width_;
    }
    uint8_t* next = planeArea_.get();
    // Each slot keeps its own plane addresses, which lets RotateBand reorder lines without copying
    // pixels.
    for (PicLineSlot& slot : slots_) {
        for (uint8_t*& plane : slot.plane) {
            plane = next;
            next += stride_;
        }
    }
    return 1;
}

void CPicLineData::FreeLines() {
    slots_.clear();
    slots_.shrink_to_fit();
    planeArea_.reset();
    width_ = stride_ = bandLines_ = totalSlots_ = extraSlots_ = fillIndex_ = advance_ = 0;
    trimFlags_ = leftBlankMin_ = rightBlankMin_ = 0;
    rightFromLater_ = false;
}

PicLineSlot* CPicLineData::SlotAt(int index) {
    return index >= 0 && index < totalSlots_ ? &slots_[static_cast<size_t>(index)] : nullptr;
}

void CPicLineData::MarkBlank(PicLineSlot& slot) {
    slot.planeCount = 0;
    slot.leftBlank = 0;
    slot.rightBlank = width_;
}

void CPicLineData::ResetLines(int n) {
    n = std::clamp(n, 0, totalSlots_);
    for (int i = 0; i < n; ++i) MarkBlank(slots_[static_cast<size_t>(i)]);
    fillIndex_ = n;
}

void CPicLineData::AddBlankLines(int n) {
    // The sum is taken in 64 bits so that a large n cannot overflow before it is clamped to the
    // ring's end.
    const int end =
        static_cast<int>(std::clamp<int64_t>(int64_t{fillIndex_} + std::max(n, 0), 0, totalSlots_));
    for (int i = fillIndex_; i < end; ++i) MarkBlank(slots_[static_cast<size_t>(i)]);
    fillIndex_ = end;
}

void CPicLineData::CommitLine() {
    // A line offered to a full ring is dropped without a report.
    if (fillIndex_ >= totalSlots_) return;
    PicLineSlot& slot = slots_[static_cast<size_t>(fillIndex_)];
    slot.planeCount = std::clamp(slot.planeCount, 0, kLinePlanes);
    slot.leftBlank = 0;
    if (RightTrimming()) {
        slot.rightBlank = RightBlankOf(slot, width_);
        if (slot.rightBlank < rightBlankMin_) {
            rightBlankMin_ = slot.rightBlank;
            if (fillIndex_ >= bandLines_) rightFromLater_ = true;
        }
        // Rounds down to a multiple of 64 pixels, so 100 becomes 64: the trim may shrink but
        // cannot cut into data.
        rightBlankMin_ &= ~63;
    }
    ++fillIndex_;
}

int CPicLineData::LastUsedLine() const {
    for (int i = std::min(fillIndex_, totalSlots_); i > 0; --i) {
        if (slots_[static_cast<size_t>(i - 1)].planeCount >= 1) return i;
    }
    return 0;
}

int CPicLineData::IsBandBlank(int* flag) const {
    if (flag) *flag = 0;
    return LastUsedLine() == 0 ? 1 : 0;
}

PicLineSlot* CPicLineData::FetchBand(int direction, int flag, int* leftTrim, int* rightTrim, int* width,
                                     int xMultiplier) {
    (void)flag;
    // With both members zero the direction is swapped, and the test for direction 0 below sees the
    // swapped value.
    if (beginDirection_ == 0 && callerFlag_ == 0) direction = direction == 0 ? 1 : 0;
    // Trims are cut down to whole units of 8 * xMultiplier pixels: a right minimum of 128 with
    // multiplier 3 gives 120.
    const int unit = 8 * std::max(xMultiplier, 1);
    const int left = leftBlankMin_ / unit * unit;
    int right = rightBlankMin_ / unit * unit;
    if (direction == 0 && RightTrimming() && rightFromLater_) {
        // The minimum came from a line past the band: narrow to the band's own lines.
        right = width_;
        // Slots from the fill index on may still hold lines from before a rotation, so they must
        // not count.
        const int lines = std::min(bandLines_, fillIndex_);
        for (int i = 0; i < lines; ++i) {
            const PicLineSlot& slot = slots_[static_cast<size_t>(i)];
            if (slot.planeCount > 0) right = std::min(right, slot.rightBlank);
        }
    }
    if (leftTrim) *leftTrim = left;
    if (rightTrim) *rightTrim = right;
    if (width) *width = std::max(width_ - left - right, 0);
    // The store keeps ownership: FreeLines invalidates this pointer, and RotateBand puts other
    // lines under it.
    return slots_.empty() ? nullptr : slots_.data();
}

int CPicLineData::BandDataWidth(int xMultiplier) const {
    const int unit = 8 * std::max(xMultiplier, 1);
    return std::max(width_ - leftBlankMin_ / unit * unit - rightBlankMin_ / unit * unit, 0);
}

void CPicLineData::RotateBand() {
    if (slots_.empty()) return;
    for (int i = 0; i < bandLines_; ++i) slots_[static_cast<size_t>(i)].useCount += 1;
    // The moved slots keep their old contents until they are refilled or marked blank; the fill
    // index now points at the first of them.
    std::rotate(slots_.begin(), slots_.begin() + advance_, slots_.end());
    fillIndex_ = totalSlots_ - advance_;
    if (RightTrimming()) {
        // The line that set the minimum may have just left, so it is rebuilt from the remaining
        // lines with data. Positions are those after the rotation, as a line once past the band
        // may now be inside it.
        rightBlankMin_ = width_;
        rightFromLater_ = false;
        for (int i = 0; i < fillIndex_; ++i) {
            const PicLineSlot& slot = slots_[static_cast<size_t>(i)];
            if (slot.planeCount > 0 && slot.rightBlank < rightBlankMin_) {
                rightBlankMin_ = slot.rightBlank;
                if (i >= bandLines_) rightFromLater_ = true;
            }
        }
    }
}

}  // namespace nexlio
