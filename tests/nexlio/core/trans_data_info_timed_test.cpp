// The engine's passes on a board whose motors take the time their moves take: a full-width pass gets
// all its buffers out while the carriage crosses, and the carriage correction after each pass needs at
// most one move where the encoder agrees with the record, and stops for good where it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

using namespace nexlio;
using boardsim::Motor;
using nexlio_testing::BufferSet;
using nexlio_testing::EngineFixture;

// 720 dpi: resolution type 2, four columns a carriage unit of 180 an inch.
constexpr int kResolutionType = 2;
constexpr int kColumnsPerUnit = 4;
// 3.2 m at 720 dpi, and the columns before it.
constexpr int kFullWidth = 90709;
constexpr int kStart = 4440;
constexpr int kWindow = 400;

class EngineTimedTest : public EngineFixture {
  protected:
    EngineTimedTest() {
        board_.SetMotorTiming(Motor::Carriage, true);
        board_.SetMotorTiming(Motor::Media, true);
        // Room for the widest pass: 3.5 m of 4 steps a unit.
        board_.SetCarriageTravel(4 * 25000);
    }

    // Starts a 720 dpi job and runs its first step (a pass without data at the start), so that the
    // passes after it are the job's own.
    void StartJob() {
        MakeEngine();
        engine_->SetResolutionType(kResolutionType);
        ASSERT_EQ(Start(), 1);
        ASSERT_TRUE(WaitDone());
        engine_->SetTransferBuffers(TransferBufferSet{}, 0);
        ASSERT_EQ(engine_->PostPrintPass(0, 10, 1, 0, &table_, 10, 0), 1);
        ASSERT_TRUE(WaitDone());
        board_.ClearRecord();
    }

    // Prints a pass of `width` columns over `buffers` transfer buffers, away from home or back.
    void PrintPass(BufferSet& buffers, int count, int width, int direction) {
        ASSERT_EQ(engine_->SetTransferBuffers(buffers.set(), count), 1);
        ASSERT_EQ(engine_->PostPrintPass(direction ? kStart : 0, kWindow, direction, 10, &table_, width, 0),
                  1);
        ASSERT_TRUE(WaitDone());
    }

    std::vector<uint8_t> plane_ = std::vector<uint8_t>(64);
    PassPlaneTable table_ = [this] {
        PassPlaneTable t;
        t.plane.fill(plane_.data());
        return t;
    }();
};

TEST_F(EngineTimedTest, AFullWidthPassGetsAllItsBuffersOutWhileTheCarriageCrosses) {
    StartJob();
    BufferSet buffers(32);
    buffers.Mark();
    const int64_t before = clock_.NowMs();
    PrintPass(buffers, 32, kFullWidth, 1);

    auto carriage = MovesOf(Motor::Carriage);
    ASSERT_EQ(carriage.size(), 1u);  // the pass move, and no correction after it
    const int units = (kStart + kWindow + kFullWidth + kColumnsPerUnit - 1) / kColumnsPerUnit;
    EXPECT_EQ(carriage[0].Steps(), 4u * units);
    // The pass lasts as long as the crossing (the move's own time on the board) and little more.
    const double crossing = boardsim::MoveMs(carriage[0], carriage[0].Steps());
    EXPECT_GT(crossing, 3000.0);
    EXPECT_GE(clock_.NowMs() - before, crossing);
    EXPECT_LT(clock_.NowMs() - before, crossing + 100);

    int pushedBefore = 0, pushedDuring = 0;
    for (const auto& r : board_.Requests())
        if (r.kind == boardsim::Request::Kind::GetTransferBuffer)
            (r.seq < carriage[0].seq ? pushedBefore : pushedDuring) += 1;
    EXPECT_EQ(pushedBefore, 18);
    EXPECT_EQ(pushedDuring, 14);
    const auto transfers = board_.PassTransfers();
    ASSERT_FALSE(transfers.empty());
    EXPECT_EQ(transfers.back().buffers, 32);
    ASSERT_EQ(transfers.back().bytes.size(), 32 * kTransferBufferBytes);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(transfers.back().bytes[i * kTransferBufferBytes], i + 1);
    EXPECT_EQ(engine_->Diagnostics().droppedBuffers, 0);
    EXPECT_EQ(engine_->CommandsFailed(), 0);
}

// The steps of every carriage move, in order.
std::vector<uint64_t> CarriageSteps(const std::vector<boardsim::MotorMove>& moves) {
    std::vector<uint64_t> steps;
    for (const auto& move : moves) steps.push_back(move.Steps());
    return steps;
}

// Six passes of 8000 columns, away from home from the start column and back from 0: moves of
// (4440 + 400 + 8000) / 4 and (400 + 8000) / 4 units, 4 steps each.
constexpr uint64_t kAway = 12840;
constexpr uint64_t kBack = 8400;

TEST_F(EngineTimedTest, WhereTheEncoderAgreesAPassNeedsAtMostOneCorrection) {
    StartJob();
    BufferSet buffers(4);
    testing::internal::CaptureStderr();
    for (int pass = 0; pass < 6; ++pass) {
        // Between the third and the fourth pass the encoder loses 1600 pulses (200 units, beyond the 180
        // left alone after a pass).
        if (pass == 3) board_.SlipCarriageEncoder(-1600);
        PrintPass(buffers, 4, 8000, pass % 2 == 0 ? 1 : 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Each pass lands where it was sent, and the wait before the next pass finds nothing to correct;
    // the fourth pass's wait corrects the 200 units in one move of 800 steps, away from home (the slip
    // made the carriage read short of where it was sent).
    auto carriage = MovesOf(Motor::Carriage);
    EXPECT_EQ(CarriageSteps(carriage),
              (std::vector<uint64_t>{kAway, kBack, kAway, 800, kBack, kAway, kBack}));
    ASSERT_EQ(carriage.size(), 7u);
    EXPECT_TRUE(carriage[3].directionBit);
    EXPECT_EQ(engine_->CommandsFailed(), 0);
}

TEST_F(EngineTimedTest, WhereTheEncoderDisagreesTheCorrectionsEndOnceWithALine) {
    // One pulse a step at 4 steps a unit: half the 8 pulses a unit of head type 23.
    board_.SetCarriageEncoder(1.0);
    testing::internal::CaptureStderr();
    StartJob();
    BufferSet buffers(4);
    for (int pass = 0; pass < 6; ++pass) PrintPass(buffers, 4, 8000, pass % 2 == 0 ? 1 : 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    // The wait after the first pass finds the carriage at half its place: its one correction shows that
    // the encoder disagrees, once, and no later pass makes a correction move.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("carriage corrections are off until the next homing"), std::string::npos);
    EXPECT_EQ(CarriageSteps(MovesOf(Motor::Carriage)),
              (std::vector<uint64_t>{kAway, 6432, kBack, kAway, kBack, kAway, kBack}));
    EXPECT_EQ(engine_->CommandsFailed(), 0);
}

}  // namespace
