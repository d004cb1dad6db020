// A job through the job controller, the engine and the board link, against a board whose carriage takes
// `pass_ms` for every move and that costs nothing else (it keeps no record of the pass data): the time
// per band against the pass time X and the conversion time Y of a band. With the conversion of the next
// band overlapping the printing of this one, a job of n bands takes about n x max(X, Y), not n x (X + Y).
// Y is what a band costs with a carriage that takes no time (pass_ms 0). The process clock runs 100
// times fast so that the engine's own fixed pauses (100 ms after a carriage start, 10 ms after a step)
// cost about a millisecond; the pass time is in real milliseconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "nexlio/core/board_access.h"
#include "nexlio/core/pic_print.h"
#include "platform/clock.h"
#include "platform/usb_driver.h"
#include "support/bench_data_home.h"
#include "support/timed_job.h"

namespace {

using namespace nexlio;

constexpr double kClockFactor = 100.0;
constexpr int kBands = 16;

namespace usb = platform::usb;

struct Rig {
    explicit Rig(int passMs) {
        bench_support::TimedJobParam().SaveConfig();
        link.moveMs = static_cast<int64_t>(passMs * kClockFactor);
        CPicPrint::Options options;
        options.access = &access;
        options.buffersPerSet = 32;
        print = std::make_unique<CPicPrint>(options);
    }

    bench_support::DataHome home;
    platform::ScaledClock clock{kClockFactor};
    platform::ScopedClock scoped{clock};
    bench_support::TimedBoardLink link;
    usb::ScopedBackend backend{
        [this](std::string_view) { return std::make_unique<bench_support::TimedBoard>(link); }};
    BoardAccess access;
    std::unique_ptr<CPicPrint> print;
};

// One job of kBands bands; the time from its first line to the engine done with its last pass.
double RunJob(Rig& rig, int width) {
    CPicPrint& print = *rig.print;
    PicLineSlot* slot = bench_support::BeginTimedJob(print, width);
    if (!slot) return -1;
    const int lines = bench_support::TimedJobLines(print, kBands);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < lines && slot; ++i) {
        bench_support::FillJobLine(slot, width, i);
        slot = print.SendLine();
    }
    bench_support::WaitJobPrinted(print);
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
