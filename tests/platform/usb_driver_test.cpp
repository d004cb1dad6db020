/*
 * Checks how USB handles are opened, used and closed against a backend that needs no hardware.
 * Open asks the current backend for a device by name, and Control passes requests on through the
 * handle. The backend comes from an environment variable or from a ScopedBackend that takes
 * precedence over it. A counter owned by each test shows which requests really reached a device.
 */
#include "platform/usb_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "support/scoped_env.h"

namespace {

namespace usb = platform::usb;

// A device that answers every request and counts them in a shared counter.
class CountingDevice : public usb::Device {
  public:
    explicit CountingDevice(std::atomic<int>& requests) : requests_(requests) {}
    bool Control(uint32_t, std::span<const uint8_t>, std::span<uint8_t>) override {
        ++requests_;
        return true;
    }

  private:
    std::atomic<int>& requests_;
};

// The returned function holds the counter by reference, so the counter must outlive the backend
// and its devices; the name is copied. A null device for another name is what makes Open return
// kNoHandle.
usb::Backend CountingBackend(std::atomic<int>& requests, std::string answeredName = "EZUSB-0") {
    return [&requests, answeredName](std::string_view name) -> std::unique_ptr<usb::Device> {
        if (name != answeredName) return nullptr;
        return std::make_unique<CountingDevice>(requests);
    };
}

// Sends a zeroed request block with one data byte. The counting device accepts whatever it gets,
// so false means that the handle led to no device.
bool Ping(usb::Handle handle) {
    uint8_t block[usb::kRequestBlockBytes] = {};
    uint8_t data[1] = {};
    return usb::Control(handle, usb::kIoctlVendorRequest, block, data);
}

TEST(UsbDriverTest, DeviceNamesCountFromZero) {
    EXPECT_EQ(usb::DeviceName(0), "EZUSB-0");
    EXPECT_EQ(usb::DeviceName(3), "EZUSB-3");
}

TEST(UsbDriverTest, TheEnvironmentChoosesTheBackend) {
    std::atomic<int> requests{0};
    usb::RegisterBackend("counting", CountingBackend(requests));
    struct Case {
        const char* setting;
        bool opens;
    };
    // nullptr stands for an unset variable, which the trace line must spell out because a null
    // pointer cannot be printed as text.
    for (Case c : {Case{nullptr, false}, Case{"", false}, Case{"none", false}, Case{"unknown", false},
                   Case{"counting", true}}) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        // Set anew in each round and followed by Open, so the choice of backend has to follow the
        // variable's current value.
        testing_support::ScopedEnv env("NEXLIO_BOARD", c.setting);
        usb::Handle handle = usb::Open("EZUSB-0");
        EXPECT_EQ(handle != usb::kNoHandle, c.opens);
        EXPECT_EQ(usb::Open("EZUSB-1"), usb::kNoHandle);  // the backend has no second device
        if (handle) {
            EXPECT_TRUE(usb::Close(handle));
        }
    }
}

TEST(UsbDriverTest, AClosedHandleFailsEveryRequestAndReachesNoLaterDevice) {
    std::atomic<int> requests{0};
    usb::ScopedBackend backend(CountingBackend(requests));
    usb::Handle first = usb::Open("EZUSB-0");
    ASSERT_NE(first, usb::kNoHandle);
    EXPECT_TRUE(Ping(first));
    EXPECT_TRUE(usb::Close(first));
    EXPECT_FALSE(usb::Close(first));

    usb::Handle second = usb::Open("EZUSB-0");
    ASSERT_NE(second, usb::kNoHandle);
    // A closed handle's value is not given to the next device, so a stale copy cannot reach it.
    EXPECT_NE(second, first);
    EXPECT_FALSE(Ping(first));
    // Room for one pointer-sized value. The stale handle must be refused for this request as well,
    // not only for vendor requests.
    uint8_t address[sizeof(uintptr_t)] = {};
    EXPECT_FALSE(usb::Control(first, usb::kIoctlGetTransferBuffer, {}, address));
    EXPECT_EQ(requests, 1);  // only the ping before the close arrived
    EXPECT_TRUE(Ping(second));
    EXPECT_FALSE(Ping(usb::kNoHandle));
    usb::Close(second);
}

TEST(UsbDriverTest, ScopedBackendOverridesTheEnvironmentAndRestoresIt) {
    testing_support::ScopedEnv env("NEXLIO_BOARD", "none");
    std::atomic<int> requests{0};
    {
        usb::ScopedBackend backend(CountingBackend(requests));
        usb::Handle handle = usb::Open("EZUSB-0");
        EXPECT_NE(handle, usb::kNoHandle);
        usb::Close(handle);
    }
    // The override ended with the block above, so the setting "none" applies again and nothing
    // opens.
    EXPECT_EQ(usb::Open("EZUSB-0"), usb::kNoHandle);
}

}  // namespace
