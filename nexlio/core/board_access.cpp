/*
 * Turns the printer's board functions into USB control requests. Nearly all of them pass through
 * `UsbVendorRequest`, which checks the handle, sends under `usbLock_` and closes the device when a
 * request fails, so later calls on that handle return 0. Above it sit byte, word, bit and field
 * helpers, and `Modify` for changing single bits of a shared register. Many calls report success
 * without sending anything when `KindOne()` is false. Motor starts also note their expected
 * duration, from which `MotorWaitLimitMs` derives how long a wait may last.
 */
#include "nexlio/core/board_access.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "platform/running_bound.h"

namespace nexlio {

namespace usb = platform::usb;

namespace {

// The length field of a USB control transfer has 16 bits.
constexpr uint32_t kMaxDataStage = 0xFFFF;
// Must stay above the steps of `kMediaLongMoveBlocks` blocks: the remainder is an unsigned
// subtraction and would wrap around otherwise.
constexpr int kMediaLongMoveSteps = 15241;  // from here on a media move is 60 blocks plus the rest
constexpr uint16_t kMediaLongMoveBlocks = 60;
constexpr uint8_t kMediaMinSpeedCode = 15;

MotorMoveBlock MediaBlock(int speed, uint32_t steps) {
    MotorMoveBlock block;
    if (steps >= kMediaLongMoveSteps) {
        block.blocks = kMediaLongMoveBlocks;
        block.extraSteps = steps - kMediaLongMoveBlocks * kStepsPerBlock;
        block.speed = static_cast<uint8_t>(speed);
    } else {
        block.blocks = static_cast<uint16_t>(steps / kStepsPerBlock);
        block.extraSteps = steps % kStepsPerBlock;
        // Short feeds run slower in proportion to their blocks: 30 blocks at speed 100 give code
        // 50. With 3 blocks the result would be 5, which is raised to 15.
        int64_t code = int64_t{block.blocks} * speed / 60;
        block.speed = static_cast<uint8_t>(std::max<int64_t>(code, kMediaMinSpeedCode));
    }
    return block;
}

// Two ASCII digits of a heater set point: above 60 is 60, below 25 is off.
int ClampSetPoint(int value) {
    return value > 60 ? 60 : (value < 25 ? 0 : value);
}

// Takes the ASCII offset off both digits at once, 11 * 48 = 528: "45" is 10 * 52 + 53 - 528 = 45.
// Bytes that are not digits give values outside 0 to 99, which the callers clamp.
int DecodeDigits(const uint8_t* digits) {
    return 10 * digits[0] + digits[1] - 528;
}

}  // namespace

BoardAccess& BoardAccess::Process() {
    static BoardAccess* access = new BoardAccess;  // lives as long as the library, past static users
    return *access;
}

// --- Core.

void BoardAccess::ClosedAfterFailure(DeviceHandle& handle, usb::Handle used) {
    // Clear the caller's handle only if it still names the device that failed; closing is harmless
    // when another thread closed it already.
    usb::Handle expected = used;
    handle.compare_exchange_strong(expected, usb::kNoHandle);
    usb::Close(used);
}

// The one way to the board's registers and memory; gives 1 on success and 0 otherwise. `usbLock_`
// has to be recursive, because `Modify`, `UsbMotorRun` and `UsbPulseCutStop` already hold it when
// they get here.
int BoardAccess::UsbVendorRequest(DeviceHandle& handle, uint8_t request, uint16_t value,
                                  UsbDirection direction, uint8_t* buffer, uint32_t length) {
    usb::Handle used = handle.load();
    // A refused argument returns 0 and leaves the device open; only a request that really failed
    // closes it.
    if (used == usb::kNoHandle || !buffer || length == 0 || length > kMaxDataStage) return 0;
    UsbRequestBlock block;
    block.direction = direction;
    block.request = request;
    block.value = value;
    auto bytes = block.Bytes();
    bool ok;
    {
        platform::LockGuard lock(usbLock_);
        ok = usb::Control(used, usb::kIoctlVendorRequest, bytes, std::span<uint8_t>(buffer, length));
    }
    if (!ok) ClosedAfterFailure(handle, used);
    return ok ? 1 : 0;
}

int BoardAccess::UsbCloseDevice(DeviceHandle& handle) {
    // The exchange hands the old value to one caller only, so two threads closing through the same
    // handle do not both close the device.
    usb::Handle used = handle.exchange(usb::kNoHandle);
    return used != usb::kNoHandle && usb::Close(used) ? 1 : 0;
}

usb::Handle BoardAccess::UsbOpenDevice() {
    usb::Handle opened = usb::kNoHandle;
    // Takes the first device name that opens. If none does, the steps below still run, and the id
    // read fails at once on the empty handle.
    for (int index = 0; index < usb::kDeviceCount && opened == usb::kNoHandle; ++index)
        opened = usb::Open(usb::DeviceName(index));
    rampMultiplier_ = 1;
    {
        // A new device shows nothing we sent before.
        platform::LockGuard lock(panelLock_);
        panelValid_ = false;
        // Tells a panel text that is being sent right now that its first half went to the device
        // before this one.
        ++panelGeneration_;
    }
    DeviceHandle handle{opened};
    uint8_t subId = 0, kind = 0;
    UsbReadBoardId(handle, subId, kind);
    // A failed id read has cleared this local handle, so the caller gets `kNoHandle` instead of a
    // device that does not answer.
    return handle.load();
}

int BoardAccess::UsbReadBoardId(DeviceHandle& handle, uint8_t& subId, uint8_t& kind) {
    uint8_t id[2] = {};
    if (!Register(handle, BoardRegId, UsbDirection::Read, id, sizeof id)) {
        UsbCloseDevice(handle);
        return 0;
    }
    // Kept in the members as well as handed out. On a failed read both the members and the
    // caller's variables keep their old values.
    subId_ = subId = id[0];
    kind_ = kind = id[1];
    return 1;
}

int BoardAccess::UsbPassBegin(DeviceHandle& handle) {
    usb::Handle used = handle.load();
    if (used == usb::kNoHandle) return 0;
    uint8_t zero[4] = {};
    if (usb::Control(used, usb::kIoctlPassBegin, zero, {})) return 1;
    ClosedAfterFailure(handle, used);
    return 0;
}

// The driver's transfer is reset first, and the board's transfer register is cleared only when
// that worked. A failure in either step gives 0.
int BoardAccess::UsbResetTransfer(DeviceHandle& handle) {
    usb::Handle used = handle.load();
    if (used == usb::kNoHandle) return 0;
    if (!usb::Control(used, usb::kIoctlResetTransfer, {}, {})) {
        ClosedAfterFailure(handle, used);
        return 0;
    }
    if (KindOne() && !WriteByte(handle, BoardRegTransfer, 0)) return 0;
    return 1;
}

uint8_t* BoardAccess::UsbGetTransferBuffer(DeviceHandle& handle, usb::DeviceHold* hold) {
    usb::Handle used = handle.load();
    if (used == usb::kNoHandle) return nullptr;
    // Taken before the driver is asked, so the caller already has the hold when the address comes
    // back.
    if (hold) *hold = usb::Hold(used);
    uint8_t out[sizeof(uintptr_t)] = {};
    if (!usb::Control(used, usb::kIoctlGetTransferBuffer, {}, out)) {
        ClosedAfterFailure(handle, used);
        return nullptr;
    }
    uintptr_t address = 0;
    // The driver returns the address as plain bytes. Copying them avoids reading a pointer-sized
    // value from a byte array that may not be aligned for it.
    std::memcpy(&address, out, sizeof address);
    return reinterpret_cast<uint8_t*>(address);
}

int BoardAccess::UsbMemWrite(DeviceHandle& handle, uint16_t address, uint32_t length, const uint8_t* data) {
    // The data stage of a write is read, never written, by the driver.
    return UsbVendorRequest(handle, UsbReqBoardMem, address, UsbDirection::Write, const_cast<uint8_t*>(data),
                            length);
}

int BoardAccess::UsbMemRead(DeviceHandle& handle, uint16_t address, uint32_t length, uint8_t* data) {
    return UsbVendorRequest(handle, UsbReqBoardMem, address, UsbDirection::Read, data, length);
}

// Splits a carriage move into ramp blocks and remaining steps. The ramp is a quarter of the
// speed-up steps times the factor, rounded, then times the multiplier: 100 steps with factor 1 and
// multiplier 1 give 25 blocks.
MotorMoveBlock BoardAccess::CarriageBlock(int speed, uint32_t steps) const {
    double factor = rampFactor_.load();
    int ramp = rampMultiplier_.load();
    // r blocks of ramp; the block count field has 16 bits.
    int64_t r = TruncateTo(speedUpSteps_.load() * 0.25 * factor + 0.5, 0, 0xFFFF) * ramp;
    r = std::clamp<int64_t>(r, 0, 0xFFFF);
    MotorMoveBlock block;
    // Strictly greater, so at least one step is left to run at the requested speed and the
    // subtraction cannot go below 0.
    if (steps > kStepsPerBlock * r) {
        block.blocks = static_cast<uint16_t>(r);
        block.extraSteps = static_cast<uint32_t>(steps - kStepsPerBlock * r);
        block.speed = static_cast<uint8_t>(speed);
    } else {
        block.blocks = static_cast<uint16_t>(steps / kStepsPerBlock);
        block.extraSteps = steps % kStepsPerBlock;
        // The move is too short for the whole ramp, so the speed comes from the ramp factor and
        // not from the caller: factor 8 with multiplier 1 gives 8 / 2 = 4. The limit of 510 keeps
        // the halved code within a byte, and 2 stands in when the code or the remainder is 0.
        int64_t code = TruncateTo(factor * ramp + 0.5, 0, 510) / 2;
        block.speed = static_cast<uint8_t>(code == 0 || block.extraSteps == 0 ? 2 : code);
    }
    return block;
}

int64_t MoveBlockMs(const MotorMoveBlock& block) {
    // Speed 0 is timed as 1, which avoids a division by zero. The blocks are timed at the speed of
    // code 1 and only the extra steps at the block's own speed, so faster blocks end before the
    // estimate.
    const double top = kBoardStepsPerSecondPerCode * std::max<int>(block.speed, 1);
    const double low = std::min(kBoardStepsPerSecondPerCode, top);
    const double seconds = static_cast<double>(block.blocks) * kStepsPerBlock / low +
                           static_cast<double>(block.extraSteps) / top;
    return static_cast<int64_t>(std::ceil(seconds * 1000.0));
}

MotorRunInfo BoardAccess::LastRun(int motor) const {
    if (motor != 0 && motor != 1) return {};
    return {runStartMs_[motor].load(), runExpectedMs_[motor].load(), runNumber_[motor].load()};
}

void BoardAccess::NoteRunEnded(int motor, uint64_t number) {
    if (motor != 0 && motor != 1) return;
    platform::LockGuard lock(usbLock_);
    // Only the run that the caller waited for is marked as ended. If another start has raised the
    // number meanwhile, its expected time stays. The lock keeps a start from slipping in between
    // the test and the store.
    if (runNumber_[motor].load() == number) runExpectedMs_[motor] = 0;
}

int64_t BoardAccess::MotorWaitLimitMs(int motor, int64_t floorMs) const {
    const MotorRunInfo run = LastRun(motor);
    const int64_t own = std::min(run.expectedMs * kMotorWaitMargin, kLongestMoveMs);
    // What is left of the run's own allowance, but at least the floor: 10000 ms allowed and 3000
    // ms gone leave 7000, which beats a floor of 5000. After `NoteRunEnded` the allowance is 0 and
    // the floor applies.
    return std::max(floorMs, run.startMs + own - platform::NowMs());
}

int BoardAccess::UsbMotorRun(DeviceHandle& handle, int motor, int speed, uint32_t steps, int direction) {
    // Other motor numbers and boards without these registers count as done, and no run is noted
    // for them.
    if ((motor != 0 && motor != 1) || !KindOne()) return 1;
    bool carriage = motor == 1;
    const MotorMoveBlock moveBlock = carriage ? CarriageBlock(speed, steps) : MediaBlock(speed, steps);
    auto block = moveBlock.Bytes();
    // The block and the start go out together, so no other start comes between them.
    platform::LockGuard lock(usbLock_);
    if (!Register(handle, carriage ? BoardRegCarriageRun : BoardRegMediaRun, UsbDirection::Write,
                  block.data(), block.size()))
        return 0;
    // Noted after the block has arrived but before the start bit goes out, so a wait that begins
    // as soon as the motor moves already finds this run's number and time.
    runNumber_[motor] = runNumber_[motor].load() + 1;
    runStartMs_[motor] = platform::NowMs();
    runExpectedMs_[motor] = MoveBlockMs(moveBlock);
    return Modify(handle, BoardRegMotorCtrl, [&](uint8_t control) -> uint8_t {
        if (carriage) {
            // The mask keeps the media motor's start and direction, so starting the carriage does
            // not disturb a feed in progress. Bits outside the mask are written as 0.
            control = (control & (kMotorMediaDirection | kMotorMediaStart | kMotorCarriageDirection)) |
                      kMotorCarriageStart;
            return direction ? control | kMotorCarriageDirection : control & ~kMotorCarriageDirection;
        }
        // Here the carriage's start bit is kept too, so a feed can begin while the carriage is
        // moving.
        control = (control & (kMotorMediaDirection | kMotorMediaStart | kMotorCarriageDirection |
                              kMotorCarriageStart)) |
                  kMotorMediaStart;
        return direction ? control | kMotorMediaDirection : control & ~kMotorMediaDirection;
    });
}

// Sends the display text in two halves and skips it when the same text was the last to arrive in
// full. `text` must have `kPanelTextBytes` readable bytes, since it is compared and copied by
// length with no look for a terminator.
int BoardAccess::UsbSetPanelText(DeviceHandle& handle, const char* text, int pause,
                                 platform::RecursiveLock* requestLock) {
    uint64_t generation = 0;
    {
        platform::LockGuard lock(panelLock_);
        if (panelValid_ && std::memcmp(panelText_, text, kPanelTextBytes) == 0) return 1;
        // The cache takes the text only once both halves arrived; a half-sent text leaves it empty, so
        // the next text goes out whatever it is.
        panelValid_ = false;
        // Read under the same lock as the cache and compared after the second half, to notice a
        // device opened in between.
        generation = panelGeneration_;
    }
    // Each half holds the caller's lock for its one request only: the display's pauses must not hold up
    // the pass transfers that share it.
    auto underRequestLock = [requestLock](auto write) {
        if (!requestLock) return write();
        platform::LockGuard lock(*requestLock);
        return write();
    };
    // Without a board of the register kind nothing goes out, and there is no display to wait for.
    const bool wait = pause && KindOne();
    if (!underRequestLock([&] { return UsbWritePanelText1(handle, text); })) return 0;
    if (wait) platform::SleepMs(kPanelPauseMs);
    if (!underRequestLock([&] { return UsbWritePanelText2(handle, text + kPanelTextBytes / 2); })) return 0;
    if (wait) platform::SleepMs(kPanelPauseMs);
    platform::LockGuard lock(panelLock_);
    // A device opened between the halves received only the second one: it keeps no text.
    if (panelGeneration_ != generation) return 1;
    std::memcpy(panelText_, text, kPanelTextBytes);
    panelValid_ = true;
    return 1;
}

int BoardAccess::UsbSetTemperatures(DeviceHandle& handle, int front, int middle, int back) {
    if (!KindOne()) return 1;
    uint8_t digits[6];
    int values[3] = {front, middle, back};
    for (int i = 0; i < 3; ++i) {
        // The clamp leaves 0 or 25 to 60, so two digits are enough: 45 goes out as "45", 20 as
        // "00" and 75 as "60".
        int value = ClampSetPoint(values[i]);
        digits[2 * i] = static_cast<uint8_t>('0' + value / 10);
        digits[2 * i + 1] = static_cast<uint8_t>('0' + value % 10);
    }
    return Register(handle, BoardRegSetTemp, UsbDirection::Write, digits, sizeof digits);
}

int BoardAccess::UsbGetTemperatures(DeviceHandle& handle, HeaterTemperatures& out) {
    out = HeaterTemperatures{};
    if (!KindOne()) return 1;  // the clamped 0 for every value
    uint8_t bytes[12] = {};
    if (!Register(handle, BoardRegTemps, UsbDirection::Read, bytes, sizeof bytes)) return 0;
    // The first six bytes are the three set points, the last six the three measured values. A set
    // point below 25 reads as 0, whereas a measured 20 stays 20.
    for (int i = 0; i < 3; ++i) {
        out.setPoint[i] = ClampSetPoint(DecodeDigits(&bytes[2 * i]));
        out.measured[i] = std::clamp(DecodeDigits(&bytes[6 + 2 * i]), 0, 60);
    }
    return 1;
}

int BoardAccess::UsbWaitTransferReady(DeviceHandle& handle) {
    if (!KindOne()) return 1;  // nothing to wait for: report ready at once
    platform::RunningBound bound(kTransferReadyTimeoutMs);
    for (;;) {
        uint8_t ready = 0;
        if (!ReadByte(handle, BoardRegTransferReady, ready)) break;  // the final write fails on handle 0
        // Tested before the time limit, so a board that turns ready on the last poll still counts
        // as ready.
        if (ready) break;
        if (bound.Over()) {
            // The board never got ready: treat it as lost.
            UsbCloseDevice(handle);
            return 0;
        }
        platform::SleepMs(1);
    }
    return WriteByte(handle, BoardRegTransfer, 1);
}

// Only stored; `CarriageBlock` uses it from the next carriage start on. The same holds for
// `SetSpeedUpSteps`.
int BoardAccess::SetRampStepsPerUnit(float factor) {
    rampFactor_ = factor;
    return 1;
}

int BoardAccess::SetSpeedUpSteps(int steps) {
    speedUpSteps_ = steps;
    return 1;
}

// --- Helpers.

int BoardAccess::Register(DeviceHandle& handle, uint16_t reg, UsbDirection direction, uint8_t* data,
                          uint32_t length) {
    return UsbVendorRequest(handle, UsbReqBoardReg, reg, direction, data, length);
}

int BoardAccess::ReadByte(DeviceHandle& handle, uint16_t reg, uint8_t& value, bool always) {
    // The value is 0 after a failed read as well as on a board that is not asked. The first
    // returns 0 and the second 1, so a caller that needs the value has to look at the result. With
    // `always` the request goes out whatever the kind.
    value = 0;
    if (!always && !KindOne()) return 1;
    return Register(handle, reg, UsbDirection::Read, &value, 1);
}

int BoardAccess::WriteByte(DeviceHandle& handle, uint16_t reg, uint8_t value, bool always) {
    if (!always && !KindOne()) return 1;
    return Register(handle, reg, UsbDirection::Write, &value, 1);
}

int BoardAccess::ReadWord(DeviceHandle& handle, uint16_t reg, int32_t& value) {
    value = 0;
    if (!KindOne()) return 1;
    uint8_t bytes[4] = {};
    if (!Register(handle, reg, UsbDirection::Read, bytes, sizeof bytes)) return 0;
    // The low byte comes first: 01 02 00 00 is 513. The top byte is made unsigned before the
    // shift, because shifting it as an int could run into the sign bit.
    value = static_cast<int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t{bytes[3]} << 24));
    return 1;
}

int BoardAccess::WriteWord(DeviceHandle& handle, uint16_t reg, int32_t value) {
    if (!KindOne()) return 1;
    auto word = static_cast<uint32_t>(value);
    uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                        static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    return Register(handle, reg, UsbDirection::Write, bytes, sizeof bytes);
}

int BoardAccess::ReadBit(DeviceHandle& handle, uint16_t reg, uint8_t mask, int& value, bool always) {
    uint8_t byte = 0;
    int result = ReadByte(handle, reg, byte, always);
    value = (byte & mask) ? 1 : 0;
    return result;
}

int BoardAccess::ReadField(DeviceHandle& handle, uint16_t reg, int shift, uint8_t mask, int& value) {
    uint8_t byte = 0;
    int result = ReadByte(handle, reg, byte);
    // Bits 5 to 7 of 0xB2, with shift 5 and mask 0x07, give 5. A failed read gives 0 here, with
    // `result` 0.
    value = (byte >> shift) & mask;
    return result;
}

// Read-modify-write under the request lock, so that bits another thread changes in the same register
// between the read and the write are not lost.
template <typename Change>
int BoardAccess::Modify(DeviceHandle& handle, uint16_t reg, Change change, bool always) {
    // A skipped change reports 1, so success does not prove that the register was written. Callers
    // that must reach boards of every kind pass `always`.
    if (!always && !KindOne()) return 1;
    platform::LockGuard lock(usbLock_);
    uint8_t value = 0;
    if (!Register(handle, reg, UsbDirection::Read, &value, 1)) return 0;
    value = static_cast<uint8_t>(change(value));
    return Register(handle, reg, UsbDirection::Write, &value, 1);
}

// --- Registers.

int BoardAccess::UsbSetMotorCtrl22(DeviceHandle& handle) {
    return Modify(handle, BoardRegMotorCtrl, [](uint8_t v) { return v | kMotorCtrlMaintenance; });
}

int BoardAccess::UsbIsCarriageBusy(DeviceHandle& handle) {
    uint8_t status = 0;
    // A failed read counts as not busy. A loop that waits on this ends when the device is lost, so
    // it cannot take the end as proof that the carriage has stopped.
    return ReadByte(handle, BoardRegStatus, status) && (status & kStatusCarriageBusy) ? 1 : 0;
}

int BoardAccess::UsbIsMediaBusy(DeviceHandle& handle) {
    uint8_t status = 0;
    return ReadByte(handle, BoardRegStatus, status) && (status & kStatusMediaBusy) ? 1 : 0;
}

// Returns the flag itself, not the success of the read: 0 means that the bit is clear or that the
// status could not be read.
int BoardAccess::UsbReadStatusFlag(DeviceHandle& handle, uint8_t mask, int& flag) {
    uint8_t status = 0;
    flag = ReadByte(handle, BoardRegStatus, status) && (status & mask) ? 1 : 0;
    return flag;
}

// The status byte is dropped; the result only tells whether the request got through.
int BoardAccess::UsbReadStatus(DeviceHandle& handle) {
    uint8_t status = 0;
    return ReadByte(handle, BoardRegStatus, status);
}

int BoardAccess::UsbSetOutputBits(DeviceHandle& handle, uint8_t bits) {
    // Can only switch outputs on and leaves the others as they are. Switching one off takes
    // `UsbSwitchOutput`.
    return Modify(handle, BoardRegOutput, [bits](uint8_t v) { return v | bits; });
}

int BoardAccess::UsbSwitchOutput(DeviceHandle& handle, uint8_t bit, int on) {
    return Modify(handle, BoardRegOutput, [bit, on](uint8_t v) { return on ? v | bit : v & ~bit; });
}

int BoardAccess::UsbReadPulseCount(DeviceHandle& handle, int32_t& count) {
    return ReadWord(handle, BoardRegPulseCount, count);
}

int BoardAccess::UsbReadStepCount(DeviceHandle& handle, int32_t& count) {
    return ReadWord(handle, BoardRegStepCount, count);
}

int BoardAccess::UsbWritePassStart(DeviceHandle& handle, int32_t position) {
    return WriteWord(handle, BoardRegPassStart, position);
}

int BoardAccess::UsbWritePassEnd(DeviceHandle& handle, int32_t position) {
    return WriteWord(handle, BoardRegPassEnd, position);
}

int BoardAccess::UsbSwitchTransfer(DeviceHandle& handle, int on) {
    return Modify(
        handle, BoardRegTransfer, [on](uint8_t v) { return on ? v | 0x02 : v & ~0x02; }, true);
}

int BoardAccess::UsbReadFrontPaperSensor(DeviceHandle& handle, int& present) {
    return ReadBit(handle, BoardRegPaperSensor, kPaperFront, present);
}

int BoardAccess::UsbReadBackPaperSensor(DeviceHandle& handle, int& present) {
    return ReadBit(handle, BoardRegPaperSensor, kPaperBack, present);
}

int BoardAccess::UsbWritePump(DeviceHandle& handle, uint8_t code) {
    return WriteByte(handle, BoardRegPump, code);
}

int BoardAccess::UsbSetPumpLowPair(DeviceHandle& handle, int flag) {
    // The two low bits exclude each other: setting one clears the other in the same write, so this
    // call does not leave both on. `UsbClearPumpLowPair` is the way to have both off.
    return Modify(
        handle, BoardRegPump, [flag](uint8_t v) { return flag ? (v | 0x02) & ~0x01 : (v | 0x01) & ~0x02; },
        true);
}

int BoardAccess::UsbClearPumpLowPair(DeviceHandle& handle) {
    return Modify(
        handle, BoardRegPump, [](uint8_t v) { return v & ~0x03; }, true);
}

int BoardAccess::UsbSetPumpHighPair(DeviceHandle& handle, int flag) {
    // Same rule for bits 2 and 3, with the low pair kept: 0x05 with the flag set becomes 0x09.
    return Modify(
        handle, BoardRegPump, [flag](uint8_t v) { return flag ? (v | 0x08) & ~0x04 : (v | 0x04) & ~0x08; },
        true);
}

int BoardAccess::UsbSetPrintMode(DeviceHandle& handle, int mode) {
    // Unlike most calls here, this one gives 0 on a board without the register.
    if (!KindOne()) return 0;
    if (mode < 1 || mode > 3) mode = 3;
    // Modes 1, 2 and 3 become 0x04, 0x08 and 0x10, and any other mode counts as 3. Clearing 0x1C
    // first leaves just one of the three set.
    uint8_t bit = static_cast<uint8_t>(1u << (mode + 1));
    if (!Modify(handle, BoardRegPrintMode, [bit](uint8_t v) { return (v & ~0x1C) | bit; })) return 0;
    uint8_t readBack = 0;
    // The byte read back is not compared with what was written; only the success of the read
    // counts.
    return ReadByte(handle, BoardRegPrintMode, readBack);
}

int BoardAccess::UsbSetPassMode(DeviceHandle& handle, int mode) {
    // Uses the two low bits of the register that `UsbSetPrintMode` shares, so the mask has to
    // leave 0x1C alone. Mode 0 gives 0, mode 1 gives 0x01 and everything else 0x02.
    uint8_t bits = mode == 0 ? 0 : (mode == 1 ? 0x01 : 0x02);
    if (!Modify(handle, BoardRegPrintMode, [bits](uint8_t v) { return (v & ~0x03) | bits; })) return 0;
    uint8_t readBack = 0;
    return ReadByte(handle, BoardRegPrintMode, readBack);
}

int BoardAccess::UsbReadSwitches(DeviceHandle& handle, uint8_t& value) {
    return ReadByte(handle, BoardRegSwitches, value);
}

int BoardAccess::UsbReadSwitchBit0(DeviceHandle& handle, int& value) {
    return ReadBit(handle, BoardRegSwitches, 0x01, value);
}

int BoardAccess::UsbReadMachineLength(DeviceHandle& handle, int& value) {
    return ReadField(handle, BoardRegSwitches, 2, 0x03, value);
}

int BoardAccess::UsbReadPictureChange(DeviceHandle& handle, int& value) {
    return ReadBit(handle, BoardRegSwitches, 0x10, value);
}

int BoardAccess::UsbReadMachineVersion(DeviceHandle& handle, int& value) {
    return ReadField(handle, BoardRegSwitches, 5, 0x07, value);
}

int BoardAccess::UsbReadCoverDown(DeviceHandle& handle, int& value) {
    int raised = 0;
    int result = ReadBit(handle, BoardRegSwitches, 0x02, raised);
    // The bit means raised, so it is turned round. After a failed read `value` is 1, as if the
    // cover were down, so check the result first.
    value = raised ? 0 : 1;
    return result;
}

int BoardAccess::UsbReadPushPaperLever(DeviceHandle& handle, int& value) {
    return ReadBit(handle, BoardRegSwitches, 0x04, value);
}

int BoardAccess::UsbReadKeyState2(DeviceHandle& handle, uint8_t& value) {
    return ReadByte(handle, BoardRegKeyState2, value);
}

int BoardAccess::UsbSetFanLevel(DeviceHandle& handle, uint8_t level) {
    return WriteByte(handle, BoardRegFan, level);
}

int BoardAccess::UsbReadVertCount1(DeviceHandle& handle, int32_t& count) {
    return ReadWord(handle, BoardRegVertCount1, count);
}

int BoardAccess::UsbReadVertCount2(DeviceHandle& handle, int32_t& count) {
    return ReadWord(handle, BoardRegVertCount2, count);
}

int BoardAccess::UsbWritePosPairA(DeviceHandle& handle, int32_t start, int32_t end) {
    // The end goes to the register after the start's, and it is not sent when the start failed.
    return WriteWord(handle, BoardRegPosPairA, start) && WriteWord(handle, BoardRegPosPairA + 1, end);
}

int BoardAccess::UsbWritePosPairB(DeviceHandle& handle, int32_t start, int32_t end) {
    return WriteWord(handle, BoardRegPosPairB, start) && WriteWord(handle, BoardRegPosPairB + 1, end);
}

int BoardAccess::UsbWriteCutFlags(DeviceHandle& handle, int first, int second, int third, int fourth) {
    // The bits do not follow the order of the arguments: `second` is 0x04 and `third` is 0x02, so
    // first and second together give 0x05.
    uint8_t flags = (first ? 0x01 : 0) | (third ? 0x02 : 0) | (second ? 0x04 : 0) | (fourth ? 0x08 : 0);
    return WriteByte(handle, BoardRegCutFlags, flags);
}

int BoardAccess::UsbWriteCutMove(DeviceHandle& handle, int xSpeedUp, uint32_t xSteps, int xSpeed,
                                 int ySpeedUp, uint32_t ySteps, int ySpeed, int knifeDown, int xDirection,
                                 int yDirection) {
    // One 13-byte block for both axes: speed-up, four step bytes with the low byte first, then
    // speed, for x and again for y, and the flags last. Speed-ups and speeds keep only their low 8
    // bits. Steps of 0x01020304 go out as 04 03 02 01.
    uint8_t block[13] = {
        static_cast<uint8_t>(xSpeedUp),
        static_cast<uint8_t>(xSteps),
        static_cast<uint8_t>(xSteps >> 8),
        static_cast<uint8_t>(xSteps >> 16),
        static_cast<uint8_t>(xSteps >> 24),
        static_cast<uint8_t>(xSpeed),
        static_cast<uint8_t>(ySpeedUp),
        static_cast<uint8_t>(ySteps),
        static_cast<uint8_t>(ySteps >> 8),
        static_cast<uint8_t>(ySteps >> 16),
        static_cast<uint8_t>(ySteps >> 24),
        static_cast<uint8_t>(ySpeed),
        static_cast<uint8_t>((knifeDown ? 0x01 : 0) | (xDirection ? 0x02 : 0) | (yDirection ? 0x04 : 0))};
    return Register(handle, BoardRegCutMove, UsbDirection::Write, block, sizeof block);
}

int BoardAccess::UsbSetCutEnable(DeviceHandle& handle, int on) {
    // Exactly 1 enables; any other value, even a non-zero one, disables. `UsbSetCutRun` takes
    // every non-zero value as on.
    return Modify(
        handle, BoardRegCutCtrl, [on](uint8_t v) { return on == 1 ? v | kCutEnable : v & ~kCutEnable; },
        true);
}

int BoardAccess::UsbPulseCutStop(DeviceHandle& handle) {
    // One read, two writes a millisecond apart: the lock spans them all, or a change another thread made
    // in between would be written back over.
    platform::LockGuard lock(usbLock_);
    uint8_t control = 0;
    if (!Register(handle, BoardRegCutCtrl, UsbDirection::Read, &control, 1)) return 0;
    control |= kCutStopPulse;
    if (!Register(handle, BoardRegCutCtrl, UsbDirection::Write, &control, 1)) return 0;
    platform::SleepMs(1);
    // Made from the byte read at the start, not from a new read, which is why the lock has to
    // cover the pause as well.
    control &= ~kCutStopPulse;
    return Register(handle, BoardRegCutCtrl, UsbDirection::Write, &control, 1);
}

int BoardAccess::UsbSetCutRun(DeviceHandle& handle, int run) {
    return Modify(
        handle, BoardRegCutCtrl, [run](uint8_t v) { return run ? v | kCutRun : v & ~kCutRun; }, true);
}

int BoardAccess::UsbIsCutBusy(DeviceHandle& handle) {
    int busy = 0;
    // A lost device reads as not busy here and as not full in `UsbIsCutBufferFull`, so waiting
    // loops end and the next write reports the failure.
    return ReadBit(handle, BoardRegCutCtrl, kCutBusy, busy, true) ? busy : 0;
}

int BoardAccess::UsbIsCutBufferFull(DeviceHandle& handle) {
    int full = 0;
    return ReadBit(handle, BoardRegCutCtrl, kCutBufferFull, full, true) ? full : 0;
}

int BoardAccess::UsbReadCutCtrl(DeviceHandle& handle, uint8_t& value) {
    value = 0;
    return ReadByte(handle, BoardRegCutCtrl, value, true);
}

int BoardAccess::UsbReadKey(DeviceHandle& handle, uint8_t& key) {
    return ReadByte(handle, BoardRegKey, key);
}

int BoardAccess::UsbClearKey(DeviceHandle& handle) {
    return WriteByte(handle, BoardRegKey, 0);
}

int BoardAccess::UsbWritePanelText1(DeviceHandle& handle, const char* text16) {
    return WritePanelHalf(handle, BoardRegPanelText1, text16);
}

int BoardAccess::UsbWritePanelText2(DeviceHandle& handle, const char* text16) {
    return WritePanelHalf(handle, BoardRegPanelText2, text16);
}

// Sends exactly half of `kPanelTextBytes`, without looking for a terminator, so a shorter text
// must be padded by the caller. The copy also gives `Register` the writable buffer that its
// signature asks for.
int BoardAccess::WritePanelHalf(DeviceHandle& handle, uint16_t reg, const char* text16) {
    if (!KindOne()) return 1;
    uint8_t bytes[kPanelTextBytes / 2];
    std::memcpy(bytes, text16, sizeof bytes);
    return Register(handle, reg, UsbDirection::Write, bytes, sizeof bytes);
}

}  // namespace nexlio
