// The whole conversion of one pass, from a band of line slots to transfer columns: BuildPass and the
// transfer stream into 512 KiB transfer buffers, as the job thread runs it. A 3.2 m wide job at 720 dpi
// with the default parameter record, for head types 22 to 27 (and 7, 10, 14 and 19 at 180 dpi), one- and
// two-bit pixels, each with the record's default head groups (one) and with the groups its packer serves;
// the configurations that the job check refuses are listed as skipped with the reason. Types 22, 23 and
// 25 are also measured with pass-touch masks and ink thinning on ("masks:1"), and in the new print mode,
// whose doubled passes the density rows thin ("masks:2").
//
// 720 dpi on the 180-dpi heads is a horizontal multiplier of 4: every band is printed in four passes, and
// one pass converts one of the four sub-sampled blocks of each line. As the print path does, the builder
// builds only the planes the packer reads. The input of a pass is what it converts: its lines x the
// planes sent x the bytes of its block of a plane line (two bits per pixel in two-bit jobs, "input_MB").
// Its output is the transfer columns it writes ("output_MB"). As in the print-pass engine, whose buffer
// sets hold 120 MB, each pass writes memory that no recent pass wrote: the passes take turns over sets of
// transfer buffers that hold at least that much. Reported against baselines timed in the same run: memcpy
// of the input ("vs_memcpy", the conversion's rate over memcpy's); memset of the output, into the same
// buffers in the same turns ("vs_memset"); and memset of the output bytes into one buffer that stays in
// the cache ("vs_memset_warm"). Counted instead as the whole band (all blocks of all eight planes of every
// line, "band_MB"), against memcpy of that many bytes: "vs_memcpy_band".
//
// Each configuration runs with every conversion kernel this processor runs (0 scalar, 1 portable,
// 2 bit-matrix, 3 portable on 256-bit vectors) on one and on two threads; scalar on one thread is the
// conversion as it was before the vector kernels. BM_BuildPass times the builder alone over the same
// configurations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/bench_data_home.h"
#include "nexlio/param/print_param.h"
#include "nexlio/passdata/column_workers.h"
#include "nexlio/passdata/conversion_kernel.h"
#include "nexlio/passdata/pack_settings.h"
#include "nexlio/passdata/send_data.h"
#include "nexlio/passdata/trans_column.h"
#include "nexlio/passdata/trans_data.h"

namespace {

using namespace nexlio;

constexpr double kWidthInches = 3200 / 25.4;  // 3.2 m
constexpr int kTransferBufferBytes = 512 * 1024;
constexpr int64_t kBufferSetBytes = 120 * 1024 * 1024;  // the engine's buffers per set

// A prepared job with its band and transfer stream.
struct Job {
    CSendData builder;
    CTransData stream;
    int multiplier = 1;   // horizontal multiplier: dpi / 180
    int width = 0;        // line width given to the job: pixels, or pixel bits with two-bit pixels
    int dataColumns = 0;  // pass columns the stream sends: the block's columns and the head shifts
    int bandLines = 0;
    int64_t inputBytes = 0;   // the pass's block of every sent plane of every line of the band
    int64_t outputBytes = 0;  // the transfer columns of a pass
    int64_t bandBytes = 0;    // every line of the band, whole
    std::vector<PicLineSlot> band;
    std::vector<std::unique_ptr<uint8_t[]>> lines;
    std::vector<std::vector<uint8_t>> buffers;  // the pass's buffers, set after set
    int buffersPerPass = 0;
    int bufferSets = 0;
    std::string refusal;      // empty when the job was set up
    double buildSeconds = 0;  // of the passes converted so far
};

// With `masks` 1, the job prints as an operator who hides the pass seams would set it: pass-touch masks
// over 16 overlap rows, 64 dots wide, and ink thinning on every channel. With `masks` 2 it prints in the
// new print mode, its passes thinned by the density rows.
std::unique_ptr<Job> MakeJob(int type, int groups, int bits, int dpi, int mode) {
    static bench_support::DataHome home;
    auto job = std::make_unique<Job>();
    const bool masks = mode == 1;
    const bool newMode = mode == 2;
    CPrintParam param;  // the defaults: 4 passes, no pass-touch masks, new print mode off
    param.SetParamByIndex(K_Printer_type, type);
    param.SetParamByIndex(K_group_heads_open, groups);
    param.SetParamByIndex(K_IsUseNewPrintModePrint, newMode ? 1 : 0);
    if (masks) {
        param.SetParamByIndex(K_is_clear_pass_touch, 1);
        param.SetParamByIndex(K_clear_pass_touch, 16);
        param.SetParamByIndex(K_clear_pass_touch_height, 8);
        param.SetParamByIndex(K_clear_pass_touch_width, 64);
    }
    // The job set-up's pack settings: dpi mode 2 above 180 dpi, shift and blank columns from the record.
    SetPackDpiMode(dpi == 180 ? 0 : 2);
    SetPackShift(std::max(0, param.Get_ink_mode_select() - 25));
    SetPackBlankColumns(param.Get_color_select_kcmylclm() == 0 ? 1 : 0);
    CSendData& b = job->builder;
    b.SetBitsPerPixel(bits);
    job->multiplier = dpi / 180;
    job->width = static_cast<int>(kWidthInches * dpi) / job->multiplier * job->multiplier * bits;
    if (!b.PrepareJob(param, job->width, 1, 0, 0, 0, job->multiplier)) {
        job->refusal = std::string("job check: ") + PassJobRefusalText(b.LastRefusal());
        return job;
    }
    if (masks) {
        for (int c = 0; c < 8; ++c) {
            b.jobSettings.inkThinCount[c] = 4;
            b.jobSettings.inkThinMask[c] = {0xEE, 0x77, 0xBB, 0xDD, 0xEE, 0x77, 0xBB, 0xDD};
        }
    }
    // The band: interleave x pass rows distinct lines of random dots (about a quarter set) in all eight
    // planes, and the overlap rows behind them.
    job->bandLines = b.interleave * b.passRows;
    const int storeLines = job->bandLines + b.interleave * b.overlapRows;
    b.SetBandLines(job->bandLines, storeLines);
    std::mt19937 random(static_cast<uint32_t>(type));
    job->band.resize(static_cast<size_t>(storeLines));
    for (int l = 0; l < storeLines; ++l) {
        job->lines.emplace_back(new uint8_t[static_cast<size_t>(8 * b.lineBytes)]);
        uint8_t* bytes = job->lines.back().get();
        for (int64_t i = 0; i < 8 * b.lineBytes; ++i) bytes[i] = static_cast<uint8_t>(random() & random());
        PicLineSlot& slot = job->band[static_cast<size_t>(l)];
        slot.planeCount = 8;
        for (int c = 0; c < 8; ++c) slot.plane[c] = bytes + c * b.lineBytes;
    }
    const int blockColumns = job->width / job->multiplier;
    job->bandBytes = int64_t{job->bandLines} * 8 * b.lineBytes;
    job->dataColumns = blockColumns + b.GetExtraPassColumns();

    int blockBytes = 0;
    if (!job->stream.InitTransfer(type, param, &blockBytes)) {
        job->refusal = "transfer stream: no transfer column";
        return job;
    }
    job->stream.SetColumnMode(bits);
    int gaps[8] = {};
    // The job controller's values: density rows only in the new print mode, one window per pass of a
    // band, rows and row unit from the band.
    if (!job->stream.BeginTransferJob(newMode ? 0 : 1, newMode ? 1 : 0, job->multiplier, job->multiplier, 1, 0,
                                      gaps, gaps, gaps, gaps, job->bandLines, job->bandLines / b.passNum)) {
        job->refusal = std::string("transfer job: ") + PackRefusalText(job->stream.packRefusal());
        return job;
    }
    const int transferColumns =
        TransferHalvesDataColumns(type, bits) ? job->dataColumns / 2 : job->dataColumns;
    const int64_t passBytes = int64_t{transferColumns} * blockBytes;
    job->outputBytes = passBytes;
    b.planesRead = job->stream.PlanesRead();
    job->inputBytes = int64_t{job->bandLines} * std::popcount(b.planesRead) * ((blockColumns + 7) / 8);
    job->buffersPerPass = static_cast<int>(passBytes / kTransferBufferBytes + 1);
    job->bufferSets = static_cast<int>(
        std::max<int64_t>(1, (kBufferSetBytes + passBytes - 1) / std::max<int64_t>(passBytes, 1)));
    job->buffers.resize(static_cast<size_t>(job->buffersPerPass) * job->bufferSets,
                        std::vector<uint8_t>(kTransferBufferBytes));
    return job;
}

// One pass: built in the direction it comes in (they alternate), then streamed buffer by buffer as the
// print-pass engine fills them (states 6, 7 and 8).
void ConvertPass(Job& job, int pass) {
    CSendData& b = job.builder;
    SetPackReverse((b.passFlags & CSendData::kDirectionBit) ? 1 : 0);
    const bool forward = !b.NextPassIsReverse();
    const auto start = std::chrono::steady_clock::now();
    const PassPlaneTable* table = b.BuildPass(job.band.data(), job.width, pass % job.multiplier, 0, 0);
    job.buildSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    job.stream.BeginTransferPass(forward ? 1 : 0, 0, job.dataColumns, 0, pass);
    int state = 6;
    const size_t first = static_cast<size_t>(pass % job.bufferSets) * job.buffersPerPass;
    for (size_t k = first; state < 9 && k < first + job.buffersPerPass; ++k) {
        uint8_t* buffer = job.buffers[k].data();
        int position = 0;
        while (state < 9) {
            const int done =
                state == 6   ? job.stream.FillLeadingBlank(buffer, kTransferBufferBytes, 0, &position)
                : state == 7 ? job.stream.FillDataColumns(buffer, kTransferBufferBytes, table,
                                                          job.dataColumns, &position, pass)
                             : job.stream.FillTrailingBlank(buffer, kTransferBufferBytes, 0, &position);
            if (!done) break;
            ++state;
        }
        benchmark::DoNotOptimize(buffer);
    }
}

// Seconds per memcpy (or memset) of `bytes`, the best of a few runs of `count` copies.
double MemcpySeconds(int64_t bytes, int64_t count, bool set = false) {
    std::vector<uint8_t> from(static_cast<size_t>(bytes), 0x5A), to(static_cast<size_t>(bytes));
    std::memcpy(to.data(), from.data(), from.size());
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < count; ++i) {
            if (set) {
                std::memset(to.data(), static_cast<int>(i), to.size());
            } else {
                std::memcpy(to.data(), from.data(), from.size());
            }
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / static_cast<double>(count));
    }
    return best;
}

// Seconds per memset of a pass's output into its transfer buffers, the passes taking the same turns over
// the buffer sets as the conversion; the best of a few runs of `count` passes.
double MemsetPassSeconds(Job& job, int64_t count) {
    double best = 1e30;
    int pass = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < count; ++i, ++pass) {
            const size_t first = static_cast<size_t>(pass % job.bufferSets) * job.buffersPerPass;
            int64_t left = job.outputBytes;
            for (size_t k = first; left > 0; ++k, left -= kTransferBufferBytes) {
                std::memset(job.buffers[k].data(), static_cast<int>(i),
                            static_cast<size_t>(std::min<int64_t>(left, kTransferBufferBytes)));
            }
            benchmark::ClobberMemory();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / static_cast<double>(count));
    }
    return best;
}

// A benchmark's job with its arguments: the kernel and threads are set for the benchmark's lifetime.
class BenchJob {
  public:
    explicit BenchJob(benchmark::State& state)
        : restore_(CurrentPackSettings()), kernel_(CurrentConversionKernel()), threads_(ConversionThreads()) {
        const int type = static_cast<int>(state.range(0));
        const int groups = static_cast<int>(state.range(1));
        const int bits = static_cast<int>(state.range(2));
        const int dpi = static_cast<int>(state.range(3));
        const auto kernel = static_cast<ConversionKernel>(state.range(4));
        const int threads = static_cast<int>(state.range(5));
        const int masks = static_cast<int>(state.range(6));
        SetConversionKernel(kernel);
        SetConversionThreads(threads);
        state.SetLabel(std::string(ConversionKernelName(kernel)) + ", " + std::to_string(threads) +
                       " thread" + (threads > 1 ? "s" : ""));
        job = MakeJob(type, groups, bits, dpi, masks);
        if (!job->refusal.empty()) state.SkipWithError(("refused, " + job->refusal).c_str());
    }
    ~BenchJob() {
        SetConversionKernel(kernel_);
        SetConversionThreads(threads_);
    }
    BenchJob(const BenchJob&) = delete;
    BenchJob& operator=(const BenchJob&) = delete;
    bool Refused() const { return !job->refusal.empty(); }

    std::unique_ptr<Job> job;

  private:
    ScopedPackSettings restore_;
    ConversionKernel kernel_;
    int threads_;
};

void BM_ConvertPass(benchmark::State& state) {
    BenchJob bench(state);
    if (bench.Refused()) return;
    std::unique_ptr<Job>& job = bench.job;
    // First touch of the transfer buffers and of the pass buffer, whose pages the system zero-fills when
    // each direction and phase first writes its planes: a job pays that once, not every pass.
    int pass = 0;
    for (; pass < 2 * job->multiplier; ++pass) ConvertPass(*job, pass);
    job->buildSeconds = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) ConvertPass(*job, pass++);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const int64_t bytes = job->inputBytes;
    state.SetBytesProcessed(state.iterations() * bytes);
    const double perPass = took.count() / static_cast<double>(state.iterations());
    const double memcpyPerPass = MemcpySeconds(bytes, std::max<int64_t>(state.iterations(), 5));
    state.counters["input_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["memcpy_GBps"] = static_cast<double>(bytes) / memcpyPerPass / 1e9;
    state.counters["vs_memcpy"] = memcpyPerPass / perPass;
    state.counters["planes_MB"] =
        static_cast<double>(std::popcount(job->builder.planesRead) * job->builder.planeBytes) / 1e6;
    state.counters["output_MB"] = static_cast<double>(job->outputBytes) / 1e6;
    state.counters["vs_memset"] = MemsetPassSeconds(*job, std::max<int64_t>(state.iterations(), 5)) / perPass;
    state.counters["vs_memset_warm"] =
        MemcpySeconds(job->outputBytes, std::max<int64_t>(state.iterations(), 5), true) / perPass;
    state.counters["band_MB"] = static_cast<double>(job->bandBytes) / 1e6;
    state.counters["vs_memcpy_band"] =
        MemcpySeconds(job->bandBytes, std::max<int64_t>(state.iterations(), 5)) / perPass;
    // Where the time goes: the share of BuildPass; the rest is the stream (packing and copying).
    state.counters["build_share"] = job->buildSeconds / took.count();
}

// BuildPass alone, the passes in the directions they come in: the planes of the pass's sent channels,
// against memset of those planes in the same run ("vs_memset_planes").
void BM_BuildPass(benchmark::State& state) {
    BenchJob bench(state);
    if (bench.Refused()) return;
    std::unique_ptr<Job>& job = bench.job;
    CSendData& b = job->builder;
    int pass = 0;
    // First touch of the planes of each direction and phase, as in BM_ConvertPass.
    for (; pass < 2 * job->multiplier; ++pass)
        benchmark::DoNotOptimize(b.BuildPass(job->band.data(), job->width, pass % job->multiplier, 0, 0));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.BuildPass(job->band.data(), job->width, pass++ % job->multiplier, 0, 0));
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double perPass = took.count() / static_cast<double>(state.iterations());
    const int64_t planes = int64_t{std::popcount(b.planesRead)} * b.planeBytes;
    state.SetBytesProcessed(state.iterations() * job->inputBytes);
    state.counters["planes_MB"] = static_cast<double>(planes) / 1e6;
    state.counters["vs_memset_planes"] =
        MemcpySeconds(planes, std::max<int64_t>(state.iterations(), 5), true) / perPass;
    state.counters["vs_memcpy"] =
        MemcpySeconds(job->inputBytes, std::max<int64_t>(state.iterations(), 5)) / perPass;
}

// At 720 dpi, the record's default head groups (1) for every type, and the groups the packer serves
// where they differ: a staggered pair for 22 and 27, two pairs for 24. Type 24 is also measured at 180
// dpi, where each pass builds the whole line.
void Configs(benchmark::internal::Benchmark* b) {
    auto add = [b](int type, int groups, int bits, int dpi, int masks = 0) {
        for (ConversionKernel kernel : {ConversionKernel::Scalar, ConversionKernel::Portable,
                                        ConversionKernel::Avx2, ConversionKernel::Gfni}) {
            if (!ConversionKernelRuns(kernel)) continue;
            for (int threads : {1, 2}) {
                b->Args({type, groups, bits, dpi, static_cast<int>(kernel), threads, masks});
            }
        }
    };
    for (int type = 22; type <= 27; ++type) {
        const int served = type == 24 ? 15 : (type == 22 || type == 27) ? 3 : 1;
        for (int groups : {1, served}) {
            for (int bits : {1, 2}) add(type, groups, bits, 720);
            if (served == 1) break;
        }
    }
    for (int bits : {1, 2}) add(24, 15, bits, 180);
    // Pass-touch masks and ink thinning on ("masks:1"), and the new print mode ("masks:2"), for the types
    // that print at 720 dpi.
    for (int mode : {1, 2}) {
        for (int type : {22, 23, 25}) {
            for (int bits : {1, 2}) add(type, type == 22 ? 3 : 1, bits, 720, mode);
        }
    }
    // Staggered head pairs (7, 10), two pairs (14) and four 48-byte heads (19): their builders write
    // every column of the line, so they are measured at 180 dpi, with all the groups they serve.
    for (int type : {7, 10, 14, 19}) {
        const int groups = type == 7 || type == 10 ? 3 : 15;
        for (int bits : {1, 2}) add(type, groups, bits, 180);
    }
    b->ArgNames({"type", "groups", "bits", "dpi", "kernel", "threads", "masks"})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

BENCHMARK(BM_ConvertPass)->Apply(Configs);
BENCHMARK(BM_BuildPass)->Apply(Configs);

}  // namespace
