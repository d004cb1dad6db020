// The row packer's vector kernels against the scalar one, byte for byte, over every configuration the
// job check accepts, and the matrix kernel alone against a dot-by-dot model on walks no layout makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "conversion_test_support.h"
#include "nexlio/param/print_param.h"
#include "nexlio/passdata/conversion_kernel.h"
#include "nexlio/passdata/pass_row_pack.h"
#include "nexlio/passdata/pass_row_pack_matrix.h"
#include "nexlio/passdata/trans_column.h"
#include "pack_test_support.h"

namespace {

using nexlio::ConversionKernel;
using nexlio::PackRequest;
using nexlio::PackStatus;
using nexlio::RowPacker;
using pack_test::TestPlanes;

using conversion_test::ScopedKernel;

std::vector<ConversionKernel> FastKernels() {
    std::vector<ConversionKernel> kernels;
    for (ConversionKernel k : {ConversionKernel::Portable, ConversionKernel::Avx2, ConversionKernel::Gfni}) {
        if (nexlio::ConversionKernelRuns(k)) kernels.push_back(k);
    }
    return kernels;
}

// The column as a kernel packs it over a guard-filled block (so that words left alone show).
std::vector<uint8_t> PackWith(ConversionKernel kernel, const RowPacker& packer, const TestPlanes& p,
                              int64_t offset, const uint8_t* densityRow, int block) {
    ScopedKernel scoped(kernel);
    std::vector<uint8_t> column(block + pack_test::kGuardBytes, pack_test::kGuard);
    packer.Pack(column.data(), p.table, offset, densityRow);
    return column;
}

// What a packer does to a column: settings that change none of it need not be packed again.
std::string PackerKey(const RowPacker& packer) {
    std::string key(1, static_cast<char>(packer.channelsRead()));
    key += std::to_string(packer.interleavedHighStart()) + "|";
    for (int i = 0; i < packer.runCount(); ++i) {
        const RowPacker::Run& run = packer.run(i);
        key += std::to_string(run.wordStart) + "," + std::to_string(run.fullBytes) + "," +
               std::to_string(run.tailWords) + "," + std::to_string(run.constantDot3) + "," +
               std::to_string(run.sameAs) + ":";
        for (int s = 0; s < run.streamCount; ++s) {
            const RowPacker::Stream& st = run.streams[s];
            key += std::to_string(st.start) + "," + std::to_string(st.step) + "," +
                   std::to_string(st.channel) + "," + std::to_string(st.reverseDots) + "," +
                   std::to_string(st.high) + "," + std::to_string(st.low) + ";";
        }
    }
    return key;
}

class PackKernelDiff : public ::testing::TestWithParam<int> {};

// Every combination of the pack settings, the values that pack nothing included.
std::vector<nexlio::PackSettings> AllSettings() {
    std::vector<nexlio::PackSettings> all;
    for (int reverse = 0; reverse < 2; ++reverse) {
        for (int dpi : {0, 1, 2}) {
            for (int shift = 0; shift < 4; ++shift) {
                for (int blank = 0; blank < 2; ++blank) all.push_back({reverse, dpi, shift, blank});
            }
        }
    }
    return all;
}

// Each packer of a head type, head column and group mask that packs unlike those before it, over both
// walks, both bit orders and every pack setting.
template <typename Each>
void ForEachDistinctPacker(int type, int headColumnBytes, int mask, Each each) {
    for (int walk = 0; walk < 4; ++walk) {
        std::set<std::string> seen;
        for (const nexlio::PackSettings& settings : AllSettings()) {
            PackRequest r;
            r.headType = type;
            r.width = 2 * headColumnBytes;
            r.groupsMask = mask;
            r.headPosition = walk & 1;
            r.highToLow = walk >> 1;
            r.settings = settings;
            const RowPacker packer(r);
            if (seen.insert(PackerKey(packer) + std::to_string(static_cast<int>(packer.status()))).second) {
                each(r, packer);
            }
        }
    }
}

TEST_P(PackKernelDiff, EveryKernelGivesTheScalarBytes) {
    const int type = GetParam();
    const int block = nexlio::TransferBlockBytes(type);
    if (block == 0) GTEST_SKIP() << "no transfer column";
    std::mt19937 rng(static_cast<uint32_t>(type) * 7919u);
    std::vector<uint8_t> densityRow(23);
    for (auto& b : densityRow) b = static_cast<uint8_t>(rng());
    const uint8_t* densities[] = {nullptr, densityRow.data()};
    int compared = 0;
    for (int colorBits : {1, 2}) {
        const int hcb = nexlio::TransferHeadColumnBytes(type, colorBits);
        for (int mask = 1; mask < 16; ++mask) {
            const int stride = nexlio::CountOpenHeadGroups(mask) * hcb;  // the stream's step per column
            const int columns = 6;
            TestPlanes p(static_cast<size_t>(stride) * columns + 7);
            p.Randomise(rng(), 1 + static_cast<int>(rng() % 7));
            // The first and last columns, the middle, and columns partly and wholly outside the planes.
            const int64_t offsets[] = {0,
                                       int64_t{stride} * 2 + 3,
                                       int64_t{stride} * (columns - 1),
                                       int64_t{stride} * columns - 5,
                                       -int64_t{stride} / 2 - 1,
                                       int64_t{stride} * (columns + 3),
                                       -int64_t{stride} * 4};
            ForEachDistinctPacker(type, hcb, mask, [&](const PackRequest& r, const RowPacker& packer) {
                if (packer.status() != PackStatus::Packed) return;
                for (int64_t offset : offsets) {
                    for (const uint8_t* density : densities) {
                        SCOPED_TRACE(pack_test::Describe(r, offset) + (density ? " density row" : ""));
                        const auto want =
                            PackWith(ConversionKernel::Scalar, packer, p, offset, density, block);
                        for (ConversionKernel k : FastKernels()) {
                            ASSERT_EQ(PackWith(k, packer, p, offset, density, block), want)
                                << nexlio::ConversionKernelName(k);
                            ++compared;
                        }
                    }
                }
            });
        }
    }
    if (type != 27 && !FastKernels().empty()) {
        EXPECT_GT(compared, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(HeadTypes, PackKernelDiff, ::testing::Range(0, 28),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Type" + std::to_string(info.param);
                         });

// A run of columns packed in one call against the same columns cleared and packed one at a time by the
// scalar kernel: the runs that start before the planes and end past them, the whole run inside, and
// planes that are missing. Guard bytes after the run show any write past its last column.
TEST_P(PackKernelDiff, PackColumnsGivesTheColumnsOneByOne) {
    const int type = GetParam();
    const int block = nexlio::TransferBlockBytes(type);
    if (block == 0) GTEST_SKIP() << "no transfer column";
    std::mt19937 rng(static_cast<uint32_t>(type) * 104729u);
    std::vector<ConversionKernel> kernels = FastKernels();
    kernels.push_back(ConversionKernel::Scalar);
    int compared = 0;
    for (int colorBits : {1, 2}) {
        const int hcb = nexlio::TransferHeadColumnBytes(type, colorBits);
        for (int mask : {1, 3, 5, 15}) {
            const int stride = nexlio::CountOpenHeadGroups(mask) * hcb;
            TestPlanes p(static_cast<size_t>(stride) * 5 + 7);
            p.Randomise(rng(), 1 + static_cast<int>(rng() % 7));
            nexlio::PassPlaneTable missing = p.table;
            missing.plane[rng() % 8] = nullptr;
            struct Span {
                int64_t offset;
                int count;
            };
            const Span spans[] = {{-2 * int64_t{stride} - 3, 9}, {0, 5}, {int64_t{stride} + 1, 1}};
            ForEachDistinctPacker(type, hcb, mask, [&](const PackRequest& r, const RowPacker& packer) {
                for (const nexlio::PassPlaneTable* table : {&p.table, &missing}) {
                    for (const Span& span : spans) {
                        SCOPED_TRACE(pack_test::Describe(r, span.offset) + " columns " +
                                     std::to_string(span.count) +
                                     (table == &missing ? " plane missing" : ""));
                        const size_t bytes = static_cast<size_t>(block) * span.count;
                        std::vector<uint8_t> want(bytes + pack_test::kGuardBytes, pack_test::kGuard);
                        {
                            ScopedKernel scalar(ConversionKernel::Scalar);
                            for (int k = 0; k < span.count; ++k) {
                                uint8_t* column = want.data() + static_cast<size_t>(block) * k;
                                packer.ClearUnwritten(column, block);
                                packer.Pack(column, *table, span.offset + int64_t{k} * stride, nullptr);
                            }
                        }
                        for (ConversionKernel k : kernels) {
                            ScopedKernel scoped(k);
                            std::vector<uint8_t> got(bytes + pack_test::kGuardBytes, pack_test::kGuard);
                            packer.PackColumns(got.data(), span.count, block, *table, span.offset, stride);
                            ASSERT_EQ(got, want) << nexlio::ConversionKernelName(k);
                            ++compared;
                        }
                    }
                }
            });
        }
    }
    EXPECT_GT(compared, 0);
}

// The matrix kernel on its own: random shifts (several streams on one shift OR together), directions,
// dot orders, lengths and tails, over one to three columns, against the words built dot by dot. Half the
// trials give each row one stream in the run's order, the layouts that load rows straight from their
// walks. The trials take turns over the vector kernels this processor runs.
TEST(PackMatrixKernel, MatchesDotByDotWords) {
    if (!nexlio::pack_detail::MatrixKernelBuilt()) GTEST_SKIP() << "no vector kernel in this build";
    using nexlio::pack_detail::MatrixColumns;
    using nexlio::pack_detail::MatrixShape;
    using nexlio::pack_detail::MatrixStream;
    std::mt19937 rng(2024);
    for (int trial = 0; trial < 800; ++trial) {
        const ConversionKernel kernel = FastKernels()[static_cast<size_t>(trial / 2) % FastKernels().size()];
        ScopedKernel scoped(kernel);
        SCOPED_TRACE(nexlio::ConversionKernelName(kernel));
        const bool simple = trial % 2 == 1;
        const int fullBytes = static_cast<int>(rng() % 70);
        const int tailWords = static_cast<int>(rng() % 4);
        const int bytesRead = fullBytes + (tailWords > 0 ? 1 : 0);
        // Shifts in one window of eight (one matrix at its lowest) or anywhere in 0 to 15 (two).
        const bool one = rng() % 2 == 0;
        const int count = static_cast<int>(rng() % (simple ? (one ? 9 : 17) : 17));
        const int window = static_cast<int>(rng() % 9);
        MatrixColumns columns;
        columns.count = 1 + static_cast<int>(rng() % 3);
        columns.sourceStride = std::max(bytesRead, 1) + static_cast<int>(rng() % 3);
        const int words = 4 * fullBytes + tailWords;
        columns.outStride = 4 * words + pack_test::kGuardBytes;
        std::vector<std::vector<uint8_t>> sources(count);
        struct Walk {
            int shift;
            bool reverseDots;
            bool highAbove;
        };
        std::vector<Walk> walks(count);
        std::vector<MatrixStream> streams(count);
        std::vector<const uint8_t*> starts(count);
        MatrixShape shape;
        shape.matrices = one ? 1 : 2;
        shape.flip = static_cast<uint8_t>(rng() % 4);
        // Simple trials take distinct rows, each in the run's order.
        std::vector<int> rows(one ? 8 : 16);
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
        std::shuffle(rows.begin(), rows.end(), rng);
        int lowest = 15;
        for (int s = 0; s < count; ++s) {
            if (simple) {
                walks[s] = {one ? window + rows[s] : rows[s],
                            !(shape.flip & nexlio::pack_detail::kPairReverse),
                            !(shape.flip & nexlio::pack_detail::kBitSwap)};
            } else {
                walks[s] = {one ? window + static_cast<int>(rng() % 8) : static_cast<int>(rng() % 16),
                            rng() % 2 == 0, rng() % 2 == 0};
            }
            lowest = std::min(lowest, walks[s].shift);
        }
        shape.base = one && count > 0 ? lowest : 0;
        if (simple && one) shape.base = window;
        for (int s = 0; s < count; ++s) {
            // Exactly the walks' bytes, so that the address sanitizer sees any read past the last column's.
            sources[s].resize(
                static_cast<size_t>((columns.count - 1) * columns.sourceStride + std::max(bytesRead, 1)));
            for (auto& b : sources[s]) b = static_cast<uint8_t>(rng());
            const bool backward = rng() % 2 == 0;
            MatrixStream& st = streams[s];
            st.step = backward ? -1 : 1;
            starts[s] = backward ? sources[s].data() + std::max(bytesRead, 1) - 1 : sources[s].data();
            st.matrix = static_cast<uint8_t>(one ? 0 : walks[s].shift >> 3);
            st.row = static_cast<uint8_t>(one ? walks[s].shift - shape.base : walks[s].shift & 7);
            const int order = (walks[s].reverseDots ? 0 : nexlio::pack_detail::kPairReverse) |
                              (walks[s].highAbove ? 0 : nexlio::pack_detail::kBitSwap);
            st.flip = static_cast<uint8_t>(order ^ shape.flip);
        }
        std::vector<uint8_t> out(static_cast<size_t>(columns.count * columns.outStride), pack_test::kGuard);
        nexlio::pack_detail::LinkRows(shape, streams.data(), count);
        if (simple) {
            ASSERT_TRUE(shape.simple);
        }
        nexlio::pack_detail::PackMatrixRun(shape, streams.data(), starts.data(), count, fullBytes, tailWords,
                                           out.data(), columns);
        SCOPED_TRACE("trial " + std::to_string(trial));
        for (int c = 0; c < columns.count; ++c) {
            const uint8_t* column = out.data() + c * columns.outStride;
            for (int w = 0; w < words; ++w) {
                const int j = w / 4;
                const int k = w % 4;
                uint32_t want = 0;
                for (int s = 0; s < count; ++s) {
                    const uint8_t byte = starts[s][c * columns.sourceStride + j * streams[s].step];
                    const int dot = walks[s].reverseDots ? 3 - k : k;
                    const uint32_t high = (byte >> (7 - 2 * dot)) & 1;
                    const uint32_t low = (byte >> (6 - 2 * dot)) & 1;
                    const uint32_t lower = walks[s].highAbove ? low : high;
                    const uint32_t upper = walks[s].highAbove ? high : low;
                    want |= lower << walks[s].shift | upper << (walks[s].shift + 16);
                }
                ASSERT_EQ(pack_test::WordAt(column, w), want) << "column " << c << " word " << w;
            }
            for (int b = 4 * words; b < columns.outStride; ++b) {
                ASSERT_EQ(column[b], pack_test::kGuard) << "column " << c << " byte " << b;
            }
        }
    }
}

}  // namespace
