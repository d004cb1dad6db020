// Motion and device commands: the jog and cleaning dispatcher, the connection step, the key reads, the
// carriage length measurement and the one-line board methods.
#include <algorithm>
#include <cmath>

#include "nexlio/core/card_control.h"
#include "nexlio/core/pic_print_internal.h"
#include "platform/clock.h"

namespace nexlio {

namespace {

// Value 5 is the one that separates this list from KeyReadVariant: such a machine has its state
// byte read by ReadKeyState2, while GetKeyDown turns it down.
bool KeyStateVariant(int machine) {
    return machine == 0 || machine == 3 || machine == 4 || machine == 5;
}

bool KeyReadVariant(int machine) {
    return machine == 0 || machine == 3 || machine == 4;
}

}  // namespace

int CPicPrint::RunMaintain(uint32_t bits, int jobOpen, int steps, int wait) {
    uint32_t word = bits;
    MaintainMoveParams params;
    params.jobOpen = jobOpen;
    params.steps = steps;
    params.wait = wait;
    return EnsureEngine().DoMaintainFlags(word, params);
}

// The six jog types only choose a bit and share the tail below; the other known types return from
// their own case. An unknown type counts as done and returns 1.
int CPicPrint::MotorCommand(int type) {
    // A park that pauses a printing job is a pauser like PausePrint: JobLock first.
    std::unique_lock<platform::RecursiveLock> job(jobLock_, std::defer_lock);
    // Taken before deviceCommandLock_ and for type 12 alone. Any new path that needs both locks
    // must keep this order, or two threads can end up waiting for each other.
    if (type == 12) job.lock();
    platform::LockGuard device(deviceCommandLock_);
    EnsureEngine();
    uint32_t jog = 0;
    switch (type) {
        case 1:
            jog = MaintainMediaDown;
            break;
        case 2:
            jog = MaintainMediaUp;
            break;
        case 3:
            jog = MaintainToFarEnd;
            break;
        case 4:
            jog = MaintainToHome;
            break;
        case 20:
            jog = MaintainJogRight;
            break;
        case 21:
            jog = MaintainJogLeft;
            break;
        case 13:
            // A stop is sent only if ClearFlags reports that a jog was marked as running; without
            // one the command succeeds and the engine gets nothing.
            if ((ClearFlags(JobJogRunning) & JobJogRunning) == 0) return 1;
            return RunMaintain(MaintainJogStop);
        case 12:
            return ParkForCleaning();
        case 15:
            if (!TestJobFlag(JobParkedAway)) return 1;
            return RunMaintain(MaintainClean);
        case 7:
            return ReturnFromCleaning();
        default:
            return 1;
    }
    // Jogs are dropped while a job is open, and the caller still gets 1, so the result does not
    // tell whether the carriage or media moved.
    if (TestJobFlag(JobOpen)) return 1;
    // Raised before the jog starts, because case 13 sends its stop only when it finds this flag.
    SetFlags(JobJogRunning);
    return RunMaintain(jog);
}

// Without an open job, or with a paused one, the carriage is driven to the cleaning side here and
// now. With a printing job the pause does the work. JobCleanParked is set in the first case only
// and tells ReturnFromCleaning which way to undo the park. A second park, or one while the job is
// ending, returns 0.
int CPicPrint::ParkForCleaning() {
    if (TestJobFlag(JobParkedAway | JobEnding)) return 0;
    if (!TestJobFlag(JobOpen) || TestJobFlag(JobPaused)) {
        // The signed way from the present position: with the cleaning side at 12000 and the
        // carriage at 4500 it is 7500, from 15000 it is -3000. The subtraction is done in 64 bits
        // so that it cannot overflow before the clamp.
        const int64_t distance = int64_t{cleanSidePosition_.load()} - EnsureEngine().Position();
        RunMaintain(MaintainMoveBy, 0, static_cast<int>(std::clamp<int64_t>(distance, INT32_MIN, INT32_MAX)),
                    1);
        SetFlags(JobParkedAway | JobCleanParked);
        return 1;
    }
    // A printing job parks at its next band, on the cleaning side.
    jobPausedFlag_->store(1);
    // Both marks stand before PausePrintJob runs. If the pause fails both are withdrawn, otherwise
    // the test at the top would refuse every later park.
    SetFlags(JobParkedAway);
    const int result = PausePrintJob(0);
    if (!result) {
        ClearFlags(JobParkedAway);
        jobPausedFlag_->store(0);
    }
    return result;
}

// Undoes whichever park was made, and returns 1 at once when nothing is parked.
int CPicPrint::ReturnFromCleaning() {
    if (!TestJobFlag(JobParkedAway)) return 1;
    // A job that was already paused when it was parked carries JobCleanParked, so it takes the
    // lower path: the carriage goes back, but the job stays paused.
    if (TestJobFlag(JobOpen) && !TestJobFlag(JobCleanParked)) {
        jobPausedFlag_->store(0);
        const int result = ResumePrintJob();
        ClearFlags(JobParkedAway);
        return result;
    }
    RunMaintain(MaintainMoveBack, 0, EnsureEngine().RelativeOffset(), 1);
    ClearFlags(JobParkedAway | JobCleanParked);
    return 1;
}

// Gives 1 only when the device answers and bit 0 of the key state is set: 0x03 gives 1, 0x02 gives
// 0. On a machine outside KeyStateVariant the byte keeps its initial zero, so the result is 0.
int CPicPrint::ConnectStep() {
    platform::LockGuard connect(connectLock_);
    // The read leaves the byte as it was when it fails.
    uint8_t keyState = 0;
    if (!Card().CheckDevice()) return 0;
    ReadKeyState2(keyState);
    return (keyState & 0x1) != 0 ? 1 : 0;
}

// Returns 1 even when the machine has no such read or the read fails. The caller must therefore
// set value beforehand, as ConnectStep does.
int CPicPrint::ReadKeyState2(uint8_t& value) {
    CPrintParam param;
    if (KeyStateVariant(param.GetParamByIndex(K_MachineFactorySetting))) Card().ReadKeyState2(value);
    return 1;
}

int CPicPrint::GetKeyDown(uint8_t& key) {
    CPrintParam param;
    if (!KeyReadVariant(param.GetParamByIndex(K_MachineFactorySetting))) return 0;
    return Card().ReadKey(key);
}

// Measures the carriage way, derives the step scale and hands both to the record, this object and
// the engine. Unlike the neighbouring methods it returns 0 for success and 10000 for a measurement
// that is too short.
int CPicPrint::TestPrinterLength() {
    int pulses = 0;
    int steps = 0;
    const int length = EnsureEngine().MeasureCarriage(&pulses, &steps);
    // Checked before anything is stored, so a failed run leaves the old length and scale in force.
    // It also keeps units from being zero in the division below.
    if (pulses < 10000 || steps < 10000) return 10000;
    // The length is the encoder's, in carriage units already; the steps a unit are the board's steps
    // over the units the encoder counted on the same move.
    const double units = static_cast<double>(pulses) / Card().PulsesPerUnit();
    // With 72000 pulses at 2 pulses a unit the encoder saw 36000 units; 90000 board steps over the
    // same way give a scale of 2.5.
    const float scale = static_cast<float>(steps / units);
    CPrintParam param;
    param.Set_step_to_mulse(scale);
    param.SetParamByIndex(K_MachineTotalSteps, length);
    param.SaveConfig();
    // The record's own rounding of the value (it keeps four decimals) is what every later load sees.
    const float stored = param.Get_step_to_mulse();
    const int side = param.GetParamByIndex(K_ClearPrintHeadDirection);
    // Side 0 cleans at the far end, so its position moves with the measured length; side 1 cleans
    // at zero. Other settings leave the position as it was.
    if (side == 0) cleanSidePosition_ = length;
    if (side == 1) cleanSidePosition_ = 0;
    machineLength_ = length;
    stepToMulse_ = stored;
    EnsureEngine().SetMachineTotalSteps(length);
    EnsureEngine().SetStepScale(stored);
    return 0;
}

// The result is the length read back from the record, not a success code.
int CPicPrint::SetPrinterLength(int steps) {
    CPrintParam param;
    param.SetParamByIndex(K_MachineTotalSteps, steps);
    param.SaveConfig();
    machineLength_ = steps;
    EnsureEngine().SetMachineTotalSteps(steps);
    return param.GetParamByIndex(K_MachineTotalSteps);
}

// The change is relative: each call adds to what earlier calls left, and a negative value takes
// away. With a multiplier of 4, a change of 3 adds 12 to both the adjustment and its pending
// change.
int CPicPrint::SetPrintHorzAddParam(int a) {
    const int add =
        static_cast<int>(std::clamp<int64_t>(int64_t{a} * xMultiplier_.load(), INT32_MIN, INT32_MAX));
    horzAdjust_ += add;
    horzAdjustChange_ += add;
    return 1;
}

int CPicPrint::SetFeedScale(double scale) {
    return Card().SetStepsPerDegree(scale) ? 1 : 0;
}

int CPicPrint::SetEncoderScale(double scale) {
    return Card().SetCountsPerTurn(scale) ? 1 : 0;
}

int CPicPrint::SetEncoderCorrection(int on) {
    return Card().SetFeedCorrection(on);
}

// ---------------------------------------------------------------- one-line board methods

int CPicPrint::GetEncoderCount(int32_t& count) {
    return Card().ReadPulseCount(count);
}

int CPicPrint::GetEncoderPosition(int32_t& units) {
    return Card().ReadEncoderPosition(units);
}

int CPicPrint::GetStepsCount(int32_t& count) {
    return Card().ReadStepCount(count);
}

int CPicPrint::ReadBoardSwitches(uint8_t& value) {
    return Card().ReadSwitches(value);
}

int CPicPrint::GetSwitchBit0(int& value) {
    return Card().ReadSwitchBit0(value);
}

int CPicPrint::GetBoardMachineLength(int& value) {
    return Card().ReadMachineLength(value);
}

int CPicPrint::GetBoardPicBeginPicEndChange(int& value) {
    return Card().ReadPictureChange(value);
}

int CPicPrint::GetBoardMachineVersion(int& value) {
    return Card().ReadMachineVersion(value);
}

int CPicPrint::GetEpsonCoverDown(int& value) {
    return Card().ReadCoverDown(value);
}

int CPicPrint::GetEpsonPushPaperDown(int& value) {
    return Card().ReadPushPaperLever(value);
}

int CPicPrint::GetEpsonBeforePaperDown(int& value) {
    return Card().ReadFrontPaperSensor(value);
}

int CPicPrint::GetEpsonAfterPaperDown(int& value) {
    return Card().ReadBackPaperSensor(value);
}

int CPicPrint::GetVertCount1(int32_t& count) {
    return Card().ReadVertCount1(count);
}

int CPicPrint::GetVertCount2(int32_t& count) {
    return Card().ReadVertCount2(count);
}

int CPicPrint::SetOutputBit10() {
    return Card().SetOutput10();
}

int CPicPrint::SetOutputBit20() {
    return Card().SetOutput20();
}

int CPicPrint::SetKnife(int on) {
    return CardKnife(on);
}

// The cast keeps the low eight bits, so 258 goes out as 2, the same code as SetPumpMode2.
// SetFanPower clamps instead.
int CPicPrint::SetPumpCode(int code) {
    return Card().WritePump(static_cast<uint8_t>(code));
}

int CPicPrint::SetPumpMode2() {
    return Card().WritePump(2);
}

int CPicPrint::SetPumpMode3() {
    return Card().WritePump(3);
}

int CPicPrint::SetHeaterTemps(int front, int middle, int back) {
    return Card().SetTemperatures(front, middle, back);
}

// The array needs room for six values: the set points in 0 to 2, the measured temperatures in 3 to
// 5. A null pointer is allowed and leaves just the result of the read.
int CPicPrint::GetHeaterTemps(int* values) {
    HeaterTemperatures temps{};
    const int result = Card().GetTemperatures(temps);
    if (values) {
        for (int i = 0; i < 3; ++i) {
            values[i] = temps.setPoint[i];
            values[3 + i] = temps.measured[i];
        }
    }
    return result;
}

// Clamped before the cast, since a plain cast would wrap: 256 would become 0 and stop the fan
// instead of running it at 255.
int CPicPrint::SetFanPower(int level) {
    return Card().SetFanLevel(static_cast<uint8_t>(std::clamp(level, 0, 255)));
}

int CPicPrint::SetPanelText(const char* text, int pause) {
    return Card().ShowPanelText(text, pause);
}

int CPicPrint::SaveConfigToBoard(int address, uint32_t value) {
    return Card().MemWrite(address, value);
}

// Despite the name, the data travels from the board's memory to the caller; SaveConfigToBoard is
// the writing side.
int CPicPrint::LoadConfigToBoard(int address, uint32_t& value) {
    return Card().MemRead(address, value);
}

// This and the three block methods after it refuse a null block with 0 before the board is
// touched.
int CPicPrint::GetUsbBasicParam(uint8_t* block) {
    return block ? Card().ReadBasicParam(block) : 0;
}

int CPicPrint::SetUsbBasicParam(const uint8_t* block) {
    return block ? Card().WriteBasicParam(block) : 0;
}

int CPicPrint::GetUsbBasicParamSeiko(uint8_t* block) {
    return block ? Card().ReadBasicParamSeiko(block) : 0;
}

int CPicPrint::SetUsbBasicParamSeiko(const uint8_t* block) {
    return block ? Card().WriteBasicParamSeiko(block) : 0;
}

// Waits even when nothing was sent, so a move already under way is waited for too. The result is
// that of the move; the wait's is dropped.
int CPicPrint::MoveCarriage(int direction, int speed, int steps) {
    const int result = CardMoveCarriage(direction, speed, steps);
    CardWait();
    return result;
}

// Goes past CardMoveCarriage to a different board move, so it must repeat the check for lengths
// the board would misread. It does not wait; the caller needs WaitCarriageStop.
int CPicPrint::ProtectHeadMove(int direction, int speed, int steps) {
    if (steps <= 0) return 1;
    return Card().MoveMotorScaled(direction ? 1 : 0, speed, steps);
}

int CPicPrint::MoveMediaMotor(int direction, int speed, int steps) {
    return CardMoveMedia(direction, speed, steps);
}

// The sign of the distance picks the direction and its magnitude the steps: from 2000 to a target
// of 800 it sends direction 0 and 1200 steps. At the target nothing is sent and 1 is returned.
int CPicPrint::MoveMotorToClear2Pos() {
    const int64_t distance = int64_t{EnsureEngine().CleanPositionB()} - EnsureEngine().Position();
    const int result = CardMoveCarriage(distance > 0 ? 1 : 0, 5, std::llabs(distance));
    CardWait();
    return result;
}

int CPicPrint::WaitCarriageStop() {
    return CardWait();
}

int CPicPrint::WaitMediaStop() {
    return CardWaitMedia();
}

int CPicPrint::IsCarriageBusy() {
    return Card().IsMotorBusy();
}

// This is the board's own accumulator; the moves above reckon from the engine's Position()
// instead.
int CPicPrint::GetCarriagePosition() {
    return CardAccumulator();
}

// The carriage is reset and homed before the media zero is taken, and the flash frequency and head
// parameters are loaded last. The results of the single steps are not looked at: the method
// returns 1.
int CPicPrint::ResetMotorsToZero(int resetClean, int index) {
    CTransDataInfo& engine = EnsureEngine();
    if (resetClean != 0) RunMaintain(MaintainCounterReset);
    engine.ResetCarriage(index);
    platform::SleepMs(100);
    CPrintParam param;
    Card().HomeCarriage(param.GetParamByIndex(K_horz_motor_to_zero_speed));
    ResetVertMotorToZero();
    engine.SetFlashFreqNormal(param.GetParamByIndex(K_flash_freq_normal));
    ApplyHeadParam();
    return 1;
}

int CPicPrint::ResetVertMotorToZero() {
    // The media axis has no home stop: where the media stands becomes its zero, so every vertical
    // position the job reads is counted from here.
    return Card().ResetVertCounters();
}

int CPicPrint::SetStepMotorAddStep(int steps) {
    EnsureEngine().SetAddedMediaSteps(steps);
    return 1;
}

int CPicPrint::SetPrintVertAddParam(int change) {
    EnsureEngine().SetVertAdjustChange(change);
    return 1;
}

int CPicPrint::ApplyHeadParam() {
    return Card().LoadSprayParam();
}

// Sends no pressure value; what it runs is the board's temperature check.
int CPicPrint::SetPrintHeadPressure_126() {
    return Card().CheckTemperatures();
}

int CPicPrint::TestPumpWork() {
    platform::SleepMs(1000);
    return 1;
}

int CPicPrint::TestCleanWork() {
    platform::SleepMs(1000);
    return 1;
}

// A caller that does not want the code may pass null; the engine then writes to the local.
int CPicPrint::TestHorzMotorMove(int* code) {
    int local = 0;
    return EnsureEngine().TestCarriage(code ? code : &local);
}

int CPicPrint::GetPrinterType() const {
    CPrintParam param;
    return param.GetParamByIndex(K_Printer_type);
}

int CPicPrint::GetPrinterLength() const {
    CPrintParam param;
    return param.GetParamByIndex(K_MachineTotalSteps);
}

int CPicPrint::IsConnected() {
    return Card().IsConnected();
}

int CPicPrint::GetInkState(int& state) {
    state = 0;
    return 1;
}

// When the counter cannot be read, both the stored start and the caller's position keep their old
// values.
int CPicPrint::SetBeginPrintPos(int32_t& position) {
    int32_t count = 0;
    if (!Card().ReadVertCount1(count)) return 0;
    beginPrintPos_ = count;
    position = count;
    return 1;
}

}  // namespace nexlio
