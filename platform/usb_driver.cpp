/*
 * Keeps the process-wide tables of backends and open handles. Open picks a backend, has it make
 * the device and files that under a new handle, by which Control, Hold and Close find it again.
 * Requests run under the entry's own lock and not the registry's, so a slow one does not block
 * requests on other handles.
 */
#include "platform/usb_driver.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "platform/usb_devices.h"
#include "platform/usb_libusb.h"

namespace platform::usb {

namespace {

struct OpenDevice {
    std::mutex mutex;                // one request at a time per handle; a close waits for it
    std::shared_ptr<Device> device;  // null once closed; DeviceHolds share it
};

struct Registry {
    // The printer over USB is always there to choose; its settings are read at its first open, and its
    // libusb context is kept from then on.
    Registry() {
        backends["usb"] = [](std::string_view name) {
            // ChosenBackend hands out copies of this lambda, but they share the one static, so the
            // environment is read once and the copies use the same backend.
            static const Backend* usb = new Backend(MakeUsbBackend(UsbSettings::FromEnvironment()));
            return (*usb)(name);
        };
    }

    // Guards the members below; code that needs an entry's mutex lets go of this one first.
    std::mutex mutex;
    std::map<std::string, Backend, std::less<>> backends;
    std::shared_ptr<Backend> installed;  // a ScopedBackend's, before NEXLIO_BOARD
    std::map<Handle, std::shared_ptr<OpenDevice>> open;
    Handle lastHandle = kNoHandle;
    std::set<std::string> reportedNames;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // handles may be closed during static destruction
    return *registry;
}

// The backend of the next open, or null when none is chosen.
std::shared_ptr<Backend> ChosenBackend(Registry& registry) {
    std::lock_guard lock(registry.mutex);
    if (registry.installed) return registry.installed;
    const char* chosen = std::getenv("NEXLIO_BOARD");
    std::string_view name = chosen ? chosen : "";
    // An empty NEXLIO_BOARD counts as unset.
    if (name.empty()) {
        if (!PrinterAttached(kSysfsRoot)) return nullptr;
        name = "usb";
    }
    if (name == "none") return nullptr;
    auto found = registry.backends.find(name);
    // A copy, because Open calls the backend after the lock is released, when RegisterBackend may
    // already be replacing the stored one.
    if (found != registry.backends.end()) return std::make_shared<Backend>(found->second);
    if (registry.reportedNames.insert(std::string(name)).second)
        std::fprintf(stderr, "NEXLIO_BOARD=%s names no board backend; running without a board\n", chosen);
    return nullptr;
}

// The returned share keeps the entry and its mutex alive even if Close erases it from the table
// meanwhile.
std::shared_ptr<OpenDevice> Find(Handle handle) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.open.find(handle);
    return found == registry.open.end() ? nullptr : found->second;
}

}  // namespace

std::string DeviceName(int index) {
    return "EZUSB-" + std::to_string(index);
}

void RegisterBackend(const std::string& name, Backend backend) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.backends[name] = std::move(backend);
}

Handle Open(std::string_view name) {
    Registry& registry = TheRegistry();
    std::shared_ptr<Backend> backend = ChosenBackend(registry);
    // An installed backend may be an empty function, and calling that would throw.
    if (!backend || !*backend) return kNoHandle;
    std::unique_ptr<Device> device = (*backend)(name);
    if (!device) return kNoHandle;
    auto entry = std::make_shared<OpenDevice>();
    entry->device = std::move(device);
    std::lock_guard lock(registry.mutex);
    // Incremented before use, so the first handle is 1 and kNoHandle is not given out.
    Handle handle = ++registry.lastHandle;
    registry.open.emplace(handle, std::move(entry));
    return handle;
}

bool Close(Handle handle) {
    Registry& registry = TheRegistry();
    std::shared_ptr<OpenDevice> entry;
    {
        std::lock_guard lock(registry.mutex);
        auto found = registry.open.find(handle);
        if (found == registry.open.end()) return false;
        entry = std::move(found->second);
        // Erased before the wait for a running request, so new lookups fail at once and, of two
        // closes racing on a handle, only one gets the entry.
        registry.open.erase(found);
    }
    std::lock_guard lock(entry->mutex);
    if (!entry->device) return false;
    entry->device->Close();
    entry->device.reset();
    return true;
}

bool Control(Handle handle, uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out) {
    std::shared_ptr<OpenDevice> entry = Find(handle);
    if (!entry) return false;
    std::lock_guard lock(entry->mutex);
    // A request that found the entry just before a close may get the lock after it; the device is
    // then null and the request fails.
    return entry->device && entry->device->Control(code, in, out);
}

DeviceHold Hold(Handle handle) {
    DeviceHold hold;
    std::shared_ptr<OpenDevice> entry = Find(handle);
    if (!entry) return hold;
    std::lock_guard lock(entry->mutex);
    hold.device_ = entry->device;
    return hold;
}

// Scopes nest by each keeping the backend it displaced, so they must end in the reverse order of
// their start. Devices already open stay with the backend that made them.
ScopedBackend::ScopedBackend(Backend backend) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    previous_ = std::move(registry.installed);
    registry.installed = std::make_shared<Backend>(std::move(backend));
}

ScopedBackend::~ScopedBackend() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.installed = std::move(previous_);
}

}  // namespace platform::usb
