// Motion and device commands on the simulated board: the jog and cleaning dispatcher with and without a
// job, the connection step and key reads by machine variant, the carriage measurement, and the moves
// after a job that must never go out negative.
#include <gtest/gtest.h>

#include <limits>

#include "pic_print_fixture.h"

namespace {

using namespace nexlio;
using nexlio_testing::JobSetup;
using nexlio_testing::PicPrintFixture;

class PicPrintDeviceTest : public PicPrintFixture {
  protected:
    size_t MoveCount() const { return board_.Moves().size(); }
    // The homing run moves the longest the board can be told: every other move is a real distance.
    static bool IsHoming(const boardsim::MotorMove& move) { return move.Steps() >= 0x7FFFFFFull; }
    uint64_t LongestMove(boardsim::Motor motor) const {
        uint64_t longest = 0;
        for (const auto& m : MovesOf(motor))
            if (!IsHoming(m)) longest = std::max(longest, m.Steps());
        return longest;
    }
};

struct JogCase {
    int type;
    uint32_t flagAfter;  // JobJogRunning after the call
    bool moves;          // the board sees a move
};

TEST_F(PicPrintDeviceTest, MotorCommandsWithoutAJob) {
    Make();
    const JogCase cases[] = {
        {20, JobJogRunning, true},  // carriage right
        {13, 0, false},             // stop the jog
        {13, 0, false},             // no jog to stop
        {3, JobJogRunning, true},   // carriage to the far end
        {13, 0, false},
        {4, JobJogRunning, true},  // carriage home
        {13, 0, false},
        {2, JobJogRunning, true},  // media up
        {13, 0, false},
        {1, JobJogRunning, false},  // media down: at its zero already
        {13, 0, false},
        {99, 0, false},  // not a command
    };
    for (const JogCase& c : cases) {
        SCOPED_TRACE(c.type);
        const size_t before = MoveCount();
        EXPECT_EQ(print_->MotorCommand(c.type), 1);
        EXPECT_EQ(print_->JobFlags() & JobJogRunning, c.flagAfter);
        if (c.moves) {
            EXPECT_GT(MoveCount(), before);
        }
    }
}

TEST_F(PicPrintDeviceTest, JogsDoNothingWhileAJobIsOpen) {
    Make();
    ASSERT_NE(Begin(), nullptr);
    for (int type : {1, 2, 3, 4, 20, 21, 13, 15, 7, 99}) {
        SCOPED_TRACE(type);
        const size_t before = MoveCount();
        EXPECT_EQ(print_->MotorCommand(type), 1);
        EXPECT_EQ(MoveCount(), before);
        EXPECT_FALSE(print_->TestJobFlag(JobJogRunning));
    }
    EXPECT_EQ(print_->StopPrintJob(1, 0), 1);
}

TEST_F(PicPrintDeviceTest, CleaningParkAndReturnWithoutAJob) {
    param_.SetParamByIndex(K_ClearPrintHeadDirection, 0);  // cleaning side at the far end
    Make();
    ASSERT_EQ(print_->MotorCommand(12), 1);
    EXPECT_TRUE(print_->TestJobFlag(JobParkedAway));
    EXPECT_TRUE(print_->TestJobFlag(JobCleanParked));
    EXPECT_EQ(print_->Engine()->Position(), print_->CleanSidePosition());
    EXPECT_EQ(print_->MotorCommand(12), 0);  // already parked
    EXPECT_EQ(print_->MotorCommand(15), 1);  // the cleaning
    ASSERT_EQ(print_->MotorCommand(7), 1);
    EXPECT_FALSE(print_->TestJobFlag(JobParkedAway | JobCleanParked));
    EXPECT_EQ(print_->Engine()->Position(), 0);
    EXPECT_EQ(print_->MotorCommand(7), 1);  // nothing to return from
}

TEST_F(PicPrintDeviceTest, ConnectStepAndKeysByMachineVariant) {
    struct Case {
        int variant;
        uint8_t keyState;
        int connected;
        bool readsKeys;
    };
    const Case cases[] = {{4, 1, 1, true},  {4, 0, 0, true},  {0, 3, 1, true},   {5, 1, 1, false},
                          {1, 1, 0, false}, {2, 1, 0, false}, {3, 0xFE, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        param_.SetParamByIndex(K_MachineFactorySetting, c.variant);
        SaveParam();
        if (!print_) Make();
        board_.SetKeyState2(c.keyState);
        EXPECT_EQ(print_->ConnectStep(), c.connected);
        board_.PressKey(7);
        uint8_t key = 0;
        const int read = print_->GetKeyDown(key);
        EXPECT_EQ(read != 0 && key == 7, c.readsKeys);
        if (!c.readsKeys) {
            EXPECT_EQ(read, 0);
        }
    }
    // No board at all: the device check fails, nothing is read.
    board_.Unplug();
    param_.SetParamByIndex(K_MachineFactorySetting, 4);
    SaveParam();
    EXPECT_EQ(print_->ConnectStep(), 0);
    board_.Plug();
}

TEST_F(PicPrintDeviceTest, TestPrinterLengthStoresTheMeasuredTravel) {
    Make();
    board_.SetCarriageEncoder(2.5);
    board_.SetCarriageTravel(60000);  // the far end that the measurement runs to
    EXPECT_EQ(print_->TestPrinterLength(), 0);
    CPrintParam saved;
    // Type 23 counts eight pulses a unit: the far end is unit 18750 (150000 pulses), the travel 30 units
    // short of it; an encoder of 2.5 pulses a step makes 3.2 steps a unit.
    EXPECT_FLOAT_EQ(saved.Get_step_to_mulse(), 3.2f);
    EXPECT_EQ(saved.GetParamByIndex(K_MachineTotalSteps), 18720);
    EXPECT_EQ(print_->MachineLength(), 18720);
    EXPECT_EQ(print_->Engine()->CardControl().Card().StepsPerUnit(), 3.2f);
}

TEST_F(PicPrintDeviceTest, TestPrinterLengthOfAShortTravelChangesNothing) {
    Make();
    board_.Unplug();  // every count reads 0
    EXPECT_EQ(print_->TestPrinterLength(), 10000);
    board_.Plug();
    CPrintParam saved;
    EXPECT_EQ(saved.GetParamByIndex(K_MachineTotalSteps), param_.GetParamByIndex(K_MachineTotalSteps));
    EXPECT_FLOAT_EQ(saved.Get_step_to_mulse(), 4.0f);
}

TEST_F(PicPrintDeviceTest, MovesAfterAJobNeverGoOutNegative) {
    // Back past the far end of the media, and a paper cut shorter than its own return.
    param_.SetParamByIndex(K_PrintOverYPos, 2);
    param_.SetParamByIndex(K_vert_motor_total_length, 0);
    param_.SetParamByIndex(K_vert_motor_zero_pos, 0);
    param_.SetParamByIndex(K_AutoCutPaper, 1);
    param_.SetParamByIndex(K_cut_paper_length, 10);  // H = 5: the return of H - 10 would be negative
    param_.SetParamByIndex(K_keziji_before_move_to_hot_distance, -40);
    Make();
    ASSERT_NE(Begin(), nullptr);
    for (int i = 0; i < 400 && slot_; ++i) {
        FillLine(slot_, job_.width, i);
        slot_ = print_->SendLine();
    }
    ASSERT_NE(slot_, nullptr);
    EXPECT_EQ(print_->EndPrintJob(), 1);
    EXPECT_EQ(print_->StopPrintJob(0, 0), 1);
    // Every move is a real distance: nothing near the 32-bit wrap of a negative count.
    EXPECT_LT(LongestMove(boardsim::Motor::Carriage), 1'000'000u);
    EXPECT_LT(LongestMove(boardsim::Motor::Media), 1'000'000u);
    // The knife went down and came up again.
    bool knifeDown = false;
    for (const auto& w : board_.WritesTo(BoardRegOutput))
        if (!w.empty() && (w[0] & kOutputSwitch10) != 0) knifeDown = true;
    EXPECT_TRUE(knifeDown);
    EXPECT_EQ(board_.RegisterBytes(BoardRegOutput)[0] & kOutputSwitch10, 0);
}

TEST_F(PicPrintDeviceTest, HorizontalAdjustmentCollectedDuringAJobIsStoredAtItsEnd) {
    Make();
    JobSetup job;
    job.x = 360;
    ASSERT_NE(Begin(job), nullptr);
    const int before = print_->HorzAdjust();
    EXPECT_EQ(print_->SetPrintHorzAddParam(3), 1);
    EXPECT_EQ(print_->HorzAdjust(), before + 6);  // times the horizontal multiplier
    CPrintParam expected;
    expected.SetCurrentHorzAdjust(0, expected.GetCurrentHorzAdjust(0) + 6);
    EXPECT_EQ(print_->StopPrintJob(1, 0), 1);
    CPrintParam saved;
    EXPECT_EQ(saved.GetCurrentHorzAdjust(0), expected.GetCurrentHorzAdjust(0));
    EXPECT_NE(saved.GetCurrentHorzAdjust(0), param_.GetCurrentHorzAdjust(0));
}

TEST_F(PicPrintDeviceTest, PrinterLengthAndOneLineReads) {
    Make();
    EXPECT_EQ(print_->SetPrinterLength(12000), 12000);
    CPrintParam saved;
    EXPECT_EQ(saved.GetParamByIndex(K_MachineTotalSteps), 12000);
    EXPECT_EQ(print_->GetPrinterLength(), 12000);
    EXPECT_EQ(print_->GetPrinterType(), 23);
    EXPECT_EQ(print_->IsConnected(), 1);
    int temps[6] = {-1, -1, -1, -1, -1, -1};
    board_.SetMeasuredTemperatures(30, 31, 32);
    EXPECT_EQ(print_->SetHeaterTemps(40, 41, 42), 1);
    EXPECT_EQ(print_->GetHeaterTemps(temps), 1);
    EXPECT_EQ(temps[3], 30);
    EXPECT_EQ(temps[5], 32);
    int state = -1;
    EXPECT_EQ(print_->GetInkState(state), 1);
    EXPECT_EQ(state, 0);
}

}  // namespace
