/*
 * Builds a list of USB devices from a sysfs folder. ListUsbDevices collects and sorts the entry
 * names first, then reads each entry's attributes through ReadAttribute. The status of those reads
 * decides whether an entry is kept, skipped or ends the whole listing.
 */
#include "platform/usb_devices.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

// Identity attributes are a few characters; anything longer is cut, never buffered whole.
constexpr size_t kAttributeLimit = 64;

// Missing stands for ENOENT alone; another open error, such as a denied permission, counts as
// Failed.
enum class ReadStatus { Read, Missing, Failed };

ReadStatus ReadAttribute(const std::string& path, std::string* value) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    char buffer[kAttributeLimit];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n < 0) return ReadStatus::Failed;
    std::string text(buffer, static_cast<size_t>(n));
    const size_t end = text.find_last_not_of(" \t\r\n");
    // For "0523\n" the last kept character is at 3, so the erase from 4 leaves "0523". Text of
    // nothing but blanks finds no end and becomes empty.
    text.erase(end == std::string::npos ? 0 : end + 1);
    *value = std::move(text);
    return ReadStatus::Read;
}

}  // namespace

UsbListStatus ListUsbDevices(const std::string& sysfsRoot, std::vector<UsbDeviceInfo>* devices) {
    devices->clear();
    const std::string folder = sysfsRoot + "/bus/usb/devices";
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return UsbListStatus::Unreadable;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    // readdir promises no order. The sort compares characters, not numbers, so "1-10" comes before
    // "1-2".
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        const std::string base = folder + "/" + name + "/";
        UsbDeviceInfo info;
        info.name = name;
        const ReadStatus vendor = ReadAttribute(base + "idVendor", &info.vendorId);
        const ReadStatus product = ReadAttribute(base + "idProduct", &info.productId);
        const ReadStatus revision = ReadAttribute(base + "bcdDevice", &info.bcdDevice);
        // Tested before Missing, so one failed read ends the listing even if another attribute is
        // absent. Devices found up to then stay in the output.
        if (vendor == ReadStatus::Failed || product == ReadStatus::Failed || revision == ReadStatus::Failed)
            return UsbListStatus::Unreadable;
        if (vendor == ReadStatus::Missing || product == ReadStatus::Missing) continue;
        devices->push_back(std::move(info));
    }
    return UsbListStatus::Listed;
}

}  // namespace platform
