/*
 * Keeps the udev rule's text in the program and lists it as a file to unpack.
 */
#include "drvsetup/driver_files.h"

namespace drvsetup {

namespace {

// The match keys stay on one line, because ReadInfHardwareId needs vendor and product together.
constexpr std::string_view kRule =
    "# Tavris printer: the controller board on USB (vendor 0523, product 1002).\n"
    "# The device node is for root and, through an access list, for the user logged in at the seat.\n"
    "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"0523\", "
    "ATTR{idProduct}==\"1002\", MODE=\"0660\", TAG+=\"uaccess\"\n";

constexpr DriverFile kFiles[] = {{kRuleFileName, kRule}};

}  // namespace

std::span<const DriverFile> DriverFiles() {
    return kFiles;
}

}  // namespace drvsetup
