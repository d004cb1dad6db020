// The board operations of the engine, each through the card control.
#include <algorithm>

#include "nexlio/core/trans_data_info.h"
#include "platform/clock.h"

namespace nexlio {

namespace {

constexpr int kHomingUnits = 0x7FFFFFF;  // longer than any carriage: runs to the home stop
constexpr int kSettleReads = 1000;

int StepsArgument(int64_t steps) {
    return static_cast<int>(std::min<int64_t>(steps, INT32_MAX));
}

}  // namespace

int CTransDataInfo::CardWait() {
    const int64_t deadline = platform::NowMs() + CUSBCardLib::kMoveBusyTimeoutMs;
    while (card_.IsMotorBusy()) {
        if (platform::NowMs() >= deadline) return 0;
        platform::SleepMs(1);
    }
    return CardLost() ? 0 : 1;
}

int CTransDataInfo::CardMove(int direction, int speed, int64_t steps) {
    // Nothing to move, and never a negative count: the board reads it unsigned.
    if (steps <= 0) return 1;
    const float perUnit = card_.StepsPerUnit();
    const int scaled = perUnit > 0 ? TruncateToInt(perUnit * (speed * 0.25) + 0.5) : speed;
    return card_.MoveMotorTrackedScaled(direction ? 1 : 0, scaled, StepsArgument(steps));
}

int CTransDataInfo::CardMoveUntracked(int direction, int speed, int64_t steps) {
    if (steps <= 0) return 1;
    const float perUnit = card_.StepsPerUnit();
    const int scaled = perUnit > 0 ? TruncateToInt(perUnit * (speed * 0.25) + 0.5) : speed;
    return card_.MoveMotor(direction ? 1 : 0, scaled, StepsArgument(steps));
}

int CTransDataInfo::CardHome(int speed) {
    card_.MoveMotorTracked(0, speed, kHomingUnits);
    return CardWait();
}

int CTransDataInfo::CardMedia(int direction, int speed, int64_t steps) {
    if (steps <= 0) return 1;
    return card_.MoveMedia(direction ? 1 : 0, speed, static_cast<uint32_t>(StepsArgument(steps)));
}

int CTransDataInfo::CardPump(int code) {
    return card_.Access().UsbWritePump(card_.Handle(), static_cast<uint8_t>(code));
}

int CTransDataInfo::CardPumpLowPair(int flag) {
    return card_.Access().UsbSetPumpLowPair(card_.Handle(), flag);
}

int CTransDataInfo::CardPumpLowOff() {
    return card_.Access().UsbClearPumpLowPair(card_.Handle());
}

int CTransDataInfo::CardPumpHighPair(int flag) {
    return card_.Access().UsbSetPumpHighPair(card_.Handle(), flag);
}

int CTransDataInfo::CardOutput08(int on) {
    return card_.Access().UsbSwitchOutput(card_.Handle(), kOutputSwitch08, on);
}

int CTransDataInfo::CardPassBegin() {
    card_.SetPassBeginBit();
    return card_.PassBegin();
}

int CTransDataInfo::CardResetTransfer() {
    return card_.ResetTransfer();
}

int CTransDataInfo::CardWaitTransferReady() {
    return card_.WaitTransferReady();
}

int CTransDataInfo::CardIsCarriageBusy() {
    return card_.IsMotorBusy();
}

int CTransDataInfo::CardPulseCount() {
    int32_t count = 0;
    card_.ReadPulseCount(count);
    return count;
}

int CTransDataInfo::CardStepCount() {
    int32_t count = 0;
    card_.ReadStepCount(count);
    return count;
}

int CTransDataInfo::CardSettledStepCount() {
    int last = CardStepCount();
    for (int i = 0; i < kSettleReads; ++i) {
        platform::SleepMs(1);
        const int now = CardStepCount();
        if (now == last) break;
        last = now;
    }
    return last;
}

int CTransDataInfo::CardHomeSensor() {
    return card_.ReadStatusFlag(kStatusFlag20);
}

int CTransDataInfo::CardCounterReset() {
    return card_.ResetCounter1();
}

int CTransDataInfo::CardStopCarriage() {
    return card_.SetMotorCtrl22();
}

int CTransDataInfo::CardLoadSprayParam() {
    return 1;
}

int CTransDataInfo::CardCheckTemperatures() {
    return 1;
}

int CTransDataInfo::CardVertPosition() {
    int32_t count = 0;
    card_.Access().UsbReadVertCount1(card_.Handle(), count);
    return count;
}

bool CTransDataInfo::CardPresent() {
    return card_.IsConnected() != 0;
}

bool CTransDataInfo::CardLost() {
    return !card_.IsConnected() && card_.Access().BoardKind() == kBoardKindRegisters;
}

void CTransDataInfo::CardGiveUp() {
    card_.CloseDevice();
}

}  // namespace nexlio
