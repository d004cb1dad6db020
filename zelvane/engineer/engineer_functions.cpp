/*
 * Runs the engineer's commands on worker threads, so the calling thread is not held up by the
 * library. Command checks the export and the menu rule, then passes the command to a launcher. The
 * cut, the test paper and the adjustment prints claim busy_, run on workThread_ and release the
 * flag as their last step, while a cleaning has its own flag and thread. Shutdown raises
 * stopping_, which shuts out new claims, and uses printing_ to decide whether a cancel is due. The
 * destructor goes through Shutdown as well and gives up the threads that outlast it.
 */
#include "zelvane/engineer/engineer_functions.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "zelvane/app/frame_commands.h"
#include "zelvane/app/frame_model.h"
#include "zelvane/engineer/engineer_texts.h"

namespace zelvane {

namespace {

// The longest single wait in Shutdown's loop, and so the pause between two CancelPrint calls.
constexpr int64_t kCancelRepeatMs = 100;
constexpr int64_t kDestroyJoinMs = 30000;

// The export that carries out each command, for the availability test.
const char* ExportOf(int command) {
    // The nullptr for other commands has a use of its own: Handles takes it to mean that no worker
    // here carries the command out.
    switch (command) {
        case kCmdPrintheadClean:
            return "PrintHeadClearBeginOrReturn";
        case kCmdAutoCutPaper:
            return "SetAutoCutPaper";
        case kCmdAutoTestPaper:
            return "GetAdjustPaperDown";
        case kCmdCutAdjustPic:
            return "ParamPrintKeziAdjustPicture";
        case kCmdMachineLengthAdjust:
            return "TestPrinterLength";
        case kCmdPrintStatePic:
            return "ParamStateAdjustPicture";
        case kCmdPrintHeadVertPic:
            return "ParamPrintHeaderVertAdjustPicture";
        case kCmdPrintSameColorPic:
            return "ParamPrintTongHeadAdjustPicture";
        case kCmdPrintDifferentColorPic:
            return "ParamPrintGeHeadAdjustPicture";
        case kCmdPrintUnDirectionPic:
            return "ParamHorzAdjustPicture";
        case kCmdPrintVertPic:
            return "ParamVertAdjustPicture";
        case kCmdPrintheadVertAdjustment:
            return "ParamPrintHeaderVert2AdjustPicture";
        default:
            return nullptr;
    }
}

// A worker still running when its owner goes: kept here, never joined, so that the end of the program
// does not wait for it.
void Abandon(std::unique_ptr<platform::Thread> thread) {
    // Allocated and never deleted, so no static destructor runs over the threads when the program
    // ends. A plain static vector would destroy them at exit.
    static auto* abandoned = new std::vector<std::unique_ptr<platform::Thread>>;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    abandoned->push_back(std::move(thread));
}

// The range test relies on the command values from kCmdCutAdjustPic to kCmdPrintVertPic belonging
// to adjustment prints alone. A new picture needs a case in ExportOf, CallPicture and RowLabel
// too: without them it is unavailable, prints nothing or gets an empty label.
bool IsAdjustPrint(int command) {
    return (command >= kCmdCutAdjustPic && command <= kCmdPrintVertPic) ||
           command == kCmdPrintheadVertAdjustment;
}

}  // namespace

EngineerFunctions::EngineerFunctions(NexlioCalls& nexlio, JobListModel& rows)
    : nexlio_(nexlio), rows_(rows) {}

EngineerFunctions::~EngineerFunctions() {
    if (Shutdown(kDestroyJoinMs)) return;
    // Joining these would hang the end of the program.
    if (workThread_ && workThread_->Running()) Abandon(std::move(workThread_));
    // Each thread is tested by itself, since Shutdown's false may come from just one of them. A
    // finished one stays in its member and is destroyed with it.
    if (cleanThread_ && cleanThread_->Running()) Abandon(std::move(cleanThread_));
}

bool EngineerFunctions::Handles(int command) {
    return ExportOf(command) != nullptr;
}

bool EngineerFunctions::Available(int command) {
    switch (command) {
        case kCmdEngineerMode:
            return true;
        case kCmdAdjustVertEncodeDpi:
            return nexlio_.Provides("VertDpiTestBegin") && nexlio_.Provides("CountVertDpi");
        case kCmdAdjustVertOneStepLength:
            return nexlio_.Provides("AutoAdjustVertOneStepLength");
        default:
            break;
    }
    const char* name = ExportOf(command);
    if (!name || !nexlio_.Provides(name)) return false;
    // Cleaning needs two exports, because PrintheadClean calls BeginClearProgress before the
    // cleaning itself.
    return command != kCmdPrintheadClean || nexlio_.Provides("BeginClearProgress");
}

const char* EngineerFunctions::RowLabel(int command) {
    switch (command) {
        case kCmdCutAdjustPic:
            return texts::kRowCutAdjust;
        case kCmdMachineLengthAdjust:
            return texts::kRowMachineLength;
        case kCmdPrintStatePic:
            return texts::kRowStateAdjust;
        case kCmdPrintHeadVertPic:
            return texts::kRowHeadVertAdjust;
        case kCmdPrintSameColorPic:
            return texts::kRowSameAdjust;
        case kCmdPrintDifferentColorPic:
            return texts::kRowDifferentAdjust;
        case kCmdPrintUnDirectionPic:
            return texts::kRowDoubleDirection;
        case kCmdPrintVertPic:
            return texts::kRowVertAdjust;
        case kCmdPrintheadVertAdjustment:
            return texts::kRowHeadVert2Adjust;
        default:
            return "";
    }
}

// Some commands pass Available and still have no worker here, such as kCmdEngineerMode. They reach
// the default branch, where IsAdjustPrint turns them down and the result is false.
bool EngineerFunctions::Command(int command) {
    if (!Available(command)) return false;
    // The menu's rule is applied again when the command arrives: the menu may have been shown while the
    // printer was idle.
    const auto F = static_cast<uint32_t>(nexlio_.GetCurrentFlag());
    const auto X = static_cast<uint32_t>(nexlio_.GetCurrentExtraFlag());
    if (!MenuRuleEnabled(command, F, X)) return false;
    switch (command) {
        case kCmdPrintheadClean:
            return PrintheadClean();
        case kCmdAutoCutPaper:
            return AutoCutPaper();
        case kCmdAutoTestPaper:
            return AutoTestPaper();
        default:
            return IsAdjustPrint(command) && AdjustPrint(command);
    }
}

// The exchange succeeds only from false to true, so of two threads claiming at once, say a menu
// command and a network job, exactly one wins.
bool EngineerFunctions::TryClaim() {
    if (stopping_) return false;
    bool expected = false;
    return busy_.compare_exchange_strong(expected, true);
}

// Nothing checks who holds the flag, so only the code whose TryClaim succeeded may call this, and
// once.
void EngineerFunctions::Release() {
    busy_ = false;
}

// The caller must already hold the busy flag, and `body` must release it on its way out, or later
// claims fail. The result is constant, so a launcher can return it as its own.
bool EngineerFunctions::StartWork(std::function<void()> body) {
    if (!workThread_) workThread_ = std::make_unique<platform::Thread>();
    // The thread before has released the flag as its last step, so this join ends at once.
    workThread_->Start(std::move(body));
    return true;
}

bool EngineerFunctions::PrintheadClean() {
    if (stopping_) return false;
    bool expected = false;
    // Claimed before the progress begins, so a second click during a cleaning does not start the
    // progress again. busy_ is not consulted: a cleaning may start beside a print.
    if (!cleaning_.compare_exchange_strong(expected, true)) return false;
    // The progress timer belongs to this (the user-interface) thread.
    nexlio_.BeginClearProgress();
    if (!cleanThread_) cleanThread_ = std::make_unique<platform::Thread>();
    cleanThread_->Start([this] {
        nexlio_.PrintHeadClearBeginOrReturn();
        cleaning_ = false;
    });
    return true;
}

bool EngineerFunctions::AutoCutPaper() {
    if (!TryClaim()) return false;
    return StartWork([this] {
        printing_ = true;  // the cut prints the nozzle-state picture
        nexlio_.SetAutoCutPaper();
        // Lowered before Release, so that the next holder of the flag does not begin with
        // printing_ still set and draw a cancel meant for this cut.
        printing_ = false;
        Release();
    });
}

bool EngineerFunctions::AutoTestPaper() {
    if (!TryClaim()) return false;
    // printing_ stays down here, so Shutdown waits for this action without sending CancelPrint.
    return StartWork([this] {
        int left = 0;
        int right = 0;
        nexlio_.GetAdjustPaperDown(&left, &right);
        Release();
    });
}

int EngineerFunctions::CallPicture(int command) {
    switch (command) {
        case kCmdCutAdjustPic:
            return nexlio_.ParamPrintKeziAdjustPicture();
        case kCmdMachineLengthAdjust:
            return nexlio_.TestPrinterLength();
        case kCmdPrintStatePic:
            return nexlio_.ParamStateAdjustPicture();
        case kCmdPrintHeadVertPic:
            return nexlio_.ParamPrintHeaderVertAdjustPicture();
        case kCmdPrintSameColorPic:
            return nexlio_.ParamPrintTongHeadAdjustPicture();
        case kCmdPrintDifferentColorPic:
            return nexlio_.ParamPrintGeHeadAdjustPicture();
        case kCmdPrintUnDirectionPic:
            // The one picture whose call takes the print mode as an argument.
            return nexlio_.ParamHorzAdjustPicture(kAdjustPictureMode);
        case kCmdPrintVertPic:
            return nexlio_.ParamVertAdjustPicture();
        case kCmdPrintheadVertAdjustment:
            return nexlio_.ParamPrintHeaderVert2AdjustPicture();
        default:
            return 0;
    }
}

bool EngineerFunctions::AdjustPrint(int command) {
    // Tested before the claim, so a missing USB device leaves no flag to give back. The command is
    // checked again because this method can be called without going through Command.
    if (!IsAdjustPrint(command) || nexlio_.AdjustUsbDeviceIn() == 0) return false;
    if (!TryClaim()) return false;
    // A plain counter, stepped on the calling thread and handed to the worker by value. The first
    // print gets kRowIdBase, the next kRowIdBase + 1.
    const uint64_t rowId = nextRowId_++;
    return StartWork([this, command, rowId] {
        // The row is the print's own: it goes by its identity, whatever rows came and went meanwhile.
        rows_.AddJobRow(rowId, RowLabel(command));
        printing_ = true;
        CallPicture(command);
        printing_ = false;
        rows_.RemoveJobRow(rowId);
        Release();
    });
}

// stopping_ is not lowered again, so the object takes no action after this, even when the result
// is false. A negative timeout counts as 0.
bool EngineerFunctions::Shutdown(int64_t timeoutMs) {
    stopping_ = true;
    const int64_t end = platform::NowMs() + std::max<int64_t>(timeoutMs, 0);
    bool done = true;
    if (workThread_) {
        while (true) {
            if (printing_) nexlio_.CancelPrint(0);
            const int64_t left = end - platform::NowMs();
            // With 250 ms and a worker that does not end, the joins wait about 100, 100 and 50 ms.
            // A last one of 0 ms then finds no time left and the loop gives up.
            if (workThread_->Join(std::clamp<int64_t>(left, 0, kCancelRepeatMs))) break;
            if (left <= 0) {
                done = false;
                break;
            }
        }
    }
    // The cleaning gets only what the first join left over, at least a join of 0 ms, and is not
    // cancelled.
    if (cleanThread_ && !cleanThread_->Join(std::max<int64_t>(end - platform::NowMs(), 0))) done = false;
    return done;
}

}  // namespace zelvane
