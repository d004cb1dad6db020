// The main dialog's logic without a display: its texts and buttons, the start of the worker, and the
// handlers of the worker's two results. The view draws the state and forwards clicks and results.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "drvsetup/driver_installer.h"
#include "drvsetup/install_worker.h"
#include "platform/sync.h"

namespace drvsetup {

inline constexpr std::string_view kWelcomeText =
    "Install Driver to your system,\r\nPlease Use USB connect the printer";
inline constexpr std::string_view kInstallingText = "Installing the printer drivers,waiting......";
inline constexpr std::string_view kSucceededText = "Install Driver Success!";
inline constexpr std::string_view kFailedText = "NOT FIND USB DEVICE";
inline constexpr std::string_view kStartText = "Start";
inline constexpr std::string_view kCancelText = "Cancel";
inline constexpr std::string_view kFinishText = "Finish";
inline constexpr std::string_view kExitText = "EXIT";

// What the dialog shows. Button 2 is the one that ends the dialog (cancel, later finish or exit).
struct DialogState {
    std::string message;
    std::string startText;
    bool startVisible = true;
    bool startEnabled = true;
    std::string closeText;
    bool closeVisible = true;
};

class DrvSetupDialogModel {
  public:
    using InstallerFactory = std::function<std::unique_ptr<CDriverInstaller>()>;
    // Called on the worker's thread; the view queues the message to its own thread and hands it to
    // OnMessage there.
    using Post = std::function<void(InstallMessage)>;

    DrvSetupDialogModel(InstallerFactory factory, Post post);
    // Waits for a running worker: the dialog never goes while its installation runs.
    ~DrvSetupDialogModel();
    DrvSetupDialogModel(const DrvSetupDialogModel&) = delete;
    DrvSetupDialogModel& operator=(const DrvSetupDialogModel&) = delete;

    void OnInitDialog();
    // Starts the worker; false (and nothing done) while one runs or after the result came.
    bool OnStart();
    int OnInstallSucceeded();
    int OnInstallFailed();
    // Hands a posted message to its handler; 0 for a message that is not the worker's.
    int OnMessage(unsigned message);

    void WaitForWorker() { worker_.Join(); }
    bool WorkerRunning() const { return worker_.Running(); }
    const DialogState& state() const { return state_; }

  private:
    InstallerFactory factory_;
    Post post_;
    DialogState state_;
    bool started_ = false;
    platform::Thread worker_;
};

}  // namespace drvsetup
