// The USB devices that the kernel lists in sysfs (bus/usb/devices), with the identity attributes of each.
// The sysfs root is a parameter so that tests walk a tree of their own.
#pragma once

#include <string>
#include <vector>

namespace platform {

inline constexpr const char* kSysfsRoot = "/sys";

// Attributes as sysfs gives them: four hexadecimal digits, usually lower case ("0523").
struct UsbDeviceInfo {
    std::string name;  // the entry's name, such as "1-1.2"
    std::string vendorId;
    std::string productId;
    std::string bcdDevice;  // empty when the device has none
};

enum class UsbListStatus { Listed, Unreadable };

// Lists the entries of <sysfsRoot>/bus/usb/devices in name order. Entries without idVendor or idProduct
// (interfaces) are skipped; a folder that cannot be read, or an attribute that exists but cannot be
// read, gives Unreadable.
UsbListStatus ListUsbDevices(const std::string& sysfsRoot, std::vector<UsbDeviceInfo>* devices);

}  // namespace platform
