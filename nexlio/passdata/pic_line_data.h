// CPicLineData: the line store of a print job. A ring of raster lines, each with up to eight bit planes,
// that holds a band and the lines after it until the pass builder has used them, and keeps the smallest
// right blank of the lines so that a pass can be narrowed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/page_memory.h"

namespace nexlio {

inline constexpr int kLinePlanes = 8;

// One raster line of the store.
struct PicLineSlot {
    int32_t planeCount = 0;  // planes in use, 0 to 8; 0 = blank line
    int32_t leftBlank = 0;
    int32_t rightBlank = 0;  // line width in pixels minus the largest planeLength
    int32_t useCount = 0;    // bands the line has been part of
    uint8_t* plane[kLinePlanes] = {};
    int32_t planeLength[kLinePlanes] = {};  // used pixels of each plane; 0 or less = empty
};

class CPicLineData {
  public:
    // Refuses stores beyond this many bytes as memory that cannot be had.
    static constexpr int64_t kMaxStoreBytes = int64_t{1} << 31;

    CPicLineData() = default;
    ~CPicLineData() = default;
    CPicLineData(const CPicLineData&) = delete;
    CPicLineData& operator=(const CPicLineData&) = delete;

    // Lays out the ring for a job. 1, or 0 (no block held) when the geometry is impossible (width,
    // vertical divisor, passes or the band advance below 1, negative rows) or memory is short ("malloc
    // FALSE" is shown).
    int AllocateLines(int width, int lineSpan, int offsetRows, int leftOff, int rightOff, int passes,
                      int leftOff2, int beginDirection, int vpass, int passTouchRows, int callerFlag);
    void FreeLines();

    // Slots 0 to n - 1 become blank and the next line goes to slot n.
    void ResetLines(int n);
    // The next n slots become blank lines (no trimming).
    void AddBlankLines(int n);
    // Takes the line written into the slot at the fill index.
    void CommitLine();
    // Index + 1 of the last committed slot with data; 0 when none.
    int LastUsedLine() const;
    // 1 when no committed slot has data; `flag` is set to 0.
    int IsBandBlank(int* flag) const;
    // The band (the first slot) with its trims and data width in pixels.
    PicLineSlot* FetchBand(int direction, int flag, int* leftTrim, int* rightTrim, int* width,
                           int xMultiplier);
    int BandDataWidth(int xMultiplier) const;
    // Moves the first `advance` slots to the end of the ring.
    void RotateBand();

    bool HasBlock() const { return !slots_.empty(); }
    PicLineSlot* Slots() { return slots_.data(); }
    PicLineSlot* SlotAt(int index);
    // The slot the next line is written into; nullptr when the ring is full.
    PicLineSlot* FillSlot() { return SlotAt(fillIndex_); }
    int Width() const { return width_; }
    int Stride() const { return stride_; }
    int BandLines() const { return bandLines_; }
    int TotalSlots() const { return totalSlots_; }
    int ExtraSlots() const { return extraSlots_; }
    int Advance() const { return advance_; }
    int FillIndex() const { return fillIndex_; }
    int RightBlankMin() const { return rightBlankMin_; }
    bool RightTrimming() const { return (trimFlags_ & 2) != 0; }

  private:
    void MarkBlank(PicLineSlot& slot);

    std::vector<PicLineSlot> slots_;
    // The system's pages: a wide job's planes take tens of MB, given back whole when the job ends.
    platform::PageBuffer planeArea_;
    int width_ = 0;
    int stride_ = 0;
    int bandLines_ = 0;
    int totalSlots_ = 0;
    int extraSlots_ = 0;
    int fillIndex_ = 0;
    int advance_ = 0;
    int trimFlags_ = 0;
    int leftBlankMin_ = 0;
    int rightBlankMin_ = 0;
    bool rightFromLater_ = false;
    int beginDirection_ = 0;
    int callerFlag_ = 0;
};

}  // namespace nexlio
