// The card object on the printer over USB (the emulated bus): a close from another thread in the middle
// of the copy into the transfer window, and a host polling for a printer that is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "boardsim/board.h"
#include "nexlio/core/board_access.h"
#include "nexlio/core/usb_card_lib.h"
#include "platform/usb_driver.h"
#include "platform/usb_libusb.h"
#include "support/scoped_env.h"
#include "usb/fake_usb_printer.h"
#include "usb/libusb_contexts.h"
#include "usb/usb_requests.h"

namespace {

namespace usb = platform::usb;
using namespace usb_testing;

// Lets a test act between the two halves of the copy into the window.
class CopyInHalves : public nexlio::CUSBCardLib {
  public:
    using CUSBCardLib::CUSBCardLib;
    std::function<void()> betweenHalves;

  protected:
    void CopyToWindow(uint8_t* window, const uint8_t* data, size_t length) override {
        const size_t half = length / 2;
        CUSBCardLib::CopyToWindow(window, data, half);
        if (betweenHalves) betweenHalves();
        CUSBCardLib::CopyToWindow(window + half, data + half, length - half);
    }
};

class UsbCardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(umockdev_in_mock_environment()) << "run with LD_PRELOAD=libumockdev-preload.so.0";
    }

    boardsim::Board board_;
    FakeUsbBus bus_;
    testing_support::ScopedEnv boardChoice_{"NEXLIO_BOARD", "usb"};
    RegisteredUsbBackend registered_;
    nexlio::BoardAccess access_;
};

// The heater poll holds no lock of the card object; its failed request closes the device while the
// engine's copy runs. Before, the close freed the window under the copy (AddressSanitizer:
// heap-use-after-free of 524288 bytes).
TEST_F(UsbCardTest, AFailedRequestOfAnotherThreadClosesTheDeviceInTheMiddleOfTheCopy) {
    FakeUsbPrinter& printer = bus_.AddPrinter("1-1", 2, board_);
    CopyInHalves card(access_);
    ASSERT_EQ(card.CheckDevice(), 1);
    ASSERT_EQ(card.IsConnected(), 1);
    card.betweenHalves = [&] {
        printer.SetFault(UsbFault::StallControl);
        testing::internal::CaptureStderr();
        std::thread heaterPoll([&] {
            nexlio::HeaterTemperatures temperatures;
            EXPECT_EQ(access_.UsbGetTemperatures(card.Handle(), temperatures), 0);
        });
        heaterPoll.join();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "usb EZUSB-0: vendor request 0xB8 in, value 0x0084, 12 bytes: stalled\n");
        EXPECT_EQ(card.IsConnected(), 0);
    };
    std::vector<uint8_t> data(usb::kTransferWindowBytes, 0x5A);
    int result = 0;
    EXPECT_EQ(card.WritePassData(data.data(), data.size(), result), 1);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0; }));
    // The window of a closed device goes nowhere.
    EXPECT_EQ(printer.Counts().bulkUrbs, 0);
    EXPECT_TRUE(board_.PassTransfers().empty());
}

// A host polls for its printer (at 10 Hz, and a look at all four device names each time). Before, each
// look started and ended a libusb context: its event thread and sockets, 800 times here.
TEST_F(UsbCardTest, PollsWithoutAPrinterKeepOneLibusbContextAndSaySoOnce) {
    nexlio::CUSBCardLib card(access_);
    const int contextsBefore = LibusbContextsStarted();
    testing::internal::CaptureStderr();
    for (int poll = 0; poll < 200; ++poll) ASSERT_EQ(card.CheckDevice(), 1);  // no board was ever seen
    EXPECT_EQ(card.IsConnected(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "usb: no printer (0523:1002) is attached\n");
    EXPECT_EQ(LibusbContextsStarted() - contextsBefore, 1);

    // Plugged in, it is found through the same context.
    FakeUsbPrinter& printer = bus_.AddPrinter("1-1", 2, board_);
    ASSERT_EQ(card.CheckDevice(), 1);
    EXPECT_EQ(card.IsConnected(), 1);
    EXPECT_EQ(printer.Counts().claims, 1);
    EXPECT_EQ(LibusbContextsStarted() - contextsBefore, 1);
}

}  // namespace
