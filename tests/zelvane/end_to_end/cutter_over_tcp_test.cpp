// Cutting jobs sent to the job server over loopback and cut by libnexlio on the simulated board, followed
// through the board's trace: however a job ends, the knife is up and back where the job began, so the
// next job cuts where it would alone; commands with white space between them cut as those without.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "zelvane/support/cut_trace.h"
#include "zelvane/support/raster_file.h"

namespace {

using end_to_end::ConnectedNexlio;
using end_to_end::PassCrcs;
using end_to_end::TraceLines;
using testing_support::FollowKnife;
using testing_support::KnifePath;
using testing_support::Where;

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

class CutterJobsOverTcpTest : public ::testing::Test {
  protected:
    // Sends `stream` in pieces of 1 to 7 bytes; the knife's path over the job, from where it stood.
    KnifePath Cut(const std::vector<uint8_t>& stream, zelvane::ConnectionEnd& end) {
        const size_t from = TraceLines().size();
        end = end_to_end::Send(nexlio_, stream, ++seed_, 7);
        return FollowKnife(TraceLines(), from);
    }
    KnifePath Cut(const std::string& job, zelvane::ConnectionEnd& end) { return Cut(Bytes(job), end); }
    void ExpectBackUp(const KnifePath& path, const std::string& how) {
        EXPECT_TRUE(path.x == 0 && path.y == 0 && !path.down)
            << how << ": the knife ends at " << Where(path) << " from where the job began";
        EXPECT_EQ(path.mediaUnderKnife, 0) << how << ": media steps fed under the knife";
        EXPECT_EQ(GetCurrentExtraFlag(), 0) << how;
    }

    ConnectedNexlio nexlio_;
    unsigned seed_ = 0;
};

// A job without its end command, then each other way the interpreter stops a job: after each, a square
// is cut where a square alone is.
TEST_F(CutterJobsOverTcpTest, EveryEarlyEndLeavesTheKnifeUpWhereTheJobBegan) {
    zelvane::ConnectionEnd end;
    const KnifePath square = Cut(testing_support::kSquareCuttingJob, end);
    ASSERT_TRUE(end.complete);
    ASSERT_EQ(square.cuts.size(), 4u);
    ExpectBackUp(square, "a square");

    struct EarlyEnd {
        const char* how;
        std::string job;
    };
    const EarlyEnd ends[] = {
        {"no end command", "IN;PA;PU100,1000;PD500,1000;"},
        {"a command cut off by the end of the stream", "IN;PA;PU100,1000;PD500,1000;PD900,7"},
        {"a refused command", "IN;PA;PU100,1000;PD500,1000;SP1;PD900,900;!PG;"},
        {"a number the interpreter cannot read", "IN;PA;PU100,1000;PD500,1000;PD9x0,900;!PG;"},
        {"a diagonal cut, then a refused command", "IN;PA;PU100,100;PD1234,777;XX;!PG;"},
        {"a move beyond the board's counts", "IN;PA;PU100,1000;PD500,1000;PD999999999,900;!PG;"},
    };
    for (const EarlyEnd& early : ends) {
        const KnifePath path = Cut(early.job, end);
        EXPECT_EQ(end.format, zelvane::JobFormatCutter) << early.how;
        EXPECT_FALSE(end.complete) << early.how;
        EXPECT_FALSE(path.cuts.empty()) << early.how;
        ExpectBackUp(path, early.how);
        const KnifePath next = Cut(testing_support::kSquareCuttingJob, end);
        EXPECT_TRUE(end.complete) << early.how;
        EXPECT_EQ(next.cuts, square.cuts) << "the square after " << early.how;
        ExpectBackUp(next, std::string("the square after ") + early.how);
    }
}

// Behind a printed picture the cut begins where the print began; cut short, the knife goes up and back
// before the media is fed forward again.
TEST_F(CutterJobsOverTcpTest, APrintAndCutEndedEarlyFeedsNoMediaUnderTheKnife) {
    auto stream = testing_support::RasterFile(testing_support::RasterHeader(4, 512, 100));
    const std::string cuts = "IN;PA;PU100,1000;PD500,1000;";
    stream.insert(stream.end(), cuts.begin(), cuts.end());
    const size_t from = TraceLines().size();
    zelvane::ConnectionEnd end;
    const KnifePath path = Cut(stream, end);
    EXPECT_EQ(end.format, zelvane::JobFormatCutter);
    EXPECT_FALSE(end.complete);
    EXPECT_FALSE(PassCrcs(from).empty());
    EXPECT_FALSE(path.cuts.empty());
    ExpectBackUp(path, "a print and cut without its end command");
    const KnifePath square = Cut(testing_support::kSquareCuttingJob, end);
    EXPECT_TRUE(end.complete);
    ExpectBackUp(square, "the square after it");
}

// Senders put blanks and line breaks between commands, before the first one too, and behind a raster
// file's data: the cuts are those of the job written without them.
TEST_F(CutterJobsOverTcpTest, WhiteSpaceBetweenCommandsCutsAsWithout) {
    const std::string plain = "IN;PA;PU100,200;PD300,400;PD900,400;!PG;";
    zelvane::ConnectionEnd end;
    const KnifePath alone = Cut(plain, end);
    ASSERT_TRUE(end.complete);
    ASSERT_FALSE(alone.cuts.empty());
    for (const std::string& job :
         {std::string("IN; PA; PU100,200; PD300,400; PD900,400; !PG;"),
          std::string("IN;\nPA;\nPU100,200;\nPD300,400;\nPD900,400;\n!PG;\n"),
          std::string("\r\n\r\n  IN;\r\nPA;\r\nPU100, 200;\r\nPD300,400;PD 900,400 ;\r\n!PG;\r\n")}) {
        const KnifePath path = Cut(job, end);
        EXPECT_EQ(end.format, zelvane::JobFormatCutter) << job;
        EXPECT_TRUE(end.complete) << job;
        EXPECT_EQ(path.cuts, alone.cuts) << job;
        EXPECT_EQ(path.cutMoves, alone.cutMoves) << job;
        ExpectBackUp(path, job);
    }
    // Behind a raster file's data, after a line break.
    auto stream = testing_support::RasterFile(testing_support::RasterHeader(4, 512, 100));
    const std::string cuts = "\r\n" + std::string("IN; PA; PU100,200; PD300,400; PD900,400; !PG;\r\n");
    stream.insert(stream.end(), cuts.begin(), cuts.end());
    const KnifePath behind = Cut(stream, end);
    EXPECT_EQ(end.format, zelvane::JobFormatCutter);
    EXPECT_TRUE(end.complete);
    EXPECT_EQ(behind.cuts.size(), alone.cuts.size());
    ExpectBackUp(behind, "cuts behind a raster file");
}

// Jobs of random cuts one after another, with the record's steps per unit: each ends where it began.
TEST_F(CutterJobsOverTcpTest, JobsInARowEndWhereTheyBegan) {
    std::mt19937 engine(46);
    std::uniform_int_distribution<int> point(0, 1500);
    const size_t from = TraceLines().size();
    int off = 0;
    for (int job = 0; job < 20; ++job) {
        std::string text = "IN;PA;";
        for (int cut = 0; cut < 4; ++cut)
            text += (cut % 2 ? "PD" : "PU") + std::to_string(point(engine)) + "," +
                    std::to_string(point(engine)) + ";";
        zelvane::ConnectionEnd end;
        const KnifePath path = Cut(text + "!PG;", end);
        ASSERT_TRUE(end.complete) << text;
        off += path.x != 0 || path.y != 0;
    }
    const KnifePath all = FollowKnife(TraceLines(), from);
    EXPECT_EQ(off, 0) << "of 20 jobs did not end where they began; the knife ends " << Where(all);
}

}  // namespace
