// The engineer's commands in the frame: the worker commands go to the engineer functions, "Engineer
// Mode" runs the keyword dialog (as does any engineer's command of the menu bar in user mode), the two
// calibrations run theirs and end by restarting the program.
#pragma once

#include <QDialog>
#include <functional>

#include "zelvane/app/frame_model.h"
#include "zelvane/engineer/engineer_functions.h"
#include "zelvane/engineer/engineer_keyword.h"
#include "zelvane/nexlio_calls/nexlio_calls.h"
#include "zelvane/ui/main_frame.h"

namespace zelvane {

class EngineerUi {
  public:
    // How a dialog runs: modally by default; tests answer it in place.
    using RunDialog = std::function<int(QDialog&)>;

    // Offers the engineer commands to the frame model and takes them from the frame; the functions and
    // the keyword outlive the frame model and this object.
    EngineerUi(MainFrame& frame, FrameModel& model, NexlioCalls& nexlio, EngineerFunctions& functions,
               EngineerKeyword& keyword, RunDialog run = {}, int refreshMs = 1000);
    ~EngineerUi();
    EngineerUi(const EngineerUi&) = delete;
    EngineerUi& operator=(const EngineerUi&) = delete;

    void Command(int command);

  private:
    // The keyword dialog; true when the keyword was given and engineer mode is on.
    bool EngineerMode();
    void AdjustVertEncodeDpi();
    void AdjustVertOneStepLength();

    MainFrame& frame_;
    FrameModel& model_;
    NexlioCalls& nexlio_;
    EngineerFunctions& functions_;
    EngineerKeyword& keyword_;
    RunDialog run_;
    int refreshMs_;
};

}  // namespace zelvane
