// Whether a job keeps pace with the slower of its two sides: a job of n bands through the job controller
// and the engine, on a board whose carriage takes a set time for every move, against n x max(P, C), where
// P is the time the engine alone takes for one pass of the same buffers (posted one after the other, the
// buffers already converted) and C the pace of the same job when the carriage takes no time (the
// conversion, with the engine's share of it overlapped). The carriage time is set to a fraction of C, so
// the pass is shorter than, as long as and longer than the conversion.
// "ratio" is the job's time, from its first line to its last pass printed, over n x max(P, C), for a job
// that is not the process's first (as most of a host's jobs are): 1.0 is a job paced by its slower side
// alone; what cannot overlap (the first band's double intake and conversion, the last pass, the first
// pass's flash moves) adds a few hundredths. "first_job_ratio" is the same for the process's first job,
// which also pays the first touch of the transfer buffers. "pace_ratio" is the time between two pass
// moves after the first few bands, over max(P, C).
// "held" 0 runs the encoder's settle pauses as sleeps, as they were before they were held, so that one
// run shows both. The process clock runs 100 times fast, so the engine's own fixed pauses (100 ms after a
// carriage start, 10 ms after a feed) cost about a millisecond; the times reported are real.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "nexlio/core/board_access.h"
#include "nexlio/core/pic_print.h"
#include "nexlio/core/trans_data_info.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/usb_driver.h"
#include "support/bench_data_home.h"
#include "support/timed_job.h"

namespace {

using namespace nexlio;
namespace usb = platform::usb;

constexpr double kClockFactor = 100.0;
constexpr int kBands = 48;
// Bands left out of the pace: the first ones, before both sides run in step.
constexpr int kSettleBands = 4;
constexpr int kEnginePasses = 12;

// The process clock; with `holds` off its holds sleep.
class BenchClock : public platform::ScaledClock {
  public:
    explicit BenchClock(bool holds) : ScaledClock(kClockFactor), holds_(holds) {}
    void HoldMs(int64_t ms) override {
        if (holds_) {
            ScaledClock::HoldMs(ms);
        } else {
            SleepMs(ms);
        }
    }

  private:
    const bool holds_;
};

// The clock, the data folder and the timed board that both rigs stand on.
struct Bench {
    Bench(double moveMsReal, bool holds) : clock(holds) {
        link.moveMs = static_cast<int64_t>(moveMsReal * kClockFactor);
        bench_support::TimedJobParam().SaveConfig();
    }
    bench_support::DataHome home;
    BenchClock clock;
    platform::ScopedClock scoped{clock};
    bench_support::TimedBoardLink link;
    usb::ScopedBackend backend{
        [this](std::string_view) { return std::make_unique<bench_support::TimedBoard>(link); }};
    BoardAccess access;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct JobFigures {
    double seconds = -1;      // from the first line to the engine done with the last pass
    double paceSeconds = -1;  // between two pass moves, after the first kSettleBands
    double windowsPerBand = 0;
    double statusReadsPerBand = 0;
    double carriageStartsPerBand = 0;
};

JobFigures RunJob(Bench& bench, CPicPrint& print, int width) {
    PicLineSlot* slot = bench_support::BeginTimedJob(print, width);
    if (!slot) return {};
    const int lines = bench_support::TimedJobLines(print, kBands);
    const int64_t windows = bench.link.windows.load();
    const int64_t reads = bench.link.statusReads.load();
    const int64_t starts = bench.link.carriageStarts.load();
    bench.link.Record(true);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < lines && slot; ++i) {
        bench_support::FillJobLine(slot, width, i);
        slot = print.SendLine();
    }
    bench_support::WaitJobPrinted(print);
    JobFigures figures;
    figures.seconds = SecondsSince(start);
    // The last kBands carriage starts are the pass moves (the first pass's flash moves come before).
    const auto moves = bench.link.Starts();
    bench.link.Record(false);
    if (moves.size() >= static_cast<size_t>(kBands)) {
        const auto first = moves.end() - kBands + kSettleBands;
        figures.paceSeconds = std::chrono::duration<double>(moves.back() - *first).count() /
                              static_cast<double>(kBands - 1 - kSettleBands);
    }
    figures.windowsPerBand = static_cast<double>(bench.link.windows.load() - windows) / kBands;
    figures.statusReadsPerBand = static_cast<double>(bench.link.statusReads.load() - reads) / kBands;
    figures.carriageStartsPerBand = static_cast<double>(bench.link.carriageStarts.load() - starts) / kBands;
    print.StopPrintJob(1, 0);
    if (!slot) figures.seconds = -1;
    return figures;
}

// The first job of a process, then a second one in the same process: the first pays the first touch
// of the transfer buffers its passes fill (calloc'd, a few milliseconds a set), as a host's first job
// after loading the library does.
struct TwoJobs {
    JobFigures first;
    JobFigures later;
};

TwoJobs RunJobs(Bench& bench, int width) {
    CPicPrint::Options options;
    options.access = &bench.access;
    options.buffersPerSet = 32;
    CPicPrint print(options);
    TwoJobs jobs;
    jobs.first = RunJob(bench, print, width);
    if (jobs.first.seconds >= 0) jobs.later = RunJob(bench, print, width);
    return jobs;
}

// P: the real time of one pass of `buffers` converted buffers, the engine alone, passes posted back to
// back on the same board.
double EnginePassSeconds(Bench& bench, int buffers) {
    CPrintParam param = bench_support::TimedJobParam();
    CTransDataInfo engine(bench.access);
    engine.LoadPrintParam(param);
    platform::Event done(platform::EventReset::Manual);
    if (engine.StartTransThread(23, &done, param, 0, 0, 4, 0) != 1) return -1;
    auto wait = [&] {
        done.Wait();
        done.Reset();
    };
    wait();
    engine.PostPaperStep(1, 0);  // the job's first step lies behind the measured passes
    wait();
    std::vector<std::vector<uint8_t>> storage(static_cast<size_t>(std::max(buffers, 1)),
                                              std::vector<uint8_t>(kTransferBufferBytes, 0x5A));
    TransferBufferSet set{};
    for (size_t i = 0; i < storage.size(); ++i) set[i] = storage[i].data();
    std::vector<uint8_t> plane(64);
    PassPlaneTable table;
    table.plane.fill(plane.data());
    int direction = 1;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kEnginePasses; ++i) {
        engine.SetTransferBuffers(set, buffers);
        engine.PostPrintPass(0, 100, direction, 1, &table, 50, 0);
        wait();
        direction = 1 - direction;
    }
    const double seconds = SecondsSince(start) / kEnginePasses;
    engine.StopTransThread();
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Each iteration measures C, P and the job in turn, so that the three see the same load of the machine;
// the counters are the medians of the iterations.
void BM_JobPace(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const double fraction = static_cast<double>(state.range(1)) / 100.0;
    const bool holds = state.range(2) != 0;
    std::vector<double> ratios, firstRatios, paceRatios, passes, conversions, bands;
    JobFigures last;
    for (auto _ : state) {
        // C: the pace of the same job when the carriage takes no time, the engine's share overlapped.
        Bench idle(0.0, holds);
        const JobFigures unpaced = RunJobs(idle, width).later;
        if (unpaced.paceSeconds <= 0) return state.SkipWithError("the job did not run");
        const double conversion = unpaced.paceSeconds;
        const int buffers = static_cast<int>(unpaced.windowsPerBand + 0.5);
        Bench bench(fraction * conversion * 1000.0, holds);
        const double pass = EnginePassSeconds(bench, buffers);
        if (pass < 0) return state.SkipWithError("the engine did not start");
        const TwoJobs jobs = RunJobs(bench, width);
        last = jobs.later;
        if (last.seconds < 0 || last.paceSeconds <= 0) return state.SkipWithError("the job did not run");
        state.SetIterationTime(last.seconds);
        const double slower = std::max(pass, conversion);
        ratios.push_back(last.seconds / (kBands * slower));
        firstRatios.push_back(jobs.first.seconds / (kBands * slower));
        paceRatios.push_back(last.paceSeconds / slower);
        passes.push_back(pass);
        conversions.push_back(conversion);
        bands.push_back(last.seconds / kBands);
    }
    state.counters["ratio"] = Median(ratios);
    state.counters["first_job_ratio"] = Median(firstRatios);
    state.counters["pace_ratio"] = Median(paceRatios);
    state.counters["pass_ms"] = 1000.0 * Median(passes);
    state.counters["conversion_ms"] = 1000.0 * Median(conversions);
    state.counters["band_ms"] = 1000.0 * Median(bands);
    state.counters["status_reads_per_band"] = last.statusReadsPerBand;
    state.counters["carriage_moves_per_band"] = last.carriageStartsPerBand;
}
// Carriage time as a percentage of the conversion time; the encoder's settle pause held (1) or slept (0).
BENCHMARK(BM_JobPace)
    ->ArgNames({"width", "carriage_pct", "held"})
    ->ArgsProduct({{10240}, {25, 50, 100, 200, 400}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
