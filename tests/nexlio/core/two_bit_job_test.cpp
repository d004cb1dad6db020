// Two-bit jobs on the heads of types 23 and 25, from the job controller to the bytes the board received:
// every transfer column of a pass is read back into the drop of each nozzle row, and each drop must be
// the pixel of the line and column it prints. The drop of a nozzle row is its two bits of the column: the
// half that carries the large drop (the first half for type 23, the second for type 25) gives value 2,
// the other half value 1.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "nexlio/core/trans_data_info.h"
#include "pic_print_fixture.h"
#include "support/head_distances.h"

namespace {

using namespace nexlio;
using nexlio_testing::JobSetup;
using nexlio_testing::PicPrintFixture;

constexpr int kColumnBytes = 720;
constexpr int kHeadRows = 180;

// The channel the picture is printed with: type 25 carries no channel 0.
int PictureChannel(int headType) {
    return headType == 25 ? 2 : 0;
}

// Drops of the picture's channel over the 180 nozzle rows of one transfer column (PrintHeaderPosition
// 1).
std::vector<int> ColumnDrops(const uint8_t* column, int headType, int highToLow) {
    // The channel's two bits in a word: type 23 carries channel 0 first (bits 23 and 7), type 25
    // channel 2 third of its six (bits 19 and 3); highToLow swaps which one is the earlier row.
    const int earlyBit = headType == 25 ? (highToLow ? 3 : 19) : (highToLow ? 7 : 23);
    const int lateBit = headType == 25 ? (highToLow ? 19 : 3) : (highToLow ? 23 : 7);
    const int largeHalf = headType == 25 ? 1 : 0;
    std::vector<int> drops(kHeadRows, 0);
    for (int half = 0; half < 2; ++half) {
        const int value = half == largeHalf ? 2 : 1;
        for (int w = 0; w < kHeadRows / 2; ++w) {
            const uint8_t* at = column + 360 * half + 4 * w;
            const uint32_t word = at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
            if (word >> earlyBit & 1) drops[2 * w] |= value;
            if (word >> lateBit & 1) drops[2 * w + 1] |= value;
        }
    }
    return drops;
}

// What the passes printed against the picture.
struct Tally {
    int dots = 0;     // drops of the picture
    int inPlace = 0;  // printed where they belong with their value
    int missing = 0;  // not printed at all
    int wrongValue = 0;
    int extra = 0;  // printed where the picture has none
    bool operator==(const Tally&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Tally& t) {
    return out << t.dots << " dots: " << t.inPlace << " in place, " << t.missing << " missing, " << t.wrongValue
               << " with another drop, " << t.extra << " extra";
}

// Every drop of a picture of `dots` drops printed once, where it belongs.
Tally Exact(int dots) {
    return Tally{dots, dots, 0, 0, 0};
}

class TwoBitJobTest : public PicPrintFixture {
  protected:
    static constexpr int kPixels = 128;

    TwoBitJobTest() {
        board_.SetPassBytesKept(64);
    }

    // The picture: every drop value at every place, none of them in step with the columns or lines.
    static int Drop(int x, int y) { return (x * 7 + y * 5 + x * y / 3) % 4; }

    // The lines as the job's line intake stores them: at 360 dpi across the two sub-sampled halves of
    // each line (the even pixels, then the odd ones) side by side.
    bool SendPicture(int lines, int channel, int xMul) {
        const int half = kPixels / xMul;
        for (int y = 0; y < lines; ++y) {
            if (!slot_) return false;
            slot_->planeCount = channel + 1;
            slot_->leftBlank = 0;
            slot_->rightBlank = 0;
            for (int c = 0; c <= channel; ++c) {
                slot_->planeLength[c] = 2 * kPixels;
                for (int b = 0; b < kPixels / 4; ++b) {
                    uint8_t byte = 0;
                    for (int d = 0; d < 4; ++d) {
                        const int stored = 4 * b + d;
                        const int x = stored % half * xMul + stored / half;
                        byte = static_cast<uint8_t>(byte << 2 | Drop(x, y));
                    }
                    slot_->plane[c][b] = c == channel ? byte : 0;
                }
            }
            slot_ = print_->SendLine();
        }
        return slot_ != nullptr;
    }


    // Prints the picture with one group at dpi x dpi; the passes the board received.
    std::vector<boardsim::PassTransfer> Print(int headType, int lines, int beginDirection, int dpi) {
        param_.SetParamByIndex(K_Printer_type, headType);
        param_.SetParamByIndex(K_group_heads_open, 1);
        param_.SetParamByIndex(K_HorzMotorBeginDirection, beginDirection);
        Make(64);
        const size_t before = board_.PassTransfers().size();
        JobSetup job;
        job.width = 2 * kPixels;
        job.colorBits = 2;
        job.x = job.y = dpi;
        if (!Begin(job)) {
            ADD_FAILURE() << "refused: " << static_cast<int>(print_->LastBeginRefusal());
            return {};
        }
        EXPECT_TRUE(SendPicture(lines, PictureChannel(headType), dpi / 180));
        EXPECT_EQ(print_->EndPrintJob(), 1);
        EXPECT_EQ(print_->StopPrintJob(0, 0), 1);
        auto passes = board_.PassTransfers();
        passes.erase(passes.begin(), passes.begin() + static_cast<std::ptrdiff_t>(before));
        return passes;
    }

    // Runs the job (one group, 180 x 180 or 360 x 360 dpi) and reads back every pass. At 180 dpi pass k
    // prints lines 180k to 180k + 179 with nozzle rows 0 to 179, and a forward pass's data column x is
    // pixel x, a reverse pass's pixel 127 - x. At 360 dpi a band of 360 lines moves on by 90 lines a
    // pass, starting 270 lines before the picture; pass k prints the band lines of its interleave phase
    // k mod 2 and the pixels of its sub-position (k mod 4) / 2, so that every line and pixel falls to
    // one pass.
    Tally RunJob(int headType, int lines, int beginDirection, int dpi = 180) {
        testing_support::ZeroHeadDistances(param_);
        std::vector<boardsim::PassTransfer> passes = Print(headType, lines, beginDirection, dpi);
        Tally tally;
        if (passes.empty()) return tally;
        const int xMul = dpi / 180;
        const int lead = print_->HorzAdjust() / xMul;
        const int highToLow = param_.GetParamByIndex(K_PrintHeaderHighToLowSelect);
        for (int y = 0; y < lines; ++y) {
            for (int x = 0; x < kPixels; ++x) tally.dots += Drop(x, y) != 0;
        }
        const int columns = kPixels / xMul;
        for (int k = 0; k < static_cast<int>(passes.size()); ++k) {
            const bool reverse = (k % 2 == 1) == (beginDirection != 0);
            const int subPosition = xMul == 1 ? 0 : k % 4 / 2;
            const int firstLine = xMul == 1 ? kHeadRows * k : 90 * k - 270 + k % 2;
            const auto& bytes = passes[static_cast<size_t>(k)].bytes;
            for (int j = 0; j < columns; ++j) {
                const int x = subPosition + xMul * (reverse ? columns - 1 - j : j);
                const size_t at = static_cast<size_t>(lead + j) * kColumnBytes;
                const std::vector<int> drops =
                    at + kColumnBytes <= bytes.size() ? ColumnDrops(bytes.data() + at, headType, highToLow)
                                                      : std::vector<int>(kHeadRows, 0);
                for (int r = 0; r < kHeadRows; ++r) {
                    const int y = firstLine + xMul * r;
                    const int want = y >= 0 && y < lines ? Drop(x, y) : 0;
                    const int got = drops[static_cast<size_t>(r)];
                    if (want != 0 && got == want) ++tally.inPlace;
                    if (want != 0 && got == 0) ++tally.missing;
                    if (want != 0 && got != 0 && got != want) ++tally.wrongValue;
                    if (want == 0 && got != 0) ++tally.extra;
                }
            }
        }
        return tally;
    }
};

// Type 23, 128 two-bit pixels (a page of 256), head distances 0: one pass of 128 transfer columns
// carries every drop. Halving the width twice sent 64 columns, and pixels 64 to 127 never printed.
TEST_F(TwoBitJobTest, EveryPixelOfTheLinePrints) {
    EXPECT_EQ(RunJob(23, 96, 1), Exact(9712));
}

// Three passes, forward and reverse, with either begin direction: a drop of 2 is the large drop and 1
// the small one in every pass. With the begin direction 0 they came out exchanged.
TEST_F(TwoBitJobTest, DropValuesHoldInBothDirectionsAndBothBeginDirections) {
    for (int type : {23, 25}) {
        for (int beginDirection : {1, 0}) {
            SCOPED_TRACE("type " + std::to_string(type) + " begin direction " + std::to_string(beginDirection));
            EXPECT_EQ(RunJob(type, 400, beginDirection), Exact(40487));
            print_.reset();
        }
    }
}

// Type 23 at 360 x 360 dpi: two sub-positions and two interleave phases, four passes a band, every drop
// in its place. With the width halved twice the stream sent half of each pass's columns.
TEST_F(TwoBitJobTest, EveryPixelPrintsAt360) {
    EXPECT_EQ(RunJob(23, 96, 1, 360), Exact(9712));
}

// The same with the record's own head distances, whose head shifts widen every pass: the passes of one
// direction carried no data at all (here the forward ones), as their data lies at the far end of the
// pass's columns, past the part of the pass the stream sent. Counted over all passes, every drop of
// each value is sent once.
TEST_F(TwoBitJobTest, EveryPassAt360CarriesItsLinesWithTheRecordsHeadDistances) {
    const auto passes = Print(23, 96, 1, 360);
    ASSERT_EQ(passes.size(), 5u);
    const int highToLow = param_.GetParamByIndex(K_PrintHeaderHighToLowSelect);
    int want[4] = {};
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < kPixels; ++x) ++want[Drop(x, y)];
    }
    int got[4] = {};
    std::vector<int> perPass;
    for (const auto& pass : passes) {
        int drops = 0;
        for (size_t at = 0; at + kColumnBytes <= pass.bytes.size(); at += kColumnBytes) {
            for (int d : ColumnDrops(pass.bytes.data() + at, 23, highToLow)) {
                ++got[d];
                drops += d != 0;
            }
        }
        perPass.push_back(drops);
    }
    EXPECT_EQ(got[1], want[1]);
    EXPECT_EQ(got[2], want[2]);
    EXPECT_EQ(got[3], want[3]);
    EXPECT_EQ(want[1] + want[2] + want[3], 9712);
    // Each pass carries the drops of its lines and pixels, the reverse passes 2 and 4 as well.
    std::vector<int> expected;
    for (int k = 0; k < 5; ++k) {
        int drops = 0;
        for (int r = 0; r < kHeadRows; ++r) {
            const int y = 90 * k - 270 + k % 2 + 2 * r;
            for (int x = k % 4 / 2; y >= 0 && y < 96 && x < kPixels; x += 2) drops += Drop(x, y) != 0;
        }
        expected.push_back(drops);
    }
    EXPECT_EQ(expected, (std::vector<int>{1754, 2736, 2720, 2384, 118}));
    EXPECT_EQ(perPass, expected);
}

}  // namespace
