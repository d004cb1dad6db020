/*
 * Connects the frame's engineer commands to the functions and dialogs that carry them out. The
 * frame calls Command for what it does not handle itself, and asks EngineerMode as a gate before
 * commands that need the keyword. The two calibrations ask the frame to restart when they are
 * done.
 */
#include "zelvane/ui/engineer_ui.h"

#include "zelvane/app/frame_commands.h"
#include "zelvane/engineer/engineer_dialogs.h"
#include "zelvane/ui/engineer_dialogs.h"

namespace zelvane {

EngineerUi::EngineerUi(MainFrame& frame, FrameModel& model, NexlioCalls& nexlio, EngineerFunctions& functions,
                       EngineerKeyword& keyword, RunDialog run, int refreshMs)
    : frame_(frame),
      model_(model),
      nexlio_(nexlio),
      functions_(functions),
      keyword_(keyword),
      run_(run ? std::move(run) : RunDialog([](QDialog& dialog) { return dialog.exec(); })),
      refreshMs_(refreshMs) {
    // This callback captures the functions and not this object, so the destructor can leave it in
    // place.
    model_.OfferCommands([&functions](int command) { return functions.Available(command); });
    frame_.SetCommandHandler([this](int command) { Command(command); });
    frame_.SetKeywordGate([this] { return EngineerMode(); });
}

// Both callbacks capture this object, so the frame must drop them before it goes.
EngineerUi::~EngineerUi() {
    frame_.SetKeywordGate(nullptr);
    frame_.SetCommandHandler(nullptr);
}

void EngineerUi::Command(int command) {
    switch (command) {
        case kCmdEngineerMode:
            EngineerMode();
            break;
        case kCmdAdjustVertEncodeDpi:
            AdjustVertEncodeDpi();
            break;
        case kCmdAdjustVertOneStepLength:
            AdjustVertOneStepLength();
            break;
        default:
            if (EngineerFunctions::Handles(command)) functions_.Command(command);
            break;
    }
}

// Serves as a menu command and as the frame's gate; the gate lets the waiting command go on only
// when this returns true.
bool EngineerUi::EngineerMode() {
    KeywordDialogModel model(keyword_);
    KeywordDialog dialog(model, &frame_);
    if (run_(dialog) != QDialog::Accepted) return false;
    model_.SetEngineerMode();
    return true;
}

void EngineerUi::AdjustVertEncodeDpi() {
    if (!functions_.Available(kCmdAdjustVertEncodeDpi)) return;
    {
        // The inner scope destroys the dialog, a child of the frame, and its model before the
        // restart closes the frame.
        VertDpiDialogModel model(nexlio_, &functions_);
        VertDpiDialog dialog(model, refreshMs_, &frame_);
        run_(dialog);
    }
    // However the dialog ended, the program starts again with what was stored; unless it was ended
    // meanwhile.
    if (!frame_.closed()) frame_.RequestRestart();
}

void EngineerUi::AdjustVertOneStepLength() {
    if (!functions_.Available(kCmdAdjustVertOneStepLength)) return;
    // The qualified name calls the free function; without it the name would find this member. A
    // false result means no restart.
    if (zelvane::AdjustVertOneStepLength(nexlio_, &functions_)) frame_.RequestRestart();
}

}  // namespace zelvane
