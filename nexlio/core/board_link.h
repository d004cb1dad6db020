// The wire formats of the board link: the vendor request block, the board's registers and the bits the
// system uses, and the two move blocks. The driver's control codes are in platform/usb_driver.h.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace nexlio {

// Vendor request codes.
inline constexpr uint8_t UsbReqBoardMem = 0xB7;
inline constexpr uint8_t UsbReqBoardReg = 0xB8;

enum class UsbDirection : uint8_t { Write = 0, Read = 1 };

// The 10-byte input of the vendor request control code.
struct UsbRequestBlock {
    UsbDirection direction = UsbDirection::Read;
    uint8_t requestType = 2;  // vendor
    uint8_t recipient = 0;    // device
    uint8_t reserved = 0;
    uint8_t request = UsbReqBoardReg;
    uint8_t padding = 0;
    uint16_t value = 0;  // register number or memory address
    uint16_t index = 0;

    std::array<uint8_t, 10> Bytes() const {
        return {static_cast<uint8_t>(direction),
                requestType,
                recipient,
                reserved,
                request,
                padding,
                static_cast<uint8_t>(value),
                static_cast<uint8_t>(value >> 8),
                static_cast<uint8_t>(index),
                static_cast<uint8_t>(index >> 8)};
    }
};

enum BoardReg : uint16_t {
    BoardRegId = 0,
    BoardRegCarriageRun = 1,
    BoardRegMediaRun = 2,
    BoardRegMotorCtrl = 3,
    BoardRegStatus = 4,
    BoardRegOutput = 5,
    BoardRegPulseCount = 6,
    BoardRegStepCount = 7,
    BoardRegPassStart = 8,
    BoardRegPassEnd = 9,
    BoardRegTransfer = 10,
    BoardRegTransferReady = 11,
    BoardRegPaperSensor = 12,
    BoardRegPump = 13,
    BoardRegPrintMode = 14,
    BoardRegSwitches = 15,
    BoardRegKeyState2 = 16,
    BoardRegFan = 18,
    BoardRegVertCount1 = 19,
    BoardRegPosPairA = 20,  // and 21
    BoardRegPosPairB = 22,  // and 23
    BoardRegCutFlags = 24,
    BoardRegCutMove = 31,
    BoardRegCutCtrl = 32,
    BoardRegVertCount2 = 33,
    BoardRegKey = 128,
    BoardRegPanelText1 = 129,
    BoardRegPanelText2 = 130,
    BoardRegSetTemp = 131,
    BoardRegTemps = 132,
};

// BoardRegMotorCtrl.
inline constexpr uint8_t kMotorMediaDirection = 0x01;
inline constexpr uint8_t kMotorMediaStart = 0x08;
inline constexpr uint8_t kMotorCarriageDirection = 0x10;
inline constexpr uint8_t kMotorCarriageStart = 0x80;
inline constexpr uint8_t kMotorCtrlMaintenance = 0x22;
// BoardRegStatus.
inline constexpr uint8_t kStatusCarriageBusy = 0x0A;
inline constexpr uint8_t kStatusMediaBusy = 0x05;
inline constexpr uint8_t kStatusFlag10 = 0x10;
inline constexpr uint8_t kStatusFlag20 = 0x20;
// BoardRegOutput.
inline constexpr uint8_t kOutputPassBegin = 0x01;
inline constexpr uint8_t kOutputCounterReset1 = 0x02;
inline constexpr uint8_t kOutputCounterReset2 = 0x04;
inline constexpr uint8_t kOutputSwitch08 = 0x08;
inline constexpr uint8_t kOutputSwitch10 = 0x10;
inline constexpr uint8_t kOutput20 = 0x20;
// BoardRegCutCtrl.
inline constexpr uint8_t kCutRun = 0x01;
inline constexpr uint8_t kCutStopPulse = 0x02;
inline constexpr uint8_t kCutBufferFull = 0x04;
inline constexpr uint8_t kCutBusy = 0x08;
inline constexpr uint8_t kCutEnable = 0x80;
// BoardRegPaperSensor.
inline constexpr uint8_t kPaperFront = 0x10;
inline constexpr uint8_t kPaperBack = 0x20;

inline constexpr int kBoardKindRegisters = 1;  // the board kind that answers register requests
inline constexpr uint32_t kStepsPerBlock = 254;
inline constexpr int kPanelTextBytes = 32;

// Move block of BoardRegCarriageRun and BoardRegMediaRun.
struct MotorMoveBlock {
    uint16_t blocks = 0;  // of kStepsPerBlock steps
    uint32_t extraSteps = 0;
    uint8_t speed = 0;

    std::array<uint8_t, 7> Bytes() const {
        return {static_cast<uint8_t>(blocks),
                static_cast<uint8_t>(blocks >> 8),
                static_cast<uint8_t>(extraSteps),
                static_cast<uint8_t>(extraSteps >> 8),
                static_cast<uint8_t>(extraSteps >> 16),
                static_cast<uint8_t>(extraSteps >> 24),
                speed};
    }
};

// Truncates toward zero into [lo, hi]; NaN gives 0. Float-to-integer conversions of computed values go
// through it, since an out-of-range conversion is undefined.
inline int64_t TruncateTo(double value, int64_t lo, int64_t hi) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(lo)) return lo;
    if (value >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(value);
}

inline int32_t TruncateToInt(double value) {
    return static_cast<int32_t>(
        TruncateTo(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace nexlio
