// Raster files and cutting commands sent to the job server over loopback, printed and cut by libnexlio on
// the simulated board: a raster file's passes are byte for byte those of the same lines sent through the
// host-stream exports directly; cuts behind a picture come after its passes. The cutting tests need the
// library's cutter exports and say so when it has none.
#include <gtest/gtest.h>

#include <future>

#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "nexlio/api/nexlio.h"
#include "zelvane/nexlio_calls/job_error.h"
#include "zelvane/support/raster_file.h"

namespace {

using end_to_end::ConnectedNexlio;
using end_to_end::PassCrcs;
using end_to_end::Send;
using end_to_end::TraceLines;
using zelvane::RasterFileHeader;

const std::string kCuts = "IN;PA;PU1000,2000;PD3000,2000;PD3000,4000;PU0,0;!PG;";

// The trace lines of the cutter's moves since trace line `from`.
std::vector<std::string> CutMoves(size_t from) {
    std::vector<std::string> moves;
    const auto lines = TraceLines();
    for (size_t n = from; n < lines.size(); ++n)
        if (lines[n].rfind("cut move", 0) == 0) moves.push_back(lines[n]);
    return moves;
}

// The same lines through the host-stream exports, two-bit rows as the reader takes them.
void PrintDirectly(const RasterFileHeader& h) {
    const bool twoBit = zelvane::CRasterFileReader::IsTwoBitData(h);
    ASSERT_EQ(SetEpsonVsdMode(1), 1);
    ASSERT_EQ(SetPrintColor(h.colours), 1);
    ASSERT_EQ(SetColorBits(twoBit ? 2 : 0), 1);
    ASSERT_EQ(SetPrintDpi(h.xDpi, h.yDpi), 1);
    ASSERT_EQ(SetPageSize(twoBit ? 2 * h.width : h.width, h.lineCount), 1);
    for (auto set : {SetSpotColor1Setting, SetSpotColor2Setting, SetSpotColor3Setting, SetSpotColor4Setting})
        ASSERT_EQ(set(0), 1);
    ASSERT_EQ(BeginPrint_TAVRIS(0, 0, 0, 100, 100, 100, 100, 100, 100, 100, 0, 0), 1);
    for (int line = 0; line < h.lineCount; ++line) {
        auto bytes = testing_support::RasterLine(h, line);
        ASSERT_EQ(SendALine_TAVRIS(bytes.data(), static_cast<int>(bytes.size()), 100), 1) << "line " << line;
    }
    ASSERT_EQ(EndPrint_TAVRIS(0, 0), 1);
}

struct PictureCase {
    const char* name;
    int colours;
    int width;
    int rowBytes;  // 0: the packed one-bit row
};

class RasterOverTcpTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(RasterOverTcpTest, PassesMatchTheHostStreamExports) {
    const PictureCase& c = GetParam();
    RasterFileHeader h = testing_support::RasterHeader(c.colours, c.width, 300);
    if (c.rowBytes) h.bytesPerColourRow = c.rowBytes;
    size_t start = TraceLines().size();
    PrintDirectly(h);
    const auto direct = PassCrcs(start);
    ASSERT_GT(direct.size(), 3u);
    ConnectedNexlio nexlio;
    for (unsigned seed : {1u, 2u}) {
        start = TraceLines().size();
        const auto end = Send(nexlio, testing_support::RasterFile(h), seed);
        EXPECT_EQ(end.format, zelvane::JobFormatRaster);
        EXPECT_EQ(end.error, zelvane::JobErrorStreamEnded);
        EXPECT_TRUE(end.complete);
        EXPECT_EQ(PassCrcs(start), direct) << "seed " << seed;
        EXPECT_EQ(GetCurrentFlag() & 0x2, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, RasterOverTcpTest,
                         ::testing::Values(PictureCase{"FourColours", 4, 512, 0},
                                           PictureCase{"OneColour", 1, 512, 0},
                                           PictureCase{"ThreeColours", 3, 480, 0},
                                           // 200 pixels pack into 28 bytes; 64 are two-bit rows.
                                           PictureCase{"TwoBitRowsDoubleTheWidth", 4, 200, 64}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(RasterFaultsOverTcpTest, AHeaderFaultPrintsNothing) {
    ConnectedNexlio nexlio;
    RasterFileHeader h = testing_support::RasterHeader(4, 512, 100);
    h.lineCount = -5;
    const size_t start = TraceLines().size();
    const auto end = Send(nexlio, testing_support::RasterFile(testing_support::RasterHeader(4, 512, 100)), 3);
    ASSERT_TRUE(end.complete);
    const size_t afterGood = TraceLines().size();
    ASSERT_FALSE(PassCrcs(start).empty());
    auto bytes = testing_support::RasterHeaderBytes(h);
    bytes.resize(48 + 64 * 4 * 10, 0xFF);
    const auto refused = Send(nexlio, bytes, 4);
    EXPECT_EQ(refused.error, zelvane::JobErrorFileType);
    EXPECT_TRUE(PassCrcs(afterGood).empty());
    // The display shows FILE TYPE ERROR, and the printer takes no job until the operator clears it: the
    // next job waits, then prints as the good one did.
    EXPECT_EQ(GetCurrentFlag(), 0x400000);
    const auto good = PassCrcs(start);
    auto sent = std::async(std::launch::async, [&nexlio] {
        return Send(nexlio, testing_support::RasterFile(testing_support::RasterHeader(4, 512, 100)), 5);
    });
    EXPECT_EQ(sent.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    EXPECT_TRUE(PassCrcs(afterGood).empty());
    ASSERT_EQ(DelEpsonFileError(0x400000), 1);
    EXPECT_TRUE(sent.get().complete);
    EXPECT_EQ(PassCrcs(afterGood), good);
    EXPECT_EQ(GetCurrentFlag(), 0);
}

class CutterOverTcpTest : public ::testing::Test {
  protected:
    ConnectedNexlio nexlio_;
};

TEST_F(CutterOverTcpTest, ARasterFileThenCutsPrintsAndThenCuts) {
    const RasterFileHeader h = testing_support::RasterHeader(4, 512, 200);
    auto stream = testing_support::RasterFile(h);
    stream.insert(stream.end(), kCuts.begin(), kCuts.end());
    const size_t start = TraceLines().size();
    const auto end = Send(nexlio_, stream, 5);
    EXPECT_EQ(end.format, zelvane::JobFormatCutter);
    EXPECT_TRUE(end.complete);
    const auto lines = TraceLines();
    size_t lastPass = 0, firstCut = 0;
    for (size_t n = start; n < lines.size(); ++n) {
        if (lines[n].rfind("pass bytes", 0) == 0) lastPass = n;
        if (lines[n].rfind("cut move", 0) == 0 && firstCut == 0) firstCut = n;
    }
    ASSERT_GT(lastPass, 0u);
    ASSERT_GT(firstCut, 0u);
    EXPECT_GT(firstCut, lastPass);
    EXPECT_EQ(GetCurrentFlag() & 0x2, 0);
}

TEST_F(CutterOverTcpTest, ACuttingJobWholeOrInFourBytePiecesCutsTheSame) {
    const std::vector<uint8_t> stream(kCuts.begin(), kCuts.end());
    size_t start = TraceLines().size();
    auto end = Send(nexlio_, stream, 6, stream.size());
    EXPECT_TRUE(end.complete);
    const auto whole = CutMoves(start);
    ASSERT_FALSE(whole.empty());
    start = TraceLines().size();
    end = Send(nexlio_, stream, 7, 4);
    EXPECT_TRUE(end.complete);
    EXPECT_EQ(CutMoves(start), whole);
}

TEST_F(CutterOverTcpTest, ACuttingJobWithoutItsEndDoesNotBlockTheNextJob) {
    const std::string broken = "IN;PA;PU1000,2000;PD10";
    auto end = Send(nexlio_, std::vector<uint8_t>(broken.begin(), broken.end()), 8);
    EXPECT_EQ(end.format, zelvane::JobFormatCutter);
    EXPECT_FALSE(end.complete);
    const size_t start = TraceLines().size();
    end = Send(nexlio_, testing_support::RasterFile(testing_support::RasterHeader(4, 512, 100)), 9);
    EXPECT_TRUE(end.served);
    EXPECT_TRUE(end.complete);
    EXPECT_FALSE(PassCrcs(start).empty());
}

}  // namespace
