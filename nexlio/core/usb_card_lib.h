// CUSBCardLib: owns the device handle and wraps the board access layer for the card control. It keeps
// the scaling between the engine's units and board units, a software copy of the carriage position and
// the last carriage move, and decides what happens without a board.
//
// Online methods do nothing and return their offline result while no device is open; with a device they
// make the access-layer call under the object's lock. The card control reaches the direct register
// functions through Access() and Handle(): they take no lock and test no handle (the access layer then
// fails at once on a lost kind-1 board, or succeeds without I/O while no kind-1 board was seen).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "nexlio/core/board_access.h"
#include "platform/sync.h"

namespace nexlio {

class CUSBCardLib {
  public:
    // The longest wait for the carriage to stand before a move: above the longest homing run.
    static constexpr int64_t kMoveBusyTimeoutMs = 300000;

    explicit CUSBCardLib(BoardAccess& access = BoardAccess::Process());
    // Closes the device if one is still open.
    virtual ~CUSBCardLib();
    CUSBCardLib(const CUSBCardLib&) = delete;
    CUSBCardLib& operator=(const CUSBCardLib&) = delete;

    // --- Device.
    // Every open that finds a device resets its transfer.
    int OpenDevice();  // 1 also when nothing answered
    int CloseDevice();
    // With a device: its status read (failure: closed, 0). Without: reopen; 0 when nothing answers
    // after a kind-1 board was seen, else 1 (and the stored resolution is applied again).
    int CheckDevice();
    int IsConnected() const { return handle_.load() != platform::usb::kNoHandle ? 1 : 0; }

    // --- Pass transfer.
    // Copies `length` bytes into the driver's window and zeroes the source: result 1. Result 0, source
    // untouched, when the driver gives no window or the length exceeds the window. Returns the result.
    int WritePassData(uint8_t* data, size_t length, int& result);
    int PassBegin();      // online; offline 1
    int ResetTransfer();  // online, only after a pass begin; else 1
    int SetPassBeginBit();
    int WaitTransferReady();

    // --- Motion.
    int IsMotorBusy();  // online; offline 0
    int IsMediaBusy();
    // Direction 1 runs with the media direction bit clear.
    int MoveMedia(int direction, int speed, uint32_t steps);
    // Carriage moves, each after waiting for the carriage to stand (1 ms polls, kMoveBusyTimeoutMs or
    // the running move's own longer bound; a time-out closes the device and returns 0). Negative
    // distances count as 0.
    int MoveMotor(int direction, int speed, int distance);               // by distance, untracked
    int MoveMotorTracked(int direction, int speed, int units);           // by units, unscaled
    int MoveMotorTrackedScaled(int direction, int speed, int distance);  // by distance, scaled
    int MoveMotorUnits(int direction, int speed, int units);             // by units, untracked
    int SetMotorCtrl22();
    int ResetCounter1();                 // output 0x02; zeroes the position values
    int ResetCounter2();                 // output 0x04; likewise
    int ReadPulseCount(int32_t& count);  // offline: 4 x the accumulator
    int ReadStepCount(int32_t& count);   // scaled; offline: count untouched
    int ReadStatusFlag(uint8_t mask);    // kStatusFlag10 / kStatusFlag20: 1 when set
    int WritePassStart(int position);
    int WritePassEnd(int position);
    int WritePosPairA(int start, int end);  // direct
    int WritePosPairB(int start, int end);  // direct

    // --- Settings.
    int SetResolutionType(int type);  // types 0..5: scale 1, 2, 4, 4/3, 8, 16
    int SetResolutionValue(int value);
    int SetStepsPerUnit(float stepsPerUnit);
    int SetHeadType(int headType);
    int SetOffsetA(int offset);
    int SetOffsetB(int offset);
    float Scale() const { return scale_.load(); }
    float StepsPerUnit() const { return stepsPerUnit_.load(); }
    // Board units of a position in the engine's units.
    int BoardUnits(int position) const;

    // --- Panel and inputs.
    // One text at a time (the library's panel lock); the pauses between its halves hold no lock here.
    int ShowPanelText(const char* text, int pause);
    int ReadSwitches(uint8_t& value);
    int ReadKeyState2(uint8_t& value);
    int ReadKey(uint8_t& key);  // reads and clears the key; offline 0
    int ReadSwitchBit0(int& value);
    int ReadHeadTemperature(int& value);  // empty: value 0, result 1

    // --- Position values.
    int GetAccumulator() const { return accumulator_.load(); }
    void SetAccumulator(int value) { accumulator_ = value; }
    int GetLastMoveKind() const { return lastMoveKind_.load(); }
    int GetCurrentPosition() const { return currentPosition_.load(); }
    void SetCurrentPosition(int value) { currentPosition_ = value; }
    int GetLastMoveLength() const { return lastMoveLength_.load(); }
    void SetLastMoveLength(int value) { lastMoveLength_ = value; }
    int GetLastDirection() const { return lastDirection_.load(); }

    // --- Direct access for the card control.
    BoardAccess& Access() { return access_; }
    DeviceHandle& Handle() { return handle_; }

  protected:
    // The copy of WritePassData into the driver's window (tests look into its middle).
    virtual void CopyToWindow(uint8_t* window, const uint8_t* data, size_t length);

  private:
    template <typename Call>
    int Online(int offline, Call call);
    void Open();
    int ResetCounter(uint8_t bit);
    bool WaitCarriageIdle();
    int RunCarriage(int speed, uint32_t steps, int direction);
    uint32_t StepsFor(int units) const;
    int UnitsOfDistance(int distance) const;
    // Adds or takes away units (at most down to 0) and records the move; the units as applied.
    int Track(int direction, int units, int kind);

    BoardAccess& access_;
    DeviceHandle handle_{platform::usb::kNoHandle};
    std::atomic<float> scale_{1.0f};
    std::atomic<float> stepsPerUnit_{4.0f};
    std::atomic<int> resolutionValue_{0};
    std::atomic<int> accumulator_{0};
    std::atomic<int> lastMoveKind_{0};
    std::atomic<int> headType_{0};
    std::atomic<int> offsetA_{0};
    std::atomic<int> offsetB_{0};
    std::atomic<int> currentPosition_{0};
    std::atomic<int> lastMoveLength_{0};
    std::atomic<int> lastDirection_{0};
    std::atomic<bool> transferStarted_{false};
    platform::RecursiveLock lock_;
};

}  // namespace nexlio
