// The driver requests of the board link, made straight through the driver layer, for the tests of the
// backend "usb".
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/usb_driver.h"
#include "platform/usb_libusb.h"

namespace usb_testing {

enum class Direction : uint8_t { Out = 0, In = 1 };

// Short time limits, so that a time-out costs the tests little.
inline platform::usb::UsbSettings TestSettings() {
    platform::usb::UsbSettings settings;
    settings.controlTimeoutMs = 300;
    settings.bulkTimeoutMs = 2000;
    settings.bulkMsPerMiB = 0;
    return settings;
}

// The backend "usb" registered with `settings` for a scope; afterwards a fresh one stands in its place,
// so that its libusb context ends with the scope. libusb watches the bus of the first context it starts
// while any lives, so a context kept past its test would miss the devices of the next test's bus.
class RegisteredUsbBackend {
  public:
    explicit RegisteredUsbBackend(const platform::usb::UsbSettings& settings = TestSettings()) {
        platform::usb::RegisterBackend("usb", platform::usb::MakeUsbBackend(settings));
    }
    ~RegisteredUsbBackend() { platform::usb::RegisterBackend("usb", platform::usb::MakeUsbBackend(TestSettings())); }
    RegisteredUsbBackend(const RegisteredUsbBackend&) = delete;
    RegisteredUsbBackend& operator=(const RegisteredUsbBackend&) = delete;
};

inline bool VendorRequest(platform::usb::Handle handle, uint8_t request, uint16_t value, Direction direction,
                          std::span<uint8_t> data) {
    const uint8_t block[platform::usb::kRequestBlockBytes] = {
        static_cast<uint8_t>(direction), 2, 0, 0, request, 0, static_cast<uint8_t>(value),
        static_cast<uint8_t>(value >> 8), 0, 0};
    return platform::usb::Control(handle, platform::usb::kIoctlVendorRequest, block, data);
}

// A board register (0xB8), read into or written from `data`.
inline bool Register(platform::usb::Handle handle, uint16_t reg, Direction direction, std::vector<uint8_t>& data) {
    return VendorRequest(handle, 0xB8, reg, direction, data);
}
inline bool Register(platform::usb::Handle handle, uint16_t reg, Direction direction,
                     std::vector<uint8_t>&& data) {
    return VendorRequest(handle, 0xB8, reg, direction, data);
}

// Board memory (0xB7) at `address`.
inline bool Memory(platform::usb::Handle handle, uint16_t address, Direction direction,
                   std::vector<uint8_t>& data) {
    return VendorRequest(handle, 0xB7, address, direction, data);
}

inline bool ReadStatus(platform::usb::Handle handle) {
    std::vector<uint8_t> status(1);
    return Register(handle, 4, Direction::In, status);
}

// The window's address, null when none is free or the request failed.
inline uint8_t* GetWindow(platform::usb::Handle handle) {
    uint8_t out[sizeof(uintptr_t)] = {};
    if (!platform::usb::Control(handle, platform::usb::kIoctlGetTransferBuffer, {}, out)) return nullptr;
    uintptr_t address = 0;
    std::memcpy(&address, out, sizeof address);
    return reinterpret_cast<uint8_t*>(address);
}

inline bool PassBegin(platform::usb::Handle handle) {
    const uint8_t zero[4] = {};
    return platform::usb::Control(handle, platform::usb::kIoctlPassBegin, zero, {});
}

// The driver's reset, then its board side: 0 written to the transfer register.
inline bool ResetTransfer(platform::usb::Handle handle) {
    if (!platform::usb::Control(handle, platform::usb::kIoctlResetTransfer, {}, {})) return false;
    return Register(handle, 10, Direction::Out, std::vector<uint8_t>{0});
}

}  // namespace usb_testing
