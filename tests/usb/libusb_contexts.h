// How many libusb contexts the program has started: the test program stands in front of libusb_init.
#pragma once

namespace usb_testing {

int LibusbContextsStarted();

}  // namespace usb_testing
