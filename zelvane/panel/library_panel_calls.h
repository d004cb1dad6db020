// The panel keys' Nexlio calls as the program makes them: straight into libnexlio.
#pragma once

#include "zelvane/panel/panel_calls.h"

namespace zelvane {

class LibraryPanelCalls : public PanelCalls {
  public:
    int GetCurrentFlag() override;
    int GetCurrentExtraFlag() override;
    int GetKeyDown() override;
    int GetStepsCount() override;
    int GetWaitTimeToFlash() override;
    int GetFanCloseTime() override;
    int Call(PanelCall call, int arg) override;
};

}  // namespace zelvane
