// Jobs on the heads of types 22, 23 and 25, from the job controller to the bytes the board received:
// every transfer column of every pass is read back into the drop of each nozzle, each nozzle is given
// the line it prints by the band the pass was built from, and each transfer column the pixel it prints
// by the pass's direction and sub-position. The picture must come back whole: every drop once, in its
// place, with its value (a feed that moves the media by the band's advance is taken as given).
//
// A nozzle's drop is its two bits of the column: the half that carries the large drop (the first half,
// bytes 0 to 359; the second for type 25) gives value 2, the other half value 1. Nozzles are counted
// from the head's first row; the two slots of a type-22 pair fall between each other, slot 1's row k
// at nozzle 2k and slot 0's at 2k + 1.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "nexlio/core/trans_data_info.h"
#include "nexlio/passdata/head_types.h"
#include "nexlio/core/pic_print_geometry.h"
#include "pic_print_fixture.h"
#include "support/head_distances.h"

namespace {

using namespace nexlio;
using nexlio_testing::JobSetup;
using nexlio_testing::PicPrintFixture;

constexpr int kColumnBytes = 720;

// Where channel c's two bits of a word lie (PrintHeaderPosition 1, PrintHeaderHighToLowSelect 0): the
// earlier nozzle's bit and the later one's, for each block of the half that a word is read from.
struct WordBits {
    int early;
    int late;
};

// Type 23 carries channels 0 to 7, type 25 channels 6, 4, 2, 3, 5, 7, type 22 channels 2 to 5 of each
// slot (slot 0 at the odd bits, slot 1 at the even ones).
WordBits BitsOf(int headType, int channel, int slot) {
    if (headType == 23) return {23 - channel, 7 - channel};
    if (headType == 25) {
        static constexpr int kOrder[8] = {-1, -1, 2, 3, 1, 4, 0, 5};
        const int j = kOrder[channel];
        return {21 - j, 5 - j};
    }
    const int k = channel - 2;
    return slot == 0 ? WordBits{23 - 2 * k, 7 - 2 * k} : WordBits{22 - 2 * k, 6 - 2 * k};
}

// The drop of every nozzle of one transfer column for `channel`.
std::vector<int> ColumnDrops(const uint8_t* column, int headType, int channel, int highToLow) {
    const int slots = headType == 22 ? 2 : 1;
    const int largeHalf = headType == 25 ? 1 : 0;
    std::vector<int> drops(static_cast<size_t>(180 * slots), 0);
    for (int half = 0; half < 2; ++half) {
        const int value = half == largeHalf ? 2 : 1;
        for (int w = 0; w < 90; ++w) {
            const uint8_t* at = column + 360 * half + 4 * w;
            const uint32_t word = at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
            for (int slot = 0; slot < slots; ++slot) {
                WordBits bits = BitsOf(headType, channel, slot);
                if (highToLow) bits = {bits.late, bits.early};
                for (int r = 0; r < 2; ++r) {
                    const int row = 2 * w + r;
                    const int nozzle = slots == 1 ? row : 2 * row + (slot == 0 ? 1 : 0);
                    if (word >> (r == 0 ? bits.early : bits.late) & 1)
                        drops[static_cast<size_t>(nozzle)] |= value;
                }
            }
        }
    }
    return drops;
}

// What the passes printed against the picture.
struct Tally {
    int dots = 0;     // drops of the picture
    int inPlace = 0;  // printed once where they belong, with their value
    int missing = 0;  // not printed at all
    int wrongValue = 0;
    int twice = 0;  // printed more than once
    int extra = 0;  // printed where the picture has none
    bool operator==(const Tally&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Tally& t) {
    return out << t.dots << " dots: " << t.inPlace << " in place, " << t.missing << " missing, " << t.wrongValue
               << " with another drop, " << t.twice << " inked twice, " << t.extra << " extra";
}

// Every drop of a picture of `dots` drops printed once, where it belongs.
Tally Exact(int dots) {
    return Tally{dots, dots, 0, 0, 0, 0};
}

struct Job {
    int headType = 23;
    int dpi = 180;
    int colorBits = 2;
    int lines = 96;
    int beginDirection = 1;
    int newPrintMode = 0;
    int passTouch = 0;    // is_clear_pass_touch
    int beginUnused = 0;  // printhead_begin_not_use
    int endUnused = 0;
    bool zeroDistances = true;
};

class PictureInPassesTest : public PicPrintFixture {
  protected:
    static constexpr int kPixels = 128;

    PictureInPassesTest() { board_.SetPassBytesKept(256); }

    // The picture: every drop value at every place, none of them in step with the columns or lines.
    static int Drop(int x, int y) { return (x * 7 + y * 5 + x * y / 3) % 4; }
    // The drop a pixel of the job prints: a one-bit job's ink prints both drops at 180 dpi across and
    // the small one above.
    static int Printed(const Job& job, int x, int y) {
        const int drop = Drop(x, y);
        if (job.colorBits == 2 || drop == 0) return drop;
        return job.dpi == 180 ? 3 : 1;
    }
    static int Channel(int headType) { return headType == 23 ? 0 : 2; }

    // The lines as the job's line intake stores them: above 180 dpi across, the sub-sampled parts of each
    // line (pixels 0, N, 2N, ..., then 1, N + 1, ...) side by side.
    bool SendPicture(const Job& job, int xMul) {
        const int channel = Channel(job.headType);
        const int part = kPixels / xMul;
        const int bits = job.colorBits;
        for (int y = 0; y < job.lines; ++y) {
            if (!slot_) return false;
            slot_->planeCount = channel + 1;
            slot_->leftBlank = 0;
            slot_->rightBlank = 0;
            for (int c = 0; c <= channel; ++c) {
                slot_->planeLength[c] = bits * kPixels;
                for (int b = 0; b < bits * kPixels / 8; ++b) slot_->plane[c][b] = 0;
            }
            for (int stored = 0; stored < kPixels; ++stored) {
                const int x = stored % part * xMul + stored / part;
                const int value = bits == 2 ? Drop(x, y) : Drop(x, y) != 0;
                const int bit = bits * stored;
                slot_->plane[channel][bit / 8] |= static_cast<uint8_t>(value << (8 - bits - bit % 8));
            }
            slot_ = print_->SendLine();
        }
        return slot_ != nullptr;
    }

    // Prints the job; the passes the board received.
    std::vector<boardsim::PassTransfer> Print(const Job& job) {
        param_.SetParamByIndex(K_Printer_type, job.headType);
        param_.SetParamByIndex(K_group_heads_open, job.headType == 22 ? 3 : 1);
        param_.SetParamByIndex(K_HorzMotorBeginDirection, job.beginDirection);
        param_.SetParamByIndex(K_IsUseNewPrintModePrint, job.newPrintMode);
        param_.SetParamByIndex(K_is_clear_pass_touch, job.passTouch);
        param_.SetParamByIndex(K_printhead_begin_not_use, job.beginUnused);
        param_.SetParamByIndex(K_printhead_end_not_use, job.endUnused);
        if (job.zeroDistances) testing_support::ZeroHeadDistances(param_);
        Make(64);
        const size_t before = board_.PassTransfers().size();
        JobSetup setup;
        setup.width = job.colorBits * kPixels;
        setup.colorBits = job.colorBits;
        setup.x = setup.y = job.dpi;
        setup.divisor = std::max(1, job.dpi / VerticalDpiBase(job.headType));
        if (!Begin(setup)) {
            ADD_FAILURE() << "refused: " << static_cast<int>(print_->LastBeginRefusal());
            return {};
        }
        firstSlot_ = print_->LineData().FillIndex();
        advance_ = print_->LineData().Advance();
        beginUnused_ = print_->SendData().headBeginUnused;
        interleave_ = print_->SendData().interleave;
        EXPECT_TRUE(SendPicture(job, job.dpi / 180));
        EXPECT_EQ(print_->EndPrintJob(), 1);
        EXPECT_EQ(print_->StopPrintJob(0, 0), 1);
        auto passes = board_.PassTransfers();
        passes.erase(passes.begin(), passes.begin() + static_cast<std::ptrdiff_t>(before));
        return passes;
    }

    // Runs the job with head distances 0 and reads back every pass. Pass k is built from the band that
    // starts k advances after the store's first slot; its nozzle n (from the first used one, B) prints
    // band line phase + n x interleave, phase = k mod interleave. Its transfer column j (after the
    // leading blank columns) prints pixel s + N j forward and s + N (columns - 1 - j) reversed, s the
    // pass's sub-position and N the horizontal multiplier.
    Tally RunJob(const Job& job) {
        const std::vector<boardsim::PassTransfer> passes = Print(job);
        Tally tally;
        if (passes.empty()) return tally;
        const int xMul = job.dpi / 180;
        const int divisor = std::max(1, job.dpi / VerticalDpiBase(job.headType));
        const int lead = print_->HorzAdjust() / xMul;
        const int highToLow = param_.GetParamByIndex(K_PrintHeaderHighToLowSelect);
        const int advance = advance_;
        const int interleave = interleave_;
        const int64_t B = beginUnused_;
        const int columns = kPixels / xMul;
        std::map<std::pair<int, int>, std::vector<int>> media;  // (line, pixel) -> drops printed there
        for (int k = 0; k < static_cast<int>(passes.size()); ++k) {
            const bool reverse = (k % 2 == 1) == (job.beginDirection != 0);
            const int subPosition = PassOrderSubPosition(xMul, k % (xMul * divisor) / divisor);
            const int64_t bandStart = int64_t{k} * advance - firstSlot_ + k % interleave;
            const auto& bytes = passes[static_cast<size_t>(k)].bytes;
            for (int j = 0; j < columns; ++j) {
                const size_t at = static_cast<size_t>(lead + j) * kColumnBytes;
                if (at + kColumnBytes > bytes.size()) break;
                const int x = subPosition + xMul * (reverse ? columns - 1 - j : j);
                const std::vector<int> drops =
                    ColumnDrops(bytes.data() + at, job.headType, Channel(job.headType), highToLow);
                for (size_t n = 0; n < drops.size(); ++n) {
                    if (drops[n] == 0) continue;
                    const int64_t y = bandStart + (static_cast<int64_t>(n) - B) * interleave;
                    media[{static_cast<int>(y), x}].push_back(drops[n]);
                }
            }
        }
        for (int y = 0; y < job.lines; ++y) {
            for (int x = 0; x < kPixels; ++x) {
                const int want = Printed(job, x, y);
                const auto it = media.find({y, x});
                const std::vector<int> got = it == media.end() ? std::vector<int>{} : it->second;
                if (it != media.end()) media.erase(it);
                if (want == 0) {
                    tally.extra += !got.empty();
                    continue;
                }
                ++tally.dots;
                if (got.empty()) ++tally.missing;
                if (got.size() > 1) ++tally.twice;
                if (got.size() == 1 && got[0] == want) ++tally.inPlace;
                if (got.size() == 1 && got[0] != want) ++tally.wrongValue;
            }
        }
        tally.extra += static_cast<int>(media.size());  // outside the picture
        return tally;
    }

    // The job's band geometry, as its begin laid it out.
    int firstSlot_ = 0;
    int advance_ = 0;
    int beginUnused_ = 0;
    int interleave_ = 1;
};

// Type 23, 128 two-bit pixels (a page of 256), head distances 0: one pass of 128 transfer columns
// carries every drop. Halving the width twice sent 64 columns, and pixels 64 to 127 never printed.
TEST_F(PictureInPassesTest, EveryTwoBitPixelPrints) {
    EXPECT_EQ(RunJob(Job{}), Exact(9712));
}

// Three passes, forward and reverse, with either begin direction: a drop of 2 is the large drop and 1
// the small one in every pass. With the begin direction 0 they came out exchanged.
TEST_F(PictureInPassesTest, DropValuesHoldInBothDirectionsAndBothBeginDirections) {
    for (int type : {23, 25}) {
        for (int beginDirection : {1, 0}) {
            SCOPED_TRACE("type " + std::to_string(type) + " begin direction " + std::to_string(beginDirection));
            Job job;
            job.headType = type;
            job.lines = 400;
            job.beginDirection = beginDirection;
            EXPECT_EQ(RunJob(job), Exact(40487));
            print_.reset();
        }
    }
}

// Type 23 at 360 x 360 dpi: two sub-positions and two interleave phases, four passes a band, every drop
// in its place. With the width halved twice the stream sent half of each pass's columns.
TEST_F(PictureInPassesTest, EveryTwoBitPixelPrintsAt360) {
    Job job;
    job.dpi = 360;
    EXPECT_EQ(RunJob(job), Exact(9712));
}

// The same with the record's own head distances, whose head shifts widen every pass: the passes of one
// direction carried no data at all (here the forward ones), as their data lies at the far end of the
// pass's columns, past the part of the pass the stream sent. Counted over all passes, every drop of
// each value is sent once.
TEST_F(PictureInPassesTest, EveryPassAt360CarriesItsLinesWithTheRecordsHeadDistances) {
    Job job;
    job.dpi = 360;
    job.zeroDistances = false;
    const auto passes = Print(job);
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
            for (int d : ColumnDrops(pass.bytes.data() + at, 23, 0, highToLow)) {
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
        for (int r = 0; r < 180; ++r) {
            const int y = 90 * k - 270 + k % 2 + 2 * r;
            for (int x = k % 4 / 2; y >= 0 && y < 96 && x < kPixels; x += 2) drops += Drop(x, y) != 0;
        }
        expected.push_back(drops);
    }
    EXPECT_EQ(expected, (std::vector<int>{1754, 2736, 2720, 2384, 118}));
    EXPECT_EQ(perPass, expected);
}

// Type 22 (a staggered pair, 360 dpi) at 360 x 360: in the default mode every line is printed once
// per sub-position and nothing may be thinned; the new print mode doubles the passes, and the density
// row thins each pass's half of the rows so that every drop is inked once. The job begin gave the
// transfer stream the density-off flag the wrong way round: the default mode thinned every dot to one
// half of the rows (20,185 of 40,487 in place, the rest missing) and the new mode inked all 40,487
// twice. With end rows left unused (printhead_end_not_use 2) the density row covered the last rows of
// each head rather than the rows that print, and 288 dots of the first rows never printed.
TEST_F(PictureInPassesTest, Type22DensityRowThinsOnlyTheDoubledPassesOfTheNewPrintMode) {
    for (int mode : {0, 1}) {
        for (int bits : {1, 2}) {
            for (int end : {0, 2}) {
                SCOPED_TRACE("new print mode " + std::to_string(mode) + ", " + std::to_string(bits) +
                             " bits, printhead_end_not_use " + std::to_string(end));
                Job job;
                job.headType = 22;
                job.dpi = 360;
                job.colorBits = bits;
                job.newPrintMode = mode;
                job.endUnused = end;
                job.lines = 400;
                EXPECT_EQ(RunJob(job), Exact(40487));
                print_.reset();
            }
        }
    }
}

// The overlap rows of consecutive passes (is_clear_pass_touch) and the job's not-used and end rows,
// one- and two-bit, at 180 and 360 dpi: the picture comes back whole. Before, type 23 at 180 x 180 with
// is_clear_pass_touch 1 inked the first line of each overlap twice where mask B left it (50 of 40,487
// dots); type 22 with an odd count of not-used rows (printhead_end_not_use 1 makes it odd) printed its
// partner slot's lines two lines off (9,393 missing and as many extra at 360 dpi), and with the overlap
// on it thinned the wrong rows of each slot (1,096 missing and 1,205 inked twice at 180 dpi with
// printhead_end_not_use 2); level 2 with one pass a band overlapped two thirds of the rows, so that
// three passes printed them (75 inked twice on type 23).
TEST_F(PictureInPassesTest, OverlapAndUnusedRowsPrintThePictureOnce) {
    struct Case {
        int type;
        int dpi;
        int bits;
        int touch;
        int begin;
        int end;
    };
    for (const Case c : {Case{23, 180, 1, 1, 0, 0}, Case{23, 180, 2, 1, 3, 3}, Case{23, 360, 2, 1, 0, 1},
                         Case{23, 180, 1, 2, 1, 0}, Case{23, 360, 1, 3, 0, 1}, Case{25, 180, 2, 1, 1, 2},
                         Case{25, 360, 1, 1, 3, 3}, Case{22, 360, 1, 0, 0, 1}, Case{22, 360, 2, 0, 0, 3},
                         Case{22, 180, 1, 0, 1, 0}, Case{22, 180, 1, 1, 0, 2}, Case{22, 360, 2, 1, 0, 1},
                         Case{22, 180, 2, 2, 3, 3}, Case{22, 360, 1, 3, 1, 0}}) {
        std::ostringstream what;
        what << "type " << c.type << ", " << c.dpi << " dpi, " << c.bits << " bits, is_clear_pass_touch "
             << c.touch << ", not-used rows " << c.begin << " and " << c.end;
        SCOPED_TRACE(what.str());
        Job job;
        job.headType = c.type;
        job.dpi = c.dpi;
        job.colorBits = c.bits;
        job.passTouch = c.touch;
        job.beginUnused = c.begin;
        job.endUnused = c.end;
        job.lines = 400;
        EXPECT_EQ(RunJob(job), Exact(40487));
        print_.reset();
    }
}

// Types 23 and 25 in the new print mode: the passes double and the density rows thin each pass to its
// half of the head, as on type 22. Only type 22's packer took the density rows, so every one of the
// 40,487 dots was inked twice.
TEST_F(PictureInPassesTest, NewPrintModeThinsTheSingleHeadsToo) {
    for (int type : {23, 25}) {
        for (int bits : {1, 2}) {
            for (int end : {0, 3}) {
                SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(bits) +
                             " bits, printhead_end_not_use " + std::to_string(end));
                Job job;
                job.headType = type;
                job.dpi = 360;
                job.colorBits = bits;
                job.newPrintMode = 1;
                job.endUnused = end;
                job.lines = 400;
                EXPECT_EQ(RunJob(job), Exact(40487));
                print_.reset();
            }
        }
    }
}

}  // namespace
