// drvsetup: installs the printer's udev rule from one dialog. It runs as root, and takes its folders
// from nowhere but its own defaults.
#include <unistd.h>

#include <QApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "drvsetup/command_runner.h"
#include "drvsetup/desktop_session.h"
#include "drvsetup/driver_installer.h"
#include "drvsetup/ui/setup_dialog.h"

namespace {

// What the toolkit says while it opens the display: kept back, and dropped when it cannot open one.
std::string g_heldMessages;

void HoldDuringStart(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        const std::string reason =
            drvsetup::UnopenedDisplayReason(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
        std::fprintf(stderr, "%s\n", drvsetup::NoDesktopLine(reason).c_str());
        std::_Exit(drvsetup::kNoDesktopStatus);
    }
    g_heldMessages += message.toStdString() + "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (auto reason = drvsetup::NoDesktopReason(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                                std::getenv("WAYLAND_DISPLAY"))) {
        std::cerr << drvsetup::NoDesktopLine(*reason) << '\n';
        return drvsetup::kNoDesktopStatus;
    }
    qInstallMessageHandler(HoldDuringStart);
    QApplication app(argc, argv);
    qInstallMessageHandler(nullptr);
    std::cerr << g_heldMessages;

    if (::geteuid() != 0) std::cerr << "drvsetup: installing the printer's udev rule needs root\n";
    auto runner = std::make_shared<drvsetup::ProcessCommandRunner>();
    drvsetup::CDrvSetupDlg dialog([runner] {
        return std::make_unique<drvsetup::CDriverInstaller>(drvsetup::InstallerPaths(), runner);
    });
    dialog.exec();
    return 0;
}
