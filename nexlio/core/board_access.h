// The board access layer: each board operation as the driver requests that carry it. Every function
// takes the caller's device handle, returns 1 for done and 0 for failed, and closes the device and
// clears the handle when a request fails.
//
// Offline rule: unless marked "always", a register function returns 1 without a request while the board
// kind is not 1 (no board seen yet, or a board of another kind); values it would read are then 0, so
// status and ready reads report idle and ready. Once a kind-1 board was seen and lost, the handle is 0
// and the functions fail.
#pragma once

#include <atomic>
#include <cstdint>

#include "nexlio/core/board_link.h"
#include "platform/sync.h"
#include "platform/usb_driver.h"

namespace nexlio {

// The caller's device handle: 0 = no device. Shared by threads, cleared by whichever fails a request.
using DeviceHandle = std::atomic<platform::usb::Handle>;

struct HeaterTemperatures {
    int measured[3] = {};  // front, middle, back
    int setPoint[3] = {};
};

// The time the board takes for a move block, from the rates it runs its speed codes at: 1000 steps a
// second per unit of the code (a code of 0 runs as 1), and no slower than code 1 over the speed-up
// blocks, where it starts. Counting the whole speed-up at code 1 makes this an upper bound.
inline constexpr double kBoardStepsPerSecondPerCode = 1000.0;
int64_t MoveBlockMs(const MotorMoveBlock& block);

// The motors of UsbMotorRun.
inline constexpr int kMediaMotor = 0;
inline constexpr int kCarriageMotor = 1;

// The last move started on a motor: when (the clock's time) and how long it runs (MoveBlockMs).
struct MotorRunInfo {
    int64_t startMs = 0;
    int64_t expectedMs = 0;
    uint64_t number = 0;  // counts the motor's moves, so that one can be told from the next
};

// The one body of the board operations that move no data and report success, whatever they are given.
template <typename... Ignored>
int ReturnTrue(const Ignored&...) {
    return 1;
}

class BoardAccess {
  public:
    // The longest wait for the board's transfer-ready before the device counts as lost.
    static constexpr int64_t kTransferReadyTimeoutMs = 30000;
    static constexpr int64_t kPanelPauseMs = 300;
    // A motor wait's bound fits the move: its time at the board's rates times this margin.
    static constexpr int64_t kMotorWaitMargin = 2;
    // No move of the machine runs longer than this, not even a run that ends only at a stop.
    static constexpr int64_t kLongestMoveMs = 60LL * 60 * 1000;

    BoardAccess() = default;
    BoardAccess(const BoardAccess&) = delete;
    BoardAccess& operator=(const BoardAccess&) = delete;

    // The library's one access layer.
    static BoardAccess& Process();

    // --- Core.
    // The request lock, held around every vendor request and around each read-modify-write.
    void UsbLock() { usbLock_.lock(); }
    void UsbUnlock() { usbLock_.unlock(); }
    int UsbVendorRequest(DeviceHandle& handle, uint8_t request, uint16_t value, UsbDirection direction,
                         uint8_t* buffer, uint32_t length);
    int UsbCloseDevice(DeviceHandle& handle);
    // Opens the first of "EZUSB-0" to "EZUSB-3" that answers and reads its board id; 0 when none
    // answered or the id read failed. Clears the panel text cache.
    platform::usb::Handle UsbOpenDevice();
    int UsbReadBoardId(DeviceHandle& handle, uint8_t& subId, uint8_t& kind);
    int UsbPassBegin(DeviceHandle& handle);
    int UsbResetTransfer(DeviceHandle& handle);
    // The address of the driver's pass-data window (platform::usb::kTransferWindowBytes), null when
    // the driver has none to give or the request failed. `hold`, when given, keeps the window in memory
    // for the copy into it, whoever closes the device meanwhile.
    uint8_t* UsbGetTransferBuffer(DeviceHandle& handle, platform::usb::DeviceHold* hold = nullptr);
    int UsbMemWrite(DeviceHandle& handle, uint16_t address, uint32_t length, const uint8_t* data);  // always
    int UsbMemRead(DeviceHandle& handle, uint16_t address, uint32_t length, uint8_t* data);         // always
    // Motor 1 carriage, 0 media feed; direction non-zero sets the motor's direction bit.
    int UsbMotorRun(DeviceHandle& handle, int motor, int speed, uint32_t steps, int direction);
    // The last move UsbMotorRun started on the motor (1 carriage, 0 media); zeros before the first.
    MotorRunInfo LastRun(int motor) const;
    // How long a wait for the motor that starts now may last: `floorMs`, or what is left of the last
    // move's own bound (kMotorWaitMargin times its time, at most kLongestMoveMs, from its start) when that
    // is longer.
    int64_t MotorWaitLimitMs(int motor, int64_t floorMs) const;
    // A wait saw the motor stand after move `number`: unless another move has started since, that move
    // bounds no later wait (a homing run's hour would otherwise bound the next wait that starts none).
    void NoteRunEnded(int motor, uint64_t number);
    // Sends the 32-byte text unless it is the one the display last received whole; with `pause` waits
    // kPanelPauseMs after each half. Each half's request holds `requestLock` when one is given, the
    // pauses do not. Callers keep the halves of one text together: they send one text at a time.
    int UsbSetPanelText(DeviceHandle& handle, const char* text, int pause,
                        platform::RecursiveLock* requestLock = nullptr);
    int UsbSetTemperatures(DeviceHandle& handle, int front, int middle, int back);
    int UsbGetTemperatures(DeviceHandle& handle, HeaterTemperatures& out);
    // Polls BoardRegTransferReady (1 ms apart, at most kTransferReadyTimeoutMs; a time-out closes the
    // device), then writes 1 to BoardRegTransfer.
    int UsbWaitTransferReady(DeviceHandle& handle);
    int SetRampStepsPerUnit(float factor);
    int SetSpeedUpSteps(int steps);

    uint8_t BoardKind() const { return kind_.load(); }
    uint8_t BoardSubId() const { return subId_.load(); }

    // --- Registers.
    int UsbSetMotorCtrl22(DeviceHandle& handle);
    int UsbIsCarriageBusy(DeviceHandle& handle);  // 1 busy; 0 idle or failed
    int UsbIsMediaBusy(DeviceHandle& handle);
    // `mask` is kStatusFlag10 or kStatusFlag20: flag = 1 or 0; result 1 when set, 0 when clear or failed.
    int UsbReadStatusFlag(DeviceHandle& handle, uint8_t mask, int& flag);
    int UsbReadStatus(DeviceHandle& handle);  // the connection check
    int UsbSetOutputBits(DeviceHandle& handle, uint8_t bits);
    int UsbSwitchOutput(DeviceHandle& handle, uint8_t bit, int on);  // kOutputSwitch08 or kOutputSwitch10
    int UsbReadPulseCount(DeviceHandle& handle, int32_t& count);
    int UsbReadStepCount(DeviceHandle& handle, int32_t& count);
    int UsbWritePassStart(DeviceHandle& handle, int32_t position);
    int UsbWritePassEnd(DeviceHandle& handle, int32_t position);
    int UsbSwitchTransfer(DeviceHandle& handle, int on);  // bit 0x02 of BoardRegTransfer; always
    int UsbReadFrontPaperSensor(DeviceHandle& handle, int& present);
    int UsbReadBackPaperSensor(DeviceHandle& handle, int& present);
    int UsbWritePump(DeviceHandle& handle, uint8_t code);    // 0x11, 0x22, 0x33, 0x00, 0, 1, 2, 3
    int UsbSetPumpLowPair(DeviceHandle& handle, int flag);   // flag: bit 1 else bit 0; always
    int UsbClearPumpLowPair(DeviceHandle& handle);           // always
    int UsbSetPumpHighPair(DeviceHandle& handle, int flag);  // flag: bit 3 else bit 2; always
    // Mode 1..3 (others: 3) as one bit of bits 2-4, then read back. 0 without a request when the board
    // kind is not 1.
    int UsbSetPrintMode(DeviceHandle& handle, int mode);
    int UsbSetPassMode(DeviceHandle& handle, int mode);  // 0: bits 0-1 clear; 1: bit 0; other: bit 1
    int UsbReadSwitches(DeviceHandle& handle, uint8_t& value);
    int UsbReadSwitchBit0(DeviceHandle& handle, int& value);
    int UsbReadMachineLength(DeviceHandle& handle, int& value);   // bits 2-3
    int UsbReadPictureChange(DeviceHandle& handle, int& value);   // bit 4
    int UsbReadMachineVersion(DeviceHandle& handle, int& value);  // bits 5-7
    int UsbReadCoverDown(DeviceHandle& handle, int& value);       // bit 1 clear
    int UsbReadPushPaperLever(DeviceHandle& handle, int& value);  // bit 2
    int UsbReadKeyState2(DeviceHandle& handle, uint8_t& value);
    int UsbSetFanLevel(DeviceHandle& handle, uint8_t level);
    int UsbReadVertCount1(DeviceHandle& handle, int32_t& count);
    int UsbReadVertCount2(DeviceHandle& handle, int32_t& count);
    int UsbWritePosPairA(DeviceHandle& handle, int32_t start, int32_t end);
    int UsbWritePosPairB(DeviceHandle& handle, int32_t start, int32_t end);
    int UsbWriteCutFlags(DeviceHandle& handle, int first, int second, int third, int fourth);
    int UsbWriteCutMove(DeviceHandle& handle, int xSpeedUp, uint32_t xSteps, int xSpeed, int ySpeedUp,
                        uint32_t ySteps, int ySpeed, int knifeDown, int xDirection,
                        int yDirection);                       // always
    int UsbSetCutEnable(DeviceHandle& handle, int on);         // always
    int UsbPulseCutStop(DeviceHandle& handle);                 // always
    int UsbSetCutRun(DeviceHandle& handle, int run);           // always
    int UsbIsCutBusy(DeviceHandle& handle);                    // always; 0 when the read failed
    int UsbIsCutBufferFull(DeviceHandle& handle);              // always; 0 when the read failed
    int UsbReadCutCtrl(DeviceHandle& handle, uint8_t& value);  // always; 1 / 0, so a failure is told apart
    int UsbReadKey(DeviceHandle& handle, uint8_t& key);
    int UsbClearKey(DeviceHandle& handle);
    int UsbWritePanelText1(DeviceHandle& handle, const char* text16);
    int UsbWritePanelText2(DeviceHandle& handle, const char* text16);

  private:
    bool KindOne() const { return kind_.load() == kBoardKindRegisters; }
    int Register(DeviceHandle& handle, uint16_t reg, UsbDirection direction, uint8_t* data, uint32_t length);
    int ReadByte(DeviceHandle& handle, uint16_t reg, uint8_t& value, bool always = false);
    int WriteByte(DeviceHandle& handle, uint16_t reg, uint8_t value, bool always = false);
    int ReadWord(DeviceHandle& handle, uint16_t reg, int32_t& value);
    int WriteWord(DeviceHandle& handle, uint16_t reg, int32_t value);
    int ReadBit(DeviceHandle& handle, uint16_t reg, uint8_t mask, int& value, bool always = false);
    int ReadField(DeviceHandle& handle, uint16_t reg, int shift, uint8_t mask, int& value);
    template <typename Change>
    int Modify(DeviceHandle& handle, uint16_t reg, Change change, bool always = false);
    int WritePanelHalf(DeviceHandle& handle, uint16_t reg, const char* text16);
    void ClosedAfterFailure(DeviceHandle& handle, platform::usb::Handle used);
    MotorMoveBlock CarriageBlock(int speed, uint32_t steps) const;

    platform::RecursiveLock usbLock_;
    std::atomic<uint8_t> kind_{0};
    std::atomic<uint8_t> subId_{0};
    std::atomic<float> rampFactor_{4.0f};
    std::atomic<int> speedUpSteps_{0};
    std::atomic<int> rampMultiplier_{1};
    // By motor (0 media, 1 carriage); a reader may see the start of one move with the time of the one
    // before for an instant, which only bounds its wait a little differently.
    std::atomic<int64_t> runStartMs_[2] = {};
    std::atomic<int64_t> runExpectedMs_[2] = {};
    std::atomic<uint64_t> runNumber_[2] = {};  // written under usbLock_

    // The text the display last received whole; guarded by panelLock_, which is held for no request.
    platform::RecursiveLock panelLock_;
    bool panelValid_ = false;
    uint64_t panelGeneration_ = 0;  // counts the opens, so a text sent across one is not kept
    char panelText_[kPanelTextBytes] = {};
};

}  // namespace nexlio
