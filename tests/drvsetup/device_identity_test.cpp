/*
 * Checks how a USB device's vendor, product and revision turn into hardware ID strings, how such
 * strings are matched against the devices of a fake sysfs tree, and how the same kind of ID is
 * read out of a udev rule. The table-driven tests build a new FakeSystem for each case, fill it
 * and put the question to an installer made from it. Hex digits change case on the way: upper case
 * in the IDs built here, lower case in sysfs text and udevadm arguments.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "drvsetup/driver_installer.h"
#include "fake_system.h"

namespace {

using drvsetup_test::FakeSystem;
using drvsetup_test::UsbDevice;

struct PresenceCase {
    std::string name;
    std::vector<UsbDevice> devices;
    std::string hardwareId;
    bool found;
};

class PresentDeviceTest : public ::testing::TestWithParam<PresenceCase> {};

// A match means that the wanted text occurs inside one of the device's IDs. With revision 0100 the
// longer ID is USB\VID_0523&PID_1002&REV_0100, which contains the printer's ID, whereas REV_0200
// occurs in neither of its IDs.
TEST_P(PresentDeviceTest, MatchesTheIdentityAsASubstringWithoutRegardToCase) {
    const PresenceCase& c = GetParam();
    FakeSystem system;
    for (const UsbDevice& device : c.devices) system.Plug(device);
    testing::internal::CaptureStderr();
    EXPECT_EQ(system.MakeInstaller()->FindPresentDevice(c.hardwareId), c.found);
    // The text is dropped, but the call has to stay: it restores standard error, and GoogleTest
    // permits one capture of it at a time.
    testing::internal::GetCapturedStderr();
}

const char kPrinterId[] = "USB\\VID_0523&PID_1002";

INSTANTIATE_TEST_SUITE_P(
    Cases, PresentDeviceTest,
    ::testing::Values(
        PresenceCase{"WithRevision", {{"1-1", "0523", "1002", "0100"}}, kPrinterId, true},
        PresenceCase{"WithoutRevision", {{"1-1", "0523", "1002", ""}}, kPrinterId, true},
        PresenceCase{
            "LowerCaseIdentityAsked", {{"1-1", "0523", "1002", "0001"}}, "usb\\vid_0523&pid_1002", true},
        PresenceCase{
            "LowerCaseHexFromSysfs", {{"2-3", "abcd", "ef01", "00a0"}}, "USB\\VID_ABCD&PID_EF01", true},
        PresenceCase{
            "RevisionAsked", {{"1-1", "0523", "1002", "0100"}}, "USB\\VID_0523&PID_1002&REV_0100", true},
        PresenceCase{"OtherRevisionAsked",
                     {{"1-1", "0523", "1002", "0100"}},
                     "USB\\VID_0523&PID_1002&REV_0200",
                     false},
        PresenceCase{
            "AmongOthers",
            {{"usb1", "1d6b", "0002", "0606"}, {"1-1", "046d", "c52b", "1211"}, {"3-2", "0523", "1002", ""}},
            kPrinterId,
            true},
        PresenceCase{"OtherProduct", {{"1-1", "0523", "1003", "0100"}}, kPrinterId, false},
        PresenceCase{"OtherVendor", {{"1-1", "0524", "1002", "0100"}}, kPrinterId, false},
        PresenceCase{"InterfaceOnly", {{"1-1:1.0", "", "", ""}}, kPrinterId, false},
        PresenceCase{"ProductWithoutVendor", {{"1-1", "", "1002", "0100"}}, kPrinterId, false},
        PresenceCase{"NoDevices", {}, kPrinterId, false}),
    [](const ::testing::TestParamInfo<PresenceCase>& info) { return info.param.name; });

TEST(HardwareIds, MostSpecificFirst) {
    EXPECT_EQ(drvsetup::HardwareIds({"1-1", "0523", "1002", "0100"}),
              (std::vector<std::string>{"USB\\VID_0523&PID_1002&REV_0100", "USB\\VID_0523&PID_1002"}));
    // An empty revision drops the longer form altogether instead of giving an ID that ends in a
    // bare REV_.
    EXPECT_EQ(drvsetup::HardwareIds({"1-1", "0523", "1002", ""}),
              (std::vector<std::string>{"USB\\VID_0523&PID_1002"}));
}

TEST(ContainsNoCase, Cases) {
    EXPECT_TRUE(drvsetup::ContainsNoCase("usb\\vid_0523&pid_1002&rev_0001", "USB\\VID_0523&PID_1002"));
    EXPECT_TRUE(drvsetup::ContainsNoCase("USB\\VID_0523&PID_1002", "pid_1002"));
    // The wanted text is one digit longer than the text searched, so a matching prefix is not
    // enough.
    EXPECT_FALSE(drvsetup::ContainsNoCase("USB\\VID_0523&PID_100", "USB\\VID_0523&PID_1002"));
    EXPECT_TRUE(drvsetup::ContainsNoCase("", ""));
    EXPECT_FALSE(drvsetup::ContainsNoCase("", "a"));
}

TEST(UdevadmCommands, TriggerMatchesTheIdentityInSysfsSpelling) {
    const auto commands = drvsetup::UdevadmCommands("USB\\VID_ABCD&PID_EF01");
    // Asserted, because the next checks index the vector.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], (std::vector<std::string>{"udevadm", "control", "--reload-rules"}));
    // The rules are reloaded before the trigger, so that the replayed add event meets the new
    // ones. VID_ABCD becomes idVendor=abcd because the match is made against sysfs text.
    EXPECT_EQ(commands[1],
              (std::vector<std::string>{"udevadm", "trigger", "--action=add", "--subsystem-match=usb",
                                        "--attr-match=idVendor=abcd", "--attr-match=idProduct=ef01"}));
}

struct RuleCase {
    std::string name;
    std::string content;   // empty: no file at all
    std::string expected;  // empty: the read fails
};

class RuleIdentityTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleIdentityTest, ReadsTheFirstRuleLineNamingVendorAndProduct) {
    const RuleCase& c = GetParam();
    FakeSystem system;
    const std::string path = system.dir().File("x.rules");
    if (!c.content.empty()) system.dir().Write("x.rules", c.content);
    // A marker value, which shows that a failed read leaves the caller's string as it was.
    std::string id = "unchanged";
    testing::internal::CaptureStderr();
    const bool read = system.MakeInstaller()->ReadInfHardwareId(path, &id);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read, !c.expected.empty());
    EXPECT_EQ(id, c.expected.empty() ? "unchanged" : c.expected);
}

// In CommentsSkipped the 1111 and 2222 pair sits behind a hash and the next rule line lacks a
// product, so the answer comes from the last line, which has no newline. LowerCaseHex swaps the
// two attributes and ends in a carriage return.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleIdentityTest,
    ::testing::Values(RuleCase{"Plain", "ATTR{idVendor}==\"0523\", ATTR{idProduct}==\"1002\"\n",
                               "USB\\VID_0523&PID_1002"},
                      RuleCase{"LowerCaseHex", "  ATTR{idProduct}==\"ef01\", ATTR{idVendor}==\"abcd\"  \r\n",
                               "USB\\VID_ABCD&PID_EF01"},
                      RuleCase{"CommentsSkipped",
                               "# ATTR{idVendor}==\"1111\", ATTR{idProduct}==\"2222\"\n\n"
                               "ATTR{idVendor}==\"0523\"\n"
                               "ATTR{idVendor}==\"0523\", ATTR{idProduct}==\"1002\"",
                               "USB\\VID_0523&PID_1002"},
                      RuleCase{"NoProduct", "ATTR{idVendor}==\"0523\"\n", ""},
                      RuleCase{"Unterminated", "ATTR{idVendor}==\"0523\", ATTR{idProduct}==\"1002\n", ""},
                      RuleCase{"Missing", "", ""}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

// The link's target and the first line of the big file are both good rules, so only the link
// itself and the size can cause the refusals. The last check reads the target directly to prove
// it.
TEST(RuleIdentity, RefusesLinksAndOversizedFiles) {
    FakeSystem system;
    system.dir().Write("real.rules", "ATTR{idVendor}==\"0523\", ATTR{idProduct}==\"1002\"\n");
    std::filesystem::create_symlink(system.dir().File("real.rules"), system.dir().File("link.rules"));
    system.dir().Write("big.rules",
                       "ATTR{idVendor}==\"0523\", ATTR{idProduct}==\"1002\"\n" + std::string(70000, '#'));
    auto installer = system.MakeInstaller();
    std::string id;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(installer->ReadInfHardwareId(system.dir().File("link.rules"), &id));
    EXPECT_FALSE(installer->ReadInfHardwareId(system.dir().File("big.rules"), &id));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(installer->ReadInfHardwareId(system.dir().File("real.rules"), &id));
}

}  // namespace
