/*
 * Checks that the cut mark loader believes a header only as far as the bytes behind it bear it
 * out. A table of crafted headers is serialised to a temporary file and loaded: accepted files
 * must yield exactly the body the header describes, and rejected ones must give a matching reason
 * and leave the record empty. Separate tests cover the vertical resolution, the height conversion,
 * a missing file and a truncated header.
 */
#include "nexlio/core/cut_mark_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/temp_dir.h"

namespace {

using namespace nexlio;

// A mark file whose header words are crafted and whose body holds `bodyBytes` bytes (byte i = i).
struct MarkFileCase {
    // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
    // digits or underscores.
    const char* name;
    int32_t colours;
    int32_t rowBytes;
    int32_t lines;
    int32_t width;
    // Set independently of the header words, so a case can claim more or less than the file holds.
    int64_t bodyBytes;
    const char* error;  // a part of the reason; null: the file loads
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// a raw byte dump.
void PrintTo(const MarkFileCase& c, std::ostream* out) {
    *out << c.name;
}

std::string MarkFile(const MarkFileCase& c) {
    RasterFileHeader h;
    h.magic = RasterFileHeader::kMagic;
    h.xDpi = h.yDpi = 720;
    h.colours = c.colours;
    h.bytesPerColourRow = c.rowBytes;
    h.lineCount = c.lines;
    h.width = c.width;
    std::string bytes(RasterFileHeader::kSize, '\0');
    // Writes straight into the string's buffer, which therefore has to be kSize long already.
    h.ToBytes(reinterpret_cast<uint8_t*>(bytes.data()));
    for (int64_t i = 0; i < c.bodyBytes; ++i) bytes.push_back(static_cast<char>(i));
    return bytes;
}

class CutMarkFileTest : public ::testing::TestWithParam<MarkFileCase> {
  protected:
    testing_support::TempDir dir_;
};

TEST_P(CutMarkFileTest, HeaderCheckedAgainstTheBody) {
    const MarkFileCase& c = GetParam();
    dir_.Write("KeziFlag_1.prn", MarkFile(c));
    CutMarkRecord mark;
    // Stale bytes from an earlier load: success must replace them and failure must clear them.
    mark.data.assign(3, 0xEE);
    std::string error;
    const bool loaded = LoadCutMarkFile(dir_.File("KeziFlag_1.prn"), mark, error);
    if (!c.error) {
        ASSERT_TRUE(loaded) << error;
        // Widening the first factor makes the whole product 64-bit.
        const int64_t body = int64_t{c.colours} * c.rowBytes * c.lines;
        // Fatal on mismatch, so back() below is not reached with an empty vector.
        ASSERT_EQ(static_cast<int64_t>(mark.data.size()), body);  // what the header says, no more
        // Since byte i holds i, the last value shows where reading stopped: a 16-byte body in a
        // 40-byte file ends in 15, not 39.
        EXPECT_EQ(mark.data.back(), static_cast<uint8_t>(body - 1));
        EXPECT_EQ(mark.header.lineCount, c.lines);
        EXPECT_TRUE(error.empty());
        return;
    }
    EXPECT_FALSE(loaded);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(mark.data.empty());
    EXPECT_EQ(mark.header.lineCount, 0);
}

constexpr int32_t kMax = 0x7FFFFFFF;

// NineColours supplies all 9 bytes its header claims, so the colour limit alone can reject it.
// HugeColourCount also breaks that limit but expects the size message, which pins the order of the
// two checks.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutMarkFileTest,
    ::testing::Values(
        MarkFileCase{"Exact", 2, 16, 3, 100, 96, nullptr},
        MarkFileCase{"LongerFileReadsOnlyTheBody", 1, 8, 2, 60, 40, nullptr},
        MarkFileCase{"HugeWidthWordUnused", 1, 8, 2, kMax, 16, nullptr},
        MarkFileCase{"HugeRowBytes", 1, kMax, 1, 64, 64, "2147483647 bytes x 1 lines do not fit"},
        MarkFileCase{"HugeColourCount", (1 << 30) + 1, 16, 1 << 30, 64, 64, "do not fit"},
        // 65536 x 65536 is 0 in 32 bits: the body must not be sized from a wrapped product.
        MarkFileCase{"ProductWrapsIn32Bits", 1, 65536, 65536, 64, 0, "65536 bytes x 65536 lines do not fit"},
        MarkFileCase{"LinesBeyondTheBody", 1, 16, 1000, 64, 64, "1000 lines do not fit"},
        MarkFileCase{"BodyBeyondTheLargestMark", 1, 1 << 20, 65, 64, 0, "largest mark body"},
        MarkFileCase{"NegativeColours", -1, 16, 4, 64, 64, "colour count -1"},
        MarkFileCase{"ZeroColours", 0, 16, 4, 64, 64, "colour count 0"},
        MarkFileCase{"NineColours", 9, 1, 1, 64, 9, "colour count 9 is outside 1 to 8"},
        MarkFileCase{"EightColours", 8, 1, 1, 64, 8, nullptr},
        MarkFileCase{"NegativeRowBytes", 1, -16, 4, 64, 64, "bytes per colour row -16"},
        MarkFileCase{"NegativeLines", 1, 16, -4, 64, 64, "line count -4"},
        MarkFileCase{"MostNegativeLines", 1, 16, INT32_MIN, 64, 64, "line count -2147483648"}),
    [](const ::testing::TestParamInfo<MarkFileCase>& info) { return std::string(info.param.name); });

TEST(CutMarkFileReadTest, HeightNeedsAVerticalResolution) {
    testing_support::TempDir dir;
    RasterFileHeader h;
    h.colours = 1;
    h.bytesPerColourRow = 1;
    h.lineCount = 36;
    std::string bytes(RasterFileHeader::kSize, '\0');
    h.ToBytes(reinterpret_cast<uint8_t*>(bytes.data()));
    bytes.append(36, '\x01');
    dir.Write("KeziFlag_1.prn", bytes);
    CutMarkRecord mark;
    std::string error;
    EXPECT_FALSE(LoadCutMarkFile(dir.File("KeziFlag_1.prn"), mark, error));
    EXPECT_EQ(error, "vertical resolution 0 is not positive");
    // A zero resolution yields height 0 rather than a division by zero.
    EXPECT_EQ(CutMarkHeightUnits(h), 0);
    // 36 * 1016 / 360 is 101.6, and the fraction is dropped.
    h.yDpi = 360;
    EXPECT_EQ(CutMarkHeightUnits(h), 101);  // 36 lines of 1/360 inch in 1/1016 inch
    // 2147483647 * 1016 exceeds 32 bits, so the height must saturate instead of wrapping.
    h.yDpi = 1;
    h.lineCount = INT32_MAX;
    EXPECT_EQ(CutMarkHeightUnits(h), INT32_MAX);
}

TEST(CutMarkFileReadTest, MissingOrCutFiles) {
    testing_support::TempDir dir;
    CutMarkRecord mark;
    std::string error;
    // Must run before the Write below, while the path does not exist yet.
    EXPECT_FALSE(LoadCutMarkFile(dir.File("KeziFlag_1.prn"), mark, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    // One byte short of a full header.
    dir.Write("KeziFlag_1.prn", std::string(47, '\0'));
    EXPECT_FALSE(LoadCutMarkFile(dir.File("KeziFlag_1.prn"), mark, error));
    EXPECT_EQ(error, "shorter than its 48-byte header");
    EXPECT_TRUE(mark.data.empty());
}

}  // namespace
