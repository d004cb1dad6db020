// The installer's steps: unpack the carried files into a private folder, find the rule among them, read
// its identity, install it for a present device (rule into the udev rules folder, then udev reloaded and
// triggered), and remove the unpacked files. Each step answers true or false; reasons go to standard
// error.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drvsetup/command_runner.h"
#include "platform/usb_devices.h"

namespace drvsetup {

// Where the installer looks and writes. The program uses the defaults; tests point them at their own trees.
struct InstallerPaths {
    std::string sysfsRoot = platform::kSysfsRoot;
    std::string rulesFolder = "/etc/udev/rules.d";
    std::string tempParent = "/tmp";
};

class CDriverInstaller {
  public:
    CDriverInstaller(InstallerPaths paths, std::shared_ptr<CommandRunner> runner);
    // Removes whatever the unpacking left, should no step have done so.
    virtual ~CDriverInstaller();
    CDriverInstaller(const CDriverInstaller&) = delete;
    CDriverInstaller& operator=(const CDriverInstaller&) = delete;

    // Unpacks the carried files into a fresh folder of mode 0700 under the temporary parent; each file is
    // created anew, never through a link.
    bool ExtractDriverFiles();
    // The first regular file of the unpacked folder (in name order) whose extension is "rules".
    bool FindInfFile(std::string* path);
    // The identity "USB\VID_xxxx&PID_yyyy" of the rule's first line that matches a vendor and a product.
    bool ReadInfHardwareId(const std::string& infPath, std::string* hardwareId);
    // Installs the rule when a device with the identity is present: written beside its place in the rules
    // folder and renamed over it (mode 0644), then udev reloads its rules and triggers the device. When
    // udev fails the rule stays installed, and the line on standard error says so.
    bool InstallDriver(const std::string& infPath, const std::string& hardwareId);
    // True when one of the identities of a present USB device contains `hardwareId`, case aside.
    bool FindPresentDevice(const std::string& hardwareId);
    // Deletes the unpacked files and their folder; true when nothing is left (also when nothing was made).
    bool RemoveDriverFiles();

    // The unpacked folder while it exists, else empty.
    const std::string& folderPath() const { return folderPath_; }

  private:
    bool WriteRule(const std::string& infPath);
    // Where the rule goes in the rules folder.
    std::string RulePath(const std::string& infPath) const;

    InstallerPaths paths_;
    std::shared_ptr<CommandRunner> runner_;
    std::string folderPath_;
    int folderFd_ = -1;
    std::vector<std::string> extracted_;
};

// The identities a device answers to, the most specific first: "USB\VID_v&PID_p&REV_r", "USB\VID_v&PID_p".
std::vector<std::string> HardwareIds(const platform::UsbDeviceInfo& device);

// Whether `text` contains `part`, compared without regard to ASCII case.
bool ContainsNoCase(std::string_view text, std::string_view part);

// The argument vectors that make udev take a new rule and apply it to the printer already plugged in.
std::vector<std::vector<std::string>> UdevadmCommands(const std::string& hardwareId);

}  // namespace drvsetup
