// drvsetup: installs the printer's udev rule from one dialog. It runs as root, and takes its folders
// from nowhere but its own defaults.
#include <unistd.h>

#include <QApplication>
#include <iostream>
#include <memory>

#include "drvsetup/command_runner.h"
#include "drvsetup/driver_installer.h"
#include "drvsetup/ui/setup_dialog.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (::geteuid() != 0) std::cerr << "drvsetup: installing the printer's udev rule needs root\n";
    auto runner = std::make_shared<drvsetup::ProcessCommandRunner>();
    drvsetup::CDrvSetupDlg dialog([runner] {
        return std::make_unique<drvsetup::CDriverInstaller>(drvsetup::InstallerPaths(), runner);
    });
    dialog.exec();
    return 0;
}
