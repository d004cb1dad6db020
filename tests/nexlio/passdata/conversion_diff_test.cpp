// The conversion kernels against the scalar code over random full bands: the whole conversion of
// several passes in a row (BuildPass and the transfer stream into transfer buffers) runs once with the
// scalar kernel on one thread, every plane built, and once with the kernel under test on two threads,
// only the planes the packer reads built; the transfer buffers must be the same byte for byte. Every
// head type, group mask and pixel depth the job check and the transfer job accept, both directions,
// head position and bit order 0 and 1, masks and thinning on, interleave 1 and 2, sub-sampled blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nexlio/param/print_param.h"
#include "nexlio/passdata/column_workers.h"
#include "nexlio/passdata/conversion_kernel.h"
#include "nexlio/passdata/head_types.h"
#include "nexlio/passdata/pack_settings.h"
#include "nexlio/passdata/pass_member.h"
#include "nexlio/passdata/send_data.h"
#include "nexlio/passdata/trans_column.h"
#include "nexlio/passdata/trans_data.h"
#include "reference_pass.h"
#include "support/temp_dir.h"

namespace {

using namespace nexlio;
using passdata_test::TestBand;

constexpr int kBufferBytes = 256 * 1024;
constexpr int kLeading = 3;
constexpr int kTrailing = 2;
constexpr int kPasses = 4;

// The kernel, thread count and part size in force while a side converts, restored afterwards.
class ScopedConversion {
  public:
    ScopedConversion(ConversionKernel kernel, int threads, int64_t partBytes)
        : kernel_(CurrentConversionKernel()), threads_(ConversionThreads()), partBytes_(RowGroupPartBytes()) {
        SetConversionKernel(kernel);
        SetConversionThreads(threads);
        SetRowGroupPartBytes(partBytes);
    }
    ~ScopedConversion() {
        SetConversionKernel(kernel_);
        SetConversionThreads(threads_);
        SetRowGroupPartBytes(partBytes_);
    }

  private:
    ConversionKernel kernel_;
    int threads_;
    int64_t partBytes_;
};

// One job with its stream.
struct Side {
    CSendData job;
    CTransData stream;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kBufferBytes);
};

struct Config {
    int type, mask, bits, subSampling, interleave;
};

std::vector<Config> Configs() {
    std::vector<Config> configs;
    for (int type = 0; type <= 27; ++type) {
        const HeadType* head = FindHeadType(type);
        if (!head) continue;
        for (int mask : {1, 3, 7, 15}) {
            for (int bits : {1, 2}) {
                configs.push_back({type, mask, bits, 1, 1 + (mask + bits) % 2});
                if (head->subSampledColumns) configs.push_back({type, mask, bits, 4, 1});
            }
        }
    }
    return configs;
}

class ConversionDiffTest : public ::testing::TestWithParam<ConversionKernel> {
  protected:
    testing_support::ScopedDataHome home_;
    CPrintParam param_;
    std::mt19937 rng_{20261217};

    int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Coin(double p = 0.5) { return std::bernoulli_distribution(p)(rng_); }

    void Set(int key, int value) { param_.SetParamByIndex(key, value); }

    // A random job of the configuration on the record; the ink thinning drawn into `thin`.
    void RandomRecord(const Config& c, int hp, int htl) {
        Set(K_Printer_type, c.type);
        Set(K_group_heads_open, c.mask);
        Set(K_8color_printer_uv_mode, Rand(0, 2));
        Set(K_8color_printer_color_mode, Rand(0, 1));
        Set(K_group_heads_overlap, Rand(0, 3));
        Set(K_printhead_begin_not_use, Rand(0, 9));
        Set(K_printhead_end_not_use, Rand(0, 9));
        Set(K_is_clear_pass_touch, Rand(1, 3));
        Set(K_clear_pass_touch, Rand(4, 24));
        Set(K_clear_pass_touch_height, Rand(1, 20));
        Set(K_clear_pass_touch_width, 8 * Rand(1, 12));
        Set(K_HorzMotorBeginDirection, Rand(0, 1));
        Set(K_PrintHeaderPosition, hp);
        Set(K_PrintHeaderHighToLowSelect, htl);
        for (int ch = 0; ch < 8; ++ch) {
            param_.SetColorDistance(ch, Rand(0, 3));
            param_.SetColorDistanceR(ch, Rand(0, 3));
            param_.SetColorExtra(ch, 0);
            param_.SetColorExtraR(ch, 0);
            for (int g = 0; g < 3; ++g) {
                param_.SetHeadGap(ch, g, Rand(0, 2));
                param_.SetHeadGapR(ch, g, Rand(0, 2));
            }
        }
    }

    // Prepares the job and its stream on one side; false when the job check or the transfer job refuses.
    bool PrepareSide(Side& side, const Config& c, int width, int inputBits, const PassJobSettings& thin) {
        CSendData& job = side.job;
        job.SetMaskSeed(11);
        job.SetBitsPerPixel(c.bits);
        if (job.PrepareJob(param_, width, c.interleave, inputBits, 0, 0, c.subSampling) != 1) return false;
        for (int ch = 0; ch < 8; ++ch) {
            job.jobSettings.inkThinCount[ch] = thin.inkThinCount[ch];
            job.jobSettings.inkThinMask[ch] = thin.inkThinMask[ch];
        }
        const int bandLines = job.interleave * job.passRows;
        job.SetBandLines(bandLines, bandLines + job.interleave * job.overlapRows);
        if (side.stream.InitTransfer(c.type, param_, nullptr) != 1) return false;
        side.stream.SetColumnMode(c.bits);
        int gaps[8] = {};
        return side.stream.BeginTransferJob(0, 0, c.subSampling, c.subSampling, 1, 0, gaps, gaps, gaps, gaps,
                                            bandLines / job.interleave, job.passRows / job.passNum) == 1;
    }

    // A band of random dots with blank lines, lines that hold fewer planes and mostly a blank stretch
    // across every line (of every channel or of one), where the band before may have had dots.
    TestBand RandomBand(int lines, int64_t lineBytes) {
        TestBand band(lines, lineBytes);
        const int density = Rand(0, 2);
        for (int l = 0; l < lines; ++l) {
            if (Coin(0.1)) continue;
            band.SetPlanes(l, Coin(0.2) ? Rand(1, 7) : 8);
            for (int ch = 0; ch < 8; ++ch) {
                uint8_t* plane = band.Plane(l, ch);
                // Four bytes a draw: a dot in four, dots in one byte of four, or a dot in two.
                for (int64_t b = 0; b < lineBytes; b += 4) {
                    uint32_t bits = static_cast<uint32_t>(rng_());
                    if (density == 0) bits &= static_cast<uint32_t>(rng_());
                    if (density == 1) bits &= 0xFFu << (8 * (bits % 4));
                    std::memcpy(plane + b, &bits, static_cast<size_t>(std::min<int64_t>(4, lineBytes - b)));
                }
            }
        }
        if (Coin(0.7)) {
            const int64_t first = Rand(0, static_cast<int>(lineBytes) - 1);
            const int64_t end = std::min<int64_t>(lineBytes, first + Rand(1, static_cast<int>(lineBytes)));
            const int only = Coin() ? Rand(0, 7) : -1;
            for (int l = 0; l < lines; ++l) {
                for (int ch = 0; ch < 8; ++ch) {
                    if (only < 0 || ch == only) std::memset(band.Plane(l, ch) + first, 0, size_t(end - first));
                }
            }
        }
        return band;
    }

    // Builds and streams one pass on a side; the bytes of the buffer the pass wrote.
    static int ConvertPass(Side& side, TestBand& band, int width, int phase, int columns, int hp, int index,
                           const Config& c) {
        CSendData& job = side.job;
        const bool reverse = job.NextPassIsReverse();
        const PackSettings settings{(hp + reverse) % 2, c.subSampling > 1 ? 2 : 0, 0, 0};
        ScopedPackSettings scoped(settings);
        const PassPlaneTable* table = job.BuildPass(band.Slots(), width, phase, 0, 0);
        if (!table) return -1;
        std::memset(side.buffer.data(), 0xCC, side.buffer.size());
        side.stream.BeginTransferPass(reverse ? 0 : 1, kLeading, columns, kTrailing, index);
        int position = 0;
        if (!side.stream.FillLeadingBlank(side.buffer.data(), kBufferBytes, kLeading, &position) ||
            !side.stream.FillDataColumns(side.buffer.data(), kBufferBytes, table, columns, &position,
                                         index) ||
            !side.stream.FillTrailingBlank(side.buffer.data(), kBufferBytes, kTrailing, &position)) {
            return -1;
        }
        return position;
    }

    // One configuration: both sides prepared alike, then several passes compared. The passes compared.
    int RunConfig(const Config& c, int hp, int htl) {
        RandomRecord(c, hp, htl);
        // Pass columns not a multiple of eight, several 16-byte strips wide.
        const int columns = Rand(130, 300) | 1;
        const int width = c.subSampling * columns * (c.bits == 2 ? 2 : 1);
        const int inputBits = c.type == 0 && Coin() ? 4 : 0;
        PassJobSettings thin;
        for (int ch = 0; ch < 8; ++ch) {
            thin.inkThinCount[ch] = Coin(0.5) ? Rand(1, 12) : 0;
            for (uint8_t& mask : thin.inkThinMask[ch]) mask = static_cast<uint8_t>(Rand(0, 255));
        }
        auto oracle = std::make_unique<Side>();
        auto candidate = std::make_unique<Side>();
        // Set up like the print path: the candidate builds only the planes its packer reads.
        if (!PrepareSide(*oracle, c, width, inputBits, thin)) return 0;
        if (!PrepareSide(*candidate, c, width, inputBits, thin)) {
            ADD_FAILURE() << "the second job of the same record was refused";
            return 0;
        }
        oracle->job.planesRead = 0xFF;
        candidate->job.planesRead = candidate->stream.PlanesRead();
        const int64_t lineBytes = oracle->job.lineBytes;
        const int storeLines = oracle->job.storeLines;
        TestBand band = RandomBand(storeLines, lineBytes);
        const int dataColumns = std::min(columns, width / c.subSampling);
        const int streamed = TransferHalvesDataColumns(c.type, c.bits) ? dataColumns / 2 : dataColumns;
        int compared = 0;
        for (int pass = 0; pass < kPasses; ++pass) {
            if (pass == 2) {
                // A new band: the store refilled as the job goes on.
                band = RandomBand(storeLines, lineBytes);
            }
            const int phase = pass % c.subSampling;
            SCOPED_TRACE(testing::Message() << "pass " << pass << " phase " << phase << " reverse "
                                            << oracle->job.NextPassIsReverse());
            int oracleBytes = 0;
            {
                ScopedConversion scalar(ConversionKernel::Scalar, 1, RowGroupPartBytes());
                oracleBytes = ConvertPass(*oracle, band, width, phase, streamed, hp, pass, c);
            }
            int candidateBytes = 0;
            {
                // Split even narrow passes between the two threads.
                ScopedConversion chosen(GetParam(), 2, 1);
                candidateBytes = ConvertPass(*candidate, band, width, phase, streamed, hp, pass, c);
            }
            EXPECT_EQ(candidateBytes, oracleBytes);
            if (oracleBytes <= 0 || candidateBytes != oracleBytes) return compared;
            // The whole buffers: also what a pass leaves untouched behind its bytes.
            if (std::memcmp(oracle->buffer.data(), candidate->buffer.data(), kBufferBytes) != 0) {
                const auto diff =
                    std::mismatch(oracle->buffer.begin(), oracle->buffer.end(), candidate->buffer.begin());
                ADD_FAILURE() << "first difference at byte " << diff.first - oracle->buffer.begin() << " of "
                              << oracleBytes << ": scalar " << int(*diff.first) << ", "
                              << ConversionKernelName(GetParam()) << " " << int(*diff.second);
                return compared;
            }
            ++compared;
        }
        return compared;
    }
};

TEST_P(ConversionDiffTest, EveryAcceptedConfigurationMatchesTheScalarConversion) {
    if (!ConversionKernelRuns(GetParam())) {
        GTEST_SKIP() << "this processor does not run the " << ConversionKernelName(GetParam()) << " kernel";
    }
    int configs = 0;
    int passes = 0;
    for (const Config& c : Configs()) {
        // Head position and bit order 0 and 1, alternating from configuration to configuration.
        const int hp = configs % 2;
        const int htl = configs / 2 % 2;
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " mask " << c.mask << " bits " << c.bits << " sub-sampling "
                     << c.subSampling << " interleave " << c.interleave << " hp " << hp << " htl " << htl);
        const int compared = RunConfig(c, hp, htl);
        if (HasFailure()) return;
        configs += compared > 0;
        passes += compared;
    }
    EXPECT_GE(configs, 80);
    EXPECT_EQ(passes, kPasses * configs);
}

INSTANTIATE_TEST_SUITE_P(Kernels, ConversionDiffTest,
                         ::testing::Values(ConversionKernel::Scalar, ConversionKernel::Portable,
                                           ConversionKernel::Avx2, ConversionKernel::Gfni),
                         [](const ::testing::TestParamInfo<ConversionKernel>& info) {
                             return std::string(ConversionKernelName(info.param));
                         });

}  // namespace
