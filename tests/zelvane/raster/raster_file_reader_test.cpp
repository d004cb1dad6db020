#include "zelvane/raster/raster_file_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zelvane/nexlio_calls/job_error.h"
#include "zelvane/support/raster_file.h"
#include "zelvane/support/recording_nexlio.h"

namespace {

using testing_support::RasterFile;
using testing_support::RasterHeader;
using testing_support::RasterHeaderBytes;
using testing_support::RasterLine;
using testing_support::RecordingNexlio;
using zelvane::CRasterFileReader;
using zelvane::RasterFileHeader;
using Texts = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// The last call of a successful start. The tests compare it as text, so a change to any of its
// arguments shows up here.
const std::string kBegin = "BeginPrint_TAVRIS(0,0,0,100,100,100,100,100,100,100,0,0)";

class RasterFileReaderTest : public ::testing::Test {
  protected:
    // Passes just the header, so the job starts with no line bytes in hand. error_ and expected_
    // are outputs that the tests read afterwards.
    int Detect(const RasterFileHeader& h) {
        const Bytes bytes = RasterHeaderBytes(h);
        return reader_.RasterDetect(bytes.data(), bytes.size(), error_, expected_);
    }
    // The piece is a copy that is gone when the call returns, so the reader has to copy the bytes
    // of an unfinished line and may not keep a pointer to them.
    int Feed(Bytes bytes) { return reader_.RasterFeed(bytes.data(), bytes.size(), error_); }
    // The body of `h` cut into pieces at `cuts` (offsets into the body).
    void FeedBody(const RasterFileHeader& h, int lines, const std::vector<size_t>& cuts) {
        // The header is cut off because Detect has already handed it over. Feeding it again would
        // shift every line by 48 bytes.
        const Bytes file = RasterFile(h, lines);
        const Bytes body(file.begin() + RasterFileHeader::kSize, file.end());
        size_t at = 0;
        // The cuts must ascend and lie inside the body. What follows the last one is fed after the
        // loop, so an empty list sends the body in one piece. A failed ASSERT here leaves only
        // this helper, not the test that called it.
        for (size_t cut : cuts) {
            ASSERT_EQ(Feed(Bytes(body.begin() + at, body.begin() + cut)), 1);
            at = cut;
        }
        ASSERT_EQ(Feed(Bytes(body.begin() + at, body.end())), 1);
    }
    // The first `count` lines of the file.
    static std::vector<Bytes> ExpectedLines(const RasterFileHeader& h, int count) {
        std::vector<Bytes> lines;
        for (int line = 0; line < count; ++line) lines.push_back(RasterLine(h, line));
        return lines;
    }
    Texts SetUpTexts() const {
        const Texts all = nexlio_.JobTexts();
        Texts setUp;
        for (const auto& text : all)
            if (text.rfind("SendALine", 0) != 0) setUp.push_back(text);
        return setUp;
    }

    // The reader is given nexlio_ at construction, so nexlio_ must stay declared before it.
    RecordingNexlio nexlio_;
    CRasterFileReader reader_{nexlio_};
    int error_ = -1;
    uint64_t expected_ = 0;
};

// With 8 bytes a colour row, 4 colours and 3 lines, the expected size is 48 + 96 = 144. The row
// length decides the colour bits and the page width: bitsPerPixel is 2 here, yet the 8-byte row is
// a one-bit row, so the bits are 0 and the width stays 64.
TEST_F(RasterFileReaderTest, HeaderStartsTheJobWithItsValues) {
    RasterFileHeader h = RasterHeader(4, 64, 3);
    h.yDpi = 720;
    h.bitsPerPixel = 2;
    h.vsdMode = 3;
    h.spotColour[0] = 1;
    h.spotColour[1] = 2;
    h.spotColour[2] = 0x15;
    h.spotColour[3] = 0xF3;
    ASSERT_EQ(Detect(h), 1);
    EXPECT_EQ(error_, zelvane::JobErrorNone);
    EXPECT_EQ(expected_, 48u + 3 * 8 * 4);
    // The whole list is compared, so the order of the calls is part of the check. The spot colours
    // 0x15 and 0xF3 appear in decimal, as 21 and 243.
    EXPECT_EQ(nexlio_.Texts(),
              (Texts{"SetEpsonVsdMode(3)", "SetPrintColor(4)", "SetColorBits(0)", "SetPrintDpi(360,720)",
                     "SetPageSize(64,3)", "SetSpotColor1Setting(1)", "SetSpotColor2Setting(2)",
                     "SetSpotColor3Setting(21)", "SetSpotColor4Setting(243)", kBegin}));
    EXPECT_TRUE(reader_.JobActive());
}

// The header asks for mode 3, but one bit a pixel overrides it with 1. The test also shows that a
// header with the second magic value is accepted.
TEST_F(RasterFileReaderTest, OneBitPixelsTakeDotSizeModeOne) {
    RasterFileHeader h = RasterHeader(1, 64, 2);
    h.magic = RasterFileHeader::kMagicNetwork;
    h.bitsPerPixel = 1;
    h.vsdMode = 3;
    ASSERT_EQ(Detect(h), 1);
    EXPECT_EQ(nexlio_.Texts().front(), "SetEpsonVsdMode(1)");
}

TEST_F(RasterFileReaderTest, TwoBitRowsDoubleTheWidth) {
    // ceil(1000 / 32) x 4 = 128 bytes a one-bit row; 252 is 124 more.
    RasterFileHeader h = RasterHeader(2, 1000, 5);
    // A row this much longer than the one-bit row counts as two-bit. The page is then set to 2000
    // instead of 1000 wide, and the size follows the real row: 48 + 2520 = 2568 bytes.
    h.bytesPerColourRow = 252;
    ASSERT_EQ(Detect(h), 1);
    EXPECT_EQ(expected_, 48u + 5 * 252 * 2);
    const Texts texts = nexlio_.Texts();
    EXPECT_EQ(texts[2], "SetColorBits(2)");
    EXPECT_EQ(texts[4], "SetPageSize(2000,5)");
    // 32 bytes off the one-bit row is still one-bit.
    reader_.RasterEndJob(false);
    // Drops the calls of the first job and its end, so that index 2 below is the colour bits of
    // the second start.
    nexlio_.Clear();
    h.bytesPerColourRow = 128 + 32;
    ASSERT_EQ(Detect(h), 1);
    EXPECT_EQ(nexlio_.Texts()[2], "SetColorBits(0)");
}

// A row is 524288 bytes, so 8 colours make a line of 2^22 bytes, and 2^22 lines make 2^44. In 32
// bits that product would come out as 0. The doubled width, 4194304, is exactly at its limit as
// well.
TEST_F(RasterFileReaderTest, TheLargestPageHasItsSizeIn64Bits) {
    RasterFileHeader h = RasterHeader(8, 2097152, static_cast<int>(CRasterFileReader::kMaxLineCount));
    h.bytesPerColourRow = 2 * 2097152 / 8;
    ASSERT_EQ(Detect(h), 1);
    EXPECT_EQ(expected_, 48u + (uint64_t{1} << 44));
    EXPECT_EQ(nexlio_.Texts()[4], "SetPageSize(4194304,4194304)");
    reader_.RasterEndJob(false);
}

// A plain function pointer is enough because the lambdas in the table capture nothing.
struct HeaderCase {
    const char* name;
    void (*change)(RasterFileHeader&);
    int error;  // 0: accepted
};

class RasterHeaderTest : public RasterFileReaderTest, public ::testing::WithParamInterface<HeaderCase> {};

// Each case changes one thing in a header that is otherwise valid, so the result can be put down
// to that change.
TEST_P(RasterHeaderTest, RefusedHeadersSendNothing) {
    RasterFileHeader h = RasterHeader(4, 64, 10);
    GetParam().change(h);
    const int result = Detect(h);
    if (GetParam().error == 0) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(nexlio_.Texts().back(), kBegin);
        return;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error_, GetParam().error);
    // The header is checked completely before the first library call, so a refusal leaves no
    // half-made settings behind.
    EXPECT_TRUE(nexlio_.Texts().empty());
    EXPECT_FALSE(reader_.JobActive());
    // Nothing of it is fed.
    EXPECT_EQ(Feed(Bytes(4 * 8 * 3, 0xFF)), 1);
    // Three lines' worth, 96 bytes, was swallowed: without a job, feeding reports success and
    // sends nothing. A caller must go by the result of RasterDetect, not by that of the feed.
    EXPECT_TRUE(nexlio_.Texts().empty());
}

constexpr int kDpi = zelvane::JobErrorFileDpi;
constexpr int kType = zelvane::JobErrorFileType;
constexpr int kColour = zelvane::JobErrorFileColour;

INSTANTIATE_TEST_SUITE_P(
    Headers, RasterHeaderTest,
    ::testing::Values(
        HeaderCase{"NoMagic", [](RasterFileHeader& h) { h.magic = 0x1111; }, kType},
        HeaderCase{"Dpi300", [](RasterFileHeader& h) { h.xDpi = 300; }, kDpi},
        HeaderCase{"Dpi1440", [](RasterFileHeader& h) { h.xDpi = 1440; }, 0},
        HeaderCase{"NoColour", [](RasterFileHeader& h) { h.colours = 0; }, kColour},
        HeaderCase{"NineColours", [](RasterFileHeader& h) { h.colours = 9; }, kColour},
        HeaderCase{"EightColours", [](RasterFileHeader& h) { h.colours = 8; }, 0},
        HeaderCase{"VerticalDpiZero", [](RasterFileHeader& h) { h.yDpi = 0; }, kDpi},
        HeaderCase{"VerticalDpiNegative", [](RasterFileHeader& h) { h.yDpi = -360; }, kDpi},
        HeaderCase{"VerticalDpiAboveLimit", [](RasterFileHeader& h) { h.yDpi = 2881; }, kDpi},
        HeaderCase{"VerticalDpiAtLimit", [](RasterFileHeader& h) { h.yDpi = 2880; }, 0},
        HeaderCase{"WidthZero", [](RasterFileHeader& h) { h.width = 0; }, kType},
        HeaderCase{"WidthNegative", [](RasterFileHeader& h) { h.width = -64; }, kType},
        HeaderCase{"WidthAboveLimit", [](RasterFileHeader& h) { h.width = 4194305; }, kType},
        HeaderCase{"RowZero", [](RasterFileHeader& h) { h.bytesPerColourRow = 0; }, kType},
        HeaderCase{"RowNegative", [](RasterFileHeader& h) { h.bytesPerColourRow = -8; }, kType},
        // A two-bit row of 64 pixels is 16 bytes; 32 more are taken.
        HeaderCase{"RowAtLimit", [](RasterFileHeader& h) { h.bytesPerColourRow = 48; }, 0},
        HeaderCase{"RowAboveLimit", [](RasterFileHeader& h) { h.bytesPerColourRow = 49; }, kType},
        HeaderCase{"RowHuge", [](RasterFileHeader& h) { h.bytesPerColourRow = 0x7FFFFFFF; }, kType},
        HeaderCase{"RowShort", [](RasterFileHeader& h) { h.bytesPerColourRow = 1; }, 0},
        HeaderCase{"TwoBitWidthAboveLimit",
                   [](RasterFileHeader& h) {
                       // The width alone is at the limit and would pass. The one-bit row is 524288
                       // bytes, so twice that marks the file as two-bit, and the doubled width of
                       // 8388608 is too large.
                       h.width = 4194304;
                       h.bytesPerColourRow = 1048576;
                   },
                   kType},
        HeaderCase{"NoLines", [](RasterFileHeader& h) { h.lineCount = 0; }, kType},
        HeaderCase{"LinesNegative", [](RasterFileHeader& h) { h.lineCount = -1; }, kType},
        HeaderCase{"LinesHuge", [](RasterFileHeader& h) { h.lineCount = 0x7FFFFFFF; }, kType}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// The header is valid and just one byte short of 48, so the length is the only thing wrong.
TEST_F(RasterFileReaderTest, AShortBlockIsNoRasterFile) {
    const Bytes bytes = RasterHeaderBytes(RasterHeader(4, 64, 10));
    EXPECT_EQ(reader_.RasterDetect(bytes.data(), 47, error_, expected_), 0);
    EXPECT_EQ(error_, kType);
    EXPECT_TRUE(nexlio_.Texts().empty());
}

struct RefusalCase {
    const char* call;
    int error;
};

class RasterStartRefusalTest : public RasterFileReaderTest,
                               public ::testing::WithParamInterface<RefusalCase> {};

// The error tells which group of settings was turned down: colours and resolution have their own
// codes, while the page size and the start itself share one.
TEST_P(RasterStartRefusalTest, ARefusedStartGivesTheErrorOfItsCall) {
    nexlio_.RefuseFrom(GetParam().call);
    EXPECT_EQ(Detect(RasterHeader(4, 64, 10)), 0);
    EXPECT_EQ(error_, GetParam().error);
    // Nothing after the refused call.
    EXPECT_EQ(nexlio_.Calls().back().name, GetParam().call);
    EXPECT_FALSE(reader_.JobActive());
    EXPECT_EQ(Feed(Bytes(4 * 8, 0xFF)), 1);
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 0);
    // No job began, so there is none to end: the call succeeds without reaching the library. This
    // holds even when the refused call was BeginPrint_TAVRIS itself.
    EXPECT_EQ(reader_.RasterEndJob(true), 1);
    EXPECT_EQ(nexlio_.Count("EndPrint_TAVRIS"), 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, RasterStartRefusalTest,
                         ::testing::Values(RefusalCase{"SetPrintColor", kColour},
                                           RefusalCase{"SetPrintDpi", kDpi},
                                           RefusalCase{"SetPageSize", zelvane::JobErrorStartRefused},
                                           RefusalCase{"BeginPrint_TAVRIS", zelvane::JobErrorStartRefused}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.call);
                         });

TEST_F(RasterFileReaderTest, LinesAreWholeHoweverThePiecesFall) {
    const RasterFileHeader h = RasterHeader(3, 100, 6);  // lines of 3 x 16 bytes
    ASSERT_EQ(Detect(h), 1);
    // Line 0 over three pieces, line 1 ends with its piece, lines 2 and 3 in one piece with part of 4.
    FeedBody(h, 6, {10, 30, 48, 96, 200});
    EXPECT_EQ(nexlio_.Lines(), ExpectedLines(h, 6));
    for (const auto& call : nexlio_.Calls())
        if (call.name == "SendALine_TAVRIS") {
            EXPECT_EQ(call.Text(), "SendALine_TAVRIS(48,100)");
        }
}

// 20 and 27 bytes leave the line one short, so 47 are carried and nothing is sent. The next byte
// must send the line at once, without waiting for more data, and empty the carry.
TEST_F(RasterFileReaderTest, ALineIsSentWhenItsLastByteArrives) {
    const RasterFileHeader h = RasterHeader(3, 100, 6);
    ASSERT_EQ(Detect(h), 1);
    const Bytes file = RasterFile(h);
    const Bytes body(file.begin() + 48, file.end());
    ASSERT_EQ(Feed(Bytes(body.begin(), body.begin() + 20)), 1);
    ASSERT_EQ(Feed(Bytes(body.begin() + 20, body.begin() + 47)), 1);
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 0);
    EXPECT_EQ(reader_.CarryBytes(), 47u);
    ASSERT_EQ(Feed(Bytes(body.begin() + 47, body.begin() + 48)), 1);
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 1);
    EXPECT_EQ(reader_.CarryBytes(), 0u);
    ASSERT_EQ(Feed(Bytes(body.begin() + 48, body.begin() + 96)), 1);
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 2);
}

// A line is 4 x 28 = 112 bytes and a piece 1 to 150, so a piece may lie inside one line or end as
// many as two. The seeds are fixed, so a failure can be repeated.
TEST_F(RasterFileReaderTest, RandomPiecesGiveTheSameLines) {
    const RasterFileHeader h = RasterHeader(4, 200, 40);
    for (unsigned seed = 1; seed <= 3; ++seed) {
        nexlio_.Clear();
        ASSERT_EQ(Detect(h), 1);
        const Bytes file = RasterFile(h);
        std::mt19937 engine(seed);
        std::vector<size_t> cuts;
        for (size_t at = 0;;) {
            at += std::uniform_int_distribution<size_t>(1, 150)(engine);
            // Stopping before the end of the body keeps the cuts inside it and leaves at least one
            // byte for the last piece.
            if (at >= file.size() - 48) break;
            cuts.push_back(at);
        }
        FeedBody(h, h.lineCount, cuts);
        EXPECT_EQ(reader_.RasterEndJob(true), 1);
        EXPECT_EQ(nexlio_.Lines(), ExpectedLines(h, h.lineCount)) << "seed " << seed;
        EXPECT_EQ(nexlio_.Texts().back(), "EndPrint_TAVRIS(0,0)");
    }
}

// A line is 16 bytes, so three lines' worth of surplus comes in the same piece as the real ones
// and one more in a piece of its own. The reader stops at the header's line count, and the surplus
// is no error.
TEST_F(RasterFileReaderTest, BytesBeyondTheLastLineAreNoLines) {
    const RasterFileHeader h = RasterHeader(2, 64, 3);
    ASSERT_EQ(Detect(h), 1);
    Bytes body = RasterFile(h);
    body.erase(body.begin(), body.begin() + 48);
    body.insert(body.end(), 3 * 16, 0x5A);
    ASSERT_EQ(Feed(body), 1);
    ASSERT_EQ(Feed(Bytes(16, 0x5A)), 1);
    EXPECT_EQ(nexlio_.Lines(), ExpectedLines(h, 3));
    EXPECT_EQ(reader_.RasterEndJob(true), 1);
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 3);
}

// A stream that ends early feeds no blank media for the lines that never came: the job ends after its
// last whole line, and a half line held is dropped.
TEST_F(RasterFileReaderTest, AnEarlyEndEndsTheJobAfterItsLastWholeLine) {
    const RasterFileHeader h = RasterHeader(2, 64, 8);
    ASSERT_EQ(Detect(h), 1);
    FeedBody(h, 4, {});
    // Half of a 16-byte line, held in the carry when the job ends.
    ASSERT_EQ(Feed(Bytes(8, 0xEE)), 1);
    EXPECT_EQ(reader_.RasterEndJob(true), 1);
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 4);
    // The end reports success even though half the lines never came. Comparing these two counts,
    // which stay readable after the end, is how a caller notices the short job.
    EXPECT_EQ(reader_.LinesSent(), 4);
    EXPECT_EQ(reader_.LineCount(), 8);
    EXPECT_EQ(nexlio_.Texts().back(), "EndPrint_TAVRIS(0,0)");
    // Ended once.
    EXPECT_EQ(reader_.RasterEndJob(true), 1);
    EXPECT_EQ(nexlio_.Count("EndPrint_TAVRIS"), 1);
    EXPECT_FALSE(reader_.JobActive());
}

// Nexlio refuses the end of a job that did not print whole: so does the reader.
TEST_F(RasterFileReaderTest, ARefusedEndIsNoCompleteJob) {
    const RasterFileHeader h = RasterHeader(2, 64, 2);
    nexlio_.RefuseFrom("EndPrint_TAVRIS");
    ASSERT_EQ(Detect(h), 1);
    FeedBody(h, 2, {});
    EXPECT_EQ(reader_.RasterEndJob(true), 0);
    // The job is over although its end was refused.
    EXPECT_FALSE(reader_.JobActive());
}

// The argument of RasterEndJob picks the end that is sent: false gives (1,1), a cancel, and true
// gives (0,0). The six lines that did not come are not made up.
TEST_F(RasterFileReaderTest, ACancelledJobIsNotPadded) {
    const RasterFileHeader h = RasterHeader(2, 64, 8);
    ASSERT_EQ(Detect(h), 1);
    FeedBody(h, 2, {});
    EXPECT_EQ(reader_.RasterEndJob(false), 1);
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 2);
    EXPECT_EQ(nexlio_.Texts().back(), "EndPrint_TAVRIS(1,1)");
}

// The third line is refused, so the count of 3 includes the refused call. All eight lines were in
// the one piece, and the other five are not tried.
TEST_F(RasterFileReaderTest, ARefusedLineStopsTheJob) {
    const RasterFileHeader h = RasterHeader(2, 64, 8);
    nexlio_.RefuseFrom("SendALine_TAVRIS", 3);
    ASSERT_EQ(Detect(h), 1);
    const Bytes file = RasterFile(h);
    EXPECT_EQ(Feed(Bytes(file.begin() + 48, file.end())), 0);
    EXPECT_EQ(error_, zelvane::JobErrorLineRefused);
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 3);
    // The refused line does not end the job by itself. The caller still has to, and the cancel
    // reaches the library.
    EXPECT_EQ(reader_.RasterEndJob(false), 1);
    EXPECT_EQ(nexlio_.Texts().back(), "EndPrint_TAVRIS(1,1)");
}

TEST_F(RasterFileReaderTest, JobsInARowStartAfresh) {
    // A broken first job: half a line held when it was cancelled.
    const RasterFileHeader first = RasterHeader(2, 64, 8);
    ASSERT_EQ(Detect(first), 1);
    FeedBody(first, 1, {});
    ASSERT_EQ(Feed(Bytes(5, 0xEE)), 1);
    reader_.RasterEndJob(false);
    // The next, with other sizes, gets its own lines.
    const RasterFileHeader second = RasterHeader(3, 100, 5);
    nexlio_.Clear();
    ASSERT_EQ(Detect(second), 1);
    // The 5 bytes held from the cancelled job are gone. Left in place, they would shift every line
    // of this one.
    EXPECT_EQ(reader_.CarryBytes(), 0u);
    FeedBody(second, 3, {7});
    EXPECT_EQ(reader_.RasterEndJob(true), 1);
    EXPECT_EQ(nexlio_.Lines(), ExpectedLines(second, 3));
    // A third whose caller never ended the second's successor: the one left running is cancelled first.
    ASSERT_EQ(Detect(first), 1);
    // Clearing after the first start leaves only what the second one sends, so the cancel must be
    // the very first call, ahead of any new setting.
    nexlio_.Clear();
    ASSERT_EQ(Detect(second), 1);
    EXPECT_EQ(nexlio_.Texts().front(), "EndPrint_TAVRIS(1,1)");
    reader_.RasterEndJob(false);
}

// The block is 48 + 2 x 16 - 3 = 77 bytes. Detect sends the first line itself and carries the 13
// bytes of the second, so a caller must not feed the rest of the header block again.
TEST_F(RasterFileReaderTest, LinesInTheHeaderBlockAreSent) {
    const RasterFileHeader h = RasterHeader(2, 64, 4);
    const Bytes file = RasterFile(h, 2);
    Bytes block(file.begin(), file.end() - 3);
    ASSERT_EQ(reader_.RasterDetect(block.data(), block.size(), error_, expected_), 1);
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 1);
    EXPECT_EQ(reader_.CarryBytes(), 13u);
    // The caller's block is its own.
    EXPECT_TRUE(std::equal(block.begin(), block.end(), file.begin()));
    reader_.RasterEndJob(false);
}

}  // namespace
