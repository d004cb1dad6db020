// A machine in a temporary folder for the installer: a sysfs tree of USB devices, a udev rules folder, a
// temporary parent, and a command runner that records the argument vectors instead of running them.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drvsetup/command_runner.h"
#include "drvsetup/driver_files.h"
#include "drvsetup/driver_installer.h"
#include "support/temp_dir.h"

namespace drvsetup_test {

class RecordingRunner : public drvsetup::CommandRunner {
  public:
    platform::ProcessResult Run(const std::vector<std::string>& argv) override {
        std::function<void(const std::vector<std::string>&)> hook;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(argv);
            hook = hook_;
        }
        if (hook) hook(argv);
        std::lock_guard lock(mutex_);
        return result_;
    }
    std::vector<std::vector<std::string>> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void SetResult(platform::ProcessResult result) {
        std::lock_guard lock(mutex_);
        result_ = result;
    }
    // Runs on the worker's thread at every command, while the unpacked files exist.
    void SetHook(std::function<void(const std::vector<std::string>&)> hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> calls_;
    platform::ProcessResult result_{platform::ProcessResult::Status::Exited, 0, {}};
    std::function<void(const std::vector<std::string>&)> hook_;
};

struct UsbDevice {
    std::string name;
    std::string vendorId;
    std::string productId;
    std::string bcdDevice;  // empty: no such attribute
};

// The printer's controller board as sysfs shows it.
inline UsbDevice PrinterDevice() {
    return {"1-1.4", "0523", "1002", "0100"};
}

class FakeSystem {
  public:
    FakeSystem() {
        std::filesystem::create_directories(SysfsDevices());
        std::filesystem::create_directories(RulesFolder());
        std::filesystem::create_directories(TempParent());
    }

    std::string SysfsRoot() const { return dir_.File("sys"); }
    std::string SysfsDevices() const { return SysfsRoot() + "/bus/usb/devices"; }
    std::string RulesFolder() const { return dir_.File("rules.d"); }
    std::string TempParent() const { return dir_.File("tmp"); }
    std::string RuleFile() const { return RulesFolder() + "/" + std::string(drvsetup::kRuleFileName); }
    const testing_support::TempDir& dir() const { return dir_; }
    const std::shared_ptr<RecordingRunner>& runner() const { return runner_; }

    drvsetup::InstallerPaths Paths() const { return {SysfsRoot(), RulesFolder(), TempParent()}; }
    std::unique_ptr<drvsetup::CDriverInstaller> MakeInstaller() const {
        return std::make_unique<drvsetup::CDriverInstaller>(Paths(), runner_);
    }

    void Plug(const UsbDevice& device) const {
        const std::string folder = "sys/bus/usb/devices/" + device.name;
        std::filesystem::create_directories(dir_.File(folder));
        // sysfs ends each attribute with a line break.
        if (!device.vendorId.empty()) dir_.Write(folder + "/idVendor", device.vendorId + "\n");
        if (!device.productId.empty()) dir_.Write(folder + "/idProduct", device.productId + "\n");
        if (!device.bcdDevice.empty()) dir_.Write(folder + "/bcdDevice", device.bcdDevice + "\n");
    }

    // The entries of a folder, by name.
    static std::vector<std::string> Entries(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static unsigned Mode(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

  private:
    testing_support::TempDir dir_;
    std::shared_ptr<RecordingRunner> runner_ = std::make_shared<RecordingRunner>();
};

}  // namespace drvsetup_test
