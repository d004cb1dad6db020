// CCardControl: the board command layer of the print-pass engine and the job controller. It holds the
// card object and adds the motion logic: carriage moves with speed scaling, the wait for a move's end
// with the feed correction (vertical counters) and the carriage correction (encoder), carriage homing,
// the feed run, the spray block from the profile, the printhead temperature check and the redundant
// basic-parameter block in board memory. Everything else forwards to the card object or the access layer.
//
// Lock order: this object's lock, then the card object's, then the access layer's. The lock is
// re-entrant: the corrections move the carriage and the media while it is held, and homing waits inside.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "nexlio/core/basic_param_block.h"
#include "nexlio/core/board_access.h"
#include "nexlio/core/spray_param.h"
#include "nexlio/core/usb_card_lib.h"
#include "platform/sync.h"

namespace nexlio {

class CCardControl {
  public:
    // A motor wait that outlasts its bound counts as a lost device. The bound fits the move waited for:
    // the time the board takes for it (its speed-up blocks and speed code) times a margin, counted from
    // its start (BoardAccess::MotorWaitLimitMs), and never less than this floor from the wait's
    // start, which the short moves get (the engine gives its pass moves the floor's bound too).
    static constexpr int64_t kMotorWaitLimitMs = 100000;
    // The runs that end only at a stop (the homing run, the feed run, 0x7FFFFFF steps) may run long: a
    // slow homing over the whole travel takes more than 100 s.
    static constexpr int64_t kRunWaitLimitMs = BoardAccess::kLongestMoveMs;
    // Pulse-counter reads 1 ms apart that disagree: the first count raises the encoder's message (once;
    // shown when the lock is left), the second (about 17 minutes) ends the wait, failing the move but
    // keeping the device, which still answers.
    static constexpr int kPulseDisagreementMessageAt = 100000;
    static constexpr int kPulseDisagreementLimit = 1000000;
    static constexpr int kCarriageCorrectionMoves = 4;
    static constexpr int kFeedCorrectionRepeats = 32;
    static constexpr int kCarriageToleranceScaled = 180;  // after a scaled tracked move
    static constexpr int kCarriageTolerance = 30;
    static constexpr uint32_t kRunSteps = 0x7FFFFFF;  // a move that ends only at a stop (home, or never)
    static constexpr int kHomeStepOff = 100;

    // Opens the device (through `access`) when none is open.
    explicit CCardControl(BoardAccess& access = BoardAccess::Process());
    virtual ~CCardControl();
    CCardControl(const CCardControl&) = delete;
    CCardControl& operator=(const CCardControl&) = delete;

    CUSBCardLib& Card() { return card_; }

    // --- Motion.
    // Carriage moves under this object's lock, the speed scaled to trunc(stepsPerUnit x speed / 4 + 0.5)
    // while steps per unit is positive. Results as the card object's moves.
    int MoveMotorScaled(int direction, int speed, int distance);               // untracked, by distance
    int MoveMotorScaledTracked(int direction, int speed, int units);           // tracked, unscaled units
    int MoveMotorScaledTrackedScaled(int direction, int speed, int distance);  // tracked, by distance
    // Waits for the media (media set) or the carriage to stand; after a carriage wait runs the feed
    // correction (when switched on), reads the position from the encoder and, with `correct`, corrects
    // the carriage toward the accumulator. 1; 0 when the device was lost meanwhile (a request failed, or
    // a wait outlasted its limit) or when the encoder never settled (the device stays open).
    int WaitMotorAndCorrect(int ignored, int media, int correct);
    // The same wait after a run that ends only at a stop, with the runs' bound.
    int WaitRunAndCorrect(int media, int correct);
    // Steps off the home sensor while it reads set (at most the machine length), then runs home and
    // waits; a homing that ends well takes up the carriage corrections again. 1; 0 when the device was
    // lost or the sensor stayed set over the whole machine length.
    int HomeCarriage(int speed);
    // Starts the media forward for kRunSteps and makes the correcting carriage wait. 1; 0 when the
    // device was lost.
    int RunFeed(int speed);
    // Direction 1 feeds forward. 1, or 0 when the request failed (the device is then lost).
    int MoveMedia(int direction, int speed, uint32_t steps);
    int IsMotorBusy() { return card_.IsMotorBusy(); }
    int IsMediaBusy() { return card_.IsMediaBusy(); }
    // Out = 0 first, then the card object's read.
    int ReadPulseCount(int32_t& count);
    // The carriage position the encoder reads, in the units the carriage moves by (the pulse count over
    // the head type's pulses a unit). Out = 0 first; the result of the read.
    int ReadEncoderPosition(int32_t& units);
    int ReadStepCount(int32_t& count);
    int ResetCounter1();  // also clears the carriage correction difference
    int ResetCounter2();
    int GetAccumulator() const { return card_.GetAccumulator(); }
    void SetAccumulator(int value) { card_.SetAccumulator(value); }
    int GetCurrentPosition() const { return card_.GetCurrentPosition(); }  // from the last encoder read
    int GetCorrectionDifference() const { return correctionDifference_.load(); }
    // The carriage correction moves made since construction.
    int64_t CorrectionMoves() const { return correctionMoves_.load(); }
    // Encoder pulses a carriage unit, by the head type: 8 for types 13 and 22 to 27, else 4.
    int PulsesPerUnit() const;
    // False once a correction showed that the encoder counts in other units than the record says: the
    // corrections are then left out until the next homing (HomeCarriage, which every job's begin runs, or
    // a counter reset) or new steps per unit or head type.
    bool CarriageCorrectionOn() const { return !correctionOff_.load(); }
    int SetMotorCtrl22() { return card_.SetMotorCtrl22(); }

    // --- Motion settings.
    int SetStepsPerUnit(float stepsPerUnit);
    int SetSpeedUpSteps(int steps) { return card_.Access().SetSpeedUpSteps(steps); }
    int SetHeadType(int headType);
    int SetOffsetA(int offset);
    int SetOffsetB(int offset) { return card_.SetOffsetB(offset); }
    int SetResolutionType(int type) { return card_.SetResolutionType(type); }
    int SetResolutionValue(int value) { return card_.SetResolutionValue(value); }
    // The carriage's travel in move units (the record's MachineTotalSteps); bounds the homing step-off.
    void SetMachineLength(int units);
    // The floor of every motor wait inside WaitMotorAndCorrect; values below 1 ms restore
    // kMotorWaitLimitMs.
    void SetMotorWaitLimitMs(int64_t limitMs);
    // Disagreeing encoder reads after which a wait gives up; values below 1 restore kPulseDisagreementLimit.
    void SetPulseDisagreementLimit(int64_t reads);

    // --- Feed correction.
    // Stores the switch and takes both vertical counters as the baselines. Returns 1.
    int SetFeedCorrection(int on);
    // Restarts both vertical counters from where the media stands (output 0x20, which the board clears
    // itself) and takes the baselines again, so a correction in progress does not see the jump.
    int ResetVertCounters();
    // Encoder counts of BoardRegVertCount2 per turn (360.0) and BoardRegVertCount1 steps per degree (1.0).
    // 0 for zero or a value that is not finite: the value is kept.
    int SetCountsPerTurn(double counts);
    int SetStepsPerDegree(double steps);
    double GetFeedResidual() const { return feedResidual_.load(); }  // degrees
    double GetFeedTotal() const { return feedTotal_.load(); }        // degrees commanded so far

    // --- Pass transfer.
    int PassBegin();      // output bit 0x01, then the card object's pass begin; 0 when either failed
    int ResetTransfer();  // the card object's reset; returns 0
    int WritePassData(uint8_t* data, size_t length);
    int WaitTransferReady() { return card_.WaitTransferReady(); }
    int SetPassStart(int position);
    int SetPassEnd(int position);
    int GetPassStart() const { return passStart_.load(); }
    int GetPassEnd() const { return passEnd_.load(); }
    int WritePosPairA(int start, int end) { return card_.WritePosPairA(start, end); }
    int WritePosPairB(int start, int end) { return card_.WritePosPairB(start, end); }
    int SetPrintMode(int mode) { return Access().UsbSetPrintMode(Handle(), mode); }
    int SetPassMode(int mode, int sendZero) { return Access().UsbSetPassMode(Handle(), sendZero ? 0 : mode); }
    int SwitchTransferBit(int on) { return Access().UsbSwitchTransfer(Handle(), on); }

    // --- Device.
    int CheckDevice() { return card_.CheckDevice(); }
    int IsConnected() const { return card_.IsConnected(); }
    // Four empty board operations, 1 ms apart after the first two.
    int EmptySequence();

    // --- Heads and heaters.
    // Builds the spray block from the profile (platform::Profile::Load(), section "SparyParam File"),
    // sends it with the head-parameter write and reads it back: 1 when the read-back agrees. 0 without
    // a device.
    int LoadSprayParam();
    // Converts the 12 head readings through the temperature table, sends them and reads them back: 1 when
    // the read-back agrees. 0 without a device.
    int CheckTemperatures();
    int ReadHeadTemperature(int& value);  // empty: value 0, result 1
    int SetTemperatures(int front, int middle, int back) {
        return Access().UsbSetTemperatures(Handle(), front, middle, back);
    }
    int GetTemperatures(HeaterTemperatures& out) { return Access().UsbGetTemperatures(Handle(), out); }
    int SetFanLevel(uint8_t level) { return Access().UsbSetFanLevel(Handle(), level); }

    // --- Board memory.
    // The basic-parameter block: kBasicParamBytes (or kBasicParamSeikoBytes) bytes, five copies.
    int ReadBasicParam(uint8_t* block) { return ReadBasicParamCopies(block, kBasicParamBytes); }
    int WriteBasicParam(const uint8_t* block) { return WriteBasicParamCopies(block, kBasicParamBytes); }
    int ReadBasicParamSeiko(uint8_t* block) { return ReadBasicParamCopies(block, kBasicParamSeikoBytes); }
    int WriteBasicParamSeiko(const uint8_t* block) {
        return WriteBasicParamCopies(block, kBasicParamSeikoBytes);
    }
    // One 32-bit word at a byte address; 0 for an address whose word lies past 0xFFFF.
    int MemWrite(int address, uint32_t value);
    int MemRead(int address, uint32_t& value);

    // --- Outputs, pumps, cutter.
    int SetOutput10() { return Access().UsbSetOutputBits(Handle(), kOutputSwitch10); }
    int SetOutput20() { return Access().UsbSetOutputBits(Handle(), kOutput20); }
    int SwitchOutput08(int on) { return Access().UsbSwitchOutput(Handle(), kOutputSwitch08, on); }
    int SwitchOutput10(int on) { return Access().UsbSwitchOutput(Handle(), kOutputSwitch10, on); }
    int WritePump(uint8_t code) {
        return Access().UsbWritePump(Handle(), code);
    }  // 0x11, 0x22, 0x33, 0x00, 0-3
    int SetPumpLowPair(int flag) { return Access().UsbSetPumpLowPair(Handle(), flag); }
    int ClearPumpLowPair() { return Access().UsbClearPumpLowPair(Handle()); }
    int SetPumpHighPair(int flag) { return Access().UsbSetPumpHighPair(Handle(), flag); }
    int WriteCutFlags(int first, int second, int third, int fourth) {
        return Access().UsbWriteCutFlags(Handle(), first, second, third, fourth);
    }
    int WriteCutMove(int xSpeedUp, uint32_t xSteps, int xSpeed, int ySpeedUp, uint32_t ySteps, int ySpeed,
                     int knifeDown, int xDirection, int yDirection) {
        return Access().UsbWriteCutMove(Handle(), xSpeedUp, xSteps, xSpeed, ySpeedUp, ySteps, ySpeed,
                                        knifeDown, xDirection, yDirection);
    }
    int SetCutEnable(int on) { return Access().UsbSetCutEnable(Handle(), on); }
    int PulseCutStop() { return Access().UsbPulseCutStop(Handle()); }
    int SetCutRun(int run) { return Access().UsbSetCutRun(Handle(), run); }
    int IsCutBusy() { return Access().UsbIsCutBusy(Handle()); }
    int IsCutBufferFull() { return Access().UsbIsCutBufferFull(Handle()); }
    int ReadCutCtrl(uint8_t& value) { return Access().UsbReadCutCtrl(Handle(), value); }

    // --- Inputs and panel.
    int ShowPanelText(const char* text, int pause) { return card_.ShowPanelText(text, pause); }
    int ReadStatusFlag10() { return card_.ReadStatusFlag(kStatusFlag10); }
    int ReadStatusFlag20() { return card_.ReadStatusFlag(kStatusFlag20); }
    int ReadKey(uint8_t& key) { return card_.ReadKey(key); }  // reads and clears; 0 without a device
    int ReadSwitches(uint8_t& value) { return card_.ReadSwitches(value); }
    int ReadKeyState2(uint8_t& value) { return card_.ReadKeyState2(value); }
    int ReadSwitchBit0(int& value) { return card_.ReadSwitchBit0(value); }
    int ReadMachineLength(int& value) { return Access().UsbReadMachineLength(Handle(), value); }
    int ReadPictureChange(int& value) { return Access().UsbReadPictureChange(Handle(), value); }
    int ReadMachineVersion(int& value) { return Access().UsbReadMachineVersion(Handle(), value); }
    int ReadCoverDown(int& value) { return Access().UsbReadCoverDown(Handle(), value); }
    int ReadPushPaperLever(int& value) { return Access().UsbReadPushPaperLever(Handle(), value); }
    int ReadFrontPaperSensor(int& present) { return Access().UsbReadFrontPaperSensor(Handle(), present); }
    int ReadBackPaperSensor(int& present) { return Access().UsbReadBackPaperSensor(Handle(), present); }
    int ReadVertCount1(int32_t& count) { return Access().UsbReadVertCount1(Handle(), count); }
    int ReadVertCount2(int32_t& count) { return Access().UsbReadVertCount2(Handle(), count); }

  private:
    class Held;
    enum class Motor { Carriage, Media };

    BoardAccess& Access() { return card_.Access(); }
    DeviceHandle& Handle() { return card_.Handle(); }

    int WaitLocked(int media, int correct, int64_t limitMs = -1);
    // The bound of the runs that end only at a stop.
    int64_t RunWaitLimitMs() const;
    // False when the device was lost (or counts as lost) during the wait.
    // Polls until the motor stands; a limit below 0 is the motor wait limit in force.
    bool WaitWhileBusy(Motor motor, int64_t limitMs = -1);
    bool CorrectFeed();
    bool CorrectCarriage(int position);
    // Ends the carriage corrections with a line on standard error (see CarriageCorrectionOn).
    void GiveUpCorrection(const std::string& why);
    // Reads the pulse counter until two reads 1 ms apart agree. `correcting` picks the message of an
    // encoder that does not settle. False when the device was lost or the encoder never settled.
    bool ReadPulsesSettled(int32_t& pulses, bool correcting);
    int PositionOfPulses(int32_t pulses) const;
    int ScaledSpeed(int speed) const;
    void Note(std::string text);  // shown once the lock is left

    int ReadBasicParamCopies(uint8_t* block, size_t copyBytes);
    int WriteBasicParamCopies(const uint8_t* block, size_t copyBytes);
    // The head-parameter and block-memory transfers: empty operations on this board, so a read leaves
    // the caller's buffer as it was.
    int WriteHeadParams(const int32_t* values, int count) { return ReturnTrue(values, count); }
    int ReadHeadParams(int32_t* values, int count) { return ReturnTrue(values, count); }
    int WriteBlockMemory(uint16_t address, const uint8_t* data, size_t length) {
        return ReturnTrue(address, data, length);
    }
    int ReadBlockMemory(uint16_t address, uint8_t* data, size_t length) {
        return ReturnTrue(address, data, length);
    }

    CUSBCardLib card_;
    std::atomic<float> stepsPerUnit_{4.0f};
    std::atomic<int> correctionDifference_{0};
    std::atomic<bool> correctionOff_{false};
    std::atomic<int64_t> correctionMoves_{0};
    std::atomic<int> headType_{0};
    std::atomic<int> offsetA_{0};
    std::atomic<int> feedCorrection_{0};
    std::atomic<int32_t> baselineA_{0};
    std::atomic<int32_t> baselineB_{0};
    std::atomic<double> countsPerTurn_{360.0};
    std::atomic<double> feedResidual_{0.0};
    std::atomic<double> stepsPerDegree_{1.0};
    std::atomic<double> feedTotal_{0.0};
    std::atomic<int> passStart_{0};
    std::atomic<int> passEnd_{0};
    std::atomic<int> machineLength_;
    std::atomic<int64_t> motorWaitLimitMs_{kMotorWaitLimitMs};
    std::atomic<int64_t> pulseDisagreementLimit_{kPulseDisagreementLimit};

    platform::RecursiveLock lock_;
    int lockDepth_ = 0;               // guarded by lock_
    std::vector<std::string> notes_;  // guarded by lock_
};

}  // namespace nexlio
