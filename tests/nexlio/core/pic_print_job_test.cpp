// A job from begin to end through the real engine, card control and board link on the simulated board:
// the pass windows the board receives, the carriage travel, the sub-positions, the two buffer sets,
// blank runs, the end of a job and the pictures too wide for the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "nexlio/core/card_control.h"
#include "nexlio/passdata/pack_settings.h"
#include "pic_print_fixture.h"

namespace {

using namespace nexlio;
using nexlio_testing::JobSetup;
using nexlio_testing::PicPrintFixture;

class PicPrintJobTest : public PicPrintFixture {
  protected:
    // Sends lines that leave `rightBlank` pixels of the width empty.
    bool SendNarrowLines(int count, int rightBlank) {
        for (int i = 0; i < count; ++i) {
            if (!slot_) return false;
            FillLine(slot_, job_.width - rightBlank, i);
            slot_ = print_->SendLine();
        }
        return slot_ != nullptr;
    }

    int Accumulator() { return print_->GetCarriagePosition(); }

    // Lines that make the next band: the store emits a band whenever its ring is full.
    int LinesPerBand() const { return print_->LineData().Advance(); }
    int LinesToFirstBand() const { return print_->LineData().TotalSlots() - print_->LineData().FillIndex(); }
};

TEST_F(PicPrintJobTest, SmallJobPrintsAndEnds) {
    Make();
    ASSERT_NE(Begin(), nullptr) << static_cast<int>(print_->LastBeginRefusal());
    EXPECT_TRUE(print_->TestJobFlag(JobOpen));
    EXPECT_TRUE(print_->TestJobFlag(JobPassLockMade));
    EXPECT_TRUE(print_->Engine()->WorkerRunning());
    EXPECT_TRUE(print_->JobEventsOpen());
    ASSERT_TRUE(SendInkLines(LinesToFirstBand() + 2 * LinesPerBand()));
    EXPECT_EQ(print_->EndPrintJob(), 1);
    EXPECT_EQ(print_->StopPrintJob(0, 0), 1);
    EXPECT_EQ(print_->JobFlags(), 0u);
    EXPECT_FALSE(print_->Engine()->WorkerRunning());
    EXPECT_FALSE(print_->JobEventsOpen());
    EXPECT_FALSE(print_->LineData().HasBlock());
    EXPECT_EQ(print_->SendData().passBuffer, nullptr);
    EXPECT_EQ(board_.PassTransfers().size(), 4u);  // three bands and the flush of the held lines
    EXPECT_EQ(print_->FeedScaleFactor(), 1.0f);
    // Lines after the end find no job; a second stop has nothing to do.
    EXPECT_EQ(print_->SendLine(), nullptr);
    EXPECT_EQ(print_->StopPrintJob(0, 0), 0);
    // The next job starts as if nothing had happened.
    ASSERT_NE(Begin(), nullptr);
    EXPECT_EQ(print_->StopPrintJob(1, 0), 1);
}

struct WindowCase {
    const char* name;
    int beginDirection;  // HorzMotorBeginDirection
    int colorBits;
    int oneSize;
    int oneSizeDirection;
    int mirror;
};

class PassWindowTest : public PicPrintJobTest, public testing::WithParamInterface<WindowCase> {};

// Every pass the board gets lies where the window rules put it, with the right trim on the side the
// direction calls for; the carriage ends each pass where the controller says it is.
TEST_P(PassWindowTest, BoardWindowsAndCarriageTravel) {
    const WindowCase c = GetParam();
    param_.SetParamByIndex(K_HorzMotorBeginDirection, c.beginDirection);
    param_.SetParamByIndex(K_OneSizePrint, c.oneSize);
    param_.SetParamByIndex(K_one_size_print_direction, c.oneSizeDirection);
    Make();
    JobSetup job;
    job.width = 1024;
    job.colorBits = c.colorBits;
    job.mirror = c.mirror;
    ASSERT_NE(Begin(job), nullptr) << static_cast<int>(print_->LastBeginRefusal());
    const int64_t home = print_->HomePosition();
    const int64_t S = print_->StartPosition();
    const int64_t A = print_->HorzAdjust();
    const int64_t E = print_->ExtraColumns();
    const bool twoBit = c.colorBits == 2;
    // Lines with 128 empty pixels on the right; mirror keeps the right blank untrimmed.
    const int64_t rightTrim = c.mirror != 0 ? 0 : 128;
    int64_t w = job.width - rightTrim;
    int64_t widthUsed = w + E;
    if (twoBit) widthUsed /= 2;

    ASSERT_TRUE(SendNarrowLines(LinesToFirstBand(), 128));
    const int64_t forwardTrim = (c.beginDirection == c.mirror ? rightTrim : 0) / (twoBit ? 2 : 1);
    const int64_t reverseTrim = (c.beginDirection != c.mirror ? rightTrim : 0) / (twoBit ? 2 : 1);
    std::vector<bool> away;
    for (int band = 0; band < 4; ++band) {
        ASSERT_TRUE(WaitEngineIdle());
        const auto starts = RegisterWrites(BoardRegPassStart);
        const auto ends = RegisterWrites(BoardRegPassEnd);
        const auto transfers = board_.PassTransfers();
        ASSERT_EQ(starts.size(), static_cast<size_t>(band + 1));
        ASSERT_EQ(ends.size(), starts.size());
        ASSERT_EQ(transfers.size(), starts.size());
        // Type 23 at scale 1: eight board units per carriage step.
        const int64_t start = starts.back() / 8;
        const int64_t end = ends.back() / 8;
        EXPECT_EQ(end - start, A + widthUsed) << "band " << band;
        // The pass's own move: the longest carriage move after its pass begin.
        boardsim::MotorMove move;
        for (const auto& m : MovesOf(boardsim::Motor::Carriage)) {
            if (m.seq > transfers.back().beginSeq && m.Steps() > move.Steps()) move = m;
        }
        ASSERT_GT(move.Steps(), 0u) << "band " << band;
        away.push_back(move.directionBit);
        // The direction flag; with one-size printing the other way the carriage prints toward home.
        const bool directionSet = move.directionBit != (c.oneSize != 0 && c.oneSizeDirection == 1);
        if (directionSet) {
            EXPECT_EQ(start, home + S + forwardTrim) << "band " << band;
        } else {
            EXPECT_EQ(end, home + print_->WindowEnd() + A - reverseTrim) << "band " << band;
        }
        // The carriage stands where the controller tracks it (the accumulator never goes below 0).
        EXPECT_EQ(Accumulator(), std::max(0, print_->Displacement())) << "band " << band;
        ASSERT_TRUE(SendNarrowLines(LinesPerBand(), 128));
    }
    for (size_t i = 1; i < away.size(); ++i) {
        if (c.oneSize != 0) {
            EXPECT_EQ(away[i], away[i - 1]);  // one direction only
        } else {
            EXPECT_NE(away[i], away[i - 1]);
        }
    }
    EXPECT_EQ(print_->StopPrintJob(1, 0), 1);
    EXPECT_EQ(Accumulator(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PassWindowTest,
    testing::Values(WindowCase{"BeginRight", 1, 1, 0, 0, 0}, WindowCase{"BeginLeft", 0, 1, 0, 0, 0},
                    WindowCase{"TwoBit", 1, 2, 0, 0, 0}, WindowCase{"Mirror", 1, 1, 0, 0, 1},
                    WindowCase{"MirrorBeginLeft", 0, 1, 0, 0, 1}, WindowCase{"OneSize", 1, 1, 1, 0, 0},
                    WindowCase{"OneSizeOtherWay", 1, 1, 1, 1, 0}),
    [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

TEST_F(PicPrintJobTest, SubPositionsFollowThePassOrder) {
    struct Case {
        int x;
        std::vector<int> order;
    };
    const Case cases[] = {{1440, {0, 4, 2, 6, 1, 5, 3, 7, 0}},
                          {2880, {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 7, 15, 3, 11, 5, 13, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Make();
        JobSetup job;
        job.x = c.x;
        job.width = 1024;
        ASSERT_NE(Begin(job), nullptr) << static_cast<int>(print_->LastBeginRefusal());
        ASSERT_EQ(print_->HorizontalMultiplier(), c.x / 180);
        ASSERT_TRUE(SendInkLines(LinesToFirstBand()));
        std::vector<int> seen{print_->LastSubPosition()};
        while (seen.size() < c.order.size()) {
            ASSERT_TRUE(SendInkLines(LinesPerBand()));
            seen.push_back(print_->LastSubPosition());
        }
        EXPECT_EQ(seen, c.order);
        EXPECT_EQ(print_->StopPrintJob(1, 0), 1);
        print_.reset();
    }
}

TEST_F(PicPrintJobTest, LongBlankRunAfterDataBecomesPaperSteps) {
    Make();
    ASSERT_NE(Begin(), nullptr);
    ASSERT_TRUE(SendInkLines(LinesToFirstBand() + 20));
    ASSERT_TRUE(WaitEngineIdle());
    const size_t passesBefore = board_.PassTransfers().size();
    const int postedBefore = print_->BandsPosted();
    // Far longer than the ring: the data still held is printed, the rest is one media step.
    ASSERT_TRUE(SendBlank(5000));
    ASSERT_TRUE(WaitEngineIdle());
    EXPECT_EQ(board_.PassTransfers().size(), passesBefore + 2);  // the 200 lines of ink still held
    EXPECT_GE(print_->BandsPosted(), postedBefore + 2);
    EXPECT_EQ(print_->LineData().LastUsedLine(), 0);
    EXPECT_EQ(print_->LineData().FillIndex(), print_->LineData().TotalSlots() - LinesPerBand());
    // The run's lines all reach the media.
    const int64_t feedBefore = print_->Engine()->FeedTotal();
    EXPECT_EQ(print_->EndPrintJob(), 1);
    EXPECT_EQ(board_.PassTransfers().size(), passesBefore + 2);
    EXPECT_GT(print_->Engine()->FeedTotal(), feedBefore);
    EXPECT_EQ(print_->StopPrintJob(0, 0), 1);
}

TEST_F(PicPrintJobTest, EndWithTrailingBlankLinesFeedsThemInOneStep) {
    Make();
    ASSERT_NE(Begin(), nullptr);
    ASSERT_TRUE(SendInkLines(LinesToFirstBand()));
    ASSERT_TRUE(WaitEngineIdle());
    // Enough blank lines to print the data out, fewer than a ring.
    ASSERT_TRUE(SendBlank(LinesPerBand() + 7));
    ASSERT_TRUE(WaitEngineIdle());
    const size_t passes = board_.PassTransfers().size();
    const int64_t feed = print_->Engine()->FeedTotal();
    const int held = print_->LineData().FillIndex();
    ASSERT_EQ(print_->LineData().LastUsedLine(), 0);
    EXPECT_EQ(print_->EndPrintJob(), 1);
    ASSERT_TRUE(WaitEngineIdle());
    EXPECT_EQ(board_.PassTransfers().size(), passes);  // no pass for blank lines
    EXPECT_EQ(print_->Engine()->FeedTotal() - feed, held);
    EXPECT_EQ(print_->StopPrintJob(0, 0), 1);
}

TEST_F(PicPrintJobTest, PictureTooWideForTheMachineShowsOneMessageAndEnds) {
    Make(32);
    JobSetup job;
    // Fits the static check at begin, not the travel of its first pass.
    job.width = 11264;
    ASSERT_NE(Begin(job), nullptr) << static_cast<int>(print_->LastBeginRefusal());
    EXPECT_FALSE(SendInkLines(LinesToFirstBand()));
    ASSERT_EQ(messages_->Count(), 1u);
    EXPECT_EQ(messages_->Messages()[0].text,
              "Print Position Add Pic Width > Machine Length\r\nPrint is be Cancelled");
    EXPECT_EQ(messages_->Messages()[0].caption, "ERROR");
    EXPECT_EQ(print_->SendLine(), nullptr);
    EXPECT_EQ(print_->SendBlankLines(3), nullptr);
    EXPECT_EQ(messages_->Count(), 1u);
    // The job thread ends the job itself, as a cancel; nothing waits forever.
    EXPECT_EQ(print_->StopPrintJob(1, 1), 1);
    EXPECT_EQ(print_->JobFlags(), 0u);
    EXPECT_EQ(board_.PassTransfers().size(), 0u);
    // Nor does a normal end of the next job.
    ASSERT_NE(Begin(), nullptr);
    ASSERT_TRUE(SendInkLines(LinesToFirstBand()));
    EXPECT_EQ(print_->EndPrintJob(), 1);
    EXPECT_EQ(print_->StopPrintJob(0, 0), 1);
}

TEST_F(PicPrintJobTest, BandFailureThenEndDoesNotWaitForever) {
    // A normal end after the band failed: the pass-done event the failed band took is given back.
    Make(32);
    JobSetup job;
    job.width = 11264;
    ASSERT_NE(Begin(job), nullptr);
    EXPECT_FALSE(SendInkLines(LinesToFirstBand()));
    EXPECT_EQ(print_->EndPrintJob(), 0);
    EXPECT_EQ(print_->StopPrintJob(0, 0), 1);
}

TEST_F(PicPrintJobTest, PassNeedingMoreBuffersThanASetFailsTheBand) {
    Make(1);  // one buffer per set: 512 KB of columns
    JobSetup job;
    job.width = 1024;
    ASSERT_NE(Begin(job), nullptr);
    EXPECT_FALSE(SendInkLines(LinesToFirstBand()));
    EXPECT_EQ(board_.PassTransfers().size(), 0u);
    EXPECT_EQ(print_->StopPrintJob(1, 1), 1);
}

TEST_F(PicPrintJobTest, BytesOfEachPassAreItsOwnWhileTheSetsAlternate) {
    // Reference: every pass printed before the next band is converted.
    auto run = [this](bool slowBoard, std::vector<uint32_t>& checksums, std::vector<int>& sets) {
        board_.ClearRecord();
        if (slowBoard) board_.SetMotorBusy(boardsim::Motor::Carriage, 50, 50);
        Make(4);
        JobSetup job;
        job.width = 1024;
        if (!Begin(job)) return false;
        if (!SendInkLines(LinesToFirstBand(), 0)) return false;
        sets.push_back(print_->LastTransferSet());
        for (int band = 1; band < 6; ++band) {
            if (!slowBoard && !WaitEngineIdle()) return false;
            if (!SendInkLines(LinesPerBand(), band * 1000)) return false;
            sets.push_back(print_->LastTransferSet());
        }
        if (print_->StopPrintJob(0, 0) != 1) return false;
        for (const auto& t : board_.PassTransfers()) checksums.push_back(t.checksum);
        print_.reset();
        return true;
    };
    std::vector<uint32_t> reference, slow;
    std::vector<int> referenceSets, slowSets;
    ASSERT_TRUE(run(false, reference, referenceSets));
    ASSERT_TRUE(run(true, slow, slowSets));
    ASSERT_GE(reference.size(), 6u);
    EXPECT_EQ(slow, reference);
    EXPECT_EQ(slowSets, referenceSets);
    for (size_t i = 1; i < slowSets.size(); ++i) EXPECT_NE(slowSets[i], slowSets[i - 1]);
}

// The transfer stream's forward flag of each pass of a two-bit job is the direction bit the pass was
// built with; the packer's reverse setting says whether the builder ran forward (1) or reversed (0), so
// that a pixel's high bit takes the same half of the column in every pass: forward, reverse, forward
// with the default begin direction; the mirror and the other begin direction reverse the builder.
TEST_F(PicPrintJobTest, TwoBitPassesTakeTheDirectionTheyWereBuiltWith) {
    struct Case {
        int headType;
        int groups;
        int mirror;
        int beginDirection;
    };
    for (const Case c : {Case{22, 3, 0, 1}, Case{23, 1, 0, 1}, Case{24, 15, 0, 1}, Case{25, 1, 0, 1},
                         Case{23, 1, 1, 1}, Case{25, 1, 1, 1}, Case{23, 1, 0, 0}, Case{22, 3, 1, 0}}) {
        SCOPED_TRACE("type " + std::to_string(c.headType) + " mirror " + std::to_string(c.mirror) +
                     " begin direction " + std::to_string(c.beginDirection));
        param_.SetParamByIndex(K_Printer_type, c.headType);
        param_.SetParamByIndex(K_group_heads_open, c.groups);
        param_.SetParamByIndex(K_HorzMotorBeginDirection, c.beginDirection);
        Make();
        JobSetup job;
        job.colorBits = 2;
        job.mirror = c.mirror;
        ASSERT_NE(Begin(job), nullptr) << static_cast<int>(print_->LastBeginRefusal());
        std::vector<std::pair<int, int>> seen;  // (forward flag, packer reverse) of each pass
        ASSERT_TRUE(SendInkLines(LinesToFirstBand()));
        seen.emplace_back(print_->Engine()->TransData().Forward(), CurrentPackSettings().reverse);
        for (int band = 1; band < 3; ++band) {
            ASSERT_TRUE(SendInkLines(LinesPerBand(), band * 100));
            seen.emplace_back(print_->Engine()->TransData().Forward(), CurrentPackSettings().reverse);
        }
        EXPECT_EQ(print_->StopPrintJob(1, 0), 1);
        const int r = (c.mirror != 0) == (c.beginDirection != 0) ? 0 : 1;
        const std::vector<std::pair<int, int>> expected{{1, r}, {0, 1 - r}, {1, r}};
        EXPECT_EQ(seen, expected);
        print_.reset();
    }
}

}  // namespace
