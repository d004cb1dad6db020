// What senders meet at the built program: one that stops before its first bytes tell a job holds nothing,
// many idle ones never use up the program's descriptors, a job that arrives while another prints is told
// why it waits, a cancel at the printer says so, and a head cleaning from the panel lets waiting jobs
// print once it is over.
#include <sys/resource.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "program_jobs.h"

namespace {

using namespace program_test;
using Status = platform::ReceiveResult::Status;

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

// Stops within the bytes that decide a job's kind, by going silent or by ending: the job after it prints
// at once, and the display shows no error.
TEST_F(ProgramJobsTest, ASenderThatStopsBeforeItsJobKindIsKnownHoldsNothing) {
    idleSeconds = 2000;  // two seconds of real time at the fast clock
    StartProgram();
    Settle();
    const auto next = SmallEscpJob();

    // 1000 bytes of the 0x11 lead, and silence; the next job, connected after it, waits behind it.
    const size_t ends = EndLines();
    auto silent = platform::TcpSocket::ConnectLoopback(static_cast<uint16_t>(base));
    const std::vector<uint8_t> lead(1000, 0x11);
    ASSERT_TRUE(silent.SendAll(lead.data(), lead.size()));
    const JobTrace after = Send(next);
    EXPECT_EQ(EndSeen(silent), Status::Failed);
    EXPECT_TRUE(WaitFor([&] { return EndLines() == ends + 2; })) << program->errors();
    EXPECT_TRUE(program->Says("no known kind, 1000 bytes received, 0 lines printed: cancelled: the sender went "
                              "silent for 2000 s before its job kind was known"))
        << program->errors();
    EXPECT_NE(LastEndLine().find(": complete"), std::string::npos) << program->errors();
    ExpectAsSettled(after, "a sender that went silent");

    // The start of a cutting job (also behind white space, or white space alone, as `echo | nc` sends), and
    // the start of a raster file's header, then the end.
    const auto header = testing_support::RasterHeaderBytes(testing_support::RasterHeader(4, 512, 10));
    const std::vector<std::vector<uint8_t>> starts = {Bytes("IN"), Bytes("\n"), Bytes("  IN"),
                                                      std::vector<uint8_t>(header.begin(), header.begin() + 20)};
    for (const auto& start : starts) {
        Send(start, false);
        EXPECT_NE(LastEndLine().find("cancelled: the data ended before its job kind was known"), std::string::npos)
            << LastEndLine();
        ExpectAsSettled(Send(next), "a connection that ended before its job kind was known");
        EXPECT_NE(LastEndLine().find(": complete"), std::string::npos) << LastEndLine();
    }
    for (const std::string& line : TraceLines()) EXPECT_EQ(line.find("FILE ERROR"), std::string::npos) << line;
    EXPECT_FALSE(program->Says("waits: the printer cannot take a job: an error is held")) << program->errors();
    StopProgram();
}

// Under a limit of 128 descriptors, 200 senders connect and stay quiet: the program holds as many as its
// limit leaves room for, the others wait in the system's backlog, nothing fails, and every job is
// carried out once its sender sends it.
TEST_F(ProgramJobsTest, IdleSendersNeverUseUpTheProgramsDescriptors) {
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
    own.rlim_cur = own.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &own), 0);
    ASSERT_GE(own.rlim_cur, 400u);
    timeScale = 200;  // many jobs
    StartProgram(128);
    Settle();
    constexpr int kSenders = 200;
    std::vector<platform::TcpSocket> senders;
    for (int n = 0; n < kSenders; ++n) {
        senders.push_back(platform::TcpSocket::ConnectLoopback(static_cast<uint16_t>(base)));
        ASSERT_TRUE(senders.back().valid()) << n;
    }
    ASSERT_TRUE(WaitFor([&] { return program->Says("connections are held, the most the program keeps open"); }))
        << program->errors();
    const std::string cut = "IN;PA;PU0,0;!PG;";
    for (auto& sender : senders) {
        ASSERT_TRUE(sender.SendAll(cut.data(), cut.size()));
        sender.ShutdownWrite();
    }
    for (int n = 0; n < kSenders; ++n) EXPECT_EQ(EndSeen(senders[n]), Status::Closed) << n;
    EXPECT_FALSE(program->Ended()) << program->errors();
    // The line of a job's end follows the end of its connection.
    EXPECT_TRUE(WaitFor([&] {
        return Occurrences(program->errors(), "16 bytes received, 0 lines printed, 4 cutting commands: complete") ==
               static_cast<size_t>(kSenders);
    })) << program->errors();
    const JobTrace last = Send(SmallEscpJob());
    ExpectAsSettled(last, "200 senders");
    StopProgram();
}

// A job that arrives while another prints is told at once why it waits; STOP at the printer cancels the
// one printing with its own words, no refusal of the library, and a reset for its sender; the waiting one
// prints.
TEST_F(ProgramJobsTest, AJobArrivingDuringAPrintIsToldWhyAndACancelAtThePrinterSaysSo) {
    timeScale = 20;
    StartProgram();
    Settle();
    // Long enough to be printing still when the key comes, however loaded the machine.
    const auto longJob = testing_support::RasterFile(testing_support::RasterHeader(4, 512, 4000));
    const size_t from = TraceLines().size();
    auto first = platform::TcpSocket::ConnectLoopback(static_cast<uint16_t>(base));
    std::thread sender([&] {
        if (first.SendAll(longJob.data(), longJob.size())) first.ShutdownWrite();
    });
    ASSERT_TRUE(WaitFor([&] { return !TraceOf(TraceLines(), from, SIZE_MAX).passes.empty(); }))
        << program->errors();
    const auto next = SmallEscpJob();
    auto second = platform::TcpSocket::ConnectLoopback(static_cast<uint16_t>(base));
    ASSERT_TRUE(second.SendAll(next.data(), next.size()));
    second.ShutdownWrite();
    ASSERT_TRUE(WaitFor([&] { return program->Says("(#3 from"); })) << program->errors();
    EXPECT_TRUE(program->Says("(#3 from 127.0.0.1:")) << program->errors();
    EXPECT_TRUE(program->Says("waits: the printer cannot take a job: a job prints (state word 0x2)"))
        << program->errors();
    EXPECT_EQ(EndLines(), 1u);

    PressKey("STOP");
    EXPECT_EQ(EndSeen(first), Status::Failed);
    sender.join();
    EXPECT_EQ(EndSeen(second), Status::Closed);
    ASSERT_TRUE(WaitFor([&] { return EndLines() == 3; })) << program->errors();
    EXPECT_TRUE(program->Says("(#2 from")) << program->errors();
    EXPECT_NE(program->errors().find("lines printed: cancelled at the printer"), std::string::npos)
        << program->errors();
    EXPECT_FALSE(program->Says("nexlio: ")) << program->errors();
    EXPECT_NE(LastEndLine().find("(#3 from"), std::string::npos);
    EXPECT_NE(LastEndLine().find(": complete"), std::string::npos) << LastEndLine();
    StopProgram();
}

// A head cleaning started from the panel's cleaning menu holds a job that arrives meanwhile, saying so;
// once the cleaning is over the job prints, with no key to close the menu.
TEST_F(ProgramJobsTest, AHeadCleaningFromThePanelLetsWaitingJobsPrintOnceItIsOver) {
    timeScale = 20;
    StartProgram();
    Settle();
    const size_t from = TraceLines().size();
    PressKey("CLEAN");
    ASSERT_TRUE(WaitFor([&] { return PanelShowed("HEAD CLEANING   START", from); })) << program->errors();
    PressKey("ENTER");
    ASSERT_TRUE(WaitFor([&] { return PanelShowed("HEAD CLEANING   WORKING", from); })) << program->errors();
    const JobTrace job = Send(SmallEscpJob());
    ExpectAsSettled(job, "a head cleaning");
    EXPECT_NE(LastEndLine().find(": complete"), std::string::npos) << LastEndLine();
    EXPECT_TRUE(program->Says("waits: the printer cannot take a job: a head cleaning runs")) << program->errors();
    // The display is back to its idle text, not the cleaning menu.
    const auto lines = TraceLines();
    const auto panel = std::find_if(lines.rbegin(), lines.rend(),
                                    [](const std::string& line) { return line.rfind("panel ", 0) == 0; });
    ASSERT_NE(panel, lines.rend());
    EXPECT_EQ(panel->find("HEAD CLEANING"), std::string::npos) << *panel;
    StopProgram();
}

}  // namespace
