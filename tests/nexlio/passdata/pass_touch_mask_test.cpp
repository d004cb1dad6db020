#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "nexlio/passdata/mask_file.h"
#include "pass_job_fixture.h"

namespace {

using namespace nexlio;
using passdata_test::PassJobTest;

// A mask file: the header with its two fields, then `rows` rows of `rowBytes` bytes, row r filled with
// the byte 0x10 + r, cut to `keep` bytes when given.
std::string MaskFileBytes(int32_t rowBytes, int32_t rows, int64_t keep = -1) {
    std::string bytes(48, '\0');
    std::memcpy(&bytes[12], &rowBytes, 4);
    std::memcpy(&bytes[16], &rows, 4);
    for (int r = 0; r < rows && r < 64 && rowBytes > 0 && rowBytes <= 4096; ++r) {
        bytes.append(static_cast<size_t>(rowBytes), char(0x10 + r));
    }
    if (keep >= 0) bytes.resize(static_cast<size_t>(keep));
    return bytes;
}

class MaskTest : public PassJobTest {
  protected:
    MaskTest() {
        Set(K_Printer_type, 3);
        Set(K_is_clear_pass_touch, 1);
        Set(K_clear_pass_touch, 4);
    }
    const uint8_t* MaskA() const { return job_.passTouchMaskA.get(); }
    const uint8_t* MaskB() const { return job_.passTouchMaskB.get(); }
    std::vector<uint8_t> RowA(int r) const {
        const uint8_t* row = MaskA() + r * job_.maskRowBytes;
        return {row, row + job_.maskRowBytes};
    }
    void ExpectComplementary() const {
        for (int64_t i = 0; i < job_.maskBytes; ++i) ASSERT_EQ(MaskB()[i], uint8_t(~MaskA()[i])) << i;
    }
    void WriteMask(const std::string& content) { home_.dir().Write("ostrane.non", content); }
};

TEST_F(MaskTest, FileNames) {
    job_.passTouchLevel = 0;
    EXPECT_EQ(job_.PassTouchMaskFileName(), "ostrane.non");
    job_.passTouchLevel = 1;
    EXPECT_EQ(job_.PassTouchMaskFileName(), "ostrane.non");
    job_.passTouchLevel = 3;
    job_.interleave = 2;
    job_.subSampling = 2;
    EXPECT_EQ(job_.PassTouchMaskFileName(), "ostrane-4-3.non");
}

TEST_F(MaskTest, MoreFileRowsThanMaskRowsTakesTheLastOnes) {
    WriteMask(MaskFileBytes(2, 6));
    Set(K_clear_pass_touch_height, 4);
    ASSERT_EQ(Prepare(), 1);
    EXPECT_EQ(job_.passTouchWidth, 16);  // from the file, whatever the setting
    ASSERT_EQ(job_.maskRows, 4);
    ASSERT_EQ(job_.maskRowBytes, 2);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(RowA(r), std::vector<uint8_t>(2, uint8_t(0x12 + r))) << r;
    ExpectComplementary();
    EXPECT_EQ(job_.passCount, 0);
}

TEST_F(MaskTest, FewerFileRowsAreStretched) {
    WriteMask(MaskFileBytes(1, 4));
    Set(K_clear_pass_touch_height, 6);
    ASSERT_EQ(Prepare(), 1);
    const uint8_t rows[] = {0x10, 0x10, 0x10, 0x11, 0x11, 0x12};
    for (int r = 0; r < 6; ++r) EXPECT_EQ(RowA(r)[0], rows[r]) << r;
    ExpectComplementary();
}

TEST_F(MaskTest, TwoBitPixelsDoubleEveryFileBit) {
    WriteMask(MaskFileBytes(1, 1));  // the byte 0x10: bit 4
    Set(K_clear_pass_touch_height, 2);
    job_.SetBitsPerPixel(2);
    ASSERT_EQ(Prepare(), 1);
    ASSERT_EQ(job_.maskRowBytes, 2);
    EXPECT_EQ(RowA(1), (std::vector<uint8_t>{0x00, 0x03}));
    uint8_t out[4];
    const uint8_t in[2] = {0x81, 0x5A};
    CSendData::DoubleMaskBits(2, out, in);
    EXPECT_EQ(out[0], 0x03);  // bit 0 -> bits 0 and 1 of the first byte
    EXPECT_EQ(out[1], 0xC0);  // bit 7 -> bits 6 and 7 of the second
    EXPECT_EQ(out[2], 0xCC);
    EXPECT_EQ(out[3], 0x33);
}

TEST_F(MaskTest, DamagedFilesFallBackToTheDefaultMasks) {
    Set(K_clear_pass_touch_height, 8);
    ASSERT_EQ(Prepare(), 1);  // no file
    const std::vector<uint8_t> defaults(MaskA(), MaskA() + job_.maskBytes);
    const int width = job_.passTouchWidth;
    const std::string damaged[] = {
        MaskFileBytes(2, 0),           // no rows
        MaskFileBytes(-2, 4),          // negative row bytes
        MaskFileBytes(2, 1 << 30),     // more rows than any mask
        MaskFileBytes(1 << 20, 1),     // rows too wide (and missing)
        MaskFileBytes(2, 10, 48 + 7),  // shorter than its header says
        std::string(20, '\x01'),       // no whole header
    };
    for (const std::string& content : damaged) {
        WriteMask(content);
        ASSERT_EQ(Prepare(), 1);
        EXPECT_EQ(job_.passTouchWidth, width);
        EXPECT_EQ(std::vector<uint8_t>(MaskA(), MaskA() + job_.maskBytes), defaults);
    }
}

TEST_F(MaskTest, AReadOnlyFileIsRead) {
    WriteMask(MaskFileBytes(3, 8));
    ASSERT_EQ(::chmod(home_.dir().File("ostrane.non").c_str(), 0444), 0);
    Set(K_clear_pass_touch_height, 8);
    ASSERT_EQ(Prepare(), 1);
    EXPECT_EQ(job_.passTouchWidth, 24);
    EXPECT_EQ(RowA(7)[2], 0x17);
    ASSERT_TRUE(ReadMaskFile(home_.dir().File("ostrane.non")).has_value());
}

TEST_F(MaskTest, FileBuilderCopiesNothingAtLevelZero) {
    const uint8_t file[4] = {1, 2, 3, 4};
    uint8_t a[4] = {}, b[4] = {};
    job_.BuildPassTouchMasks(a, b, 8, 4, 0, 1, file, 1, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a[i], 0);
        EXPECT_EQ(b[i], 0xFF);
    }
}

// Default masks by their properties: row i of the top half complements row R - 1 - i, a level-1 top
// byte has seven bits and its bottom byte one, the middle row of an odd count stays 0.
TEST_F(MaskTest, DefaultRandomHalvesForEveryRowCount) {
    for (int rows = 1; rows <= 21; ++rows) {
        SCOPED_TRACE(rows);
        const int w = 3;
        std::vector<uint8_t> a(static_cast<size_t>(rows * w)), b(a.size());
        job_.BuildDefaultPassTouchMasks(a.data(), b.data(), 8 * w, rows, 1, 1);
        for (int i = 0; i < rows; ++i) {
            for (int x = 0; x < w; ++x) {
                const uint8_t value = a[static_cast<size_t>(i * w + x)];
                const uint8_t mirror = a[static_cast<size_t>((rows - 1 - i) * w + x)];
                ASSERT_EQ(b[static_cast<size_t>(i * w + x)], uint8_t(~value));
                if (2 * i + 1 == rows) {
                    ASSERT_EQ(value, 0);
                } else if (i < rows / 2) {
                    ASSERT_EQ(std::popcount(value), 7);
                    ASSERT_EQ(mirror, uint8_t(~value));
                }
            }
        }
    }
}

TEST_F(MaskTest, DefaultMasksRepeatForASeedAndDifferAcrossSeeds) {
    auto build = [&](uint32_t seed) {
        job_.SetMaskSeed(seed);
        std::vector<uint8_t> a(64 * 8), b(a.size());
        job_.BuildDefaultPassTouchMasks(a.data(), b.data(), 64, 64, 1, 1);
        return a;
    };
    EXPECT_EQ(build(5), build(5));
    EXPECT_NE(build(5), build(6));
}

TEST_F(MaskTest, DefaultDiagonalFeather) {
    uint8_t a[2], b[2];
    job_.BuildDefaultPassTouchMasks(a, b, 8, 2, 2, 1);
    EXPECT_EQ(a[1], 0xAA);
    EXPECT_EQ(a[0], 0x55);
    EXPECT_EQ(b[1], 0x55);
    // Larger masks keep the mirror property at every pixel depth.
    for (int n : {1, 2}) {
        for (int rows : {3, 7, 16, 40}) {
            const int w = 5;
            const int rowBytes = w * n;
            std::vector<uint8_t> ma(static_cast<size_t>(rows * rowBytes)), mb(ma.size());
            job_.BuildDefaultPassTouchMasks(ma.data(), mb.data(), 8 * w, rows, 2, n);
            for (int r = 0; r < rows / 2; ++r) {
                for (int k = 0; k < rowBytes; ++k) {
                    ASSERT_EQ(ma[static_cast<size_t>(r * rowBytes + k)],
                              uint8_t(~ma[static_cast<size_t>((rows - 1 - r) * rowBytes + k)]));
                }
            }
        }
    }
}

TEST_F(MaskTest, TwoBitDefaultUnitsCoverWholePixels) {
    std::vector<uint8_t> a(10 * 4), b(a.size());
    job_.BuildDefaultPassTouchMasks(a.data(), b.data(), 16, 10, 1, 2);
    for (int r = 5; r < 10; ++r) {
        for (int x = 0; x < 2; ++x) {
            const uint8_t* unit = &a[static_cast<size_t>(r * 4 + 2 * x)];
            ASSERT_EQ(std::popcount(unsigned{unit[0]}) + std::popcount(unsigned{unit[1]}), 2);
            // The two bits are one pixel: an even bit and the odd one above it.
            for (int k = 0; k < 2; ++k) ASSERT_EQ((unit[k] & 0x55) << 1, unit[k] & 0xAA);
        }
    }
}

TEST_F(MaskTest, MaskShapeFollowsTheHeadType) {
    Set(K_clear_pass_touch_height, 10);
    Set(K_clear_pass_touch_width, 16);
    Set(K_Printer_type, 11);  // a staggered pair: a row per overlap row, as the single heads
    Set(K_group_heads_open, 3);
    ASSERT_EQ(Prepare(), 1);
    EXPECT_EQ(job_.maskRows, 10);
    EXPECT_EQ(job_.maskRowBytes, 2);
    ExpectComplementary();

    // Type 24 reads a mask row across the sub-sampled line: each row repeats its pattern.
    Set(K_Printer_type, 24);
    Set(K_group_heads_open, 15);  // the groups its packer serves
    Set(K_is_clear_pass_touch, 4);
    job_.SetBitsPerPixel(2);
    job_.packingCheck = false;  // built only: the stream takes type 24 without sub-sampling
    ASSERT_EQ(Prepare(64, 1, 3), 1);
    ASSERT_EQ(job_.maskRows, 10);
    ASSERT_EQ(job_.maskRowBytes, 12);
    for (int r = 0; r < job_.maskRows; ++r) {
        const std::vector<uint8_t> row = RowA(r);
        for (int k = 4; k < 12; ++k) ASSERT_EQ(row[static_cast<size_t>(k)], row[static_cast<size_t>(k - 4)]);
    }
    ExpectComplementary();

    Set(K_Printer_type, 0);  // its builders never read masks
    ASSERT_EQ(Prepare(), 1);
    EXPECT_EQ(job_.maskBytes, 0);
    EXPECT_NE(job_.passTouchMaskA, nullptr);
}

}  // namespace
