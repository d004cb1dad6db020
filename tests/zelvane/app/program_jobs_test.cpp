// The built program takes every kind of job a sender sends, and loses none: an ESC/P stream, a raster
// file, a raster file with cuts behind it and a cutting job, each followed by an ESC/P job that prints as
// it does alone; a refused header holds its error on the display until a key clears it, while the next
// job waits; senders that arrive together all wait their turn; and a stop cancels a job still arriving
// without feeding media for the lines that never came.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "program_fixture.h"
#include "zelvane/support/escp_stream.h"
#include "zelvane/support/raster_file.h"

namespace {

using namespace program_test;

const std::string kCuts = "IN;PA;PU400,300;PD1400,300;PD1400,1300;PU0,0;!PG;";

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A small ESC/P picture: 4 colours, 64 dots, a page of 12 lines.
std::vector<uint8_t> SmallEscpJob() {
    testing_support::EscpStream s;
    s.Bytes(std::vector<uint8_t>(16384, 0x11)).Reset().Settings(64, 12);
    for (int line = 0; line < 8; ++line) {
        for (int colour : {0, 2, 1, 4}) {
            std::vector<uint8_t> row(8);
            for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(line * 29 + colour * 7 + i);
            s.Row(colour, row, line % 2 == 0);
        }
        s.AdvanceBy(1);
    }
    return s.FormFeed().data();
}

// What one job left in the trace.
struct JobTrace {
    std::vector<std::string> passes;      // CRC-32 of each pass
    std::vector<std::string> mediaMoves;  // media moves as traced
    std::vector<std::string> cutMoves;
    size_t lastPass = 0;  // trace line of the last pass (0: none)
    size_t firstCut = 0;  // trace line of the first cutter move (0: none)
};

JobTrace TraceOf(const std::vector<std::string>& lines, size_t from, size_t to) {
    JobTrace job;
    for (size_t n = from; n < std::min(to, lines.size()); ++n) {
        const std::string& line = lines[n];
        if (line.rfind("pass bytes", 0) == 0) {
            job.passes.push_back(line.substr(line.rfind(' ') + 1));
            job.lastPass = n;
        } else if (line.rfind("move media", 0) == 0) {
            job.mediaMoves.push_back(line);
        } else if (line.rfind("cut move", 0) == 0) {
            job.cutMoves.push_back(line);
            if (job.firstCut == 0) job.firstCut = n;
        }
    }
    return job;
}

// Forward feed of the media moves, in steps (backward moves count against it).
int64_t FeedSteps(const std::vector<std::string>& mediaMoves) {
    int64_t steps = 0;
    for (const std::string& move : mediaMoves) {
        std::istringstream words(move);
        std::string word;
        int direction = 0;
        int64_t count = 0;
        while (words >> word) {
            if (word == "direction-bit") words >> direction;
            if (word == "steps") words >> count;
        }
        steps += direction ? -count : count;
    }
    return steps;
}

class ProgramJobsTest : public ProgramTest {
  protected:
    void StartProgram() {
        program = Start(ZELVANE_PROGRAM, "errors.txt");
        ASSERT_TRUE(program->WaitListening(base)) << program->errors();
    }
    size_t EndLines() const { return CountLines(program->errors(), "zelvane: job ") - WaitLines(); }
    size_t WaitLines() const {
        std::istringstream text(program->errors());
        size_t n = 0;
        for (std::string line; std::getline(text, line);) n += line.find(") waits: ") != std::string::npos;
        return n;
    }
    std::string LastEndLine() const {
        std::istringstream text(program->errors());
        std::string last;
        for (std::string line; std::getline(text, line);)
            if (line.rfind("zelvane: job ", 0) == 0 && line.find(") waits: ") == std::string::npos) last = line;
        return last;
    }
    // Sends a job and waits for its end line; what it left in the trace. A refused job is closed with
    // its bytes unread, which the sender sees as a reset.
    JobTrace Send(const std::vector<uint8_t>& job, bool readWhole = true) {
        const size_t from = TraceLines().size();
        const size_t ends = EndLines();
        EXPECT_EQ(SendJob(job), readWhole);
        EXPECT_TRUE(WaitFor([&] { return EndLines() > ends; })) << program->errors();
        return TraceOf(TraceLines(), from, SIZE_MAX);
    }

    std::unique_ptr<Program> program;
};

TEST_F(ProgramJobsTest, EveryJobKindPrintsAndAnEscpJobAfterEachPrintsAsAlone) {
    StartProgram();
    const std::vector<uint8_t> escp = SmallEscpJob();
    const auto rasterHeader = testing_support::RasterHeader(4, 512, 100);
    const std::vector<uint8_t> raster = testing_support::RasterFile(rasterHeader);

    const JobTrace alone = Send(escp);
    ASSERT_FALSE(alone.passes.empty()) << program->errors();
    EXPECT_NE(LastEndLine().find("ESC/P, " + std::to_string(escp.size()) + " bytes received, 12 lines printed: "
                                 "complete"),
              std::string::npos)
        << LastEndLine();
    const int64_t escpFeed = FeedSteps(alone.mediaMoves);
    EXPECT_GT(escpFeed, 0);
    auto expectAlone = [&](const char* after) {
        const JobTrace again = Send(escp);
        EXPECT_EQ(again.passes, alone.passes) << "after " << after;
        EXPECT_EQ(FeedSteps(again.mediaMoves), escpFeed) << "after " << after;
    };

    const JobTrace rasterJob = Send(raster);
    EXPECT_FALSE(rasterJob.passes.empty());
    EXPECT_TRUE(rasterJob.cutMoves.empty());
    EXPECT_NE(LastEndLine().find("raster, " + std::to_string(raster.size()) + " bytes received, 100 lines printed: "
                                 "complete"),
              std::string::npos)
        << LastEndLine();
    expectAlone("a raster file");

    // The cuts behind the raster data run after its last pass.
    const JobTrace printAndCut = Send(Joined(raster, Bytes(kCuts)));
    EXPECT_EQ(printAndCut.passes, rasterJob.passes);
    ASSERT_FALSE(printAndCut.cutMoves.empty());
    EXPECT_GT(printAndCut.firstCut, printAndCut.lastPass);
    EXPECT_NE(LastEndLine().find("100 lines printed, 7 cutting commands: complete"), std::string::npos)
        << LastEndLine();
    expectAlone("a raster file with cuts");

    const JobTrace cutting = Send(Bytes(kCuts));
    EXPECT_TRUE(cutting.passes.empty());
    EXPECT_EQ(cutting.cutMoves, printAndCut.cutMoves);
    EXPECT_NE(LastEndLine().find("cutting, " + std::to_string(kCuts.size()) +
                                 " bytes received, 0 lines printed, 7 cutting commands: complete"),
              std::string::npos)
        << LastEndLine();
    expectAlone("a cutting job");

    // A cutting job left open never holds the next job back.
    Send(Bytes("IN;PA;PU10,10;PD20"));
    EXPECT_NE(LastEndLine().find("cutting"), std::string::npos) << LastEndLine();
    expectAlone("an open cutting job");

    // A raster header at 300 dpi: FILE DPI ERROR on the display, held until a key clears it.
    auto badHeader = rasterHeader;
    badHeader.xDpi = 300;
    const JobTrace refused = Send(testing_support::RasterFile(badHeader), false);
    EXPECT_TRUE(refused.passes.empty());
    EXPECT_NE(LastEndLine().find("refused: FILE DPI ERROR"), std::string::npos) << LastEndLine();
    const auto lines = TraceLines();
    ASSERT_FALSE(lines.empty());
    const auto panel = std::find_if(lines.rbegin(), lines.rend(),
                                    [](const std::string& line) { return line.rfind("panel ", 0) == 0; });
    ASSERT_NE(panel, lines.rend());
    EXPECT_EQ(*panel, "panel \"   FILE ERROR   FILE DPI   ERROR\"");

    // The next job waits, unread, until the operator clears the error at the printer.
    const size_t from = lines.size();
    const size_t ends = EndLines();
    std::atomic<bool> served{false};
    std::thread sender([&] { served = SendJob(escp); });
    EXPECT_TRUE(WaitFor([&] { return program->Says("waits: the printer cannot take a job: an error is held"); }))
        << program->errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(EndLines(), ends);
    EXPECT_TRUE(TraceOf(TraceLines(), from, SIZE_MAX).passes.empty());
    PressKey("STOP");
    sender.join();
    EXPECT_TRUE(served);
    ASSERT_TRUE(WaitFor([&] { return EndLines() > ends; }));
    const JobTrace afterKey = TraceOf(TraceLines(), from, SIZE_MAX);
    EXPECT_EQ(afterKey.passes, alone.passes);
    EXPECT_EQ(FeedSteps(afterKey.mediaMoves), escpFeed);
    EXPECT_NE(LastEndLine().find("complete; waited"), std::string::npos) << LastEndLine();

    program->Terminate();
    EXPECT_EQ(program->Wait(), 0) << program->errors();
}

TEST_F(ProgramJobsTest, FiftySendersAtOnceAllPrintWhole) {
    StartProgram();
    const std::vector<uint8_t> job = SmallEscpJob();
    const JobTrace alone = Send(job);
    ASSERT_FALSE(alone.passes.empty()) << program->errors();
    const size_t from = TraceLines().size();
    const size_t ends = EndLines();

    constexpr int kSenders = 50;
    std::atomic<int> ready{0};
    std::atomic<int> served{0};
    std::vector<std::thread> senders;
    for (int n = 0; n < kSenders; ++n) {
        senders.emplace_back([&] {
            ++ready;
            while (ready < kSenders) std::this_thread::yield();
            if (SendJob(job)) ++served;
        });
    }
    for (auto& sender : senders) sender.join();
    EXPECT_EQ(served, kSenders);
    ASSERT_TRUE(WaitFor([&] { return EndLines() >= ends + kSenders; })) << program->errors();
    EXPECT_EQ(CountLines(program->errors(), "zelvane: job ") - WaitLines(), ends + kSenders);
    // Each job whole, one after another: the passes of the job alone, fifty times over.
    std::vector<std::string> expected;
    for (int n = 0; n < kSenders; ++n) expected.insert(expected.end(), alone.passes.begin(), alone.passes.end());
    EXPECT_EQ(TraceOf(TraceLines(), from, SIZE_MAX).passes, expected);
    std::istringstream text(program->errors());
    size_t complete = 0;
    for (std::string line; std::getline(text, line);)
        complete += line.find("12 lines printed: complete") != std::string::npos;
    EXPECT_EQ(complete, kSenders + 1u);

    program->Terminate();
    EXPECT_EQ(program->Wait(), 0) << program->errors();
}

// A job that declares 4,194,304 lines and sends 200: the stop cancels it at once, feeding no media for
// the lines that never came, and the program ends.
TEST_F(ProgramJobsTest, ATerminationCancelsAJobStillArrivingWithoutPaddingIt) {
    // Slower, so that the sender's pause before the stop stays well inside the 30-second idle limit.
    timeScale = 20;
    StartProgram();
    auto header = testing_support::RasterHeader(4, 512, 4194304);
    const std::vector<uint8_t> partial = testing_support::RasterFile(header, 200);

    const size_t from = TraceLines().size();
    auto socket = platform::TcpSocket::ConnectLoopback(static_cast<uint16_t>(base));
    ASSERT_TRUE(socket.SendAll(partial.data(), partial.size()));
    // The bands of the lines that came are printed; then nothing moves until more lines come.
    size_t passes = 0;
    ASSERT_TRUE(WaitFor([&] {
        const size_t now = TraceOf(TraceLines(), from, SIZE_MAX).passes.size();
        if (now == 0 || now != passes) {
            passes = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return false;
        }
        return true;
    })) << program->errors();
    const size_t beforeStop = TraceLines().size();
    program->Terminate();
    EXPECT_EQ(program->Wait(), 0) << program->errors();
    const auto lines = TraceLines();
    EXPECT_LE(FeedSteps(TraceOf(lines, beforeStop, SIZE_MAX).mediaMoves), 0) << "media fed after the stop";
    EXPECT_EQ(TraceOf(lines, beforeStop, SIZE_MAX).passes.size(), 0u);
    EXPECT_TRUE(program->Says("raster, " + std::to_string(partial.size()) +
                              " bytes received, 200 lines printed: cancelled: the program stopped before all "
                              "of the job's data had arrived"))
        << program->errors();
}

}  // namespace
