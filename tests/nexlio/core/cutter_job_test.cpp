// Cutting jobs of the job controller on the simulated board: the blocks a cut sends, the control
// register, pause, resume, cancel, a lost board, the bounds of the waits, the settings that cannot move
// the knife, the cut marks, the trace and print and cut.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "nexlio/core/board_link.h"
#include "nexlio/core/card_control.h"
#include "pic_print_fixture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using namespace nexlio;
using nexlio_testing::PicPrintFixture;
using Block = std::array<int64_t, 7>;  // x speed-up, x steps, x speed, y speed-up, y steps, y speed, flags

Block Of(const boardsim::CutMove& m) {
    return {m.xSpeedUp, m.xSteps, m.xSpeed, m.ySpeedUp, m.ySteps, m.ySpeed, m.flags};
}

class CutterJobTest : public PicPrintFixture {
  protected:
    CutterJobTest() {
        // Round figures: 2 X and 4 Y steps per unit, one speed-up block, the origin an inch across and
        // half an inch along.
        param_.Set_keziji_x_step_to_mulse(2.0);
        param_.SetParamByIndex(K_keziji_y_step_to_mulse, 40000);
        param_.SetParamByIndex(K_keziji_x_speedup_steps, 1);
        param_.SetParamByIndex(K_keziji_y_speedup_steps, 1);
        param_.SetParamByIndex(K_paint_color_block_width, 0);
        param_.Set_distance_carriage_paper(25.4);
        param_.SetParamByIndex(K_keziji_vert_origin_pos, 127000);
        board_.SetCutBuffer(64, 1, 16);
    }

    void MakeCutter() {
        Make();
        print_->SetCutterLeaveWaitMs(10'000'000);
    }

    std::vector<Block> Blocks() const {
        std::vector<Block> out;
        for (const auto& m : board_.CutMoves()) out.push_back(Of(m));
        return out;
    }
    // The feed correction on, one encoder count per Y step (4 a unit), a threshold of 50 units (200
    // steps), and a first knife move of 40 line steps: 190 steps fed since the last correction.
    void StartCorrectedJob() {
        param_.SetParamByIndex(K_Is_Adjust_Vert_Motor_Move, 1);
        param_.Set_Adjust_Vert_Motor_Move_Device_Dpi(4064.0f);
        MakeCutter();
        print_->SetCutterCorrectionThresholdUnits(50);
        board_.SetCutMovesFeedMedia(true);
        ASSERT_EQ(print_->CutterInit(0, 0), 1);
        ASSERT_EQ(print_->CutterKnifeUp(0, 100), 1);
        RunQueuedMoves();
    }

    // Lets the board run the moves it holds, as the cutter's own waits do.
    void RunQueuedMoves() {
        uint8_t control = kCutBusy;
        while ((control & kCutBusy) && print_->Engine()->CardControl().ReadCutCtrl(control)) {
        }
    }
    std::vector<uint8_t> ControlWrites() const {
        std::vector<uint8_t> out;
        for (const auto& bytes : board_.WritesTo(BoardRegCutCtrl)) out.push_back(bytes[0]);
        return out;
    }
    // Net steps of each axis the recorded moves make, positive toward larger X and larger Y.
    std::pair<int64_t, int64_t> Net() const {
        int64_t x = 0, y = 0;
        for (const auto& m : board_.CutMoves()) {
            const int64_t xs = m.xSpeedUp * 254ll + m.xSteps, ys = m.ySpeedUp * 254ll + m.ySteps;
            x += (m.flags & 2) ? xs : -xs;
            y += (m.flags & 4) ? -ys : ys;
        }
        return {x, y};
    }
};

// The host's IN;PA;PU100,200;PD300,400;!PG; as the interpreter calls it (second number first).
TEST_F(CutterJobTest, OneCutFromOriginToReturn) {
    MakeCutter();
    board_.ClearRecord();
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    EXPECT_EQ(print_->CutterOriginX(), 1016);
    EXPECT_EQ(print_->CutterOriginY(), 508);
    EXPECT_TRUE(print_->TestJobFlag(JobPlotter));
    ASSERT_EQ(print_->CutterKnifeUp(200, 100), 1);
    ASSERT_EQ(print_->CutterKnifeDown(400, 300), 1);
    ASSERT_EQ(print_->CutterEnd(0, 0), 1);
    EXPECT_FALSE(print_->CutterJobIsOpen());
    EXPECT_FALSE(print_->TestJobFlag(JobPlotter));

    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 1u + 1 + 2 + 120 + 2 + 1);
    EXPECT_EQ(blocks[0], (Block{0, 2032, 10, 0, 2032, 10, 0x06}));  // the origin, both direction bits set
    EXPECT_EQ(blocks[1], (Block{0, 400, 10, 0, 400, 10, 0x02}));    // knife up, toward larger X and Y
    EXPECT_EQ(blocks[2], (Block{0, 0, 0, 0, 0, 0, 0x01}));          // the knife goes down: two empty moves
    EXPECT_EQ(blocks[3], (Block{0, 0, 0, 0, 0, 0, 0x01}));
    // 400 X and 800 Y steps walked in line steps of 10: X, Y, Y and again.
    for (int i = 0; i < 120; ++i) {
        const bool x = i % 3 == 0;
        EXPECT_EQ(blocks[4 + i], (Block{0, x ? 10 : 0, x ? 10 : 0, 0, x ? 0 : 10, x ? 0 : 10, 0x03})) << i;
    }
    // The knife goes up, then back to where the origin move began: 2832 X steps toward smaller X, 832 Y
    // steps toward larger Y, at speeds in their ratio with the faster at most 10.
    EXPECT_EQ(blocks[124], (Block{0, 0, 0, 0, 0, 0, 0x00}));
    EXPECT_EQ(blocks[125], (Block{0, 0, 0, 0, 0, 0, 0x00}));
    EXPECT_EQ(blocks.back(), (Block{0, 2832, 7, 0, 832, 2, 0x00}));
    EXPECT_EQ(Net(), (std::pair<int64_t, int64_t>{0, 0}));
    EXPECT_EQ(board_.Knife().x, 0);
    EXPECT_EQ(board_.Knife().y, 0);
    EXPECT_FALSE(board_.Knife().down);

    // Init: run off, stop pulse, disabled, enabled, run. End: run off, stop pulse, disabled.
    EXPECT_EQ(ControlWrites(),
              (std::vector<uint8_t>{0x00, 0x02, 0x00, 0x00, 0x80, 0x81, 0x80, 0x82, 0x80, 0x00}));
    EXPECT_EQ(board_.CutQueueLength(), 0u);
}

// Slanted cuts toward smaller X walk as the direction table says: from (400, 300) to (300, 400) the
// first line step is -X, from (300, 400) to (200, 300) it is -Y.
TEST_F(CutterJobTest, SlantsTowardSmallerXStartOnTheTablesAxis) {
    MakeCutter();
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    ASSERT_EQ(print_->CutterKnifeDown(400, 300), 1);
    struct Cut {
        int x, y;
        Block first;
    };
    // 100 units: 200 X steps and 400 Y steps, in line steps of 10. Flags: knife down 0x01, toward larger X
    // 0x02, toward smaller Y 0x04.
    for (const Cut cut :
         {Cut{300, 400, Block{0, 10, 10, 0, 0, 0, 0x01}}, Cut{200, 300, Block{0, 0, 0, 0, 10, 10, 0x05}}}) {
        const size_t before = board_.CutMoves().size();
        ASSERT_EQ(print_->CutterKnifeDown(cut.x, cut.y), 1);
        const auto blocks = Blocks();
        ASSERT_EQ(blocks.size(), before + 60) << cut.x << "," << cut.y;
        EXPECT_EQ(blocks[before], cut.first) << cut.x << "," << cut.y;
    }
    EXPECT_EQ(print_->CutterCancel(), 1);
}

TEST_F(CutterJobTest, KnifeDownWhereTheKnifeStandsSendsOnlyTheKnifeChange) {
    MakeCutter();
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    ASSERT_EQ(print_->CutterKnifeUp(50, 60), 1);
    board_.ClearRecord();
    ASSERT_EQ(print_->CutterKnifeDown(50, 60), 1);
    EXPECT_EQ(Blocks(), (std::vector<Block>{{0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 1}}));
    ASSERT_EQ(print_->CutterKnifeDown(50, 60), 1);
    EXPECT_EQ(Blocks().size(), 2u);
    EXPECT_EQ(print_->CutterEnd(0, 0), 1);
}

// With the stock steps per unit a cut from (0, 0) to (10, 1000) is 8 X and 3125 Y steps: walked in line
// steps of 10, X must stop at 8 and never turn back.
TEST_F(CutterJobTest, SteepDiagonalNeverPassesItsTarget) {
    param_.SetParamByIndex(K_keziji_x_step_to_mulse, 8834);
    param_.SetParamByIndex(K_keziji_y_step_to_mulse, 31250);
    MakeCutter();
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    ASSERT_EQ(print_->CutterKnifeDown(0, 0), 1);
    board_.ClearRecord();
    ASSERT_EQ(print_->CutterKnifeDown(10, 1000), 1);
    int64_t x = 0, y = 0;
    for (const auto& m : board_.CutMoves()) {
        EXPECT_EQ(m.flags & 0x03, 0x03);  // knife down, toward larger X
        EXPECT_EQ(m.flags & 0x04, 0);     // and larger Y
        EXPECT_LE(m.xSteps, 10u);
        EXPECT_LE(m.ySteps, 10u);
        x += m.xSteps;
        y += m.ySteps;
    }
    EXPECT_EQ(x, 9);  // 8, and the whole step that the fractions of this move and the origin move make
    EXPECT_EQ(y, 3125);
    EXPECT_EQ(print_->CutterEnd(0, 0), 1);
}

// The fractions of steps carried from move to move come back as whole steps on their axis.
TEST_F(CutterJobTest, CarriedFractionsAddUpOverManyMoves) {
    param_.SetParamByIndex(K_keziji_x_step_to_mulse, 8834);
    MakeCutter();
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    board_.ClearRecord();
    for (int i = 1; i <= 100; ++i) ASSERT_EQ(print_->CutterKnifeUp(i * 3, 0), 1);
    // 300 units at 0.8834 steps each: 265 steps, to within the fraction still carried.
    EXPECT_NEAR(static_cast<double>(Net().first), 300 * 0.8834, 1.0);
    EXPECT_EQ(Net().second, 0);
    EXPECT_EQ(print_->CutterEnd(0, 0), 1);
}

TEST_F(CutterJobTest, FlowControlNeverOverrunsTheBoardQueue) {
    MakeCutter();
    board_.SetCutBuffer(64, 1, 16);
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    ASSERT_EQ(print_->CutterKnifeDown(0, 0), 1);
    // 300 walk moves against a board that runs one move per look at its control register.
    ASSERT_EQ(print_->CutterKnifeDown(1000, 500), 1);
    EXPECT_GT(board_.CutMoves().size(), 300u);
    EXPECT_EQ(print_->CutterEnd(0, 0), 1);
    EXPECT_TRUE(board_.Violations().empty());
}

TEST_F(CutterJobTest, PauseHoldsTheQueueAndResumeRunsIt) {
    MakeCutter();
    ASSERT_EQ(print_->SendCpPause(), 0);  // no job
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    ASSERT_EQ(print_->SendCpResume(), 0);  // not paused
    ASSERT_EQ(print_->SendCpPause(), 1);
    EXPECT_TRUE(print_->TestJobFlag(JobPaused));
    EXPECT_EQ(board_.RegisterBytes(BoardRegCutCtrl)[0] & kCutRun, 0);
    ASSERT_EQ(print_->CutterKnifeUp(10, 10), 1);
    EXPECT_EQ(board_.CutQueueLength(), 1u);
    ASSERT_EQ(print_->SendCpResume(), 1);
    EXPECT_FALSE(print_->TestJobFlag(JobPaused));
    EXPECT_EQ(print_->CutterEnd(0, 0), 1);
    EXPECT_EQ(board_.CutQueueLength(), 0u);
}

// A paused board reads busy for ever: the job thread stuck on a full queue sees the cancel and leaves, the
// board runs the moves it holds (it tells no position, so none may be dropped), and the knife goes up
// and back to where the job began.
TEST_F(CutterJobTest, CancelWhilePausedRunsWhatTheBoardHoldsAndReturns) {
    MakeCutter();
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    ASSERT_EQ(print_->CutterKnifeDown(0, 0), 1);
    ASSERT_EQ(print_->SendCpPause(), 1);
    std::atomic<int> result{-1};
    std::thread job([&] { result = print_->CutterKnifeDown(2000, 1000); });
    // The job thread fills the queue and then waits on it, without a bound while paused.
    while (board_.CutQueueLength() < 48) std::this_thread::yield();
    EXPECT_EQ(print_->CutterCancel(), 1);
    job.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(print_->CutterJobIsOpen());
    EXPECT_FALSE(print_->TestJobFlag(JobPlotter | JobPaused));
    EXPECT_EQ(board_.CutQueueLength(), 0u);
    const auto blocks = Blocks();
    EXPECT_EQ(blocks.back()[6] & 0x01, 0);  // the last move sent is the return, the knife up
    EXPECT_EQ(Net(), (std::pair<int64_t, int64_t>{0, 0}));
    EXPECT_EQ(board_.Knife().x, 0);
    EXPECT_EQ(board_.Knife().y, 0);
    EXPECT_FALSE(board_.Knife().down);
    EXPECT_EQ(board_.RegisterBytes(BoardRegCutCtrl)[0] & (kCutEnable | kCutRun), 0);
    // The next job starts.
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    EXPECT_EQ(print_->CutterCancel(), 1);
    EXPECT_EQ(print_->CutterCancel(), 0);
}

// The job thread leaves its move at the cancel and runs the job's end itself, which takes longer than the
// cancel's wait for it to leave: the cancel waits for that end, says nothing, and returns with the job
// ended.
TEST_F(CutterJobTest, ACancelWaitsForTheEndTheJobThreadRuns) {
    MakeCutter();
    print_->SetCutterLeaveWaitMs(1000);
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    ASSERT_EQ(print_->CutterKnifeDown(0, 0), 1);
    ASSERT_EQ(print_->SendCpPause(), 1);
    std::atomic<int> result{-1};
    std::thread job([&] { result = print_->CutterKnifeDown(2000, 1000); });
    while (board_.CutQueueLength() < 48) std::this_thread::yield();
    testing::internal::CaptureStderr();
    const int64_t start = clock_.NowMs();
    EXPECT_EQ(print_->CutterCancel(), 1);
    EXPECT_FALSE(print_->CutterJobIsOpen());
    EXPECT_EQ(board_.CutQueueLength(), 0u);
    job.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_GT(clock_.NowMs() - start, 1000);  // the end outlasted the wait for the thread to leave
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(Net(), (std::pair<int64_t, int64_t>{0, 0}));
    EXPECT_FALSE(board_.Knife().down);
}

// The host's end arrives while the operator holds the job paused: the end waits for the resume, and a
// cancel instead lets the held moves and the return run, so that the end never waits for good.
TEST_F(CutterJobTest, ACancelLiftsAPauseThatHoldsTheEnd) {
    MakeCutter();
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    ASSERT_EQ(print_->CutterKnifeDown(100, 0), 1);
    ASSERT_EQ(print_->SendCpPause(), 1);
    ASSERT_EQ(print_->CutterKnifeDown(100, 100), 1);
    std::atomic<int> ended{-1};
    std::thread job([&] { ended = print_->CutterEnd(0, 0); });
    // The knife-up and return moves are queued behind the held cut; the end waits on the paused board.
    while (board_.CutMoves().empty() || (board_.CutMoves().back().flags & 0x01) != 0)
        std::this_thread::yield();
    EXPECT_EQ(ended.load(), -1);
    EXPECT_EQ(print_->CutterCancel(), 1);
    job.join();
    EXPECT_EQ(ended.load(), 1);
    EXPECT_FALSE(print_->CutterJobIsOpen());
    EXPECT_FALSE(print_->TestJobFlag(JobPlotter | JobPaused));
    EXPECT_EQ(board_.CutQueueLength(), 0u);
    EXPECT_EQ(board_.Knife().x, 0);
    EXPECT_EQ(board_.Knife().y, 0);
    EXPECT_FALSE(board_.Knife().down);
}

TEST_F(CutterJobTest, UnpluggedMidCutEndsTheMoveAtOnce) {
    MakeCutter();
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    ASSERT_EQ(print_->CutterKnifeDown(0, 0), 1);
    int writes = 0;
    board_.FailRequests(
        [&](const boardsim::Request& r) { return r.value == BoardRegCutMove && ++writes > 20; }, 1000000);
    const int64_t before = clock_.NowMs();
    EXPECT_EQ(print_->CutterKnifeDown(1000, 500), 0);
    EXPECT_LT(clock_.NowMs() - before, 100);
    EXPECT_EQ(print_->CutterKnifeUp(0, 0), 0);
    EXPECT_EQ(print_->CutterEnd(0, 0), 0);
    // The job is closed all the same: nothing is left to refuse the next job.
    EXPECT_FALSE(print_->CutterJobIsOpen());
    EXPECT_FALSE(print_->TestJobFlag(JobPlotter));
}

TEST_F(CutterJobTest, BoardThatTakesNoMoveIsGivenUpWithinItsBound) {
    MakeCutter();
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    board_.SetCutBuffer(64, 0, 16);  // runs no move: full after the first batches
    clock_.SetSleepStretch(100);
    const int64_t before = clock_.NowMs();
    EXPECT_EQ(print_->CutterKnifeUp(20000, 0), 1);  // one move
    EXPECT_EQ(print_->CutterKnifeDown(30000, 10000), 0);
    const int64_t waited = clock_.NowMs() - before;
    EXPECT_GE(waited, CPicPrint::kCutterRefusedLimitMs);
    EXPECT_LT(waited, CPicPrint::kCutterRefusedLimitMs + 1000);
    EXPECT_LE(board_.CutQueueLength(), 64u);
    // The end waits for the queue within its own bound, then closes the job.
    EXPECT_EQ(print_->CutterEnd(0, 0), 0);
    EXPECT_FALSE(print_->CutterJobIsOpen());
}

TEST_F(CutterJobTest, RefusedWhileAPrintJobIsOpenOrACuttingJobIs) {
    MakeCutter();
    ASSERT_NE(Begin(), nullptr);
    EXPECT_EQ(print_->CutterInit(0, 0), 0);
    EXPECT_FALSE(print_->TestJobFlag(JobPlotter));
    EXPECT_TRUE(board_.CutMoves().empty());
    ASSERT_EQ(print_->StopPrintJob(1, 0), 1);
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    EXPECT_EQ(print_->CutterInit(0, 0), 0);
    EXPECT_EQ(Begin(), nullptr);  // and no print job while it cuts
    EXPECT_EQ(print_->CutterEnd(0, 0), 1);
}

struct SettingCase {
    const char* name;
    int key;
    int value;
    bool starts;
};

class CutterSettingTest : public CutterJobTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(CutterSettingTest, SettingsThatCannotMoveTheKnifeRefuseTheJob) {
    const SettingCase& c = GetParam();
    param_.SetParamByIndex(c.key, c.value);
    MakeCutter();
    board_.ClearRecord();
    EXPECT_EQ(print_->CutterInit(0, 0), c.starts ? 1 : 0);
    EXPECT_EQ(print_->CutterJobIsOpen(), c.starts);
    if (!c.starts) {
        EXPECT_TRUE(board_.Requests().empty());
        return;
    }
    ASSERT_EQ(print_->CutterKnifeDown(100, 50), 1);
    for (const auto& m : board_.CutMoves()) {
        EXPECT_GE(m.xSpeed + m.ySpeed, m.xSteps + m.ySteps > 0 ? 1 : 0);
        EXPECT_LE(m.xSteps, 5000u);
        EXPECT_LE(m.ySteps, 5000u);
    }
    EXPECT_EQ(print_->CutterEnd(0, 0), 1);
    EXPECT_EQ(Net(), (std::pair<int64_t, int64_t>{0, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutterSettingTest,
    ::testing::Values(SettingCase{"XStepsPerUnitZero", K_keziji_x_step_to_mulse, 0, false},
                      SettingCase{"YStepsPerUnitZero", K_keziji_y_step_to_mulse, 0, false},
                      SettingCase{"LineStepZeroCountsAsOne", K_Keziji_UseLine_Steps, 0, true},
                      SettingCase{"LineStepNegative", K_Keziji_UseLine_Steps, -5, true},
                      SettingCase{"SpeedZeroCountsAsOne", K_keziji_x_move_speed, 0, true},
                      SettingCase{"SpeedBeyondItsByte", K_keziji_y_move_speed, 1000, true},
                      SettingCase{"SpeedUpBeyondItsByte", K_keziji_x_speedup_steps, 100000, true},
                      SettingCase{"EncoderResolutionZero", K_Adjust_Vert_Motor_Move_Device_Dpi, 0, true}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });

TEST_F(CutterJobTest, PointsBeyondTheStepCountsAreRefused) {
    MakeCutter();
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    board_.ClearRecord();
    EXPECT_EQ(print_->CutterKnifeUp(INT32_MAX, 0), 0);
    EXPECT_EQ(print_->CutterKnifeDown(0, INT32_MIN), 0);
    EXPECT_TRUE(board_.CutMoves().empty());
    EXPECT_EQ(print_->CutterX(), 0);
    EXPECT_EQ(print_->CutterEnd(0, 0), 1);
}

// Marks of 36 lines at 360 dpi stand 101 plotter units high: every cut moves down by that much.
TEST_F(CutterJobTest, CutMarksOffsetTheCutByTheirHeight) {
    MakeCutter();
    CutMarkRecord mark;
    mark.header.colours = 1;
    mark.header.bytesPerColourRow = 2;
    mark.header.lineCount = 36;
    mark.header.yDpi = 360;
    mark.data.assign(72, 0xFF);
    ASSERT_TRUE(print_->SetCutMarks(mark, mark));
    EXPECT_EQ(print_->CutMarkHeightUnits(), 101);
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    board_.ClearRecord();
    ASSERT_EQ(print_->CutterKnifeUp(0, 0), 1);
    EXPECT_EQ(Blocks(), (std::vector<Block>{{0, 0, 0, 1, 404 - 254, 10, 0x00}}));
    EXPECT_EQ(print_->CutterY(), 101);
    EXPECT_EQ(print_->CutterEnd(0, 0), 1);
}

TEST_F(CutterJobTest, TraceOnlyWhereNamedAndNeverEmptiedByASecondInit) {
    testing_support::TempDir dir;
    param_.SetParamByIndex(K_Is_Adjust_Vert_Motor_Move, 1);
    MakeCutter();
    {
        testing_support::ScopedEnv unset(CPicPrint::kCutterTraceVariable, nullptr);
        ASSERT_EQ(print_->CutterInit(0, 0), 1);
        ASSERT_EQ(print_->CutterEnd(0, 0), 1);
    }
    const std::string path = dir.File("trace.txt");
    testing_support::ScopedEnv named(CPicPrint::kCutterTraceVariable, path.c_str());
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    ASSERT_EQ(print_->CutterKnifeUp(10, 0), 1);
    auto read = [&] {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string first = read();
    EXPECT_NE(first.find(
                  "XAddSpeedUpSteps = 0, XSteps = 20, XSpeed = 1, YAddSpeedUpSteps = 0, YSteps = 0, YSpeed = "
                  "0, KeDaoState = 0, XDirect = 1, YDirect = 1, \r\n"),
              std::string::npos)
        << first;
    EXPECT_EQ(print_->CutterInit(0, 0), 0);
    EXPECT_EQ(read(), first);
    ASSERT_EQ(print_->CutterEnd(0, 0), 1);

    // A link in the trace's place is not followed.
    const std::string target = dir.File("target.txt");
    dir.Write("target.txt", "keep");
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    ASSERT_EQ(print_->CutterKnifeUp(10, 0), 1);
    ASSERT_EQ(print_->CutterEnd(0, 0), 1);
    std::ifstream in(target);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep");
}

// With the feed correction on and a threshold of 50 units (200 Y steps), an encoder that saw 10 units
// less than the motor was told brings Y moves of the difference before the move that passes the
// threshold: 10 x 52.5 / 42.5 x 4 = 49 steps forward, then 8 back for the overshoot.
TEST_F(CutterJobTest, FeedCorrectionMakesUpWhatTheEncoderMissed) {
    StartCorrectedJob();
    board_.SlipFeedEncoder(-40);
    board_.ClearRecord();
    ASSERT_EQ(print_->CutterKnifeUp(0, 110), 1);
    const Block step{0, 0, 0, 0, 10, 1, 0x00};
    EXPECT_EQ(Blocks(), (std::vector<Block>{
                            step, step, {0, 0, 0, 0, 49, 1, 0x00}, {0, 0, 0, 0, 8, 1, 0x04}, step, step}));
    EXPECT_EQ(print_->CutterEnd(0, 0), 1);
}

// The correction loop ends after its repeats even when the encoder never follows.
TEST_F(CutterJobTest, FeedCorrectionIsBounded) {
    StartCorrectedJob();
    board_.SetFeedEncoder(0.0);  // the encoder counts nothing more
    board_.ClearRecord();
    ASSERT_EQ(print_->CutterKnifeUp(0, 110), 1);
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), static_cast<size_t>(CPicPrint::kCutterCorrectionRepeats) + 4);
    EXPECT_EQ(blocks[2], (Block{0, 0, 0, 0, 22, 1, 0x00}));  // 5 x 52.5 / 47.5 x 4
    EXPECT_EQ(print_->CutterEnd(0, 0), 1);
}

// A correction larger than the whole feed it corrects comes from a reading that cannot be trusted.
TEST_F(CutterJobTest, FeedCorrectionIgnoresAnUntrustedReading) {
    StartCorrectedJob();
    board_.SlipFeedEncoder(-400);
    board_.ClearRecord();
    ASSERT_EQ(print_->CutterKnifeUp(0, 110), 1);
    EXPECT_EQ(Blocks().size(), 4u);
    EXPECT_EQ(print_->CutterEnd(0, 0), 1);
}

// A print and then a cut: the cut starts where the print began, fed back by the print's net media
// steps, the moves that end the print included.
TEST_F(CutterJobTest, PrintAndCutFeedsBackThePrintsNetLength) {
    param_.SetParamByIndex(K_finish_print_vert_direction, 1);
    param_.SetParamByIndex(K_finish_Print_Vert_distance, 100000);  // 10 mm after the print
    MakeCutter();
    ASSERT_NE(Begin(), nullptr);
    board_.ClearRecord();
    ASSERT_TRUE(SendInkLines(40));
    ASSERT_EQ(print_->EndPrintJob(), 1);
    ASSERT_EQ(print_->StopPrintJob(0, 0), 1);
    int64_t net = 0;
    for (const auto& m : MovesOf(boardsim::Motor::Media))
        net += m.directionBit ? -int64_t(m.Steps()) : m.Steps();
    ASSERT_GT(net, print_->Engine()->MediaPosition());  // the end's moves count too
    EXPECT_EQ(print_->FedLength(), net);

    board_.ClearRecord();
    ASSERT_EQ(print_->SendCPPrintAndCutFlag(1), 1);
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    EXPECT_EQ(print_->CutterFedBack(), net);
    EXPECT_EQ(print_->FedLength(), 0);
    auto media = MovesOf(boardsim::Motor::Media);
    ASSERT_EQ(media.size(), 1u);
    EXPECT_TRUE(media[0].directionBit);  // back
    EXPECT_EQ(static_cast<int64_t>(media[0].Steps()), net);
    ASSERT_EQ(print_->CutterEnd(0, 0), 1);
    media = MovesOf(boardsim::Motor::Media);
    ASSERT_GE(media.size(), 2u);
    EXPECT_FALSE(media[1].directionBit);  // forward again
    EXPECT_EQ(static_cast<int64_t>(media[1].Steps()), net);

    // The flag is taken once: the next cut feeds nothing back.
    board_.ClearRecord();
    ASSERT_EQ(print_->CutterInit(0, 0), 1);
    EXPECT_EQ(print_->CutterFedBack(), 0);
    ASSERT_EQ(print_->CutterEnd(0, 0), 1);
}

}  // namespace
