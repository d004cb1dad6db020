// The print-pass engine's maintenance actions as data: the bits of a `MaintainFlags` word and the one
// order in which they run, the flash and clearing due after a pass, the cleaning stations along the
// carriage axis, the media steps of a pass feed and the cleaning sequences of each cleaning mode. The
// engine executes them; keeping them here lets each rule be checked without a board.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace nexlio {

enum MaintainFlag : uint32_t {
    MaintainFlash = 0x1,
    MaintainMoveBy = 0x2,
    MaintainMoveBack = 0x4,
    MaintainFlashPoint = 0x8,
    MaintainStopEngine = 0x40,
    MaintainHeadGroup200 = 0x200,
    MaintainHeadGroup400 = 0x400,
    MaintainHeadGroup800 = 0x800,
    MaintainHeadGroup1000 = 0x1000,
    MaintainClean = 0x2000,
    MaintainToFarEnd = 0x4000,
    MaintainToHome = 0x8000,
    MaintainMediaDown = 0x10000,
    MaintainMediaUp = 0x20000,
    MaintainCounterReset = 0x40000,
    MaintainHomeRun = 0x80000,
    MaintainOneSizeReturn = 0x100000,
    MaintainJogStop = 0x200000,
    MaintainHeadGroup400000 = 0x400000,
    MaintainHeadGroup800000 = 0x800000,
    MaintainHeadGroup1000000 = 0x1000000,
    MaintainJogRight = 0x2000000,
    MaintainJogLeft = 0x4000000,
};

// Every bit with an action, in the order DoMaintainFlags runs them.
inline constexpr std::array<uint32_t, 23> kMaintainOrder = {
    MaintainOneSizeReturn, MaintainFlash,           MaintainFlashPoint,      MaintainMoveBy,
    MaintainMoveBack,      MaintainHeadGroup200,    MaintainHeadGroup400,    MaintainHeadGroup800,
    MaintainHeadGroup1000, MaintainHeadGroup400000, MaintainHeadGroup800000, MaintainHeadGroup1000000,
    MaintainClean,         MaintainStopEngine,      MaintainToFarEnd,        MaintainToHome,
    MaintainJogRight,      MaintainJogLeft,         MaintainMediaDown,       MaintainMediaUp,
    MaintainCounterReset,  MaintainHomeRun,         MaintainJogStop,
};

// The seven station moves; each bit is also the station's own name (0 = no station).
inline constexpr uint32_t kHeadGroupStations =
    MaintainHeadGroup200 | MaintainHeadGroup400 | MaintainHeadGroup800 | MaintainHeadGroup1000 |
    MaintainHeadGroup400000 | MaintainHeadGroup800000 | MaintainHeadGroup1000000;

// What decides the flash and clearing after a pass (the engine's copy of the record's keys).
struct AutoMaintainSettings {
    int oneSizePrint = 0;
    int oneSizePrintDirection = 0;
    int flashGush = 0;
    int flashGushLines = 1;
    int printClear = 0;
    int printClearLines = 0;
    int filePrint = 0;
};

// The word to run after a printed pass; `passesPrinted` counts the passes since set-up. A flash
// interval below 1 counts as 1, as the record reads it; a clearing interval below 1 turns the periodic
// actions off.
uint32_t AutoMaintainFlags(const AutoMaintainSettings& settings, int64_t passesPrinted);

// The clearing distances d0 to d6 (`Clear_K_C`, `Clear_C_M`, `Clear_M_Y`, `Clear_Y_END`, `Clear_Y_LC`,
// `Clear_LC_LM`, `Clear_End_Pump`; the last negated when the heads clear on the other side).
using ClearDistances = std::array<int, 7>;

// Position of a station along the carriage axis relative to station 0x200; `station` 0 is the place
// past the last station. 64-bit, since the distances come from the record.
int64_t StationPosition(uint32_t station, const ClearDistances& d);

// One step of a cleaning sequence.
struct CleanStep {
    enum class Kind {
        Pump,          // pump code `value`
        PumpLowPair,   // pump bits 0-1: 2 when value is 1, else 1
        PumpLowOff,    // pump bits 0-1 off
        PumpHighPair,  // pump bits 2-3: 2 when value is 1, else 1
        Sleep,         // `value` ms
        Move,          // carriage `value` steps away from home at the cleaning speed
        Back,          // the same toward home
        Slow,          // away from home at speed code 0
        SlowBack,      // toward home at speed code 0
        Wait,          // until the carriage stands
    };
    Kind kind;
    int value = 0;
    bool operator==(const CleanStep&) const = default;
};

// The cleaning times T1 to T8 in ms.
using CleanTimes = std::array<int, 8>;

struct CleanPlan {
    std::vector<CleanStep> steps;  // empty for a mode without a sequence
    int positionA = 0;             // the cleaning positions after the sequence
    int positionB = 0;
};

// The sequence of cleaning mode 0, 1, 2 or 5 with the cleaning positions A and B as they stand
// (a sequence may set them); other modes have none.
CleanPlan BuildCleanPlan(int mode, const CleanTimes& times, int positionA, int positionB);

}  // namespace nexlio
