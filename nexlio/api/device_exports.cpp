// The device operation exports outside a print job: the jogs and homing, the state, counter, switch and
// sensor reads, the forwarders to the job controller and the exports that do nothing. Each works on the
// attached library instance and lets no exception out.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "nexlio/api/cleaning.h"
#include "nexlio/api/device_ops.h"
#include "nexlio/api/export_call.h"
#include "nexlio/api/nexlio.h"
#include "platform/clock.h"

namespace nexlio {

// Returns the reason as text, or null when neither job is open, so the result serves both as the
// test and as the refusal's wording. The print job is tested first and names the reason if both
// are open. A cutter job counts when either the job globals or the job controller's own flag shows
// it.
const char* JobBlocksDeviceOperation(Library& library) {
    if (library.picPrint().TestJobFlag(JobOpen | JobEnding)) return "a print job is open";
    if (library.globals().cutterJobOpen.load() != 0 || library.picPrint().TestJobFlag(JobPlotter))
        return "a cutter job is open";
    return nullptr;
}

// Turns the outcome of the save into the exports' 1 or 0, and notes the reason on failure, so a
// caller can return the result as it is.
int SaveRecord(CPrintParam& record) {
    if (record.SaveConfig()) return 1;
    NoteRefusal("\"config.ini\" could not be saved");
    return 0;
}

int MinutesToTicks(int64_t minutes) {
    // A minute is 600 ticks, so a tick is a tenth of a second: 5 minutes give 3000. The product is
    // formed in 64 bits and clamped before the cast; negative minutes give 0, and from 3579140
    // minutes on the result stays at 2147483647.
    return static_cast<int>(std::clamp<int64_t>(minutes * 600, 0, std::numeric_limits<int32_t>::max()));
}

namespace {

// The motion commands of the job controller that the jogs use.
enum MotionCode : int {
    // These values go to MotorCommand as they stand, so they may not be renumbered freely. None of
    // them is 0, which CarriageJogCode and Jog use for "no command".
    kMediaDown = 1,
    kMediaUp = 2,
    kCarriageHome = 4,
    kJogStop = 13,
    kJogRight = 20,
    kJogLeft = 21,
};

// The carriage jog for `left` (or right) by the record's MotorMoveDirection: 0 for a direction that has
// none.
int CarriageJogCode(bool left) {
    CPrintParam param;
    // The setting swaps the two directions: at 0 a left jog sends kJogRight (20), at 1 it sends
    // kJogLeft (21), and a right jog sends the other one. Any other value gives 0, and Jog then
    // sends nothing.
    switch (param.GetParamByIndex(K_MotorMoveDirection)) {
        case 0:
            return left ? kJogRight : kJogLeft;
        case 1:
            return left ? kJogLeft : kJogRight;
        default:
            return 0;
    }
}

// The direction's panel bit is set before the command and does not depend on its result, so it is
// also set when the code is 0. Jog does not clear it again; MotorMoveStop does.
int Jog(Library& l, uint32_t panelBit, int code) {
    l.SetPanelFlags(panelBit);
    return code != 0 ? l.picPrint().MotorCommand(code) : 0;
}

}  // namespace

int HomeCarriageAndMotors(Library& l) {
    // The caller gets the result of this command alone; what the motor reset after it returns is
    // not passed on.
    const int result = l.picPrint().MotorCommand(kCarriageHome);
    // With a job open the command moved nothing, and the homing must not move its carriage either.
    if (result != 0 && !JobBlocksDeviceOperation(l)) l.picPrint().ResetMotorsToZero(0, 1);
    return result;
}

namespace {

// Both motors homed, unless a job owns them.
int HomeMotors(Library& l) {
    return UnlessJobOpen(l, [&] { return l.picPrint().ResetMotorsToZero(0, 1); });
}

// A read into an out argument that a caller must give.
template <class Value, class Read>
int ReadInto(Value* out, Read&& read) {
    // A null pointer is refused before the read is called, so the board is not asked for a value
    // that has nowhere to go.
    if (!out) {
        NoteRefusal("no place for the value");
        return 0;
    }
    return read(*out);
}

// The board reads of one small field into a byte.
template <class Read>
int ReadByteField(unsigned char* out, Read&& read) {
    // The board reads fill an int, while the host gives a single byte, hence the local value in
    // between. Only the low 8 bits are kept: 258 would arrive as 2. The byte is written even when
    // the read fails, and is then 0 if the read left the local value alone, so the caller must
    // look at the result first.
    return ReadInto(out, [&](unsigned char& byte) {
        int value = 0;
        const int result = read(value);
        byte = static_cast<unsigned char>(value);
        return result;
    });
}

// The 1 tells the host that the call succeeded. No library instance is looked up, so the answer is
// the same with none attached.
int DoNothing() {
    return 1;
}

// The pointer is taken only to match the exports' signatures and is not read. The seven exports
// that come here therefore do the same thing, whatever their block holds.
int ApplyHeadParam(const void*) {
    return CallExport(0, [](Library& l) { return l.picPrint().ApplyHeadParam(); });
}

}  // namespace

}  // namespace nexlio

namespace {

using nexlio::CallExport;
using nexlio::CallRefusable;
using nexlio::Library;

}  // namespace

extern "C" {

// ---- Jogs, homing and carriage moves

NEXLIO_API int HorzMotorLeft(void) {
    return CallExport(
        0, [](Library& l) { return nexlio::Jog(l, nexlio::FlagMoveLeft, nexlio::CarriageJogCode(true)); });
}

NEXLIO_API int HorzMotorRight(void) {
    return CallExport(
        0, [](Library& l) { return nexlio::Jog(l, nexlio::FlagMoveRight, nexlio::CarriageJogCode(false)); });
}

NEXLIO_API int VertMotorUp(void) {
    return CallExport(0, [](Library& l) { return nexlio::Jog(l, nexlio::FlagMoveUp, nexlio::kMediaUp); });
}

NEXLIO_API int VertMotorDown(void) {
    return CallExport(0, [](Library& l) { return nexlio::Jog(l, nexlio::FlagMoveDown, nexlio::kMediaDown); });
}

NEXLIO_API int MotorMoveStop(void) {
    return CallExport(0, [](Library& l) {
        // One stop command serves all four jogs. It does not say which direction was running, so
        // all four direction bits are cleared after it, whatever its result.
        const int result = l.picPrint().MotorCommand(nexlio::kJogStop);
        for (uint32_t bit :
             {nexlio::FlagMoveLeft, nexlio::FlagMoveRight, nexlio::FlagMoveUp, nexlio::FlagMoveDown}) {
            l.ClearPanelFlags(bit);
        }
        return result;
    });
}

NEXLIO_API int AdjustHorzOrVertMove(void) {
    // Only asks the job controller whether the carriage is busy; it starts and stops no motion.
    return CallExport(0, [](Library& l) { return l.picPrint().IsCarriageBusy(); });
}

NEXLIO_API int ResetMotorToZero(int) {
    // The argument is ignored: both motors are homed whichever one the host names.
    return CallRefusable("ResetMotorToZero", [](Library& l) { return nexlio::HomeMotors(l); });
}

NEXLIO_API int ResetVertMotorToZero(void) {
    return CallRefusable("ResetVertMotorToZero", [](Library& l) {
        return nexlio::UnlessJobOpen(l, [&] { return l.picPrint().ResetVertMotorToZero(); });
    });
}

NEXLIO_API int SetEpsonMotorToZero(void) {
    return CallRefusable("SetEpsonMotorToZero", [](Library& l) {
        // The carriage is the cleaning's until it is back.
        if (l.cleaning().Busy()) {
            nexlio::NoteRefusal("a head cleaning runs");
            return 0;
        }
        // This does not go through UnlessJobOpen as ResetMotorToZero does. The home command is
        // sent to the job controller in any case, and HomeCarriageAndMotors looks for an open job
        // only before the motor reset that follows.
        const int result = nexlio::HomeCarriageAndMotors(l);
        if (result == 0) nexlio::NoteRefusal("the carriage could not be homed");
        return result;
    });
}

NEXLIO_API int HorzMotorMoveToPump(void) {
    return CallRefusable("HorzMotorMoveToPump", [](Library& l) {
        return nexlio::UnlessJobOpen(l, [&] {
            nexlio::CPicPrint& pic = l.picPrint();
            // The position must be read at rest: the distance below is counted from it, and a
            // carriage still moving would end up off the target.
            pic.WaitCarriageStop();
            nexlio::CPrintParam param;
            // The move is relative, with the sign as its direction: a target of 1200 from position
            // 5000 gives -3800, so direction 0 and 3800 steps. The subtraction is done in 64 bits,
            // and the step count is capped so that it fits the int that MoveCarriage takes.
            const int64_t d =
                int64_t{param.GetParamByIndex(nexlio::K_Clear_End_Pump)} - pic.GetCarriagePosition();
            const int64_t steps = std::min<int64_t>(std::llabs(d), std::numeric_limits<int32_t>::max());
            pic.MoveCarriage(d > 0 ? 1 : 0, 5, static_cast<int>(steps));
            // Returning only after the carriage has stopped lets the host start its next operation
            // from a known position. The 1 says that the sequence ran; the result of the move
            // itself is not looked at.
            pic.WaitCarriageStop();
            return 1;
        });
    });
}

NEXLIO_API int ProtectPrintheadMove(void) {
    return CallRefusable("ProtectPrintheadMove", [](Library& l) {
        return nexlio::UnlessJobOpen(l, [&] {
            nexlio::CPicPrint& pic = l.picPrint();
            // As in HorzMotorMoveToPump, the position is valid for the sum below only once the
            // carriage stands still.
            pic.WaitCarriageStop();
            const int64_t at = pic.GetCarriagePosition();
            nexlio::CPrintParam param;
            const int64_t target = param.GetParamByIndex(nexlio::K_protect_printhead_distance);
            // The sign of the target picks the moment of this call: before the move for a negative
            // target, after it for a positive one, and not at all for 0.
            if (target < 0) pic.SetHeadProtect();  // the head-protect output on: empty on this board
            // The machine's total steps limit only a move in the positive direction: from 0 to a
            // target of 9000 with a total of 8000, the carriage goes 8000. A negative distance
            // passes unchanged: from 1000 to 300 gives -700, so direction 0 and 700 steps.
            const int64_t d =
                std::min<int64_t>(target - at, param.GetParamByIndex(nexlio::K_MachineTotalSteps));
            const int64_t steps = std::min<int64_t>(std::llabs(d), std::numeric_limits<int32_t>::max());
            pic.ProtectHeadMove(d > 0 ? 1 : 0, target <= 0 ? 1 : 5, static_cast<int>(steps));
            pic.WaitCarriageStop();
            if (target > 0) pic.SetHeadProtect();  // and off again: empty as well
            return 1;
        });
    });
}

NEXLIO_API int MoveMotorToClear2Pos(int) {
    // The host's argument is dropped; the job controller gets no position from here.
    return CallExport(0, [](Library& l) { return l.picPrint().MoveMotorToClear2Pos(); });
}

NEXLIO_API int SetXYMotorHold(void) {
    return CallExport(0, [](Library& l) {
        l.picPrint().SetXYMotorHold();
        return 1;
    });
}

NEXLIO_API int SetXYMotorNotHold(void) {
    return SetXYMotorHold();
}

// ---- State, counters and board status

NEXLIO_API int GetSendLine(void) {
    // Reads the counter in the job globals and sends nothing to the board.
    return CallExport(0, [](Library& l) { return l.globals().sentLineCount.load(); });
}

NEXLIO_API int GetKeyDown(void) {
    return CallExport(0, [](Library& l) {
        nexlio::CPicPrint& pic = l.picPrint();
        uint8_t key = 0;
        // The order matters: the board is asked for a key only once it is known to be connected. A
        // 0 can mean no connection, a failed read or a key value of 0, and the host cannot tell
        // them apart.
        if (!pic.IsConnected() || !pic.GetKeyDown(key)) return 0;
        return static_cast<int>(key);
    });
}

NEXLIO_API int GetMulseCount(void) {
    return CallExport(0, [](Library& l) {
        // Starts at 0 because the read's result is not checked: if the read stores nothing, the
        // host gets 0. GetStepsCount works the same way.
        int32_t count = 0;
        l.picPrint().GetMulseCount(count);
        return static_cast<int>(count);
    });
}

NEXLIO_API int GetStepsCount(void) {
    return CallExport(0, [](Library& l) {
        int32_t count = 0;
        l.picPrint().GetStepsCount(count);
        return static_cast<int>(count);
    });
}

NEXLIO_API int GetInkState(int* state) {
    return CallRefusable("GetInkState", [=](Library& l) {
        return nexlio::ReadInto(state, [&](int& out) { return l.picPrint().GetInkState(out); });
    });
}

NEXLIO_API int ResetInkState(void) {
    return CallExport(0, [](Library& l) { return l.picPrint().ResetInkState(); });
}

NEXLIO_API int GetPrinterType(void) {
    return CallExport(0, [](Library& l) { return l.picPrint().GetPrinterType(); });
}

NEXLIO_API int GetPrinterLength(void) {
    return CallExport(0, [](Library& l) { return l.picPrint().GetPrinterLength(); });
}

NEXLIO_API int SetPrinterLength(int steps) {
    return CallExport(0, [=](Library& l) { return l.picPrint().SetPrinterLength(steps); });
}

NEXLIO_API int GetBoardMachineLength(unsigned char* code) {
    return CallRefusable("GetBoardMachineLength", [=](Library& l) {
        return nexlio::ReadByteField(code, [&](int& v) { return l.picPrint().GetBoardMachineLength(v); });
    });
}

NEXLIO_API double GetBoardMachineMode2Length(void) {
    // The result is a double, so this export looks up the library and catches exceptions itself
    // instead of going through CallExport.
    try {
        Library* l = Library::Current();
        int code = -1;
        // A failed read sets the code back to -1, in case the read had already stored something.
        // No library, a failed read, an unknown code and an exception thus all give 1.0.
        if (!l || !l->picPrint().GetBoardMachineLength(code)) code = -1;
        switch (code) {
            case 0:
                return 10.0;
            case 1:
                return 2.2;
            case 2:
                return 3.3;
            case 3:
                return 5.0;
            default:
                return 1.0;
        }
    } catch (...) {
        return 1.0;
    }
}

NEXLIO_API int GetBoardPicBeginPicEndChange(unsigned char* value) {
    return CallRefusable("GetBoardPicBeginPicEndChange", [=](Library& l) {
        return nexlio::ReadByteField(value,
                                     [&](int& v) { return l.picPrint().GetBoardPicBeginPicEndChange(v); });
    });
}

NEXLIO_API int GetBoardMachineVersion(unsigned char* version) {
    return CallRefusable("GetBoardMachineVersion", [=](Library& l) {
        return nexlio::ReadByteField(version, [&](int& v) { return l.picPrint().GetBoardMachineVersion(v); });
    });
}

NEXLIO_API int GetEpsonCoverDown(int* value) {
    return CallRefusable("GetEpsonCoverDown", [=](Library& l) {
        // This and the three sensor reads below hand the caller's int straight to the read, with
        // no narrowing to a byte as in ReadByteField.
        return nexlio::ReadInto(value, [&](int& v) { return l.picPrint().GetEpsonCoverDown(v); });
    });
}

NEXLIO_API int GetEpsonPushPaperDown(int* value) {
    return CallRefusable("GetEpsonPushPaperDown", [=](Library& l) {
        return nexlio::ReadInto(value, [&](int& v) { return l.picPrint().GetEpsonPushPaperDown(v); });
    });
}

NEXLIO_API int GetEpsonBeforePaperDown(int* value) {
    return CallRefusable("GetEpsonBeforePaperDown", [=](Library& l) {
        return nexlio::ReadInto(value, [&](int& v) { return l.picPrint().GetEpsonBeforePaperDown(v); });
    });
}

NEXLIO_API int GetEpsonAfterPaperDown(int* value) {
    return CallRefusable("GetEpsonAfterPaperDown", [=](Library& l) {
        return nexlio::ReadInto(value, [&](int& v) { return l.picPrint().GetEpsonAfterPaperDown(v); });
    });
}

// ---- Forwarders to the job controller

NEXLIO_API int SetStepMotorAddStep(int steps) {
    return CallExport(0, [=](Library& l) {
        l.picPrint().SetStepMotorAddStep(steps);
        // The setter's outcome is not passed on; the 1 says only that the call was made.
        return 1;
    });
}

NEXLIO_API int SetPump3(int) {
    return CallExport(0, [](Library& l) { return l.picPrint().SetPump3(); });
}

NEXLIO_API int SetPrintVertAddParam(int change) {
    return CallExport(0, [=](Library& l) { return l.picPrint().SetPrintVertAddParam(change); });
}

NEXLIO_API int SetPrintHorzAddParam(int change) {
    return CallExport(0, [=](Library& l) { return l.picPrint().SetPrintHorzAddParam(change); });
}

NEXLIO_API int TestPrinterLength(void) {
    return CallExport(0, [](Library& l) { return l.picPrint().TestPrinterLength(); });
}

NEXLIO_API int TestHorzMotorMove(int* code, int) {
    return CallExport(0, [=](Library& l) { return l.picPrint().TestHorzMotorMove(code); });
}

NEXLIO_API int TestPumpWork(void) {
    return CallExport(0, [](Library& l) { return l.picPrint().TestPumpWork(); });
}

NEXLIO_API int TestCleanWork(void) {
    return CallExport(0, [](Library& l) { return l.picPrint().TestCleanWork(); });
}

// The serial clearing's values are read by nothing in this system.
NEXLIO_API int SetSerialClearFunc(int) {
    // Returns 0, unlike the exports at the end that do nothing and return 1;
    // NexlioSerialPrintClear does the same. A host that tests the result sees the two groups
    // differently.
    return 0;
}

NEXLIO_API int NexlioSerialPrintClear(int, int, int) {
    return 0;
}

NEXLIO_API int SetPrintHeadPressure_126(void) {
    return CallExport(0, [](Library& l) { return l.picPrint().SetPrintHeadPressure_126(); });
}

NEXLIO_API int SetPrintHeadParam(const void* block) {
    return nexlio::ApplyHeadParam(block);
}
NEXLIO_API int GetPrintHeadParam(const void* block) {
    // Despite the Get in the name, nothing is written to the block: the caller finds it as it was
    // and has only the return value to go by.
    return nexlio::ApplyHeadParam(block);
}
NEXLIO_API int GetPrintHeadPressure(const void* block) {
    return nexlio::ApplyHeadParam(block);
}
NEXLIO_API int GetPrintHeadTempreture(const void* block) {
    return nexlio::ApplyHeadParam(block);
}
NEXLIO_API int SetPrintHeadTempreture(const void* block) {
    return nexlio::ApplyHeadParam(block);
}
NEXLIO_API int SetUVLightDistance(const void* block) {
    return nexlio::ApplyHeadParam(block);
}
NEXLIO_API int SetUVLightNum(const void* block) {
    return nexlio::ApplyHeadParam(block);
}

// ---- Exports that do nothing

#define NEXLIO_NOTHING(name)        \
    NEXLIO_API int name(void) {     \
        return nexlio::DoNothing(); \
    }
// Each use defines one exported function without parameters that returns 1 through DoNothing. The
// names are what the host links against, so they must keep their spelling. An export that gains
// real work has to leave this list, or it would be defined twice.
NEXLIO_NOTHING(AdjustCInkIsEmpty)
NEXLIO_NOTHING(AdjustKInkIsEmpty)
NEXLIO_NOTHING(AdjustLCInkIsEmpty)
NEXLIO_NOTHING(AdjustLKORInkIsEmpty)
NEXLIO_NOTHING(AdjustLLKGRInkIsEmpty)
NEXLIO_NOTHING(AdjustLMInkIsEmpty)
NEXLIO_NOTHING(AdjustMInkIsEmpty)
NEXLIO_NOTHING(AdjustYInkIsEmpty)
NEXLIO_NOTHING(AutoAdjustPrintHead)
NEXLIO_NOTHING(GetPrinterState)
NEXLIO_NOTHING(GetR7kKeyboardReadCommand)
NEXLIO_NOTHING(GetR7kKeyboardReadData)
NEXLIO_NOTHING(GetR7kKeyboardWriteFinish)
NEXLIO_NOTHING(PrintHeadClearC)
NEXLIO_NOTHING(PrintHeadClearK)
NEXLIO_NOTHING(PrintHeadClearLC)
NEXLIO_NOTHING(PrintHeadClearLM)
NEXLIO_NOTHING(PrintHeadClearM)
NEXLIO_NOTHING(PrintHeadClearPump)
NEXLIO_NOTHING(PrintHeadClearY)
NEXLIO_NOTHING(SetEpsonHearterMenu)
NEXLIO_NOTHING(SetEpsonHearterMenuEnter)
NEXLIO_NOTHING(SetEpsonHearterMenuLeft)
NEXLIO_NOTHING(SetEpsonHearterMenuRight)
NEXLIO_NOTHING(SetEpsonHearterMenuUp)
NEXLIO_NOTHING(SetVorekPrinterClean)
NEXLIO_NOTHING(SetVorekPrinterOff)
NEXLIO_NOTHING(SetVertAdjustUsePassNum)
NEXLIO_NOTHING(SetR7KBackPaperError)
NEXLIO_NOTHING(SetR7KBackPaperNoError)
NEXLIO_NOTHING(SetR7KBoardToPcIfCanPrint)
NEXLIO_NOTHING(SetR7KBoardToPcTongBuEnd)
NEXLIO_NOTHING(SetR7KPrintParam)
NEXLIO_NOTHING(SetR7KTongBuBegin)
NEXLIO_NOTHING(SetR7kKeyboardReadFinish)
NEXLIO_NOTHING(SetR7kKeyboardWriteCommand)
NEXLIO_NOTHING(SetR7kKeyboardWriteData)
#undef NEXLIO_NOTHING

}  // extern "C"
