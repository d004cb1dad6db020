/*
 * Plays a USB printer behind a umockdev device node: each usbdevfs ioctl of a client is answered
 * as the kernel would, with vendor requests and bulk data passed on to a simulated board. A
 * submitted URB either finishes at once and joins its client's done queue, or is held until it is
 * discarded or the device is unplugged; reaping takes from done, oldest first. Faults take effect
 * at once or at a chosen byte of the bulk stream. One mutex guards this state: public calls and
 * signal handlers take it, and the private methods expect it to be held. The bus class describes
 * devices to the testbed and owns the printers.
 */
#include "usb/fake_usb_printer.h"

#include <gtest/gtest.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/usb_driver.h"
#include "platform/usb_libusb.h"

namespace usb_testing {

namespace {

namespace usb = platform::usb;

// A write with this request, the value below and a first data byte of 0 is the transfer reset that
// ControlTransferTo looks for.
constexpr uint8_t kRequestRegister = 0xB8;
constexpr uint16_t kTransferRegister = 10;
// The standard USB request for the active configuration, which the fake answers without asking the
// board.
constexpr uint8_t kGetConfiguration = 0x08;

// Brings the client's memory at `offset` of `data` (a pointer there) into the handler; null on failure.
UMockdevIoctlData* Resolve(UMockdevIoctlData* data, size_t offset, size_t length) {
    GError* error = nullptr;
    // The caller owns the reference it gets and must drop it. A failure is also recorded against
    // the running test, so callers only have to return an error to the client.
    UMockdevIoctlData* resolved = umockdev_ioctl_data_resolve(data, offset, length, &error);
    if (!resolved) {
        ADD_FAILURE() << "umockdev cannot resolve an ioctl argument: " << (error ? error->message : "");
        g_clear_error(&error);
    }
    return resolved;
}

// The reference points into the resolved data and is good only while a reference to that data is
// held.
usbdevfs_urb& UrbOf(UMockdevIoctlData* data) {
    return *reinterpret_cast<usbdevfs_urb*>(data->data);
}

uint64_t PointerIn(UMockdevIoctlData* arg) {
    // At most 8 bytes are copied, and the zero start keeps the rest clear when the argument is
    // shorter.
    uint64_t value = 0;
    std::memcpy(&value, arg->data, std::min<size_t>(sizeof value, static_cast<size_t>(arg->data_len)));
    return value;
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
    std::string text;
    // Two digits and the terminator; the padding matters, since 0x0A has to give "0A" to keep the
    // bytes aligned.
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        text += hex;
    }
    return text;
}

}  // namespace

FakeUsbPrinter::FakeUsbPrinter(std::string devnode, boardsim::Board& board, uint32_t capabilities)
    : devnode_(std::move(devnode)), board_(board), capabilities_(capabilities),
      handler_(umockdev_ioctl_base_new()), connection_(board.Open(usb::DeviceName(0))) {
    // The handlers get a bare pointer to this object, so they must be disconnected before it goes.
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&FakeUsbPrinter::OnIoctl), this);
    g_signal_connect(handler_, "client-vanished", G_CALLBACK(&FakeUsbPrinter::OnVanished), this);
}

FakeUsbPrinter::~FakeUsbPrinter() {
    // Disconnecting comes first, so that no signal reaches the object while its queues are being
    // released. Each URB still queued holds one reference, dropped below.
    g_signal_handlers_disconnect_by_data(handler_, this);
    g_object_unref(handler_);
    for (auto& [client, urbs] : clients_) {
        for (Urb& urb : urbs.held) g_object_unref(urb.data);
        for (Urb& urb : urbs.done) g_object_unref(urb.data);
    }
}

void FakeUsbPrinter::SetFault(UsbFault fault, int passBuffer, size_t offset) {
    std::lock_guard lock(mutex_);
    // Buffers count from 1. Zero or less means now, and also cancels a fault still waiting for its
    // byte.
    if (passBuffer <= 0) {
        faultArmed_ = false;
        SetOff(fault);
        return;
    }
    faultArmed_ = true;
    fault_ = fault;
    // Counted from the bytes already received: buffer 3 with offset 10 strikes two whole windows
    // and 10 bytes from here. There is room for one waiting fault, and a later call replaces it.
    faultAtByte_ = bulkBytes_ + static_cast<uint64_t>(passBuffer - 1) * usb::kTransferWindowBytes + offset;
}

void FakeUsbPrinter::Unplug() {
    std::lock_guard lock(mutex_);
    // The work is split off because SetOff also unplugs, with the mutex already held.
    UnplugLocked();
}

void FakeUsbPrinter::Plug() {
    std::lock_guard lock(mutex_);
    // Nothing else needs resetting: unplugging has cleared the halts and the claim, and the
    // board's open pass and partial window are meant to carry over.
    plugged_ = true;
}

void FakeUsbPrinter::BindKernelDriver(const std::string& driver) {
    std::lock_guard lock(mutex_);
    // While a name is set, claims fail with EBUSY, until the client detaches the driver or an
    // empty name is bound.
    kernelDriver_ = driver;
}

void FakeUsbPrinter::HoldInterface(bool held) {
    std::lock_guard lock(mutex_);
    interfaceHeld_ = held;
}

std::vector<ControlTransfer> FakeUsbPrinter::Controls() const {
    std::lock_guard lock(mutex_);
    return controls_;
}

UsbCounts FakeUsbPrinter::Counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

gboolean FakeUsbPrinter::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* printer = static_cast<FakeUsbPrinter*>(self);
    std::lock_guard lock(printer->mutex_);
    int error = 0;
    const long result = printer->Answer(client, umockdev_ioctl_client_get_request(client), &error);
    // The answer is sent with the mutex still held, so no other call changes the state between
    // working it out and completing it. TRUE tells umockdev that the ioctl has been handled.
    umockdev_ioctl_client_complete(client, result, error);
    return TRUE;
}

void FakeUsbPrinter::OnVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* printer = static_cast<FakeUsbPrinter*>(self);
    std::lock_guard lock(printer->mutex_);
    auto found = printer->clients_.find(client);
    // A client that never made an ioctl has no entry here, as Answer creates it on the first one.
    if (found == printer->clients_.end()) return;
    for (Urb& urb : found->second.held) g_object_unref(urb.data);
    for (Urb& urb : found->second.done) g_object_unref(urb.data);
    printer->clients_.erase(found);
    // Without this, a claim would outlive the client that made it and a later open would get
    // EBUSY.
    if (printer->claimant_ == client) printer->claimant_ = nullptr;
}

long FakeUsbPrinter::Answer(UMockdevIoctlClient* ioctlClient, unsigned long request, int* error) {
    Client& client = clients_[ioctlClient];
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(ioctlClient);
    // Reaping comes before the plug check because an unplug moves the held URBs to the done queue,
    // and the client must still be able to collect them.
    if (request == USBDEVFS_REAPURBNDELAY) return Reap(client, arg, error);
    if (!plugged_) {
        *error = ENODEV;
        return -1;
    }
    // A case that leaves the switch by break could not resolve its argument and ends in EFAULT at
    // the bottom; the other paths return directly.
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* caps = Resolve(arg, 0, sizeof(uint32_t));
            if (!caps) break;
            std::memcpy(caps->data, &capabilities_, sizeof(uint32_t));
            g_object_unref(caps);
            return 0;
        }
        case USBDEVFS_GETDRIVER: {
            if (kernelDriver_.empty()) {
                *error = ENODATA;
                return -1;
            }
            UMockdevIoctlData* driver = Resolve(arg, 0, sizeof(usbdevfs_getdriver));
            if (!driver) break;
            auto* answer = reinterpret_cast<usbdevfs_getdriver*>(driver->data);
            std::snprintf(answer->driver, sizeof answer->driver, "%s", kernelDriver_.c_str());
            g_object_unref(driver);
            return 0;
        }
        case USBDEVFS_IOCTL: {
            UMockdevIoctlData* call = Resolve(arg, 0, sizeof(usbdevfs_ioctl));
            if (!call) break;
            // This ioctl wraps a second one for the interface's driver. Detaching is the one code
            // supported, and it gives ENODATA when no driver is bound, so a second detach fails.
            const int code = reinterpret_cast<usbdevfs_ioctl*>(call->data)->ioctl_code;
            g_object_unref(call);
            if (code != static_cast<int>(USBDEVFS_DISCONNECT)) {
                *error = ENOTTY;
                return -1;
            }
            if (kernelDriver_.empty()) {
                *error = ENODATA;
                return -1;
            }
            kernelDriver_.clear();
            ++counts_.detaches;
            return 0;
        }
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_RELEASEINTERFACE: {
            UMockdevIoctlData* number = Resolve(arg, 0, sizeof(unsigned));
            if (!number) break;
            const unsigned interface = *reinterpret_cast<unsigned*>(number->data);
            g_object_unref(number);
            // The descriptors offer interface 0 alone.
            if (interface != 0) {
                *error = EINVAL;
                return -1;
            }
            if (request == USBDEVFS_RELEASEINTERFACE) {
                // A release is counted and succeeds even from a client without the claim, but only
                // the holder's release frees it.
                ++counts_.releases;
                if (claimant_ == ioctlClient) claimant_ = nullptr;
                return 0;
            }
            // Held by another process, a kernel driver, or another open of this one.
            if (interfaceHeld_ || !kernelDriver_.empty() || (claimant_ && claimant_ != ioctlClient)) {
                *error = EBUSY;
                return -1;
            }
            // A repeated claim by the holder succeeds and is counted again.
            ++counts_.claims;
            claimant_ = ioctlClient;
            return 0;
        }
        case USBDEVFS_CLEAR_HALT:
            ++counts_.clearedHalts;
            // There is one halt flag for the bulk pipes together, so clearing it for one endpoint
            // clears it for the other.
            halted_ = false;
            return 0;
        case USBDEVFS_SUBMITURB:
            return Submit(client, arg, error);
        case USBDEVFS_DISCARDURB:
            return Discard(client, arg, error);
        case USBDEVFS_CONTROL: {
            UMockdevIoctlData* call = Resolve(arg, 0, sizeof(usbdevfs_ctrltransfer));
            if (!call) break;
            auto& transfer = *reinterpret_cast<usbdevfs_ctrltransfer*>(call->data);
            // The data pointer sits inside the structure, so it is resolved from its field's
            // offset. A request without data has nothing to resolve and passes null.
            UMockdevIoctlData* data =
                transfer.wLength ? Resolve(call, offsetof(usbdevfs_ctrltransfer, data), transfer.wLength) : nullptr;
            // Rebuilds the 8 setup bytes, low byte first, so that this ioctl and control URBs can
            // share ControlTransferTo. A wValue of 10 becomes 0x0A, 0x00.
            std::array<uint8_t, 8> setup = {transfer.bRequestType,
                                            transfer.bRequest,
                                            static_cast<uint8_t>(transfer.wValue),
                                            static_cast<uint8_t>(transfer.wValue >> 8),
                                            static_cast<uint8_t>(transfer.wIndex),
                                            static_cast<uint8_t>(transfer.wIndex >> 8),
                                            static_cast<uint8_t>(transfer.wLength),
                                            static_cast<uint8_t>(transfer.wLength >> 8)};
            int actual = 0;
            const int status = ControlTransferTo(setup.data(), data ? data->data : nullptr, &actual);
            if (data) g_object_unref(data);
            g_object_unref(call);
            // The status is a negative errno, as URBs carry it, while the ioctl reports a positive
            // one.
            if (status != 0) {
                *error = -status;
                return -1;
            }
            return actual;
        }
        default:
            *error = ENOTTY;
            return -1;
    }
    *error = EFAULT;
    return -1;
}

long FakeUsbPrinter::Submit(Client& client, UMockdevIoctlData* arg, int* error) {
    UMockdevIoctlData* urbData = Resolve(arg, 0, sizeof(usbdevfs_urb));
    if (!urbData) {
        *error = EFAULT;
        return -1;
    }
    usbdevfs_urb& urb = UrbOf(urbData);
    UMockdevIoctlData* buffer =
        urb.buffer_length > 0 ? Resolve(urbData, offsetof(usbdevfs_urb, buffer), urb.buffer_length) : nullptr;
    uint8_t* bytes = buffer ? buffer->data : nullptr;
    // The client's own address is kept because a discard names the URB by it. The entry also takes
    // over the reference to the data, which ends when it is reaped, refused or cleaned up.
    Urb entry{urbData, urbData->client_addr};
    const int length = urb.buffer_length;
    long result = 0;

    if (urb.type == USBDEVFS_URB_TYPE_CONTROL && bytes && length >= 8) {
        // A control fault strikes once, on the next control URB, and is used up whichever kind it
        // is. The synchronous control ioctl neither sees it nor uses it up.
        const bool due = controlFaultDue_;
        controlFaultDue_ = false;
        if (due && controlFault_ == UsbFault::HoldControl) {
            client.held.push_back(entry);
        } else if (due && controlFault_ == UsbFault::StallControl) {
            // The submission itself succeeds, and the stall shows only in the status when the URB
            // is reaped.
            Finish(entry, -EPIPE, 0, client);
        } else {
            int actual = 0;
            // The buffer of a control URB starts with the 8 setup bytes, and the data follows
            // them.
            const int status = ControlTransferTo(bytes, bytes + 8, &actual);
            // The board has carried out the whole request, and only the reported length is one
            // short: 4 bytes become 3.
            if (due && controlFault_ == UsbFault::ShortControl && actual > 0) --actual;
            Finish(entry, status, actual, client);
        }
    } else if (urb.type == USBDEVFS_URB_TYPE_BULK && (urb.endpoint & 0x80) == 0) {
        result = SubmitBulk(client, entry, bytes, error);
    } else {
        Finish(entry, -EPIPE, 0, client);
    }
    // The payload can go even when the URB is held, because a held URB never delivers its data
    // later.
    if (buffer) g_object_unref(buffer);
    return result;
}

long FakeUsbPrinter::SubmitBulk(Client& client, Urb entry, const uint8_t* bytes, int* error) {
    usbdevfs_urb& urb = UrbOf(entry.data);
    const int length = urb.buffer_length;
    ++counts_.bulkUrbs;
    // A fault that comes inside this transfer: the board takes what came before it.
    if (faultArmed_ && bulkBytes_ + static_cast<uint64_t>(length) > faultAtByte_) {
        faultArmed_ = false;
        const bool onTheWire =
            fault_ == UsbFault::StallBulk || fault_ == UsbFault::HoldBulk || fault_ == UsbFault::Unplug;
        const auto before = static_cast<int>(faultAtByte_ - bulkBytes_);
        // A control fault does not cut the bulk data, and a pipe already stopped takes nothing
        // more, so in those cases no part is sent ahead.
        if (onTheWire && before > 0 && plugged_ && !halted_ && !holdBulk_) {
            if (Bulk(urb.endpoint, bytes, before) != 0) {
                Finish(entry, -EPIPE, 0, client);
                return 0;
            }
            entry.taken = before;
        }
        // Sets the flags that the checks below read. This URB is in no queue yet, so an unplug
        // does not finish it and the code below has to.
        SetOff(fault_);
    }
    // With no byte across, the submission itself fails, and the reference is dropped here because
    // no queue will own it. With some bytes across, it counts as accepted and ends when reaped.
    if (!plugged_ && entry.taken == 0) {
        g_object_unref(entry.data);
        *error = ENODEV;
        return -1;
    }
    if (!plugged_) {
        Finish(entry, -EPROTO, entry.taken, client);  // the cable went while the data crossed it
    } else if (halted_) {
        Finish(entry, -EPIPE, entry.taken, client);
    } else if (holdBulk_) {
        // The entry keeps its taken count, so a later discard can report how much had arrived.
        client.held.push_back(entry);
    } else {
        const int status = Bulk(urb.endpoint, bytes, length);
        Finish(entry, status, status == 0 ? length : 0, client);
    }
    return 0;
}

int FakeUsbPrinter::ControlTransferTo(uint8_t* setup, uint8_t* data, int* actual) {
    ControlTransfer record;
    std::copy_n(setup, 8, record.setup.begin());
    // The top bit gives the direction and the two below it the type. 0xC0 is to the host and type
    // 2, a vendor request, with recipient 0, the device.
    const bool toHost = (setup[0] & 0x80) != 0;
    const int type = (setup[0] >> 5) & 0x03;
    const uint16_t value = static_cast<uint16_t>(setup[2] | (setup[3] << 8));
    const size_t length = static_cast<size_t>(setup[6] | (setup[7] << 8));
    *actual = 0;
    if (type == 0 && setup[1] == kGetConfiguration && toHost && length >= 1 && data) {
        // Matches the single configuration in PrinterDescriptors. The request is answered before
        // recording, so it does not appear in Controls().
        data[0] = 1;
        *actual = 1;
        return 0;
    }
    if (type != 2 || (setup[0] & 0x1F) != 0 || !connection_ || (length > 0 && !data)) return -EPIPE;
    // Outgoing data is recorded before the board gets the buffer, and incoming data once the board
    // has filled it.
    if (!toHost) record.data.assign(data, data + length);

    // The board side of a transfer reset: the pass ends before the register is written, and a window
    // not yet whole is dropped.
    if (!toHost && setup[1] == kRequestRegister && value == kTransferRegister && length >= 1 && data[0] == 0) {
        if (passOpen_) connection_->Control(usb::kIoctlResetTransfer, {}, {});
        // The next whole window then opens a new pass.
        passOpen_ = false;
        window_.clear();
    }
    // Value and index are copied byte for byte from the setup packet. The length is left out, as
    // the size of the span carries it.
    const std::array<uint8_t, usb::kRequestBlockBytes> block = {
        static_cast<uint8_t>(toHost ? 1 : 0), 2, 0, 0, setup[1], 0, setup[2], setup[3], setup[4], setup[5]};
    const bool ok = connection_->Control(usb::kIoctlVendorRequest, block, std::span<uint8_t>(data, length));
    if (toHost && ok) record.data.assign(data, data + length);
    // Recorded even when the board refuses, so tests also see requests that ended in a stall.
    controls_.push_back(std::move(record));
    if (!ok) return -EPIPE;
    *actual = static_cast<int>(length);
    return 0;
}

int FakeUsbPrinter::Bulk(uint8_t endpoint, const uint8_t* data, int length) {
    bulkBytes_ += static_cast<uint64_t>(length);
    counts_.bulkBytes[endpoint] += static_cast<uint64_t>(length);
    // Transfers need not match windows: two of three quarters of a window hand over one whole
    // window and leave half waiting. The OUT endpoints share this one buffer.
    window_.insert(window_.end(), data, data + length);
    while (window_.size() >= usb::kTransferWindowBytes) {
        if (!connection_) return -EPIPE;
        // The pass opens with the first whole window and not with the first byte, so a short start
        // that is reset never reaches the board as a pass.
        if (!passOpen_) {
            const uint8_t zero[4] = {};
            connection_->Control(usb::kIoctlPassBegin, zero, {});
            passOpen_ = true;
        }
        // The board answers with the address of a buffer in this process, passed as raw bytes, so
        // the window can be copied straight in. A failed call leaves the address at 0.
        uint8_t out[sizeof(uintptr_t)] = {};
        uintptr_t address = 0;
        if (connection_->Control(usb::kIoctlGetTransferBuffer, {}, out)) std::memcpy(&address, out, sizeof address);
        if (!address) return -EPIPE;  // the board has no room: it takes nothing more
        std::memcpy(reinterpret_cast<uint8_t*>(address), window_.data(), usb::kTransferWindowBytes);
        // Removed only after the copy, so a window the board had no room for stays at the front.
        window_.erase(window_.begin(), window_.begin() + static_cast<ptrdiff_t>(usb::kTransferWindowBytes));
    }
    return 0;
}

long FakeUsbPrinter::Reap(Client& client, UMockdevIoctlData* arg, int* error) {
    // EAGAIN tells the client to try again later, and ENODEV that nothing more will come.
    if (client.done.empty()) {
        *error = plugged_ ? EAGAIN : ENODEV;
        return -1;
    }
    Urb urb = client.done.front();
    // Taken off the queue before the client's pointer is resolved, so the URB is gone even when
    // that fails with EFAULT.
    client.done.pop_front();
    UMockdevIoctlData* location = Resolve(arg, 0, sizeof(void*));
    if (location) {
        // The client finds the address of its own URB there, not that of the copy held here. The
        // queue's reference is no longer needed after this.
        umockdev_ioctl_data_set_ptr(location, 0, urb.data);
        g_object_unref(location);
    }
    g_object_unref(urb.data);
    if (!location) {
        *error = EFAULT;
        return -1;
    }
    return 0;
}

long FakeUsbPrinter::Discard(Client& client, UMockdevIoctlData* arg, int* error) {
    // The argument is the URB's address itself, compared with the one kept at submission. A URB
    // that has already finished is not in the held queue and gives EINVAL.
    const uint64_t address = PointerIn(arg);
    for (auto it = client.held.begin(); it != client.held.end(); ++it) {
        if (it->address != address) continue;
        // Copied out first, because erasing ends the life of the entry behind the iterator.
        Urb urb = *it;
        client.held.erase(it);
        ++counts_.discards;
        // A discarded URB still has to be reaped, so it moves to the done queue with the bytes it
        // had taken.
        Finish(urb, -ENOENT, urb.taken, client);
        // The hold on bulk data ends with the discard of the last held bulk URB, so new transfers
        // flow again. A held control URB does not prolong it.
        bool bulkHeld = false;
        for (const Urb& held : client.held) bulkHeld = bulkHeld || UrbOf(held.data).type == USBDEVFS_URB_TYPE_BULK;
        if (!bulkHeld) holdBulk_ = false;
        return 0;
    }
    *error = EINVAL;
    return -1;
}

void FakeUsbPrinter::Finish(Urb urb, int status, int actual, Client& client) {
    usbdevfs_urb& fields = UrbOf(urb.data);
    fields.status = status;
    fields.actual_length = actual;
    // The one way into the done queue, which keeps reaping in the order of completion.
    client.done.push_back(urb);
}

void FakeUsbPrinter::SetOff(UsbFault fault) {
    switch (fault) {
        case UsbFault::StallControl:
        case UsbFault::ShortControl:
        case UsbFault::HoldControl:
            // Control faults wait for the next control URB, while the bulk faults and the unplug
            // act on the state at once.
            controlFaultDue_ = true;
            controlFault_ = fault;
            break;
        case UsbFault::StallBulk:
            halted_ = true;
            break;
        case UsbFault::HoldBulk:
            holdBulk_ = true;
            break;
        case UsbFault::Unplug:
            UnplugLocked();
            break;
    }
}

void FakeUsbPrinter::UnplugLocked() {
    plugged_ = false;
    // What was under way ends as the kernel ends it when a device goes: shut down, to be reaped.
    for (auto& [ioctlClient, client] : clients_) {
        // Each URB leaves the held queue before it is finished, so it is never in both queues and
        // its reference is dropped once.
        while (!client.held.empty()) {
            Urb urb = client.held.front();
            client.held.pop_front();
            Finish(urb, -ESHUTDOWN, urb.taken, client);
        }
    }
    // The board, powered on its own, keeps its pass and the window it was filling; plugged in again,
    // the device comes back from a bus reset, which clears the halts.
    halted_ = false;
    holdBulk_ = false;
    controlFaultDue_ = false;
    // A client has to claim the interface again after the device returns.
    claimant_ = nullptr;
}

std::string PrinterDescriptors(uint16_t vendor, uint16_t product) {
    // The total in the configuration is 9 + 9 + 3 x 7 = 39, or 0x27. Another endpoint means 7 more
    // there and a higher endpoint count in the interface. Vendor and product go low byte first.
    const std::vector<uint8_t> bytes = {
        // Device: USB 2.0, vendor-specific class, 64-byte control packets, one configuration.
        0x12, 0x01, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0x40, static_cast<uint8_t>(vendor),
        static_cast<uint8_t>(vendor >> 8), static_cast<uint8_t>(product), static_cast<uint8_t>(product >> 8),
        0x01, 0x00, 0x00, 0x00, 0x00, 0x01,
        // Configuration 1: one interface, 39 bytes in all.
        0x09, 0x02, 0x27, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32,
        // Interface 0: three endpoints.
        0x09, 0x04, 0x00, 0x00, 0x03, 0xFF, 0xFF, 0xFF, 0x00,
        // Bulk OUT 0x02, bulk OUT 0x04, bulk IN 0x86, 512-byte packets.
        0x07, 0x05, 0x02, 0x02, 0x00, 0x02, 0x00,
        0x07, 0x05, 0x04, 0x02, 0x00, 0x02, 0x00,
        0x07, 0x05, 0x86, 0x02, 0x00, 0x02, 0x00};
    return HexBytes(bytes);
}

FakeUsbBus::FakeUsbBus() : testbed_(umockdev_testbed_new()) {}

FakeUsbBus::~FakeUsbBus() {
    // No handler may run once its printer is gone.
    for (const auto& printer : printers_) {
        GError* error = nullptr;
        // The result is not reported; the error is only freed, as the testbed is going away
        // anyway.
        if (!umockdev_testbed_detach_ioctl(testbed_, printer->devnode().c_str(), &error)) g_clear_error(&error);
    }
    g_object_unref(testbed_);
    // The printers go last, after the testbed that could still call their handlers.
    printers_.clear();
}

std::string FakeUsbBus::Describe(const std::string& port, int devnum, uint16_t vendor, uint16_t product) {
    // The number stops at the dash, so port "1-2" is on bus 1.
    const int bus = std::atoi(port.c_str());
    char node[32];
    std::snprintf(node, sizeof node, "bus/usb/%03d/%03d", bus, devnum);
    char lines[512];
    // The node name, the bus and device numbers and the minor number must agree, or a client would
    // find a different node than the one listed. The minor gives each bus 128 places: bus 2,
    // device 3 is 128 + 3 - 1 = 130. The descriptors go in as hex because they are binary.
    std::snprintf(lines, sizeof lines,
                  "P: /devices/pci0000:00/0000:00:14.0/usb%d/%s\n"
                  "N: %s\n"
                  "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=/dev/%s\nE: BUSNUM=%03d\nE: DEVNUM=%03d\n"
                  "A: idVendor=%04x\nA: idProduct=%04x\nA: busnum=%d\nA: devnum=%d\nA: speed=480\n"
                  "A: bConfigurationValue=1\nA: dev=189:%d\n",
                  bus, port.c_str(), node, node, bus, devnum, vendor, product, bus, devnum,
                  (bus - 1) * 128 + devnum - 1);
    return std::string(lines) + "H: descriptors=" + PrinterDescriptors(vendor, product) + "\n";
}

void FakeUsbBus::Add(const std::string& description) {
    GError* error = nullptr;
    // A refused description is printed with the error, since the text is built from parts and the
    // fault is hard to find without it.
    if (!umockdev_testbed_add_from_string(testbed_, description.c_str(), &error)) {
        ADD_FAILURE() << "umockdev does not take the device: " << (error ? error->message : "") << "\n"
                      << description;
        g_clear_error(&error);
    }
}

FakeUsbPrinter& FakeUsbBus::AddPrinter(const std::string& port, int devnum, boardsim::Board& board,
                                       uint32_t capabilities) {
    // The device must be in the testbed before a handler can be attached to its node.
    Add(Describe(port, devnum, usb::kPrinterVendorId, usb::kPrinterProductId));
    const int bus = std::atoi(port.c_str());
    char devnode[40];
    std::snprintf(devnode, sizeof devnode, "/dev/bus/usb/%03d/%03d", bus, devnum);
    // Held by pointer, so the reference returned below and the address given to the signal
    // handlers stay good when the list grows.
    printers_.push_back(std::make_unique<FakeUsbPrinter>(devnode, board, capabilities));
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, devnode, printers_.back()->handler(), &error)) {
        ADD_FAILURE() << "umockdev does not attach the handler of " << devnode << ": "
                      << (error ? error->message : "");
        g_clear_error(&error);
    }
    return *printers_.back();
}

void FakeUsbBus::AddDevice(const std::string& port, int devnum, uint16_t vendor, uint16_t product) {
    // No handler is attached, so this device can be listed and its descriptors read, but no
    // printer answers behind it.
    Add(Describe(port, devnum, vendor, product));
}

}  // namespace usb_testing
