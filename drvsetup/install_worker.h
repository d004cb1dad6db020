// The installation's worker: runs the installer's steps in order and posts the result to the dialog.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "drvsetup/driver_installer.h"

namespace drvsetup {

// The two results the worker posts.
enum InstallMessage : unsigned {
    WM_INSTALL_SUCCEEDED = 0x47D,
    WM_INSTALL_FAILED = 0x47E,
};

struct InstallThreadParam {
    std::string infPath;     // found by the worker
    std::string hardwareId;  // read from the rule; the installation itself names the built-in identity
    std::unique_ptr<CDriverInstaller> installer;
    // Called once on the worker's thread, after the installer is gone; it must hand the message over to
    // the dialog's thread.
    std::function<void(InstallMessage)> post;
};

// Extract, find, read, install, remove; then posts the result. The worker owns its parameter and frees
// it, installer included, before posting. Returns 1.
int InstallThreadProc(std::unique_ptr<InstallThreadParam> param);

}  // namespace drvsetup
