// What the installer carries inside the program: the printer's udev rule, and the printer's identity.
#pragma once

#include <span>
#include <string_view>

namespace drvsetup {

// The hardware identity the installation looks for among the present devices.
inline constexpr std::string_view kPrinterHardwareId = "USB\\VID_0523&PID_1002";
inline constexpr std::string_view kPrinterVendorId = "0523";
inline constexpr std::string_view kPrinterProductId = "1002";

// The rule's name in the rules folder. It sorts before the seat rules (73-*), which turn the "uaccess"
// tag into an access list for the logged-in user.
inline constexpr std::string_view kRuleFileName = "70-tavris-printer.rules";

// The prefix of the private folder the files are unpacked into.
inline constexpr std::string_view kInstallFolderName = "InstallBuffer";

struct DriverFile {
    std::string_view name;
    std::string_view content;
};

// The files unpacked before an installation, in their order.
std::span<const DriverFile> DriverFiles();

}  // namespace drvsetup
