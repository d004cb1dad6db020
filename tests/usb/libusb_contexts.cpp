// The test program's own libusb_init, which the backend's calls reach before libusb's: it counts, then
// calls libusb's.
#include "usb/libusb_contexts.h"

#include <dlfcn.h>
#include <libusb.h>

#include <atomic>

namespace usb_testing {

namespace {
std::atomic<int> contextsStarted{0};
}  // namespace

int LibusbContextsStarted() {
    return contextsStarted.load();
}

}  // namespace usb_testing

extern "C" int LIBUSB_CALL libusb_init(libusb_context** context) {
    using Init = int (*)(libusb_context**);
    static const auto libusbInit = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "libusb_init"));
    ++usb_testing::contextsStarted;
    return libusbInit ? libusbInit(context) : LIBUSB_ERROR_OTHER;
}
