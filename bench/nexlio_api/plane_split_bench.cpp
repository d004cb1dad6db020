// The split of one raster line into the line store's planes: the eight channel rows of a 3.2 m wide line
// at 720 dpi (90752 pixels) through the plane factor's tables, reported as bytes of line per second beside
// memcpy of the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "nexlio/api/plane_split.h"

namespace {

constexpr int64_t kRowBytes = 90752 / 8;
constexpr int kChannels = 8;

std::vector<uint8_t> RandomRows() {
    std::vector<uint8_t> rows(kRowBytes * kChannels);
    std::mt19937 random(3);
    for (auto& b : rows) b = static_cast<uint8_t>(random());
    return rows;
}

void BM_Memcpy(benchmark::State& state) {
    const auto rows = RandomRows();
    std::vector<uint8_t> out(rows.size());
    for (auto _ : state) {
        for (int c = 0; c < kChannels; ++c) std::memcpy(&out[c * kRowBytes], &rows[c * kRowBytes], kRowBytes);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

void BM_Split(benchmark::State& state) {
    const int planes = static_cast<int>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    nexlio::PlaneSplitTables tables;
    if (!tables.Build(planes, kind)) {
        state.SkipWithError("no tables");
        return;
    }
    const auto rows = RandomRows();
    std::vector<uint8_t> out(rows.size());
    for (auto _ : state) {
        for (int c = 0; c < kChannels; ++c)
            tables.Split(&rows[c * kRowBytes], kRowBytes, &out[c * kRowBytes]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Split)->ArgNames({"planes", "bits"})->ArgsProduct({{1, 2, 4, 8}, {1, 2}});

}  // namespace
