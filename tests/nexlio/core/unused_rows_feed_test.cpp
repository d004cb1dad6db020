// The job's not-used nozzle rows at the heads' ends (printhead_begin_not_use, printhead_end_not_use) on
// the simulated board: every pass prints the rows of its band and no more, and the media moves by those
// rows. More end rows than one row group used to leave the pass's last group printing lines of the next
// band, which that band printed again: a dark line at every band's edge.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "pic_print_fixture.h"

namespace {

using namespace nexlio;
using nexlio_testing::JobSetup;
using nexlio_testing::PicPrintFixture;

struct FeedCase {
    const char* name;
    int type;
    int begin;
    int end;
    int rows;  // the rows a pass prints: the head's used rows less both not-used counts
};

class UnusedRowsFeedTest : public PicPrintFixture, public testing::WithParamInterface<FeedCase> {
  protected:
    // The nozzle rows of the forward pass that carry a dot: byte b of every column of every plane holds
    // rows 8b to 8b + 7 of the column.
    int PrintedRows() {
        const CSendData& pass = print_->SendData();
        std::vector<uint8_t> dots(static_cast<size_t>(pass.columnBytes), 0);
        for (int64_t i = 0; i < 8 * pass.planeBytes; ++i)
            dots[static_cast<size_t>(i % pass.columnBytes)] |= pass.passBuffer.get()[i];
        int rows = 0;
        for (uint8_t d : dots) rows += __builtin_popcount(d);
        return rows;
    }
};

TEST_P(UnusedRowsFeedTest, EachPassFeedsTheRowsItPrinted) {
    const FeedCase& c = GetParam();
    param_.SetParamByIndex(K_Printer_type, c.type);
    param_.SetParamByIndex(K_printhead_begin_not_use, c.begin);
    param_.SetParamByIndex(K_printhead_end_not_use, c.end);
    Make();
    JobSetup job;
    job.width = 128;  // 180 x 180 dpi: one pass a band, no interleave
    ASSERT_NE(Begin(job), nullptr);
    ASSERT_EQ(print_->SendData().passRows, c.rows);

    // The first band alone: its pass stays in the pass buffer.
    ASSERT_TRUE(SendInkLines(print_->LineData().TotalSlots() - print_->LineData().FillIndex()));
    ASSERT_TRUE(WaitEngineIdle());
    EXPECT_EQ(PrintedRows(), c.rows);

    // Then five bands more. The job's first step brings the first band under the heads, and each of the
    // six passes feeds its rows: each media move is the rows at the row step of 10 steps, times the head
    // type's feed multiplier of 2.
    ASSERT_TRUE(SendInkLines(5 * print_->LineData().Advance(), 7));
    ASSERT_TRUE(WaitEngineIdle());
    const auto media = MovesOf(boardsim::Motor::Media);
    ASSERT_EQ(media.size(), 7u);
    for (const auto& move : media) {
        EXPECT_FALSE(move.directionBit);
        EXPECT_EQ(move.Steps(), static_cast<uint64_t>(c.rows) * 10 * 2);
    }
    EXPECT_EQ(print_->StopPrintJob(1, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(HeadTypes, UnusedRowsFeedTest,
                         testing::Values(FeedCase{"Type3", 3, 3, 20, 510 - 3 - 20},
                                         FeedCase{"Type3FewEndRows", 3, 10, 5, 510 - 15},
                                         FeedCase{"Type23", 23, 3, 20, 180 - 3 - 20},
                                         FeedCase{"Type19", 19, 0, 12, 382 - 12}),
                         [](const testing::TestParamInfo<FeedCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
