// The board operations of the engine, each through the card control.
#include <algorithm>
#include <cstdio>

#include "nexlio/core/trans_data_info.h"
#include "platform/clock.h"

namespace nexlio {

namespace {

// Forwards the engine's board requests to the card control, mostly one call each, and hands its
// result back unchanged. The tracked moves, untracked moves and media moves first drop counts of
// zero or less, then cap the rest, while the counter reads turn an output argument into a return
// value. None of these calls takes the engine lock or changes the tracked carriage position, so a
// caller that moves the carriage keeps that position itself.
constexpr int kSettleReads = 1000;

// Caps only the upper side, since each caller has already turned away counts of zero or less. A
// count of 3000000000 becomes 2147483647 instead of wrapping to a negative number in the cast.
int StepsArgument(int64_t steps) {
    return static_cast<int>(std::min<int64_t>(steps, INT32_MAX));
}

}  // namespace

int CTransDataInfo::CardWait() {
    return card_.WaitMotorAndCorrect(0, 0, 1);
}

int CTransDataInfo::CardWaitUncorrected() {
    return card_.WaitMotorAndCorrect(0, 0, 0);
}

int CTransDataInfo::CardWaitMedia() {
    return card_.WaitMotorAndCorrect(0, 1, 0);
}

int CTransDataInfo::CardMove(int direction, int speed, int64_t steps) {
    // Nothing to move, and never a negative count: the board reads it unsigned.
    if (steps <= 0) return 1;
    return card_.MoveMotorScaledTrackedScaled(direction ? 1 : 0, speed, StepsArgument(steps));
}

int CTransDataInfo::CardMoveUntracked(int direction, int speed, int64_t steps) {
    if (steps <= 0) return 1;
    return card_.MoveMotorScaled(direction ? 1 : 0, speed, StepsArgument(steps));
}

int CTransDataInfo::CardHome(int speed) {
    return card_.HomeCarriage(speed);
}

int CTransDataInfo::CardMedia(int direction, int speed, int64_t steps) {
    if (steps <= 0) return 1;
    return card_.MoveMedia(direction ? 1 : 0, speed, static_cast<uint32_t>(StepsArgument(steps)));
}

int CTransDataInfo::CardPump(int code) {
    return card_.WritePump(static_cast<uint8_t>(code));
}

int CTransDataInfo::CardPumpLowPair(int flag) {
    return card_.SetPumpLowPair(flag);
}

int CTransDataInfo::CardPumpLowOff() {
    return card_.ClearPumpLowPair();
}

int CTransDataInfo::CardPumpHighPair(int flag) {
    return card_.SetPumpHighPair(flag);
}

int CTransDataInfo::CardOutput08(int on) {
    return card_.SwitchOutput08(on);
}

int CTransDataInfo::CardPassBegin() {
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
    // Starts at zero, so a read that leaves the variable untouched reports 0.
    int32_t count = 0;
    card_.ReadPulseCount(count);
    return count;
}

int CTransDataInfo::CardStepCount() {
    int32_t count = 0;
    card_.ReadStepCount(count);
    return count;
}

// Polls a millisecond apart until two readings in a row agree: 500, 510, 510 returns 510 after the
// second poll. The poll limit ends the loop even if the counter still changes, and the latest
// reading is returned then.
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
    return card_.ReadStatusFlag20();
}

int CTransDataInfo::CardCounterReset() {
    return card_.ResetCounter1();
}

int CTransDataInfo::CardStopCarriage() {
    return card_.SetMotorCtrl22();
}

int CTransDataInfo::CardLoadSprayParam() {
    return card_.LoadSprayParam();
}

int CTransDataInfo::CardCheckTemperatures() {
    return card_.CheckTemperatures();
}

// The media's position once it stands: a running feed motor's counter still reads its old value.
int CTransDataInfo::CardVertPosition() {
    card_.WaitMotorAndCorrect(0, 1, 0);
    int32_t count = 0;
    card_.ReadVertCount1(count);
    return count;
}

bool CTransDataInfo::CardPresent() {
    return card_.IsConnected() != 0;
}

// A board of the register kind was seen and its device is gone.
bool CTransDataInfo::CardLost() {
    return !card_.IsConnected() && card_.Card().Access().BoardKind() == kBoardKindRegisters;
}

void CTransDataInfo::CardGiveUp() {
    card_.Card().CloseDevice();
}

bool CTransDataInfo::BoardLost() {
    return CardLost();
}

// Control returns to the caller, which must abandon its own work, as PrintPassMove does by
// returning 0.
void CTransDataInfo::GiveUpBoard(const char* why) {
    std::fprintf(stderr, "print engine: %s; the board counts as lost\n", why);
    CardGiveUp();
}

bool CTransDataInfo::Pause(int64_t ms) {
    // The wait can end early through pausesCut_. FlashAtFlashPoint takes a false result as a cut
    // and stops pulsing.
    return platform::SleepMsUnless(ms, pausesCut_);
}

}  // namespace nexlio
