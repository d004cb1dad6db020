// The USB driver layer in place of the EZ-USB kernel driver: devices opened by name ("EZUSB-0" to
// "EZUSB-3") that answer the driver's four control codes. What stands behind a device is a backend: the
// printer over USB (NEXLIO_BOARD=usb, platform/usb_libusb.h), the simulated board (NEXLIO_BOARD=sim) or
// whatever a test installs. Unset: "usb" while a printer (USB 0523:1002) is attached, else nothing
// opens; "none": nothing opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform::usb {

// Control codes. Vendor request: in = the 10-byte request block, out = the data stage (the bytes to
// send for a write, the bytes received for a read). Pass begin: in = 4 zero bytes. Reset transfer: no
// buffers. Get transfer buffer: out = the window's address as a uintptr_t (0 = none).
inline constexpr uint32_t kIoctlVendorRequest = 0x222059;
inline constexpr uint32_t kIoctlPassBegin = 0x22208C;
inline constexpr uint32_t kIoctlResetTransfer = 0x222090;
inline constexpr uint32_t kIoctlGetTransferBuffer = 0x222094;

inline constexpr size_t kRequestBlockBytes = 10;
// The pass-data window that a device hands out; the host copies at most this many bytes into it.
inline constexpr size_t kTransferWindowBytes = 512 * 1024;
inline constexpr int kDeviceCount = 4;

// "EZUSB-<index>".
std::string DeviceName(int index);

// One opened device as a backend sees it.
class Device {
  public:
    virtual ~Device() = default;
    // Answers one control code; false when the request fails.
    virtual bool Control(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out) = 0;
    // The host closed its handle; no request follows.
    virtual void Close() {}
};

// Opens the device of a name, or returns null when the backend has none of that name.
using Backend = std::function<std::unique_ptr<Device>(std::string_view name)>;

// Makes a backend selectable by NEXLIO_BOARD=<name>; a later registration of the name replaces it.
void RegisterBackend(const std::string& name, Backend backend);

// A handle names one open of a device. Values are never reused, so a handle that one thread closed can
// never reach a device that another thread opened afterwards: every request on it fails.
using Handle = uint64_t;
inline constexpr Handle kNoHandle = 0;

// Opens a device through the backend that NEXLIO_BOARD names (read, and with it unset the attached
// devices looked at, at every open), or the one that a ScopedBackend installed. kNoHandle when no device
// of that name answers.
Handle Open(std::string_view name);
// False when the handle was not open. The device goes once no DeviceHold keeps it.
bool Close(Handle handle);
// False when the handle is not open or the device fails the request.
bool Control(Handle handle, uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out);

// Keeps the device of an open handle in memory while it lives, so that a transfer window the device
// hands out stays valid for the copy into it even when another thread closes the handle meanwhile
// (requests fail from the close on, as on any closed handle). Empty when the handle is not open.
class DeviceHold {
  public:
    DeviceHold() = default;
    explicit operator bool() const { return device_ != nullptr; }

  private:
    friend DeviceHold Hold(Handle handle);
    std::shared_ptr<Device> device_;
};
DeviceHold Hold(Handle handle);

// Sends every open to `backend` for the lifetime of the object, whatever NEXLIO_BOARD says (tests).
class ScopedBackend {
  public:
    explicit ScopedBackend(Backend backend);
    ~ScopedBackend();
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;

  private:
    std::shared_ptr<Backend> previous_;
};

}  // namespace platform::usb
