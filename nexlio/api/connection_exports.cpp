// The exports of the device connection and of the host's message callback. Each works on the attached
// library instance and lets no exception out.
#include "nexlio/api/connection.h"
#include "nexlio/api/export_call.h"
#include "nexlio/api/host_messages.h"
#include "nexlio/api/nexlio.h"

extern "C" {

NEXLIO_API int AdjustUsbDeviceIn(void) {
    // Polled every few hundred milliseconds: its 0 is a state, not a refusal, and is not reported.
    return nexlio::CallExport(0, [](nexlio::Library& l) { return l.connection().AdjustUsbDeviceIn(); });
}

NEXLIO_API int SetLibraryMessageCallback(NexlioMessageCallback callback, void* context) {
    try {
        nexlio::InstallHostMessageCallback(callback, context);
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
