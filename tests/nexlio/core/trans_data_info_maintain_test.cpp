// The engine's maintenance actions on the simulated board: the one order of a word's bits, a failed
// action keeping its bit, the station moves, each cleaning mode as the board and the clock saw it,
// the jogs and the carriage self-test.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "engine_fixture.h"

namespace {

using namespace nexlio;
using nexlio_testing::BoardTrace;
using nexlio_testing::EngineFixture;

class EngineMaintainTest : public EngineFixture {
  protected:
    // Records the clock's pauses of 100 ms or more against the board's record, so a trace shows the
    // pumps, the moves and the pauses between them in their order.
    void RecordPauses() {
        clock_.SetSleepHook([this](int64_t ms) {
            if (ms < 100) return;
            const size_t requests = board_.Requests().size();
            std::lock_guard lock(mutex_);
            pauses_.emplace_back(requests, "sleep " + std::to_string(ms));
        });
    }
    std::vector<std::string> Trace() {
        std::lock_guard lock(mutex_);
        return BoardTrace(board_, false, pauses_);
    }
    void ClearTrace() {
        board_.ClearRecord();
        std::lock_guard lock(mutex_);
        pauses_.clear();
    }
    uint32_t Run(uint32_t word, MaintainMoveParams params = {}) {
        EXPECT_EQ(engine_->DoMaintainFlags(word, params), 1);
        return word;
    }

    std::mutex mutex_;
    std::vector<std::pair<size_t, std::string>> pauses_;
};

TEST_F(EngineMaintainTest, AnEmptyWordDoesNothing) {
    MakeEngine();
    board_.ClearRecord();
    EXPECT_EQ(Run(0), 0u);
    EXPECT_TRUE(board_.Requests().empty());
}

TEST_F(EngineMaintainTest, BitsRunInTheirOrderAndAFailedActionKeepsItsBit) {
    param_.SetParamByIndex(K_OneSizePrint, 1);
    param_.SetParamByIndex(K_one_size_print_direction, 2);  // neither way: the return cannot run
    param_.SetParamByIndex(K_MachineTotalSteps, 1000);
    MakeEngine();
    board_.ClearRecord();
    const uint32_t word = MaintainToHome | MaintainToFarEnd | MaintainMoveBack | MaintainMoveBy |
                          MaintainOneSizeReturn | 0x80000000u;  // and a bit with no action
    EXPECT_EQ(Run(word, MaintainMoveParams{0, 40, 1}), MaintainOneSizeReturn | 0x80000000u);
    const std::vector<std::string> expected = {"carriage+40", "carriage-40", "carriage+1000",
                                               "carriage-1000"};
    EXPECT_EQ(BoardTrace(board_), expected);
    EXPECT_EQ(engine_->Position(), 0);
    EXPECT_EQ(engine_->RelativeOffset(), 0);
}

TEST_F(EngineMaintainTest, FlashAtTheFlashStation) {
    param_.SetParamByIndex(K_MachineTotalSteps, 1000);
    param_.SetParamByIndex(K_pump_work_time, 700);
    MakeEngine();
    Run(MaintainMoveBy, MaintainMoveParams{0, 300, 1});
    RecordPauses();
    ClearTrace();
    EXPECT_EQ(Run(MaintainFlash), 0u);
    const std::vector<std::string> expected = {"carriage+700", "pump=11",   "sleep 700",
                                               "pump=0",       "sleep 100", "carriage-700"};
    EXPECT_EQ(Trace(), expected);
    EXPECT_EQ(engine_->Position(), 300);
}

TEST_F(EngineMaintainTest, StationMovesFollowTheClearingDistances) {
    const int distances[7] = {100, 110, 120, 130, 40, 50, 20};
    const int keys[7] = {K_Clear_K_C,  K_Clear_C_M,   K_Clear_M_Y,     K_Clear_Y_END,
                         K_Clear_Y_LC, K_Clear_LC_LM, K_Clear_End_Pump};
    for (int i = 0; i < 7; ++i) param_.SetParamByIndex(keys[i], distances[i]);
    SaveParam();
    MakeEngine();
    board_.ClearRecord();
    // From no station (480 from station 0x200) through the stations; the same station twice moves once.
    EXPECT_EQ(Run(MaintainHeadGroup200), 0u);
    EXPECT_EQ(Run(MaintainHeadGroup200), 0u);
    EXPECT_EQ(Run(MaintainHeadGroup800), 0u);
    EXPECT_EQ(Run(MaintainHeadGroup800000), 0u);
    EXPECT_EQ(Run(MaintainHeadGroup1000000), 0u);
    // Two in one word: 0x400 before 0x1000.
    EXPECT_EQ(Run(MaintainHeadGroup1000 | MaintainHeadGroup400), 0u);
    const std::vector<std::string> expected = {"carriage+480", "carriage-210", "carriage+300",
                                               "carriage-440", "carriage+250", "carriage-230"};
    EXPECT_EQ(BoardTrace(board_), expected);
    EXPECT_EQ(engine_->CurrentStation(), static_cast<int>(MaintainHeadGroup1000));
    EXPECT_EQ(engine_->Position(), 150);
    EXPECT_EQ(engine_->RelativeOffset(), 150);

    // A relative move leaves every station; the back move undoes the offset.
    Run(MaintainMoveBy, MaintainMoveParams{0, 25, 1});
    EXPECT_EQ(engine_->CurrentStation(), 0);
    board_.ClearRecord();
    Run(MaintainMoveBack);
    EXPECT_EQ(BoardTrace(board_), std::vector<std::string>{"carriage-25"});

    // Cleaning on the home side mirrors every move.
    param_.SetParamByIndex(K_ClearPrintHeadDirection, 1);
    SaveParam();
    Run(MaintainMoveBy, MaintainMoveParams{0, 1000, 1});
    board_.ClearRecord();
    Run(MaintainHeadGroup400);
    EXPECT_EQ(BoardTrace(board_), std::vector<std::string>{"carriage-380"});  // none -> 0x400: 480 - 100
}

// Each cleaning mode as the prose gives it, written out here on its own.
class CleanScript {
  public:
    CleanScript& Pump(int code) { return Add(Hex("pump=", code)); }
    CleanScript& Sleep(int ms) { return Add("sleep " + std::to_string(ms)); }
    CleanScript& Out(int units) { return Add("carriage+" + std::to_string(units)); }
    CleanScript& In(int units) { return Add("carriage-" + std::to_string(units)); }
    std::vector<std::string> lines;

  private:
    static std::string Hex(const char* name, int value) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%x", name, value);
        return text;
    }
    CleanScript& Add(std::string line) {
        lines.push_back(std::move(line));
        return *this;
    }
};

std::vector<std::string> ModeZeroWhole() {
    // The two rounds end differently: spliced after the first and the second round's last pause.
    CleanScript s;
    auto round = [&](int x) {
        s.Pump(x).Sleep(3000).Pump(0).Out(168);
        s.Pump(x).Sleep(3000).Pump(0).Sleep(100).In(168);
        s.Pump(x).Sleep(4000).Pump(0).Sleep(20000).Out(168).Pump(0x22).Sleep(5000).Pump(0);
        s.Out(326).Pump(0x22).Sleep(5000).Pump(0).Sleep(100);
    };
    round(0x22);
    s.Pump(0x11).Sleep(6000).Pump(0).In(326).Sleep(100).In(168);
    round(0x33);
    s.Out(215).Sleep(1000).Pump(0x11).Sleep(6000).Pump(0).In(215);
    s.Out(260).Sleep(3000).In(260).Sleep(100).In(326).Sleep(100).In(168);
    return s.lines;
}

std::vector<std::string> ModeOne() {
    CleanScript s;
    s.Pump(2).Sleep(1100).Pump(3).Sleep(1200).Out(168);
    s.Pump(2).Sleep(1600).Pump(3);
    s.Pump(1).Sleep(2000).Out(670).Pump(0).Sleep(2000).In(670).Sleep(100).In(168);
    for (int i = 0; i < 3; ++i) s.Pump(2).Sleep(1300).Pump(3).Sleep(1400);
    s.Sleep(1500).Out(168).Pump(2).Sleep(1600).Pump(3);
    s.Pump(1).Sleep(2000).Out(670).Pump(0).Sleep(2000).In(670).Sleep(100).In(168);
    return s.lines;
}

// The pump register as the pair operations leave it: bits 0-1 and 2-3 each 1 or 2, or off.
std::vector<std::string> ModeTwo() {
    CleanScript s;
    s.Pump(0x2).Sleep(1100).Pump(0).Sleep(1200);
    auto soak = [&](int low, int lowOff) {
        s.Out(168).Pump(low).Sleep(1600).Pump(lowOff).Pump(0x8).Sleep(2000).Out(726);
        s.Pump(0x4).Sleep(2000).In(726).Sleep(100).In(168);
    };
    soak(0x2, 0x0);
    for (int i = 0; i < 3; ++i) s.Pump(0x6).Sleep(1300).Pump(0x4).Sleep(1400);
    s.Sleep(1500);
    soak(0x6, 0x4);
    return s.lines;
}

std::vector<std::string> ModeFive() {
    CleanScript s;
    s.Pump(2).Sleep(1100).Pump(3).Sleep(1200);
    auto soak = [&] {
        s.Out(168).Pump(2).Sleep(1600).Pump(3).Pump(1).Sleep(2000).Out(300).Pump(0).Sleep(2000);
        s.In(300).Sleep(100).In(168);
    };
    soak();
    for (int i = 0; i < 3; ++i) s.Pump(2).Sleep(1300).Pump(3).Sleep(1400);
    s.Sleep(1500);
    soak();
    return s.lines;
}

TEST_F(EngineMaintainTest, EachCleaningModeAsTheBoardAndTheClockSawIt) {
    struct Case {
        int mode;
        std::vector<std::string> expected;
        int positionA, positionB;
    };
    const Case cases[] = {
        {0, ModeZeroWhole(), 168, 326}, {1, ModeOne(), 168, 670}, {2, ModeTwo(), 77, 726},
        {5, ModeFive(), 77, 300},       {3, {}, 77, 300},         {4, {}, 77, 300},
    };
    const int timeKeys[8] = {K_QJ23_clean_time_to_step_1, K_QJ23_clear_time_to_step_2,
                             K_QJ23_clear_time_to_step_3, K_QJ23_clear_time_to_step_4,
                             K_QJ23_clear_time_to_step_5, K_QJ23_clear_time_to_step_6,
                             K_QJ23_clear_time_to_step_7, K_QJ23_clear_time_to_step_8};
    for (int i = 0; i < 8; ++i) param_.SetParamByIndex(timeKeys[i], 1100 + 100 * i);
    param_.SetParamByIndex(K_clear_other_steps2, 77);
    param_.SetParamByIndex(K_clear_other_steps, 300);
    RecordPauses();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        param_.SetParamByIndex(K_QJ23_clean_mode, c.mode);
        MakeEngine();
        ClearTrace();
        const int64_t began = clock_.NowMs();
        EXPECT_EQ(Run(MaintainClean), 0u);
        EXPECT_EQ(Trace(), c.expected);
        EXPECT_EQ(engine_->CleanPositionA(), c.positionA);
        EXPECT_EQ(engine_->CleanPositionB(), c.positionB);
        if (c.mode == 0) {
            EXPECT_GT(clock_.NowMs() - began, 90'000);  // a cleaning takes minutes
        }
        EXPECT_EQ(engine_->Position(), 0);
    }
}

TEST_F(EngineMaintainTest, JogsToThePrintAreaAndTheFarEnd) {
    // Print-area start: trunc(156.6333 mm) 1109 + 4 x round(10 mm) 71 - 100 = 1293 with the defaults;
    // the jog back stops at 60 + 1110 + 284 - 100 = 1354.
    MakeEngine();
    board_.ClearRecord();
    Run(MaintainJogRight);
    Run(MaintainJogRight);
    Run(MaintainJogLeft);
    const std::vector<std::string> expected = {"carriage+1293", "carriage+11982", "carriage-11921"};
    EXPECT_EQ(BoardTrace(board_), expected);
    EXPECT_EQ(engine_->Position(), 1354);

    // Beyond the print-area start a jog stop stops the carriage and takes its position from the encoder
    // in carriage units (eight pulses a unit for type 23), not from the step counter (four steps a unit).
    Run(MaintainJogRight);
    board_.ClearRecord();
    EXPECT_EQ(Run(MaintainJogStop), 0u);
    EXPECT_FALSE(board_.WritesTo(3).empty());
    EXPECT_EQ(board_.CarriageSteps(), 4 * 13275);
    EXPECT_EQ(engine_->Position(), 13275);
    EXPECT_EQ(engine_->CardControl().GetAccumulator(), 13275);

    // A jog that has not reached the print area: the stop leaves the carriage alone.
    Run(MaintainToHome);
    Run(MaintainToFarEnd | MaintainToHome);
    board_.ClearRecord();
    EXPECT_EQ(Run(MaintainJogStop), 0u);
    EXPECT_TRUE(board_.WritesTo(3).empty());
}

TEST_F(EngineMaintainTest, MediaJogs) {
    param_.SetParamByIndex(K_is_set_vert_once_move, 1);  // 200 mm at 10 steps a row: 2 x 14173
    SaveParam();
    MakeEngine();
    board_.ClearRecord();
    Run(MaintainMediaDown);
    Run(MaintainMediaUp);
    Run(MaintainMediaUp);  // nothing left to take back
    const std::vector<std::string> expected = {"media+28346", "media-28346"};
    EXPECT_EQ(BoardTrace(board_), expected);
}

TEST_F(EngineMaintainTest, CarriageSelfTest) {
    param_.SetParamByIndex(K_Printer_type, 4);
    param_.SetParamByIndex(K_MachineTotalSteps, 2000);
    board_.SetCarriageEncoder(1.0);
    MakeEngine();
    int code = -1;
    EXPECT_EQ(engine_->TestCarriage(&code), 1);
    EXPECT_EQ(code, 0);

    board_.SetCarriageEncoder(0.99);  // 80 pulses short over the travel
    EXPECT_EQ(engine_->TestCarriage(&code), 0);
    EXPECT_EQ(code, 5);
}

TEST_F(EngineMaintainTest, SelfTestWithoutABoardDoesNotDivideByItsZeroStepCount) {
    param_.SetParamByIndex(K_MachineTotalSteps, 0);  // the pulse check passes: 0 pulses expected
    board_.Unplug();
    MakeEngine();
    int code = -1;
    EXPECT_EQ(engine_->TestCarriage(&code), 0);
    EXPECT_EQ(code, 14);
}

class EngineCarriageResetTest : public EngineFixture {
  protected:
    void SetUp() override {
        param_.SetParamByIndex(K_Printer_type, 4);  // four encoder pulses a unit, and a spray reload
        board_.SetCarriageEncoder(1.0);
    }
};

TEST_F(EngineCarriageResetTest, FullResetHomesAndGoesToTheZeroPosition) {
    MakeEngine();
    uint32_t out = MaintainMoveBy;
    engine_->DoMaintainFlags(out, MaintainMoveParams{0, 500, 1});
    board_.ClearRecord();
    EXPECT_EQ(engine_->ResetCarriage(1), 1);
    // Output 0x08 off, the counter reset, the homing run, then the zero position (20 units).
    const std::vector<std::string> expected = {"output=0", "output=2", "carriage-134217727", "carriage+20"};
    EXPECT_EQ(BoardTrace(board_), expected);
    EXPECT_EQ(engine_->Position(), 0);
    EXPECT_EQ(board_.CarriageSteps(), 80);
}

TEST_F(EngineCarriageResetTest, SimpleResetMovesHomeByThePosition) {
    for (int variant : {0, 3, 4}) {
        SCOPED_TRACE(variant);
        param_.SetParamByIndex(K_MachineFactorySetting, variant);
        MakeEngine();
        uint32_t out = MaintainMoveBy;
        engine_->DoMaintainFlags(out, MaintainMoveParams{0, 500, 1});
        board_.ClearRecord();
        // Variants 0, 3 and 5 always; the others only when asked for no full reset.
        EXPECT_EQ(engine_->ResetCarriage(variant == 4 ? 0 : 1), 1);
        EXPECT_EQ(BoardTrace(board_), std::vector<std::string>{"carriage-500"});
        EXPECT_EQ(engine_->Position(), 0);
    }
}

TEST_F(EngineCarriageResetTest, MeasureRunsToTheFarEnd) {
    board_.SetCarriageTravel(40000);
    MakeEngine();
    int pulses = 0, steps = 0;
    // The far end as the encoder reads it, in carriage units (four pulses each for type 4), less 30:
    // 9970. The move over it starts at the zero position (20 units, 80 steps).
    EXPECT_EQ(engine_->MeasureCarriage(&pulses, &steps), 9970);
    EXPECT_EQ(steps, 4 * 9970);
    EXPECT_EQ(pulses, 4 * 9970);
    EXPECT_EQ(board_.CarriageSteps(), 80);
}

TEST_F(EngineMaintainTest, PumpPauseOfTheRecordIsCutToItsBoundAndEndsOnACancel) {
    param_.SetParamByIndex(K_pump_work_time, 100'000'000);
    param_.SetParamByIndex(K_MachineTotalSteps, 1000);
    MakeEngine();
    auto flash = [&] {
        clock_.ClearSleeps();
        uint32_t word = MaintainFlash;
        EXPECT_EQ(engine_->DoMaintainFlags(word), 1);
        return clock_.Sleeps();
    };
    auto sleeps = flash();
    EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), CTransDataInfo::kMaxRecordPauseMs), sleeps.end());
    EXPECT_EQ(*std::max_element(sleeps.begin(), sleeps.end()), CTransDataInfo::kMaxRecordPauseMs);
    // A cancel: the pump still runs and stops, without its pause.
    engine_->CutPauses();
    board_.ClearRecord();
    sleeps = flash();
    EXPECT_EQ(std::find(sleeps.begin(), sleeps.end(), CTransDataInfo::kMaxRecordPauseMs), sleeps.end());
    EXPECT_EQ(board_.WritesTo(BoardRegPump).size(), 2u);
    // The next job's set-up allows pauses again.
    ASSERT_EQ(Start(), 1);
    engine_->StopTransThread();
    sleeps = flash();
    EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), CTransDataInfo::kMaxRecordPauseMs), sleeps.end());
}

}  // namespace
