// One pass of a 3.2 m wide band at 720 dpi (4-fold horizontal sub-sampling: 22677 transfer columns) put
// into transfer columns by the transfer stream and the row packers, for head types 22 to 26 with one-
// and two-bit pixels, reported as bytes of band input per second beside memcpy of the same bytes and
// memset of the pass's transfer columns in the same run. Each case runs with the scalar packer on one
// thread (the reference), and with the vector packer on one and two threads.
//
// The band input of a pass is its nozzle rows of raster lines (90709 pixels of 1 or 2 bits) for every
// channel the head type prints; the pass planes hold the sub-sampled columns of that band.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "nexlio/param/print_param.h"
#include "nexlio/passdata/column_workers.h"
#include "nexlio/passdata/conversion_kernel.h"
#include "nexlio/passdata/pack_settings.h"
#include "nexlio/passdata/trans_column.h"
#include "nexlio/passdata/trans_data.h"

namespace {

constexpr int kLinePixels = 90709;  // 3.2 m at 720 dpi
constexpr int kSubSampling = 4;     // 720 dpi on heads of 180 dpi
constexpr int kTransferBufferBytes = 512 * 1024;

struct HeadCase {
    int type;
    int mask;
    int channels;  // channels the packer carries
    int rows;      // nozzle rows of the band
};

HeadCase Case(int type) {
    switch (type) {
        case 22:
            return {22, 3, 4, 360};
        case 23:
            return {23, 1, 8, 180};
        case 24:
            return {24, 15, 4, 720};
        case 25:
            return {25, 1, 6, 180};
        default:
            return {26, 1, 6, 192};
    }
}

int64_t BandBytes(const HeadCase& h, int colorBits) {
    return int64_t{h.rows} * h.channels * ((int64_t{kLinePixels} * colorBits + 7) / 8);
}

struct Setup {
    std::unique_ptr<nexlio::CTransData> stream;
    std::vector<uint8_t> planes;
    nexlio::PassPlaneTable table;
    std::vector<std::vector<uint8_t>> buffers;
    int dataColumns = 0;
};

std::unique_ptr<Setup> MakeSetup(const HeadCase& h, int colorBits) {
    auto s = std::make_unique<Setup>();
    nexlio::CPrintParam param;
    param.SetParamByIndex(nexlio::K_group_heads_open, h.mask);
    s->stream = std::make_unique<nexlio::CTransData>();
    int block = 0;
    if (!s->stream->InitTransfer(h.type, param, &block)) return nullptr;
    s->stream->SetColumnMode(colorBits);
    int gaps[8] = {};
    // The default job: no density rows (they thin only the new print mode's passes), no column windows.
    if (!s->stream->BeginTransferJob(1, 0, 4, 4, 1, 0, gaps, gaps, gaps, gaps, h.rows, h.rows / 4))
        return nullptr;
    // One transfer column per image column of the pass; with two-bit pixels the stream takes two
    // data columns for each of them.
    const int columns = kLinePixels / kSubSampling;
    s->dataColumns = nexlio::TransferHalvesDataColumns(h.type, colorBits) ? 2 * columns : columns;
    const size_t planeBytes = static_cast<size_t>(columns) * nexlio::CountOpenHeadGroups(h.mask) *
                              nexlio::TransferHeadColumnBytes(h.type, colorBits);
    s->planes.resize(planeBytes * 8);
    std::mt19937 random(7);
    for (auto& b : s->planes) b = static_cast<uint8_t>(random() & random());  // about a quarter of the dots
    for (int c = 0; c < 8; ++c) s->table.plane[c] = s->planes.data() + c * planeBytes;
    s->table.planeBytes = static_cast<int64_t>(planeBytes);
    const size_t passBytes = static_cast<size_t>(columns) * block;
    s->buffers.resize(passBytes / kTransferBufferBytes + 2, std::vector<uint8_t>(kTransferBufferBytes));
    return s;
}

// The engine's walk: leading, data and trailing runs into successive transfer buffers.
void StreamPass(Setup& s) {
    s.stream->BeginTransferPass(1, 0, s.dataColumns, 0, 0);
    int state = 6;
    for (size_t b = 0; state < 9 && b < s.buffers.size(); ++b) {
        uint8_t* buffer = s.buffers[b].data();
        int position = 0;
        while (state < 9) {
            int r = state == 6   ? s.stream->FillLeadingBlank(buffer, kTransferBufferBytes, 0, &position)
                    : state == 7 ? s.stream->FillDataColumns(buffer, kTransferBufferBytes, &s.table,
                                                             s.dataColumns, &position, 0)
                                 : s.stream->FillTrailingBlank(buffer, kTransferBufferBytes, 0, &position);
            if (r == 0) break;
            ++state;
        }
        benchmark::DoNotOptimize(buffer);
    }
}

int64_t PassOutputBytes(const HeadCase& h) {
    return int64_t{kLinePixels / kSubSampling} * nexlio::TransferBlockBytes(h.type);
}

void BM_PassToTransferColumns(benchmark::State& state) {
    const HeadCase h = Case(static_cast<int>(state.range(0)));
    const int colorBits = static_cast<int>(state.range(1));
    const auto kernel = static_cast<nexlio::ConversionKernel>(state.range(2));
    const int threads = static_cast<int>(state.range(3));
    nexlio::ScopedPackSettings settings(nexlio::PackSettings{});
    const nexlio::ConversionKernel previousKernel = nexlio::CurrentConversionKernel();
    const int previousThreads = nexlio::ConversionThreads();
    nexlio::SetConversionKernel(kernel);
    nexlio::SetConversionThreads(threads);
    auto s = MakeSetup(h, colorBits);
    if (!s) {
        state.SkipWithError("set-up refused");
    } else {
        for (auto _ : state) StreamPass(*s);
        state.SetBytesProcessed(state.iterations() * BandBytes(h, colorBits));
        state.counters["band_MB"] = static_cast<double>(BandBytes(h, colorBits)) / 1e6;
        state.counters["out_MB"] = static_cast<double>(PassOutputBytes(h)) / 1e6;
        state.SetLabel(nexlio::ConversionKernelName(nexlio::CurrentConversionKernel()));
    }
    nexlio::SetConversionKernel(previousKernel);
    nexlio::SetConversionThreads(previousThreads);
}

// The packer alone: every column of the pass packed into one transfer column that stays in the cache,
// or (`runs` 1) a run of columns per call as the stream packs them, the columns of one 32 KB part, so
// that the per-column set-up saved shows.
void BM_PackColumns(benchmark::State& state) {
    const HeadCase h = Case(static_cast<int>(state.range(0)));
    const int colorBits = static_cast<int>(state.range(1));
    const auto kernel = static_cast<nexlio::ConversionKernel>(state.range(2));
    const bool runs = state.range(3) != 0;
    auto s = MakeSetup(h, colorBits);
    if (!s) {
        state.SkipWithError("set-up refused");
        return;
    }
    nexlio::PackRequest request;
    request.width = 2 * nexlio::TransferHeadColumnBytes(h.type, colorBits);
    request.groupsMask = h.mask;
    request.headType = h.type;
    const nexlio::RowPacker packer(request);
    const nexlio::ConversionKernel previousKernel = nexlio::CurrentConversionKernel();
    nexlio::SetConversionKernel(kernel);
    const int block = nexlio::TransferBlockBytes(h.type);
    const int perCall = runs ? std::max(1, 32 * 1024 / block) : 1;
    std::vector<uint8_t> column(static_cast<size_t>(perCall) * block);
    const int64_t stride =
        int64_t{nexlio::CountOpenHeadGroups(h.mask)} * nexlio::TransferHeadColumnBytes(h.type, colorBits);
    const int columns = kLinePixels / kSubSampling;
    for (auto _ : state) {
        for (int c = 0; c < columns; c += perCall) {
            if (runs) {
                packer.PackColumns(column.data(), std::min(perCall, columns - c), block, s->table, c * stride,
                                   stride);
            } else {
                packer.Pack(column.data(), s->table, c * stride, nullptr);
            }
            benchmark::DoNotOptimize(column.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t{columns} * block);
    state.SetLabel(nexlio::ConversionKernelName(nexlio::CurrentConversionKernel()));
    nexlio::SetConversionKernel(previousKernel);
}

// The pass's transfer columns written with memset: the bound of a stream that writes each byte once.
void BM_MemsetOutput(benchmark::State& state) {
    const HeadCase h = Case(static_cast<int>(state.range(0)));
    const size_t bytes = static_cast<size_t>(PassOutputBytes(h));
    std::vector<uint8_t> to(bytes);
    for (auto _ : state) {
        std::memset(to.data(), 0, bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_MemcpyBand(benchmark::State& state) {
    const HeadCase h = Case(static_cast<int>(state.range(0)));
    const int colorBits = static_cast<int>(state.range(1));
    const size_t bytes = static_cast<size_t>(BandBytes(h, colorBits));
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

template <typename Each>
void ForEachCase(Each each) {
    for (int type : {22, 23, 24, 25, 26}) {
        for (int bits : {1, 2}) {
            if (type == 26 && bits == 1) continue;  // type 26 takes two-bit pixels only
            each(type, bits);
        }
    }
}

void Cases(benchmark::internal::Benchmark* b) {
    ForEachCase([b](int type, int bits) { b->Args({type, bits}); });
    b->ArgNames({"type", "bits"})->Unit(benchmark::kMillisecond);
}

void StreamCases(benchmark::internal::Benchmark* b) {
    const int64_t scalar = static_cast<int64_t>(nexlio::ConversionKernel::Scalar);
    const int64_t best = static_cast<int64_t>(nexlio::BestConversionKernel());
    ForEachCase([&](int type, int bits) {
        b->Args({type, bits, scalar, 1});
        b->Args({type, bits, best, 1});
        b->Args({type, bits, best, 2});
    });
    b->ArgNames({"type", "bits", "kernel", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_MemcpyBand)->Apply(Cases);
BENCHMARK(BM_MemsetOutput)->Apply(Cases);
BENCHMARK(BM_PassToTransferColumns)->Apply(StreamCases);
BENCHMARK(BM_PackColumns)->Apply([](benchmark::internal::Benchmark* b) {
    ForEachCase([b](int type, int bits) {
        for (auto k : {nexlio::ConversionKernel::Scalar, nexlio::BestConversionKernel()}) {
            b->Args({type, bits, static_cast<int64_t>(k), 0});
        }
        b->Args({type, bits, static_cast<int64_t>(nexlio::BestConversionKernel()), 1});
    });
    b->ArgNames({"type", "bits", "kernel", "runs"})->Unit(benchmark::kMillisecond);
});

}  // namespace
