// The builders' row plans, single dots, masks and frame, and the faults they mend.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "nexlio/passdata/head_types.h"
#include "pass_job_fixture.h"
#include "reference_pass.h"

namespace {

using namespace nexlio;
using passdata_test::PassJobTest;
using passdata_test::TestBand;

constexpr int kNone = -1;

class BuilderTest : public PassJobTest {
  protected:
    // The builders serve layouts whose transfer columns the packers leave blank (type 27, one type-22
    // group, type 24 with fewer than four): they are built all the same.
    BuilderTest() { job_.packingCheck = false; }

    int width_ = 0;

    // A job of `type` with the open groups `groups` (a bit mask) for lines `width` pixels wide.
    void Job(int type, int groups, int width, int subSampling = 1, int interleave = 1) {
        Set(K_Printer_type, type);
        Set(K_group_heads_open, groups);
        width_ = width;
        ASSERT_EQ(job_.PrepareJob(param_, width, interleave, 0, 0, 0, subSampling), 1)
            << PassJobRefusalText(job_.LastRefusal());
    }

    int64_t LineBytes() const { return (int64_t{width_} + 31) / 32 * 4; }

    // Line l holds pixel l (modulo the width) in every channel, so a printed dot names its line.
    TestBand IdentityBand(int lines) {
        TestBand band(lines, LineBytes());
        for (int l = 0; l < lines; ++l) {
            band.SetPlanes(l, 8);
            for (int c = 0; c < 8; ++c) band.SetPixel(l, c, l % width_);
        }
        return band;
    }

    // Every pixel of every line set in channels 0 to planes - 1.
    TestBand FullBand(int lines, int planes = 8) {
        TestBand band(lines, LineBytes());
        for (int l = 0; l < lines; ++l) {
            band.SetPlanes(l, planes);
            for (int c = 0; c < 8; ++c) std::fill(band.Plane(l, c), band.Plane(l, c) + LineBytes(), 0xFF);
        }
        return band;
    }

    const PassPlaneTable* Build(const TestBand& band, bool reverse, int width = -1, int phase = 0) {
        if (job_.NextPassIsReverse() != reverse) job_.ToggleDirection();
        return job_.BuildPass(band.Slots(), width < 0 ? width_ : width, phase, 0, 0);
    }

    const uint8_t* At(bool reverse, int c, int h, int64_t column, int byte) const {
        const PlaneOffsets& offsets = reverse ? job_.revPlaneOffset : job_.fwdPlaneOffset;
        return job_.passBuffer.get() + offsets[c][h] + column * job_.columnBytes + byte;
    }

    // For every nozzle row of head slot h, channel c: the pass column of its one dot (the line it
    // printed in an identity band), kNone for no dot, -2 for several.
    std::vector<int> SlotRows(int c, int h, int columns, bool reverse = false) const {
        std::vector<int> rows;
        for (int byte = 0; byte < job_.headColumnBytes; ++byte) {
            for (int r = 0; r < 8; ++r) {
                int found = kNone;
                for (int m = 0; m < columns; ++m) {
                    if (*At(reverse, c, h, m, byte) & (0x80 >> r)) found = found == kNone ? m : -2;
                }
                rows.push_back(found);
            }
        }
        return rows;
    }

    int64_t SetBits(bool reverse) const {
        const uint8_t* planes = job_.passBuffer.get() + (reverse ? 8 : 0) * job_.planeBytes;
        int64_t bits = 0;
        for (int64_t i = 0; i < 8 * job_.planeBytes; ++i) bits += __builtin_popcount(planes[i]);
        return bits;
    }
};

// Rows [from, to) print lines first, first + step, ...; every other row prints nothing.
std::vector<int> Expect(int rows, const std::vector<std::array<int, 4>>& runs) {
    std::vector<int> out(static_cast<size_t>(rows), kNone);
    for (const auto& run : runs) {
        for (int row = run[0]; row < run[1]; ++row)
            out[static_cast<size_t>(row)] = run[2] + (row - run[0]) * run[3];
    }
    return out;
}

// The worked row plans: which line each nozzle row of a slot prints.
struct SlotExpect {
    int channel;
    int slot;
    int rows;
    std::vector<std::array<int, 4>> runs;  // rows [from, to) print lines first, first + step, ...
};

struct RowPlanCase {
    const char* name;
    int type, groups, begin, end, passNum, halfHeadMode, colorMode, lines;
    bool reverse;
    std::vector<SlotExpect> slots;
};

class RowPlanTest : public BuilderTest, public ::testing::WithParamInterface<RowPlanCase> {};

TEST_P(RowPlanTest, RowsPrintTheirLines) {
    const RowPlanCase& c = GetParam();
    Set(K_printhead_begin_not_use, c.begin);
    Set(K_printhead_end_not_use, c.end);
    Set(K_pass_num, c.passNum);
    Set(K_8color_printer_uv_mode, c.halfHeadMode);
    Set(K_8color_printer_color_mode, c.colorMode);
    Job(c.type, c.groups, c.lines);
    ASSERT_EQ(job_.headBeginUnused, c.begin);  // no rows added by the rounding
    job_.SetBandLines(c.lines, c.lines);
    ASSERT_NE(Build(IdentityBand(c.lines), c.reverse), nullptr);
    for (const SlotExpect& e : c.slots) {
        std::vector<int> rows = SlotRows(e.channel, e.slot, c.lines, c.reverse);
        // A reverse pass prints each line's dot at the mirrored column.
        if (c.reverse) {
            for (int& column : rows) column = column >= 0 ? c.lines - 1 - column : column;
        }
        EXPECT_EQ(rows, Expect(e.rows, e.runs)) << "channel " << e.channel << " slot " << e.slot;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Plans, RowPlanTest, ::testing::Values(
    // Type 23, B = 10, E = 2: rows 0 to 9 empty, rows 10 to 177 take consecutive lines.
    RowPlanCase{"t23_begin10_end2", 23, 1, 10, 2, 4, 0, 0, 200, false, {{0, 0, 184, {{10, 178, 0, 1}}}}},
    RowPlanCase{"t23_begin10_end2_rev", 23, 1, 10, 2, 4, 0, 0, 200, true, {{0, 0, 184, {{10, 178, 0, 1}}}}},
    RowPlanCase{"t26_every_row", 26, 1, 0, 0, 4, 0, 0, 200, false, {{3, 0, 192, {{0, 192, 0, 1}}}}},
    // Type 22, one group, B = E = 3: slot 0 skips floor(3/2) rows and ends at row 179 - 2.
    RowPlanCase{"t22_one_group", 22, 1, 3, 3, 1, 0, 0, 400, false, {{0, 0, 184, {{1, 178, 0, 2}}}}},
    // Type 22, two groups: slot 1 takes the even lines, slot 0 the odd ones.
    RowPlanCase{"t22_two_groups", 22, 3, 0, 0, 1, 0, 0, 400, false,
                {{0, 1, 184, {{0, 180, 0, 2}}}, {0, 0, 184, {{0, 180, 1, 2}}}}},
    // Type 24, four groups: slot 2 one line after slot 3; slot 1 after slot 3's last line.
    RowPlanCase{"t24_four_groups", 24, 15, 0, 0, 1, 0, 0, 800, false,
                {{1, 3, 184, {{0, 180, 0, 2}}}, {1, 2, 184, {{0, 180, 1, 2}}},
                 {1, 1, 184, {{0, 180, 360, 2}}}, {1, 0, 184, {{0, 180, 361, 2}}}}},
    // Half-head mode 1, colour mode 0: channel 0 on rows 90 to 179, channel 5 on rows 0 to 89.
    RowPlanCase{"t23_half", 23, 1, 0, 0, 2, 1, 0, 200, false,
                {{0, 0, 184, {{90, 180, 0, 1}}}, {5, 0, 184, {{0, 90, 0, 1}}}}},
    // Type 26 runs a channel to the head's end; with colour mode 1 channels 2 to 7 start at row 0.
    RowPlanCase{"t26_half_rev", 26, 1, 0, 0, 2, 1, 1, 200, true,
                {{1, 0, 192, {{90, 192, 0, 1}}}, {2, 0, 192, {{0, 192, 0, 1}}}}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(BuilderTest, ReverseHalfHeadModeTwoKeepsTheJobColourMode) {
    Set(K_8color_printer_uv_mode, 2);
    Set(K_8color_printer_color_mode, 1);
    Set(K_pass_num, 2);
    Job(25, 1, 200);
    job_.SetBandLines(200, 200);
    const TestBand band = FullBand(200);
    // The reverse pass of this mode takes no channel split and prints nothing.
    ASSERT_NE(Build(band, true), nullptr);
    EXPECT_EQ(SetBits(true), 0);
    EXPECT_EQ(job_.colorMode8, 1);
    // The next forward pass still splits by colour mode 1: channels 0 and 1 on the first half.
    ASSERT_NE(Build(IdentityBand(200), false), nullptr);
    EXPECT_EQ(SlotRows(1, 0, 200), Expect(184, {{0, 90, 0, 1}}));
    EXPECT_EQ(SlotRows(2, 0, 200), Expect(184, {{90, 180, 0, 1}}));

    Job(26, 1, 200);
    job_.SetBandLines(200, 200);
    ASSERT_NE(Build(IdentityBand(200), true), nullptr);
    for (int c : {0, 4}) {
        std::vector<int> rows = SlotRows(c, 0, 200, true);
        for (int& column : rows) column = column >= 0 ? 200 - 1 - column : column;
        EXPECT_EQ(rows, Expect(192, {{90, 192, 0, 1}})) << c;
    }
    EXPECT_EQ(job_.colorMode8, 1);
}

TEST_F(BuilderTest, PlainTypesLeaveTheirFixedRowsEmpty) {
    Job(1, 3, 64);
    job_.SetBandLines(300, 300);
    ASSERT_NE(Build(FullBand(300), false), nullptr);
    for (int h = 0; h < 2; ++h) {
        const std::vector<int> rows = SlotRows(2, h, 1);
        for (int row = 0; row < 128; ++row)
            EXPECT_EQ(rows[row] == kNone, row == 0 || row == 127) << h << " " << row;
    }
    Job(2, 1, 64);
    job_.SetBandLines(600, 600);
    ASSERT_NE(Build(FullBand(600), false), nullptr);
    const std::vector<int> rows = SlotRows(7, 0, 1);
    for (int row = 0; row < 512; ++row) EXPECT_EQ(rows[row] == kNone, row < 6 || row >= 506) << row;
}

TEST_F(BuilderTest, Type0ThinsOnlyItsFirstOverlapRows) {
    Set(K_is_clear_pass_touch, 1);
    for (int overlap : {3, 20}) {
        Set(K_clear_pass_touch, overlap);
        Job(0, 1, 16);
        job_.SetBandLines(200, 200);
        ASSERT_NE(Build(FullBand(200), false), nullptr);
        for (int row = 0; row < 16; ++row) {
            const bool thinned = row < std::min(overlap, 8);
            for (int m = 0; m < 16; ++m) {
                const bool dot = *At(false, 0, 0, m, row / 8) & (0x80 >> (row % 8));
                EXPECT_EQ(dot, !thinned || m % 2 == 1) << overlap << " row " << row << " column " << m;
            }
        }
    }
}

TEST_F(BuilderTest, Type0TwoBitPixelsPrintTheHighBitForwardAndTheLowBitReverse) {
    Set(K_Printer_type, 0);
    Set(K_group_heads_open, 1);
    width_ = 4;
    ASSERT_EQ(job_.PrepareJob(param_, width_, 1, 4, 0, 0, 1), 1);
    job_.SetBandLines(128, 128);
    TestBand band(128, 4);  // two bits per pixel
    band.SetPlanes(0, 1);
    band.Plane(0, 0)[0] = 0x1B;  // pixels 0, 1, 2, 3 hold the values 0, 1, 2, 3
    auto dots = [&](bool reverse) {
        std::string seen;
        for (int m = 0; m < 4; ++m) seen += *At(reverse, 0, 0, m, 0) == 0x80 ? '#' : '.';
        return seen;
    };
    ASSERT_NE(Build(band, false), nullptr);
    EXPECT_EQ(dots(false), "..##");  // values 2 and 3
    ASSERT_NE(Build(band, true), nullptr);
    EXPECT_EQ(dots(true), "#.#.");  // values 3 and 1, mirrored
}

struct Probe {
    const char* name;
    int type, groups, width, subSampling, phase, off1;
    int line, pixel;
    bool reverse;
    int slot, byte, bit;  // the row that prints the line
    int column;
};

class DotProbeTest : public BuilderTest, public ::testing::WithParamInterface<Probe> {};

TEST_P(DotProbeTest, OneDotGivesOneBit) {
    const Probe& p = GetParam();
    Set(K_pass_num, 1);
    Job(p.type, p.groups, p.width, p.subSampling);
    job_.SetBandLines(600, 600);
    for (int c : {0, 6}) {
        TestBand band(600, LineBytes());
        band.SetPlanes(p.line, c + 1);
        band.SetPixel(p.line, c, p.pixel);
        if (job_.NextPassIsReverse() != p.reverse) job_.ToggleDirection();
        ASSERT_NE(job_.BuildPass(band.Slots(), p.width, p.phase, p.off1, 0), nullptr);
        EXPECT_EQ(SetBits(p.reverse), 1);
        EXPECT_EQ(*At(p.reverse, c, p.slot, p.column, p.byte), 0x80 >> p.bit) << c;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Dots, DotProbeTest, ::testing::Values(
    Probe{"t23_fwd",            23, 1, 13, 1, 0, 0,   5, 12, false, 0, 0, 5, 12},
    Probe{"t23_rev_last_pixel", 23, 1, 13, 1, 0, 0,   5, 12, true,  0, 0, 5, 0},
    Probe{"t23_rev_first_pixel",23, 1, 13, 1, 0, 0,   5, 0,  true,  0, 0, 5, 12},
    Probe{"t3_fwd",             3,  1, 13, 1, 0, 0,   0, 3,  false, 0, 0, 1, 3},
    Probe{"t3_rev",             3,  1, 13, 1, 0, 0,   0, 3,  true,  0, 0, 1, 9},
    Probe{"t3_second_head",     3,  3, 13, 1, 0, 0, 515, 3,  false, 0, 0, 6, 3},
    Probe{"t3_first_head",      3,  3, 13, 1, 0, 0,   9, 3,  false, 1, 1, 2, 3},
    Probe{"t0_rev",             0,  1, 21, 1, 0, 0,  17, 20, true,  0, 2, 1, 0},
    Probe{"t23_block_fwd",      23, 1, 200, 2, 1, 0, 7, 101, false, 0, 0, 7, 5},
    // A left trim of 16 pixels at sub-sampling 2: both directions start one byte into the block.
    Probe{"t23_trim_fwd",       23, 1, 200, 2, 1, 16, 7, 117, false, 0, 0, 7, 5},
    Probe{"t23_trim_rev",       23, 1, 200, 2, 1, 16, 7, 117, true,  0, 0, 7, 94},
    Probe{"t23_block_rev",      23, 1, 200, 2, 1, 0, 7, 101, true,  0, 0, 7, 94},
    Probe{"t22_slot0",          22, 3, 40, 1, 0, 0,   1, 30, false, 0, 0, 0, 30},
    Probe{"t22_slot1_rev",      22, 3, 40, 1, 0, 0,   4, 30, true,  1, 0, 2, 9},
    Probe{"t24_slot1",          24, 15, 40, 1, 0, 0, 364, 8, false, 1, 0, 2, 8},
    Probe{"t26_last_row",       26, 1, 9,  1, 0, 0, 191, 8, true,  0, 23, 7, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(BuilderTest, LinesPastTheStoreReadAsBlank) {
    Job(23, 1, 32);
    const TestBand band = FullBand(200);  // data beyond the store's lines as well
    job_.SetBandLines(180, 100);
    ASSERT_NE(Build(band, false), nullptr);
    const std::vector<int> rows = SlotRows(0, 0, 1);
    for (int row = 0; row < 184; ++row) EXPECT_EQ(rows[row] != kNone, row < 100) << row;
    // A band whose store holds no line prints nothing.
    job_.SetBandLines(180, 0);
    ASSERT_NE(Build(band, true), nullptr);
    EXPECT_EQ(SetBits(true), 0);
}

TEST_F(BuilderTest, ArgumentsTheJobCannotTakeBuildNoPass) {
    Job(23, 1, 32, 2);
    job_.SetBandLines(100, 100);
    const TestBand band = FullBand(100);
    EXPECT_EQ(job_.BuildPass(band.Slots(), 33, 0, 0, 0), nullptr);
    EXPECT_EQ(job_.BuildPass(band.Slots(), -1, 0, 0, 0), nullptr);
    EXPECT_EQ(job_.BuildPass(band.Slots(), 32, -1, 0, 0), nullptr);
    EXPECT_EQ(job_.BuildPass(band.Slots(), 32, 0, -8, 0), nullptr);
    EXPECT_EQ(job_.BuildPass(band.Slots(), 32, 0, 0, -8), nullptr);
    // A phase or trims that reach past the line read the missing bytes as blank.
    ASSERT_NE(job_.BuildPass(band.Slots(), 32, 9, 0, 64), nullptr);
    EXPECT_NE(job_.BuildPass(band.Slots(), 0, 0, 0, 0), nullptr);
}

TEST_F(BuilderTest, Type27GroupsWithoutASlotWriteNothing) {
    Set(K_pass_num, 1);
    for (int groups : {1, 3}) {
        Job(27, groups, 16);
        job_.SetBandLines(600, 600);
        ASSERT_NE(Build(FullBand(600), false), nullptr);
        const int slots = groups == 1 ? 1 : 2;
        for (int h = 0; h < slots; ++h) {
            EXPECT_NE(*At(false, 0, h, 0, 0), 0) << h;
            EXPECT_EQ(*At(false, 0, h, 0, 23), 0) << h;  // each slot's 24th byte stays 0
        }
        // Only the 23 bytes of each slot hold dots: 8 x 23 rows less the slots' empty end rows.
        EXPECT_EQ(SetBits(false), int64_t{8} * 16 * slots * (23 * 8 - 4));
    }
}

TEST_F(BuilderTest, LeadingRowsAreThinnedOnlyAfterTheFirstPasses) {
    Set(K_is_clear_pass_touch, 1);
    Set(K_pass_num, 2);
    Job(23, 1, 64, 1, 2);
    const int64_t q = 4;  // passes x interleave
    ASSERT_GT(job_.overlapRows, 0);
    job_.SetBandLines(400, 400);
    const TestBand band = FullBand(400);
    const int leadRow = job_.headBeginUnused;
    for (int pass = 1; pass <= q + 1; ++pass) {
        ASSERT_NE(Build(band, false), nullptr);
        int dots = 0;
        for (int m = 0; m < 64; ++m) dots += (*At(false, 0, 0, m, leadRow / 8) >> (7 - leadRow % 8)) & 1;
        const uint8_t* maskB = job_.passTouchMaskB.get();
        int kept = 0;
        for (int m = 0; m < 64; ++m) kept += (maskB[(m / 8) % job_.maskRowBytes] >> (7 - m % 8)) & 1;
        EXPECT_EQ(dots, pass <= q ? 64 : kept) << pass;
    }
}

TEST_F(BuilderTest, SingleHeadMasksCoverTwoBitPixels) {
    // Mask file rows 0F, F0, 0F, F0: with two-bit pixels each becomes two bytes, FF 00 and 00 FF.
    std::string file(48, '\0');
    const int32_t rowBytes = 1, rows = 4;
    std::memcpy(&file[12], &rowBytes, 4);
    std::memcpy(&file[16], &rows, 4);
    file += std::string("\x0F\xF0\x0F\xF0", 4);
    home_.dir().Write("ostrane.non", file);
    Set(K_is_clear_pass_touch, 1);
    Set(K_clear_pass_touch, 4);
    Set(K_clear_pass_touch_height, 4);
    Set(K_pass_num, 2);
    job_.SetBitsPerPixel(2);
    Job(3, 1, 16);
    ASSERT_EQ(job_.maskRowBytes, 2);
    ASSERT_EQ(job_.headBeginUnused, 0);
    job_.SetBandLines(600, 600);
    ASSERT_NE(Build(FullBand(600), false), nullptr);
    // The last four rows that take lines, 507 to 510, take mask rows 0 to 3: the left, the right, the
    // left, the right eight columns.
    auto columns = [&](int row) {
        std::string seen;
        for (int m = 0; m < 16; ++m) seen += (*At(false, 0, 0, m, row / 8) >> (7 - row % 8)) & 1 ? '#' : '.';
        return seen;
    };
    EXPECT_EQ(columns(506), "################");
    EXPECT_EQ(columns(507), "########........");
    EXPECT_EQ(columns(508), "........########");
    EXPECT_EQ(columns(509), "########........");
    EXPECT_EQ(columns(510), "........########");
    EXPECT_EQ(columns(511), "................");
    // A reverse pass takes each byte's mask column from the byte it reads, also when the width is not a
    // multiple of 8: row 507 keeps the pixels of source byte 0, now on the right.
    ASSERT_NE(Build(FullBand(600), true, 12), nullptr);
    std::string seen;
    for (int m = 0; m < 12; ++m) seen += (*At(true, 0, 0, m, 507 / 8) >> (7 - 507 % 8)) & 1 ? '#' : '.';
    EXPECT_EQ(seen, "....########");
}

TEST_F(BuilderTest, Type24EndRowsAndTrailingOverlapFallOnBothHeadsOfTheLastPair) {
    Set(K_is_clear_pass_touch, 4);
    Set(K_clear_pass_touch_height, 4);
    Set(K_printhead_end_not_use, 9);
    Set(K_pass_num, 1);
    Job(24, 15, 16);
    ASSERT_EQ(job_.overlapRows, 4);
    ASSERT_EQ(job_.headEndUnused, 9);
    job_.SetBandLines(900, 900);
    ASSERT_NE(Build(FullBand(900), false), nullptr);
    // The last pair's nozzles alternate, slot 1's nozzle u at place 2u and slot 0's at 2u + 1 of the
    // pair: the nine end places are slot 1's last 4 nozzles and slot 0's last 5, and the four overlap
    // places before them slot 1's nozzles 174, 175 and slot 0's 173, 174, thinned by mask A.
    auto dots = [&](int slot, int row) {
        int n = 0;
        for (int m = 0; m < 16; ++m) n += (*At(false, 0, slot, m, row / 8) >> (7 - row % 8)) & 1;
        return n;
    };
    for (int row : {172, 173}) EXPECT_EQ(dots(1, row), 16) << row;
    for (int row : {174, 175}) EXPECT_LT(dots(1, row), 16) << row;
    for (int row = 176; row < 180; ++row) EXPECT_EQ(dots(1, row), 0) << row;
    EXPECT_EQ(dots(0, 172), 16);
    for (int row : {173, 174}) EXPECT_LT(dots(0, row), 16) << row;
    for (int row = 175; row < 180; ++row) EXPECT_EQ(dots(0, row), 0) << row;
}

TEST_F(BuilderTest, ABuildChangesOnlyThePhase) {
    Set(K_is_clear_pass_touch, 1);
    Set(K_printhead_begin_not_use, 5);
    Set(K_printhead_end_not_use, 3);
    Set(K_8color_printer_uv_mode, 1);
    Job(23, 1, 32, 1, 2);
    job_.SetBandLines(300, 300);
    const TestBand band = FullBand(300);
    const int begin = job_.headBeginUnused, end = job_.headEndUnused, overlap = job_.overlapRows;
    const int mode = job_.colorMode8, rows = job_.passRows;
    std::vector<int> phases;
    for (int pass = 0; pass < 4; ++pass) {
        phases.push_back(job_.interleavePhase);
        ASSERT_NE(job_.BuildPass(band.Slots(), 32, 0, 0, 0), nullptr);
    }
    EXPECT_EQ(phases, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(job_.headBeginUnused, begin);
    EXPECT_EQ(job_.headEndUnused, end);
    EXPECT_EQ(job_.overlapRows, overlap);
    EXPECT_EQ(job_.colorMode8, mode);
    EXPECT_EQ(job_.passRows, rows);
}

// A resumed job skips the passes printed before: each skip leaves the builder as a build would, so the
// first pass built afterwards reads the rows of the interleave phase the whole job was in.
TEST_F(BuilderTest, ASkippedPassMovesOnAsABuiltOne) {
    Job(23, 1, 32, 1, 3);
    job_.SetBandLines(300, 300);
    const TestBand band = FullBand(300);
    struct State {
        int passCount;
        uint32_t direction;
        int phase;
        bool operator==(const State&) const = default;
    };
    auto state = [&] {
        return State{job_.passCount, job_.passFlags & CSendData::kDirectionBit, job_.interleavePhase};
    };
    std::vector<State> built;
    for (int pass = 0; pass < 4; ++pass) {
        ASSERT_NE(job_.BuildPass(band.Slots(), 32, 0, 0, 0), nullptr);
        built.push_back(state());
    }
    Job(23, 1, 32, 1, 3);
    for (int pass = 0; pass < 4; ++pass) {
        job_.SkipPass();
        EXPECT_EQ(state(), built[pass]) << "pass " << pass;
    }
}

TEST_F(BuilderTest, ABlankBandClearsWhatAnEarlierPassLeft) {
    Job(3, 1, 40, 1, 2);
    job_.SetBandLines(600, 600);
    ASSERT_NE(Build(FullBand(600), false), nullptr);
    ASSERT_GT(SetBits(false), 0);
    const int phase = job_.interleavePhase;
    ASSERT_NE(Build(TestBand(600, LineBytes()), false), nullptr);
    EXPECT_EQ(SetBits(false), 0);
    EXPECT_NE(job_.interleavePhase, phase);
    // A narrower band leaves nothing of the wider one.
    ASSERT_NE(Build(FullBand(600), false), nullptr);
    ASSERT_NE(Build(FullBand(600), false, 11), nullptr);
    EXPECT_EQ(*At(false, 0, 0, 11, 1), 0);
    EXPECT_NE(*At(false, 0, 0, 10, 1), 0);
}

// Type 23's groups write every byte of their pass columns, so the vector kernels store zeros where a
// strip has no dot instead of the planes being cleared first: nothing of an earlier pass may show.
TEST_F(BuilderTest, PlanesTheGroupsWriteWholeKeepNothingOfAnEarlierPass) {
    Job(23, 1, 64);
    job_.SetBandLines(200, 200);
    TestBand blank(200, LineBytes());
    for (int l = 0; l < 200; ++l) blank.SetPlanes(l, 8);
    for (bool reverse : {false, true}) {
        ASSERT_NE(Build(FullBand(200), reverse), nullptr);
        const int64_t full = SetBits(reverse);
        ASSERT_GT(full, 0);
        // A narrower pass keeps nothing of the wider one's last columns.
        ASSERT_NE(Build(FullBand(200), reverse, 40), nullptr);
        EXPECT_EQ(SetBits(reverse), full * 40 / 64) << reverse;
        // Lines that hold their planes but no dot.
        ASSERT_NE(Build(blank, reverse), nullptr);
        EXPECT_EQ(SetBits(reverse), 0) << reverse;
    }
}

TEST_F(BuilderTest, ColourBlocksStandBeforeAndBehindThePicture) {
    Set(K_paint_color_block, 3);
    Set(K_paint_color_block_width, 12000);  // eight columns
    Set(K_color_block_picture_distance, 1500);
    Job(23, 1, 24);
    const int w = job_.colorBlockWidth8, d = job_.colorBlockDistance;
    ASSERT_EQ(w, 1);
    ASSERT_GT(d, 0);
    job_.SetBandLines(200, 200);
    for (bool reverse : {false, true}) {
        ASSERT_NE(Build(TestBand(200, LineBytes()), reverse), nullptr);
        // Channel c's block column lies c columns into the leading block, and 8 w + 2 d columns behind
        // the picture for the trailing one.
        for (int c : {0, 5}) {
            const int block = reverse ? 7 - c : c;
            for (int m = 0; m < 8 * w + 2 * d + 24 + 8 * w; ++m) {
                const bool leading = m >= block * w && m < (block + 1) * w;
                const int trailingStart = 24 + 8 * w + 2 * d + block * w;
                const bool trailing = m >= trailingStart && m < trailingStart + w;
                EXPECT_EQ(*At(reverse, c, 0, m, 0), leading || trailing ? 0xFF : 0) << reverse << c << m;
            }
        }
    }
}

}  // namespace
