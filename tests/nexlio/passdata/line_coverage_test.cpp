// Line coverage of one pass for every head type and group count: each line of the store marked in a column
// of its own (line l at column l / 8 of channel l mod 8), with the job's not-used rows from 0 to 5 at the
// start and 0 to 5 at the end (12 and 20 with some), no overlap rows and no group overlap. Whatever the head
// layout (single heads, staggered pairs, half heads), every line of the band must be printed exactly once,
// and nothing else: not the lines of the next band that the store holds behind it, which its own pass prints.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "nexlio/passdata/head_types.h"
#include "nexlio/passdata/pass_row_pack.h"
#include "pass_job_fixture.h"
#include "reference_pass.h"

namespace {

using namespace nexlio;
using passdata_test::PassJobTest;
using passdata_test::TestBand;

class LineCoverageTest : public PassJobTest {
  protected:
    LineCoverageTest() { job_.packingCheck = false; }

    // The lines of a forward pass of the prepared job, line l marked at pixel l / 8 of channel l mod 8;
    // for each line of the store (the band and `behind` lines after it) the number of nozzle rows that
    // print it. Empty when no pass is built.
    std::vector<int> PrintedTimes(int width, int behind) {
        const int lines = job_.bandLines + behind;
        TestBand band(lines, job_.lineBytes);
        for (int l = 0; l < lines; ++l) {
            band.SetPlanes(l, 8);
            band.SetPixel(l, l % 8, l / 8);
        }
        if (job_.NextPassIsReverse()) job_.ToggleDirection();
        const PassPlaneTable* table = job_.BuildPass(band.Slots(), width, 0, 0, 0);
        if (!table) return {};
        std::vector<int> times(static_cast<size_t>(8 * width), 0);
        for (int c = 0; c < 8; ++c) {
            const uint8_t* plane = table->plane[c];
            for (int64_t i = 0; i < job_.planeBytes; ++i) {
                const int bits = __builtin_popcount(plane[i]);
                if (bits == 0) continue;
                const int64_t column = i / job_.columnBytes;
                if (column >= width) return {};  // a column no line was marked in
                times[static_cast<size_t>(8 * column + c)] += bits;
            }
        }
        times.resize(static_cast<size_t>(lines));
        return times;
    }
};

TEST_F(LineCoverageTest, EveryBandLineIsPrintedExactlyOnce) {
    int jobs = 0;
    for (int type = 0; type <= 27; ++type) {
        const HeadType* head = FindHeadType(type);
        if (!head) continue;
        for (int groups = head->groupsRequired; groups <= head->groupsServed; ++groups) {
            // Layouts whose columns the packer never sends are refused (type 27; one group of a type-22
            // or type-24 pair, whose single head prints every other line).
            const int mask = (1 << groups) - 1;
            if (CheckPackerServes(type, mask, 1, PackSettings{}) != PackRefusal::None &&
                CheckPackerServes(type, mask, 2, PackSettings{}) != PackRefusal::None) {
                continue;
            }
            for (int half : {0, 1}) {
                if (half == 1 && !head->halfHeadBuilders) continue;
                for (int begin = 0; begin <= 5; ++begin) {
                    // End rows past one row group with two of the begin counts.
                    for (int end : {0, 1, 2, 3, 4, 5, 12, 20}) {
                        if (end > 5 && begin % 3 != 0) continue;
                        std::ostringstream what;
                        what << "type " << type << " groups " << groups << " half " << half << " begin "
                             << begin << " end " << end;
                        SCOPED_TRACE(what.str());
                        Set(K_Printer_type, type);
                        Set(K_group_heads_open, (1 << groups) - 1);
                        Set(K_8color_printer_uv_mode, half);
                        Set(K_printhead_begin_not_use, begin);
                        Set(K_printhead_end_not_use, end);
                        Set(K_group_heads_overlap, 0);
                        Set(K_is_clear_pass_touch, 0);
                        Set(K_pass_num, 4);
                        // A line per column of a channel: the job is as wide as that takes.
                        ASSERT_EQ(Prepare(8), 1) << PassJobRefusalText(job_.LastRefusal());
                        const int lines = job_.interleave * job_.passRows;
                        const int behind = 8 * job_.interleave;  // more than a row group takes
                        const int width = (lines + behind + 7) / 8;
                        ASSERT_EQ(Prepare(width), 1);
                        ASSERT_EQ(job_.overlapRows, 0);
                        job_.SetBandLines(lines, lines + behind);
                        const std::vector<int> times = PrintedTimes(width, behind);
                        ASSERT_EQ(times.size(), static_cast<size_t>(lines + behind));
                        for (int l = 0; l < lines + behind; ++l) {
                            ASSERT_EQ(times[static_cast<size_t>(l)], l < lines ? 1 : 0)
                                << "line " << l << " of " << lines;
                        }
                        ++jobs;
                    }
                }
            }
        }
    }
    EXPECT_GT(jobs, 40 * 40);
}

}  // namespace
