#include "platform/usb_libusb.h"

#include <libusb.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/usb_devices.h"

namespace platform::usb {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr uint8_t kInterface = 0;
constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kLongestLimitMs = 600000;
// The longest the device is asked whether it is still there after a transfer failed on the wire.
constexpr int64_t kProbeLimitMs = 1000;
constexpr int kProbeAttempts = 3;
constexpr const char* kBusReport = "usb";
// usbfs takes at most this many bytes in the data stage of one control transfer.
constexpr size_t kMaxControlData = 4096;

void Say(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string Bytes(size_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Open failures repeat at every poll of a host that waits for its printer: each reason is said once,
// until it changes or an open succeeds.
class OpenReports {
  public:
    void Report(std::string_view name, const std::string& line) {
        std::lock_guard lock(mutex_);
        std::string& last = last_[std::string(name)];
        if (last == line) return;
        last = line;
        Say(line);
    }
    void Clear(std::string_view name) {
        std::lock_guard lock(mutex_);
        last_.erase(std::string(name));
    }

  private:
    std::mutex mutex_;
    std::map<std::string, std::string> last_;
};

OpenReports& TheOpenReports() {
    static OpenReports* reports = new OpenReports;  // used by opens during static destruction too
    return *reports;
}

// A whole number from `text`, or false.
bool ParseNumber(const char* text, int base, int64_t* value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, base);
    if (errno != 0 || *end != '\0') return false;
    *value = parsed;
    return true;
}

// A number of milliseconds from `lowest` to kLongestLimitMs in `variable`, if it is set.
void ReadMs(const char* variable, int64_t lowest, int64_t* value) {
    const char* text = std::getenv(variable);
    if (!text) return;
    int64_t parsed = 0;
    if (ParseNumber(text, 10, &parsed) && parsed >= lowest && parsed <= kLongestLimitMs) {
        *value = parsed;
        return;
    }
    Say(std::string(variable) + "=" + text + " is not a whole number of milliseconds from " +
        std::to_string(lowest) + " to " + std::to_string(kLongestLimitMs) + "; using " + std::to_string(*value));
}

int Parse(std::string_view name) {
    for (int index = 0; index < kDeviceCount; ++index)
        if (name == DeviceName(index)) return index;
    return -1;
}

// An attached printer, where it sits.
struct Candidate {
    libusb_device* device = nullptr;
    uint8_t bus = 0;
    std::vector<uint8_t> ports;

    std::string Where() const {
        std::string where = "bus " + std::to_string(bus) + ", port ";
        for (size_t i = 0; i < ports.size(); ++i) where += (i ? "." : "") + std::to_string(ports[i]);
        if (ports.empty()) where += "?";
        return where;
    }
};

std::vector<Candidate> AttachedPrinters(libusb_device* const* list, ssize_t count) {
    std::vector<Candidate> printers;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) != 0) continue;
        if (descriptor.idVendor != kPrinterVendorId || descriptor.idProduct != kPrinterProductId) continue;
        Candidate candidate;
        candidate.device = list[i];
        candidate.bus = libusb_get_bus_number(list[i]);
        uint8_t ports[8];
        const int depth = libusb_get_port_numbers(list[i], ports, static_cast<int>(sizeof ports));
        if (depth > 0) candidate.ports.assign(ports, ports + depth);
        printers.push_back(std::move(candidate));
    }
    std::sort(printers.begin(), printers.end(), [](const Candidate& a, const Candidate& b) {
        return a.bus != b.bus ? a.bus < b.bus : a.ports < b.ports;
    });
    return printers;
}

// The pass endpoint of interface 0: the one named in the settings, or the first bulk OUT endpoint; 0
// when there is none (`why` then says so).
uint8_t FindPassEndpoint(libusb_device* device, int named, std::string* why) {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0 || !config) {
        *why = "its configuration cannot be read";
        return 0;
    }
    uint8_t found = 0;
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
        const libusb_interface& interface = config->interface[i];
        for (int a = 0; a < interface.num_altsetting && !found; ++a) {
            const libusb_interface_descriptor& setting = interface.altsetting[a];
            if (setting.bInterfaceNumber != kInterface || setting.bAlternateSetting != 0) continue;
            for (int e = 0; e < setting.bNumEndpoints && !found; ++e) {
                const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
                const bool bulkOut = (endpoint.bmAttributes & 0x03) == LIBUSB_TRANSFER_TYPE_BULK &&
                                     (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_IN) == 0;
                if (bulkOut && (named == 0 || endpoint.bEndpointAddress == named))
                    found = endpoint.bEndpointAddress;
            }
        }
    }
    libusb_free_config_descriptor(config);
    if (!found) {
        *why = named ? "NEXLIO_USB_PASS_ENDPOINT=" + Hex(static_cast<unsigned>(named), 2) +
                           " is not a bulk OUT endpoint of its interface 0"
                     : "its interface 0 has no bulk OUT endpoint for pass data";
    }
    return found;
}

// The libusb context of a backend. Where libusb has hotplug (Linux: udev or netlink), the context's
// device list follows arrivals and departures, so an open while no printer is attached only looks at
// that list; elsewhere each open scans the bus.
class UsbBus {
  public:
    explicit UsbBus(libusb_context* context) : context_(context) {}
    ~UsbBus() { libusb_exit(context_); }
    UsbBus(const UsbBus&) = delete;
    UsbBus& operator=(const UsbBus&) = delete;
    libusb_context* context() const { return context_; }

  private:
    libusb_context* const context_;
};

// Made at the backend's first open and kept while the backend or a device it opened lives: a host that
// polls for its printer would otherwise start and end libusb (its event thread and sockets) at every
// poll.
class LazyBus {
  public:
    // Null, said once until it starts, when libusb cannot start.
    std::shared_ptr<UsbBus> Get() {
        std::lock_guard lock(mutex_);
        if (bus_) return bus_;
        libusb_context* context = nullptr;
        if (const int error = libusb_init(&context); error != 0) {
            TheOpenReports().Report(kBusReport, std::string("usb: libusb cannot start: ") +
                                                          libusb_error_name(error));
            return nullptr;
        }
        bus_ = std::make_shared<UsbBus>(context);
        return bus_;
    }

  private:
    std::mutex mutex_;
    std::shared_ptr<UsbBus> bus_;
};

// Where transfers that came back wait for their device. Any thread that handles the context's events
// may run a transfer's callback, another device's too, so the callback only leaves the buffer's number
// here; its device takes the transfers back under its own lock. Shared with the transfers, so that a
// transfer that outlives its device still has a place to land.
struct Returns {
    std::mutex mutex;
    std::vector<int> buffers;
};

struct TransferTag {
    std::shared_ptr<Returns> returns;
    int buffer = 0;
};

class UsbDevice final : public Device {
  public:
    UsbDevice(std::string name, const UsbSettings& settings, std::shared_ptr<UsbBus> bus,
              libusb_device_handle* handle, uint8_t endpoint)
        : name_(std::move(name)), settings_(settings), bus_(std::move(bus)), context_(bus_->context()),
          handle_(handle), endpoint_(endpoint) {
        for (int i = 0; i < kUsbTransferBuffers; ++i) buffers_[i].index = i;
    }
    ~UsbDevice() override { Close(); }

    bool Control(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out) override {
        std::lock_guard lock(mutex_);
        if (!handle_) return false;
        ReapCompleted();
        FilledBy(std::this_thread::get_id());
        if (failed_) {
            ClearStall();
            return false;
        }
        switch (code) {
            case kIoctlVendorRequest:
                return VendorRequest(in, out);
            case kIoctlGetTransferBuffer:
                return GetTransferBuffer(out);
            case kIoctlPassBegin:
                return PassBegin();
            case kIoctlResetTransfer:
                return ResetTransfer();
            default:
                Say("usb " + name_ + ": control code " + Hex(code, 6) + " is not one of the driver's");
                return false;
        }
    }

    void Close() override {
        std::lock_guard lock(mutex_);
        if (!handle_) return;
        waiting_.clear();
        for (Buffer& buffer : buffers_)
            if (buffer.state == State::HandedOut || buffer.state == State::Filled) buffer.state = State::Free;
        CancelInFlight(false);
        libusb_release_interface(handle_, kInterface);
        // Closing the device node ends whatever the kernel still holds of the transfers.
        libusb_close(handle_);
        handle_ = nullptr;
        for (Buffer& buffer : buffers_) {
            if (buffer.state == State::InFlight) {
                // Never given back: libusb may still name it; it is kept rather than freed under it.
                buffer.transfer = nullptr;
                (void)buffer.bytes.release();
                (void)buffer.tag.release();
            }
            if (buffer.transfer) libusb_free_transfer(buffer.transfer);
            buffer.transfer = nullptr;
        }
    }

  private:
    enum class State { Free, HandedOut, Filled, InFlight };

    struct Buffer {
        int index = 0;
        State state = State::Free;
        std::thread::id owner;
        std::unique_ptr<uint8_t[]> bytes;
        libusb_transfer* transfer = nullptr;
        std::unique_ptr<TransferTag> tag;  // the transfer's user data
        bool cancelledByReset = false;
    };

    // --- Vendor requests.

    bool VendorRequest(std::span<const uint8_t> in, std::span<uint8_t> out) {
        if (in.size() != kRequestBlockBytes) {
            Say("usb " + name_ + ": a vendor request block of " + Bytes(in.size()));
            return false;
        }
        const bool toHost = in[0] != 0;
        const auto requestType = static_cast<uint8_t>((toHost ? LIBUSB_ENDPOINT_IN : LIBUSB_ENDPOINT_OUT) |
                                                      ((in[1] & 0x03) << 5) | (in[2] & 0x1F));
        const uint8_t request = in[4];
        const auto value = static_cast<uint16_t>(in[6] | (in[7] << 8));
        const auto index = static_cast<uint16_t>(in[8] | (in[9] << 8));
        auto what = [&] {
            return "vendor request " + Hex(request, 2) + (toHost ? " in" : " out") + ", value " + Hex(value, 4) +
                   ", " + Bytes(out.size());
        };
        if (out.size() > kMaxControlData) {
            Say("usb " + name_ + ": " + what() + ": more than " + Bytes(kMaxControlData));
            return false;
        }
        const int done = libusb_control_transfer(handle_, requestType, request, value, index, out.data(),
                                                 static_cast<uint16_t>(out.size()),
                                                 static_cast<unsigned>(settings_.controlTimeoutMs));
        if (done == static_cast<int>(out.size())) return true;
        if (done >= 0)
            Fail(what(), "short: " + std::to_string(done) + " of " + Bytes(out.size()));
        else
            Fail(what(), ErrorText(done), done == LIBUSB_ERROR_NO_DEVICE);
        return false;
    }

    std::string ErrorText(int error) const {
        switch (error) {
            case LIBUSB_ERROR_PIPE:
                return "stalled";
            case LIBUSB_ERROR_TIMEOUT:
                return "no answer within " + std::to_string(settings_.controlTimeoutMs) + " ms (time-out)";
            case LIBUSB_ERROR_NO_DEVICE:
                return "the printer was disconnected";
            default:
                return libusb_error_name(error);
        }
    }

    // One line naming the request; the device fails every request from now on when it is gone. A
    // stall or a time-out of a control transfer leaves the device usable.
    void Fail(const std::string& what, const std::string& why, bool gone = false) {
        Say("usb " + name_ + ": " + what + ": " + why);
        if (gone) failed_ = true;
    }

    // --- The transfer window.

    bool GetTransferBuffer(std::span<uint8_t> out) {
        uintptr_t address = 0;
        if (out.size() < sizeof address) {
            Say("usb " + name_ + ": the transfer window's address does not fit in " + Bytes(out.size()));
            return false;
        }
        for (Buffer& buffer : buffers_) {
            if (buffer.state != State::Free) continue;
            if (!buffer.bytes) buffer.bytes = std::make_unique<uint8_t[]>(kTransferWindowBytes);
            std::memset(buffer.bytes.get(), 0, kTransferWindowBytes);
            buffer.state = State::HandedOut;
            buffer.owner = std::this_thread::get_id();
            address = reinterpret_cast<uintptr_t>(buffer.bytes.get());
            break;
        }
        std::memcpy(out.data(), &address, sizeof address);
        return true;
    }

    // The buffers that `thread` was handed count as filled once it makes its next request.
    void FilledBy(std::thread::id thread) {
        for (Buffer& buffer : buffers_) {
            if (buffer.state != State::HandedOut || buffer.owner != thread) continue;
            buffer.state = State::Filled;
            waiting_.push_back(buffer.index);
        }
        if (passBegun_) SendWaiting();
    }

    bool PassBegin() {
        passBegun_ = true;
        SendWaiting();
        return !failed_;
    }

    void SendWaiting() {
        while (!waiting_.empty() && !failed_) {
            Buffer& buffer = buffers_[waiting_.front()];
            waiting_.pop_front();
            Send(buffer);
        }
    }

    void Send(Buffer& buffer) {
        if (!buffer.transfer) buffer.transfer = libusb_alloc_transfer(0);
        if (!buffer.transfer) {
            buffer.state = State::Free;
            Fail(PassWhat(buffer), "no memory for the transfer", true);
            return;
        }
        if (!buffer.tag) buffer.tag = std::make_unique<TransferTag>(TransferTag{returns_, buffer.index});
        // Its own bytes and those of the transfers under way before it.
        const int64_t queued = (inFlight_ + 1) * static_cast<int64_t>(kTransferWindowBytes);
        const int64_t limit = settings_.bulkTimeoutMs + queued * settings_.bulkMsPerMiB / kMiB;
        // No zero-length packet follows the buffer (see UsbSettings::passEndpoint).
        libusb_fill_bulk_transfer(buffer.transfer, handle_, endpoint_, buffer.bytes.get(),
                                  static_cast<int>(kTransferWindowBytes), &UsbDevice::TransferDone,
                                  buffer.tag.get(), static_cast<unsigned>(std::min(limit, kLongestLimitMs)));
        buffer.cancelledByReset = false;
        const int submitted = libusb_submit_transfer(buffer.transfer);
        if (submitted != 0) {
            buffer.state = State::Free;
            Fail(PassWhat(buffer), std::string("could not be sent: ") + ErrorText(submitted), true);
            return;
        }
        buffer.state = State::InFlight;
        ++inFlight_;
    }

    std::string PassWhat(const Buffer& buffer) const {
        return "pass data buffer " + std::to_string(buffer.index) + " (" + Bytes(kTransferWindowBytes) +
               ") to endpoint " + Hex(endpoint_, 2);
    }

    // Runs in libusb's event handling, on whichever thread handles the context's events.
    static void LIBUSB_CALL TransferDone(libusb_transfer* transfer) {
        auto* tag = static_cast<TransferTag*>(transfer->user_data);
        std::lock_guard lock(tag->returns->mutex);
        tag->returns->buffers.push_back(tag->buffer);
    }

    // The transfers given back since the last look, under mutex_.
    void TakeReturns() {
        std::vector<int> returned;
        {
            std::lock_guard lock(returns_->mutex);
            returned.swap(returns_->buffers);
        }
        for (int index : returned) {
            Buffer& buffer = buffers_[static_cast<size_t>(index)];
            if (buffer.state == State::InFlight) Completed(buffer, *buffer.transfer);
        }
    }

    void Completed(Buffer& buffer, const libusb_transfer& transfer) {
        buffer.state = State::Free;
        --inFlight_;
        ++completions_;
        if (transfer.status == LIBUSB_TRANSFER_COMPLETED && transfer.actual_length == transfer.length) return;
        if (failed_) return;  // the first failure is the one told
        std::string why;
        switch (transfer.status) {
            case LIBUSB_TRANSFER_COMPLETED:
                why = "short: " + std::to_string(transfer.actual_length) + " of " +
                      Bytes(static_cast<size_t>(transfer.length));
                break;
            case LIBUSB_TRANSFER_STALL:
                why = "stalled";
                stalled_ = true;
                break;
            case LIBUSB_TRANSFER_TIMED_OUT:
                why = "not taken within " + std::to_string(transfer.timeout) + " ms (time-out)";
                break;
            case LIBUSB_TRANSFER_NO_DEVICE:
                why = ErrorText(LIBUSB_ERROR_NO_DEVICE);
                break;
            case LIBUSB_TRANSFER_CANCELLED:
                if (!buffer.cancelledByReset) return;  // the close's own cancel
                why = "not taken whole by the transfer reset (time-out)";
                break;
            default:
                // An error on the wire, or a transfer of many URBs whose later ones the kernel no
                // longer took: most often the printer being unplugged, which the kernel learns a
                // moment later.
                why = Disconnected() ? ErrorText(LIBUSB_ERROR_NO_DEVICE)
                                     : "failed (" + std::string(libusb_error_name(LIBUSB_ERROR_IO)) + ")";
                break;
        }
        Fail(PassWhat(buffer), why, true);
    }

    // Whether the device is gone from the bus: it is asked for its configuration, again while the
    // answer is an error on the wire.
    bool Disconnected() {
        const auto limit = static_cast<unsigned>(std::min(settings_.controlTimeoutMs, kProbeLimitMs));
        for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
            uint8_t configuration = 0;
            constexpr auto kStandardIn = static_cast<uint8_t>(
                static_cast<unsigned>(LIBUSB_ENDPOINT_IN) | static_cast<unsigned>(LIBUSB_REQUEST_TYPE_STANDARD) |
                static_cast<unsigned>(LIBUSB_RECIPIENT_DEVICE));
            const int done = libusb_control_transfer(handle_, kStandardIn, LIBUSB_REQUEST_GET_CONFIGURATION, 0,
                                                     0, &configuration, 1, limit);
            if (done == LIBUSB_ERROR_NO_DEVICE) return true;
            if (done != LIBUSB_ERROR_IO) return false;
            timeval gap{0, static_cast<suseconds_t>(limit * 1000 / kProbeAttempts)};
            libusb_handle_events_timeout_completed(context_, &gap, nullptr);
        }
        return false;
    }

    bool ResetTransfer() {
        waiting_.clear();
        for (Buffer& buffer : buffers_)
            if (buffer.state == State::HandedOut || buffer.state == State::Filled) buffer.state = State::Free;
        passBegun_ = false;
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(settings_.controlTimeoutMs);
        while (inFlight_ > 0 && SteadyClock::now() < deadline)
            HandleEvents(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now())
                             .count());
        CancelInFlight(true);
        ClearStall();
        return !failed_;
    }

    // Cancels the transfers under way and waits, at most the control time limit, for libusb to give
    // them back.
    void CancelInFlight(bool byReset) {
        if (inFlight_ == 0) return;
        for (Buffer& buffer : buffers_) {
            if (buffer.state != State::InFlight) continue;
            buffer.cancelledByReset = byReset;
            libusb_cancel_transfer(buffer.transfer);
        }
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(settings_.controlTimeoutMs);
        while (inFlight_ > 0 && SteadyClock::now() < deadline)
            HandleEvents(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now())
                             .count());
        if (inFlight_ > 0 && !failed_)
            Fail("pass data", std::to_string(inFlight_) + " transfers not given back after their cancel", true);
    }

    // Takes what has completed without waiting. libusb reaps a limited number of URBs per round (a
    // window sent as 32 URBs can take two), so rounds go on until two in a row complete nothing.
    void ReapCompleted() {
        for (int idle = 0; inFlight_ > 0 && idle < 2;) {
            const uint64_t before = completions_;
            HandleEvents(0);
            idle = completions_ == before ? idle + 1 : 0;
        }
    }

    // Handles the context's events for at most `ms`, then takes back this device's transfers that
    // came back.
    void HandleEvents(int64_t ms) {
        timeval wait{};
        ms = std::max<int64_t>(ms, 0);
        wait.tv_sec = static_cast<time_t>(ms / 1000);
        wait.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
        libusb_handle_events_timeout_completed(context_, &wait, nullptr);
        TakeReturns();
    }

    // A stalled pass endpoint is cleared, so that the device takes pass data again once reopened.
    void ClearStall() {
        if (!stalled_) return;
        stalled_ = false;
        libusb_clear_halt(handle_, endpoint_);
    }

    const std::string name_;
    const UsbSettings settings_;
    const std::shared_ptr<UsbBus> bus_;  // outlives the handle
    libusb_context* const context_;
    std::mutex mutex_;
    libusb_device_handle* handle_;
    const uint8_t endpoint_;
    std::array<Buffer, kUsbTransferBuffers> buffers_;
    const std::shared_ptr<Returns> returns_ = std::make_shared<Returns>();
    std::deque<int> waiting_;  // filled, in the order to send them
    bool passBegun_ = false;
    int inFlight_ = 0;
    uint64_t completions_ = 0;
    bool failed_ = false;
    bool stalled_ = false;
};

// Owns what an open has taken so far, and gives it back unless the open succeeds.
struct OpenSteps {
    libusb_device** list = nullptr;
    libusb_device_handle* handle = nullptr;
    bool claimed = false;

    ~OpenSteps() {
        if (claimed) libusb_release_interface(handle, kInterface);
        if (handle) libusb_close(handle);
        if (list) libusb_free_device_list(list, 1);
    }
};

std::unique_ptr<Device> OpenUsbDevice(std::string_view name, const UsbSettings& settings,
                                      const std::shared_ptr<UsbBus>& bus) {
    const int index = Parse(name);
    if (index < 0) return nullptr;
    OpenReports& reports = TheOpenReports();
    const std::string prefix = "usb " + std::string(name);
    OpenSteps steps;
    const ssize_t count = libusb_get_device_list(bus->context(), &steps.list);
    if (count < 0) {
        steps.list = nullptr;
        reports.Report(name, prefix + ": the USB devices cannot be listed: " +
                                 libusb_error_name(static_cast<int>(count)));
        return nullptr;
    }
    const std::vector<Candidate> printers = AttachedPrinters(steps.list, count);
    if (printers.empty()) {
        // The host polls on: said once until a printer is seen.
        if (index == 0)
            reports.Report(kBusReport, "usb: no printer (" + Hex(kPrinterVendorId, 4).substr(2) + ":" +
                                                 Hex(kPrinterProductId, 4).substr(2) + ") is attached");
        return nullptr;
    }
    reports.Clear(kBusReport);
    if (index >= static_cast<int>(printers.size())) return nullptr;
    const Candidate& printer = printers[static_cast<size_t>(index)];
    const std::string at = prefix + " (" + printer.Where() + ")";

    if (const int error = libusb_open(printer.device, &steps.handle); error != 0) {
        steps.handle = nullptr;
        if (error == LIBUSB_ERROR_ACCESS)
            reports.Report(name, at + ": no permission to open it; run drvsetup to install the udev rule");
        else if (error != LIBUSB_ERROR_NO_DEVICE)
            reports.Report(name, at + ": cannot be opened: " + libusb_error_name(error));
        return nullptr;
    }
    if (libusb_kernel_driver_active(steps.handle, kInterface) == 1) {
        if (const int error = libusb_detach_kernel_driver(steps.handle, kInterface);
            error != 0 && error != LIBUSB_ERROR_NOT_FOUND) {
            reports.Report(name, at + ": a kernel driver holds it and cannot be detached: " +
                                     libusb_error_name(error));
            return nullptr;
        }
    }
    if (const int error = libusb_claim_interface(steps.handle, kInterface); error != 0) {
        if (error == LIBUSB_ERROR_BUSY)
            reports.Report(name, at + ": busy: another process holds it");
        else if (error == LIBUSB_ERROR_ACCESS)
            reports.Report(name, at + ": no permission to claim it; run drvsetup to install the udev rule");
        else if (error != LIBUSB_ERROR_NO_DEVICE)
            reports.Report(name, at + ": its interface 0 cannot be claimed: " + libusb_error_name(error));
        return nullptr;
    }
    steps.claimed = true;
    std::string why;
    const uint8_t endpoint = FindPassEndpoint(printer.device, settings.passEndpoint, &why);
    if (!endpoint) {
        reports.Report(name, at + ": " + why);
        return nullptr;
    }
    // A halt stays on the endpoint through a close (a stall that the closing open never took back,
    // or one left by another program): the pass data of this open would stall on it.
    if (const int error = libusb_clear_halt(steps.handle, endpoint); error == LIBUSB_ERROR_NO_DEVICE) return nullptr;
    reports.Clear(name);
    auto device = std::make_unique<UsbDevice>(std::string(name), settings, bus, steps.handle, endpoint);
    steps.handle = nullptr;
    steps.claimed = false;
    return device;
}

}  // namespace

UsbSettings UsbSettings::FromEnvironment() {
    UsbSettings settings;
    if (const char* text = std::getenv("NEXLIO_USB_PASS_ENDPOINT")) {
        int64_t endpoint = 0;
        if (ParseNumber(text, 0, &endpoint) && endpoint >= 0x01 && endpoint <= 0x0F) {
            settings.passEndpoint = static_cast<int>(endpoint);
        } else {
            Say(std::string("NEXLIO_USB_PASS_ENDPOINT=") + text +
                " is not a bulk OUT endpoint number from 0x01 to 0x0F; using the first bulk OUT endpoint of "
                "interface 0");
        }
    }
    ReadMs("NEXLIO_USB_CONTROL_TIMEOUT_MS", 1, &settings.controlTimeoutMs);
    ReadMs("NEXLIO_USB_BULK_TIMEOUT_MS", 1, &settings.bulkTimeoutMs);
    ReadMs("NEXLIO_USB_BULK_MS_PER_MIB", 0, &settings.bulkMsPerMiB);
    return settings;
}

Backend MakeUsbBackend(UsbSettings settings) {
    auto bus = std::make_shared<LazyBus>();
    return [settings, bus](std::string_view name) -> std::unique_ptr<Device> {
        if (Parse(name) < 0) return nullptr;
        std::shared_ptr<UsbBus> started = bus->Get();
        return started ? OpenUsbDevice(name, settings, started) : nullptr;
    };
}

bool PrinterAttached(const char* sysfsRoot) {
    std::vector<UsbDeviceInfo> devices;
    if (ListUsbDevices(sysfsRoot, &devices) != UsbListStatus::Listed) return false;
    for (const UsbDeviceInfo& device : devices) {
        int64_t vendor = 0, product = 0;
        if (ParseNumber(device.vendorId.c_str(), 16, &vendor) && vendor == kPrinterVendorId &&
            ParseNumber(device.productId.c_str(), 16, &product) && product == kPrinterProductId)
            return true;
    }
    return false;
}

}  // namespace platform::usb
