// The print-pass engine against a board that takes no time (it answers every request at once, its
// motors are never busy and its window is always free): how soon a posted command is done, and how many
// passes of transfer buffers go through a second, next to a plain copy and clear of the same bytes. The
// process clock runs 100000 times fast, so the engine's own fixed pauses (100 ms after a carriage start,
// 10 ms after a paper step, 1 ms between encoder reads) cost only the shortest real sleep here; on the
// real clock a print pass takes at least its 100 ms pause plus the carriage's travel.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "nexlio/core/trans_data_info.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/usb_driver.h"

namespace {

using namespace nexlio;
namespace usb = platform::usb;

// When the board got the first request after it was armed.
struct Probe {
    std::atomic<bool> armed{false};
    std::atomic<int64_t> firstRequestNs{0};
    static int64_t Now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// A board of the register kind that reads idle, ready and at position 0, and takes every window.
class InstantBoard : public usb::Device {
  public:
    explicit InstantBoard(std::shared_ptr<Probe> probe) : probe_(std::move(probe)) {}
    bool Control(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out) override {
        if (probe_->armed.exchange(false)) probe_->firstRequestNs = Probe::Now();
        if (code == usb::kIoctlGetTransferBuffer) {
            auto address = reinterpret_cast<uintptr_t>(window_.data());
            std::memcpy(out.data(), &address, sizeof address);
        } else if (code == usb::kIoctlVendorRequest && in.size() >= 8 && in[0] == 1) {
            std::memset(out.data(), 0, out.size());
            const int reg = in[6] | (in[7] << 8);
            if (reg == BoardRegId && out.size() == 2) out[1] = kBoardKindRegisters;
            if (reg == BoardRegTransferReady && !out.empty()) out[0] = 1;
        }
        return true;
    }

  private:
    std::shared_ptr<Probe> probe_;
    std::vector<uint8_t> window_ = std::vector<uint8_t>(usb::kTransferWindowBytes);
};

class Rig {
  public:
    Rig() {
        param_.Set_step_to_mulse(4.0f);
        param_.SetParamByIndex(K_Printer_type, 23);
        param_.SetParamByIndex(K_group_heads_open, 1);
        engine_.LoadPrintParam(param_);
        started_ = engine_.StartTransThread(23, &done_, param_, 0, 0, 4, 0) == 1;
        Wait();
        // The job's first step (flashing, moves) lies behind the measured commands.
        engine_.PostPaperStep(1, 0);
        Wait();
    }
    ~Rig() { engine_.StopTransThread(); }

    bool started() const { return started_; }
    Probe& probe() { return *probe_; }
    CTransDataInfo& engine() { return engine_; }
    void Wait() {
        done_.Wait();
        done_.Reset();
    }

  private:
    platform::ScaledClock clock_{100000.0};
    platform::ScopedClock scoped_{clock_};
    std::shared_ptr<Probe> probe_ = std::make_shared<Probe>();
    usb::ScopedBackend backend_{
        [probe = probe_](std::string_view) { return std::make_unique<InstantBoard>(probe); }};
    BoardAccess access_;
    CPrintParam param_;
    CTransDataInfo engine_{access_};
    platform::Event done_{platform::EventReset::Manual};
    bool started_ = false;
};

// From a post to the worker's first board request: how soon an idle worker takes a command.
void BM_PostToExecute(benchmark::State& state) {
    Rig rig;
    if (!rig.started()) return state.SkipWithError("the engine did not start");
    for (auto _ : state) {
        rig.probe().armed = true;
        const int64_t posted = Probe::Now();
        rig.engine().PostPaperStep(1, 0);
        rig.Wait();
        state.SetIterationTime(static_cast<double>(rig.probe().firstRequestNs.load() - posted) * 1e-9);
    }
}
BENCHMARK(BM_PostToExecute)->UseManualTime();

// A paper step of no feed: the worker wakes, checks the carriage, pauses its 10 ms and signals.
void BM_PostToDone(benchmark::State& state) {
    Rig rig;
    if (!rig.started()) return state.SkipWithError("the engine did not start");
    for (auto _ : state) {
        rig.engine().PostPaperStep(1, 0);
        rig.Wait();
    }
}
BENCHMARK(BM_PostToDone)->UseRealTime();

constexpr int kBuffersPerPass = 8;

void BM_PrintPasses(benchmark::State& state) {
    Rig rig;
    if (!rig.started()) return state.SkipWithError("the engine did not start");
    std::vector<std::vector<uint8_t>> storage(kBuffersPerPass,
                                              std::vector<uint8_t>(kTransferBufferBytes, 0x5A));
    TransferBufferSet set{};
    for (int i = 0; i < kBuffersPerPass; ++i) set[i] = storage[i].data();
    std::vector<uint8_t> plane(64);
    PassPlaneTable table;
    table.plane.fill(plane.data());
    // Out and back, short of the encoder correction's tolerance: the board's encoder stays at 0.
    int direction = 1;
    for (auto _ : state) {
        rig.engine().SetTransferBuffers(set, kBuffersPerPass);
        rig.engine().PostPrintPass(0, 100, direction, 1, &table, 50, 0);
        rig.Wait();
        direction = 1 - direction;
    }
    state.SetItemsProcessed(state.iterations());  // passes
    state.SetBytesProcessed(state.iterations() * kBuffersPerPass *
                            static_cast<int64_t>(kTransferBufferBytes));
}
BENCHMARK(BM_PrintPasses)->UseRealTime();

void BM_CopyAndClearBaseline(benchmark::State& state) {
    std::vector<uint8_t> buffer(kTransferBufferBytes, 0x5A);
    std::vector<uint8_t> window(kTransferBufferBytes);
    for (auto _ : state) {
        for (int i = 0; i < kBuffersPerPass; ++i) {
            std::memcpy(window.data(), buffer.data(), buffer.size());
            std::memset(buffer.data(), 0, buffer.size());
            benchmark::DoNotOptimize(window.data());
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kBuffersPerPass *
                            static_cast<int64_t>(kTransferBufferBytes));
}
BENCHMARK(BM_CopyAndClearBaseline);

}  // namespace
