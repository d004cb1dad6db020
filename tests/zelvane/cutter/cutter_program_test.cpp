// Cutting jobs sent to the built program over loopback, as a sender sends them, followed through the
// simulated board's trace: however a job ends, the knife is up and back where the job began and the
// next job cuts where it would alone; jobs in a row end where they began, with a vertical origin too;
// and the README's cutting job, blanks and line breaks between its commands, cuts as written.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "zelvane/app/program_fixture.h"
#include "zelvane/support/cut_trace.h"
#include "zelvane/support/raster_file.h"

namespace {

using namespace program_test;
using testing_support::FollowKnife;
using testing_support::KnifePath;
using testing_support::Where;

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The README's cutting job: the text its printf command sends, escapes as printf reads them.
std::string ReadmeCuttingJob() {
    std::ifstream in(ZELVANE_README);
    for (std::string line; std::getline(in, line);) {
        const size_t start = line.find("printf 'IN;");
        if (start == std::string::npos) continue;
        const size_t open = start + 7;
        const size_t close = line.find('\'', open + 1);
        if (close == std::string::npos) continue;
        std::string job;
        for (size_t i = open + 1; i < close; ++i) {
            if (line[i] == '\\' && i + 1 < close) {
                const char escaped = line[++i];
                job += escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped == 't' ? '\t' : escaped;
            } else {
                job += line[i];
            }
        }
        return job;
    }
    return {};
}

class CutterProgramTest : public ProgramTest {
  protected:
    void StartProgram() {
        program = Start(ZELVANE_PROGRAM, "errors.txt");
        ASSERT_TRUE(program->WaitListening(base)) << program->errors();
    }
    size_t EndLines() const {
        std::istringstream text(program->errors());
        size_t n = 0;
        for (std::string line; std::getline(text, line);)
            n += line.rfind("zelvane: job ", 0) == 0 && line.find(") waits: ") == std::string::npos;
        return n;
    }
    std::string LastEndLine() const {
        std::istringstream text(program->errors());
        std::string last;
        for (std::string line; std::getline(text, line);)
            if (line.rfind("zelvane: job ", 0) == 0 && line.find(") waits: ") == std::string::npos)
                last = line;
        return last;
    }
    // Sends a job as `nc -N` does and waits for its end line; the knife's path over it.
    KnifePath Cut(const std::vector<uint8_t>& job) {
        const size_t from = TraceLines().size();
        const size_t ends = EndLines();
        SendJob(job);  // a job the cutter stops is closed unread: the sender may see a reset
        EXPECT_TRUE(WaitFor([&] { return EndLines() > ends; }, std::chrono::milliseconds(kJobLimitMs)))
            << program->errors();
        return FollowKnife(TraceLines(), from);
    }
    KnifePath Cut(const std::string& job) { return Cut(Bytes(job)); }
    void ExpectBackUp(const KnifePath& path, const std::string& how) {
        EXPECT_TRUE(path.x == 0 && path.y == 0 && !path.down)
            << how << ": the knife ends at " << Where(path) << " from where the job began";
        EXPECT_EQ(path.mediaUnderKnife, 0) << how << ": media steps fed under the knife";
    }
    bool EndedComplete() const { return LastEndLine().find(": complete") != std::string::npos; }

    std::unique_ptr<Program> program;
};

TEST_F(CutterProgramTest, EveryEarlyEndLeavesTheKnifeUpWhereTheJobBegan) {
    StartProgram();
    const KnifePath square = Cut(testing_support::kSquareCuttingJob);
    ASSERT_TRUE(EndedComplete()) << LastEndLine();
    ASSERT_EQ(square.cuts.size(), 4u);
    ExpectBackUp(square, "a square");

    struct EarlyEnd {
        const char* how;
        std::vector<uint8_t> job;
    };
    auto printAndCut = testing_support::RasterFile(testing_support::RasterHeader(4, 512, 100));
    for (const char c : std::string("IN;PA;PU100,1000;PD500,1000;"))
        printAndCut.push_back(static_cast<uint8_t>(c));
    const EarlyEnd ends[] = {
        {"no end command", Bytes("IN;PA;PU100,1000;PD500,1000;")},
        {"a refused command", Bytes("IN;PA;PU100,1000;PD500,1000;SP1;PD900,900;!PG;")},
        {"a number the interpreter cannot read", Bytes("IN;PA;PU100,1000;PD500,1000;PD9x0,900;!PG;")},
        {"a move beyond the board's counts", Bytes("IN;PA;PU100,1000;PD500,1000;PD999999999,900;!PG;")},
        {"a print and cut without its end command", printAndCut},
    };
    for (const EarlyEnd& early : ends) {
        const KnifePath path = Cut(early.job);
        EXPECT_NE(LastEndLine().find("cancelled"), std::string::npos) << early.how << ": " << LastEndLine();
        EXPECT_FALSE(path.cuts.empty()) << early.how;
        ExpectBackUp(path, early.how);
        const KnifePath next = Cut(testing_support::kSquareCuttingJob);
        EXPECT_TRUE(EndedComplete()) << LastEndLine();
        EXPECT_EQ(next.cuts, square.cuts) << "the square after " << early.how;
        ExpectBackUp(next, std::string("the square after ") + early.how);
    }
    program->Terminate();
    EXPECT_EQ(program->Wait(), 0) << program->errors();
}

// The README's example as a user copies it, and the same commands one to a line with CR LF: each cuts
// as the job without white space does.
TEST_F(CutterProgramTest, TheReadmesCuttingJobCutsAsWritten) {
    const std::string readme = ReadmeCuttingJob();
    ASSERT_FALSE(readme.empty()) << "no printf 'IN;...' command in the README";
    ASSERT_NE(readme.find_first_of(" \n"), std::string::npos)
        << "the README's job has no white space: " << readme;
    std::string plain;
    for (const char c : readme)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') plain += c;
    std::string crlf;
    for (const char c : plain) crlf += c == ';' ? std::string(";\r\n") : std::string(1, c);

    StartProgram();
    const KnifePath alone = Cut(plain);
    ASSERT_TRUE(EndedComplete()) << LastEndLine();
    ASSERT_FALSE(alone.cuts.empty());
    for (const std::string& job : {readme, "\r\n" + crlf}) {
        const KnifePath path = Cut(job);
        EXPECT_TRUE(EndedComplete()) << job << ": " << LastEndLine();
        EXPECT_EQ(path.cuts, alone.cuts) << job;
        ExpectBackUp(path, job);
    }
    program->Terminate();
    EXPECT_EQ(program->Wait(), 0) << program->errors();
}

// Jobs of random cuts in a row, with the record's steps per unit and a vertical origin of 407 units
// (1271.875 Y steps): each ends where it began, and the first point of each is reached within a step.
TEST_F(CutterProgramTest, JobsInARowEndWhereTheyBeganWithAVerticalOrigin) {
    // Diagonals walked in long line steps: fewer moves, the same carries.
    std::ofstream(dir.File("home/config.ini"), std::ios::app) << "keziji_vert_origin_pos    = 101750\n"
                                                              << "Keziji_UseLine_Steps      = 1000\n";
    StartProgram();
    std::mt19937 engine(44);
    std::uniform_int_distribution<int> point(1, 3000);
    int off = 0;
    double worst = 0;
    const size_t from = TraceLines().size();
    for (int job = 0; job < 100; ++job) {
        // The knife goes up to the first point, then down there.
        const int x = point(engine), y = point(engine);
        std::string text = "IN;PA;PU" + std::to_string(y) + "," + std::to_string(x) + ";";
        for (int cut = 0; cut < 3; ++cut)
            text += (cut % 2 ? "PU" : "PD") + std::to_string(point(engine)) + "," +
                    std::to_string(point(engine)) + ";";
        const KnifePath path = Cut(text + "!PG;");
        ASSERT_TRUE(EndedComplete()) << LastEndLine();
        off += path.x != 0 || path.y != 0;
        // Where the knife went down: the origin's 9465 units across and 407 toward smaller Y, then the point.
        ASSERT_FALSE(path.downs.empty());
        const auto [downX, downY] = path.downs.front();
        worst =
            std::max({worst, std::fabs(downX - (9465 + x) * 0.8834), std::fabs(downY - (y - 407) * 3.125)});
    }
    EXPECT_EQ(off, 0) << "of 100 jobs did not end where they began; the knife ends at "
                      << Where(FollowKnife(TraceLines(), from));
    EXPECT_LT(worst, 1.0) << "steps between a first point and the knife";
    program->Terminate();
    EXPECT_EQ(program->Wait(), 0) << program->errors();
}

}  // namespace
