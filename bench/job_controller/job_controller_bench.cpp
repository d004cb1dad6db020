// A job through the job controller, the engine and the board link, against a board whose carriage takes
// `pass_ms` for every move and that costs nothing else (it keeps no record of the pass data): the time
// per band against the pass time X and the conversion time Y of a band. With the conversion of the next
// band overlapping the printing of this one, a job of n bands takes about n x max(X, Y), not n x (X + Y).
// Y is what a band costs with a carriage that takes no time (pass_ms 0). The process clock runs 100
// times fast so that the engine's own fixed pauses (100 ms after a carriage start, 10 ms after a step)
// cost about a millisecond; the pass time is in real milliseconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "nexlio/core/board_access.h"
#include "nexlio/core/board_link.h"
#include "nexlio/core/pic_print.h"
#include "nexlio/core/raster_file_header.h"
#include "platform/clock.h"
#include "support/bench_data_home.h"
#include "platform/usb_driver.h"

namespace {

using namespace nexlio;

constexpr double kClockFactor = 100.0;
constexpr int kBands = 16;

namespace usb = platform::usb;

// A board of the register kind whose carriage is busy for a fixed time after every start and whose
// position follows the moves (two encoder pulses a step); it takes every window and keeps nothing.
class TimedBoard : public usb::Device {
  public:
    explicit TimedBoard(int64_t moveMs) : moveMs_(moveMs) {}
    bool Control(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out) override {
        if (code == usb::kIoctlGetTransferBuffer) {
            const auto address = reinterpret_cast<uintptr_t>(window_.data());
            std::memcpy(out.data(), &address, sizeof address);
            return true;
        }
        if (code != usb::kIoctlVendorRequest || in.size() < usb::kRequestBlockBytes) return true;
        const bool read = in[0] == 1;
        const int reg = in[6] | (in[7] << 8);
        std::lock_guard lock(mutex_);
        if (in[4] != UsbReqBoardReg) {
            if (read) std::memset(out.data(), 0, out.size());
            return true;
        }
        if (read) {
            std::memset(out.data(), 0, out.size());
            if (out.empty()) return true;
            switch (reg) {
                case BoardRegId:
                    if (out.size() == 2) out[1] = kBoardKindRegisters;
                    break;
                case BoardRegTransferReady:
                    out[0] = 1;
                    break;
                case BoardRegStatus:
                    out[0] = platform::NowMs() < busyUntil_ ? kStatusCarriageBusy : 0;
                    break;
                case BoardRegMotorCtrl:
                    out[0] = motorCtrl_;
                    break;
                case BoardRegOutput:
                    out[0] = output_;
                    break;
                case BoardRegPulseCount:
                    if (out.size() >= 4) StoreLe32(out.data(), static_cast<uint32_t>(position_ * 2));
                    break;
                case BoardRegStepCount:
                    if (out.size() >= 4) StoreLe32(out.data(), static_cast<uint32_t>(position_));
                    break;
                default:
                    break;
            }
            return true;
        }
        if (out.empty()) return true;
        switch (reg) {
            case BoardRegCarriageRun:
                if (out.size() >= 6) {
                    armedSteps_ = int64_t{out[0] | (out[1] << 8)} * kStepsPerBlock + LoadLe32(out.data() + 2);
                    armed_ = true;
                }
                break;
            case BoardRegMotorCtrl:
                motorCtrl_ = out[0];
                if (armed_ && (motorCtrl_ & kMotorCarriageStart) != 0) {
                    armed_ = false;
                    const bool away = (motorCtrl_ & kMotorCarriageDirection) != 0;
                    position_ = std::max<int64_t>(0, position_ + (away ? armedSteps_ : -armedSteps_));
                    position_ = std::min<int64_t>(position_, 1'000'000);
                    busyUntil_ = platform::NowMs() + moveMs_;
                }
                break;
            case BoardRegOutput:
                output_ = out[0];
                break;
            default:
                break;
        }
        return true;
    }

  private:
    const int64_t moveMs_;
    std::mutex mutex_;
    int64_t busyUntil_ = 0;
    int64_t position_ = 0;
    int64_t armedSteps_ = 0;
    bool armed_ = false;
    uint8_t motorCtrl_ = 0;
    uint8_t output_ = 0;
    std::vector<uint8_t> window_ = std::vector<uint8_t>(usb::kTransferWindowBytes);
};

struct Rig {
    explicit Rig(int passMs) {
        CPrintParam param;
        param.SetParamByIndex(K_Printer_type, 23);
        param.SetParamByIndex(K_group_heads_open, 1);
        param.Set_step_to_mulse(4.0f);
        param.Set_VertMotorOneStepLength(10.0f);
        // The first pass's flash without its long pump pause.
        param.SetParamByIndex(K_QJ23_clean_mode, 1);
        param.SetParamByIndex(K_finish_once_flash_times, 0);
        param.SaveConfig();
        moveMs = static_cast<int64_t>(passMs * kClockFactor);
        CPicPrint::Options options;
        options.access = &access;
        options.buffersPerSet = 32;
        print = std::make_unique<CPicPrint>(options);
    }

    bench_support::DataHome home;
    platform::ScaledClock clock{kClockFactor};
    platform::ScopedClock scoped{clock};
    int64_t moveMs = 0;
    usb::ScopedBackend backend{[this](std::string_view) { return std::make_unique<TimedBoard>(moveMs); }};
    BoardAccess access;
    std::unique_ptr<CPicPrint> print;
};

void FillLine(PicLineSlot* slot, int width, int seed) {
    slot->planeCount = 4;
    for (int p = 0; p < 4; ++p) {
        slot->planeLength[p] = width;
        for (int i = 0; i < width / 8; ++i)
            slot->plane[p][i] = static_cast<uint8_t>(seed * 31 + p * 7 + i * 13 + 1);
    }
}

// One job of kBands bands; the time from its first line to the engine done with its last pass.
double RunJob(Rig& rig, int width) {
    CPicPrint& print = *rig.print;
    print.SetColorBits(1);
    print.SetDpiDivisor(1);
    print.SetupResolution(180, 180);
    CPrintParam param;
    PicLineSlot* slot = print.BeginPrintJob(width, param, 0, 0, 0, 0, 0, 0, 0, 0);
    if (!slot) return -1;
    const int lines = print.LineData().TotalSlots() - print.LineData().FillIndex() +
                      (kBands - 1) * print.LineData().Advance();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < lines && slot; ++i) {
        FillLine(slot, width, i);
        slot = print.SendLine();
    }
    while (print.Engine()->PassesExecuted() < print.BandsPosted() || !print.PassDoneSignalled())
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    print.StopPrintJob(1, 0);
    return slot ? seconds : -1;
}

void BM_JobBands(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int passMs = static_cast<int>(state.range(1));
    Rig rig(passMs);
    double total = 0;
    for (auto _ : state) {
        const double seconds = RunJob(rig, width);
        if (seconds < 0) return state.SkipWithError("the job did not run");
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["ms_per_band"] = 1000.0 * total / static_cast<double>(state.iterations()) / kBands;
}
BENCHMARK(BM_JobBands)
    ->ArgNames({"width", "pass_ms"})
    ->ArgsProduct({{2048, 10240}, {0, 2, 10, 40}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
