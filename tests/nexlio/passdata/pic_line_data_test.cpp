/*
 * Exercises the ring of line slots that feeds the passes. A test allocates the ring, fills slots
 * in order through FillSlot and CommitLine or with blank runs, and then reads the blank margins
 * and data width of the band at its start. RotateBand moves the ring on by one advance, so that
 * the oldest slots can be filled again. The checks cover the layout, refused sizes, the right
 * blank kept over all lines, and what happens at both ends of the ring.
 */
#include "nexlio/passdata/pic_line_data.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/message_box.h"

namespace {

using namespace nexlio;

class LineStoreTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 300;
    CPicLineData store_;

    // Two passes of a vertical divisor of 2, 88 rows a pass, 10 pass-touch rows: advance 88, band 176,
    // 20 extra slots.
    int Allocate(int rightOff = 0, int beginDirection = 1, int callerFlag = 0) {
        return store_.AllocateLines(kWidth, 2 * 88, 0, 1, rightOff, 2, 0, beginDirection, 2, 10, callerFlag);
    }

    // Commits a line whose widest plane is `length` pixels (planes 0 and 1), tagged in plane 0's first byte.
    void CommitLine(int length, uint8_t tag) {
        PicLineSlot* slot = store_.FillSlot();
        // FillSlot gives null once the ring is full. A failed assertion leaves just this helper,
        // so the calling test still runs on.
        ASSERT_NE(slot, nullptr);
        slot->planeCount = 2;
        slot->planeLength[0] = length / 2;
        slot->planeLength[1] = length;
        slot->plane[0][0] = tag;
        store_.CommitLine();
    }
};

TEST_F(LineStoreTest, LaysOutTheRingAndItsPlanes) {
    ASSERT_EQ(Allocate(), 1);
    EXPECT_EQ(store_.Advance(), 88);
    EXPECT_EQ(store_.BandLines(), 176);
    EXPECT_EQ(store_.ExtraSlots(), 20);
    // The ring holds one advance, one band and the extra slots: 88 + 176 + 20 = 284.
    EXPECT_EQ(store_.TotalSlots(), 284);
    EXPECT_EQ(store_.Stride(), 40);  // ((300 + 31) >> 3) & ~3
    EXPECT_EQ(store_.FillIndex(), 0);
    // Planes lie one stride apart, slot after slot, and start zeroed.
    const uint8_t* first = store_.SlotAt(0)->plane[0];
    for (int s = 0; s < store_.TotalSlots(); ++s) {
        for (int p = 0; p < kLinePlanes; ++p) {
            ASSERT_EQ(store_.SlotAt(s)->plane[p], first + (s * kLinePlanes + p) * 40);
        }
    }
    // Byte 39 of the last plane in the last slot ends the block, since a stride is 40 bytes.
    EXPECT_EQ(store_.SlotAt(283)->plane[7][39], 0);
    EXPECT_EQ(store_.SlotAt(284), nullptr);
    store_.FreeLines();
    EXPECT_FALSE(store_.HasBlock());
}

TEST_F(LineStoreTest, RefusesImpossibleGeometryWithoutAMessage) {
    auto presenter = std::make_shared<platform::RecordingPresenter>();
    platform::ScopedMessagePresenter scoped(presenter);
    struct Case {
        int width, lineSpan, offsetRows, passes, vpass, touch;
    };
    // Apart from the row with advance 0, where 1 / 4 drops to 0, each case spoils one argument: a
    // zero width, vertical divisor or pass count, an offset outside the band, or a negative touch
    // count.
    for (Case c :
         {Case{0, 176, 0, 2, 2, 10}, Case{300, 176, 0, 2, 0, 10}, Case{300, 176, 0, 0, 2, 10},
          Case{300, 1, 0, 4, 1, 0},  // advance 0
          Case{300, 176, 200, 2, 2, 10}, Case{300, 176, -1, 2, 2, 10}, Case{300, 176, 0, 2, 2, -1}}) {
        EXPECT_EQ(store_.AllocateLines(c.width, c.lineSpan, c.offsetRows, 1, 0, c.passes, 0, 1, c.vpass,
                                       c.touch, 0),
                  0);
        EXPECT_FALSE(store_.HasBlock());
    }
    EXPECT_EQ(presenter->Count(), 0u);
}

TEST_F(LineStoreTest, MemoryThatCannotBeHadIsReportedOnce) {
    auto presenter = std::make_shared<platform::RecordingPresenter>();
    platform::ScopedMessagePresenter scoped(presenter);
    ASSERT_EQ(Allocate(), 1);
    // The geometry is valid, so only the allocation can fail: one plane line takes 2^27 bytes, and
    // over 2^20 slots that is at least 2^47 bytes.
    EXPECT_EQ(store_.AllocateLines(1 << 30, 1 << 20, 0, 1, 0, 1, 0, 1, 1, 0, 0), 0);
    EXPECT_FALSE(store_.HasBlock());  // the earlier block is gone too
    ASSERT_EQ(presenter->Count(), 1u);
    EXPECT_EQ(presenter->Messages()[0].text, "malloc FALSE");
    EXPECT_EQ(presenter->Messages()[0].caption, "error");
}

TEST_F(LineStoreTest, RightTrimAndBandFetch) {
    ASSERT_EQ(Allocate(), 1);
    // Filling goes on from slot 10, so the four lines below take slots 10 to 13 and LastUsedLine,
    // one past the last line with data, is 14.
    store_.ResetLines(10);  // leading blank lines
    CommitLine(200, 1);     // right blank 100
    CommitLine(290, 2);     // right blank 10
    PicLineSlot* empty = store_.FillSlot();
    empty->planeCount = 1;
    empty->planeLength[0] = -5;  // an empty plane
    store_.CommitLine();
    EXPECT_EQ(empty->rightBlank, kWidth);
    CommitLine(500, 3);  // longer than the line: no negative blank
    EXPECT_EQ(store_.SlotAt(13)->rightBlank, 0);
    EXPECT_EQ(store_.LastUsedLine(), 14);
    // Starts at a value the call does not give, so that the 0 below proves the flag was written.
    int flag = 9;
    EXPECT_EQ(store_.IsBandBlank(&flag), 0);
    EXPECT_EQ(flag, 0);

    // The line of 500 left no right blank, so the minimum needs a fresh ring to start over.
    store_.FreeLines();
    ASSERT_EQ(Allocate(), 1);
    CommitLine(230, 1);  // right blank 70: minimum 64
    EXPECT_EQ(store_.RightBlankMin(), 64);
    EXPECT_EQ(store_.BandDataWidth(1), kWidth - 64);
    EXPECT_EQ(store_.BandDataWidth(16), kWidth);  // 64 rounds down to 0 for units of 128
    int left = -1, right = -1, width = -1;
    EXPECT_EQ(store_.FetchBand(1, 0, &left, &right, &width, 1), store_.Slots());
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 64);
    EXPECT_EQ(width, kWidth - 64);

    // A line past the band lowers the minimum; a pass in direction 0 narrows to the band's own lines,
    // unrounded.
    store_.AddBlankLines(store_.BandLines() - 1);
    // One line and 175 blank ones fill slots 0 to 175, so this line takes slot 176, the first past
    // the band. Its right blank of 20 rounds down to 0.
    CommitLine(280, 2);
    EXPECT_EQ(store_.RightBlankMin(), 0);
    store_.FetchBand(0, 0, &left, &right, &width, 1);
    EXPECT_EQ(right, 70);
    EXPECT_EQ(width, kWidth - 70);
    store_.FetchBand(1, 0, &left, &right, &width, 1);
    EXPECT_EQ(right, 0);
}

TEST_F(LineStoreTest, BandDirectionIsInvertedWhenBothDirectionValuesAreZero) {
    ASSERT_EQ(Allocate(0, 0, 0), 1);
    CommitLine(230, 1);
    store_.AddBlankLines(store_.BandLines());
    CommitLine(280, 2);
    int left, right, width;
    store_.FetchBand(1, 0, &left, &right, &width, 1);  // taken as direction 0
    // Direction 1 taken as it stands would give the stored minimum, 0 after the line of 280; 70
    // comes from the band's own line alone.
    EXPECT_EQ(right, 70);
}

TEST_F(LineStoreTest, RotationMovesSlotsWithTheirPlanes) {
    ASSERT_EQ(Allocate(), 1);
    const int total = store_.TotalSlots();
    const int advance = store_.Advance();
    for (int i = 0; i < total; ++i) CommitLine(i == total - 1 ? 250 : 100, static_cast<uint8_t>(i));
    EXPECT_EQ(store_.FillSlot(), nullptr);
    store_.CommitLine();  // a full ring takes nothing more
    EXPECT_EQ(store_.FillIndex(), total);
    // The addresses are kept from before the rotation to show that slots take their plane pointers
    // along.
    std::vector<uint8_t*> planes;
    for (int i = 0; i < total; ++i) planes.push_back(store_.SlotAt(i)->plane[0]);

    store_.RotateBand();
    EXPECT_EQ(store_.FillIndex(), total - advance);
    for (int i = 0; i < total; ++i) {
        const int from = (i + advance) % total;
        const PicLineSlot* slot = store_.SlotAt(i);
        ASSERT_EQ(slot->plane[0], planes[static_cast<size_t>(from)]) << i;
        ASSERT_EQ(slot->plane[0][0], static_cast<uint8_t>(from)) << i;
        ASSERT_EQ(slot->useCount, from < store_.BandLines() ? 1 : 0) << i;
    }
    // The minimum is taken afresh from the lines kept, and not rounded.
    EXPECT_EQ(store_.RightBlankMin(), 50);
}

TEST_F(LineStoreTest, BlankRunsAndResetsStayInsideTheRing) {
    ASSERT_EQ(Allocate(), 1);
    int flag;
    EXPECT_EQ(store_.IsBandBlank(&flag), 1);
    // A run longer than the ring stops at its end, and blank lines leave the band blank with no
    // used line.
    store_.AddBlankLines(1000);
    EXPECT_EQ(store_.FillIndex(), store_.TotalSlots());
    EXPECT_EQ(store_.IsBandBlank(&flag), 1);
    EXPECT_EQ(store_.LastUsedLine(), 0);
    store_.ResetLines(-3);
    EXPECT_EQ(store_.FillIndex(), 0);
    // 289 is cut to 284 just as -3 was raised to 0, so the fill index stays between 0 and the slot
    // count.
    store_.ResetLines(store_.TotalSlots() + 5);
    EXPECT_EQ(store_.FillIndex(), store_.TotalSlots());
}

}  // namespace
