#include "nexlio/passdata/conversion_kernel.h"

#include <atomic>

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

std::atomic<ConversionKernel> gChosen{BestConversionKernel()};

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

ConversionKernel BestConversionKernel() {
    static const ConversionKernel best = HasGfni()   ? ConversionKernel::Gfni
                                         : HasAvx2() ? ConversionKernel::Avx2
                                                     : ConversionKernel::Portable;
    return best;
}

ConversionKernel CurrentConversionKernel() {
    return gChosen.load(std::memory_order_relaxed);
}

void SetConversionKernel(ConversionKernel kernel) {
    gChosen.store(ConversionKernelRuns(kernel) ? kernel : BestConversionKernel(), std::memory_order_relaxed);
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
