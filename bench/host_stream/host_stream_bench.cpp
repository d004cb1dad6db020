// The host-stream line path of a 3.2 m wide, 720 dpi, four-colour job: lines a second through
// SendALine_TAVRIS (the channel mask, the delay ring, the line split, the band emission with the pass
// built and converted, and the engine printing it) against a simulated board whose motors take no clock time,
// next to a plain copy of the same line bytes. The process clock runs 100 times fast, so the engine's
// own fixed pauses cost about a millisecond a pass. Also the memory the delay ring takes for the largest
// offsets of each head type that has them, at 720 and 1440 dpi.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "boardsim/board.h"
#include "nexlio/api/host_stream.h"
#include "nexlio/api/job_control.h"
#include "nexlio/api/library.h"
#include "nexlio/api/nexlio.h"
#include "nexlio/core/board_access.h"
#include "platform/clock.h"
#include "platform/usb_driver.h"
#include "support/bench_data_home.h"

namespace {

using namespace nexlio;

constexpr int kWidth = 90709;  // 3.2 m at 720 dpi
constexpr int kColors = 4;
constexpr int kRowBytes = (kWidth + 7) / 8;
constexpr int kCarriageBusyReads = 400;

struct Rig {
    Rig() {
        CPrintParam param;
        param.SetParamByIndex(K_Printer_type, 23);
        param.SetParamByIndex(K_group_heads_open, 1);
        param.Set_step_to_mulse(2.0f);
        param.Set_VertMotorOneStepLength(10.0f);
        // A machine of 5.6 m, long enough for the picture at its four steps a pixel.
        param.SetParamByIndex(K_MachineTotalSteps, 40000);
        param.SetParamByIndex(K_QJ23_clean_mode, 1);
        param.SetParamByIndex(K_finish_once_flash_times, 0);
        param.SaveConfig();
        board.SetPassBytesKept(0);
        // The carriage reads busy long enough for a pass's buffers to follow it out, as a real move
        // does: a move done at its first status read strands the buffers and fails the job.
        board.SetMotorBusy(boardsim::Motor::Carriage, kCarriageBusyReads);
        board.SetRecordLimit(64);
        Library::Options options;
        options.picPrint.access = &access;
        library = std::make_unique<Library>(options);
        library->Attach();
    }

    bench_support::DataHome home;
    platform::ScaledClock clock{100.0};
    platform::ScopedClock scoped{clock};
    boardsim::Board board;
    platform::usb::ScopedBackend backend{board.AsBackend()};
    BoardAccess access;
    std::unique_ptr<Library> library;
};

std::vector<uint8_t> InkLine(int seed) {
    std::vector<uint8_t> line(static_cast<size_t>(kColors) * kRowBytes);
    for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(seed * 31 + i * 13) | 0x11;
    return line;
}

void BM_SendALineTavris(benchmark::State& state) {
    Rig rig;
    const int lines = static_cast<int>(state.range(0));
    std::vector<std::vector<uint8_t>> picture;
    for (int i = 0; i < 8; ++i) picture.push_back(InkLine(i));
    int64_t sent = 0;
    for (auto _ : state) {
        if (SetEpsonVsdMode(1) != 1 || SetPrintColor(kColors) != 1 || SetColorBits(1) != 1 ||
            SetPrintDpi(720, 720) != 1 || SetPageSize(kWidth, lines) != 1 || SetSpotColor4Setting(0) != 1 ||
            BeginPrint_TAVRIS(0, 0, 0, 100, 100, 100, 100, 100, 100, 100, 0, 0) != 1)
            return state.SkipWithError("the job did not start");
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < lines; ++i) {
            auto& line = picture[i % picture.size()];
            if (SendALine_TAVRIS(line.data(), static_cast<int>(line.size()), 100) != 1)
                return state.SkipWithError("a line was refused");
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        EndPrint_TAVRIS(1, 1);
        sent += lines;
    }
    state.counters["lines_per_s"] =
        benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(sent * kColors * kRowBytes);
}
BENCHMARK(BM_SendALineTavris)->Arg(400)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The baseline: the same line bytes copied once.
void BM_CopyLineBytes(benchmark::State& state) {
    const auto line = InkLine(1);
    std::vector<uint8_t> target(line.size());
    for (auto _ : state) {
        std::memcpy(target.data(), line.data(), line.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.counters["lines_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_CopyLineBytes);

// The ring of the largest offsets (head type 26 with the UV channels above: 97 row groups) for the
// picture's width at 720 and 1440 dpi, and the widest ring a job may have.
void BM_DelayRingPeak(benchmark::State& state) {
    const int yDpi = static_cast<int>(state.range(0));
    HostStreamJob job;
    job.colors = 8;
    job.width = int64_t{kWidth} * yDpi / 720;
    job.offsets = ComputeChannelOffsets({26, yDpi, 2, 0, 0, 0});
    int64_t bytes = 0;
    int64_t slots = 0;
    for (auto _ : state) {
        HostStream stream;
        if (stream.Start(job) != HostStreamRefusal::None) return state.SkipWithError("ring refused");
        bytes = stream.RingBytes();
        slots = stream.RingSlots();
    }
    state.counters["ring_slots"] = static_cast<double>(slots);
    state.counters["ring_MiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["limit_MiB"] = static_cast<double>(DelayRing::kMaxBytes) / (1 << 20);
}
BENCHMARK(BM_DelayRingPeak)
    ->ArgName("y_dpi")
    ->Arg(720)
    ->Arg(1440)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
