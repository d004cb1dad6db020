// Where the media stands for each pass. With a vertical divisor d the nozzle rows lie d lines apart and
// the pass builders print interleave phase k mod d on pass k, so pass k must stand (lines fed + its
// phase) x stepsPerRow / d motor steps from the first pass, rounded to a whole step: the feed goes to that
// position, not by a rounded step, so no phase lands off its line and nothing drifts over a long job.
// And the heads fire over media that stands: no pass move starts before the feed in front of it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "nexlio/core/feed_grid.h"
#include "nexlio/passdata/head_types.h"
#include "pic_print_fixture.h"

namespace {

using namespace nexlio;

// The rounded exact position, in motor steps, of `lines` raster lines at `stepsPerRow` and divisor `d`.
int64_t Rounded(int64_t lines, double stepsPerRow, int d) {
    return static_cast<int64_t>(std::floor(static_cast<double>(lines) * stepsPerRow / d + 0.5));
}

TEST(FeedGridTest, FeedsGoToTheRoundedPositionOfTheNextPassesLines) {
    // 10 steps a row, divisor 2: the rows of 5 lines (10 lines) take 50 steps, the phase 5 more or less.
    FeedGrid grid;
    grid.Anchor(10.0, 2, 0);
    EXPECT_EQ(grid.Feed(10, 1), 55);
    EXPECT_EQ(grid.Feed(10, 2), 45);
    EXPECT_EQ(grid.Feed(10, 3), 55);
    // Divisor 4 at 10 steps a row: 2.5 steps a line. The positions of phases 1 to 3 are 2.5, 5 and 7.5
    // steps rounded, and the wrap takes the media to the next row exactly.
    grid.Anchor(10.0, 4, 0);
    std::vector<int64_t> feeds;
    for (int pass = 1; pass <= 8; ++pass) feeds.push_back(grid.Feed(4, pass));
    EXPECT_EQ(feeds, (std::vector<int64_t>{13, 12, 13, 2, 13, 12, 13, 2}));
}

TEST(FeedGridTest, AResumedJobCountsItsPhaseFromThePassItStartsAt) {
    // The job stopped before pass 3 (phase 3 of 4): the media stands at that pass's lines, so the feed
    // of 4 lines to pass 4 (phase 0) goes one line on, from 7.5 steps rounded to 10.
    FeedGrid grid;
    grid.Anchor(10.0, 4, 3);
    EXPECT_EQ(grid.Feed(4, 4), Rounded(4, 10.0, 4) - Rounded(3, 10.0, 4));
    EXPECT_EQ(grid.Feed(4, 5), Rounded(9, 10.0, 4) - Rounded(4, 10.0, 4));
}

TEST(FeedGridTest, AFeedBackIsNotSentAndTheNextFeedMakesUpForIt) {
    FeedGrid grid;
    grid.Anchor(10.0, 2, 0);
    EXPECT_EQ(grid.Feed(0, 1), 5);
    EXPECT_EQ(grid.Feed(0, 2), -5);  // back to phase 0: not sent
    EXPECT_EQ(grid.Feed(2, 3), 10);  // from 5 to the next row's phase 1 at 15
    EXPECT_EQ(grid.PositionOf(3), 15);
}

// --- The engine on the simulated board: a long job's every pass.

struct LongJobCase {
    const char* name;
    int type;
    int divisor;
    float stepLength;  // VertMotorOneStepLength: media steps a nozzle row, before the feed multiplier
    int rows;          // nozzle rows each pass feeds
};

class EngineLongJobTest : public nexlio_testing::EngineFixture,
                          public testing::WithParamInterface<LongJobCase> {};

TEST_P(EngineLongJobTest, EveryPassStandsAtTheRoundedExactPositionOfItsLines) {
    const LongJobCase& c = GetParam();
    constexpr int kPasses = 1000;
    param_.SetParamByIndex(K_Printer_type, c.type);
    param_.SetParamByIndex(K_8color_printer_uv_mode, -1);  // no start move before the first pass
    param_.Set_VertMotorOneStepLength(c.stepLength);
    MakeEngine();
    engine_->SetDpiDivisor(c.divisor);
    ASSERT_EQ(Start(c.divisor), 1);
    const double stepsPerRow = static_cast<double>(engine_->RowStep()) * PassFeedMultiplier(c.type);
    std::vector<uint8_t> plane(64);
    PassPlaneTable table;
    table.plane.fill(plane.data());
    for (int pass = 0; pass < kPasses; ++pass) {
        ASSERT_TRUE(WaitDone());
        ASSERT_EQ(engine_->PostPrintPass(0, 10, pass % 2, c.rows, &table, 10, 0), 1);
    }
    ASSERT_TRUE(WaitDone());

    // The media moves after the first pass, in order: move k brings pass k + 1 under the heads.
    const auto media = MovesOf(boardsim::Motor::Media);
    ASSERT_EQ(media.size(), static_cast<size_t>(kPasses));
    int64_t position = 0;
    double worst = 0;
    for (int k = 0; k < kPasses; ++k) {
        SCOPED_TRACE(k);
        ASSERT_FALSE(media[k].directionBit);
        position += static_cast<int64_t>(media[k].Steps());
        const int64_t next = k + 1;
        const int64_t lines = next * c.rows * c.divisor + next % c.divisor;
        ASSERT_EQ(position, Rounded(lines, stepsPerRow, c.divisor));
        worst = std::max(worst, std::fabs(static_cast<double>(position) -
                                          static_cast<double>(lines) * stepsPerRow / c.divisor));
    }
    EXPECT_LE(worst, 0.5 + 1e-6);
    EXPECT_EQ(engine_->MediaPosition(), position);
    EXPECT_EQ(engine_->Diagnostics().negativeFeeds, 0);
}

INSTANTIATE_TEST_SUITE_P(Divisors, EngineLongJobTest,
                         testing::Values(LongJobCase{"Type23Divisor1Fraction", 23, 1, 10.37f, 45},
                                         LongJobCase{"Type23Divisor2", 23, 2, 10.0f, 45},
                                         LongJobCase{"Type23Divisor2Fraction", 23, 2, 10.37f, 45},
                                         LongJobCase{"Type23Divisor4", 23, 4, 10.0f, 22},
                                         LongJobCase{"Type23Divisor8Fraction", 23, 8, 9.83f, 11},
                                         LongJobCase{"Type6Divisor22", 6, 22, 11.37f, 11},
                                         LongJobCase{"Type6Divisor11", 6, 11, 10.0f, 23},
                                         LongJobCase{"Type12Divisor16", 12, 16, 10.0f, 15},
                                         LongJobCase{"Type22Divisor2", 22, 2, 10.37f, 44}),
                         [](const testing::TestParamInfo<LongJobCase>& info) {
                             return std::string(info.param.name);
                         });

class EnginePaperStepTest : public nexlio_testing::EngineFixture {};

// A paper step feeds whole rows and the lines beyond them, and keeps the phase of the pass after it.
TEST_F(EnginePaperStepTest, KeepsThePhaseAndFeedsItsExtraLines) {
    param_.SetParamByIndex(K_8color_printer_uv_mode, -1);
    MakeEngine();
    engine_->SetDpiDivisor(2);
    ASSERT_EQ(Start(), 1);
    std::vector<uint8_t> plane(64);
    PassPlaneTable table;
    table.plane.fill(plane.data());
    ASSERT_TRUE(WaitDone());
    ASSERT_EQ(engine_->PostPrintPass(0, 10, 1, 5, &table, 10, 0), 1);  // to phase 1: 11 lines
    ASSERT_TRUE(WaitDone());
    ASSERT_EQ(engine_->PostPaperStep(1, 3, 1), 1);  // 7 lines more, still phase 1
    ASSERT_TRUE(WaitDone());
    ASSERT_EQ(engine_->PostPrintPass(0, 10, 0, 5, &table, 10, 0), 1);  // 10 lines, to phase 0
    ASSERT_TRUE(WaitDone());
    // 10 motor steps a line (10 a row, x 2, over 2 lines a row).
    std::vector<uint64_t> steps;
    for (const auto& move : MovesOf(boardsim::Motor::Media)) steps.push_back(move.Steps());
    EXPECT_EQ(steps, (std::vector<uint64_t>{110, 70, 90}));
}

// --- Whole jobs through the job controller: each pass against the phase its builder printed.

struct JobCase {
    const char* name;
    int type;
    int x;
    int y;
    int lines;  // of the job, every line inked (one in five with `sparse`)
    bool sparse;
    int groups = 1;            // group_heads_open
    int blankRun = 0;          // blank lines in the middle of the job
    float stepLength = 10.0f;  // VertMotorOneStepLength
};

void PrintTo(const JobCase& c, std::ostream* os) {
    *os << c.name;
}

class JobFeedTest : public nexlio_testing::PicPrintFixture, public testing::WithParamInterface<JobCase> {};

TEST_P(JobFeedTest, EachPassStandsWhereItsBuilderPutItsLines) {
    const JobCase& c = GetParam();
    param_.SetParamByIndex(K_Printer_type, c.type);
    param_.SetParamByIndex(K_group_heads_open, c.groups);
    param_.Set_VertMotorOneStepLength(c.stepLength);
    param_.SetParamByIndex(K_MachineTotalSteps, 400000);  // room for the head distances at 720 dpi
    Make();
    const int divisor = std::max(1, c.y / VerticalDpiBase(c.type));
    print_->SetColorBits(1);
    print_->SetDpiDivisor(divisor);
    ASSERT_EQ(print_->SetupResolution(c.x, c.y), 1);
    job_.width = 128;
    CPrintParam record;
    slot_ = print_->BeginPrintJob(job_.width, record, 0, 0, 0, 0, 0, 0, 0, 1);
    ASSERT_NE(slot_, nullptr) << static_cast<int>(print_->LastBeginRefusal());
    const int advance = print_->LineData().Advance();
    ASSERT_EQ(advance % divisor, 0);

    // Each pass that a line completes: the job's lines taken by then (the band's place on the media),
    // the interleave phase its builder printed (the builder steps it on after each pass), and which
    // pass begin on the board is its own.
    struct Pass {
        int64_t lines;
        int phase;
        size_t begin;
    };
    std::vector<Pass> passes;
    auto beginsSoFar = [&] {
        size_t n = 0;
        for (const auto& r : board_.Requests()) n += r.kind == boardsim::Request::Kind::PassBegin;
        return n;
    };
    int64_t taken = 0;
    for (int line = 0; line < c.lines; ++line) {
        if (c.blankRun > 0 && line == c.lines / 2) {
            ASSERT_TRUE(SendBlank(c.blankRun));
            taken += c.blankRun;
        }
        if (!c.sparse || line % 5 == 0) {
            FillLine(slot_, job_.width, line);
        } else {
            slot_->planeCount = 0;
        }
        const int before = print_->BandsPosted();
        slot_ = print_->SendLine();
        ASSERT_NE(slot_, nullptr) << "line " << line;
        ++taken;
        if (print_->BandsPosted() != before) {
            ASSERT_TRUE(WaitEngineIdle());
            const int next = divisor > 1 ? print_->SendData().interleavePhase : 0;
            passes.push_back({taken, (next + divisor - 1) % divisor, beginsSoFar() - 1});
        }
    }
    ASSERT_GE(passes.size(), 8u);
    ASSERT_EQ(passes.front().begin, 0u);
    ASSERT_EQ(passes.front().phase, 0);

    // The media stands at the sum of the moves after the job's first pass begin and before a pass's own.
    std::vector<uint64_t> begins;
    for (const auto& r : board_.Requests())
        if (r.kind == boardsim::Request::Kind::PassBegin) begins.push_back(r.seq);
    const auto media = MovesOf(boardsim::Motor::Media);
    const double stepsPerRow = static_cast<double>(print_->Engine()->RowStep()) * PassFeedMultiplier(c.type);
    std::vector<uint64_t> feeds;
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.lines);
        int64_t position = 0;
        for (const auto& move : media) {
            if (move.seq < begins.front() || move.seq > begins[pass.begin]) continue;
            position += move.directionBit ? -static_cast<int64_t>(move.Steps()) : move.Steps();
            if (&pass == &passes.back()) feeds.push_back(move.Steps());
        }
        const int64_t lines = pass.lines - passes.front().lines + pass.phase;
        EXPECT_EQ(position, Rounded(lines, stepsPerRow, divisor));
    }
    if (std::string(c.name) == "Type23At360Sparse") {
        // The job: 45 rows of 10 steps, x 2, and the phase's 5 steps, x 2, on and off.
        ASSERT_GE(feeds.size(), 4u);
        EXPECT_EQ(std::vector<uint64_t>(feeds.begin(), feeds.begin() + 4),
                  (std::vector<uint64_t>{910, 890, 910, 890}));
    }
    EXPECT_EQ(print_->StopPrintJob(1, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(HeadTypes, JobFeedTest,
                         testing::Values(JobCase{"Type23At360Sparse", 23, 360, 360, 1200, true},
                                         JobCase{"Type23At720", 23, 720, 720, 1200, false},
                                         JobCase{"Type25At720", 25, 720, 720, 1200, false},
                                         JobCase{"Type22At720", 22, 720, 720, 1200, false, 3},
                                         JobCase{"Type0At360", 0, 360, 360, 1200, false},
                                         // Longer than the ring, an odd number of lines: the data before
                                         // it is printed out, the rest fed in one step, lines and all.
                                         JobCase{"Type23At360BlankRun", 23, 360, 360, 1200, false, 1, 1001},
                                         JobCase{"Type23At720BlankRun", 23, 720, 720, 1200, false, 1, 2003},
                                         // 22 lines a nozzle row: at least a media step each.
                                         JobCase{"Type6At180x1440", 6, 180, 1440, 10000, false, 1, 0, 11.37f},
                                         JobCase{"Type6At720", 6, 720, 720, 4000, false},
                                         JobCase{"Type12At1440", 12, 1440, 1440, 5000, false}),
                         [](const testing::TestParamInfo<JobCase>& info) {
                             return std::string(info.param.name);
                         });

// --- The carriage waits for the media: on a board whose motors take the time their moves take, no pass
// move starts before the feed in front of it has ended.

class TimedJobFeedTest : public nexlio_testing::PicPrintFixture {
  protected:
    TimedJobFeedTest() {
        board_.SetMotorTiming(boardsim::Motor::Carriage, true);
        board_.SetMotorTiming(boardsim::Motor::Media, true);
    }
};

TEST_F(TimedJobFeedTest, NoPassMoveStartsBeforeTheMediaStands) {
    for (const int dpi : {180, 360}) {
        SCOPED_TRACE(dpi);
        Make();
        board_.ClearRecord();
        nexlio_testing::JobSetup job;
        job.x = job.y = dpi;
        ASSERT_NE(Begin(job), nullptr);
        const int advance = print_->LineData().Advance();
        const int ring = print_->LineData().TotalSlots();
        ASSERT_TRUE(SendInkLines(ring - print_->LineData().FillIndex() + 6 * advance));
        // A blank run longer than the ring: the data is printed out and the rest of the run fed in one
        // paper step, which the next pass waits for too.
        ASSERT_TRUE(SendBlank(2 * ring + 7));
        ASSERT_TRUE(SendInkLines(ring + 6 * advance));
        ASSERT_EQ(print_->EndPrintJob(), 1);
        ASSERT_TRUE(WaitEngineIdle());

        // A pass's move is the carriage's first after its pass begin; the feed before it is the media's
        // last move before that.
        std::vector<uint64_t> begins;
        for (const auto& r : board_.Requests())
            if (r.kind == boardsim::Request::Kind::PassBegin) begins.push_back(r.seq);
        const auto carriage = MovesOf(boardsim::Motor::Carriage);
        const auto media = MovesOf(boardsim::Motor::Media);
        int checked = 0;
        for (uint64_t begin : begins) {
            auto move = std::find_if(carriage.begin(), carriage.end(),
                                     [&](const boardsim::MotorMove& m) { return m.seq > begin; });
            ASSERT_NE(move, carriage.end());
            const boardsim::MotorMove* feed = nullptr;
            for (const auto& m : media)
                if (m.seq < move->seq) feed = &m;
            if (!feed) continue;
            const double feedEnd = static_cast<double>(feed->startMs) +
                                   boardsim::MoveMs(*feed, static_cast<int64_t>(feed->Steps()));
            EXPECT_GE(static_cast<double>(move->startMs), feedEnd) << "pass move " << move->seq;
            ++checked;
        }
        EXPECT_GE(checked, 12);
        EXPECT_EQ(print_->StopPrintJob(0, 0), 1);
        print_.reset();
    }
}

}  // namespace
