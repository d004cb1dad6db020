/*
 * Moves the dialog's state from welcome to installing and then to success or failure. A click
 * starts the worker, and its result comes back through the view to the message handler. The
 * handlers change only the stored state, so the view has to redraw after each call.
 */
#include "drvsetup/setup_dialog_model.h"

namespace drvsetup {

DrvSetupDialogModel::DrvSetupDialogModel(InstallerFactory factory, Post post)
    : factory_(std::move(factory)), post_(std::move(post)) {
    OnInitDialog();
}

DrvSetupDialogModel::~DrvSetupDialogModel() {
    WaitForWorker();
}

void DrvSetupDialogModel::OnInitDialog() {
    state_ = DialogState();
    state_.message = kWelcomeText;
    state_.startText = kStartText;
    state_.closeText = kCancelText;
}

bool DrvSetupDialogModel::OnStart() {
    // One installation per dialog: a second click while it runs would race a second worker on the
    // same rule.
    if (started_ || !state_.startVisible || !state_.startEnabled) return false;
    started_ = true;
    auto param = std::make_unique<InstallThreadParam>();
    param->installer = factory_();
    param->post = post_;
    state_.startEnabled = false;
    state_.message = kInstallingText;
    // The shared pointer lets the closure be copied, which a captured unique_ptr would forbid.
    // Moving the contents into a new unique_ptr gives InstallThreadProc sole ownership, so the
    // installer is freed before the result is posted and not with the closure.
    worker_.Start([param = std::shared_ptr<InstallThreadParam>(std::move(param))]() mutable {
        InstallThreadProc(std::make_unique<InstallThreadParam>(std::move(*param)));
    });
    return true;
}

int DrvSetupDialogModel::OnInstallSucceeded() {
    state_.message = kSucceededText;
    state_.closeVisible = true;
    state_.startVisible = false;
    state_.closeText = kFinishText;
    return 1;
}

int DrvSetupDialogModel::OnInstallFailed() {
    state_.message = kFailedText;
    state_.startVisible = false;
    state_.closeVisible = true;
    state_.closeText = kExitText;
    return 1;
}

int DrvSetupDialogModel::OnMessage(unsigned message) {
    switch (message) {
        case WM_INSTALL_SUCCEEDED:
            return OnInstallSucceeded();
        case WM_INSTALL_FAILED:
            return OnInstallFailed();
    }
    return 0;
}

}  // namespace drvsetup
