// The kernel the conversion starts with: the one measured fastest, whatever its instruction set.
#include "nexlio/passdata/conversion_kernel.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using nexlio::ConversionKernel;

constexpr ConversionKernel kVectorKernels[] = {ConversionKernel::Portable, ConversionKernel::Avx2,
                                               ConversionKernel::Gfni};

// Replaces the clock with scripted times, so the choice can be tested without depending on the
// machine. The minimum of a kernel's rounds counts, not the mean: in the slowed-round case the
// minima are 1.5, 2 and 1.6, so Portable wins, although its mean of 6.5 is the worst of the three.
TEST(ConversionKernelChoice, TheLeastTimeOfEachKernelDecides) {
    struct Case {
        const char* what;
        std::map<ConversionKernel, std::vector<double>> rounds;  // the seconds each round measures
        ConversionKernel chosen;
    };
    using K = ConversionKernel;
    const Case cases[] = {
        {"the 256-bit kernel beats the bit-matrix one",
         {{K::Portable, {3, 3, 3}}, {K::Avx2, {1.9, 1.9, 1.9}}, {K::Gfni, {2, 2, 2}}},
         K::Avx2},
        {"the bit-matrix one wins where it is faster",
         {{K::Portable, {3, 3, 3}}, {K::Avx2, {2, 2, 2}}, {K::Gfni, {1, 1, 1}}},
         K::Gfni},
        {"a round slowed by other work counts for nothing",
         {{K::Portable, {9, 9, 1.5}}, {K::Avx2, {2, 2, 2}}, {K::Gfni, {2, 1.6, 9}}},
         K::Portable},
        {"equal times: the first candidate",
         {{K::Portable, {2, 2, 2}}, {K::Avx2, {2, 2, 2}}, {K::Gfni, {2, 2, 2}}},
         K::Portable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each case: the count of earlier calls picks the round's time, starting from
        // zero for a kernel not yet seen. A fourth call for the same kernel would make `at` throw.
        std::map<ConversionKernel, size_t> calls;
        std::vector<ConversionKernel> order;
        auto secondsOf = [&](ConversionKernel k) {
            order.push_back(k);
            return c.rounds.at(k).at(calls[k]++);
        };
        EXPECT_EQ(nexlio::FastestConversionKernel(kVectorKernels, secondsOf, 3), c.chosen);
        // Every round times each kernel once, in turn, so that a slow moment of the machine falls on all.
        const std::vector<ConversionKernel> expected = {
            K::Portable, K::Avx2, K::Gfni, K::Portable, K::Avx2, K::Gfni, K::Portable, K::Avx2, K::Gfni};
        EXPECT_EQ(order, expected);
    }
    // With no candidates there is nothing to time, and the scalar kernel is the fallback.
    EXPECT_EQ(nexlio::FastestConversionKernel(
                  {}, [](ConversionKernel) { return 1.0; }, 3),
              K::Scalar);
}

// Uses the real measurement, so it can't name the winner; it requires only that the kernel runs on
// this processor, isn't the scalar one and stays the same on a second call.
TEST(ConversionKernelChoice, TheMeasuredKernelRunsHereAndIsTheOneInUse) {
    const ConversionKernel best = nexlio::BestConversionKernel();
    EXPECT_TRUE(nexlio::ConversionKernelRuns(best));
    EXPECT_NE(best, ConversionKernel::Scalar);
    EXPECT_EQ(nexlio::BestConversionKernel(), best);  // measured once
    // The kernel in use is global state, so it is saved before the switch to Scalar and put back
    // for later tests. The check between them is an EXPECT, which doesn't leave the test early and
    // skip the restore.
    const ConversionKernel current = nexlio::CurrentConversionKernel();
    nexlio::SetConversionKernel(ConversionKernel::Scalar);
    EXPECT_EQ(nexlio::CurrentConversionKernel(), ConversionKernel::Scalar);
    nexlio::SetConversionKernel(current);
}

}  // namespace
