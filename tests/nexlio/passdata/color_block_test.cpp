#include <gtest/gtest.h>

#include <vector>

#include "nexlio/passdata/head_types.h"
#include "nexlio/passdata/pass_row_pack.h"
#include "pass_job_fixture.h"

namespace {

using namespace nexlio;
using passdata_test::PassJobTest;

class ColorBlockTest : public PassJobTest {
  protected:
    static constexpr int kWidth = 40;

    ColorBlockTest() {
        Set(K_paint_color_block, 3);
        Set(K_paint_color_block_width, 10 * 10000);      // 8 columns a channel
        Set(K_color_block_picture_distance, 2 * 10000);  // 14 columns
        param_.SetColorDistance(3, 5);                   // head shifts that differ by channel
        param_.SetHeadGapR(2, 1, 2);
    }

    // The pattern byte of head row byte `i` in block column `j` as the head type paints it.
    static uint8_t PatternByte(const HeadType& type, int groups, int j, int i, int firstLine, int lastLine) {
        if (groups >= 2 || type.colorBlock == ColorBlockKind::Solid) return 0xFF;
        if (type.colorBlock == ColorBlockKind::EmptyOneGroup) return 0;
        if (i < firstLine / 8 || i >= (lastLine + 7) / 8) return 0;
        uint8_t value = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if ((8 * i + bit) % 3 == j % 3) value |= static_cast<uint8_t>(0x80 >> bit);
        }
        return value;
    }

    // Paints both blocks of both directions as the builders place them, and checks every byte of the pass
    // buffer: the blocks fill exactly their columns of each open head slot, and nothing else is touched.
    void CheckBlocks(const HeadType& type, int groups) {
        const int64_t cb = job_.columnBytes;
        const int hb = job_.headColumnBytes;
        const int64_t pb = job_.planeBytes;
        const int w8 = job_.colorBlockWidth8;
        const int64_t gap = job_.colorBlockDistance;
        const int first = 9, last = 150;
        const int64_t cols = type.subSampledColumns ? kWidth / job_.subSampling : kWidth;
        std::vector<uint8_t> expected(static_cast<size_t>(job_.passBufferBytes), 0);
        auto expect = [&](const PlaneOffsets& at, bool channelZeroFirst) {
            for (int c = 0; c < 8; ++c) {
                for (int h = 0; h < groups; ++h) {
                    const int64_t block = channelZeroFirst ? c : 7 - c;
                    for (int j = 0; j < w8; ++j) {
                        for (int i = 0; i < hb; ++i) {
                            const int64_t at_byte = at[c][h] + (block * w8 + j) * cb + i;
                            expected[static_cast<size_t>(at_byte)] |=
                                PatternByte(type, groups, j, i, first, last);
                        }
                    }
                }
            }
        };
        auto trailing = [&](const PlaneOffsets& prepared) {
            PlaneOffsets at = prepared;
            for (auto& row : at) {
                for (int h = 0; h < groups; ++h) row[h] += cb * (cols + 8 * w8 + 2 * gap);
            }
            return at;
        };

        // Forward: leading block, picture moved behind it, trailing block.
        PlaneOffsets fwd = job_.fwdPlaneOffset;
        expect(fwd, true);
        job_.AddColorBlocksAndShift(fwd, 1, 0, first, last);
        for (int c = 0; c < 8; ++c) {
            for (int h = 0; h < groups; ++h) {
                ASSERT_EQ(fwd[c][h], job_.fwdPlaneOffset[c][h] + (gap + 8 * w8) * cb);
            }
        }
        job_.AddColorBlocks(trailing(job_.fwdPlaneOffset), 1, 0, first, last);
        expect(trailing(job_.fwdPlaneOffset), true);
        // Reverse: channel 7's block first.
        PlaneOffsets rev = job_.revPlaneOffset;
        job_.AddColorBlocksAndShift(rev, 0, 1, first, last);
        expect(job_.revPlaneOffset, false);
        job_.AddColorBlocks(trailing(job_.revPlaneOffset), 0, 1, first, last);
        expect(trailing(job_.revPlaneOffset), false);

        const uint8_t* buffer = job_.passBuffer.get();
        for (int64_t b = 0; b < 16 * pb; ++b) {
            ASSERT_EQ(buffer[b], expected[static_cast<size_t>(b)])
                << "byte " << b << " plane " << b / pb << " column " << b % pb / cb << " slot byte "
                << b % cb;
        }
    }
};

TEST_F(ColorBlockTest, EveryHeadTypeAndGroupCountPaintsOnlyItsOwnColumns) {
    for (int code = 0; code <= 27; ++code) {
        const HeadType* type = FindHeadType(code);
        if (!type) continue;
        for (int groups = 1; groups <= 4; ++groups) {
            SCOPED_TRACE(testing::Message() << "type " << code << " groups " << groups);
            Set(K_Printer_type, code);
            Set(K_group_heads_open, (1 << groups) - 1);
            // Sub-sampled where the type's builder sub-samples (the others take no sub-sampling).
            const int prepared = Prepare(kWidth, 1, type->subSampledColumns ? 2 : 1);
            if (groups > type->groupsServed) {
                EXPECT_EQ(prepared, 0);
                EXPECT_EQ(job_.LastRefusal(), PassJobRefusal::TooManyGroups);
                continue;
            }
            if (groups < type->groupsRequired) {
                EXPECT_EQ(prepared, 0);
                EXPECT_EQ(job_.LastRefusal(), PassJobRefusal::TooFewGroups);
                continue;
            }
            if (CheckPackerServes(code, (1 << groups) - 1, 1, PackSettings{}) != PackRefusal::None) {
                EXPECT_EQ(job_.LastRefusal(), PassJobRefusal::NotPacked);  // would print blank columns
                continue;
            }
            ASSERT_EQ(prepared, 1) << PassJobRefusalText(job_.LastRefusal());
            ASSERT_EQ(job_.colorBlockBytes, job_.columnBytes * 8);
            CheckBlocks(*type, groups);
        }
    }
}

TEST_F(ColorBlockTest, ABlockNeverLeavesThePlaneOfItsPosition) {
    Set(K_Printer_type, 3);
    Set(K_group_heads_open, 1);
    ASSERT_EQ(Prepare(kWidth), 1);
    PlaneOffsets at{};
    // Channel 0's block would start in plane 0's last column and run on into plane 1.
    for (int c = 0; c < 8; ++c) at[c][0] = job_.planeBytes - job_.columnBytes - c * job_.colorBlockBytes;
    job_.AddColorBlocks(at, 1, 0, 0, 511);
    const uint8_t* buffer = job_.passBuffer.get();
    int64_t set = 0;
    for (int64_t b = 0; b < 16 * job_.planeBytes; ++b) set += buffer[b] != 0;
    for (int64_t b = job_.planeBytes; b < 16 * job_.planeBytes; ++b) ASSERT_EQ(buffer[b], 0) << b;
    EXPECT_GT(set, 0);  // the column that fits is painted
}

}  // namespace
