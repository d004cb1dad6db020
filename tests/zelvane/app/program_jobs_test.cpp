// The built program takes every kind of job a sender sends, and loses none: an ESC/P stream, a raster
// file, a raster file with cuts behind it and a cutting job, each followed by an ESC/P job that prints as
// it does alone; a refused header holds its error on the display until a key clears it, while the next
// job waits; and senders that arrive together all wait their turn.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "program_jobs.h"

namespace {

using namespace program_test;

TEST_F(ProgramJobsTest, EveryJobKindPrintsAndAnEscpJobAfterEachPrintsAsAlone) {
    StartProgram();
    Settle();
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

    // A cutting job left open never holds the next job back; its sender learns that it was cut short.
    Send(Bytes("IN;PA;PU10,10;PD20"), false);
    EXPECT_NE(LastEndLine().find("cutting, 18 bytes received, 0 lines printed, 3 cutting commands: cancelled: the "
                                 "data ended before the end command !PG"),
              std::string::npos)
        << LastEndLine();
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

    StopProgram();
}

TEST_F(ProgramJobsTest, FiftySendersAtOnceAllPrintWhole) {
    timeScale = 200;  // many jobs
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
    EXPECT_EQ(served, kSenders) << program->errors();
    ASSERT_TRUE(WaitFor([&] { return EndLines() >= ends + kSenders; })) << program->errors();
    EXPECT_EQ(CountLines(program->errors(), "zelvane: job ") - WaitLines(), ends + kSenders);
    // Each job whole, one after another: the passes of the job alone, fifty times over.
    std::vector<std::string> expected;
    for (int n = 0; n < kSenders; ++n) expected.insert(expected.end(), alone.passes.begin(), alone.passes.end());
    EXPECT_EQ(TraceOf(TraceLines(), from, SIZE_MAX).passes, expected) << program->errors();
    std::istringstream text(program->errors());
    size_t complete = 0;
    for (std::string line; std::getline(text, line);)
        complete += line.find("12 lines printed: complete") != std::string::npos;
    EXPECT_EQ(complete, kSenders + 1u);

    StopProgram();
}

}  // namespace
