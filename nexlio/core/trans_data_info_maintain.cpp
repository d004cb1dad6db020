// The engine's maintenance actions: everything it does besides printing a pass, each selected by a bit
// of a `MaintainFlags` word; and the carriage reset, measurement and self-test.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "nexlio/core/trans_data_info.h"
#include "nexlio/passdata/head_types.h"
#include "platform/clock.h"

namespace nexlio {

namespace {

// Runs maintenance requests by walking a word of action bits in a fixed order, under the engine
// lock, and turning each into carriage, media and pump commands. The actions share the tracked
// carriage position, which they update by calculation from the commanded distance. A relative
// offset and a current station link the move, station and move-back actions, and a jog flag tells
// the stop action how to treat the last jog. The reset brings the carriage to its zero, and the
// measurement relies on it before and after its runs.
int64_t Trunc(double value) {
    return TruncateTo(value, INT32_MIN, INT32_MAX);
}

// Round half up, as the record's millimetre values are turned into carriage steps.
int64_t Round(double value) {
    return Trunc(value + 0.5);
}

// Millimetres to steps of 1/180 inch.
double Steps180(double mm) {
    // 25.4 mm give 180 steps, and 10 mm give about 70.87, which the callers round or truncate.
    return mm / 25.4 * 180.0;
}

// The measured travel stops this many carriage units short of the far end.
constexpr int64_t kFarEndMargin = 30;
// The self-test's tolerance (pulses over the travel; steps on the way back) and its probe toward home.
constexpr int64_t kSelfTestTolerance = 20;
constexpr int64_t kHomeProbeUnits = 120;

int ClampInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// Follows the order of kMaintainOrder, not the numeric order of the bits. A bit is cleared only
// when its action returns true, so on return the word still holds the requests that were refused
// or not recognised. The return value is 1 either way.
int CTransDataInfo::DoMaintainFlags(uint32_t& word, const MaintainMoveParams& params) {
    if (word == 0) return 1;
    platform::LockGuard lock(engineLock_);
    for (uint32_t bit : kMaintainOrder) {
        if ((word & bit) != 0 && RunMaintainAction(bit, params)) word &= ~bit;
    }
    return 1;
}

// Copies the settings under the lock and leaves the decision to AutoMaintainFlags, together with
// the count of printed passes. It only computes a word and runs no action.
uint32_t CTransDataInfo::GetAutoMaintainFlags() const {
    platform::LockGuard lock(engineLock_);
    AutoMaintainSettings s;
    s.oneSizePrint = params_.oneSizePrint;
    s.oneSizePrintDirection = params_.oneSizePrintDirection;
    s.flashGush = params_.flashGush;
    s.flashGushLines = params_.flashGushLines;
    s.printClear = params_.printClear;
    s.printClearLines = params_.printClearLines;
    s.filePrint = filePrint_;
    return AutoMaintainFlags(s, passesPrinted_.load());
}

bool CTransDataInfo::RunMaintainAction(uint32_t bit, const MaintainMoveParams& params) {
    // Tested as a mask before the switch because several station bits share one handler, which
    // needs the bit itself to know its destination.
    if ((bit & kHeadGroupStations) != 0) return HeadGroup(bit);
    switch (bit) {
        case MaintainOneSizeReturn:
            return OneSizeReturn();
        case MaintainFlash:
            return Flash();
        case MaintainFlashPoint:
            return FlashPoint();
        case MaintainMoveBy:
            return MoveBy(params);
        case MaintainMoveBack:
            return MoveBack();
        case MaintainClean:
            return Clean();
        case MaintainStopEngine:
            return StopEngine();
        case MaintainToFarEnd:
            return ToFarEnd();
        case MaintainToHome:
            return ToHome();
        case MaintainJogRight:
            return JogRight();
        case MaintainJogLeft:
            return JogLeft();
        case MaintainMediaDown:
            return MediaDown();
        case MaintainMediaUp:
            return MediaUp();
        case MaintainCounterReset:
            CardCounterReset();
            return true;
        case MaintainHomeRun:
            CardHome(params_.horzToZeroSpeed);
            position_ = 0;
            return true;
        case MaintainJogStop:
            return JogStop();
        default:
            return false;
    }
}

int CTransDataInfo::MaintainSpeed() const {
    // The product is truncated, so a factor of 0.5 gives speed 2, not 3.
    return static_cast<int>(Trunc(5.0 * speedFactor_));
}

bool CTransDataInfo::OneSizeReturn() {
    const int mode = params_.oneSizePrintDirection;
    // Any other mode moves nothing and returns false, which leaves the request bit set in the
    // caller's word.
    if (mode != 0 && mode != 1) return false;
    CardWait();
    const int end = endPosition_.load();
    // Mode 0 runs against direction_ and mode 1 runs along it. PrintPassMove uses mode 1 before a
    // pass and then prints the pass in the opposite direction.
    const int direction = mode == 0 ? (direction_ ? 0 : 1) : (direction_ ? 1 : 0);
    CardMove(direction, static_cast<int>(Trunc(params_.singlePrintSpeed * speedFactor_)), end);
    CardWait();
    position_ = ClampInt(int64_t{position_.load()} + (direction ? end : -int64_t{end}));
    return true;
}

bool CTransDataInfo::Flash() {
    CardWait();
    const int64_t at = position_.load();
    // The target is a signed distance to one end: home when the setting is nonzero, otherwise the
    // far end. With a travel of 5000 and the carriage at 1200, that is -1200 or 3800. The same
    // distance is driven back afterwards, so position_ needs no update.
    const int64_t target = params_.clearPrintHeadDirection != 0 ? -at : machineTotalSteps_.load() - at;
    const int out = target > 0 ? 1 : 0;
    CardMove(out, MaintainSpeed(), std::llabs(target));
    CardWait();
    CardPump(0x11);
    // A cut pause only shortens the pumping; the pump is still switched off and the carriage still
    // returns.
    Pause(params_.pumpWorkTime);
    CardPump(0);
    platform::SleepMs(100);
    CardMove(1 - out, MaintainSpeed(), std::llabs(target));
    CardWait();
    return true;
}

bool CTransDataInfo::FlashPoint() {
    const int64_t flashPoint = flashPointDistance_.load();
    const int64_t distance = position_.load() - flashPoint;
    // At or before the flash point there is nothing to do, and the request counts as done. From
    // 900 with a flash point of 300, the carriage goes 600 toward home and 600 back, so position_
    // stays valid.
    if (distance <= 0) return true;
    CardMove(0, params_.carriageSpeed, distance);
    CardWait();
    CardMove(1, params_.carriageSpeed, distance);
    CardWait();
    return true;
}

bool CTransDataInfo::MoveBy(const MaintainMoveParams& params) {
    currentStation_ = 0;
    // With a job open the carriage stays where it is, and the cleared offset makes a later
    // MoveBack move nothing.
    if (params.jobOpen != 0) {
        relativeOffset_ = 0;
        return true;
    }
    CardWait();
    CardMove(params.steps > 0 ? 1 : 0, MaintainSpeed(), std::llabs(int64_t{params.steps}));
    CardWait();
    platform::SleepMs(10);
    position_ = ClampInt(int64_t{position_.load()} + params.steps);
    // Replaces any earlier offset instead of adding to it, so MoveBack undoes this move and the
    // station moves made after it.
    relativeOffset_ = params.steps;
    return true;
}

bool CTransDataInfo::MoveBack() {
    const int64_t offset = relativeOffset_.load();
    // The direction is the reverse of the offset's sign: an offset of 500 is driven as 500 toward
    // home, and one of -500 as 500 outward.
    CardMove(offset < 0 ? 1 : 0, MaintainSpeed(), std::llabs(offset));
    CardWait();
    position_ = ClampInt(int64_t{position_.load()} - offset);
    relativeOffset_ = 0;
    return true;
}

bool CTransDataInfo::HeadGroup(uint32_t station) {
    // The distances may have been changed on a page since the job began.
    CPrintParam param;
    // A setting of 1 negates all seven distances; any other value keeps the record's signs.
    const int sign = param.GetParamByIndex(K_ClearPrintHeadDirection) == 1 ? -1 : 1;
    const int keys[7] = {K_Clear_K_C,  K_Clear_C_M,   K_Clear_M_Y,     K_Clear_Y_END,
                         K_Clear_Y_LC, K_Clear_LC_LM, K_Clear_End_Pump};
    for (int i = 0; i < 7; ++i) params_.clear[i] = sign * param.GetParamByIndex(keys[i]);
    const uint32_t current = currentStation_.load();
    if (current == station) return true;
    // The move is the current station's position minus the wanted one's: 300 and 120 give 180,
    // driven with direction 1, while the reverse gives -180 and direction 0.
    const int64_t move = StationPosition(current, params_.clear) - StationPosition(station, params_.clear);
    CardMove(move > 0 ? 1 : 0, static_cast<int>(Trunc(params_.clearMotorSpeed * speedFactor_)),
             std::llabs(move));
    position_ = ClampInt(position_.load() + move);
    // Adds up over successive stations, so one MoveBack returns over the whole chain.
    relativeOffset_ = ClampInt(relativeOffset_.load() + move);
    platform::SleepMs(10);
    currentStation_ = station;
    return true;
}

// Carries out a prepared list of steps in order, starting from the two positions the previous
// clean left. The plan's final positions are stored only after the last step, as the start for the
// next clean.
bool CTransDataInfo::Clean() {
    CleanPlan plan =
        BuildCleanPlan(params_.cleanMode, params_.cleanTimes, cleanPositionA_.load(), cleanPositionB_.load());
    const int speed = params_.clearMotorSpeed;
    for (const CleanStep& step : plan.steps) {
        switch (step.kind) {
            case CleanStep::Kind::Pump:
                CardPump(step.value);
                break;
            case CleanStep::Kind::PumpLowPair:
                CardPumpLowPair(step.value);
                break;
            case CleanStep::Kind::PumpLowOff:
                CardPumpLowOff();
                break;
            case CleanStep::Kind::PumpHighPair:
                CardPumpHighPair(step.value);
                break;
            case CleanStep::Kind::Sleep:
                // A cut pause ends this step alone; the later steps of the plan, including any
                // that switch pumps, still run.
                Pause(step.value);
                break;
            case CleanStep::Kind::Move:
                CardMove(1, speed, step.value);
                break;
            case CleanStep::Kind::Back:
                CardMove(0, speed, step.value);
                break;
            case CleanStep::Kind::Slow:
                // Slow steps use speed 0 instead of the configured motor speed.
                CardMove(1, 0, step.value);
                break;
            case CleanStep::Kind::SlowBack:
                CardMove(0, 0, step.value);
                break;
            case CleanStep::Kind::Wait:
                CardWait();
                break;
        }
    }
    cleanPositionA_ = plan.positionA;
    cleanPositionB_ = plan.positionB;
    return true;
}

bool CTransDataInfo::StopEngine() {
    // Set before the signals below, so that a thread they wake already finds the ended state and
    // does not go back to waiting.
    state_ = kWorkerEnded;
    SignalPassDone();
    commandPosted_.Set();  // a worker waiting for a command sees the end at once
    slotEmptied_.Set();
    return true;
}

// Returns while the carriage is still travelling, so that a stop request can interrupt it.
// position_ takes the target at once, ahead of the real carriage, and JogStop replaces it with the
// measured place if it stops the move.
bool CTransDataInfo::ToFarEnd() {
    jogMoved_ = true;
    CardWait();
    const int64_t total = machineTotalSteps_.load();
    const int64_t distance = total - position_.load();
    if (distance > 0) {
        CardMove(1, 5, distance);
        position_ = ClampInt(total);
    }
    return true;
}

bool CTransDataInfo::ToHome() {
    jogMoved_ = true;
    CardWait();
    const int64_t distance = position_.load();
    if (distance > 0) {
        CardMove(0, 5, distance);
        position_ = 0;
    }
    return true;
}

// Adds up the start in steps of 1/180 inch, with the block width first cut to whole millimetres. A
// paper distance of 20 mm, a block width of 10.8 mm, a picture distance of 5 mm and a head
// distance of 100 steps give 141 + 4 * 71 + 35 - 100 = 360.
int CTransDataInfo::PrintAreaStart(const CPrintParam& param) const {
    const double blockWidth = static_cast<double>(Trunc(param.Get_paint_color_block_width()));
    return ClampInt(Trunc(Steps180(param.Get_distance_carriage_paper())) + 4 * Round(Steps180(blockWidth)) +
                    Round(Steps180(param.Get_color_block_picture_distance())) -
                    int64_t{param.GetParamByIndex(K_PrintPosToPrintHeadDistance)});
}

int64_t CTransDataInfo::WithinTravel(int64_t target) const {
    // The inner maximum keeps the upper bound from falling below zero, which std::clamp requires.
    // With a travel of 7000, a target of 9000 becomes 7000 and -50 becomes 0.
    return std::clamp<int64_t>(target, 0, int64_t{std::max(machineTotalSteps_.load(), 0)});
}

// Jogs outward in two stages. Short of the print area it goes to the area's start; from there or
// beyond, it goes on to the test paper end or the end of the travel, as the record selects.
bool CTransDataInfo::JogRight() {
    jogMoved_ = true;
    CPrintParam param;
    const int64_t start = PrintAreaStart(param);
    const int64_t at = position_.load();
    int64_t target = start;
    if (at >= start) {
        target = param.GetParamByIndex(K_AutoAdjustPaperDown) != 0
                     ? param.GetParamByIndex(K_test_paper_end_pos)
                     : machineTotalSteps_.load();
    }
    // The record's distances are not bounded: no jog goes past either end.
    target = WithinTravel(target);
    if (target > at) {
        CardMove(1, 5, target - at);
        position_ = ClampInt(target);
    }
    return true;
}

bool CTransDataInfo::JogLeft() {
    // Cleared so that JogStop skips its print area test and stops this jog wherever it is.
    jogMoved_ = false;
    CPrintParam param;
    const double blockWidth = static_cast<double>(Trunc(param.Get_paint_color_block_width()));
    const int64_t start =
        WithinTravel(int64_t{param.GetParamByIndex(K_PrintPosToColorBlockMinDistance)} +
                     param.GetParamByIndex(K_base_point_distance) + 4 * Round(Steps180(blockWidth)) -
                     param.GetParamByIndex(K_PrintPosToPrintHeadDistance));
    const int64_t at = position_.load();
    if (at > start) {
        CardMove(0, 5, at - start);
        position_ = ClampInt(start);
    }
    return true;
}

bool CTransDataInfo::MediaDown() {
    jogMoved_ = false;
    CPrintParam param;
    const double stepLength = param.Get_VertMotorOneStepLength();
    const int speed = params_.vertSpeed;
    if (param.GetParamByIndex(K_is_set_vert_once_move) != 0) {
        // Truncated before doubling, so the count is even: with a step length of 1, a move of 10
        // mm gives 70 and then 140 steps.
        const int64_t steps = 2 * Trunc(stepLength * Steps180(param.Get_vert_once_move()));
        if (steps > 0) CardMedia(1, speed, steps);
        return true;
    }
    const int64_t zero = 2 * Trunc(param.GetParamByIndex(K_vert_motor_zero_pos) * stepLength);
    const int64_t at = CardVertPosition();
    if (at > zero) CardMedia(0, speed, at - zero);
    return true;
}

bool CTransDataInfo::MediaUp() {
    jogMoved_ = false;
    CPrintParam param;
    const double stepLength = param.Get_VertMotorOneStepLength();
    const int speed = params_.vertSpeed;
    const int64_t at = CardVertPosition();
    if (param.GetParamByIndex(K_is_set_vert_once_move) != 0) {
        int64_t steps = 2 * Trunc(stepLength * Steps180(param.Get_vert_once_move()));
        // Limits the move to what the counter shows: 140 steps asked at a count of 90 become 90,
        // and a count of zero or less moves nothing.
        steps = std::min(steps, at);
        if (steps > 0) CardMedia(0, speed, steps);
        return true;
    }
    const int64_t length = int64_t{param.GetParamByIndex(K_vert_motor_total_length)} -
                           param.GetParamByIndex(K_vert_motor_zero_pos);
    // The counter is subtracted from the whole travel to leave the remaining distance. A total of
    // 5000, a zero of 1000 and a step length of 0.5 make 4000, so a count of 1500 leaves 2500
    // steps.
    const int64_t steps = Trunc(stepLength * static_cast<double>(length) * 2) - at;
    if (steps > 0) CardMedia(1, speed, steps);
    return true;
}

bool CTransDataInfo::JogStop() {
    if (jogMoved_.load()) {
        CPrintParam param;
        // position_ holds the jog's target here, not the carriage's present place. A target short
        // of the print area is left to run to its end, and the stop request still counts as done.
        if (position_.load() < PrintAreaStart(param)) return true;
    }
    CardStopCarriage();
    // The stop leaves the carriage short of the jog's end on purpose: the wait corrects nothing toward
    // that end, and the tracked positions become where the encoder found the carriage: the card's in
    // carriage units, this engine's in the distances of the resolution in force. (The step counter
    // counts motor steps, which are carriage units only where the record has one step a unit.)
    card_.WaitMotorAndCorrect(0, 0, 0);
    const int at = card_.GetCurrentPosition();
    card_.SetAccumulator(at);
    position_ = ClampInt(Round(static_cast<double>(at) * feedScale_.load()));
    platform::SleepMs(30);
    return true;
}

// --- Carriage reset, measurement and self-test.

int CTransDataInfo::ResetCarriage(int full) {
    platform::LockGuard lock(engineLock_);
    const int variant = params_.machineFactory;
    // These variants, and any request that is not full, return by the tracked distance instead of
    // homing, so the result is only as good as position_.
    if (variant == 0 || variant == 3 || variant == 5 || full == 0) {
        CardWait();
        const int64_t at = position_.load();
        if (at > 0) {
            CardMove(0, 5, at);
            position_ = 0;
        }
        // A full request on those variants returns with the carriage possibly still moving.
        if (full == 0) CardWait();
        return 1;
    }
    CardOutput08(0);
    CardCounterReset();
    CardHome(params_.horzToZeroSpeed);
    CardWait();
    position_ = 0;
    // Moves off home while position_ stays 0, so the engine's zero lies horzZeroPos beyond home.
    // Later positions count from there.
    CardMove(1, params_.horzToZeroSpeed, params_.horzZeroPos);
    CardWait();
    if (ReloadsSprayParams(headType_)) {
        CardLoadSprayParam();
        if (ChecksTemperatures(headType_)) CardCheckTemperatures();
    }
    return 1;
}

// Makes two runs: the first finds the far end and the real steps per unit, the second measures
// pulses and steps over a length that stops short of it. ResetCarriage takes the engine lock again
// on the same thread, so the lock must allow nested locking.
int CTransDataInfo::MeasureCarriage(int* pulses, int* steps) {
    platform::LockGuard lock(engineLock_);
    // Cleared first so that the early return leaves zeros; either pointer may be null.
    if (pulses) *pulses = 0;
    if (steps) *steps = 0;
    const int64_t perUnit = card_.PulsesPerUnit();
    const float recorded = stepScale_.load();
    ResetCarriage(1);
    CardMoveUntracked(1, 4, CCardControl::kRunSteps);
    card_.WaitRunAndCorrect(0, 0);  // a run to the far end: as long as a homing
    // Where the encoder found the far end, in carriage units: the record's steps a unit may be the very
    // thing measured, so nothing here is counted in them.
    const int64_t farUnits = CardPulseCount() / perUnit;
    const int64_t farSteps = CardSettledStepCount();
    const int64_t length = farUnits - kFarEndMargin;
    // With no counts, the length is 0 - 30 = -30 and the function returns 0, before the division
    // by farUnits can take place.
    if (length <= 0 || farSteps <= 0) {
        ResetCarriage(1);
        return ClampInt(std::max<int64_t>(length, 0));
    }
    // The move over the length runs at the steps a unit that the run found, so it ends short of the far
    // end whatever the record holds; the record's value is in force again once home.
    card_.SetStepsPerUnit(static_cast<float>(static_cast<double>(farSteps) / static_cast<double>(farUnits)));
    ResetCarriage(1);
    // The carriage stands at its zero position, where the counters need not read 0, so the run is
    // measured as a difference.
    const int64_t pulses0 = CardPulseCount();
    const int64_t steps0 = CardStepCount();
    CardMove(1, 4, length);
    CardWaitUncorrected();
    if (pulses) *pulses = ClampInt(CardPulseCount() - pulses0);
    if (steps) *steps = ClampInt(CardStepCount() - steps0);
    ResetCarriage(1);
    card_.SetStepsPerUnit(recorded);
    return ClampInt(length);
}

int CTransDataInfo::TestCarriage(int* code) {
    platform::LockGuard lock(engineLock_);
    int result = 1;
    int outcome = 0;
    const int64_t total = machineTotalSteps_.load();
    const double perUnit = stepScale_.load();  // board steps a carriage unit
    const int64_t pulsesPerUnit = card_.PulsesPerUnit();
    // Counted from where the carriage stands: the counters' zero is home, the carriage's a zero position
    // beyond it.
    const int64_t pulses0 = CardPulseCount();
    const int64_t steps0 = CardStepCount();
    CardMove(1, 5, total);
    CardWaitUncorrected();
    const int64_t c = CardPulseCount() - pulses0;
    const int64_t d = CardStepCount() - steps0;
    // Compares the expected pulses with those counted. A travel of 5000 at 4 pulses a unit expects
    // 20000: 19985 passes, while 19970 gives code 5.
    if (std::llabs(total * pulsesPerUnit - c) > kSelfTestTolerance) {
        outcome = 5;
        result = 0;
    } else if (c == 0 ||
               std::fabs(static_cast<double>(d) * pulsesPerUnit / static_cast<double>(c) - perUnit) >= 0.01) {
        // No pulse count (no board) cannot confirm the steps a unit.
        outcome = 14;
        result = 0;
    }
    CardMove(0, 5, total);
    CardWaitUncorrected();
    // The drift on the way back is examined only if the outward run passed. It changes the code
    // alone, so the function can return 1 together with code 4 or 8.
    if (std::llabs(int64_t{CardStepCount()} - steps0) > kSelfTestTolerance && outcome == 0) {
        if (CardHomeSensor()) {
            outcome = 4;
        } else {
            CardMove(0, 1, kHomeProbeUnits);
            CardWaitUncorrected();
            const int64_t away =
                std::llabs(int64_t{CardStepCount()} - steps0) - Trunc(perUnit * kHomeProbeUnits);
            // Code 8 needs the home sensor set and a distance from the start that matches the
            // probe. At 2 steps a unit the probe is 240 steps, so ending 250 away leaves 10,
            // within tolerance; ending 270 away leaves 30 and gives 4.
            outcome = (CardHomeSensor() && std::llabs(away) <= kSelfTestTolerance) ? 8 : 4;
        }
    }
    if (code) *code = outcome;
    return result;
}

}  // namespace nexlio
