// Where the pixels of a line land across a pass, read from the transfer columns the simulated board took:
// at every horizontal resolution a pass prints its columns in the order of the line, whether it prints
// every column (the plain head types) or every N-th one at its carriage position (the sub-sampled ones).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "library_fixture.h"

namespace {

using namespace nexlio;
using nexlio_testing::LibraryFixture;

constexpr int kWidth = 1024;
constexpr int kRowBytes = kWidth / 8;

class PassColumnsTest : public LibraryFixture {
  protected:
    void Ready(int type, int groups) {
        param_.SetParamByIndex(K_Printer_type, type);
        param_.SetParamByIndex(K_group_heads_open, groups);
        // These heads read four encoder pulses per carriage unit.
        board_.SetCarriageEncoder(type >= 22 ? 2.0 : 1.0);
        Make();
        library_->ClearPanelFlags(FlagNotConnected);
        board_.SetPassBytesKept(1000);
        board_.ClearRecord();
    }

    // One line inked at `pixels` in output row `row` (buffer row `row` of eight), printed and ended.
    void PrintOneLine(int x, int y, int row, const std::vector<int>& pixels) {
        SetUpJob(kWidth, x, y);
        ASSERT_EQ(Begin(), 1);
        std::vector<uint8_t> line(8 * kRowBytes, 0);
        for (int p : pixels) line[row * kRowBytes + p / 8] |= static_cast<uint8_t>(0x80 >> (p % 8));
        ASSERT_EQ(SendALine(line.data(), static_cast<int>(line.size()), 0), 1);
        ASSERT_EQ(EndPrint(0, 0), 1);
    }

    // For each pass the board took, the transfer columns of `columnBytes` bytes that hold any ink, as
    // distances from the first of them (empty for a pass without ink).
    std::vector<std::vector<int>> InkedColumns(int columnBytes) const {
        std::vector<std::vector<int>> passes;
        for (const auto& t : board_.PassTransfers()) {
            if (t.beginSeq == 0) continue;
            std::vector<int> columns;
            for (size_t c = 0; (c + 1) * columnBytes <= t.bytes.size(); ++c) {
                const auto* at = t.bytes.data() + c * columnBytes;
                if (std::any_of(at, at + columnBytes, [](uint8_t b) { return b != 0; }))
                    columns.push_back(static_cast<int>(c));
            }
            const int first = columns.empty() ? 0 : columns.front();
            for (int& c : columns) c -= first;
            passes.push_back(columns);
        }
        return passes;
    }
};

// A plain head type prints every column of the line in each pass: at 360 dpi and above the pixels land
// in the pass's columns in their own order, one column apart where they are one pixel apart. The line
// was split into X / 180 planes laid side by side, so the pass printed pixels 0 and 100 at columns 0 and
// 50 at 360 dpi, 0 and 25 at 720 and pixel 0 alone at 1440; the other pixels fell past the trimmed
// width of the pass and were lost.
TEST_F(PassColumnsTest, PlainHeadPrintsTheLineInItsOwnOrderAbove180Dpi) {
    struct Case {
        int type, groups, x, y, row;
    } cases[] = {
        {0, 1, 360, 180, 7},   // plane 0, which the one-group column carries
        {10, 3, 720, 360, 5},  // plane 2 of the staggered pair
        {4, 1, 1440, 180, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.x << " x " << c.y);
        Ready(c.type, c.groups);
        PrintOneLine(c.x, c.y, c.row, {0, 1, 9, 100});
        const auto passes = InkedColumns(c.type == 0 ? 256 : c.type == 4 ? 512 : 1024);
        std::vector<std::vector<int>> inked;
        for (const auto& p : passes)
            if (!p.empty()) inked.push_back(p);
        ASSERT_EQ(inked.size(), 1u);
        EXPECT_EQ(inked[0], (std::vector<int>{0, 1, 9, 100}));
    }
}

// Head type 24 (two staggered pairs, four groups) prints a line in X / 180 passes like the other heads of
// its family, pass p taking the columns p, p + 4, ... at 720 dpi: pixels 0 and 100 in the first pass,
// 25 columns apart, pixels 1 and 9 in the second, 2 apart. Its builder wrote the whole line in every
// pass while the stream sent a quarter of the columns, so such a job was refused at its begin.
TEST_F(PassColumnsTest, TypeTwentyFourPrintsEachColumnInThePassOfItsPosition) {
    Ready(24, 15);
    PrintOneLine(720, 360, 3, {0, 1, 9, 100});
    EXPECT_EQ(InkedColumns(720), (std::vector<std::vector<int>>{{0, 25}, {0, 2}, {}, {}}));
}

// With PrintHeaderPosition 0 the packers of types 22 to 25 send each head's nozzle rows from the last
// and stop before rows 0 to 7: the band starts below them. One pixel on each of 96 lines: the board is
// sent as many dots as with the heads mounted the usual way, on type 23 at 180 dpi all 96 twice (once in
// each half of the column). Lines 0 to 7 were put on rows 0 to 7 and never sent: 176 bits of 192 on type
// 23; on type 22, whose pair shares the rows not used, 44 of 48.
TEST_F(PassColumnsTest, HeadMountedTheOtherWaySendsEveryLine) {
    constexpr int kLines = 96;
    struct Case {
        int type, groups, dpi, row;
    } cases[] = {{23, 1, 180, 0}, {22, 3, 360, 2}};
    for (const Case& c : cases) {
        int64_t sent[2] = {};
        for (int headPosition : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << ", PrintHeaderPosition " << headPosition);
            param_.SetParamByIndex(K_PrintHeaderPosition, headPosition);
            Ready(c.type, c.groups);
            SetUpJob(kWidth, c.dpi, c.dpi);
            ASSERT_EQ(Begin(), 1);
            EXPECT_EQ(LinesPerBand(), headPosition == 0 ? 172 : 180);
            for (int y = 0; y < kLines; ++y) {
                std::vector<uint8_t> line(8 * kRowBytes, 0);
                line[c.row * kRowBytes + y / 8] = static_cast<uint8_t>(0x80 >> (y % 8));
                ASSERT_EQ(SendALine(line.data(), static_cast<int>(line.size()), 0), 1) << "line " << y;
            }
            ASSERT_EQ(EndPrint(0, 0), 1);
            for (const auto& t : board_.PassTransfers())
                if (t.beginSeq != 0)
                    for (uint8_t b : t.bytes) sent[headPosition] += std::popcount(b);
        }
        EXPECT_EQ(sent[0], sent[1]) << "type " << c.type;
        if (c.type == 23) {
            EXPECT_EQ(sent[0], 2 * kLines);
        }
    }
}

// Type 24's builder prints lines on rows 0 to 7 of three of its four heads, so with the heads mounted the
// other way its job is refused at the begin.
TEST_F(PassColumnsTest, TypeTwentyFourMountedTheOtherWayIsRefused) {
    param_.SetParamByIndex(K_PrintHeaderPosition, 0);
    Ready(24, 15);
    SetUpJob(kWidth, 180, 360);
    nexlio_testing::ExpectRefused("BeginPrint",
                                  "head type 24 with PrintHeaderPosition 0 is not sent nozzle rows 0 to 7 of its "
                                  "heads, and three of its four heads print lines on them\n",
                                  [] { return Begin(); });
    EXPECT_EQ(GetCurrentFlag(), 0);
}

}  // namespace
