// Pushing one transfer buffer into the driver's window: the card object's copy-and-clear against a plain
// memcpy and memset of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "nexlio/core/usb_card_lib.h"
#include "platform/usb_driver.h"

namespace {

namespace usb = platform::usb;

// A board of kind 1 whose window is always there: what is measured is the host's side alone.
class WindowDevice : public usb::Device {
  public:
    bool Control(uint32_t code, std::span<const uint8_t>, std::span<uint8_t> out) override {
        if (code == usb::kIoctlGetTransferBuffer) {
            auto address = reinterpret_cast<uintptr_t>(window_.data());
            std::memcpy(out.data(), &address, sizeof address);
        } else if (code == usb::kIoctlVendorRequest && out.size() == 2) {
            out[0] = 0;
            out[1] = 1;  // board id: kind 1
        }
        return true;
    }

  private:
    std::vector<uint8_t> window_ = std::vector<uint8_t>(usb::kTransferWindowBytes);
};

void BM_WritePassData(benchmark::State& state) {
    usb::ScopedBackend backend([](std::string_view) { return std::make_unique<WindowDevice>(); });
    nexlio::BoardAccess access;
    nexlio::CUSBCardLib card(access);
    card.OpenDevice();
    std::vector<uint8_t> buffer(usb::kTransferWindowBytes, 0x5A);
    int result = 0;
    for (auto _ : state) {
        card.WritePassData(buffer.data(), buffer.size(), result);
        benchmark::DoNotOptimize(buffer.data());
    }
    if (!result) state.SkipWithError("the window was refused");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_WritePassData);

void BM_MemcpyAndClearBaseline(benchmark::State& state) {
    std::vector<uint8_t> buffer(usb::kTransferWindowBytes, 0x5A);
    std::vector<uint8_t> window(usb::kTransferWindowBytes);
    for (auto _ : state) {
        std::memcpy(window.data(), buffer.data(), buffer.size());
        std::memset(buffer.data(), 0, buffer.size());
        benchmark::DoNotOptimize(window.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_MemcpyAndClearBaseline);

}  // namespace
