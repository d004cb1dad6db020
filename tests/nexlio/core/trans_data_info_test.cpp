// The engine's command slot and worker: the set-up, the first wait, posts executed in order against a
// slow board, the resume skip, the worker's own end, and start and stop under load.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine_fixture.h"

namespace {

using namespace nexlio;
using nexlio_testing::EngineFixture;
using nexlio_testing::kDoneWaitMs;

class EngineWorkerTest : public EngineFixture {};

TEST_F(EngineWorkerTest, FirstWaitReturnsAtOnceAndStopJoinsTheWorker) {
    ASSERT_EQ(Start(), 1);
    EXPECT_TRUE(engine_->WorkerRunning());
    EXPECT_TRUE(passDone_.IsSet());
    EXPECT_EQ(engine_->StopTransThread(), 1);
    EXPECT_FALSE(engine_->WorkerRunning());
    EXPECT_EQ(engine_->PostPrintPass(0, 0, 1, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(engine_->PostPaperStep(1, 1), 0);
    EXPECT_EQ(engine_->StopTransThread(), 1);  // a second stop has nothing to do
}

TEST_F(EngineWorkerTest, SetUpRefusesJobsWithoutNozzleRowsPerStep) {
    struct Case {
        int type, groups, passCount;
        bool accepted;
    };
    const Case cases[] = {
        {23, 1, 4, true},   {23, 1, 90, true},   {23, 1, 91, false},  // 180 / (2 x 91) rounds to 0
        {10, 1, 254, true}, {10, 1, 255, false}, {15, 1, 4, false},   // 15 has no nozzle rows
        {23, 5, 4, false},  {23, 1, 0, false},   {23, 1, -3, false},  // no adjacent groups; no passes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " groups " << c.groups << " passes " << c.passCount);
        param_.SetParamByIndex(K_Printer_type, c.type);
        param_.SetParamByIndex(K_group_heads_open, c.groups);
        passDone_.Reset();
        EXPECT_EQ(Start(c.passCount), c.accepted ? 1 : 0);
        EXPECT_EQ(engine_->WorkerRunning(), c.accepted);
        EXPECT_EQ(passDone_.IsSet(), c.accepted);
        if (c.accepted) {
            EXPECT_GT(engine_->RowStep(), 0.0f);
        }
        engine_->StopTransThread();
    }
}

TEST_F(EngineWorkerTest, AFailedTransferSetUpLeavesNoWorkerAndNothingHeld) {
    MakeEngine();
    // The record's head type has nozzle rows, the one given for the transfer stream has no columns.
    EXPECT_EQ(engine_->StartTransThread(15, &passDone_, param_, 0, 0, 4, 0), 0);
    EXPECT_FALSE(engine_->WorkerRunning());
    EXPECT_EQ(engine_->PostPaperStep(1, 1), 0);
    engine_->AbortTransferJob();
    EXPECT_EQ(engine_->StopTransThread(), 1);
    // The next job starts as if nothing had happened.
    ASSERT_EQ(Start(), 1);
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(engine_->PostPrintPass(1, 1, 1, 0, nullptr, 0, 0), 1);
    EXPECT_TRUE(WaitDone());
}

TEST_F(EngineWorkerTest, RowStepFollowsTheVerticalAdjustment) {
    // ((A / (P x 8)) + R) x L / R with A = 64, P = 4, R = 180 / (2 x 4) x 2 = 44 (type 23, one group),
    // L = 10.
    param_.SetParamByIndex(K_step_motor_jiezhi, 2);
    param_.SetVertAdjust(2, 4, 64);
    ASSERT_EQ(Start(4), 1);
    EXPECT_FLOAT_EQ(engine_->RowStep(), static_cast<float>((64.0 / 32.0 + 44.0) * 10.0 / 44.0));
}

TEST_F(EngineWorkerTest, HeadGroupCodeOfTheOpenGroups) {
    const int cases[][2] = {{1, 1}, {3, 2}, {7, 3}, {15, 4}, {5, 5}, {0, 0}};
    MakeEngine();
    for (const auto& c : cases) {
        param_.SetParamByIndex(K_group_heads_open, c[0]);
        engine_->LoadPrintParam(param_);
        EXPECT_EQ(engine_->HeadGroupCode(), c[1]) << "group_heads_open " << c[0];
    }
}

// The job controller's road: wait for the previous pass, post the next.
TEST_F(EngineWorkerTest, ManyPostsAgainstASlowBoardRunInOrderNoneLost) {
    board_.SetMotorBusy(boardsim::Motor::Carriage, 3, 40);
    ASSERT_EQ(Start(), 1);
    board_.ClearRecord();
    constexpr int kPosts = 60;
    for (int i = 1; i <= kPosts; ++i) {
        ASSERT_TRUE(WaitDone()) << "post " << i;
        ASSERT_EQ(engine_->PostPrintPass(i, 2 * i, i % 4 != 0, 0, nullptr, 0, 0), 1);
    }
    ASSERT_TRUE(WaitDone());
    auto moves = MovesOf(boardsim::Motor::Carriage);
    ASSERT_EQ(moves.size(), static_cast<size_t>(kPosts));
    for (int i = 1; i <= kPosts; ++i) {
        EXPECT_EQ(moves[i - 1].Steps(), 4u * (3 * i)) << "post " << i;  // 4 board steps per carriage step
        EXPECT_EQ(moves[i - 1].directionBit, i % 4 != 0) << "post " << i;
    }
    EXPECT_EQ(engine_->PassesPosted(), kPosts);
}

TEST_F(EngineWorkerTest, APostBeforeThePreviousIsDoneWaitsForTheSlot) {
    board_.SetMotorBusy(boardsim::Motor::Carriage, 3, 200);
    ASSERT_EQ(Start(), 1);
    board_.ClearRecord();
    for (int i = 1; i <= 10; ++i) ASSERT_EQ(engine_->PostMoveOnly(1, i, 1), 1);  // no wait between them
    ASSERT_EQ(engine_->PostMoveOnly(1, 11, 1), 1);
    while (engine_->Position() != 66) {  // 1 + 2 + ... + 11
        ASSERT_TRUE(WaitDone());
    }
    auto moves = MovesOf(boardsim::Motor::Carriage);
    ASSERT_EQ(moves.size(), 11u);
    for (int i = 1; i <= 11; ++i) EXPECT_EQ(moves[i - 1].Steps(), 4u * i);
}

TEST_F(EngineWorkerTest, PaperStepsRunInOrder) {
    param_.SetParamByIndex(K_8color_printer_uv_mode, -1);  // no media positioning at the first step
    board_.SetMotorBusy(boardsim::Motor::Media, 2, 25);
    ASSERT_EQ(Start(), 1);
    ASSERT_TRUE(WaitDone());
    ASSERT_EQ(engine_->PostPaperStep(1, 1), 1);  // the first step of the job
    ASSERT_TRUE(WaitDone());
    board_.ClearRecord();
    constexpr int kSteps = 40;
    for (int i = 1; i <= kSteps; ++i) {
        ASSERT_EQ(engine_->PostPaperStep(1, i), 1);
        ASSERT_TRUE(WaitDone()) << "step " << i;
    }
    auto feeds = MovesOf(boardsim::Motor::Media);
    ASSERT_EQ(feeds.size(), static_cast<size_t>(kSteps));
    for (int i = 1; i <= kSteps; ++i) EXPECT_EQ(feeds[i - 1].Steps(), 2u * 10 * i) << "step " << i;  // x2
    EXPECT_EQ(engine_->PassesExecuted(), kSteps + 1);
}

TEST_F(EngineWorkerTest, ResumeCountsTheFirstPostsWithoutBoardTraffic) {
    nexlio_testing::BufferSet buffers(2);
    std::vector<uint8_t> plane(64, 0x55);
    PassPlaneTable table;
    table.plane.fill(plane.data());
    table.planeBytes = 64;

    MakeEngine();
    engine_->SetResumeValues(1, 5);  // set before the job, as the file prints do
    ASSERT_EQ(Start(), 1);
    board_.ClearRecord();
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(WaitDone()) << "post " << i;
        if (i % 2 == 1) {
            engine_->SetTransferBuffers(buffers.set(), 2);
            ASSERT_EQ(engine_->PostPrintPass(10, 20, 1, 8, &table, 30, 0), 1);
        } else {
            ASSERT_EQ(engine_->PostPaperStep(1, 8), 1);
        }
        EXPECT_TRUE(passDone_.IsSet()) << "post " << i << " was only counted";
    }
    ASSERT_TRUE(WaitDone());
    EXPECT_TRUE(board_.Requests().empty());
    EXPECT_EQ(engine_->PassesExecuted(), 5);
    EXPECT_EQ(engine_->PassesPosted(), 5);

    ASSERT_EQ(engine_->PostPrintPass(10, 20, 1, 0, nullptr, 7, 0), 1);
    ASSERT_TRUE(WaitDone());
    EXPECT_FALSE(MovesOf(boardsim::Motor::Carriage).empty());
    engine_->StopTransThread();

    // The skip belonged to that job: the next one prints from its first post.
    ASSERT_EQ(Start(), 1);
    board_.ClearRecord();
    ASSERT_TRUE(WaitDone());
    ASSERT_EQ(engine_->PostPrintPass(10, 20, 1, 0, nullptr, 7, 0), 1);
    ASSERT_TRUE(WaitDone());
    EXPECT_FALSE(MovesOf(boardsim::Motor::Carriage).empty());
}

TEST_F(EngineWorkerTest, MoveWithoutKeepRunningEndsTheWorker) {
    ASSERT_EQ(Start(), 1);
    ASSERT_TRUE(WaitDone());
    ASSERT_EQ(engine_->PostMoveOnly(1, 100, 0), 1);
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(MovesOf(boardsim::Motor::Carriage).size(), 1u);
    EXPECT_EQ(engine_->PostPrintPass(0, 0, 1, 0, nullptr, 0, 0), 0);  // nobody would ever take it
    EXPECT_EQ(engine_->StopTransThread(), 1);
    EXPECT_FALSE(engine_->WorkerRunning());
    EXPECT_EQ(engine_->Position(), 100);
}

TEST_F(EngineWorkerTest, StopLetsTheRunningCommandFinish) {
    board_.SetMotorBusy(boardsim::Motor::Carriage, 5, 500);
    ASSERT_EQ(Start(), 1);
    ASSERT_TRUE(WaitDone());
    ASSERT_EQ(engine_->PostMoveOnly(1, 50, 1), 1);
    EXPECT_EQ(engine_->StopTransThread(), 1);
    // Whether the worker took the move before the stop or the stop dropped it, nothing half-done.
    auto moves = MovesOf(boardsim::Motor::Carriage);
    EXPECT_LE(moves.size(), 1u);
    EXPECT_EQ(engine_->Position(), moves.empty() ? 0 : 50);
}

TEST_F(EngineWorkerTest, MaintainStopFromAnotherThreadEndsTheWorker) {
    ASSERT_EQ(Start(), 1);
    uint32_t word = MaintainStopEngine;
    std::thread other([&] { engine_->DoMaintainFlags(word); });
    other.join();
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(engine_->PostPaperStep(1, 1), 0);
    EXPECT_EQ(engine_->StopTransThread(), 1);
}

// Start, post and stop many times, with the stop racing the job thread's posts and a maintenance
// caller: under ThreadSanitizer this is the race check of the slot, the state and the teardown.
TEST_F(EngineWorkerTest, StartAndStopCycles) {
    MakeEngine();
    for (int cycle = 0; cycle < 200; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_EQ(Start(), 1);
        std::atomic<bool> stop{false};
        std::thread job([&] {
            for (int i = 0; !stop.load() && i < 3; ++i) {
                if (!passDone_.Wait(kDoneWaitMs)) break;
                passDone_.Reset();
                if (!engine_->PostPrintPass(i, 1, i % 2, 0, nullptr, 0, 0)) break;
            }
        });
        std::thread maintain([&] {
            uint32_t word = cycle % 2 ? uint32_t{MaintainMoveBy} : 0u;
            engine_->DoMaintainFlags(word, MaintainMoveParams{1, 0, 0});
        });
        if (cycle % 3 == 0) std::this_thread::yield();
        stop = true;
        EXPECT_EQ(engine_->StopTransThread(), 1);
        passDone_.Set();  // a job thread that still waits sees the end
        job.join();
        maintain.join();
        EXPECT_FALSE(engine_->WorkerRunning());
    }
    // The last cycle leaves a worker that the destructor stops.
    ASSERT_EQ(Start(), 1);
    engine_.reset();
}

TEST_F(EngineWorkerTest, FilePrintsNeverFlashOrClearOnTheirOwn) {
    param_.SetParamByIndex(K_FlashGush, 1);
    param_.SetParamByIndex(K_FlashGushlines, 0);  // 0 reads as 1: no division by it
    param_.SetParamByIndex(K_PrintClear, 1);
    param_.SetParamByIndex(K_PrintClearLines, 1);
    std::vector<uint8_t> plane(64);
    PassPlaneTable table;
    table.plane.fill(plane.data());
    for (int filePrint : {0, 1}) {
        SCOPED_TRACE(filePrint);
        ASSERT_EQ(Start(4, filePrint), 1);
        ASSERT_TRUE(WaitDone());
        ASSERT_EQ(engine_->PostPrintPass(0, 10, 1, 1, &table, 10, 0), 1);
        ASSERT_TRUE(WaitDone());
        EXPECT_EQ(engine_->PassesPrinted(), 1);
        EXPECT_EQ(engine_->GetAutoMaintainFlags(),
                  filePrint ? 0u : uint32_t{MaintainFlashPoint | MaintainFlash});
        engine_->StopTransThread();
    }
}

}  // namespace
