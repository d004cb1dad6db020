// Printers on an emulated USB bus: a umockdev testbed whose device nodes answer the usbfs ioctls that
// libusb issues, with a simulated board behind each, so the backend "usb" runs through the real libusb
// and the kernel's interface as it does with a printer. Needs libumockdev-preload.so.0 preloaded.
//
// A printer turns control transfers into the board's vendor requests (a request the board fails is a
// stalled transfer) and pass data into the board's transfer window: each 512 KiB that arrives on a bulk
// OUT endpoint is one window, the first of a pass begins the pass on the board, and the write of 0 to the
// transfer register (the reset's board side) ends it and drops a window not yet whole. As on a printer,
// the board keeps its pass through whatever the host does on its side: a claim, a release, a close, a
// pulled cable (the board stays powered) put nothing on the bus, so only a transfer reset ends the pass.
// Everything is answered at once on the testbed's worker thread; a held transfer waits until libusb
// discards it.
#pragma once

#include <gtest/gtest.h>
#include <umockdev.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "boardsim/board.h"

namespace usb_testing {

// The capability sets of usbfs the tests use: with bulk scatter-gather libusb sends a 512 KiB buffer as
// one URB, without it as 32 of 16 KiB.
inline constexpr uint32_t kScatterGatherCaps = 0x1f;
inline constexpr uint32_t kContinuationCaps = 0x02;

// Names the cases of a test run with each capability set.
inline std::string CapsName(const testing::TestParamInfo<uint32_t>& info) {
    return info.param == kScatterGatherCaps ? "ScatterGather" : "Continuation";
}

enum class UsbFault {
    StallControl,  // the next control transfer stalls
    ShortControl,  // the next control transfer moves one byte less than asked
    HoldControl,   // the next control transfer gets no answer
    StallBulk,     // bulk transfers stall until the endpoint's halt is cleared
    HoldBulk,      // bulk transfers get no answer until discarded
    Unplug,
};

// What a printer was asked for, in counts.
struct UsbCounts {
    int bulkUrbs = 0;
    std::map<uint8_t, uint64_t> bulkBytes;  // taken, by endpoint
    int claims = 0;
    int releases = 0;
    int detaches = 0;  // of a kernel driver
    int clearedHalts = 0;
    int discards = 0;  // of held URBs
};

// A control transfer as the printer received it.
struct ControlTransfer {
    std::array<uint8_t, 8> setup{};
    std::vector<uint8_t> data;  // sent, or answered
};

class FakeUsbPrinter {
  public:
    FakeUsbPrinter(std::string devnode, boardsim::Board& board, uint32_t capabilities);
    ~FakeUsbPrinter();
    FakeUsbPrinter(const FakeUsbPrinter&) = delete;
    FakeUsbPrinter& operator=(const FakeUsbPrinter&) = delete;

    // Sets `fault` off at once (0) or as byte `offset` of the `passBuffer`th 512 KiB of pass data from
    // now arrives; the one set last counts. A pass-data fault that comes inside a transfer lets the board
    // take the bytes before it: a stall or an unplug then ends the transfer short (the unplug as an error
    // on the wire), a hold holds the rest.
    void SetFault(UsbFault fault, int passBuffer = 0, size_t offset = 0);
    void Unplug();  // the cable: every request fails, the board keeps its state
    void Plug();    // back; what was opened before stays gone
    void BindKernelDriver(const std::string& driver);
    void HoldInterface(bool held);  // another process has claimed interface 0

    std::vector<ControlTransfer> Controls() const;
    UsbCounts Counts() const;

    UMockdevIoctlBase* handler() const { return handler_; }
    const std::string& devnode() const { return devnode_; }

  private:
    struct Urb {
        UMockdevIoctlData* data = nullptr;  // the URB as resolved, one reference held
        uint64_t address = 0;               // in the client
        int taken = 0;                      // bytes the board took before it was held
    };
    struct Client {
        std::deque<Urb> held;  // on the endpoint in order, until discarded
        std::deque<Urb> done;  // to be reaped
    };

    static gboolean OnIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
    static void OnVanished(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
    // Each answers one ioctl: the result, errno in `error`.
    long Answer(UMockdevIoctlClient* client, unsigned long request, int* error);
    long Submit(Client& client, UMockdevIoctlData* arg, int* error);
    int ControlTransferTo(uint8_t* setup, uint8_t* data, int* actual);
    long SubmitBulk(Client& client, Urb entry, const uint8_t* bytes, int* error);
    int Bulk(uint8_t endpoint, const uint8_t* data, int length);
    long Reap(Client& client, UMockdevIoctlData* arg, int* error);
    long Discard(Client& client, UMockdevIoctlData* arg, int* error);
    void Finish(Urb urb, int status, int actual, Client& client);
    void SetOff(UsbFault fault);
    void UnplugLocked();

    const std::string devnode_;
    boardsim::Board& board_;
    const uint32_t capabilities_;
    UMockdevIoctlBase* handler_;

    mutable std::mutex mutex_;
    std::unique_ptr<platform::usb::Device> connection_;  // to the board, for the printer's life
    std::map<UMockdevIoctlClient*, Client> clients_;
    bool plugged_ = true;
    std::string kernelDriver_;
    bool interfaceHeld_ = false;
    UMockdevIoctlClient* claimant_ = nullptr;  // the open that claimed interface 0
    bool halted_ = false;
    bool holdBulk_ = false;
    bool faultArmed_ = false;
    UsbFault fault_ = UsbFault::StallControl;
    uint64_t faultAtByte_ = 0;
    bool controlFaultDue_ = false;
    UsbFault controlFault_ = UsbFault::StallControl;
    uint64_t bulkBytes_ = 0;
    std::vector<uint8_t> window_;  // pass data of the window being filled
    bool passOpen_ = false;

    std::vector<ControlTransfer> controls_;
    UsbCounts counts_;
};

// The descriptors of a printer: its configuration has interface 0 with bulk OUT endpoints 0x02 and 0x04
// and bulk IN endpoint 0x86.
std::string PrinterDescriptors(uint16_t vendor = 0x0523, uint16_t product = 0x1002);

class FakeUsbBus {
  public:
    FakeUsbBus();
    ~FakeUsbBus();
    FakeUsbBus(const FakeUsbBus&) = delete;
    FakeUsbBus& operator=(const FakeUsbBus&) = delete;

    // A printer at `port` ("1-3": bus 1, port 3) with device number `devnum`.
    FakeUsbPrinter& AddPrinter(const std::string& port, int devnum, boardsim::Board& board,
                               uint32_t capabilities = kScatterGatherCaps);
    // A device of another identity, which nothing answers.
    void AddDevice(const std::string& port, int devnum, uint16_t vendor, uint16_t product);

  private:
    static std::string Describe(const std::string& port, int devnum, uint16_t vendor, uint16_t product);
    void Add(const std::string& description);

    UMockdevTestbed* testbed_;
    std::vector<std::unique_ptr<FakeUsbPrinter>> printers_;
};

}  // namespace usb_testing
