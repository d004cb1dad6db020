#include "nexlio/core/usb_card_lib.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/clock.h"
#include "platform/running_bound.h"

namespace nexlio {

namespace {

constexpr int kCarriage = 1;
constexpr int kMedia = 0;
constexpr int kUntrackedLimit = 0xFFFFFF;  // tracked moves this long (homing) leave the accumulator alone

bool UsesEighthUnits(int headType) {
    return headType == 13 || (headType >= 22 && headType <= 27);
}

}  // namespace

CUSBCardLib::CUSBCardLib(BoardAccess& access) : access_(access) {}

CUSBCardLib::~CUSBCardLib() {
    access_.UsbCloseDevice(handle_);
}

template <typename Call>
int CUSBCardLib::Online(int offline, Call call) {
    if (handle_.load() == platform::usb::kNoHandle) return offline;
    platform::LockGuard lock(lock_);
    return call();
}

// --- Device.

int CUSBCardLib::OpenDevice() {
    platform::LockGuard lock(lock_);
    access_.UsbCloseDevice(handle_);  // a handle held before would otherwise stay open
    Open();
    return 1;
}

void CUSBCardLib::Open() {
    handle_ = access_.UsbOpenDevice();
    if (handle_.load() == platform::usb::kNoHandle) return;
    // The board keeps a pass through the host's close and reopen (nothing of them reaches it): one left
    // open by a lost device, or by a program that ended in the middle of a pass, would take the next
    // pass's data after its own. A reset ends it; a failed one closes the device again.
    transferStarted_ = false;
    access_.UsbResetTransfer(handle_);
}

int CUSBCardLib::CloseDevice() {
    platform::LockGuard lock(lock_);
    return access_.UsbCloseDevice(handle_);
}

int CUSBCardLib::CheckDevice() {
    platform::LockGuard lock(lock_);
    if (handle_.load() != platform::usb::kNoHandle) return access_.UsbReadStatus(handle_) ? 1 : 0;
    Open();
    // Success without a device stands only while no board of the register kind has been seen: once one
    // was, nothing answering means it is lost.
    if (handle_.load() == platform::usb::kNoHandle && access_.BoardKind() == kBoardKindRegisters) return 0;
    SetResolutionType(resolutionValue_.load());
    return 1;
}

// --- Pass transfer.

int CUSBCardLib::WritePassData(uint8_t* data, size_t length, int& result) {
    result = 1;
    return Online(1, [&] {
        result = 0;
        if (length > platform::usb::kTransferWindowBytes || (!data && length > 0)) return 0;
        // A failed request of another thread (the heater poll's holds no lock of ours) may close the
        // device while the copy runs: the hold keeps the window in memory until it is done.
        platform::usb::DeviceHold hold;
        uint8_t* window = access_.UsbGetTransferBuffer(handle_, &hold);
        if (!window) return 0;
        CopyToWindow(window, data, length);
        std::memset(data, 0, length);
        result = 1;
        return 1;
    });
}

void CUSBCardLib::CopyToWindow(uint8_t* window, const uint8_t* data, size_t length) {
    std::memcpy(window, data, length);
}

int CUSBCardLib::PassBegin() {
    return Online(1, [&] {
        transferStarted_ = true;
        return access_.UsbPassBegin(handle_);
    });
}

int CUSBCardLib::ResetTransfer() {
    return Online(1, [&] {
        if (!transferStarted_.exchange(false)) return 1;
        return access_.UsbResetTransfer(handle_);
    });
}

int CUSBCardLib::SetPassBeginBit() {
    return Online(1, [&] { return access_.UsbSetOutputBits(handle_, kOutputPassBegin); });
}

int CUSBCardLib::WaitTransferReady() {
    return Online(1, [&] { return access_.UsbWaitTransferReady(handle_); });
}

// --- Motion.

int CUSBCardLib::IsMotorBusy() {
    return Online(0, [&] { return access_.UsbIsCarriageBusy(handle_); });
}

int CUSBCardLib::IsMediaBusy() {
    return Online(0, [&] { return access_.UsbIsMediaBusy(handle_); });
}

int CUSBCardLib::MoveMedia(int direction, int speed, uint32_t steps) {
    return Online(1, [&] { return access_.UsbMotorRun(handle_, kMedia, speed, steps, direction ? 0 : 1); });
}

bool CUSBCardLib::WaitCarriageIdle() {
    // A move longer than the time-out gets its own bound.
    platform::RunningBound bound(access_.MotorWaitLimitMs(kCarriage, kMoveBusyTimeoutMs));
    while (IsMotorBusy()) {
        if (bound.Over()) {
            // A carriage that never stands is a board that stopped answering sensibly.
            access_.UsbCloseDevice(handle_);
            return false;
        }
        platform::SleepMs(1);
    }
    return true;
}

int CUSBCardLib::RunCarriage(int speed, uint32_t steps, int direction) {
    platform::LockGuard lock(lock_);
    return access_.UsbMotorRun(handle_, kCarriage, TruncateToInt(speed / scale_.load()), steps, direction);
}

uint32_t CUSBCardLib::StepsFor(int units) const {
    return static_cast<uint32_t>(TruncateTo(static_cast<double>(stepsPerUnit_.load()) * units + 0.5, 0,
                                            std::numeric_limits<uint32_t>::max()));
}

int CUSBCardLib::UnitsOfDistance(int distance) const {
    // ceil(distance / scale) in single precision: the truncated quotient, plus 1 when it falls short.
    float scale = scale_.load();
    auto whole = static_cast<float>(std::max(distance, 0));
    int n = TruncateToInt(whole / scale);
    if (whole > scale * static_cast<float>(n)) ++n;
    return n;
}

int CUSBCardLib::Track(int direction, int units, int kind) {
    platform::LockGuard lock(lock_);
    int64_t accumulator = accumulator_.load();
    if (direction) {
        accumulator = std::min<int64_t>(accumulator + units, std::numeric_limits<int32_t>::max());
    } else {
        units = static_cast<int>(std::min<int64_t>(units, std::max<int64_t>(accumulator, 0)));
        accumulator -= units;
    }
    accumulator_ = static_cast<int>(accumulator);
    lastMoveLength_ = units;
    lastDirection_ = direction;
    lastMoveKind_ = kind;
    return units;
}

int CUSBCardLib::MoveMotor(int direction, int speed, int distance) {
    if (!IsConnected()) return 1;
    if (!WaitCarriageIdle()) return 0;
    return RunCarriage(speed, StepsFor(UnitsOfDistance(distance)), direction);
}

int CUSBCardLib::MoveMotorTracked(int direction, int speed, int units) {
    if (!IsConnected()) return 1;
    if (!WaitCarriageIdle()) return 0;
    units = std::max(units, 0);
    if (units < kUntrackedLimit) {
        units = Track(direction, units, 0);
    } else {
        platform::LockGuard lock(lock_);
        lastMoveLength_ = units;
        lastDirection_ = direction;
        lastMoveKind_ = 0;
    }
    return RunCarriage(speed, StepsFor(units), direction);
}

int CUSBCardLib::MoveMotorTrackedScaled(int direction, int speed, int distance) {
    if (!IsConnected()) return 1;
    if (!WaitCarriageIdle()) return 0;
    int n = Track(direction, UnitsOfDistance(distance), 1);
    return RunCarriage(speed, StepsFor(n), direction);
}

int CUSBCardLib::MoveMotorUnits(int direction, int speed, int units) {
    if (!IsConnected()) return 1;
    if (!WaitCarriageIdle()) return 0;
    return RunCarriage(speed, StepsFor(std::max(units, 0)), direction);
}

int CUSBCardLib::SetMotorCtrl22() {
    return Online(1, [&] { return access_.UsbSetMotorCtrl22(handle_); });
}

int CUSBCardLib::ResetCounter(uint8_t bit) {
    return Online(1, [&] {
        int result = access_.UsbSetOutputBits(handle_, bit);
        currentPosition_ = 0;
        lastMoveLength_ = 0;
        accumulator_ = 0;
        lastMoveKind_ = 0;
        return result;
    });
}

int CUSBCardLib::ResetCounter1() {
    return ResetCounter(kOutputCounterReset1);
}

int CUSBCardLib::ResetCounter2() {
    return ResetCounter(kOutputCounterReset2);
}

int CUSBCardLib::ReadPulseCount(int32_t& count) {
    if (!IsConnected()) {
        count = static_cast<int32_t>(std::clamp<int64_t>(int64_t{accumulator_.load()} * 4,
                                                         std::numeric_limits<int32_t>::min(),
                                                         std::numeric_limits<int32_t>::max()));
        return 1;
    }
    count = 0;
    platform::LockGuard lock(lock_);
    return access_.UsbReadPulseCount(handle_, count);
}

int CUSBCardLib::ReadStepCount(int32_t& count) {
    return Online(1, [&] {
        count = 0;
        int result = access_.UsbReadStepCount(handle_, count);
        count = TruncateToInt(static_cast<float>(count) * scale_.load());
        return result;
    });
}

int CUSBCardLib::ReadStatusFlag(uint8_t mask) {
    return Online(0, [&] {
        int flag = 0;
        return access_.UsbReadStatusFlag(handle_, mask, flag);
    });
}

int CUSBCardLib::WritePassStart(int position) {
    return Online(1, [&] { return access_.UsbWritePassStart(handle_, BoardUnits(position)); });
}

int CUSBCardLib::WritePassEnd(int position) {
    return Online(1, [&] { return access_.UsbWritePassEnd(handle_, BoardUnits(position)); });
}

int CUSBCardLib::WritePosPairA(int start, int end) {
    return access_.UsbWritePosPairA(handle_, BoardUnits(start), BoardUnits(end));
}

int CUSBCardLib::WritePosPairB(int start, int end) {
    return access_.UsbWritePosPairB(handle_, BoardUnits(start), BoardUnits(end));
}

// --- Settings.

int CUSBCardLib::SetResolutionType(int type) {
    static constexpr float kScales[] = {1.0f, 2.0f, 4.0f, 4.0f / 3.0f, 8.0f, 16.0f};
    platform::LockGuard lock(lock_);
    if (type >= 0 && type < static_cast<int>(std::size(kScales))) scale_ = kScales[type];
    return ReturnTrue(type);
}

int CUSBCardLib::SetResolutionValue(int value) {
    resolutionValue_ = value;
    // The board command it feeds is empty; its argument divides by the value, so 0 sends nothing.
    return Online(1, [&] { return value != 0 ? ReturnTrue(20000000 / value) : 1; });
}

int CUSBCardLib::SetStepsPerUnit(float stepsPerUnit) {
    platform::LockGuard lock(lock_);
    stepsPerUnit_ = stepsPerUnit;
    return access_.SetRampStepsPerUnit(stepsPerUnit);
}

int CUSBCardLib::SetHeadType(int headType) {
    headType_ = headType;
    return 1;
}

int CUSBCardLib::SetOffsetA(int offset) {
    offsetA_ = offset;
    return 1;
}

int CUSBCardLib::SetOffsetB(int offset) {
    offsetB_ = offset;
    return 1;
}

int CUSBCardLib::BoardUnits(int position) const {
    float scale = scale_.load();
    auto p = static_cast<float>(position);
    if (UsesEighthUnits(headType_.load())) {
        float eighths = static_cast<float>(TruncateToInt(p / scale * 8.0f));
        return TruncateToInt(8.0f / scale * static_cast<float>(offsetA_.load()) +
                             static_cast<float>(offsetB_.load()) + eighths);
    }
    return TruncateToInt(p / scale * 4.0f);
}

// --- Panel and inputs.

int CUSBCardLib::ShowPanelText(const char* text, int pause) {
    // The object's lock for each half alone: the display's pauses leave the pass transfers free.
    return access_.UsbSetPanelText(handle_, text, pause, &lock_);
}

int CUSBCardLib::ReadSwitches(uint8_t& value) {
    platform::LockGuard lock(lock_);
    return access_.UsbReadSwitches(handle_, value);
}

int CUSBCardLib::ReadKeyState2(uint8_t& value) {
    platform::LockGuard lock(lock_);
    return access_.UsbReadKeyState2(handle_, value);
}

int CUSBCardLib::ReadKey(uint8_t& key) {
    key = 0;
    return Online(0,
                  [&] { return access_.UsbReadKey(handle_, key) && access_.UsbClearKey(handle_) ? 1 : 0; });
}

int CUSBCardLib::ReadSwitchBit0(int& value) {
    value = 0;
    return Online(1, [&] { return access_.UsbReadSwitchBit0(handle_, value); });
}

int CUSBCardLib::ReadHeadTemperature(int& value) {
    value = 0;
    return 1;
}

}  // namespace nexlio
