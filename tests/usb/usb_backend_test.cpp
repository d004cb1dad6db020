// The backend "usb" through the driver layer, against printers on the emulated bus: device names and
// their order, claiming, the vendor requests on the wire, the transfer window and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "boardsim/board.h"
#include "platform/usb_devices.h"
#include "platform/usb_driver.h"
#include "platform/usb_libusb.h"
#include "support/scoped_env.h"
#include "usb/fake_usb_printer.h"
#include "usb/usb_requests.h"

namespace {

namespace usb = platform::usb;
using namespace usb_testing;

// One window is 524288 bytes, the size the failure messages below print, and the printer on the
// bus cuts pass data at the same size, so window counts turn straight into byte counts.
constexpr size_t kWindow = usb::kTransferWindowBytes;

// Joins one simulated board, the emulated bus and the backend under test. A test attaches the
// printer first, then opens it; FillWindow and the request helpers work on the handle that Open
// leaves in handle_, and TearDown closes what is still open.
class UsbBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(umockdev_in_mock_environment()) << "run with LD_PRELOAD=libumockdev-preload.so.0";
    }
    void TearDown() override {
        // Closed while backend_ still exists, since members go after TearDown. A test that closes
        // the handle itself must set it to kNoHandle or open again, or it would be closed twice.
        if (handle_) usb::Close(handle_);
        auto violations = board_.Violations();
        // The streamed part is evaluated only when the expectation fails, so front() is not
        // reached on an empty list.
        EXPECT_TRUE(violations.empty()) << violations.front();
    }

    FakeUsbPrinter& AddPrinter(uint32_t capabilities = kScatterGatherCaps) {
        // Port "1-1" is what the messages name as "bus 1, port 1". The bus keeps its printers
        // through unique_ptr, so this pointer holds when others are added.
        printer_ = &bus_.AddPrinter("1-1", 2, board_, capabilities);
        return *printer_;
    }

    // Opens EZUSB-0 through the backend with `settings`; kNoHandle when it does not open.
    usb::Handle Open(const usb::UsbSettings& settings = TestSettings()) {
        // Assignment alone would construct the new backend while the old one still lives and
        // destroy the old one after it.
        backend_.reset();  // scoped backends go in the reverse order of their making
        backend_ = std::make_unique<usb::ScopedBackend>(usb::MakeUsbBackend(settings));
        // The old value is overwritten without a close, so a test that opens again closes its
        // handle first.
        handle_ = usb::Open("EZUSB-0");
        return handle_;
    }

    // Fills a window with bytes that tell its number and position apart, and keeps what it holds.
    void FillWindow(int number) {
        // A buffer handed out here counts as filled at this thread's next request, so nothing may
        // write to it after that.
        uint8_t* window = GetWindow(handle_);
        ASSERT_NE(window, nullptr);
        // i * 13 repeats every 256 bytes, and i >> 9 shifts the pattern by one every 512: in
        // window 1, byte 0 is 37 and byte 512 is 37 + 6656 + 1 = 6694, which is 38 modulo 256.
        // Swapped windows or shifted blocks therefore show up in a comparison.
        for (size_t i = 0; i < kWindow; ++i) window[i] = static_cast<uint8_t>(number * 37 + i * 13 + (i >> 9));
        // Grows in the order of filling, whether or not the window is sent later; a test that
        // loses a window must leave its bytes out of the comparison.
        sent_.insert(sent_.end(), window, window + kWindow);
    }

    // Declared before the bus because the printers keep a reference to it and a connection into
    // it. Destruction runs the other way: backend, then bus, then board.
    boardsim::Board board_;
    FakeUsbBus bus_;
    FakeUsbPrinter* printer_ = nullptr;
    std::unique_ptr<usb::ScopedBackend> backend_;
    usb::Handle handle_ = usb::kNoHandle;
    std::vector<uint8_t> sent_;
};

TEST_F(UsbBackendTest, VendorRequestsReachTheBoardByteForByteBothWays) {
    AddPrinter();
    ASSERT_NE(Open(), usb::kNoHandle);
    board_.SetMeasuredTemperatures(31, 42, 53);
    const std::string text = "PAPER LOADED    ";

    ASSERT_TRUE(Register(handle_, 129, Direction::Out, std::vector<uint8_t>(text.begin(), text.end())));
    std::vector<uint8_t> temperatures(12);
    ASSERT_TRUE(Register(handle_, 132, Direction::In, temperatures));
    std::vector<uint8_t> word = {0x78, 0x56, 0x34, 0x12};
    ASSERT_TRUE(Memory(handle_, 0x0104, Direction::Out, word));
    std::vector<uint8_t> readBack(4);
    ASSERT_TRUE(Memory(handle_, 0x0104, Direction::In, readBack));

    const std::vector<ControlTransfer> controls = printer_->Controls();
    // Exactly four: the open itself may put no recorded control transfer on the wire, or the
    // indices below would shift.
    ASSERT_EQ(controls.size(), 4u);
    using Setup = std::array<uint8_t, 8>;
    // Request type, request, then value, index and length with the low byte first: register 129 is
    // 0x81 0x00 and the 16 bytes of text are 0x10 0x00. In the type byte 0x40 is a vendor request
    // out, 0xC0 one in.
    EXPECT_EQ(controls[0].setup, (Setup{0x40, 0xB8, 0x81, 0x00, 0x00, 0x00, 0x10, 0x00}));
    EXPECT_EQ(controls[0].data, std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(controls[1].setup, (Setup{0xC0, 0xB8, 0x84, 0x00, 0x00, 0x00, 0x0C, 0x00}));
    // The values come as ASCII digits, not binary: 31, 42 and 53 fill the last six bytes as pairs.
    EXPECT_EQ(temperatures, (std::vector<uint8_t>{'0', '0', '0', '0', '0', '0', '3', '1', '4', '2', '5', '3'}));
    EXPECT_EQ(controls[1].data, temperatures);
    // Memory goes by request 0xB7 with the address as the value, so 0x0104 travels as 0x04 0x01.
    EXPECT_EQ(controls[2].setup, (Setup{0x40, 0xB7, 0x04, 0x01, 0x00, 0x00, 0x04, 0x00}));
    EXPECT_EQ(controls[2].data, word);
    EXPECT_EQ(controls[3].setup, (Setup{0xC0, 0xB7, 0x04, 0x01, 0x00, 0x00, 0x04, 0x00}));
    EXPECT_EQ(readBack, word);
    EXPECT_EQ(board_.Memory(0x0104, 4), word);
    EXPECT_EQ(board_.WritesTo(129).back(), std::vector<uint8_t>(text.begin(), text.end()));
}

TEST_F(UsbBackendTest, NamesFollowBusThenPortAndSkipOtherDevices) {
    boardsim::Board second, third;
    board_.SetBoardId(1, 0x11);
    second.SetBoardId(1, 0x13);
    third.SetBoardId(1, 0x21);
    // Attached against the expected order: by time of adding or by device number (3, 5, 6) the ids
    // would read 0x21, 0x13, 0x11. Sorting by bus and then port gives 0x11, 0x13, 0x21.
    bus_.AddPrinter("2-1", 3, third);
    bus_.AddDevice("1-2", 4, 0x046D, 0xC52B);
    bus_.AddPrinter("1-3", 5, second);
    bus_.AddPrinter("1-1", 6, board_);
    usb::ScopedBackend backend(usb::MakeUsbBackend(TestSettings()));

    std::vector<int> subIds;
    for (int index = 0; index < usb::kDeviceCount; ++index) {
        const usb::Handle handle = usb::Open(usb::DeviceName(index));
        // Names that open nothing are passed over, so the list below checks the order of the
        // printers, not the number in each name.
        if (handle == usb::kNoHandle) continue;
        std::vector<uint8_t> id(2);
        EXPECT_TRUE(Register(handle, 0, Direction::In, id));
        // The id register answers the second argument of SetBoardId first, which tells the three
        // boards apart.
        subIds.push_back(id[0]);
        usb::Close(handle);
    }
    EXPECT_EQ(subIds, (std::vector<int>{0x11, 0x13, 0x21}));
    EXPECT_EQ(usb::Open("EZUSB-4"), usb::kNoHandle);
}

TEST_F(UsbBackendTest, AnOpenClaimsInterfaceZeroAndTheCloseReleasesIt) {
    AddPrinter().BindKernelDriver("usbhid");
    ASSERT_NE(Open(), usb::kNoHandle);
    EXPECT_EQ(printer_->Counts().detaches, 1);
    EXPECT_EQ(printer_->Counts().claims, 1);
    EXPECT_EQ(printer_->Counts().releases, 0);
    EXPECT_TRUE(usb::Close(handle_));
    // Keeps TearDown from closing the handle a second time.
    handle_ = usb::kNoHandle;
    EXPECT_EQ(printer_->Counts().releases, 1);
}

TEST_F(UsbBackendTest, ABusyPrinterSaysSoOnceAndOpensWhenFree) {
    AddPrinter().HoldInterface(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Open(), usb::kNoHandle);
    // Goes past the fixture's Open, which would make a new backend; the silence is expected of the
    // one that has already reported.
    EXPECT_EQ(usb::Open("EZUSB-0"), usb::kNoHandle);  // the host polls on: the reason is not said again
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "usb EZUSB-0 (bus 1, port 1): busy: another process holds it\n");
    printer_->HoldInterface(false);
    EXPECT_NE(Open(), usb::kNoHandle);
}

TEST_F(UsbBackendTest, PassEndpointSetting) {
    AddPrinter();
    usb::UsbSettings settings = TestSettings();
    settings.passEndpoint = 0x04;
    ASSERT_NE(Open(settings), usb::kNoHandle);
    FillWindow(1);
    ASSERT_TRUE(PassBegin(handle_));
    ASSERT_TRUE(ReadStatus(handle_));
    // Compares the whole map, so a byte sent to the default endpoint 0x02 would fail it too.
    EXPECT_EQ(printer_->Counts().bulkBytes, (std::map<uint8_t, uint64_t>{{0x04, kWindow}}));
    usb::Close(handle_);

    // Within the range the setting accepts, but the printer's descriptors have just 0x02 and 0x04
    // as bulk OUT, so the refusal can come only at the open.
    settings.passEndpoint = 0x08;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Open(settings), usb::kNoHandle);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "usb EZUSB-0 (bus 1, port 1): NEXLIO_USB_PASS_ENDPOINT=0x08 is not a bulk OUT endpoint of its "
              "interface 0\n");
}

TEST(UsbSettingsTest, ReadFromTheEnvironmentWithBadValuesNamed) {
    struct Case {
        const char* variable;
        const char* value;
        usb::UsbSettings expected;
        const char* said;
    };
    const usb::UsbSettings defaults;
    // Copies the defaults and changes one field, so each case also checks that the other three
    // settings stay as they were.
    auto with = [&](auto change) {
        usb::UsbSettings s = defaults;
        change(s);
        return s;
    };
    // Zero is refused as a time-out but accepted as the extra time per MiB, and a number with a
    // trailing unit is refused whole. An empty last field means the value must be taken in
    // silence.
    const Case cases[] = {
        {"NEXLIO_USB_PASS_ENDPOINT", "0x04", with([](auto& s) { s.passEndpoint = 4; }), ""},
        {"NEXLIO_USB_PASS_ENDPOINT", "2", with([](auto& s) { s.passEndpoint = 2; }), ""},
        {"NEXLIO_USB_PASS_ENDPOINT", "0x86", defaults,
         "NEXLIO_USB_PASS_ENDPOINT=0x86 is not a bulk OUT endpoint number from 0x01 to 0x0F; using the first "
         "bulk OUT endpoint of interface 0\n"},
        {"NEXLIO_USB_CONTROL_TIMEOUT_MS", "250", with([](auto& s) { s.controlTimeoutMs = 250; }), ""},
        {"NEXLIO_USB_CONTROL_TIMEOUT_MS", "0", defaults,
         "NEXLIO_USB_CONTROL_TIMEOUT_MS=0 is not a whole number of milliseconds from 1 to 600000; using 5000\n"},
        {"NEXLIO_USB_BULK_TIMEOUT_MS", "2s", defaults,
         "NEXLIO_USB_BULK_TIMEOUT_MS=2s is not a whole number of milliseconds from 1 to 600000; using 10000\n"},
        {"NEXLIO_USB_BULK_MS_PER_MIB", "0", with([](auto& s) { s.bulkMsPerMiB = 0; }), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        testing_support::ScopedEnv env(c.variable, c.value);
        testing::internal::CaptureStderr();
        const usb::UsbSettings read = usb::UsbSettings::FromEnvironment();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(read.passEndpoint, c.expected.passEndpoint);
        EXPECT_EQ(read.controlTimeoutMs, c.expected.controlTimeoutMs);
        EXPECT_EQ(read.bulkTimeoutMs, c.expected.bulkTimeoutMs);
        EXPECT_EQ(read.bulkMsPerMiB, c.expected.bulkMsPerMiB);
    }
}

TEST_F(UsbBackendTest, UnsetBoardChoosesUsbWhileAPrinterIsAttached) {
    bus_.AddDevice("1-2", 4, 0x046D, 0xC52B);
    // Made before the printer is attached and kept throughout: the same registration must fail to
    // open now and succeed later, so the choice falls at the open.
    RegisteredUsbBackend registered;
    {
        testing_support::ScopedEnv unset("NEXLIO_BOARD", nullptr);
        EXPECT_FALSE(usb::PrinterAttached(platform::kSysfsRoot));
        EXPECT_EQ(usb::Open("EZUSB-0"), usb::kNoHandle);
    }
    AddPrinter();
    // The cast gives the list one element type; a bare nullptr beside the strings would not
    // compile.
    for (const char* setting : {static_cast<const char*>(nullptr), "usb", "none"}) {
        SCOPED_TRACE(setting ? setting : "(unset)");
        testing_support::ScopedEnv env("NEXLIO_BOARD", setting);
        const usb::Handle handle = usb::Open("EZUSB-0");
        EXPECT_EQ(handle != usb::kNoHandle, setting == nullptr || std::string(setting) == "usb");
        if (handle) usb::Close(handle);
    }
}

// --- The transfer window.

class UsbWindowTest : public UsbBackendTest, public testing::WithParamInterface<uint32_t> {
  protected:
    void SetUp() override {
        UsbBackendTest::SetUp();
        AddPrinter(GetParam());
        ASSERT_NE(Open(), usb::kNoHandle);
    }
    // libusb sends a window as one URB with bulk scatter-gather, else as URBs of 16 KiB.
    int UrbsPerWindow() const { return GetParam() == kScatterGatherCaps ? 1 : 32; }
};

TEST_P(UsbWindowTest, FilledWindowsWaitForPassBeginAndGoOutInOrder) {
    for (int n = 0; n < 3; ++n) FillWindow(n);
    // This request makes the three windows count as filled, so the zero below is owed to the
    // missing pass begin alone.
    ASSERT_TRUE(ReadStatus(handle_));
    EXPECT_EQ(printer_->Counts().bulkUrbs, 0);
    ASSERT_TRUE(PassBegin(handle_));
    EXPECT_EQ(printer_->Counts().bulkUrbs, 3 * UrbsPerWindow());

    // After the pass begin a window goes out at its thread's next request.
    FillWindow(3);
    EXPECT_EQ(printer_->Counts().bulkUrbs, 3 * UrbsPerWindow());
    ASSERT_TRUE(ReadStatus(handle_));
    EXPECT_EQ(printer_->Counts().bulkUrbs, 4 * UrbsPerWindow());
    EXPECT_EQ(printer_->Counts().bulkBytes, (std::map<uint8_t, uint64_t>{{0x02, 4 * kWindow}}));

    // Ends the pass on the board, which the list of passes read next depends on.
    ASSERT_TRUE(ResetTransfer(handle_));
    const auto passes = board_.PassTransfers();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].buffers, 4);
    EXPECT_TRUE(passes[0].bytes == sent_) << "the board took other bytes than were sent";
}

TEST_P(UsbWindowTest, EighteenWindowsBeforeThePassAndMoreOnceTheirTransfersEnded) {
    for (int n = 0; n < usb::kUsbTransferBuffers; ++n) FillWindow(n);
    EXPECT_EQ(GetWindow(handle_), nullptr);  // refused, not failed
    ASSERT_TRUE(PassBegin(handle_));
    FillWindow(18);
    // The reset is also this thread's next request, so window 18 still goes out before the pass
    // ends: 18 + 1 = 19 buffers.
    ASSERT_TRUE(ResetTransfer(handle_));
    EXPECT_EQ(board_.PassTransfers().at(0).buffers, 19);

    // The reset empties the window: all of them are free again, and what was not sent stays unsent.
    for (int n = 0; n < usb::kUsbTransferBuffers; ++n) FillWindow(n);
    ASSERT_TRUE(ResetTransfer(handle_));
    EXPECT_EQ(printer_->Counts().bulkUrbs, 19 * UrbsPerWindow());
    // Succeeds only if the second reset freed the 18 unsent windows as well; otherwise FillWindow
    // would get null and fail.
    for (int n = 0; n < usb::kUsbTransferBuffers; ++n) FillWindow(n);
}

TEST_P(UsbWindowTest, AWindowCountsFilledOnlyAtTheNextRequestOfItsOwnThread) {
    // The two promises fix the order: the engine fills, this thread makes its requests, and only
    // then does the engine make its own.
    std::promise<void> filled, goOn;
    std::thread engine([&] {
        FillWindow(7);
        filled.set_value();
        goOn.get_future().wait();
        EXPECT_TRUE(ReadStatus(handle_));
    });
    filled.get_future().wait();
    // Expectations rather than assertions up to the join: returning early would destroy a joinable
    // std::thread, which ends the program.
    EXPECT_TRUE(PassBegin(handle_));
    EXPECT_TRUE(ReadStatus(handle_));
    EXPECT_EQ(printer_->Counts().bulkUrbs, 0);
    goOn.set_value();
    engine.join();
    EXPECT_EQ(printer_->Counts().bulkUrbs, UrbsPerWindow());
}

INSTANTIATE_TEST_SUITE_P(Caps, UsbWindowTest, testing::Values(kScatterGatherCaps, kContinuationCaps),
CapsName);

// --- Failures.

struct ControlFaultCase {
    const char* name;
    UsbFault fault;
    // The end of the expected message, after the part the cases share.
    const char* why;
};

class UsbControlFaultTest : public UsbBackendTest, public testing::WithParamInterface<ControlFaultCase> {};

TEST_P(UsbControlFaultTest, FailsTheRequestWithOneLineAndTheDeviceAnswersAfter) {
    AddPrinter();
    ASSERT_NE(Open(), usb::kNoHandle);
    // Set after the open, so that the fault meets the register read and not a transfer of the
    // open.
    printer_->SetFault(GetParam().fault);
    std::vector<uint8_t> id(2);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Register(handle_, 0, Direction::In, id));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("usb EZUSB-0: vendor request 0xB8 in, value 0x0000, 2 bytes: ") + GetParam().why + "\n");
    // The fault is spent on one transfer, and a failed vendor request leaves the handle usable,
    // unlike a failed pass transfer.
    EXPECT_TRUE(Register(handle_, 0, Direction::In, id));
    EXPECT_EQ(id, (std::vector<uint8_t>{0x00, 0x01}));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UsbControlFaultTest,
    testing::Values(ControlFaultCase{"Stall", UsbFault::StallControl, "stalled"},
                    ControlFaultCase{"Short", UsbFault::ShortControl, "short: 1 of 2 bytes"},
                    ControlFaultCase{"TimeOut", UsbFault::HoldControl, "no answer within 300 ms (time-out)"}),
    [](const testing::TestParamInfo<ControlFaultCase>& info) { return std::string(info.param.name); });

class UsbPassFaultTest : public UsbBackendTest, public testing::WithParamInterface<uint32_t> {
  protected:
    void SetUp() override {
        UsbBackendTest::SetUp();
        AddPrinter(GetParam());
        ASSERT_NE(Open(), usb::kNoHandle);
    }
    // Every request fails once the pass transfer failed.
    void ExpectDeviceFailed() {
        EXPECT_FALSE(ReadStatus(handle_));
        // Null here means the device has failed; with a working device it can also mean that all
        // buffers are taken.
        EXPECT_EQ(GetWindow(handle_), nullptr);
    }
};

TEST_P(UsbPassFaultTest, AStalledPassFailsTheNextRequestAndTheHaltIsCleared) {
    // The open may clear halts itself, so the test counts from here.
    const int haltsClearedAtOpen = printer_->Counts().clearedHalts;
    printer_->SetFault(UsbFault::StallBulk);
    FillWindow(0);
    testing::internal::CaptureStderr();
    // The window is submitted and the call succeeds; the stall is found when the next request
    // looks at the ended transfer.
    EXPECT_TRUE(PassBegin(handle_));
    EXPECT_FALSE(ReadStatus(handle_));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "usb EZUSB-0: pass data buffer 0 (524288 bytes) to endpoint 0x02: stalled\n");
    EXPECT_EQ(printer_->Counts().clearedHalts, haltsClearedAtOpen + 1);
    ExpectDeviceFailed();

    // Opened afresh, the device takes pass data again.
    usb::Close(handle_);
    ASSERT_NE(Open(), usb::kNoHandle);
    FillWindow(1);
    EXPECT_TRUE(PassBegin(handle_));
    EXPECT_TRUE(ReadStatus(handle_));
    // One window, not two: the stalled one added no bytes to the count.
    EXPECT_EQ(printer_->Counts().bulkBytes.at(0x02), kWindow);
}

TEST_P(UsbPassFaultTest, APassTheBoardDoesNotTakeFailsTheResetWithinTheTimeLimit) {
    printer_->SetFault(UsbFault::HoldBulk);
    FillWindow(0);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(PassBegin(handle_));
    // An unanswered transfer is no failure until its time runs out; the reset has to wait for it
    // and so is the call that fails.
    EXPECT_TRUE(ReadStatus(handle_));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ResetTransfer(handle_));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    const std::string said = testing::internal::GetCapturedStderr();
    // rfind from position 0 tests for a prefix; the words between it and the time-out are left
    // open.
    EXPECT_EQ(said.rfind("usb EZUSB-0: pass data buffer 0 (524288 bytes) to endpoint 0x02: ", 0), 0u) << said;
    EXPECT_NE(said.find("(time-out)\n"), std::string::npos) << said;
    // One line even without scatter-gather, where the window is many URBs rather than one.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_GE(printer_->Counts().discards, 1);
    ExpectDeviceFailed();
    EXPECT_TRUE(board_.PassTransfers().empty());
}

TEST_P(UsbPassFaultTest, AnUnpluggedDeviceFailsEveryRequestAndOpensAgainWhenBack) {
    FillWindow(0);
    // Byte 0 of the first window from now: the cable goes before anything is taken, so the
    // submission fails and PassBegin itself returns false.
    printer_->SetFault(UsbFault::Unplug, 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PassBegin(handle_));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "usb EZUSB-0: pass data buffer 0 (524288 bytes) to endpoint 0x02: could not be sent: the printer was "
              "disconnected\n");
    ExpectDeviceFailed();
    usb::Close(handle_);

    testing::internal::CaptureStderr();
    EXPECT_EQ(Open(), usb::kNoHandle);
    // An absent printer is not reported, whereas a busy one is.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    printer_->Plug();
    ASSERT_NE(Open(), usb::kNoHandle);
    EXPECT_TRUE(ReadStatus(handle_));
}

// Pulled out while a window crosses the wire, the printer first shows as an error on the wire (with
// scatter-gather) or as URBs of the window that the kernel no longer takes (without).
TEST_P(UsbPassFaultTest, AnUnplugInTheMiddleOfAWindowSaysThePrinterWasDisconnected) {
    FillWindow(0);
    // Half a window is 262144 bytes, or 16 URBs of 16 KiB. The transfer has started by then, so
    // PassBegin succeeds and the next request reports the loss.
    printer_->SetFault(UsbFault::Unplug, 1, kWindow / 2);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(PassBegin(handle_));
    EXPECT_FALSE(ReadStatus(handle_));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "usb EZUSB-0: pass data buffer 0 (524288 bytes) to endpoint 0x02: the printer was disconnected\n");
    ExpectDeviceFailed();
}

// A stall that the open never took back (its device was closed first) stays on the endpoint; the next
// open clears it, so its pass data goes through.
TEST_P(UsbPassFaultTest, AHaltLeftByAClosedOpenIsClearedByTheNext) {
    printer_->SetFault(UsbFault::StallBulk);
    FillWindow(0);
    EXPECT_TRUE(PassBegin(handle_));
    // No request comes between the stall and the close, so the failure goes unread and the halt
    // stays.
    usb::Close(handle_);
    ASSERT_NE(Open(), usb::kNoHandle);
    FillWindow(1);
    ASSERT_TRUE(PassBegin(handle_));
    ASSERT_TRUE(ResetTransfer(handle_));
    const auto passes = board_.PassTransfers();
    ASSERT_EQ(passes.size(), 1u);
    // sent_ holds both windows, but the first was lost to the stall, so the comparison starts one
    // window in.
    EXPECT_TRUE(passes[0].bytes == std::vector<uint8_t>(sent_.begin() + kWindow, sent_.end()));
}

INSTANTIATE_TEST_SUITE_P(Caps, UsbPassFaultTest, testing::Values(kScatterGatherCaps, kContinuationCaps),
CapsName);

}  // namespace
