// The cutter exports and the print-file exports on the simulated board: a host's cut as the
// cutting-command interpreter makes it, the state words and job globals of init, pause, resume, end and
// cancel, and the print-file reads.
#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "library_fixture.h"
#include "nexlio/core/board_link.h"
#include "nexlio/core/card_control.h"
#include "nexlio/core/prn_stream_builder.h"
#include "nexlio/core/trans_data_info.h"

namespace {

using namespace nexlio;
using nexlio_testing::ExpectRefused;
using nexlio_testing::LibraryFixture;

constexpr int kCutterJob = 0x80;
constexpr int kCutterPaused = 0x200;

class CutterExportsTest : public LibraryFixture {
  protected:
    void MakeCutter() {
        board_.SetCutBuffer(64, 1, 16);
        Make();
        Pic().SetCutterLeaveWaitMs(10'000'000);
    }
    int Extra() const { return GetCurrentExtraFlag(); }
};

// IN;PA;PU100,200;PD300,400;!PG; with the stock settings.
TEST_F(CutterExportsTest, HostCutThroughTheExports) {
    MakeCutter();
    board_.ClearRecord();
    ASSERT_EQ(SendCPPrintAndCutFlag(0), 1);
    ASSERT_EQ(SendCpInit(0, 0), 1);
    EXPECT_EQ(Extra(), kCutterJob);
    EXPECT_EQ(library_->globals().cutterJobOpen.load(), 1);
    ASSERT_EQ(SendCPCutUp(200, 100), 1);
    ASSERT_EQ(SendCPCutDown(400, 300), 1);
    ASSERT_EQ(SendCpEnd(0, 0), 1);
    EXPECT_EQ(Extra(), 0);
    EXPECT_EQ(library_->globals().cutterJobOpen.load(), 0);

    const auto moves = board_.CutMoves();
    ASSERT_GT(moves.size(), 5u);
    // The origin move: 9465 units of 0.8834 steps across, 22 speed-up blocks and the rest at speed 10.
    EXPECT_EQ(Pic().CutterOriginX(), 9465);
    EXPECT_EQ(moves[0].xSpeedUp, 22);
    EXPECT_EQ(moves[0].xSteps, 8361u - 22 * 254);
    EXPECT_EQ(moves[0].xSpeed, 10);
    EXPECT_EQ(moves[0].ySteps, 0u);
    EXPECT_EQ(moves[0].flags, 0x06);
    // The knife up to (200, 100), then down, then the cut in line steps toward larger X and Y.
    EXPECT_EQ(moves[1].flags, 0x02);
    EXPECT_EQ(moves[2].flags, 0x01);
    EXPECT_EQ(moves[3].flags, 0x01);
    int64_t x = 0, y = 0;
    for (size_t i = 4; i + 3 < moves.size(); ++i) {
        EXPECT_EQ(moves[i].flags, 0x03) << i;
        EXPECT_LE(moves[i].xSteps + moves[i].ySteps, 10u) << i;
        x += moves[i].xSteps;
        y += moves[i].ySteps;
    }
    EXPECT_NEAR(x, 200 * 0.8834, 1.0);
    EXPECT_EQ(y, 200 * 3.125);
    // The knife up, then the return: toward smaller X, and toward smaller Y (the origin move had no Y).
    EXPECT_EQ(moves[moves.size() - 3].flags, 0x00);
    EXPECT_EQ(moves[moves.size() - 2].flags, 0x00);
    EXPECT_EQ(moves.back().flags, 0x04);
    int64_t netX = 0, netY = 0;
    for (const auto& m : moves) {
        const int64_t xs = m.xSpeedUp * 254ll + m.xSteps, ys = m.ySpeedUp * 254ll + m.ySteps;
        netX += (m.flags & 2) ? xs : -xs;
        netY += (m.flags & 4) ? -ys : ys;
    }
    EXPECT_EQ(netX, 0);
    EXPECT_EQ(netY, 0);

    std::vector<uint8_t> control;
    for (const auto& bytes : board_.WritesTo(BoardRegCutCtrl)) control.push_back(bytes[0]);
    EXPECT_EQ(control, (std::vector<uint8_t>{0x00, 0x02, 0x00, 0x00, 0x80, 0x81, 0x80, 0x82, 0x80, 0x00}));
    EXPECT_TRUE(board_.Violations().empty());
}

TEST_F(CutterExportsTest, SecondInitKeepsTheOpenJob) {
    MakeCutter();
    ASSERT_EQ(SendCpInit(0, 0), 1);
    ExpectRefused("SendCpInit", "a cutting job is open", [] { return SendCpInit(0, 0); });
    EXPECT_EQ(Extra(), kCutterJob);
    EXPECT_EQ(library_->globals().cutterJobOpen.load(), 1);
    EXPECT_EQ(SendCpEnd(0, 0), 1);
}

TEST_F(CutterExportsTest, FailedInitLeavesNothingOpen) {
    param_.SetParamByIndex(K_keziji_x_step_to_mulse, 0);
    MakeCutter();
    ExpectRefused("SendCpInit", "keziji_x_step_to_mulse and keziji_y_step_to_mulse must be above 0",
                  [] { return SendCpInit(0, 0); });
    EXPECT_EQ(Extra(), 0);
    EXPECT_EQ(library_->globals().cutterJobOpen.load(), 0);
    ExpectRefused("SendCPCutDown", "no cutting job", [] { return SendCPCutDown(1, 1); });
    ExpectRefused("SendCpCancel", "no cutting job", [] { return SendCpCancel(); });
}

TEST_F(CutterExportsTest, NoCutWhileAPrintJobIsOpen) {
    MakeCutter();
    SetUpJob();
    ASSERT_EQ(Begin(), 1);
    ExpectRefused("SendCpInit", "a print job is open", [] { return SendCpInit(0, 0); });
    EXPECT_EQ(Extra(), 0);
    EXPECT_EQ(library_->globals().cutterJobOpen.load(), 0);
    EXPECT_EQ(EndPrint(1, 1), 1);
}

TEST_F(CutterExportsTest, PauseAndResumeOnlyWithAJob) {
    MakeCutter();
    ExpectRefused("SendCpPause", "no cutting job", [] { return SendCpPause(); });
    EXPECT_EQ(Extra(), 0);
    EXPECT_EQ(IsJobPaused(), 0);
    library_->SetPanelFlags(StateWords::kExtraBit | kCutterPaused);
    ExpectRefused("SendCpResume", "no paused cutting job", [] { return SendCpResume(); });
    EXPECT_EQ(Extra(), 0);  // the paused bit goes all the same

    ASSERT_EQ(SendCpInit(0, 0), 1);
    ASSERT_EQ(SendCpPause(), 1);
    EXPECT_EQ(Extra(), kCutterJob | kCutterPaused);
    EXPECT_EQ(IsJobPaused(), 1);
    ASSERT_EQ(SendCpResume(), 1);
    EXPECT_EQ(Extra(), kCutterJob);
    EXPECT_EQ(IsJobPaused(), 0);
    EXPECT_EQ(SendCpEnd(0, 0), 1);
}

// The user cancels a paused cut while the job thread waits on the board's full queue.
TEST_F(CutterExportsTest, CancelWhilePausedEndsTheCut) {
    MakeCutter();
    ASSERT_EQ(SendCpInit(0, 0), 1);
    ASSERT_EQ(SendCPCutDown(0, 0), 1);
    ASSERT_EQ(SendCpPause(), 1);
    std::atomic<int> result{-1};
    std::thread job([&] { result = SendCPCutDown(3000, 3000); });
    while (board_.CutQueueLength() < 48) std::this_thread::yield();
    testing::internal::CaptureStderr();
    EXPECT_EQ(SendCpCancel(), 1);
    job.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(Extra(), 0);
    EXPECT_EQ(IsJobPaused(), 0);
    EXPECT_EQ(library_->globals().cutterJobOpen.load(), 0);
    EXPECT_FALSE(Pic().CutterJobIsOpen());
    EXPECT_EQ(board_.CutQueueLength(), 0u);
    // The host then ends the job it no longer has. Its own cancel refused the command in flight and this
    // end: it knows why, so neither is reported.
    EXPECT_EQ(SendCpEnd(0, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(SendCpBegin(), 1);
    EXPECT_EQ(SendCPMotorMove(1, 2), 1);
    // Once a job has begun again, a command without a job is reported as before.
    ASSERT_EQ(SendCpInit(0, 0), 1);
    ASSERT_EQ(SendCpEnd(0, 0), 1);
    ExpectRefused("SendCpEnd", "no cutting job", [] { return SendCpEnd(0, 0); });
}

// A cancel that comes once its job has ended (by its end, or by a cancel before it), or while its end
// runs, cancels what is left or finds nothing: neither is a refusal to report. Before any cutting job a
// cancel is refused as before.
TEST_F(CutterExportsTest, ACancelAfterOrDuringItsJobsEndIsNoRefusal) {
    MakeCutter();
    ExpectRefused("SendCpCancel", "no cutting job is open", [] { return SendCpCancel(); });
    testing::internal::CaptureStderr();
    ASSERT_EQ(SendCpInit(0, 0), 1);
    ASSERT_EQ(SendCPCutDown(400, 300), 1);
    ASSERT_EQ(SendCpEnd(0, 0), 1);
    EXPECT_EQ(SendCpCancel(), 0);
    ASSERT_EQ(SendCpInit(0, 0), 1);
    EXPECT_EQ(SendCpCancel(), 1);
    EXPECT_EQ(SendCpCancel(), 0);
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(SendCpInit(0, 0), 1);
        ASSERT_EQ(SendCPCutDown(3000, 2000), 1);
        std::thread end([] { SendCpEnd(0, 0); });
        for (int n = 0; n < round * 20; ++n) std::this_thread::yield();
        SendCpCancel();
        end.join();
        EXPECT_EQ(library_->globals().cutterJobOpen.load(), 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Extra(), 0);
}

// The host's cancel of one kind of job silences only the refusals of that job: a stray command of the
// other kind is still reported.
TEST_F(CutterExportsTest, ACancelOfOneJobKindLeavesTheOthersRefusalsReported) {
    MakeCutter();
    SetUpJob();
    ASSERT_EQ(Begin(), 1);
    ASSERT_EQ(CancelPrint(0), 1);
    EndPrint(1, 1);
    ExpectRefused("SendCPCutUp", "no cutting job is open", [] { return SendCPCutUp(1, 1); });

    // A whole print job, then a cancelled cutting job.
    SetUpJob();
    ASSERT_EQ(Begin(), 1);
    ASSERT_EQ(EndPrint(0, 0), 1);
    ASSERT_EQ(SendCpInit(0, 0), 1);
    ASSERT_EQ(SendCpCancel(), 1);
    auto line = InkLine(8);
    ExpectRefused("SendALine", "no job takes lines",
                  [&] { return SendALine(line.data(), static_cast<int>(line.size()), 0); });
}

// A knife move beyond the board's step counts is refused with one line that says so, and sends nothing;
// the job goes on.
TEST_F(CutterExportsTest, AMoveBeyondTheStepCountsIsRefusedSayingWhy) {
    MakeCutter();
    ASSERT_EQ(SendCpInit(0, 0), 1);
    ASSERT_EQ(SendCPCutDown(400, 300), 1);
    const size_t moves = board_.CutMoves().size();
    ExpectRefused("SendCPCutDown", "the knife move to (900, 999999999) goes beyond the board's step counts",
                  [] { return SendCPCutDown(900, 999999999); });
    EXPECT_EQ(board_.CutMoves().size(), moves);
    EXPECT_EQ(SendCPCutUp(0, 0), 1);
    EXPECT_EQ(SendCpEnd(0, 0), 1);
}

// Where the board's knife stands after the moves it ran, and whether it is down.
std::string Where(const boardsim::CutKnife& knife) {
    return "(" + std::to_string(knife.x) + ", " + std::to_string(knife.y) + (knife.down ? ") down" : ") up");
}

// The points each knife-down move of the record since `from` takes the board's knife to, counted from where
// the knife stood at `from` (`at`), as the board runs them.
std::vector<std::pair<int64_t, int64_t>> CutPoints(const std::vector<boardsim::CutMove>& moves, size_t from,
                                                   boardsim::CutKnife at) {
    std::vector<std::pair<int64_t, int64_t>> points;
    for (size_t i = from; i < moves.size(); ++i) {
        const auto& m = moves[i];
        const int64_t xs = m.xSpeedUp * 254ll + m.xSteps, ys = m.ySpeedUp * 254ll + m.ySteps;
        at.x += (m.flags & 2) ? xs : -xs;
        at.y += (m.flags & 4) ? -ys : ys;
        if ((m.flags & 1) && xs + ys > 0) points.emplace_back(at.x, at.y);
    }
    return points;
}

class CutterBetweenJobsTest : public CutterExportsTest {
  protected:
    // A square of 1000 units cut as the interpreter calls it: the points it cuts through on the board.
    std::vector<std::pair<int64_t, int64_t>> CutSquare() {
        const size_t from = board_.CutMoves().size();
        const boardsim::CutKnife at = board_.Knife();
        EXPECT_EQ(SendCpInit(0, 0), 1);
        EXPECT_EQ(SendCPCutUp(1000, 1000), 1);
        for (auto [x, y] : {std::pair{2000, 1000}, {2000, 2000}, {1000, 2000}, {1000, 1000}})
            EXPECT_EQ(SendCPCutDown(x, y), 1);
        EXPECT_EQ(SendCpEnd(0, 0), 1);
        return CutPoints(board_.CutMoves(), from, at);
    }
    // Lets the board run the moves it holds, as the cutter's own waits do.
    void RunQueuedMoves() {
        uint8_t control = kCutBusy;
        while ((control & kCutBusy) && Pic().Engine()->CardControl().ReadCutCtrl(control)) {
        }
    }
    // The board's knife is up where it stood before the job.
    void ExpectBackAtStart(const boardsim::CutKnife& start, const std::string& how) {
        const boardsim::CutKnife knife = board_.Knife();
        EXPECT_TRUE(knife.x == start.x && knife.y == start.y && !knife.down)
            << how << ": the knife stands at " << Where(knife) << ", the job began at " << Where(start);
        EXPECT_EQ(board_.CutQueueLength(), 0u) << how;
        EXPECT_EQ(Extra(), 0) << how;
        EXPECT_FALSE(Pic().CutterJobIsOpen()) << how;
    }
};

// Each way a cutting job can end before its end command, as the host's calls make it: the knife goes up
// and back to where the job began, and the next job cuts its square where a square cut alone does.
TEST_F(CutterBetweenJobsTest, EveryEarlyEndLeavesTheKnifeUpWhereTheJobBegan) {
    MakeCutter();
    const boardsim::CutKnife start = board_.Knife();
    const auto square = CutSquare();
    ASSERT_EQ(square.size(), 4u);  // each side one move along its axis
    ExpectBackAtStart(start, "a square");

    struct EarlyEnd {
        const char* how;
        std::function<void()> calls;
    };
    const EarlyEnd ends[] = {
        // The connection ends (no !PG, a refused command, a number the interpreter cannot read): the
        // interpreter cancels the job it opened.
        {"no end command",
         [] {
             ASSERT_EQ(SendCPCutUp(1000, 100), 1);
             ASSERT_EQ(SendCPCutDown(1000, 500), 1);
         }},
        {"a diagonal cut, then no end command",
         [] {
             ASSERT_EQ(SendCPCutUp(100, 100), 1);
             ASSERT_EQ(SendCPCutDown(777, 1234), 1);
         }},
        {"a move beyond the board's counts",
         [] {
             ASSERT_EQ(SendCPCutDown(400, 300), 1);
             testing::internal::CaptureStderr();
             EXPECT_EQ(SendCPCutDown(400, 2000000000), 0);
             testing::internal::GetCapturedStderr();
         }},
        // The operator pauses, the host's moves wait in the board's queue, then the operator cancels.
        {"a cancel while paused with moves held",
         [this] {
             ASSERT_EQ(SendCPCutDown(300, 0), 1);
             ASSERT_EQ(SendCpPause(), 1);
             ASSERT_EQ(SendCPCutDown(300, 900), 1);
             ASSERT_EQ(SendCPCutUp(50, 60), 1);
             ASSERT_GT(board_.CutQueueLength(), 0u);
         }},
    };
    for (const EarlyEnd& end : ends) {
        ASSERT_EQ(SendCpInit(0, 0), 1) << end.how;
        end.calls();
        EXPECT_EQ(SendCpCancel(), 1) << end.how;
        ExpectBackAtStart(start, end.how);
        EXPECT_EQ(CutSquare(), square) << "the square after " << end.how;
        ExpectBackAtStart(start, std::string("the square after ") + end.how);
    }
    EXPECT_TRUE(board_.Violations().empty());
}

// The operator cancels while the job thread walks a long diagonal cut: it sends no more, the board runs
// what it holds, and the knife comes back up.
TEST_F(CutterBetweenJobsTest, ACancelInTheMiddleOfACutBringsTheKnifeBack) {
    MakeCutter();
    const boardsim::CutKnife start = board_.Knife();
    const auto square = CutSquare();
    ASSERT_EQ(SendCpInit(0, 0), 1);
    ASSERT_EQ(SendCPCutDown(0, 0), 1);
    const size_t before = board_.CutMoves().size();
    std::atomic<int> result{-1};
    std::thread job([&] { result = SendCPCutDown(30000, 20000); });
    while (board_.CutMoves().size() < before + 200) std::this_thread::yield();
    EXPECT_EQ(SendCpCancel(), 1);
    job.join();
    EXPECT_EQ(result.load(), 0);
    // Far fewer than the cut's 75 000 line steps went out.
    EXPECT_LT(board_.CutMoves().size(), before + 5000);
    ExpectBackAtStart(start, "a cancel in the middle of a cut");
    EXPECT_EQ(CutSquare(), square);
}

// Print and cut that ends early: the knife is up and back before the media is fed forward again.
TEST_F(CutterBetweenJobsTest, APrintAndCutEndedEarlyFeedsTheMediaWithTheKnifeUp) {
    MakeCutter();
    library_->ClearPanelFlags(FlagNotConnected);
    const boardsim::CutKnife start = board_.Knife();
    SetUpJob(1000, 360, 360);
    ASSERT_EQ(Begin(), 1);
    ASSERT_TRUE(SendLines(LinesToFirstBand() + LinesPerBand(), InkLine(128)));
    ASSERT_EQ(EndPrint(0, 0), 1);
    board_.ClearRecord();
    ASSERT_EQ(SendCPPrintAndCutFlag(1), 1);
    ASSERT_EQ(SendCpInit(0, 0), 1);
    const int64_t fedBack = Pic().CutterFedBack();
    ASSERT_GT(fedBack, 0);
    ASSERT_EQ(SendCPCutUp(1000, 100), 1);
    ASSERT_EQ(SendCPCutDown(1000, 500), 1);
    ASSERT_EQ(SendCpCancel(), 1);
    ExpectBackAtStart(start, "a print and cut without its end command");
    std::vector<boardsim::MotorMove> media;
    for (const auto& m : board_.Moves())
        if (m.motor == boardsim::Motor::Media) media.push_back(m);
    ASSERT_GE(media.size(), 2u);
    EXPECT_TRUE(media[0].directionBit);   // back to where the print began
    EXPECT_FALSE(media[1].directionBit);  // and forward again at the end
    EXPECT_EQ(static_cast<int64_t>(media[1].Steps()), fedBack);
    EXPECT_FALSE(media[1].knifeDown) << "the media was fed " << fedBack << " steps under the knife";
}

// With the record's own steps per unit (0.8834 and 3.125), a thousand jobs of random cuts in a row each
// leave the knife exactly where the first began: the fractions of steps carried from move to move add up
// to whole steps without loss.
TEST_F(CutterBetweenJobsTest, AThousandJobsInARowEndWhereTheyBegan) {
    // Diagonals walked in long line steps: fewer moves, the same carries.
    param_.SetParamByIndex(K_Keziji_UseLine_Steps, 1000);
    MakeCutter();
    const boardsim::CutKnife start = board_.Knife();
    std::mt19937 engine(44);
    std::uniform_int_distribution<int> point(0, 6000);
    int off = 0;
    int64_t driftX = 0, driftY = 0;
    for (int job = 0; job < 1000; ++job) {
        ASSERT_EQ(SendCpInit(0, 0), 1) << job;
        for (int cut = 0; cut < 4; ++cut) {
            const int x = point(engine), y = point(engine);
            ASSERT_EQ(cut % 2 == 0 ? SendCPCutUp(x, y) : SendCPCutDown(x, y), 1) << job;
        }
        ASSERT_EQ(SendCpEnd(0, 0), 1) << job;
        const boardsim::CutKnife knife = board_.Knife();
        if (knife.x != start.x + driftX || knife.y != start.y + driftY) ++off;
        driftX = knife.x - start.x;
        driftY = knife.y - start.y;
    }
    EXPECT_EQ(off, 0) << "jobs that did not end where they began; the knife ends " << driftX << " X and "
                      << driftY << " Y steps from the first start";
    EXPECT_EQ(driftX, 0);
    EXPECT_EQ(driftY, 0);
}

// Inside a job the knife stands within a step of every point it was sent to, whatever the origin: the
// origin move's fractions carry with the sign of its direction. 407 units toward smaller Y are 1271.875
// steps, 9465 units across 8361.381.
TEST_F(CutterBetweenJobsTest, EveryPointIsReachedWithinAStepWithAVerticalOrigin) {
    param_.SetParamByIndex(K_keziji_vert_origin_pos, 101750);  // 10.175 mm: 407 units
    MakeCutter();
    const boardsim::CutKnife start = board_.Knife();
    std::mt19937 engine(14);
    std::uniform_int_distribution<int> point(0, 5000);
    double worst = 0;
    int yOff = 0;
    for (int job = 0; job < 13; ++job) {
        const boardsim::CutKnife jobStart = board_.Knife();
        ASSERT_EQ(SendCpInit(0, 0), 1);
        ASSERT_EQ(Pic().CutterOriginY(), 407);
        const int64_t originX = Pic().CutterOriginX();
        for (int cut = 0; cut < 20; ++cut) {
            const int x = point(engine), y = point(engine);
            ASSERT_EQ(cut % 2 == 0 ? SendCPCutUp(x, y) : SendCPCutDown(x, y), 1);
            RunQueuedMoves();
            const boardsim::CutKnife knife = board_.Knife();
            // The exact steps from the start: the origin X across, 407 units toward smaller Y, then the
            // point.
            const double exactX = (originX + x) * 0.8834, exactY = (y - 407) * 3.125;
            const double errorX = std::fabs(static_cast<double>(knife.x - jobStart.x) - exactX);
            const double errorY = std::fabs(static_cast<double>(knife.y - jobStart.y) - exactY);
            worst = std::max({worst, errorX, errorY});
        }
        ASSERT_EQ(SendCpEnd(0, 0), 1);
        yOff += board_.Knife().y != jobStart.y;
    }
    EXPECT_LT(worst, 1.0) << "steps between a point and where the knife stands";
    EXPECT_EQ(yOff, 0) << "of 13 jobs ended with Y off";
    ExpectBackAtStart(start, "13 jobs");
}

class PrintFileExportsTest : public LibraryFixture {
  protected:
    std::string RasterFile(int32_t magic, size_t bytes = 48) {
        RasterFileHeader header;
        header.magic = magic;
        header.xDpi = 720;
        std::string data(RasterFileHeader::kSize, '\0');
        header.ToBytes(reinterpret_cast<uint8_t*>(data.data()));
        data.resize(bytes, '\x5A');
        return data;
    }
    testing_support::TempDir dir_;
};

TEST_F(PrintFileExportsTest, RasterHeadersByTheirMagic) {
    Make();
    struct Case {
        const char* what;
        std::string data;
        int type;   // AdjustPrnFileType
        int param;  // GetPrnFileParam type 1
    };
    const Case cases[] = {
        {"plain magic", RasterFile(RasterFileHeader::kMagic, 100), 1, 1},
        {"short magic", RasterFile(RasterFileHeader::kMagicShort), 1, 0},
        {"long magic", RasterFile(RasterFileHeader::kMagicLong), 0, 1},
        {"shorter than a header", RasterFile(RasterFileHeader::kMagic, 47), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.Write("file.prn", c.data);
        const std::string path = dir_.File("file.prn");
        EXPECT_EQ(AdjustPrnFileType(path.c_str()), c.type);
        std::vector<uint8_t> record(48, 0xEE);
        EXPECT_EQ(GetPrnFileParam(1, path.c_str(), record.data()), c.param);
        if (c.data.size() < 48) {
            EXPECT_EQ(record, std::vector<uint8_t>(48, 0));  // no stale bytes
        } else {
            EXPECT_EQ(RasterFileHeader::FromBytes(record.data()).xDpi, 720);
        }
    }
    EXPECT_EQ(AdjustPrnFileType(dir_.File("missing.prn").c_str()), 0);
    std::vector<uint8_t> record(48, 0xEE);
    EXPECT_EQ(GetPrnFileParam(1, dir_.File("missing.prn").c_str(), record.data()), 0);
    EXPECT_EQ(record, std::vector<uint8_t>(48, 0));
    EXPECT_EQ(GetPrnFileParam(3, dir_.File("missing.prn").c_str(), record.data()), 0);
    EXPECT_EQ(AdjustPrnFileType(nullptr), 0);
}

TEST_F(PrintFileExportsTest, OpenFileReadLineByLine) {
    Make();
    dir_.Write("file.prn", RasterFile(RasterFileHeader::kMagic, 48 + 8));
    const std::string path = dir_.File("file.prn");
    ASSERT_EQ(OpenPrnFile(path.c_str()), 1);
    EXPECT_EQ(OpenPrnFile(path.c_str()), 0);  // one at a time
    EXPECT_EQ(AdjustPrnFileType_2(), 1);
    std::vector<uint8_t> record(48);
    EXPECT_EQ(GetPrnFileParam_2(1, record.data()), 1);
    EXPECT_EQ(RasterFileHeader::FromBytes(record.data()).magic, RasterFileHeader::kMagic);
    std::vector<uint8_t> line(4);
    EXPECT_EQ(GetPrnOneLineBuf_2(1, line.data(), 4), 1);
    EXPECT_EQ(line, std::vector<uint8_t>(4, 0x5A));
    EXPECT_EQ(GetPrnOneLineBuf_2(1, line.data(), 4), 1);
    EXPECT_EQ(GetPrnOneLineBuf_2(1, line.data(), 4), 0);
    EXPECT_EQ(ClosePrnFile(), 1);
    EXPECT_EQ(OpenPrnFile(path.c_str()), 1);
    EXPECT_EQ(ClosePrnFile(), 1);
}

// A stream's page settings set the next job up, but never the one that prints.
TEST_F(PrintFileExportsTest, StreamSetUpWaitsWhileAJobPrints) {
    Make();
    prn_test::StreamBuilder stream;
    stream.Header(4, 4, 720, 77).VerticalPosition(0).FormFeed();
    dir_.Write("stream.prn", stream.data());
    const std::string path = dir_.File("stream.prn");
    EXPECT_EQ(AdjustPrnFileType(path.c_str()), 2);
    std::vector<uint8_t> record(48);

    library_->globals().jobPrinting = 1;
    library_->globals().pageLines = 5;
    EXPECT_EQ(GetPrnFileParam(2, path.c_str(), record.data()), 1);
    EXPECT_EQ(RasterFileHeader::FromBytes(record.data()).lineCount, 77);
    EXPECT_EQ(library_->globals().pageLines.load(), 5);

    library_->globals().jobPrinting = 0;
    EXPECT_EQ(GetPrnFileParam(2, path.c_str(), record.data()), 1);
    EXPECT_NE(library_->globals().pageLines.load(), 5);
}

}  // namespace
