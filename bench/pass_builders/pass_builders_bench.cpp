// BuildPass of head types 22 to 27, forward and reverse, on a band 3.2 m wide at 720 dpi (sub-sampling
// 4) of random lines with the pass-touch masks on, beside memcpy of the same bytes (the eight planes of one
// direction).
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/bench_data_home.h"
#include "nexlio/param/print_param.h"
#include "nexlio/passdata/send_data.h"

namespace {

using namespace nexlio;

constexpr int kWidth = 90708;  // 3.2 m at 720 dpi
constexpr int kSubSampling = 4;

// A prepared job and a band of distinct random lines for one head type.
struct Setup {
    CSendData job;
    std::vector<PicLineSlot> band;
    std::unique_ptr<uint8_t[]> planes;
    bool ready = false;
};

Setup& JobFor(int type) {
    static bench_support::DataHome home;
    static std::map<int, std::unique_ptr<Setup>> setups;
    std::unique_ptr<Setup>& setup = setups[type];
    if (setup) return *setup;
    setup = std::make_unique<Setup>();
    CPrintParam param;
    param.SetParamByIndex(K_Printer_type, type);
    // The groups that the type's packer sends: a staggered pair for 22 and 27, two pairs for 24.
    param.SetParamByIndex(K_group_heads_open, type == 24 ? 15 : (type == 22 || type == 27) ? 3 : 1);
    param.SetParamByIndex(K_pass_num, 4);
    param.SetParamByIndex(K_is_clear_pass_touch, 1);  // overlap rows thinned by the masks
    CSendData& job = setup->job;
    // Type 26's packer takes two-bit pixels only. The passes are only built, so the job check does not
    // ask what the stream would send (type 27's blank columns, type 24's columns at sub-sampling 4).
    job.SetBitsPerPixel(type == 26 ? 2 : 1);
    job.packingCheck = false;
    if (!job.PrepareJob(param, kWidth, 1, 0, 0, 0, kSubSampling)) return *setup;
    const int lines = 8 * job.columnBytes * 2 + job.overlapRows;
    const int64_t lineBytes = (int64_t{kWidth} + 31) / 32 * 4;
    setup->band.resize(static_cast<size_t>(lines));
    setup->planes.reset(new uint8_t[static_cast<size_t>(lines * 8 * lineBytes)]);
    std::mt19937 rng(type);
    for (int64_t i = 0; i < lines * 8 * lineBytes; ++i)
        setup->planes[static_cast<size_t>(i)] = uint8_t(rng());
    for (int l = 0; l < lines; ++l) {
        PicLineSlot& slot = setup->band[static_cast<size_t>(l)];
        slot.planeCount = 8;
        for (int c = 0; c < 8; ++c) slot.plane[c] = setup->planes.get() + (int64_t{l} * 8 + c) * lineBytes;
    }
    job.SetBandLines(lines - job.overlapRows, lines);
    setup->ready = true;
    return *setup;
}

void BM_BuildPass(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const bool reverse = state.range(1) != 0;
    Setup& setup = JobFor(type);
    if (!setup.ready) {
        state.SkipWithError("job refused");
        return;
    }
    CSendData& job = setup.job;
    for (auto _ : state) {
        if (job.NextPassIsReverse() != reverse) job.ToggleDirection();
        const PassPlaneTable* table = job.BuildPass(setup.band.data(), kWidth, 1, 0, 0);
        benchmark::DoNotOptimize(table);
    }
    state.SetBytesProcessed(state.iterations() * 8 * job.planeBytes);
    state.counters["plane_MB"] = double(8 * job.planeBytes) / 1e6;
}

void BM_MemcpySameBytes(benchmark::State& state) {
    Setup& setup = JobFor(static_cast<int>(state.range(0)));
    if (!setup.ready) {
        state.SkipWithError("job refused");
        return;
    }
    const size_t bytes = static_cast<size_t>(8 * setup.job.planeBytes);
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void Types(benchmark::internal::Benchmark* b) {
    for (int type = 22; type <= 27; ++type) {
        b->Args({type, 0});
        b->Args({type, 1});
    }
}

BENCHMARK(BM_BuildPass)->Apply(Types)->ArgNames({"type", "reverse"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->DenseRange(22, 27)->ArgName("type")->Unit(benchmark::kMillisecond);

}  // namespace
