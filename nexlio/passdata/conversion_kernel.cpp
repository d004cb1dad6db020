#include "nexlio/passdata/conversion_kernel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <new>
#include <vector>

#include "nexlio/passdata/pass_member.h"
#include "nexlio/passdata/row_group_kernels.h"

namespace nexlio {
namespace {

bool HasGfni() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("gfni");
#else
    return false;
#endif
}

bool HasAvx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

constexpr int kMeasureRounds = 5;

// The conversion's commonest work in small: sixteen row groups of eight rows over 4096 columns of
// pixels, the groups' bytes of a column side by side. The kernels differ in how they compute, not in how
// they store (16 bytes a column each), so the columns lie close: the sample stays small and in the cache.
class KernelSample {
  public:
    static constexpr int kGroups = 16;
    static constexpr int kColumns = 4096;
    static constexpr int kColumnBytes = kGroups;
    static constexpr int kRuns = 4;  // transposes a time taken: long enough for the clock

    KernelSample() : source_(kGroups * 8 * kBytes), out_(static_cast<size_t>(kColumns) * kColumnBytes) {
        uint32_t x = 0x9E3779B9u;
        for (uint8_t& b : source_) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b = static_cast<uint8_t>(x);
        }
        shape_.columnBytes = kColumnBytes;
        shape_.columns = kColumns;
        shape_.bytes = kBytes;
        for (int g = 0; g < kGroups; ++g) {
            RowGroupJob& job = jobs_[g];
            for (int r = 0; r < 8; ++r) {
                job.rows.source[r] = source_.data() + (g * 8 + r) * kBytes;
                job.rows.keep[r] = 0xFF;
            }
            job.out = out_.data() + g;
        }
    }

    double Seconds(ConversionKernel kernel) {
        const auto start = std::chrono::steady_clock::now();
        for (int run = 0; run < kRuns; ++run) Run(kernel);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

  private:
    void Run(ConversionKernel kernel) {
        switch (kernel) {
            case ConversionKernel::Gfni:
                TransposeRowGroupsGfni(jobs_, kGroups, shape_, 0, kBytes);
                break;
            case ConversionKernel::Avx2:
                TransposeRowGroupsAvx2(jobs_, kGroups, shape_, 0, kBytes);
                break;
            case ConversionKernel::Portable:
                TransposeRowGroupsPortable(jobs_, kGroups, shape_, 0, kBytes);
                break;
            case ConversionKernel::Scalar:
                for (const RowGroupJob& job : jobs_) TransposeRowGroup(job, shape_, 0, kBytes);
                break;
        }
    }

    static constexpr int kBytes = kColumns / 8;
    std::vector<uint8_t> source_;
    std::vector<uint8_t> out_;
    RowGroupShape shape_;
    RowGroupJob jobs_[kGroups];
};

ConversionKernel MeasureBest() {
    std::vector<ConversionKernel> candidates;
    for (ConversionKernel k : {ConversionKernel::Portable, ConversionKernel::Avx2, ConversionKernel::Gfni})
        if (ConversionKernelRuns(k)) candidates.push_back(k);
    if (candidates.size() == 1) return candidates.front();
    try {
        KernelSample sample;
        auto secondsOf = [&sample](ConversionKernel k) { return sample.Seconds(k); };
        // One round first, untimed: it brings the sample into the cache for every kernel alike.
        for (ConversionKernel k : candidates) secondsOf(k);
        return FastestConversionKernel(candidates, secondsOf, kMeasureRounds);
    } catch (const std::bad_alloc&) {
        return ConversionKernel::Portable;  // no room for the sample: the kernel every processor here runs
    }
}

// The kernel in use, as a ConversionKernel value; -1 until it is first asked for.
std::atomic<int> gChosen{-1};

}  // namespace

bool ConversionKernelRuns(ConversionKernel kernel) {
    switch (kernel) {
        case ConversionKernel::Scalar:
        case ConversionKernel::Portable:
            return true;
        case ConversionKernel::Gfni:
            return HasGfni();
        case ConversionKernel::Avx2:
            return HasAvx2();
    }
    return false;
}

ConversionKernel FastestConversionKernel(std::span<const ConversionKernel> candidates,
                                         const std::function<double(ConversionKernel)>& secondsOf,
                                         int rounds) {
    if (candidates.empty()) return ConversionKernel::Scalar;
    // The least of each: a run slowed by something else on the machine says nothing about the kernel.
    std::vector<double> least(candidates.size(), std::numeric_limits<double>::infinity());
    for (int round = 0; round < std::max(rounds, 1); ++round)
        for (size_t i = 0; i < candidates.size(); ++i)
            least[i] = std::min(least[i], secondsOf(candidates[i]));
    return candidates[static_cast<size_t>(std::min_element(least.begin(), least.end()) - least.begin())];
}

ConversionKernel BestConversionKernel() {
    static const ConversionKernel best = MeasureBest();
    return best;
}

ConversionKernel CurrentConversionKernel() {
    int chosen = gChosen.load(std::memory_order_relaxed);
    if (chosen < 0) {
        int unset = -1;
        gChosen.compare_exchange_strong(unset, static_cast<int>(BestConversionKernel()),
                                        std::memory_order_relaxed);
        chosen = gChosen.load(std::memory_order_relaxed);
    }
    return static_cast<ConversionKernel>(chosen);
}

void SetConversionKernel(ConversionKernel kernel) {
    gChosen.store(static_cast<int>(ConversionKernelRuns(kernel) ? kernel : BestConversionKernel()),
                  std::memory_order_relaxed);
}

const char* ConversionKernelName(ConversionKernel kernel) {
    switch (kernel) {
        case ConversionKernel::Scalar:
            return "scalar";
        case ConversionKernel::Portable:
            return "portable";
        case ConversionKernel::Gfni:
            return "gfni";
        case ConversionKernel::Avx2:
            return "avx2";
    }
    return "unknown";
}

}  // namespace nexlio
