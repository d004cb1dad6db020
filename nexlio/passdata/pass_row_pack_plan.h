// Inside the row packers: the channel layouts and the builder through which each packer describes its
// source walks. Not for use outside the packers.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "nexlio/passdata/pass_row_pack.h"

namespace nexlio::pack_detail {

// Bit positions of one channel's dot for highToLow 0; -1 for a channel the layout does not carry.
struct ChannelBits {
    int8_t high = -1;
    int8_t low = -1;
};

struct Layout {
    ChannelBits channel[8];
};

// A layout carrying the channels listed, each at the high and low position of the same place.
constexpr Layout MakeLayout(std::initializer_list<int> channels, std::initializer_list<int> high,
                            std::initializer_list<int> low) {
    Layout layout;
    for (ChannelBits& bits : layout.channel) bits = ChannelBits{-1, -1};
    auto h = high.begin();
    auto l = low.begin();
    for (int c : channels) {
        layout.channel[c].high = static_cast<int8_t>(*h++);
        layout.channel[c].low = static_cast<int8_t>(*l++);
    }
    return layout;
}

// The layouts that more than one packer uses.
inline constexpr Layout kS6 =
    MakeLayout({0, 1, 2, 3, 4, 5}, {29, 28, 27, 26, 25, 24}, {13, 12, 11, 10, 9, 8});
inline constexpr Layout kE6 = MakeLayout({0, 1, 2, 3, 4, 5}, {26, 24, 22, 20, 18, 16}, {10, 8, 6, 4, 2, 0});
inline constexpr Layout kO6 = MakeLayout({0, 1, 2, 3, 4, 5}, {27, 25, 23, 21, 19, 17}, {11, 9, 7, 5, 3, 1});
inline constexpr Layout kE4 = MakeLayout({2, 3, 4, 5}, {22, 20, 18, 16}, {6, 4, 2, 0});
inline constexpr Layout kO4 = MakeLayout({2, 3, 4, 5}, {23, 21, 19, 17}, {7, 5, 3, 1});
inline constexpr Layout kE4h = MakeLayout({2, 3, 4, 5}, {30, 28, 26, 24}, {14, 12, 10, 8});
inline constexpr Layout kO4h = MakeLayout({2, 3, 4, 5}, {31, 29, 27, 25}, {15, 13, 11, 9});

class RowPackerBuilder {
  public:
    explicit RowPackerBuilder(RowPacker& packer) : packer_(packer) {}

    const PackRequest& request() const { return packer_.request_; }
    bool headPositionForward() const { return packer_.request_.headPosition != 0; }

    void SetStatus(PackStatus status) { packer_.status_ = status; }
    void SetOffsetScale(int numerator, int denominator) {
        packer_.offsetScaleNum_ = numerator;
        packer_.offsetScaleDen_ = denominator;
    }
    void UseDensityRow() { packer_.usesDensityRow_ = true; }
    void BlankSource() { packer_.blankSource_ = true; }
    // The source of each channel is two blocks of `blockBytes` bytes, one bit a nozzle (most significant
    // first): the drops' high bits at `highStart`, their low bits at `lowStart`. The runs then walk, from
    // byte 0, a column of 2 x `blockBytes` bytes holding each nozzle's drop as one dot, four a byte.
    // False, with nothing planned, when `blockBytes` is not a multiple of 8 or its dots do not fit a
    // column's staging.
    bool InterleaveBitBlocks(int highStart, int lowStart, int blockBytes);

    // Starts the next run of words: `fullBytes` whole source bytes per walk, then `tailWords` words
    // from the first dots of the next byte.
    void BeginRun(int wordStart, int fullBytes, int tailWords, bool constantDot3 = false);

    // Adds the sub-column of `lengthBytes` bytes at `start`, walked in the head position's order: from
    // its first byte with dots 0 to 3 (head position 1), or from its last byte with dots 3 to 0.
    void AddSubColumn(int start, int lengthBytes, const Layout& layout);

    // Adds a walk with its own byte direction and dot order, whatever the head position.
    void AddWalk(int start, int step, bool reverseDots, const Layout& layout);

  private:
    RowPacker& packer_;
};

// The general packer (types 0 to 6, 8 and 9, and the codes that pack as type 0).
void PlanGeneralPacker(RowPackerBuilder& builder);

// The packers of types 7 to 14 and 17 to 21, and of types 8 and 9 with the group masks the general
// packer leaves to them. False when the request is the general packer's.
bool PlanHeadPacker(RowPackerBuilder& builder);

// The packers of types 22 to 27.
void PlanCurrentHeadPacker(RowPackerBuilder& builder);

}  // namespace nexlio::pack_detail
