// The device operation exports on the simulated board: the jog table, the stop of a jog, homing refused
// under a job, the switch and sensor reads, and the exports that only forward or do nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "library_fixture.h"

namespace {

using namespace nexlio;
using nexlio_testing::LibraryFixture;

class DeviceExportsTest : public LibraryFixture {
  protected:
    void Ready() {
        Make();
        library_->ClearPanelFlags(FlagNotConnected);
        board_.ClearRecord();
    }
    std::vector<boardsim::MotorMove> CarriageMoves() const {
        std::vector<boardsim::MotorMove> out;
        for (const auto& move : board_.Moves())
            if (move.motor == boardsim::Motor::Carriage) out.push_back(move);
        return out;
    }
};

// ---- the carriage jogs: which jog each key runs, by MotorMoveDirection

struct JogCase {
    const char* name;
    int direction;  // MotorMoveDirection
    bool leftKey;
    int jog;  // 20 jog toward the far end, 21 back to the print start, 0 none
};

class CarriageJogTest : public DeviceExportsTest, public ::testing::WithParamInterface<JogCase> {};

TEST_P(CarriageJogTest, KeyRunsTheJogOfItsDirection) {
    const JogCase& c = GetParam();
    param_.SetParamByIndex(K_MotorMoveDirection, c.direction);
    Ready();
    const uint32_t bit = c.leftKey ? FlagMoveLeft : FlagMoveRight;
    const int result = c.leftKey ? HorzMotorLeft() : HorzMotorRight();

    EXPECT_EQ(result, c.jog != 0 ? 1 : 0);
    EXPECT_EQ(GetCurrentFlag(), static_cast<int>(bit));
    EXPECT_EQ(Pic().TestJobFlag(JobJogRunning), c.jog != 0);
    // From home the jog toward the far end stops first at the print-area start: 1293 units, 4 steps
    // each; the jog back to the print start has nowhere to go.
    const auto moves = CarriageMoves();
    if (c.jog == 20) {
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_TRUE(moves[0].directionBit);
        EXPECT_EQ(moves[0].Steps(), 1293u * 4);
    } else {
        EXPECT_TRUE(moves.empty());
    }

    // The stop clears every jog bit; a stop without a running jog reports success.
    EXPECT_EQ(MotorMoveStop(), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_FALSE(Pic().TestJobFlag(JobJogRunning));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CarriageJogTest,
    ::testing::Values(JogCase{"LeftDirection0", 0, true, 20}, JogCase{"RightDirection0", 0, false, 21},
                      JogCase{"LeftDirection1", 1, true, 21}, JogCase{"RightDirection1", 1, false, 20},
                      JogCase{"LeftDirection2", 2, true, 0}, JogCase{"RightDirection2", 2, false, 0}),
    [](const ::testing::TestParamInfo<JogCase>& info) { return std::string(info.param.name); });

// ---- no job's resolution scale outlives it

// A job that will not print (refused at its begin or set-up) or has ended leaves no resolution scale
// behind. On the sample machine (two steps a carriage unit) the LEFT key's jog from home to the print-area
// start is 1293 units, 2586 steps; the cleaning parks at the far end of 5000 units and its first wipe is
// 168 units, 336 steps. Before the mend a 360 dpi job refused at its begin (as PRINT OVER PAPER) left
// the jog at 1294 steps and the wipe at 168; a 720 dpi one at 648 and 84.
enum class JobWay { BeginRefused, NoChannels, StreamBeginRefused, SetUpRefused, Cancelled, Ended };

struct DropCase {
    const char* name;
    JobWay way;
    int dpi;
};

class ResolutionDropTest : public DeviceExportsTest, public ::testing::WithParamInterface<DropCase> {
  protected:
    ResolutionDropTest() {
        testing_support::UseSampleCarriage(param_, board_);
        param_.SetParamByIndex(K_ClearPrintHeadDirection, 0);
        param_.SetParamByIndex(K_MachineTotalSteps, 5000);
        param_.SetParamByIndex(K_QJ23_clean_mode, 0);
    }
};

TEST_P(ResolutionDropTest, JogsAndCleaningsAfterTheJobMoveInCarriageUnits) {
    const DropCase& c = GetParam();
    if (c.way == JobWay::NoChannels) param_.SetParamByIndex(K_color_select_kcmylclm, 0x10);
    if (c.way == JobWay::StreamBeginRefused) param_.SetParamByIndex(K_ink_mode_select, 28);
    Ready();
    switch (c.way) {
        case JobWay::BeginRefused:  // wider than the carriage travel
            SetUpJob(60000, c.dpi, c.dpi);
            EXPECT_EQ(Begin(), 0);
            break;
        case JobWay::NoChannels:
            SetUpJob(1000, c.dpi, c.dpi);
            EXPECT_EQ(Begin(), 0);
            break;
        case JobWay::StreamBeginRefused:
            SetUpJob(1000, c.dpi, c.dpi);
            EXPECT_EQ(BeginPrint_TAVRIS(0, 0, 0, 100, 100, 100, 100, 100, 100, 100, 0, 0), 0);
            break;
        case JobWay::SetUpRefused:
            ASSERT_EQ(SetPrintDpi(c.dpi, c.dpi), 1);
            EXPECT_EQ(SetPageSize(0, 100), 0);
            break;
        case JobWay::Cancelled:
            SetUpJob(1000, c.dpi, c.dpi);
            ASSERT_EQ(Begin(), 1);
            EXPECT_EQ(CancelPrint(0), 1);
            EXPECT_EQ(EndPrint(1, 1), 1);
            break;
        case JobWay::Ended:
            SetUpJob(1000, c.dpi, c.dpi);
            ASSERT_EQ(Begin(), 1);
            EXPECT_EQ(EndPrint(1, 0), 1);
            break;
    }
    EXPECT_EQ(Pic().ResolutionCode(), 0);
    EXPECT_EQ(GetCurrentFlag(), 0);
    board_.SetCarriagePosition(0);
    Pic().ResetMotorsToZero(0, 1);
    board_.ClearRecord();

    ASSERT_EQ(HorzMotorLeft(), 1);
    ASSERT_EQ(MotorMoveStop(), 1);
    ASSERT_EQ(PrintHeadClearBegin(), 1);
    ASSERT_EQ(PrintHeadClearOver(), 1);
    ASSERT_EQ(PrintHeadClearReturn(), 1);
    const auto moves = CarriageMoves();
    ASSERT_GE(moves.size(), 3u);
    EXPECT_EQ(moves[0].Steps(), 2586u);          // the jog
    EXPECT_EQ(moves[1].Steps(), 2u * 3707);      // the park, from unit 1293
    EXPECT_EQ(moves[2].Steps(), 336u);           // the first wipe
    EXPECT_EQ(moves.back().Steps(), 2u * 3707);  // back from the park
    EXPECT_EQ(board_.CarriageSteps(), 2586);
}

INSTANTIATE_TEST_SUITE_P(Ways, ResolutionDropTest,
                         ::testing::Values(DropCase{"BeginRefused360", JobWay::BeginRefused, 360},
                                           DropCase{"BeginRefused720", JobWay::BeginRefused, 720},
                                           DropCase{"NoChannels360", JobWay::NoChannels, 360},
                                           DropCase{"StreamBeginRefused360", JobWay::StreamBeginRefused, 360},
                                           DropCase{"SetUpRefused720", JobWay::SetUpRefused, 720},
                                           DropCase{"Cancelled360", JobWay::Cancelled, 360},
                                           DropCase{"Ended720", JobWay::Ended, 720}),
                         [](const ::testing::TestParamInfo<DropCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- jog targets within the travel

// The LEFT key's jog goes to the print-area start (with the record's defaults 1109 + 284 +
// color_block_picture_distance - 100 units), the RIGHT key's back to the print start
// (PrintPosToColorBlockMinDistance + 1110 + 284 - 100). A negative color_block_picture_distance, by hand
// or stored by the origin key with a negative least distance, reads as 0, and no target lies beyond home
// or MachineTotalSteps (40610 units of the sample carriage). Before the mend the hand-edited -1 mm read
// as 429495.7296 mm, sending the jog 6089928 steps out.
struct JogTargetCase {
    const char* name;
    int storedDistance;  // color_block_picture_distance, mm x 10000
    int leastDistance;   // PrintPosToColorBlockMinDistance
    bool originKey;      // the origin key stores the distance first, with the carriage at home
    uint64_t leftSteps;
    uint64_t rightSteps;  // back from there; 0: no move
};

class JogTargetTest : public DeviceExportsTest, public ::testing::WithParamInterface<JogTargetCase> {};

TEST_P(JogTargetTest, JogsStayWithinTheTravel) {
    const JogTargetCase& c = GetParam();
    testing_support::UseSampleCarriage(param_, board_);
    param_.SetParamByIndex(K_MachineTotalSteps, 40610);
    param_.SetParamByIndex(K_color_block_picture_distance, c.storedDistance);
    param_.SetParamByIndex(K_PrintPosToColorBlockMinDistance, c.leastDistance);
    Ready();
    if (c.originKey) {
        ASSERT_EQ(SetEpsonBeginPrintPos(), 1);
        EXPECT_LT(FileParam().GetParamByIndex(K_color_block_picture_distance), 0);
        EXPECT_EQ(FileParam().Get_color_block_picture_distance(), 0.0);
        board_.ClearRecord();
    }
    ASSERT_EQ(HorzMotorLeft(), 1);
    ASSERT_EQ(MotorMoveStop(), 1);
    ASSERT_EQ(HorzMotorRight(), 1);
    ASSERT_EQ(MotorMoveStop(), 1);
    const auto moves = CarriageMoves();
    ASSERT_FALSE(moves.empty());
    EXPECT_TRUE(moves[0].directionBit);
    EXPECT_EQ(moves[0].Steps(), c.leftSteps);
    ASSERT_EQ(moves.size(), c.rightSteps != 0 ? 2u : 1u);
    if (c.rightSteps != 0) {
        EXPECT_FALSE(moves[1].directionBit);
        EXPECT_EQ(moves[1].Steps(), c.rightSteps);
    }
    EXPECT_GE(Pic().Engine()->Position(), 0);
    EXPECT_LE(Pic().Engine()->Position(), 40610);
}

INSTANTIATE_TEST_SUITE_P(
    Records, JogTargetTest,
    ::testing::Values(JogTargetCase{"NegativeByHand", -10000, 60, false, 2586, 0},
                      // -200 dots stored (-28.2222 mm); back to 1094
                      JogTargetCase{"NegativeFromTheOriginKey", 0, -200, true, 2586, 398},
                      // 10 m: 72159 units, the far end instead; back to 1354
                      JogTargetCase{"BeyondTheTravel", 100000000, 60, false, 81220, 78512},
                      // the print start at -3706: home instead (the card never took it further)
                      JogTargetCase{"PrintStartBeforeHome", 0, -5000, false, 2586, 2586}),
    [](const ::testing::TestParamInfo<JogTargetCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceExportsTest, MediaJogsSetTheirBitsAndTheStopClearsThem) {
    param_.SetParamByIndex(K_is_set_vert_once_move, 1);  // 200 mm at 10 steps a row: 2 x 14173
    Ready();
    EXPECT_EQ(VertMotorDown(), 1);
    EXPECT_EQ(GetCurrentFlag(), static_cast<int>(FlagMoveDown));
    EXPECT_EQ(MotorMoveStop(), 1);
    EXPECT_EQ(VertMotorUp(), 1);
    EXPECT_EQ(GetCurrentFlag(), static_cast<int>(FlagMoveUp));
    EXPECT_EQ(MotorMoveStop(), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    std::vector<std::pair<bool, uint64_t>> media;
    for (const auto& move : board_.Moves())
        if (move.motor == boardsim::Motor::Media) media.emplace_back(move.directionBit, move.Steps());
    const std::vector<std::pair<bool, uint64_t>> expected = {{false, 28346}, {true, 28346}};
    EXPECT_EQ(media, expected);
}

TEST_F(DeviceExportsTest, JogsDuringAJobMoveNothing) {
    Ready();
    SetUpJob();
    ASSERT_EQ(Begin(), 1);
    board_.ClearRecord();
    EXPECT_EQ(HorzMotorLeft(), 1);
    EXPECT_EQ(VertMotorDown(), 1);
    EXPECT_TRUE(board_.Moves().empty());
    EXPECT_EQ(MotorMoveStop(), 1);
    EXPECT_EQ(GetCurrentFlag(), static_cast<int>(FlagPrinting));
    EXPECT_EQ(EndPrint(1, 0), 1);
}

TEST_F(DeviceExportsTest, StoppedJogLeavesTheCarriageWhereItStands) {
    // Eight steps and eight pulses a carriage unit, so the step counter and the encoder agree.
    param_.Set_step_to_mulse(8.0f);
    board_.SetCarriageEncoder(1.0);
    board_.SetMediaSpan(1'000'000, 2'000'000);  // the carriage runs through its moves
    board_.SetMotorBusy(boardsim::Motor::Carriage, 100);
    Ready();
    ASSERT_EQ(HorzMotorLeft(), 1);  // to the print-area start: 1293 units, 10344 steps
    for (int i = 0; i < 40; ++i) ASSERT_EQ(AdjustHorzOrVertMove(), 1);
    const int64_t stoppedAt = board_.CarriageSteps();
    EXPECT_GT(stoppedAt, 0);
    EXPECT_LT(stoppedAt, 10344);
    EXPECT_EQ(MotorMoveStop(), 1);
    EXPECT_EQ(AdjustHorzOrVertMove(), 0);
    // No correction carries it on to where the jog was going.
    EXPECT_EQ(board_.CarriageSteps(), stoppedAt);
    EXPECT_EQ(CarriageMoves().size(), 1u);
    EXPECT_EQ(GetCurrentFlag(), 0);
}

TEST_F(DeviceExportsTest, HomingWaitsForNoJob) {
    Ready();
    SetUpJob();
    ASSERT_EQ(Begin(), 1);
    board_.ClearRecord();
    nexlio_testing::ExpectRefused("ResetMotorToZero", "a print job is open",
                                  [] { return ResetMotorToZero(1); });
    nexlio_testing::ExpectRefused("HorzMotorMoveToPump", "a print job is open",
                                  [] { return HorzMotorMoveToPump(); });
    nexlio_testing::ExpectRefused("ProtectPrintheadMove", "a print job is open",
                                  [] { return ProtectPrintheadMove(); });
    nexlio_testing::ExpectRefused("ResetVertMotorToZero", "a print job is open",
                                  [] { return ResetVertMotorToZero(); });
    // The jog home does nothing under the job, and no homing follows it.
    EXPECT_EQ(SetEpsonMotorToZero(), 1);
    EXPECT_TRUE(board_.Moves().empty());
    EXPECT_TRUE(board_.WritesTo(5).empty());
    EXPECT_EQ(EndPrint(1, 0), 1);

    library_->globals().cutterJobOpen = 1;
    nexlio_testing::ExpectRefused("ResetMotorToZero", "a cutter job is open",
                                  [] { return ResetMotorToZero(0); });
    library_->globals().cutterJobOpen = 0;
    EXPECT_EQ(ResetMotorToZero(0), 1);
}

TEST_F(DeviceExportsTest, PumpAndProtectMovesGoToTheirPositions) {
    param_.SetParamByIndex(K_Clear_End_Pump, 500);
    param_.SetParamByIndex(K_MachineTotalSteps, 2000);
    Ready();
    EXPECT_EQ(HorzMotorMoveToPump(), 1);
    EXPECT_EQ(Pic().GetCarriagePosition(), 500);

    struct Case {
        int target;
        bool away;
        uint64_t steps;
    };
    // From 500: 3000 is 2500 away, cut to the machine length; -100 goes back 600 (at the slow speed).
    for (const Case& c : {Case{3000, true, 2000 * 4}, Case{-100, false, 600 * 4}}) {
        CPrintParam file;
        file.SetParamByIndex(K_protect_printhead_distance, c.target);
        ASSERT_EQ(file.SaveConfig(), 1);
        board_.ClearRecord();
        EXPECT_EQ(ProtectPrintheadMove(), 1);
        const auto moves = CarriageMoves();
        ASSERT_EQ(moves.size(), 1u) << c.target;
        EXPECT_EQ(moves[0].directionBit, c.away) << c.target;
        EXPECT_EQ(moves[0].Steps(), c.steps) << c.target;
    }
}

// ---- reads

TEST_F(DeviceExportsTest, KeyReadByMachineVariant) {
    for (int variant : {0, 1, 2, 3, 4, 5}) {
        param_.SetParamByIndex(K_MachineFactorySetting, variant);
        Ready();
        const bool reads = variant == 0 || variant == 3 || variant == 4;
        if (reads) {
            board_.PressKey(0x21);
            EXPECT_EQ(GetKeyDown(), 0x21) << variant;
        }
        // Read and cleared: nothing the second time; other variants never read the key.
        EXPECT_EQ(GetKeyDown(), 0) << variant;
        const auto requests = board_.Requests();
        const auto keyReads = std::count_if(requests.begin(), requests.end(), [](const auto& r) {
            return r.value == 128 && r.kind == boardsim::Request::Kind::Read;
        });
        EXPECT_EQ(keyReads, reads ? 2 : 0) << variant;
    }
    board_.PressKey(0x21);
    board_.Unplug();
    Ready();
    EXPECT_EQ(GetKeyDown(), 0);
}

TEST_F(DeviceExportsTest, MachineLengthOfTheSwitchCode) {
    Ready();
    const double lengths[] = {10.0, 2.2, 3.3, 5.0};
    for (int code = 0; code < 4; ++code) {
        board_.SetSwitches(static_cast<uint8_t>(code << 2 | 0xA0));
        unsigned char read = 0xFF;
        EXPECT_EQ(GetBoardMachineLength(&read), 1);
        EXPECT_EQ(read, code);
        EXPECT_EQ(GetBoardMachineMode2Length(), lengths[code]);
    }
    unsigned char version = 0;
    EXPECT_EQ(GetBoardMachineVersion(&version), 1);
    EXPECT_EQ(version, 5);
    nexlio_testing::ExpectRefused("GetBoardMachineLength", "no place",
                                  [] { return GetBoardMachineLength(nullptr); });
    board_.Unplug();
    EXPECT_EQ(GetBoardMachineMode2Length(), 1.0);
}

TEST_F(DeviceExportsTest, SensorReads) {
    Ready();
    board_.SetSwitches(0x04);      // cover down (bit 1 clear), push-paper lever set
    board_.SetPaperSensors(0x20);  // back paper sensor only
    int cover = -1, lever = -1, front = -1, back = -1;
    EXPECT_EQ(GetEpsonCoverDown(&cover), 1);
    EXPECT_EQ(GetEpsonPushPaperDown(&lever), 1);
    EXPECT_EQ(GetEpsonBeforePaperDown(&front), 1);
    EXPECT_EQ(GetEpsonAfterPaperDown(&back), 1);
    EXPECT_EQ(cover, 1);
    EXPECT_EQ(lever, 1);
    EXPECT_EQ(front, 0);
    EXPECT_EQ(back, 1);
    int ink = -1;
    EXPECT_EQ(GetInkState(&ink), 1);
    EXPECT_EQ(ink, 0);
}

// ---- the carriage calibrations

// The printer-length calibration measures the travel in carriage units from the encoder and the steps a
// unit as steps over units; the self-test then agrees with the record, and the next job's carriage waits
// need no correction. The sample carriage (two steps a unit, far end at step 81280), its encoder counting
// four or eight pulses a step, from the sample's record and from the record's default steps a unit.
// Before the mend the sample machine got 16 steps a unit and a travel of 10156, and the self-test code 5.
struct CalibrationCase {
    const char* name;
    double pulsesPerStep;
    float recordedStepsPerUnit;
    float stepsPerUnit;  // what the calibration writes
    int travel;          // MachineTotalSteps: the far end less 30 units
};

class CalibrationTest : public DeviceExportsTest, public ::testing::WithParamInterface<CalibrationCase> {};

TEST_P(CalibrationTest, TheRecordItWritesPrintsWithoutCorrections) {
    const CalibrationCase& c = GetParam();
    testing_support::UseSampleCarriage(param_, board_);
    board_.SetCarriageEncoder(c.pulsesPerStep);
    param_.Set_step_to_mulse(c.recordedStepsPerUnit);
    Ready();
    testing::internal::CaptureStderr();
    ASSERT_EQ(TestPrinterLength(), 0);
    const CPrintParam file = FileParam();
    EXPECT_FLOAT_EQ(file.Get_step_to_mulse(), c.stepsPerUnit);
    EXPECT_EQ(file.GetParamByIndex(K_MachineTotalSteps), c.travel);
    EXPECT_EQ(GetPrinterLength(), c.travel);

    int code = -1;
    EXPECT_EQ(TestHorzMotorMove(&code, 0), 1);
    EXPECT_EQ(code, 0);
    // The self-test went the whole travel: its steps are the travel's at the written steps a unit.
    uint64_t longest = 0;
    for (const auto& move : CarriageMoves())
        longest = std::max<uint64_t>(longest, move.Steps() < 0x7FFFFFF ? move.Steps() : 0);
    EXPECT_EQ(longest, static_cast<uint64_t>(c.travel * c.stepsPerUnit + 0.5f));

    const CCardControl& card = Pic().Engine()->CardControl();
    const int64_t corrections = card.CorrectionMoves();
    SetUpJob(1000, 360, 360);
    ASSERT_EQ(Begin(), 1);
    ASSERT_TRUE(SendLines(LinesToFirstBand() + 2 * LinesPerBand() + 5, InkLine(128)));
    EXPECT_EQ(EndPrint(0, 0), 1);
    EXPECT_EQ(card.CorrectionMoves(), corrections);
    EXPECT_TRUE(card.CarriageCorrectionOn());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("does not count"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, CalibrationTest,
    // Four pulses a step: the far end is unit 40640 (325120 pulses); eight: unit 81280, one step a unit.
    ::testing::Values(CalibrationCase{"FourPulsesAStep", 4.0, 2.0f, 2.0f, 40610},
                      CalibrationCase{"FourPulsesAStepFromTheDefault", 4.0, 20.024f, 2.0f, 40610},
                      CalibrationCase{"EightPulsesAStep", 8.0, 2.0f, 1.0f, 81250}),
    [](const ::testing::TestParamInfo<CalibrationCase>& info) { return std::string(info.param.name); });

// An encoder that disagrees with the record (four pulses a unit where type 23 reads eight) ends the
// carriage corrections with one line until the next homing; every job's begin (and end) homes, so each
// job tries the encoder once again: one line a job, and the corrections on as each job begins.
TEST_F(DeviceExportsTest, ADisagreeingEncoderIsTriedAgainAtEachJobsBegin) {
    testing_support::UseSampleCarriage(param_, board_);
    board_.SetCarriageEncoder(2.0);
    Ready();
    const CCardControl& card = Pic().Engine()->CardControl();
    testing::internal::CaptureStderr();
    for (int job = 0; job < 2; ++job) {
        SCOPED_TRACE(job);
        SetUpJob(1000, 360, 360);
        ASSERT_EQ(Begin(), 1);
        EXPECT_TRUE(card.CarriageCorrectionOn());
        ASSERT_TRUE(SendLines(LinesToFirstBand() + 2 * LinesPerBand(), InkLine(128)));
        EXPECT_EQ(EndPrint(0, 0), 1);
        EXPECT_TRUE(card.CarriageCorrectionOn());  // the end homes as well
    }
    const std::string said = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = said.find("does not count"); at != std::string::npos;
         at = said.find("does not count", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << said;
}

TEST_F(DeviceExportsTest, CountersAndRecordValues) {
    param_.SetParamByIndex(K_MachineTotalSteps, 9000);
    Ready();
    board_.SetCarriagePosition(300);  // 600 pulses
    EXPECT_EQ(GetStepsCount(), 300);
    EXPECT_EQ(GetMulseCount(), 600);
    EXPECT_EQ(GetPrinterType(), 23);
    EXPECT_EQ(GetPrinterLength(), 9000);
    EXPECT_EQ(SetPrinterLength(9500), 9500);
    EXPECT_EQ(FileParam().GetParamByIndex(K_MachineTotalSteps), 9500);
    EXPECT_EQ(GetSendLine(), 0);
}

TEST_F(DeviceExportsTest, ExportsThatDoNothingReturnOne) {
    Ready();
    for (auto call :
         {AdjustCInkIsEmpty, AutoAdjustPrintHead, GetPrinterState, PrintHeadClearPump,
          SetEpsonHearterMenuEnter, SetVorekPrinterOff, SetR7KTongBuBegin, SetR7kKeyboardWriteData}) {
        EXPECT_EQ(call(), 1);
    }
    EXPECT_EQ(SetSerialClearFunc(3), 0);
    EXPECT_EQ(NexlioSerialPrintClear(1, 2, 3), 0);
    EXPECT_EQ(SetXYMotorNotHold(), 1);
    EXPECT_TRUE(board_.Requests().empty());
    EXPECT_EQ(GetCurrentFlag(), 0);
}

}  // namespace
