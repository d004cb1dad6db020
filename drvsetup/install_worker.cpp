#include "drvsetup/install_worker.h"

#include "drvsetup/driver_files.h"
#include "drvsetup/log.h"

namespace drvsetup {

int InstallThreadProc(std::unique_ptr<InstallThreadParam> param) {
    bool ok = param->installer != nullptr;
    if (ok) {
        CDriverInstaller& installer = *param->installer;
        ok = installer.ExtractDriverFiles();
        if (ok) ok = installer.FindInfFile(&param->infPath);
        if (ok) ok = installer.ReadInfHardwareId(param->infPath, &param->hardwareId);
        if (ok) ok = installer.InstallDriver(param->infPath, std::string(kPrinterHardwareId));
        // The unpacked files go on every path. A clean-up that fails does not undo an installation that
        // succeeded, so it is logged rather than reported as "no device".
        if (!installer.RemoveDriverFiles()) LogError("the unpacked files were not all removed");
    }

    auto post = std::move(param->post);
    param.reset();
    if (post) post(ok ? WM_INSTALL_SUCCEEDED : WM_INSTALL_FAILED);
    return 1;
}

}  // namespace drvsetup
