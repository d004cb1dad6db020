// The job controller's board-free arithmetic: sub-position order, resolution values, start position,
// the window of a band and the mark widening.
#include "nexlio/core/pic_print_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace nexlio {
namespace {

// Collects the sub-positions of the first `count` passes, so that each order reads as one list.
std::vector<int> Order(int multiplier, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(PassOrderSubPosition(multiplier, i));
    return out;
}

TEST(PassOrder, SubPositionsByMultiplier) {
    EXPECT_EQ(Order(1, 2), (std::vector<int>{0, 0}));
    EXPECT_EQ(Order(2, 2), (std::vector<int>{0, 1}));
    EXPECT_EQ(Order(4, 4), (std::vector<int>{0, 1, 2, 3}));
    // Eight reverses the three bits of the index (1 = 001 gives 100 = 4, 6 = 110 gives 011 = 3),
    // while four above simply counts up.
    EXPECT_EQ(Order(8, 8), (std::vector<int>{0, 4, 2, 6, 1, 5, 3, 7}));
    // Not the bit reversal: 7 follows 9 and 5 follows 11.
    EXPECT_EQ(Order(16, 16), (std::vector<int>{0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 7, 15, 3, 11, 5, 13}));
    // A multiplier without an order of its own gives 0 for the indexes tried, as does an index
    // past either end of the order below.
    EXPECT_EQ(Order(3, 3), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(PassOrderSubPosition(8, 8), 0);
    EXPECT_EQ(PassOrderSubPosition(8, -1), 0);
}

TEST(ResolutionValues, ScaleAndLampRunOutByCode) {
    struct Case {
        int code;
        float scale;
        int runOut;
    };
    // The run-out is 400 times the scale with the fraction dropped: 400 * 1.3333334 = 533.3 gives
    // 533. Codes 6 and -1 lie outside the table and fall back to scale 1.
    const Case cases[] = {{0, 1.0f, 400},  {1, 2.0f, 800},   {2, 4.0f, 1600}, {3, 1.3333334f, 533},
                          {4, 8.0f, 3200}, {5, 16.0f, 6400}, {6, 1.0f, 400},  {-1, 1.0f, 400}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ResolutionScale(c.code), c.scale) << c.code;
        EXPECT_EQ(LampRunOut(c.code), c.runOut) << c.code;
    }
    // 66.67 is cut, not rounded. The product 2^44 below does not fit an int and is held at
    // INT32_MAX instead of wrapping.
    EXPECT_EQ(ScaleTrunc(50, 1.3333334f), 66);
    EXPECT_EQ(ScaleTrunc(int64_t{1} << 40, 16.0f), INT32_MAX);
}

// The offset replaces the base position and is not added to it: max(1000, 5000) + 307 = 5307. An
// offset of 200 is below 1000, so the base stays, as it does when the flag is 0.
TEST(StartPosition, OffsetOnlyWhenLarger) {
    EXPECT_EQ(JobStartPosition(1000, 0, 5000), 1307);
    EXPECT_EQ(JobStartPosition(1000, 1, 5000), 5307);
    EXPECT_EQ(JobStartPosition(1000, 1, 200), 1307);
}

BandInput BaseBand() {
    BandInput in;
    in.displacement = 700;
    in.dataWidth = 2000;
    in.extraColumns = 96;
    in.startPosition = 1307;
    in.rightTrim = 128;
    in.runIn = 3275;
    in.leftMargin = 50;
    in.horzAdjust = 12;
    in.windowEnd = 1307 + 96 + 4096;
    in.homePosition = 40;
    return in;
}

// The displacement cancels out: x shrinks by d, so d + travel is the same for each case, 1307 +
// 128 + 3337 + 2096 = 6868.
TEST(BandWindow, ForwardPassStartsAtTheStartWhateverTheDisplacement) {
    for (int d : {0, 700, -300}) {
        BandInput in = BaseBand();
        in.directionSet = true;
        in.beginDirection = 0;  // trim used: begin == mirror
        in.displacement = d;
        const BandWindow w = ComputeBandWindow(in);
        EXPECT_EQ(w.passStart, 40 + 1307 + 128);
        EXPECT_EQ(w.passEnd - w.passStart, 12 + 2096);
        EXPECT_EQ(w.x, 1307 - d + 128);
        EXPECT_EQ(w.m, 3275 + 50 + 12);
        EXPECT_EQ(w.travel, w.x + w.m + 2096);
        EXPECT_EQ(w.newDisplacement, d + w.travel);
    }
}

// The window is laid back from its end: 40 + 5499 + 12 - 128 = 5423, and the start is 2108 below
// that. Here m leaves out the run-in, and the travel is subtracted from the displacement.
TEST(BandWindow, ReversePassEndsAtTheWindowEnd) {
    BandInput in = BaseBand();
    in.directionSet = false;
    in.beginDirection = 1;  // trim used: begin != mirror
    const BandWindow w = ComputeBandWindow(in);
    EXPECT_EQ(w.passEnd, 40 + in.windowEnd + 12 - 128);
    EXPECT_EQ(w.passEnd - w.passStart, 12 + 2096);
    EXPECT_EQ(w.x, 700 + 128 - in.windowEnd - 12);
    EXPECT_EQ(w.m, 50 + 12);
    EXPECT_EQ(w.newDisplacement, 700 - w.travel);
}

// For a given begin direction and mirror, just one of the two directions takes the trim: the
// forward pass when they are equal, the reverse pass when they differ.
TEST(BandWindow, TrimSideByDirectionBeginDirectionAndMirror) {
    struct Case {
        bool directionSet;
        int beginDirection;
        int mirror;
        int64_t trim;
    };
    const Case cases[] = {
        {true, 0, 0, 128},  {true, 1, 1, 128},  {true, 1, 0, 0},  {true, 0, 1, 0},
        {false, 1, 0, 128}, {false, 0, 1, 128}, {false, 0, 0, 0}, {false, 1, 1, 0},
    };
    for (const Case& c : cases) {
        BandInput in = BaseBand();
        in.directionSet = c.directionSet;
        in.beginDirection = c.beginDirection;
        in.mirror = c.mirror;
        EXPECT_EQ(ComputeBandWindow(in).trim, c.trim) << c.directionSet << c.beginDirection << c.mirror;
    }
}

// The odd sum 2001 + 96 = 2097 stays whole in widthFull and halves to 1048, the remainder dropped.
TEST(BandWindow, TwoBitModeHalvesTrimAndWidth) {
    BandInput in = BaseBand();
    in.directionSet = true;
    in.twoBit = true;
    in.dataWidth = 2001;
    const BandWindow w = ComputeBandWindow(in);
    EXPECT_EQ(w.trim, 64);
    EXPECT_EQ(w.widthFull, 2097);
    EXPECT_EQ(w.width, 1048);
    EXPECT_EQ(w.passEnd - w.passStart, 12 + 1048);
}

TEST(BandWindow, OneSizePrintForwardKeepsTheDisplacement) {
    BandInput in = BaseBand();
    in.directionSet = true;
    in.oneSizePrint = true;
    EXPECT_EQ(ComputeBandWindow(in).newDisplacement, 700);
}

// The start is 1000 + 100 + 20 - 400 = 720. In the second case 100 - 6400 is negative and becomes
// 0, and the end is counted from that clamped start.
TEST(LampWindowTest, ClampsAtZero) {
    const LampWindow a = ComputeLampWindow(100, 400, 1000, 20, 500);
    EXPECT_EQ(a.start, 720);
    EXPECT_EQ(a.end, 720 + 500 + 800);
    const LampWindow b = ComputeLampWindow(0, 6400, 100, 0, 10);
    EXPECT_EQ(b.start, 0);
    EXPECT_EQ(b.end, 10 + 12800);
}

// Bit 7 lands in the top pair of the low byte (0xC0), bit 0 in the bottom pair of the high byte
// (0x03).
TEST(MarkWiden, EachBitBecomesAPair) {
    EXPECT_EQ(MarkWidenEntry(0x81), 0x03C0);
    EXPECT_EQ(MarkWidenEntry(0x01), 0x0300);
    EXPECT_EQ(MarkWidenEntry(0x80), 0x00C0);
    EXPECT_EQ(MarkWidenEntry(0xFF), 0xFFFF);
    EXPECT_EQ(MarkWidenEntry(0x00), 0x0000);
    // Little-endian, the first byte carries bits 7 to 4: an MSB-first row widens in order.
    const uint16_t e = MarkWidenEntry(0xA0);
    EXPECT_EQ(e & 0xFF, 0xCC);
    EXPECT_EQ(e >> 8, 0x00);
}

}  // namespace
}  // namespace nexlio
