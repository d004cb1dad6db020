// The builders against the naive reference over random small bands: every builder pair, both directions,
// 1 to 4 groups, interleave 1 and 2, sub-sampling 1 and 2, masks, thinning and colour blocks on and off.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "nexlio/passdata/head_types.h"
#include "pass_job_fixture.h"
#include "reference_pass.h"

namespace {

using namespace nexlio;
using passdata_test::CheckPassAgainstReference;
using passdata_test::PassJobTest;
using passdata_test::TestBand;

struct Member {
    int type;
    int halfHeadMode;
};

// One member per builder pair (and the aliases that share a pair, to check the table).
const Member kMembers[] = {{0, 0},  {1, 0},  {2, 0},  {3, 0},  {9, 0},  {4, 0},  {5, 0},
                           {8, 0},  {12, 0}, {17, 0}, {19, 0}, {6, 0},  {7, 0},  {10, 0},
                           {11, 0}, {13, 0}, {14, 0}, {21, 0}, {22, 0}, {27, 0}, {23, 0},
                           {25, 0}, {23, 1}, {25, 2}, {24, 0}, {26, 0}, {26, 1}, {26, 2}};

// Lines per nozzle row of a pass: the staggered heads take every other line.
int LineStep(int type) {
    switch (type) {
        case 7:
        case 10:
        case 11:
        case 13:
        case 14:
        case 21:
        case 22:
        case 24:
        case 27:
            return 2;
        default:
            return 1;
    }
}

class BuilderDiffTest : public PassJobTest {
  protected:
    // Also the layouts whose transfer columns the packers leave blank.
    BuilderDiffTest() { job_.packingCheck = false; }

    std::mt19937 rng_{20260417};

    int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Coin(double p = 0.5) { return std::bernoulli_distribution(p)(rng_); }

    struct Case {
        int groups = 1;
        int interleave = 1;
        int subSampling = 1;
        bool touch = false;
        bool thin = false;
        int width = 1;
        bool leading = false;  // every pass after the first passes: leading masks on
    };

    // Sets up a random job of the member; 0 when the job check refuses it. `what` describes it.
    int RandomJob(const Member& member, const Case& c, std::string& what) {
        const int groups = c.groups, interleave = c.interleave, subSampling = c.subSampling, width = c.width;
        const bool touch = c.touch, thin = c.thin;
        const HeadType* type = FindHeadType(member.type);
        Set(K_Printer_type, member.type);
        Set(K_8color_printer_uv_mode, member.halfHeadMode);
        Set(K_8color_printer_color_mode, Rand(0, 1));
        const int firstGroup = Rand(0, type->groupsServed - groups);
        Set(K_group_heads_open, ((1 << groups) - 1) << firstGroup);
        Set(K_group_heads_overlap, Rand(0, 3));
        Set(K_pass_num, Rand(1, 4));
        Set(K_printhead_begin_not_use, Coin(0.2) ? Rand(8, 24) : Rand(0, 7));
        Set(K_printhead_end_not_use, Coin(0.2) ? Rand(8, 12) : Rand(0, 7));
        Set(K_is_clear_pass_touch, touch ? Rand(1, 3) : 0);
        Set(K_clear_pass_touch, Rand(0, 24));
        Set(K_clear_pass_touch_height, Rand(1, 20));
        Set(K_clear_pass_touch_width, 8 * Rand(1, 12));
        Set(K_HorzMotorBeginDirection, Rand(0, 1));
        const int blocks = Coin(0.3) ? Rand(1, 3) : 0;
        Set(K_paint_color_block, blocks);
        Set(K_paint_color_block_width, Rand(12000, 30000));  // 1.2 to 3 mm: one or two columns of eight
        Set(K_color_block_picture_distance, Rand(0, 3000));
        for (int c = 0; c < 8; ++c) {
            param_.SetColorDistance(c, Rand(0, 3));
            param_.SetColorDistanceR(c, Rand(0, 3));
            for (int g = 0; g < 3; ++g) {
                param_.SetHeadGap(c, g, Rand(0, 2));
                param_.SetHeadGapR(c, g, Rand(0, 2));
            }
        }
        const int bits = Coin(0.25) ? 2 : 1;
        const int mirror = Coin(0.2) ? 1 : 0;
        const int inputBits = member.type == 0 && Coin() ? 4 : 0;
        job_.SetBitsPerPixel(bits);
        const int prepared = job_.PrepareJob(param_, width, interleave, inputBits, 0, mirror, subSampling);
        for (int c = 0; c < 8; ++c) {
            job_.jobSettings.inkThinCount[c] = thin && Coin(0.7) ? Rand(1, 12) : 0;
            for (uint8_t& mask : job_.jobSettings.inkThinMask[c]) mask = static_cast<uint8_t>(Rand(0, 255));
        }
        std::ostringstream text;
        text << "type " << member.type << " half " << member.halfHeadMode << " groups " << groups << "@"
             << firstGroup << " interleave " << interleave << " sub-sampling " << subSampling << " bits "
             << bits << " input " << inputBits << " mirror " << mirror << " width " << width << " B "
             << job_.headBeginUnused << " E " << job_.headEndUnused << " V " << job_.overlapRows << " Rm "
             << job_.passTouchRows << " passNum " << job_.passNum << " passRows " << job_.passRows
             << " blocks " << blocks << " cbw8 " << job_.colorBlockWidth8;
        what = text.str();
        return prepared;
    }

    // Two passes of a random job and band of the member against the reference; the passes built.
    int RunCase(const Member& member, const Case& c) {
        std::string what;
        const int width = c.width;
        if (!RandomJob(member, c, what)) return 0;
        SCOPED_TRACE(what);
        const int64_t lineBytes =
            (int64_t{width} * (member.type == 0 && job_.inputBitsCode == 4 ? 2 : 1) + 31) / 32 * 4;
        const int64_t rows = 8 * int64_t{job_.columnBytes};
        const int step = LineStep(member.type);
        const int bandLines = Coin(0.2) ? Rand(1, static_cast<int>(rows))
                                        : Rand(1, static_cast<int>(rows * c.interleave * step + 16));
        const int64_t lines = bandLines + int64_t{c.interleave} * job_.overlapRows;
        const int store = static_cast<int>(std::max<int64_t>(1, lines + Rand(-8, 8)));
        job_.SetBandLines(bandLines, store);
        TestBand band = RandomBand(lineBytes, store);
        int built = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const int q = job_.passNum * c.interleave;
            job_.passCount = c.leading ? q + pass : Rand(0, 2 * q);
            if (Coin()) job_.ToggleDirection();
            PassBuildArgs args;
            args.width = Coin(0.7) ? width : Rand(0, width);
            if (FindHeadType(member.type)->subSampledColumns) {
                args.phase = Rand(0, c.subSampling - 1);
                if (Coin(0.3)) {
                    args.off1 = Rand(0, 8);
                    args.off2 = Rand(0, 8);
                }
            }
            SCOPED_TRACE(::testing::Message()
                         << "pass " << pass << " width " << args.width << " phase " << args.phase << " off "
                         << args.off1 << "/" << args.off2 << " passCount " << job_.passCount + 1
                         << " bandLines " << bandLines << " store " << store);
            const std::string diff = CheckPassAgainstReference(job_, band, args);
            EXPECT_EQ(diff, "");
            if (!diff.empty()) return built;
            ++built;
        }
        return built;
    }

    // A band of random lines, some blank, some holding fewer planes; planes with random bits to their end.
    TestBand RandomBand(int64_t lineBytes, int lines) {
        TestBand band(lines, lineBytes);
        const int density = Rand(0, 3);
        for (int l = 0; l < lines; ++l) {
            if (Coin(0.15)) continue;
            band.SetPlanes(l, Rand(1, 8));
            for (int c = 0; c < 8; ++c) {
                for (int64_t b = 0; b < lineBytes; ++b) {
                    const uint32_t bits = static_cast<uint32_t>(rng_());
                    uint8_t value = static_cast<uint8_t>(bits);
                    if (density == 0) value &= static_cast<uint8_t>(bits >> 8);
                    if (density == 1 && (bits >> 16) % 10 < 7) value = 0;
                    band.Plane(l, c)[b] = value;
                }
            }
        }
        return band;
    }
};

TEST_F(BuilderDiffTest, EveryMemberMatchesTheReference) {
    int built = 0;
    for (const Member& member : kMembers) {
        const int served = FindHeadType(member.type)->groupsServed;
        const int required = FindHeadType(member.type)->groupsRequired;
        for (int round = 0; round < 8; ++round) {
            // Both interleaves and sub-samplings with masks and thinning on and off, every group count.
            Case c;
            c.interleave = 1 + round % 2;
            c.subSampling = 1 + (round / 2) % 2;
            c.touch = round / 4 == 0 || Coin(0.3);
            c.thin = round / 4 == 1 || Coin(0.3);
            c.groups = round + required <= served ? round + required : Rand(required, served);
            // Some wide enough to be read eight bytes at a time.
            c.width = Coin(0.1) ? Rand(130, 170) : Rand(1, 40);
            built += RunCase(member, c);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(built, 320);  // most random jobs are accepted
}

TEST_F(BuilderDiffTest, WideBandsWithMasksMatchTheReference) {
    // Lines read eight bytes at a time through masks of every row size, wrapping inside a word or not.
    int built = 0;
    const Member members[] = {{3, 0}, {12, 0}, {22, 0}, {23, 0}, {23, 1}, {24, 0}, {26, 1},
                              {6, 0}, {7, 0},  {10, 0}, {11, 0}, {13, 0}, {14, 0}, {21, 0}};
    for (const Member& member : members) {
        for (int round = 0; round < 3; ++round) {
            Case c;
            c.interleave = 1 + round % 2;
            c.subSampling = 1 + round / 2;
            c.touch = true;
            c.thin = round == 1;
            c.groups =
                Rand(FindHeadType(member.type)->groupsRequired, FindHeadType(member.type)->groupsServed);
            c.width = Rand(130, 300);
            c.leading = true;
            built += RunCase(member, c);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(built, 60);
}

}  // namespace
