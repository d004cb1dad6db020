// The dot check on board records made by hand, whose drops are known: it places each nozzle, column and
// pass where the head's geometry puts it, and counts what is in place, missing, extra, twice and wrong.
#include "support/media_dots.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using testing_support::CheckMedia;
using testing_support::MediaJob;
using testing_support::MediaPicture;
using testing_support::MediaReport;
using testing_support::RecordedPass;

MediaJob Job(int type, int groups, int dpi, int bits = 1) {
    MediaJob job;
    job.headType = type;
    job.groupsMask = groups;
    job.xDpi = dpi;
    job.yDpi = dpi;
    job.colorBits = bits;
    job.highToLow = 0;  // the bit positions as the layouts give them
    job.stepLength = 10.0;
    return job;
}

// A pass of `columns` blank transfer columns of `blockBytes` bytes.
RecordedPass Pass(bool forward, int32_t start, int32_t end, int64_t mediaSteps, size_t columns,
                  size_t blockBytes) {
    RecordedPass pass;
    pass.forward = forward;
    pass.windowStart = start;
    pass.windowEnd = end;
    pass.mediaSteps = mediaSteps;
    pass.bytes.assign(columns * blockBytes, 0);
    return pass;
}

// Sets bit `bit` of word `word` of column `column`.
void SetBit(RecordedPass& pass, size_t blockBytes, size_t column, size_t word, int bit) {
    pass.bytes[column * blockBytes + 4 * word + static_cast<size_t>(bit / 8)] |=
        static_cast<uint8_t>(1 << (bit % 8));
}

// Type 23's 720-byte column sends every nozzle in both halves (words 0-89 and 90-179).
void SetBoth(RecordedPass& pass, size_t column, size_t word, int bit) {
    SetBit(pass, 720, column, word, bit);
    SetBit(pass, 720, column, 90 + word, bit);
}

bool Exact(const MediaReport& r) {
    return r.Exact();
}

TEST(MediaDotsTest, NozzleRowsColumnsAndPassesLandWhereTheHeadPutsThem) {
    // Type 23 at 180 dpi: a column every 8 units of 1/1440 inch, a nozzle row a line, 20 media steps a line.
    const MediaJob job = Job(23, 1, 180);
    MediaPicture picture(4, 4, 1);
    // Channel 0 (plane 0) takes word bits 23 (its row 2w) and 7 (row 2w + 1); channel 2 bits 21 and 5.
    RecordedPass first = Pass(true, 1000, 1032, 0, 3, 720);
    SetBoth(first, 0, 0, 23);  // plane 0, row 0, column 0
    picture.Set(0, 0, 0, 1);
    SetBoth(first, 2, 1, 5);  // plane 2, row 3, column 2
    picture.Set(2, 3, 2, 1);
    // A reverse pass a line further down fires its first column at the window's end: the picture's last
    // column. Channel 4 (plane 4) takes bits 19 and 3.
    RecordedPass second = Pass(false, 1000, 1032, 20, 1, 720);
    SetBoth(second, 0, 0, 19);  // plane 4, row 0, one line down, column 3
    picture.Set(4, 1, 3, 1);
    const MediaReport report = CheckMedia(job, picture, {first, second});
    EXPECT_TRUE(Exact(report)) << report.Summary();
    EXPECT_EQ(report.dots, 3);
    EXPECT_EQ(report.inPlace, 3);
    EXPECT_EQ(report.passes, 2);
}

TEST(MediaDotsTest, StaggeredChannelsOfOneHeadStandAPitchApart) {
    // Type 23's output channels 0, 2, 4, 6 (planes 7, 5, 3, 1) stand a nozzle pitch ahead of the others:
    // the same row of channel 1 (plane 1, bits 22 and 6) prints a line above channel 0's.
    MediaPicture picture(1, 4, 1);
    RecordedPass pass = Pass(true, 1000, 1008, 0, 1, 720);
    SetBoth(pass, 0, 1, 23);  // plane 0, row 2
    SetBoth(pass, 0, 1, 22);  // plane 1, row 2, a line up
    picture.Set(0, 2, 0, 1);
    picture.Set(1, 1, 0, 1);
    EXPECT_TRUE(Exact(CheckMedia(Job(23, 1, 180), picture, {pass})));
    // So a host delays those channels a pitch: a line at 180 dpi, two at 360 (type 25's half a pitch: one).
    EXPECT_EQ(testing_support::ChannelDelayLines(Job(23, 1, 360), 0), 2);
    EXPECT_EQ(testing_support::ChannelDelayLines(Job(23, 1, 360), 1), 0);
    EXPECT_EQ(testing_support::ChannelDelayLines(Job(25, 1, 360), 5), 1);
    EXPECT_EQ(testing_support::ChannelDelayLines(Job(25, 1, 180), 5), 0);
}

TEST(MediaDotsTest, MisplacedRepeatedAndUnprintedDropsAreCountedPerSpot) {
    const MediaJob job = Job(23, 1, 180);
    MediaPicture picture(4, 4, 1);
    picture.Set(0, 0, 0, 1);
    picture.Set(0, 2, 1, 1);
    picture.Set(0, 3, 3, 1);  // never sent: missing
    RecordedPass pass = Pass(true, 1000, 1032, 0, 4, 720);
    SetBoth(pass, 0, 0, 23);  // in place
    RecordedPass again = Pass(true, 1000, 1032, 0, 2, 720);
    SetBoth(again, 0, 0, 23);  // the first drop once more: twice
    SetBoth(again, 1, 1, 7);   // row 3, where the picture has its dot on line 2: extra and missing
    const MediaReport report = CheckMedia(job, picture, {pass, again});
    EXPECT_EQ(report.dots, 3);
    EXPECT_EQ(report.inPlace, 1);
    EXPECT_EQ(report.missing, 2);
    EXPECT_EQ(report.extra, 1);
    EXPECT_EQ(report.twice, 1);
    EXPECT_EQ(report.offGrid, 0);
    EXPECT_FALSE(report.Exact());
}

TEST(MediaDotsTest, TwoBitDropsAreTheHighHalfAndTheLowHalf) {
    // Type 23, two-bit: half 1 carries the drop's high bit, half 2 its low bit.
    const MediaJob job = Job(23, 1, 180, 2);
    for (const int want : {1, 2, 3}) {
        SCOPED_TRACE(want);
        MediaPicture picture(2, 2, 2);
        picture.Set(0, 0, 0, 2);
        picture.Set(0, 1, 1, static_cast<uint8_t>(want));
        RecordedPass pass = Pass(true, 1000, 1016, 0, 2, 720);
        SetBit(pass, 720, 0, 0, 23);  // plane 0, row 0: the high bit only, drop 2
        SetBit(pass, 720, 1, 0, 7);   // row 1, column 1: drop 3
        SetBit(pass, 720, 1, 90, 7);
        const MediaReport report = CheckMedia(job, picture, {pass});
        EXPECT_EQ(report.inPlace, 2);
        EXPECT_EQ(report.wrongValue, want == 3 ? 0 : 1) << report.Summary();
    }
}

TEST(MediaDotsTest, StaggeredPairsPutThePartnerOnePitchAfterTheFirstHead) {
    // Type 22 with both groups: slot 1 (bytes 23-45 of the head column, at the E4 positions) is the first
    // head, slot 0 (O4) its partner half a head's pitch below. Channel 2 is plane 2.
    const MediaJob job = Job(22, 3, 360);
    MediaPicture picture(2, 4, 1);
    RecordedPass pass = Pass(true, 2000, 2008, 0, 1, 720);
    SetBoth(pass, 0, 0, 22);  // slot 1, row 0: line 0
    SetBoth(pass, 0, 0, 23);  // slot 0, row 0: line 1
    SetBoth(pass, 0, 1, 6);   // slot 1, row 3: line 6 (outside: extra)
    picture.Set(2, 0, 0, 1);
    picture.Set(2, 1, 0, 1);
    const MediaReport report = CheckMedia(job, picture, {pass});
    EXPECT_EQ(report.inPlace, 2) << report.Summary();
    EXPECT_EQ(report.extra, 1);
    // Planes 0, 1, 6 and 7 reach no head of type 22.
    MediaPicture other(2, 4, 1);
    other.Set(0, 0, 0, 1);
    EXPECT_EQ(CheckMedia(job, other, {pass}).uncarried, 1);
    EXPECT_EQ(testing_support::CarriedPlanes(job), 0x3Cu);
}

TEST(MediaDotsTest, HeadMountedTheOtherWayWalksFromItsLastNozzle) {
    // Type 0, PrintHeaderPosition 0: word 0 carries the head's last dot (rows 126 and 127), word 63 its
    // first (rows 0 and 1). Channel 0 high bit 29, low bit 13.
    MediaJob job = Job(0, 1, 180);
    job.headPosition = 0;
    MediaPicture picture(1, 128, 1);
    RecordedPass pass = Pass(true, 500, 502, 0, 1, 256);
    SetBit(pass, 256, 0, 0, 13);   // row 127
    SetBit(pass, 256, 0, 63, 29);  // row 0
    picture.Set(0, 0, 0, 1);
    picture.Set(0, 127, 0, 1);
    EXPECT_TRUE(Exact(CheckMedia(job, picture, {pass})));
    job.headPosition = 1;  // read the other way the two drops land on rows 1 and 126
    EXPECT_LT(CheckMedia(job, picture, {pass}).inPlace, 2);
}

TEST(MediaDotsTest, PhasesOfSubSampledPassesAndFeedsBetweenLinesAreChecked) {
    // Type 23 at 360 x 360: two passes a phase, every other pixel a pass (a column cell of 2 pixels, 8
    // units), lines half a nozzle pitch apart (10 media steps). Pass order: phases 0, 0, 1, 1.
    const MediaJob job = Job(23, 1, 360);
    MediaPicture picture(4, 4, 1);
    std::vector<RecordedPass> passes;
    for (int p = 0; p < 4; ++p) passes.push_back(Pass(true, 3000, 3016, 10 * p, 2, 720));
    // Each pass's column 1, row 0: pixel 2 + phase, on line p.
    for (int p = 0; p < 4; ++p) {
        SetBoth(passes[static_cast<size_t>(p)], 1, 0, 23);
        picture.Set(0, p, 2 + (p >= 2 ? 1 : 0), 1);
    }
    EXPECT_TRUE(Exact(CheckMedia(job, picture, passes))) << CheckMedia(job, picture, passes).Summary();
    // A feed half a line short leaves the last pass's drop between two lines.
    passes[3].mediaSteps -= 5;
    const MediaReport report = CheckMedia(job, picture, passes);
    EXPECT_EQ(report.offGrid, 1);
    EXPECT_EQ(report.inPlace, 4);  // half a line up still falls on its own line
}

TEST(MediaDotsTest, NoInkAtAllIsAllMissing) {
    const MediaJob job = Job(23, 1, 180);
    MediaPicture picture(4, 4, 1);
    picture.Set(1, 1, 1, 1);
    const MediaReport report = CheckMedia(job, picture, {Pass(true, 0, 32, 0, 4, 720)});
    EXPECT_EQ(report.missing, 1);
    EXPECT_EQ(report.inPlace, 0);
    // A head type without a column layout prints nothing at all.
    EXPECT_EQ(testing_support::CarriedPlanes(Job(27, 3, 300)), 0u);
}

TEST(MediaDotsTest, PicturesAreSentAsTheirRowsSay) {
    MediaPicture picture(10, 2, 2);
    picture.Set(6, 1, 0, 3);
    picture.Set(6, 1, 9, 1);
    const auto row = picture.PackedRow(6, 1, 3);
    EXPECT_EQ(row, (std::vector<uint8_t>{0xC0, 0x00, 0x10}));
    const auto line = picture.SendALineRows(1, 3);
    ASSERT_EQ(line.size(), 24u);
    EXPECT_EQ(line[3], 0xC0);  // row 1 carries plane 6
    const MediaPicture noise = testing_support::NoisePicture(128, 16, 1, 0x0F, 1);
    EXPECT_EQ(noise.Dots(4), 0);
    EXPECT_GT(noise.Dots(0), 128 * 16 / 3);
    EXPECT_LT(noise.Dots(0), 128 * 16 * 2 / 3);
}

}  // namespace
