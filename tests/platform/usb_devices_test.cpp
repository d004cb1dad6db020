/*
 * Lists USB devices from a directory tree built in a temporary folder, so no hardware is needed.
 * Each test writes attribute files under bus/usb/devices, passes the folder as the root and checks
 * the status and the entries returned.
 */
#include "platform/usb_devices.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace {

using platform::ListUsbDevices;
using platform::UsbDeviceInfo;
using platform::UsbListStatus;

class UsbDevicesTest : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(dir_.File("bus/usb/devices")); }
    // Creates the device's folder when needed, so the first attribute written also brings the
    // device into being.
    void Attribute(const std::string& device, const std::string& name, const std::string& value) {
        std::filesystem::create_directories(dir_.File("bus/usb/devices/" + device));
        dir_.Write("bus/usb/devices/" + device + "/" + name, value);
    }
    testing_support::TempDir dir_;
};

// The longer name is written first, so the order found must come from sorting. The entry with a
// colon is an interface and must not be counted. Values lose their trailing newline, and a missing
// bcdDevice reads as empty without failing the listing.
TEST_F(UsbDevicesTest, ListsDevicesInNameOrderAndSkipsInterfaces) {
    Attribute("1-1.4", "idVendor", "0523\n");
    Attribute("1-1.4", "idProduct", "1002\n");
    Attribute("1-1.4", "bcdDevice", "0100\n");
    Attribute("1-1.4:1.0", "bInterfaceClass", "ff\n");
    Attribute("1-1", "idVendor", "046d\n");
    Attribute("1-1", "idProduct", "c52b\n");

    std::vector<UsbDeviceInfo> devices;
    ASSERT_EQ(ListUsbDevices(dir_.path(), &devices), UsbListStatus::Listed);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "1-1");
    EXPECT_EQ(devices[0].vendorId, "046d");
    EXPECT_EQ(devices[0].bcdDevice, "");
    EXPECT_EQ(devices[1].name, "1-1.4");
    EXPECT_EQ(devices[1].vendorId, "0523");
    EXPECT_EQ(devices[1].productId, "1002");
    EXPECT_EQ(devices[1].bcdDevice, "0100");
}

TEST_F(UsbDevicesTest, OverlongAttributesAreCut) {
    Attribute("1-1", "idVendor", std::string(100000, 'a'));
    Attribute("1-1", "idProduct", "1002\n");
    std::vector<UsbDeviceInfo> devices;
    ASSERT_EQ(ListUsbDevices(dir_.path(), &devices), UsbListStatus::Listed);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].vendorId, std::string(64, 'a'));
}

TEST_F(UsbDevicesTest, UnreadableTreeOrAttribute) {
    std::vector<UsbDeviceInfo> devices;
    EXPECT_EQ(ListUsbDevices(dir_.File("missing"), &devices), UsbListStatus::Unreadable);
    // A directory stands where the attribute file belongs, so it exists but cannot be read as a
    // file. Unlike a missing attribute, that makes the whole listing Unreadable.
    std::filesystem::create_directories(dir_.File("bus/usb/devices/1-1/idVendor"));
    Attribute("1-1", "idProduct", "1002\n");
    EXPECT_EQ(ListUsbDevices(dir_.path(), &devices), UsbListStatus::Unreadable);
}

}  // namespace
