// The media edge detection on the simulated board, whose carriage runs through its moves over media laid
// under a span of positions: the edges found, media too narrow or missing, a failed switch, a carriage
// that never arrives, the refusals while a job runs, and a job that measures its edges at begin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_fixture.h"

namespace {

using namespace nexlio;
using nexlio_testing::LibraryFixture;

class MediaEdgesTest : public LibraryFixture {
  protected:
    MediaEdgesTest() {
        // Eight board steps and eight encoder pulses a carriage unit: the step counter, the encoder and
        // the host's units agree. The machine is 12500 units, 100000 steps.
        param_.Set_step_to_mulse(8.0f);
        board_.SetCarriageEncoder(1.0);
        param_.SetParamByIndex(K_MachineTotalSteps, 12500);
        param_.SetParamByIndex(K_AutoAdjustPaperDown, 1);
        param_.SetParamByIndex(K_test_paper_finish_flag, 0);
        param_.SetParamByIndex(K_color_block_picture_distance, 200000);  // 20 mm
        // A move passes 1/500 of its way at each status read.
        board_.SetMotorBusy(boardsim::Motor::Carriage, 500);
    }
    void Ready() {
        Make();
        library_->ClearPanelFlags(FlagNotConnected);
        board_.ClearRecord();
    }
    std::vector<std::pair<bool, uint64_t>> CarriageMoves() const {
        std::vector<std::pair<bool, uint64_t>> out;
        for (const auto& move : board_.Moves())
            if (move.motor == boardsim::Motor::Carriage) out.emplace_back(move.directionBit, move.Steps());
        return out;
    }
    int Detect() { return GetAdjustPaperDown(&left_, &right_); }

    int left_ = -1;
    int right_ = -1;
};

TEST_F(MediaEdgesTest, EdgesFoundOutAndBackAreSavedAndShown) {
    board_.SetMediaSpan(30000, 60000);
    Ready();
    ASSERT_EQ(Detect(), 1);
    // Out 200 steps a read: off the media at 60200 (unit 7525). Back from there, 120.4 a read: off it at
    // 29980 (unit 3747).
    EXPECT_EQ(right_, 7525);
    EXPECT_EQ(left_, 3747);
    const CPrintParam file = FileParam();
    EXPECT_EQ(file.GetParamByIndex(K_test_paper_finish_flag), 1);
    EXPECT_EQ(file.GetParamByIndex(K_test_paper_begin_pos), 3747);
    EXPECT_EQ(file.GetParamByIndex(K_test_paper_end_pos), 7525);
    PanelMenuState& panel = library_->panel();
    EXPECT_EQ(panel.mediaLeftEdge.load(), 3747);
    EXPECT_EQ(panel.mediaRightEdge.load(), 7525);
    EXPECT_EQ(panel.mediaPresent.load(), 1);
    EXPECT_EQ(panel.readyMode.load(), 1);
    // 20 mm is 141.7 dots, 81 beyond the nearest print start of 60: 11 mm.
    EXPECT_EQ(panel.panelPosH.load(), 11);
    EXPECT_EQ(GetCurrentFlag(), 0);
    // Out to the far end, stopped at the edge, back home (the stop's position in eighths), homed.
    const auto moves = CarriageMoves();
    ASSERT_GE(moves.size(), 2u);
    EXPECT_EQ(moves[0], std::make_pair(true, uint64_t{100000}));
    EXPECT_EQ(moves[1], std::make_pair(false, uint64_t{60200}));
    EXPECT_EQ(board_.CarriageSteps(), 0);

    // Measured again from home: the same edges.
    board_.ClearRecord();
    ASSERT_EQ(Detect(), 1);
    EXPECT_EQ(left_, 3747);
    EXPECT_EQ(right_, 7525);
}

struct FailCase {
    const char* name;
    int64_t from;  // the media span, steps; from > to: no media
    int64_t to;
    int left;  // what the detection gives
    int right;
};

class MediaEdgeFailureTest : public MediaEdgesTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(MediaEdgeFailureTest, ShowsLoadPaperErrorAndForgetsTheEdges) {
    const FailCase& c = GetParam();
    param_.SetParamByIndex(K_test_paper_begin_pos, 900);
    param_.SetParamByIndex(K_test_paper_end_pos, 7000);
    if (c.from <= c.to) board_.SetMediaSpan(c.from, c.to);
    board_.SetMotorBusy(boardsim::Motor::Carriage, 20000);  // 5 steps a read out
    Ready();
    EXPECT_EQ(Detect(), 0);
    EXPECT_EQ(left_, c.left);
    EXPECT_EQ(right_, c.right);
    EXPECT_EQ(GetCurrentFlag(), static_cast<int>(FlagLoadPaperError));
    EXPECT_EQ(library_->panel().mediaPresent.load(), 0);
    const CPrintParam file = FileParam();
    EXPECT_EQ(file.GetParamByIndex(K_test_paper_finish_flag), 0);
    EXPECT_EQ(file.GetParamByIndex(K_test_paper_begin_pos), 900);

    // Media laid and found after all: the error goes.
    board_.SetMediaSpan(30000, 60000);
    board_.SetMotorBusy(boardsim::Motor::Carriage, 500);
    board_.SetCarriagePosition(0);
    Ready();
    EXPECT_EQ(Detect(), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
}

INSTANTIATE_TEST_SUITE_P(Media, MediaEdgeFailureTest,
                         // Too narrow: out 5 steps a read, off it at 30065 (unit 3758); back 1.50325 a read,
                         // off it at 29999 (unit 3749).
                         ::testing::Values(FailCase{"NoMedia", 1, 0, 0, 0},
                                           FailCase{"Narrower100", 30000, 30060, 3749, 3758}),
                         [](const ::testing::TestParamInfo<FailCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(MediaEdgesTest, FailedSwitchReadEndsWithoutEdges) {
    board_.SetMediaSpan(30000, 60000);
    Ready();
    board_.FailRequests([](const boardsim::Request& r) { return r.request == 0xB8 && r.value == 15; });
    EXPECT_EQ(Detect(), 0);
    EXPECT_EQ(left_, 0);
    EXPECT_EQ(right_, 0);
    EXPECT_EQ(GetCurrentFlag() & FlagLoadPaperError, FlagLoadPaperError);
}

TEST_F(MediaEdgesTest, SweepIsBoundedInTime) {
    board_.SetMediaSpan(1'000'000, 2'000'000);  // beyond the far end
    board_.SetMotorBusy(boardsim::Motor::Carriage, 100'000'000);
    Ready();
    clock_.SetSleepStretch(10);
    const int64_t start = platform::NowMs();
    EXPECT_EQ(Detect(), 0);
    const int64_t took = platform::NowMs() - start;
    // The pause after the start (10 s stretched), one sweep's bound and the display's two 300 ms pauses
    // for each text the detection shows (stretched too).
    EXPECT_GE(took, Library::kEdgeSweepLimitMs);
    EXPECT_LT(took, Library::kEdgeSweepLimitMs + 20000 + 6 * 2 * 300 * 10);
    EXPECT_EQ(left_, 0);
    EXPECT_EQ(right_, 0);
    EXPECT_EQ(GetCurrentFlag(), static_cast<int>(FlagLoadPaperError));
    board_.ClearMediaSpan();  // the carriage, still on its way home, stands
}

TEST_F(MediaEdgesTest, RefusedUnchangedWhileAJobOrAnotherDetectionRuns) {
    board_.SetMediaSpan(30000, 60000);
    param_.SetParamByIndex(K_test_paper_finish_flag, 1);
    param_.SetParamByIndex(K_test_paper_begin_pos, 900);
    param_.SetParamByIndex(K_test_paper_end_pos, 7000);
    Ready();
    SetUpJob();
    ASSERT_EQ(Begin(), 1);
    board_.ClearRecord();
    nexlio_testing::ExpectRefused("GetAdjustPaperDown", "a print job is open", [&] { return Detect(); });
    EXPECT_TRUE(CarriageMoves().empty());
    EXPECT_EQ(EndPrint(1, 0), 1);
    board_.ClearRecord();
    library_->globals().cutterJobOpen = 1;
    nexlio_testing::ExpectRefused("GetAdjustPaperDown", "a cutter job is open", [&] { return Detect(); });
    library_->globals().cutterJobOpen = 0;
    EXPECT_TRUE(CarriageMoves().empty());
    EXPECT_EQ(left_, -1);
    EXPECT_EQ(right_, -1);
    EXPECT_EQ(FileParam().GetParamByIndex(K_test_paper_end_pos), 7000);
    EXPECT_EQ(GetCurrentFlag(), 0);

    // A second detection asked for while one runs (here from inside its pauses) is refused.
    int inner = -2;
    clock_.SetSleepHook([&](int64_t ms) {
        if (ms != 1000 || inner != -2) return;
        testing::internal::CaptureStderr();
        int l = 0, r = 0;
        inner = GetAdjustPaperDown(&l, &r);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("a media edge detection is running"), std::string::npos) << said;
    });
    EXPECT_EQ(Detect(), 1);
    clock_.SetSleepHook(nullptr);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(right_, 7525);
}

TEST_F(MediaEdgesTest, NothingToMeasureWhenTheRecordAsksForNone) {
    param_.SetParamByIndex(K_AutoAdjustPaperDown, 0);
    Ready();
    EXPECT_EQ(Detect(), 1);
    EXPECT_TRUE(board_.Moves().empty());
    EXPECT_EQ(library_->panel().readyMode.load(), 0);
    EXPECT_EQ(GetCurrentFlag(), 0);
}

TEST_F(MediaEdgesTest, JobMeasuresItsEdgesFirst) {
    // Media near home, wide enough for the job's picture.
    board_.SetMediaSpan(3000, 40000);
    Ready();
    SetUpJob();
    ASSERT_EQ(Begin(), 1) << static_cast<int>(Pic().LastBeginRefusal());
    // The sweep runs in carriage units, though the job's 360 dpi is in force (at whose scale the far end
    // would be half the travel): 100000 steps out, 200 a read, off the media at 40200 (unit 5025); back
    // by 5025 units (40200 steps), 80.4 a read, off it at 2974.8 (unit 371).
    EXPECT_EQ(library_->globals().mediaEdgeMode.load(), 1);
    EXPECT_EQ(library_->globals().mediaEdgeLeft.load(), 371);
    EXPECT_EQ(library_->globals().mediaEdgeRight.load(), 5025);
    EXPECT_EQ(CarriageMoves().front(), std::make_pair(true, uint64_t{100000}));
    EXPECT_EQ(Pic().ResolutionCode(), 1);
    EXPECT_EQ(FileParam().GetParamByIndex(K_test_paper_finish_flag), 1);
    EXPECT_EQ(GetCurrentFlag(), static_cast<int>(FlagPrinting));
    EXPECT_EQ(EndPrint(1, 0), 1);

    // The next job takes the saved edges: the carriage does not go out to measure again.
    board_.ClearRecord();
    ASSERT_EQ(Begin(), 1);
    for (const auto& move : CarriageMoves()) EXPECT_NE(move, std::make_pair(true, uint64_t{100000}));
    EXPECT_EQ(library_->globals().mediaEdgeRight.load(), 5025);
    EXPECT_EQ(EndPrint(1, 0), 1);
}

// The edges are kept in carriage units, the dots of 1/180 inch that the job begin, the display and the
// jogs read them in: media from 20000 to 80000 encoder pulses, eight a unit, lies from unit 2500 to 10000.
// The display shows its width in mm, and a job begins only when its picture ends before the right edge;
// one that ends past it is refused as too wide for the media. On a board whose step counter counts other
// units than the encoder (the sample configuration: two steps a unit, four pulses a step), the stop at
// the first edge must take the carriage's place from the encoder, or the way back ends short of the media's
// other edge (before the mend: from unit 2506 home, ending at unit 7519 over the media, "W 353mm").
struct UnitsCase {
    const char* name;
    float stepsPerUnit;
    double pulsesPerStep;
    int right;  // the edges found, units
    int left;
    const char* display;
};

class MediaEdgeUnitsTest : public MediaEdgesTest, public ::testing::WithParamInterface<UnitsCase> {};

TEST_P(MediaEdgeUnitsTest, EdgesInCarriageUnitsShowTheWidthAndBoundTheJob) {
    const UnitsCase& c = GetParam();
    param_.Set_step_to_mulse(c.stepsPerUnit);
    board_.SetCarriageEncoder(c.pulsesPerStep);
    const auto steps = [&](int64_t pulses) { return static_cast<int64_t>(pulses / c.pulsesPerStep); };
    board_.SetMediaSpan(steps(20000), steps(80000));
    Ready();
    ASSERT_EQ(Detect(), 1);
    EXPECT_EQ(right_, c.right);
    EXPECT_EQ(left_, c.left);
    EXPECT_EQ(FileParam().GetParamByIndex(K_test_paper_begin_pos), c.left);
    EXPECT_EQ(FileParam().GetParamByIndex(K_test_paper_end_pos), c.right);
    EXPECT_EQ(board_.Display(), c.display);

    // At 180 dpi the picture starts 307 units beyond the left edge, the adjustment of the print mode (5)
    // and the picture's width after it; it must end within 349 units beyond the right edge. The widest
    // picture (in whole 128 pixels) that fits prints; 128 more are refused, within the machine's 12500.
    const int64_t room = int64_t{c.right} + 349 - (c.left + 307 + 5);
    const int fits = static_cast<int>(room / 128 * 128);
    for (const auto& [width, begun] : {std::pair{fits, 1}, std::pair{fits + 128, 0}}) {
        SCOPED_TRACE(width);
        SetUpJob(width, 180, 180);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Begin(), begun);
        const std::string said = testing::internal::GetCapturedStderr();
        if (begun) {
            EXPECT_EQ(Pic().StartPosition(), c.left + 307);
            EXPECT_EQ(EndPrint(1, 0), 1);
        } else {
            EXPECT_NE(said.find("the picture is too wide for the media"), std::string::npos) << said;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Media, MediaEdgeUnitsTest,
                         // Eight steps a unit, one pulse a step: out 200 steps a read, off the media at 80200
                         // (unit 10025); back 160.4 a read, off it at 19889.6 (unit 2486): 7539 dots, 1063
                         // mm. Two steps a unit, four pulses a step: out 50 steps a read, off the media at
                         // 20050 (unit 10025); back 40.1 a read, off it at 4972.4 (unit 2486).
                         ::testing::Values(UnitsCase{"EightStepsAUnit", 8.0f, 1.0, 10025, 2486,
                                                     "      READY     W1063mm   BI-DIR"},
                                           UnitsCase{"SampleConfiguration", 2.0f, 4.0, 10025, 2486,
                                                     "      READY     W1063mm   BI-DIR"}),
                         [](const ::testing::TestParamInfo<UnitsCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
