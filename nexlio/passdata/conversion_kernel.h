// Which kernels the pass conversion (the row-group transpose and the row packer) runs: the scalar code,
// the portable vector code, its form on 256-bit vectors, or the one that uses the processor's bit-matrix
// instructions. All give the same bytes; the scalar code stays as the reference that the others are
// checked against.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace nexlio {

enum class ConversionKernel : uint8_t {
    Scalar,
    Portable,  // 128-bit vectors (SSE2 on x86-64)
    Gfni,      // x86-64 with GFNI: eight-by-eight bit transposes in one instruction
    Avx2,      // x86-64 with AVX2: the portable transpose two strips at a time
};

// Whether this processor runs the kernel.
bool ConversionKernelRuns(ConversionKernel kernel);

// The fastest kernel this processor runs, as measured once, when it is first asked for (a millisecond
// or two; the transfer stream's set-up asks, so a job's first pass does not pay it): which of the
// vector kernels wins depends on the processor, not on their instruction sets.
ConversionKernel BestConversionKernel();

// The candidate whose least time over `rounds` rounds (each timing every candidate once, in turn) is the
// smallest; the first of equals. Scalar when there is no candidate.
ConversionKernel FastestConversionKernel(std::span<const ConversionKernel> candidates,
                                         const std::function<double(ConversionKernel)>& secondsOf,
                                         int rounds);

// The kernel in use: the best one unless a test or benchmark chose another. A kernel the processor
// does not run is replaced by the best one.
ConversionKernel CurrentConversionKernel();
void SetConversionKernel(ConversionKernel kernel);

const char* ConversionKernelName(ConversionKernel kernel);

}  // namespace nexlio
