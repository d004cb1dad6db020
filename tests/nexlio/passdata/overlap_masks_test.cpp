// The pass-touch masks of two consecutive passes, for every builder that thins its overlap rows: a line
// of the overlap is printed by the trailing rows of one pass and the leading rows of the next, one
// through mask A and the other through mask B, so every pixel of it must be inked by exactly one of the
// two passes, on all V overlap rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "pass_job_fixture.h"
#include "reference_pass.h"

namespace {

using namespace nexlio;
using passdata_test::PassJobTest;
using passdata_test::TestBand;

class OverlapMasksTest : public PassJobTest {
  protected:
    OverlapMasksTest() { job_.packingCheck = false; }

    // Prepares the job `lines(job)` band lines deep, wide enough to mark each of them at a pixel and
    // channel of its own.
    template <class Lines>
    int PrepareFor(int interleave, Lines lines) {
        width_ = 64;
        if (Prepare(width_, interleave) != 1) return 0;
        width_ = std::max(64, (lines() / 8 + 8) / 8 * 8);
        return Prepare(width_, interleave);
    }

    int64_t LineBytes() const { return width_ / 8; }

    int width_ = 64;

    // The dots of a built pass: for each (row of the walk, pixel) of channel c.
    std::vector<std::pair<int64_t, int>> Dots(const PassPlaneTable& table, bool reverse, int c) const {
        std::vector<std::pair<int64_t, int>> dots;
        const int slots = job_.columnBytes / job_.headColumnBytes;
        for (int m = 0; m < width_; ++m) {
            const uint8_t* column = table.plane[c] + int64_t{m} * job_.columnBytes;
            const int pixel = reverse ? width_ - 1 - m : m;
            for (int h = 0; h < slots; ++h) {
                for (int b = 0; b < job_.headColumnBytes; ++b) {
                    const uint8_t byte = column[h * job_.headColumnBytes + b];
                    for (int r = 0; r < 8; ++r) {
                        if (!(byte & (0x80 >> r))) continue;
                        const int64_t row = int64_t{slots - 1 - h} * 8 * job_.headColumnBytes + 8 * b + r;
                        dots.emplace_back(row, pixel);
                    }
                }
            }
        }
        return dots;
    }

    const PassPlaneTable* Build(const TestBand& band, bool reverse, int passCount) {
        if (job_.NextPassIsReverse() != reverse) job_.ToggleDirection();
        job_.passCount = passCount - 1;  // BuildPass counts the pass
        return job_.BuildPass(band.Slots(), width_, 0, 0, 0);
    }

    // Which band line each row of the walk prints: a band whose line l holds pixel l mod the width of
    // channel l / the width, built with masks that keep everything.
    std::map<int64_t, int64_t> RowLines(int lines, bool reverse) {
        TestBand band(lines, LineBytes());
        for (int l = 0; l < lines; ++l) {
            band.SetPlanes(l, 8);
            band.SetPixel(l, l / width_, l % width_);
        }
        std::memset(job_.passTouchMaskA.get(), 0xFF, static_cast<size_t>(job_.maskBytes));
        std::memset(job_.passTouchMaskB.get(), 0xFF, static_cast<size_t>(job_.maskBytes));
        const PassPlaneTable* table = Build(band, reverse, 1);
        std::map<int64_t, int64_t> rows;
        if (!table) return rows;
        for (int c = 0; c < 8; ++c) {
            for (const auto& [row, pixel] : Dots(*table, reverse, c)) rows[row] = int64_t{c} * width_ + pixel;
        }
        return rows;
    }

    // Prints a band of full lines with one pass forward and the next reversed, the second one's band
    // passRows x interleave lines further on; for each line that the two passes share, the number of
    // its pixels that neither pass inks and that both ink.
    struct Overlap {
        int64_t lines = 0;
        int64_t missing = 0;
        int64_t twice = 0;
    };
    Overlap Run(int type, int groups, int begin, int end) {
        Set(K_Printer_type, type);
        Set(K_group_heads_open, groups);
        Set(K_printhead_begin_not_use, begin);
        Set(K_printhead_end_not_use, end);
        Overlap result;
        auto bandLines = [&] { return job_.interleave * (job_.passRows + job_.overlapRows) + 8; };
        EXPECT_EQ(PrepareFor(1, bandLines), 1) << PassJobRefusalText(job_.LastRefusal());
        const int lines = bandLines();
        job_.SetBandLines(job_.passRows * job_.interleave, lines);
        const std::map<int64_t, int64_t> forwardLines = RowLines(lines, false);
        const std::map<int64_t, int64_t> reverseLines = RowLines(lines, true);
        EXPECT_EQ(Prepare(width_), 1);  // the masks afresh
        job_.SetBandLines(job_.passRows * job_.interleave, lines);
        TestBand band(lines, LineBytes());
        for (int l = 0; l < lines; ++l) {
            band.SetPlanes(l, 1);
            std::fill(band.Plane(l, 0), band.Plane(l, 0) + LineBytes(), 0xFF);
        }
        const int q = job_.passNum * job_.interleave;
        const int64_t advance = int64_t{job_.passRows} * job_.interleave;
        const int64_t shared = int64_t{job_.overlapRows} * job_.interleave;
        // The dots on the lines both passes print, the second pass's first V lines: by line and pixel.
        std::vector<int> inked(static_cast<size_t>(shared * width_), 0);
        for (const bool reverse : {false, true}) {
            const PassPlaneTable* table = Build(band, reverse, q + 1 + (reverse ? 1 : 0));
            if (!table) return result;
            const auto& rowLines = reverse ? reverseLines : forwardLines;
            for (const auto& [row, pixel] : Dots(*table, reverse, 0)) {
                const auto it = rowLines.find(row);
                if (it == rowLines.end()) continue;
                const int64_t line = it->second + (reverse ? advance : 0) - advance;
                if (line >= 0 && line < shared) ++inked[static_cast<size_t>(line * width_ + pixel)];
            }
        }
        result.lines = shared;
        for (const int n : inked) {
            result.missing += n == 0;
            result.twice += n > 1;
        }
        return result;
    }
};

// Every head type that thins its overlap rows, with the job's not-used and end rows even and odd. The
// trailing rows used to begin one row late: the single heads of types 3 to 21 thinned only the last V - 1
// rows, with mask rows one behind the leading side's, types 23 and 25 left the first overlap row whole,
// and type 26 thinned rows eight before its last. The staggered pairs (7, 10, 11, 13, 14, 21, 22, 24)
// counted their overlap rows per head rather than per line, and types 7 and 10 thinned both edges of a
// head with the same mask, so a line that the same head printed in both passes was thinned twice alike.
TEST_F(OverlapMasksTest, EveryOverlapLineIsInkedOnceByTheTwoPasses) {
    struct Case {
        int type;
        int groups;
    };
    Set(K_is_clear_pass_touch, 1);
    Set(K_clear_pass_touch, 6);
    Set(K_clear_pass_touch_height, 16);
    Set(K_pass_num, 1);
    for (const Case c : {Case{3, 1}, Case{4, 1}, Case{5, 3}, Case{8, 1}, Case{9, 1}, Case{12, 1}, Case{17, 1},
                         Case{18, 1}, Case{19, 1}, Case{20, 1}, Case{7, 3}, Case{10, 3}, Case{11, 3},
                         Case{13, 3}, Case{14, 15}, Case{21, 3}, Case{22, 3}, Case{24, 15}, Case{23, 1}, Case{25, 1},
                         Case{26, 1}}) {
        for (const auto& [begin, end] : {std::pair{0, 0}, std::pair{1, 2}, std::pair{2, 3}, std::pair{3, 1}}) {
            std::ostringstream what;
            what << "type " << c.type << " groups " << c.groups << " begin " << begin << " end " << end;
            SCOPED_TRACE(what.str());
            const Overlap o = Run(c.type, c.groups, begin, end);
            EXPECT_GT(o.lines, 0);
            EXPECT_EQ(o.missing, 0);
            EXPECT_EQ(o.twice, 0);
        }
    }
}

// The nozzles of a staggered pair fall between each other: nozzle u of the first head (after its fixed
// empty rows) stands at place 2u of the pair, its partner's at 2u + 1, and a second pair (type 14
// and type 24) follows the first. The places that print must print the band's lines in their order, one
// interleave step apart. With an odd count of not-used rows the first head used to skip one nozzle too
// few (or, type 22, start on the wrong line), so its partner's lines landed two places off; type 24 also
// left the first pair's end rows and the second pair's first rows to the shares of the wrong head.
TEST_F(OverlapMasksTest, StaggeredPlacesPrintTheLinesInOrder) {
    struct Case {
        int type;
        int groups;
    };
    Set(K_is_clear_pass_touch, 0);
    Set(K_pass_num, 1);
    for (const Case c :
         {Case{7, 3}, Case{10, 3}, Case{11, 3}, Case{13, 3}, Case{14, 15}, Case{21, 3}, Case{22, 3}, Case{24, 15}}) {
        for (const auto& [begin, end] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 2}, std::pair{2, 3},
                                         std::pair{3, 1}, std::pair{5, 5}}) {
            for (const int interleave : {1, 2}) {
                std::ostringstream what;
                what << "type " << c.type << " begin " << begin << " end " << end << " interleave " << interleave;
                SCOPED_TRACE(what.str());
                Set(K_Printer_type, c.type);
                Set(K_group_heads_open, c.groups);
                Set(K_printhead_begin_not_use, begin);
                Set(K_printhead_end_not_use, end);
                auto bandLines = [&] { return interleave * job_.passRows + 8; };
                ASSERT_EQ(PrepareFor(interleave, bandLines), 1) << PassJobRefusalText(job_.LastRefusal());
                const int lines = bandLines();
                job_.SetBandLines(interleave * job_.passRows, lines);
                const int slots = job_.columnBytes / job_.headColumnBytes;
                const bool pair22 = c.type == 22 || c.type == 24;  // heads of 180 nozzles in 23 bytes
                const int64_t slotRows = 8 * int64_t{pair22 ? 23 : job_.headColumnBytes};
                const int64_t firstEmpty = pair22 ? 0 : 1 - (c.type == 7 ? 1 : 0);
                const int64_t nozzles = pair22 ? 180 : slotRows - 2 * firstEmpty;
                std::map<int64_t, int64_t> placeLines;
                for (const auto& [row, line] : RowLines(lines, false)) {
                    const int64_t fromTop = row / slotRows;
                    const int64_t u = row % slotRows - firstEmpty;
                    const int64_t place = 2 * nozzles * (fromTop / 2) + 2 * u + fromTop % 2;
                    placeLines[place] = line;
                }
                ASSERT_FALSE(placeLines.empty());
                const int64_t first = placeLines.begin()->first;
                EXPECT_EQ(first, job_.headBeginUnused);
                EXPECT_EQ(placeLines.begin()->second, 0);
                EXPECT_EQ(static_cast<int64_t>(placeLines.size()), job_.passRows);
                int64_t wrong = 0;
                for (const auto& [place, line] : placeLines) wrong += line != (place - first) * interleave;
                EXPECT_EQ(wrong, 0);
                EXPECT_EQ(slots, c.groups == 15 ? 4 : 2);
            }
        }
    }
}

}  // namespace
