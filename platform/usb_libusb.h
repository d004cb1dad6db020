// The driver layer's backend "usb": the printer's controller board (USB 0523:1002) through libusb-1.0,
// playing the part of the EZ-USB kernel driver for the four control codes.
//
// Devices. "EZUSB-0" to "EZUSB-3" are the attached 0523:1002 devices in a stable order: by bus, then by
// port path. An open claims interface 0 (detaching a kernel driver bound to it) and clears a halt left
// on the pass endpoint; a close releases the interface. A device that cannot be opened says why in one
// line on standard error (no permission, busy, ...), once until the reason changes or an open
// succeeds; with no printer attached at all, "usb: no printer (0523:1002) is attached" is said once
// until one is seen. A backend keeps one libusb context from its first open on (where libusb has
// hotplug, its device list follows the bus, so a poll with no printer costs a look at that list).
//
// Vendor request: the 10-byte request block becomes one control transfer (bmRequestType from the
// block's direction, type and recipient; bRequest, wValue and wIndex from the block; the data stage is
// the caller's buffer). A transfer shorter than the buffer fails the request.
//
// The transfer window. The backend owns kUsbTransferBuffers buffers of kTransferWindowBytes:
// - Get transfer buffer answers the address of a free buffer, zeroed, or 0 while none is free (the
//   request itself succeeds: the engine offers its data again).
// - A buffer handed out counts as filled at the next request that the thread it was handed to makes on
//   the device (the engine copies a whole buffer right after asking for it, on the same thread, before
//   its next request), or at the close. Filled buffers go out in the order they were filled, each as one
//   bulk OUT transfer of the whole buffer to the pass endpoint.
// - Buffers filled before pass begin wait for it; pass begin sends them; from then until the next reset
//   each buffer goes out as soon as it counts filled. A buffer is free again once its transfer completed.
// - Reset transfer drops the buffers not yet sent, waits (at most the control time limit) for the
//   transfers still under way, and cancels those left: a pass transfer that the board did not take whole
//   fails the reset. Afterwards all buffers are free.
// What the engine may rely on: it pushes at most kUsbTransferBuffers (18) buffers before it begins a
// pass, and after a reset all of them are free, so those pushes are never refused; buffers pushed while
// the carriage moves are refused only until a transfer of the pass has completed.
//
// Failures. Every transfer has a time limit (UsbSettings; real time, since the board answers in real
// time whatever the platform clock's scale). A stall, a time-out or a short transfer fails its request
// and is written as one line on standard error naming the request; for a pass-data transfer, which runs
// while the host goes on, the next request fails. An unplug says "the printer was disconnected", also
// when it first shows as an error on the wire (the device is then asked whether it is still there).
// Once the device is gone or a pass transfer failed, every request fails, so that the library closes
// the handle, runs its lost-device path and opens the device afresh. A stalled pass endpoint is cleared
// before the failure is reported.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/usb_driver.h"

namespace platform::usb {

inline constexpr uint16_t kPrinterVendorId = 0x0523;
inline constexpr uint16_t kPrinterProductId = 0x1002;

// The engine pushes this many buffers before the carriage starts; the backend keeps as many.
inline constexpr int kUsbTransferBuffers = 18;

struct UsbSettings {
    // The bulk OUT endpoint (0x01 to 0x0F) that takes pass data; 0: the first bulk OUT endpoint of
    // interface 0. No zero-length packet follows a buffer: the board takes pass data in windows of a
    // fixed kTransferWindowBytes, a whole number of packets at any packet size, so the length alone ends
    // each window, and an empty packet after it could be taken for the start of the next.
    int passEndpoint = 0;
    int64_t controlTimeoutMs = 5000;
    // A pass-data transfer may take bulkTimeoutMs, plus bulkMsPerMiB for each MiB queued up to its end:
    // the transfers still under way when it is sent and its own (the board takes pass data as it
    // prints).
    int64_t bulkTimeoutMs = 10000;
    int64_t bulkMsPerMiB = 1000;

    // From NEXLIO_USB_PASS_ENDPOINT, NEXLIO_USB_CONTROL_TIMEOUT_MS, NEXLIO_USB_BULK_TIMEOUT_MS and
    // NEXLIO_USB_BULK_MS_PER_MIB; a value that is not valid is named in one line on standard error and the
    // default is kept.
    static UsbSettings FromEnvironment();
};

// A backend that opens the printers through libusb with the given settings; its libusb context lives
// from its first open while the backend or a device it opened lives.
Backend MakeUsbBackend(UsbSettings settings);

// Whether sysfs under `sysfsRoot` lists a device of the printer's identity.
bool PrinterAttached(const char* sysfsRoot);

}  // namespace platform::usb
