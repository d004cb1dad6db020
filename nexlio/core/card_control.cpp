#include "nexlio/core/card_control.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "nexlio/param/print_param.h"
#include "nexlio/param/temperature_table.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/running_bound.h"

namespace nexlio {

namespace {

constexpr int kHeadReadings = 12;
constexpr int64_t kHeadParamSettleMs = 10;
constexpr int kCorrectionSpeed = 1;  // media correction moves
constexpr int64_t kCarriageSettleMs = 100;

bool UsesEighthUnits(int headType) {
    return headType == 13 || (headType >= 22 && headType <= 27);
}

int ClampToInt(int64_t value) {
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Holds the lock; the messages noted while it was held are shown once the outermost holder leaves it,
// so that no other thread waits on the lock behind a message box.
class CCardControl::Held {
  public:
    explicit Held(CCardControl& owner) : owner_(owner) {
        owner_.lock_.lock();
        ++owner_.lockDepth_;
    }
    ~Held() {
        std::vector<std::string> notes;
        if (--owner_.lockDepth_ == 0) notes.swap(owner_.notes_);
        owner_.lock_.unlock();
        for (const std::string& note : notes) platform::ShowMessage(note, "error");
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

  private:
    CCardControl& owner_;
};

CCardControl::CCardControl(BoardAccess& access)
    : card_(access), machineLength_(CPrintParam::DefaultValue(K_MachineTotalSteps)) {
    if (!card_.IsConnected()) card_.OpenDevice();
}

CCardControl::~CCardControl() {
    if (card_.IsConnected()) card_.CloseDevice();
}

void CCardControl::Note(std::string text) {
    notes_.push_back(std::move(text));
}

// --- Motion.

int CCardControl::ScaledSpeed(int speed) const {
    float perUnit = stepsPerUnit_.load();
    if (!(perUnit > 0.0f)) return speed;
    return TruncateToInt(static_cast<double>(perUnit) * (speed * 0.25) + 0.5);
}

int CCardControl::MoveMotorScaled(int direction, int speed, int distance) {
    Held held(*this);
    return card_.MoveMotor(direction, ScaledSpeed(speed), distance);
}

int CCardControl::MoveMotorScaledTracked(int direction, int speed, int units) {
    Held held(*this);
    return card_.MoveMotorTracked(direction, ScaledSpeed(speed), units);
}

int CCardControl::MoveMotorScaledTrackedScaled(int direction, int speed, int distance) {
    Held held(*this);
    return card_.MoveMotorTrackedScaled(direction, ScaledSpeed(speed), distance);
}

int CCardControl::MoveMedia(int direction, int speed, uint32_t steps) {
    return card_.MoveMedia(direction, speed, steps);
}

bool CCardControl::WaitWhileBusy(Motor motor, int64_t limitMs) {
    // Without a device nothing runs (and the busy reads report idle).
    if (!card_.IsConnected()) return true;
    const int index = motor == Motor::Media ? kMediaMotor : kCarriageMotor;
    const uint64_t move = Access().LastRun(index).number;
    platform::RunningBound bound(limitMs >= 0 ? limitMs
                                              : Access().MotorWaitLimitMs(index, motorWaitLimitMs_.load()));
    for (;;) {
        int busy = motor == Motor::Media ? card_.IsMediaBusy() : card_.IsMotorBusy();
        if (!card_.IsConnected()) return false;
        if (!busy) {
            Access().NoteRunEnded(index, move);
            return true;
        }
        if (bound.Over()) {
            // A motor that never stops is a board that no longer answers sensibly.
            card_.CloseDevice();
            return false;
        }
        platform::SleepMs(1);
    }
}

int CCardControl::WaitMotorAndCorrect(int /*ignored*/, int media, int correct) {
    Held held(*this);
    return WaitLocked(media, correct);
}

int CCardControl::WaitRunAndCorrect(int media, int correct) {
    Held held(*this);
    return WaitLocked(media, correct, RunWaitLimitMs());
}

int CCardControl::WaitLocked(int media, int correct, int64_t limitMs) {
    if (media) {
        if (!WaitWhileBusy(Motor::Media, limitMs)) return 0;
    } else {
        if (!WaitWhileBusy(Motor::Carriage, limitMs)) return 0;
        // The corrections need a device: without one, the position is the accumulator's offline echo.
        const bool online = card_.IsConnected();
        if (online && feedCorrection_.load() && !CorrectFeed()) return 0;
        int32_t pulses = 0;
        if (!ReadPulsesSettled(pulses, false)) return 0;
        int position = PositionOfPulses(pulses);
        card_.SetCurrentPosition(position);
        if (online && correct && card_.GetLastMoveLength() != 0 && !CorrectCarriage(position)) return 0;
    }
    card_.SetLastMoveLength(0);
    return 1;
}

bool CCardControl::CorrectFeed() {
    // The counters lag a running media motor; a feed still running is measured at a later wait (the
    // baselines stay, so nothing of it is lost).
    int mediaBusy = card_.IsMediaBusy();
    if (!card_.IsConnected()) return false;
    if (mediaBusy) return true;

    const double perTurn = countsPerTurn_.load();
    const double perDegree = stepsPerDegree_.load();
    if (perTurn == 0.0 || perDegree == 0.0) return true;  // the setters refuse these; never divide by 0

    int32_t a = 0, b = 0;
    if (!ReadVertCount1(a) || !ReadVertCount2(b)) return false;
    const int64_t commandedSteps = int64_t{a} - baselineA_.load();
    auto encoderDegrees = [&](int32_t counts) {
        return static_cast<double>(int64_t{counts} - baselineB_.load()) / perTurn * 360.0;
    };
    const double residual = feedResidual_.load();
    const double f = static_cast<double>(commandedSteps) / perDegree;
    double e = encoderDegrees(b);
    double g = f - e + residual;
    double ratio = perDegree;
    bool rejected = false;

    if (std::fabs(f) > 1.0) {
        for (int repeat = 0; repeat < kFeedCorrectionRepeats && std::fabs(e) > 1.0 && std::fabs(g) > 0.5;
             ++repeat) {
            ratio = ratio * f / e;
            // A feed short of its mark is made up half a degree at a time; an overshoot is taken back
            // whole.
            int64_t m = TruncateTo(ratio * std::min(0.5, g), std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<int32_t>::max());
            if (m == 0) continue;
            if (std::llabs(m) > std::llabs(commandedSteps)) {
                // More than the whole feed: the reading cannot be trusted, so nothing is corrected.
                rejected = true;
                break;
            }
            if (!card_.MoveMedia(m > 0 ? 1 : 0, kCorrectionSpeed, static_cast<uint32_t>(m > 0 ? m : -m)))
                return false;
            if (!WaitWhileBusy(Motor::Media)) return false;
            if (!ReadVertCount2(b)) return false;
            e = encoderDegrees(b);
            double next = f - e + residual;
            bool jumped = std::fabs(next - g) > 0.5;
            g = next;
            if (jumped) break;
        }
    }

    int32_t freshA = 0;
    if (!ReadVertCount1(freshA)) return false;
    feedResidual_ = rejected ? 0.0 : g;
    baselineA_ = freshA;
    feedTotal_ = feedTotal_.load() + f;
    baselineB_ = b;
    return true;
}

bool CCardControl::ReadPulsesSettled(int32_t& pulses, bool correcting) {
    const bool online = card_.IsConnected();
    auto read = [&](int32_t& value) {
        value = 0;
        card_.ReadPulseCount(value);
        return !online || card_.IsConnected();
    };
    int32_t previous = 0, current = 0;
    if (!read(previous)) return false;
    const int64_t limit = pulseDisagreementLimit_.load();
    for (int64_t disagreements = 0;;) {
        // A standing carriage agrees at the first pair: that pause is held, since a sleep would wait for
        // the time slice of whatever else runs on this processor (the next pass's conversion) and start
        // the pass that much later. A counter that still moves is read again after a sleep.
        if (disagreements == 0) {
            platform::HoldMs(1);
        } else {
            platform::SleepMs(1);
        }
        if (!read(current)) return false;
        if (current == previous) {
            pulses = current;
            return true;
        }
        ++disagreements;
        // Once, not at every further disagreement: the reads go on for many minutes.
        if (disagreements == kPulseDisagreementMessageAt) {
            if (correcting) {
                char text[64];
                std::snprintf(text, sizeof text, "AdjustTime3 = %d,  %d", previous, current);
                Note(text);
            } else {
                Note("AdjustTime1");
            }
        }
        if (disagreements >= limit) {
            // The board still answers: the move fails and the position keeps its last settled value.
            std::fprintf(stderr,
                         "nexlio: the carriage encoder never settled (%lld disagreeing reads, last %d "
                         "and %d); the move failed\n",
                         static_cast<long long>(disagreements), previous, current);
            return false;
        }
        previous = current;
    }
}

int CCardControl::PulsesPerUnit() const {
    return UsesEighthUnits(headType_.load()) ? 8 : 4;
}

int CCardControl::PositionOfPulses(int32_t pulses) const {
    return pulses / PulsesPerUnit();
}

bool CCardControl::CorrectCarriage(int position) {
    const int tolerance = card_.GetLastMoveKind() == 1 ? kCarriageToleranceScaled : kCarriageTolerance;
    int64_t difference = int64_t{position} - card_.GetAccumulator();
    if (correctionOff_.load()) {
        correctionDifference_ = ClampToInt(difference);
        return true;
    }
    int move = 0;
    for (; move < kCarriageCorrectionMoves && std::llabs(difference) > tolerance; ++move) {
        const int64_t before = difference;
        int direction = difference > 0 ? 0 : 1;  // back toward the accumulator
        // The difference is in carriage units: moved as such, not as a distance at the job's resolution
        // (which would cover only 1 / scale of it).
        ++correctionMoves_;
        if (!card_.MoveMotorUnits(direction, 0, ClampToInt(std::llabs(difference)))) return false;
        if (!WaitWhileBusy(Motor::Carriage)) return false;
        platform::SleepMs(kCarriageSettleMs);
        int32_t pulses = 0;
        if (!ReadPulsesSettled(pulses, true)) return false;
        int now = PositionOfPulses(pulses);
        card_.SetCurrentPosition(now);
        difference += int64_t{now} - position;
        position = now;
        // An encoder that counts as the record says sees the move take the error back (a few lost steps
        // aside); one that leaves more than a quarter of it counts otherwise, and more moves would only
        // shift the carriage about.
        if (std::llabs(difference) > tolerance && 4 * std::llabs(difference) > std::llabs(before)) {
            GiveUpCorrection("a correction of " + std::to_string(std::llabs(before)) +
                             " units moved the carriage " + std::to_string(std::llabs(before - difference)));
            break;
        }
    }
    if (move == kCarriageCorrectionMoves && std::llabs(difference) > tolerance && !correctionOff_.load())
        GiveUpCorrection(std::to_string(std::llabs(difference)) + " units still off after " +
                         std::to_string(kCarriageCorrectionMoves) + " corrections");
    correctionDifference_ = ClampToInt(difference);
    return card_.IsConnected();
}

void CCardControl::GiveUpCorrection(const std::string& why) {
    correctionOff_ = true;
    std::fprintf(stderr,
                 "nexlio: the carriage encoder does not count as step_to_mulse and Printer_type say (%s); "
                 "carriage corrections are off until the next homing\n",
                 why.c_str());
}

int CCardControl::HomeCarriage(int speed) {
    Held held(*this);
    const bool online = card_.IsConnected();
    auto lost = [&] { return online && !card_.IsConnected(); };
    EmptySequence();
    // The home sensor cannot reach further than the machine is long.
    const int64_t stepOffLimit = std::max(machineLength_.load(), 0) / kHomeStepOff + 2;
    for (int64_t steppedOff = 0; card_.ReadStatusFlag(kStatusFlag20); ++steppedOff) {
        if (steppedOff >= stepOffLimit) return 0;
        if (!card_.MoveMotorTracked(1, 1, kHomeStepOff) || !WaitLocked(0, 0)) return 0;
    }
    if (lost()) return 0;
    EmptySequence();
    // Longer than any travel, so the accumulator keeps its value.
    if (!card_.MoveMotorTracked(0, speed, static_cast<int>(kRunSteps)) || !WaitLocked(0, 0, RunWaitLimitMs()))
        return 0;
    EmptySequence();
    if (lost()) return 0;
    // Home against the sensor, the encoder is tried again: an encoder given up by the last job (a slip it
    // took for a disagreement, a carriage held back) gets its corrections back at the next job's begin.
    correctionOff_ = false;
    correctionDifference_ = 0;
    return 1;
}

int CCardControl::RunFeed(int speed) {
    Held held(*this);
    const bool online = card_.IsConnected();
    EmptySequence();
    int result = card_.MoveMedia(1, speed, kRunSteps) && WaitLocked(0, 1, RunWaitLimitMs()) ? 1 : 0;
    EmptySequence();
    return result && !(online && !card_.IsConnected()) ? 1 : 0;
}

int CCardControl::ReadPulseCount(int32_t& count) {
    count = 0;
    return card_.ReadPulseCount(count);
}

int CCardControl::ReadEncoderPosition(int32_t& units) {
    int32_t pulses = 0;
    const int result = ReadPulseCount(pulses);
    units = PositionOfPulses(pulses);
    return result;
}

int CCardControl::ReadStepCount(int32_t& count) {
    count = 0;
    return card_.ReadStepCount(count);
}

int CCardControl::ResetCounter1() {
    correctionDifference_ = 0;
    correctionOff_ = false;
    return card_.ResetCounter1();
}

int CCardControl::ResetCounter2() {
    correctionDifference_ = 0;
    correctionOff_ = false;
    return card_.ResetCounter2();
}

// --- Motion settings.

int CCardControl::SetStepsPerUnit(float stepsPerUnit) {
    if (stepsPerUnit_.exchange(stepsPerUnit) != stepsPerUnit) correctionOff_ = false;
    return card_.SetStepsPerUnit(stepsPerUnit);
}

int CCardControl::SetHeadType(int headType) {
    if (headType_.exchange(headType) != headType) correctionOff_ = false;
    return card_.SetHeadType(headType);
}

int CCardControl::SetOffsetA(int offset) {
    offsetA_ = offset;
    return card_.SetOffsetA(offset);
}

void CCardControl::SetMachineLength(int units) {
    machineLength_ = std::max(units, 0);
}

void CCardControl::SetMotorWaitLimitMs(int64_t limitMs) {
    motorWaitLimitMs_ = limitMs >= 1 ? limitMs : kMotorWaitLimitMs;
}

int64_t CCardControl::RunWaitLimitMs() const {
    // A test that shortens the motor wait shortens the runs' as well.
    const int64_t limit = motorWaitLimitMs_.load();
    return limit == kMotorWaitLimitMs ? kRunWaitLimitMs : limit;
}

void CCardControl::SetPulseDisagreementLimit(int64_t reads) {
    pulseDisagreementLimit_ = reads >= 1 ? reads : kPulseDisagreementLimit;
}

// --- Feed correction.

int CCardControl::SetFeedCorrection(int on) {
    Held held(*this);
    feedCorrection_ = on;
    int32_t a = 0, b = 0;
    ReadVertCount1(a);
    ReadVertCount2(b);
    baselineA_ = a;
    baselineB_ = b;
    return 1;
}

int CCardControl::ResetVertCounters() {
    Held held(*this);
    const int result = SetOutput20();
    int32_t a = 0, b = 0;
    ReadVertCount1(a);
    ReadVertCount2(b);
    baselineA_ = a;
    baselineB_ = b;
    return result;
}

int CCardControl::SetCountsPerTurn(double counts) {
    if (counts == 0.0 || !std::isfinite(counts)) return 0;
    countsPerTurn_ = counts;
    return 1;
}

int CCardControl::SetStepsPerDegree(double steps) {
    if (steps == 0.0 || !std::isfinite(steps)) return 0;
    stepsPerDegree_ = steps;
    return 1;
}

// --- Pass transfer.

int CCardControl::PassBegin() {
    int bit = card_.SetPassBeginBit();
    int begun = card_.PassBegin();
    return bit && begun ? 1 : 0;
}

int CCardControl::ResetTransfer() {
    card_.ResetTransfer();
    return 0;
}

int CCardControl::WritePassData(uint8_t* data, size_t length) {
    int result = 0;
    card_.WritePassData(data, length, result);
    return result;
}

int CCardControl::SetPassStart(int position) {
    passStart_ = position;
    return card_.WritePassStart(position);
}

int CCardControl::SetPassEnd(int position) {
    passEnd_ = position;
    return card_.WritePassEnd(position);
}

// --- Device.

int CCardControl::EmptySequence() {
    ReturnTrue();
    platform::SleepMs(1);
    ReturnTrue();
    platform::SleepMs(1);
    ReturnTrue();
    ReturnTrue();
    return 1;
}

// --- Heads and heaters.

int CCardControl::LoadSprayParam() {
    if (!card_.IsConnected()) return 0;
    const SprayBlock block = BuildSprayBlock(platform::Profile::Load());
    WriteHeadParams(block.data(), kSprayBlockEntries);
    platform::SleepMs(kHeadParamSettleMs);
    SprayBlock readBack{};
    ReadHeadParams(readBack.data(), kSprayBlockEntries);
    return readBack == block ? 1 : 0;
}

int CCardControl::CheckTemperatures() {
    if (!card_.IsConnected()) return 0;
    CTemperatureTable table;
    // The readings come through the empty head-parameter read, so they stay 0.
    std::array<int32_t, kHeadReadings> readings{};
    ReadHeadParams(readings.data(), kHeadReadings);
    std::array<int32_t, kHeadReadings> converted{};
    for (int i = 0; i < kHeadReadings; ++i) converted[i] = table.TempLookup(readings[i]);
    WriteHeadParams(converted.data(), kHeadReadings);
    platform::SleepMs(kHeadParamSettleMs);
    std::array<int32_t, kHeadReadings> readBack{};
    ReadHeadParams(readBack.data(), kHeadReadings);
    return readBack == converted ? 1 : 0;
}

int CCardControl::ReadHeadTemperature(int& value) {
    return card_.ReadHeadTemperature(value);
}

// --- Board memory.

int CCardControl::ReadBasicParamCopies(uint8_t* block, size_t copyBytes) {
    if (!block) return 0;
    std::vector<uint8_t> copies(copyBytes * kBasicParamCopies, 0);
    for (int i = 0; i < kBasicParamCopies; ++i)
        ReadBlockMemory(BasicParamCopyAddress(i, copyBytes), copies.data() + i * copyBytes, copyBytes);
    int chosen = PickBasicParamCopy(copies, copyBytes);
    std::memcpy(block, copies.data() + chosen * copyBytes, copyBytes);
    return 1;
}

int CCardControl::WriteBasicParamCopies(const uint8_t* block, size_t copyBytes) {
    if (!block) return 0;
    for (int i = 0; i < kBasicParamCopies; ++i)
        WriteBlockMemory(BasicParamCopyAddress(i, copyBytes), block, copyBytes);
    return 1;
}

int CCardControl::MemWrite(int address, uint32_t value) {
    if (address < 0 || address > 0xFFFF - 3) return 0;
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return Access().UsbMemWrite(Handle(), static_cast<uint16_t>(address), 4, bytes);
}

int CCardControl::MemRead(int address, uint32_t& value) {
    value = 0;
    if (address < 0 || address > 0xFFFF - 3) return 0;
    uint8_t bytes[4] = {};
    int result = Access().UsbMemRead(Handle(), static_cast<uint16_t>(address), 4, bytes);
    value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return result;
}

}  // namespace nexlio
