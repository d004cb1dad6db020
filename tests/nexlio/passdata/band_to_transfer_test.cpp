// From a band of line slots to the board's words, the whole conversion of one pass inside the library:
// one set pixel of one line goes through BuildPass and the transfer stream into a 512 KiB transfer
// buffer, and the buffer holds exactly the words that the reference row plan (where the builder puts the
// dot: head slot, column byte, nozzle row, pass column) and the reference packer (where a dot of the
// pass lands in the column's words) give, and nothing else. Every head type, group mask and pixel depth
// that the job check and the transfer job accept, both directions, both head positions and bit orders,
// the default job's density rows, and the 720 dpi sub-sampling of the current heads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "nexlio/passdata/head_types.h"
#include "nexlio/passdata/pack_settings.h"
#include "nexlio/passdata/trans_column.h"
#include "nexlio/passdata/trans_data.h"
#include "pack_reference.h"
#include "pass_job_fixture.h"
#include "reference_pass.h"

namespace {

using namespace nexlio;
using passdata_test::ReferenceRowPlan;
using passdata_test::ReferenceState;
using passdata_test::RowTake;
using passdata_test::TestBand;

constexpr int kBufferBytes = 512 * 1024;
constexpr uint8_t kUntouched = 0xCC;
constexpr int kLeading = 2;
constexpr int kTrailing = 1;
constexpr int kProbes = 4;  // per direction; the first two at the first and the last pixel

// A row of the default density mask (no "jiami-ostrane.non", pass-touch level 0), as the rule gives
// it: of the flags from bit 180 - n on, even rows set the first n / 2 and odd rows the next n / 2.
std::vector<uint8_t> DefaultDensityRow(int64_t column, int streamRows) {
    const int n = std::min(streamRows, 180);
    const int half = n / 2;
    const int first = 180 - n + (column % 300 % 2 == 0 ? 0 : half);
    std::vector<uint8_t> row(23, 0);
    for (int f = first; f < first + half; ++f) row[f / 8] |= static_cast<uint8_t>(0x80 >> (f % 8));
    return row;
}

// One pass of the stream as the references see it.
struct StreamShape {
    int type, mask, colorBits, headPosition, highToLow;
    bool forward;
    bool density;    // the packer applies the density rows (types 22, 23 and 25)
    int streamRows;  // nozzle rows the density flags cover
    int transferColumns;
    PackSettings settings;
};

// The stream of a pass as the reference packer gives it: blank leading columns, one packed column per
// transfer column, blank trailing columns. With `blank` (the stream of the blank pass) and `dots` (the
// bytes of the planes that hold the only set bits), only the columns that can read those bytes are
// packed again: every packer reads its column from [scale x offset, scale x offset + 2 x width), the
// offset scale being 2 for types 3 and 6 and 1/2 for types 8 and 10.
std::vector<uint8_t> ExpectedStream(const StreamShape& s, const reference::Planes& planes,
                                    const std::vector<uint8_t>* blank = nullptr,
                                    const std::vector<int64_t>* dots = nullptr) {
    const int block = reference::BlockBytes(s.type);
    const int width = reference::StreamWidth(s.type, s.colorBits);
    const reference::Request request{
        s.type,      width,
        s.mask,      s.headPosition,
        s.highToLow, {s.settings.reverse, s.settings.dpiMode, s.settings.shift, s.settings.blankColumns}};
    const int passColumns = kLeading + s.transferColumns + kTrailing;
    std::vector<uint8_t> out =
        blank ? *blank : std::vector<uint8_t>(static_cast<size_t>(passColumns) * block, 0);
    for (int i = 0; i < s.transferColumns; ++i) {
        // A transfer column reads one head column of every open group: half the stream width each.
        const int64_t offset = int64_t{CountOpenHeadGroups(s.mask)} * i * (width / 2);
        const int64_t from = s.type == 3 || s.type == 6    ? 2 * offset
                             : s.type == 8 || s.type == 10 ? offset / 2
                                                           : offset;
        if (dots && std::none_of(dots->begin(), dots->end(),
                                 [&](int64_t at) { return at >= from && at < from + 2 * width; })) {
            continue;
        }
        const int col = kLeading + i;
        const int q = s.forward ? col : passColumns - col - 1;
        const std::vector<uint8_t> row = DefaultDensityRow(q, s.streamRows);
        const reference::Column packed =
            reference::Pack(request, planes, offset, s.density ? row.data() : nullptr);
        EXPECT_EQ(packed.outcome, reference::Outcome::Packed);
        uint8_t* column = out.data() + static_cast<size_t>(col) * block;
        for (int w = 0; w < block / 4; ++w) {
            const uint32_t v = packed.words[static_cast<size_t>(w)].value_or(0);
            for (int k = 0; k < 4; ++k) column[4 * w + k] = static_cast<uint8_t>(v >> (8 * k));
        }
    }
    return out;
}

int PopCountDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int ones = 0;
    const uint8_t* x = a.data();
    const uint8_t* y = b.data();
    for (size_t i = 0; i < a.size(); ++i) ones += __builtin_popcount(x[i] ^ y[i]);
    return ones;
}

// The configurations tried: every head type, group mask and pixel depth, and the sub-sampled heads
// (type 13 and the current heads) also at 720 dpi (four sub-sampled blocks per line, pack dpi mode 2). The
// job check and the transfer job pick the ones they accept.
struct Config {
    int type, mask, bits, subSampling;
};

std::vector<Config> Configs() {
    std::vector<Config> configs;
    for (int type = 0; type <= 27; ++type) {
        if (!FindHeadType(type)) continue;
        for (int mask : {1, 3, 7, 15}) {
            for (int bits : {1, 2}) {
                configs.push_back({type, mask, bits, 1});
                if (FindHeadType(type)->subSampledColumns) configs.push_back({type, mask, bits, 4});
            }
        }
    }
    return configs;
}

class BandToTransferTest : public passdata_test::PassJobTest {
  protected:
    std::mt19937 random_{5};
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kBufferBytes, kUntouched);
    const std::vector<uint8_t> untouched_ = std::vector<uint8_t>(kBufferBytes, kUntouched);

    // The prepared job of one configuration.
    Config config_{};
    int cols_ = 0;   // pass columns (pixels of the pass's block of a line)
    int width_ = 0;  // line width given to the job
    int bandLines_ = 0;
    std::unique_ptr<TestBand> band_;
    std::vector<RowTake> plans_[2];  // the row plan of each direction

    // Prepares the job; false when the job check refuses it.
    bool PrepareConfig(const Config& c) {
        config_ = c;
        Set(K_Printer_type, c.type);
        Set(K_group_heads_open, c.mask);
        job_.SetBitsPerPixel(c.bits);
        // Not a multiple of 8 pixels (columns of pixel bits with two-bit pixels).
        cols_ = c.bits == 2 ? 14 : 13;
        width_ = c.subSampling * cols_;
        if (Prepare(width_, 1, c.subSampling) != 1) return false;
        // The band as the job controller gives it: interleave x pass rows lines, the overlap rows behind
        // them in the store.
        bandLines_ = job_.interleave * job_.passRows;
        const int storeLines = bandLines_ + job_.interleave * job_.overlapRows;
        job_.SetBandLines(bandLines_, storeLines);
        band_ = std::make_unique<TestBand>(storeLines, job_.lineBytes);
        // No masks in the default job (no overlap rows), so the plan is the same for every pass.
        EXPECT_EQ(job_.overlapRows, 0);
        for (bool reverse : {false, true}) {
            ReferenceState state;
            state.interleavePhase = job_.interleavePhase;
            state.reverse = reverse;
            plans_[reverse] = ReferenceRowPlan(job_, state);
        }
        return true;
    }

    const PassPlaneTable* Build(bool reverse, int phase) {
        if (job_.NextPassIsReverse() != reverse) job_.ToggleDirection();
        return job_.BuildPass(band_->Slots(), width_, phase, 0, 0);
    }

    // Streams the pass of `table` into the 512 KiB buffer as the engine does (leading, data, trailing)
    // and checks the buffer against `expected`, with every byte behind it untouched.
    void StreamAndCompare(CTransData& stream, const PassPlaneTable* table, bool forward, int passIndex,
                          const std::vector<uint8_t>& expected) {
        stream.BeginTransferPass(forward ? 1 : 0, kLeading, cols_, kTrailing, passIndex);
        int position = 0;
        ASSERT_EQ(stream.FillLeadingBlank(buffer_.data(), kBufferBytes, kLeading, &position), 1);
        ASSERT_EQ(stream.FillDataColumns(buffer_.data(), kBufferBytes, table, cols_, &position, passIndex),
                  1);
        ASSERT_EQ(stream.FillTrailingBlank(buffer_.data(), kBufferBytes, kTrailing, &position), 1);
        ASSERT_EQ(position, static_cast<int>(expected.size()));
        if (std::memcmp(buffer_.data(), expected.data(), expected.size()) != 0) {
            const auto at =
                std::mismatch(expected.begin(), expected.end(), buffer_.begin()).first - expected.begin();
            FAIL() << "first difference at byte " << at << " (word " << at / 4 << "): got "
                   << int(buffer_[static_cast<size_t>(at)]) << ", want "
                   << int(expected[static_cast<size_t>(at)]);
        }
        ASSERT_EQ(std::memcmp(buffer_.data() + position, untouched_.data(), kBufferBytes - position), 0);
        std::memset(buffer_.data(), kUntouched, static_cast<size_t>(position));
    }

    // One direction of the prepared job with its stream: the blank band, then single dots. Adds the
    // dots that reached the board to `sent`.
    void ProbeDirection(CTransData& stream, const StreamShape& shape, bool reverse, int* sent) {
        const Config& c = config_;
        const PassPlaneTable& wanted = reverse ? job_.revPlaneTable : job_.fwdPlaneTable;
        const PlaneOffsets& offsets = reverse ? job_.revPlaneOffset : job_.fwdPlaneOffset;
        const int64_t planeBytes = job_.planeBytes;
        const std::vector<RowTake>& plan = plans_[reverse];
        ASSERT_FALSE(plan.empty());

        // The blank band first: the pass's words without any dot.
        reference::Planes planes;
        for (auto& p : planes.plane) p.assign(static_cast<size_t>(planeBytes), 0);
        const std::vector<uint8_t> blank = ExpectedStream(shape, planes);
        const PassPlaneTable* table = Build(reverse, 0);
        ASSERT_EQ(table, &wanted);
        for (int ch = 0; ch < 8; ++ch)
            ASSERT_EQ(table->plane[ch], job_.passBuffer.get() + (reverse ? 8 + ch : ch) * planeBytes);
        StreamAndCompare(stream, table, !reverse, 0, blank);

        for (int probe = 0; probe < kProbes; ++probe) {
            // A dot of the band: a row of the plan (its channel and line) and pixel q of the pass's block
            // of the line (the first, the last, any). The first probes take any row; the later ones look
            // for a dot that the board receives.
            int channel = 0, q = 0, phase = 0;
            int64_t line = 0;
            std::vector<int64_t> dots;
            std::vector<uint8_t> expected;
            int ones = 0;
            for (int attempt = 0; attempt < 16; ++attempt) {
                const RowTake& pick = plan[random_() % plan.size()];
                channel = pick.channel;
                line = pick.line;
                q = probe == 0 ? 0 : probe == 1 ? cols_ - 1 : static_cast<int>(random_() % cols_);
                phase = static_cast<int>(random_() % c.subSampling);
                // Where the builder puts it: every row of the channel that takes the line, at pass column
                // q forward or cols - 1 - q reverse.
                for (auto& p : planes.plane) std::fill(p.begin(), p.end(), 0);
                const int64_t column = reverse ? cols_ - 1 - q : q;
                const int64_t planeStart = (reverse ? 8 + channel : channel) * planeBytes;
                dots.clear();
                for (const RowTake& t : plan) {
                    if (t.channel != channel || t.line != line) continue;
                    const int64_t at =
                        offsets[channel][t.slot] + t.byteInSlot + column * job_.columnBytes - planeStart;
                    ASSERT_GE(at, 0);
                    ASSERT_LT(at, planeBytes);
                    planes.plane[channel][static_cast<size_t>(at)] |= static_cast<uint8_t>(0x80 >> t.row);
                    dots.push_back(at);
                }
                expected = ExpectedStream(shape, planes, &blank, &dots);
                ones = PopCountDiff(expected, blank);
                if (probe < 2 || ones > 0) break;
            }
            const bool subSampled = FindHeadType(c.type)->subSampledColumns;
            const int64_t pixel = (subSampled ? int64_t{cols_} * phase / 8 * 8 : 0) + q;
            SCOPED_TRACE(testing::Message() << "channel " << channel << " line " << line << " pixel " << pixel
                                            << " phase " << phase);
            band_->SetPlanes(static_cast<int>(line), 8);
            band_->SetPixel(static_cast<int>(line), channel, static_cast<int>(pixel));

            table = Build(reverse, phase);
            ASSERT_EQ(table, &wanted);
            // The built pass holds those bits and no other.
            int64_t setBits = 0;
            for (int ch = 0; ch < 8; ++ch) {
                for (int64_t i = 0; i < planeBytes; ++i) {
                    const uint8_t got = table->plane[ch][i];
                    const uint8_t want = planes.plane[ch][static_cast<size_t>(i)];
                    setBits += __builtin_popcount(got);
                    if ((got & want) != want) FAIL() << "channel " << ch << " pass byte " << i;
                }
            }
            ASSERT_EQ(setBits, static_cast<int64_t>(dots.size()));

            StreamAndCompare(stream, table, !reverse, probe + 1, expected);

            // A dot lands on at most one bit per copy of its source byte: once, in both halves of a
            // one-bit column of types 22 to 25, in up to four overlapping sub-columns of the general
            // packer; or not at all where the head type does not send its channel, row or density half.
            const int most = c.type < 22 ? 4 : (c.type <= 25 && c.bits == 1 ? 2 : 1);
            ASSERT_LE(ones, most * static_cast<int>(dots.size()));
            *sent += ones > 0;

            band_->Plane(static_cast<int>(line), channel)[pixel / 8] = 0;
            band_->SetPlanes(static_cast<int>(line), 0);
        }
    }
};

TEST_F(BandToTransferTest, OnePixelOfABandReachesExactlyItsWordAndBit) {
    std::set<int> typesRun;
    std::set<int> typesWithoutBuilders;
    int cases = 0;
    int dotsSent = 0;
    for (const Config& c : Configs()) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " mask " << c.mask << " bits " << c.bits
                                        << " sub-sampling " << c.subSampling);
        if (!PrepareConfig(c)) continue;  // refused by the job check
        const PassBuilderPair* pair = CSendData::FindBuilderPair(c.type, job_.halfHeadMode);
        if (pair == nullptr || pair->forward == nullptr) {
            typesWithoutBuilders.insert(c.type);
            continue;
        }
        // Each direction with its own head position and bit order, alternating from case to case, so
        // that every head type sees all four.
        int sent = 0;
        for (bool reverse : {false, true}) {
            const int hp = (cases + reverse) % 2;
            const int htl = (cases / 2 + reverse) % 2;
            SCOPED_TRACE(testing::Message()
                         << "hp " << hp << " htl " << htl << (reverse ? " reverse" : " forward"));
            Set(K_PrintHeaderPosition, hp);
            Set(K_PrintHeaderHighToLowSelect, htl);
            CTransData stream;
            ASSERT_EQ(stream.InitTransfer(c.type, param_, nullptr), 1);
            stream.SetColumnMode(c.bits);
            int gaps[8] = {};
            // A stream with the density rows on (the new print mode's), no column windows; rows and row
            // unit from the band, per interleave.
            const int streamRows = bandLines_ / job_.interleave;
            // What the job check accepts, the transfer job takes.
            ASSERT_EQ(stream.BeginTransferJob(0, 0, c.subSampling, c.subSampling, 1, 0, gaps, gaps, gaps,
                                              gaps, streamRows, job_.passRows / job_.passNum),
                      1)
                << PackRefusalText(stream.packRefusal());
            // The pack settings of the pass: its reverse flag, and dpi mode 2 at 720 dpi.
            const PackSettings settings{(hp + reverse) % 2, c.subSampling > 1 ? 2 : 0, 0, 0};
            ScopedPackSettings scoped(settings);
            const bool halved = TransferHalvesDataColumns(c.type, c.bits);
            const StreamShape shape{c.type,
                                    c.mask,
                                    c.bits,
                                    hp,
                                    htl,
                                    !reverse,
                                    DensityRowHeads(c.type) > 0,
                                    streamRows / std::max(DensityRowHeads(c.type), 1),
                                    halved ? cols_ / 2 : cols_,
                                    settings};
            ProbeDirection(stream, shape, reverse, &sent);
            if (HasFatalFailure()) return;
            EXPECT_GT(stream.columnCounter(), 0);
            EXPECT_EQ(stream.unpackedColumns(), 0);
        }
        typesRun.insert(c.type);
        ++cases;
        dotsSent += sent;
        EXPECT_GT(sent, 0) << "no dot of this configuration reached the board";
    }
    // Every head type but 27, whose packer sends nothing.
    for (int type = 0; type <= 26; ++type) {
        if (FindHeadType(type)) {
            EXPECT_EQ(typesRun.count(type), 1u) << type;
        }
    }
    EXPECT_TRUE(typesWithoutBuilders.empty());
    EXPECT_GE(cases, 100);
    EXPECT_GT(dotsSent, cases * 4);
}

}  // namespace
