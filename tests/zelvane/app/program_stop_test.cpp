// A stop of the built program (SIGTERM) never tells a sender that a job was printed when it was not: a
// job its sender has sent whole is read on to the end of its data and printed, the jobs still waiting are
// reset at once, the program says at once what it waits for, and no blank media is fed for the rest of a
// page.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "program_jobs.h"

namespace {

using namespace program_test;
using Status = platform::ReceiveResult::Status;

TEST_F(ProgramJobsTest, AStopPrintsAJobSentWholeToItsEndAndResetsTheJobsThatWait) {
    // Slow enough that the stop's 120 s of the clock cover the job's printing on a loaded machine.
    timeScale = 10;
    StartProgram();
    Settle();
    // 700 KB: far more than the program reads ahead of the printing, all of it in the connection's
    // buffers once the sender has sent it.
    const auto job = testing_support::RasterFile(testing_support::RasterHeader(4, 7000, 200));
    const JobTrace alone = Send(job);
    ASSERT_NE(LastEndLine().find("200 lines printed: complete"), std::string::npos) << LastEndLine();

    const size_t from = TraceLines().size();
    auto first = platform::TcpSocket::ConnectLoopback(static_cast<uint16_t>(base));
    ASSERT_TRUE(first.valid());
    std::atomic<bool> sent{false};
    std::atomic<Status> firstSaw{Status::Data};
    std::thread sender([&] {
        if (first.SendAll(job.data(), job.size())) {
            first.ShutdownWrite();
            sent = true;
        }
        firstSaw = EndSeen(first);
    });
    // Ten more arrive while it prints; they wait unread.
    constexpr int kWaiting = 10;
    const auto small = SmallEscpJob();
    std::vector<platform::TcpSocket> waiting;
    for (int n = 0; n < kWaiting; ++n) {
        waiting.push_back(platform::TcpSocket::ConnectLoopback(static_cast<uint16_t>(base)));
        ASSERT_TRUE(waiting.back().SendAll(small.data(), small.size()));
        waiting.back().ShutdownWrite();
    }
    ASSERT_TRUE(WaitFor([&] {
        return sent && WaitLines() >= kWaiting && !TraceOf(TraceLines(), from, SIZE_MAX).passes.empty();
    })) << program->errors();
    program->Terminate();

    // Every waiting sender sees a reset at once, while the first job still prints.
    for (auto& socket : waiting) EXPECT_EQ(EndSeen(socket), Status::Failed);
    sender.join();
    EXPECT_EQ(firstSaw.load(), Status::Closed);
    EXPECT_EQ(program->Wait(), 0) << program->errors();

    // Printed whole, as alone.
    const JobTrace stopped = TraceOf(TraceLines(), from, SIZE_MAX);
    EXPECT_EQ(stopped.passes, alone.passes);
    EXPECT_EQ(FeedSteps(stopped.mediaMoves), FeedSteps(alone.mediaMoves));
    const std::string said = program->errors();
    // Said at once: before the job's end.
    const size_t stopping = said.find("zelvane: stopping: job ");
    ASSERT_NE(stopping, std::string::npos) << said;
    EXPECT_NE(said.find("raster, " + std::to_string(job.size()) + " bytes received, 200 lines printed: complete",
                        stopping),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("is read to the end of its data and printed first (at most 120 s); 10 waiting jobs are "
                        "closed unread",
                        stopping),
              std::string::npos)
        << said;
    EXPECT_EQ(CountLines(said, "zelvane: job ") - WaitLines(), 3u + kWaiting);
    size_t unserved = 0;
    for (size_t at = 0; (at = said.find("not served: the program stopped", at)) != std::string::npos; ++at)
        ++unserved;
    EXPECT_EQ(unserved, static_cast<size_t>(kWaiting));
}

// A page that declares 4,194,304 lines, sent whole with its end of page, is being padded out with blank
// lines when the stop comes: the padding ends there, the program ends, and the job counts as printed.
TEST_F(ProgramJobsTest, AStopFeedsNoBlankRestOfAPage) {
    timeScale = 100;
    StartProgram();
    Settle();
    testing_support::EscpStream s;
    s.Bytes(std::vector<uint8_t>(16384, 0x11)).Reset().Settings(512, 4194304);
    for (int line = 0; line < 50; ++line) {
        for (int colour : {0, 2, 1, 4}) s.Row(colour, std::vector<uint8_t>(64, static_cast<uint8_t>(line | 0x81)));
        s.AdvanceBy(1);
    }
    const auto job = s.FormFeed().data();
    const size_t from = TraceLines().size();
    auto socket = platform::TcpSocket::ConnectLoopback(static_cast<uint16_t>(base));
    ASSERT_TRUE(socket.SendAll(job.data(), job.size()));
    socket.ShutdownWrite();
    // Well into the blank rest of the page.
    ASSERT_TRUE(WaitFor([&] { return TraceOf(TraceLines(), from, SIZE_MAX).mediaMoves.size() > 80; }))
        << program->errors();
    program->Terminate();
    // Counted once the program has taken the stop (a loaded machine may take a while to read the signal).
    ASSERT_TRUE(WaitFor([&] { return program->Says("zelvane: stopping: job "); })) << program->errors();
    const size_t atStop = TraceOf(TraceLines(), from, SIZE_MAX).mediaMoves.size();
    EXPECT_EQ(EndSeen(socket), Status::Closed);
    EXPECT_EQ(program->Wait(), 0) << program->errors();
    // The bands already on their way, and no more: before, the padding went on for the stop's 120 s.
    EXPECT_LT(TraceOf(TraceLines(), from, SIZE_MAX).mediaMoves.size(), atStop + 40);
    EXPECT_NE(LastEndLine().find("lines printed: complete; the blank rest of its page was not fed: the program "
                                 "stopped"),
              std::string::npos)
        << program->errors();
}

// A raster file that declares 4,194,304 lines and brings 200 is ended after them as the same 200 lines
// print as a file of 200 lines, whether its data ends or the program stops while its sender is quiet; it
// says both counts, and its sender sees a reset.
TEST_F(ProgramJobsTest, AJobWhoseDataStopsShortEndsAfterItsLastLine) {
    timeScale = 20;
    StartProgram();
    Settle();
    const JobTrace whole = Send(testing_support::RasterFile(testing_support::RasterHeader(4, 512, 200)));
    ASSERT_FALSE(whole.passes.empty());
    const auto partial = testing_support::RasterFile(testing_support::RasterHeader(4, 512, 4194304), 200);
    const std::string counts = "raster, " + std::to_string(partial.size()) + " bytes received, 200 lines printed: ";

    // The data ends: the next job prints at once.
    JobTrace ended = Send(partial, false);
    EXPECT_EQ(ended.passes, whole.passes);
    EXPECT_EQ(FeedSteps(ended.mediaMoves), FeedSteps(whole.mediaMoves));
    EXPECT_NE(LastEndLine().find(counts + "cancelled: the data ended after 200 of 4194304 lines"), std::string::npos)
        << LastEndLine();
    Send(SmallEscpJob());
    EXPECT_NE(LastEndLine().find(": complete"), std::string::npos) << LastEndLine();

    // The sender stays connected and quiet; the program stops.
    const size_t from = TraceLines().size();
    auto socket = platform::TcpSocket::ConnectLoopback(static_cast<uint16_t>(base));
    ASSERT_TRUE(socket.SendAll(partial.data(), partial.size()));
    // Served: its first band printed. The stop may come while the others print; it reads on all the same.
    ASSERT_TRUE(WaitFor([&] { return !TraceOf(TraceLines(), from, SIZE_MAX).passes.empty(); })) << program->errors();
    program->Terminate();
    EXPECT_EQ(EndSeen(socket), Status::Failed);
    EXPECT_EQ(program->Wait(), 0) << program->errors();
    const JobTrace stopped = TraceOf(TraceLines(), from, SIZE_MAX);
    EXPECT_EQ(stopped.passes, whole.passes);
    EXPECT_EQ(FeedSteps(stopped.mediaMoves), FeedSteps(whole.mediaMoves));
    EXPECT_NE(LastEndLine().find(counts + "cancelled: the program stopped and the sender sent nothing for 5 s after "
                                          "200 of 4194304 lines"),
              std::string::npos)
        << program->errors();
}

}  // namespace
