// The board operations of the job controller, each through the engine's card control. Moves of zero or
// negative length are never sent: the board reads a step count unsigned.
#include <algorithm>
#include <limits>

#include "nexlio/core/card_control.h"
#include "nexlio/core/pic_print_internal.h"

namespace nexlio {

namespace {

int StepsArgument(int64_t steps) {
    return static_cast<int>(std::min<int64_t>(steps, std::numeric_limits<int32_t>::max()));
}

}  // namespace

CCardControl& CPicPrint::Card() {
    return EnsureEngine().CardControl();
}

int CPicPrint::CardWait() {
    return Card().WaitMotorAndCorrect(0, 0, 1);
}

int CPicPrint::CardWaitMedia() {
    return Card().WaitMotorAndCorrect(0, 1, 0);
}

int CPicPrint::CardMoveCarriage(int direction, int speed, int64_t steps) {
    if (steps <= 0) return 1;
    return Card().MoveMotorScaledTrackedScaled(direction ? 1 : 0, speed, StepsArgument(steps));
}

int CPicPrint::CardMoveMedia(int direction, int speed, int64_t steps) {
    if (steps <= 0) return 1;
    const int sent = StepsArgument(steps);
    if (!Card().MoveMedia(direction ? 1 : 0, speed, static_cast<uint32_t>(sent))) return 0;
    // Counted with the engine's feeds as the media fed since the print began (print and cut feeds it back).
    ownMediaSteps_.fetch_add(direction ? sent : -int64_t{sent});
    return 1;
}

int CPicPrint::CardAccumulator() {
    return Card().GetAccumulator();
}

int CPicPrint::CardOutput08(int on) {
    return Card().SwitchOutput08(on);
}

int CPicPrint::CardKnife(int on) {
    return Card().SwitchOutput10(on);
}

int CPicPrint::CardPumpsOff() {
    return Card().ClearPumpLowPair();
}

int CPicPrint::CardStatusFlag10() {
    return Card().ReadStatusFlag10();
}

int CPicPrint::CardStepCount(int32_t& count) {
    return Card().ReadStepCount(count);
}

}  // namespace nexlio
