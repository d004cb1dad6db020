// The built program as a user starts it: instances, the sample job and the end on SIGTERM.
#include <algorithm>
#include <string>

#include "program_fixture.h"
#include "zelvane/app/texts.h"

namespace {

using namespace program_test;

TEST_F(ProgramTest, InstancesTakeTheLowestFreeSlotAndEndOnSigterm) {
    auto first = Start(ZELVANE_PROGRAM, "first.txt");
    ASSERT_TRUE(first->started());
    ASSERT_TRUE(first->WaitListening(base)) << first->errors();
    EXPECT_EQ(ReadFile(dir.File("home/AdjustPathSame.vkx")), dir.File("home/config.ini"));

    // The same copy again: the message, a non-zero end, the first one untouched, its trace too.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(dir.File("trace.txt")).size() > 1000; }));
    // The frame polls the board once it has had its chance to register: a copy on the simulated board
    // does not.
    EXPECT_FALSE(fs::exists(dir.File("config/autostart/Quorvel.desktop")));
    const std::string traceBefore = ReadFile(dir.File("trace.txt"));
    auto again = Start(ZELVANE_PROGRAM, "again.txt");
    EXPECT_NE(again->Wait(), 0);
    EXPECT_TRUE(again->Says(zelvane::texts::kAlreadyRunning)) << again->errors();
    EXPECT_FALSE(first->Ended());
    const std::string traceAfter = ReadFile(dir.File("trace.txt"));
    EXPECT_EQ(traceAfter.substr(0, traceBefore.size()), traceBefore);
    EXPECT_EQ(traceAfter.find('\0'), std::string::npos);

    // A copy in another folder answers on the next port.
    auto second = Start(CopyOfProgram("other"), "second.txt");
    ASSERT_TRUE(second->WaitListening(base + 1)) << second->errors();
    EXPECT_TRUE(platform::TcpSocket::ConnectLoopback(static_cast<uint16_t>(base + 1)).valid());

    // The first ends on SIGTERM, cleanly; a third copy then takes its slot and port, not a third one.
    first->Terminate();
    EXPECT_EQ(first->Wait(), 0) << first->errors();
    auto third = Start(CopyOfProgram("third"), "third.txt");
    ASSERT_TRUE(third->WaitListening(base)) << third->errors();

    for (auto* program : {second.get(), third.get()}) {
        program->Terminate();
        EXPECT_EQ(program->Wait(), 0) << program->errors();
    }
}

TEST_F(ProgramTest, TheSampleJobPrintsOnTheSimulatedBoard) {
    auto program = Start(ZELVANE_PROGRAM, "errors.txt");
    ASSERT_TRUE(program->WaitListening(base)) << program->errors();
    const std::string job = ReadFile(ZELVANE_SAMPLE_JOB);
    ASSERT_FALSE(job.empty());
    // Sent at once, before the first checks have connected and homed the printer: the job waits for
    // them, then prints.
    EXPECT_TRUE(SendJob(std::vector<uint8_t>(job.begin(), job.end())));
    ASSERT_TRUE(WaitFor([&] { return program->Says("lines printed: complete"); })) << program->errors();
    EXPECT_EQ(CountLines(ReadFile(dir.File("trace.txt")), "pass bytes"), 5u);
    EXPECT_TRUE(program->Says("ESC/P, " + std::to_string(job.size()) + " bytes received, 180 lines printed"))
        << program->errors();
    program->Terminate();
    EXPECT_EQ(program->Wait(), 0) << program->errors();
}

// A copy for a printer (the board left to the library: the printer once attached) registers to start at
// login as it was started: with its data folder, its listening address and its port base.
TEST_F(ProgramTest, ACopyForAPrinterRegistersToStartAsItWasStarted) {
    if (PrinterAttached()) GTEST_SKIP() << "a printer is attached: the copy would drive it";
    std::vector<std::string> environment = Environment();
    std::erase(environment, "NEXLIO_BOARD=sim");
    Program program(ZELVANE_PROGRAM, environment, dir.File("errors.txt"));
    ASSERT_TRUE(program.WaitListening(base)) << program.errors();
    const std::string exec = "Exec=\"env\" \"NEXLIO_HOME=" + dir.File("home") +
                             "\" \"ZELVANE_LISTEN=loopback\" \"ZELVANE_PORT_BASE=" + std::to_string(base) + "\" \"" +
                             ZELVANE_PROGRAM + "\"\n";
    EXPECT_TRUE(WaitFor([&] { return ReadFile(dir.File("config/autostart/Quorvel.desktop")).find(exec) != std::string::npos; }))
        << ReadFile(dir.File("config/autostart/Quorvel.desktop"));
    program.Terminate();
    EXPECT_EQ(program.Wait(), 0) << program.errors();
}

// The display's PORT item shows the job port whole: the ports of these tests have five digits.
TEST_F(ProgramTest, TheDisplaysPortItemShowsTheWholePort) {
    ASSERT_GE(base, 10000);
    auto program = Start(ZELVANE_PROGRAM, "errors.txt");
    ASSERT_TRUE(program->WaitListening(base)) << program->errors();
    auto shown = [this](const std::string& start) {
        return [this, start] {
            const auto lines = TraceLines();
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& line) { return line.rfind("panel \"" + start, 0) == 0; });
        };
    };
    // The keys are taken once the printer is connected and idle, its display showing the positions.
    ASSERT_TRUE(WaitFor(shown("H "))) << program->errors();
    PressKey("MENU");
    ASSERT_TRUE(WaitFor(shown("MENU          ?=SHEET TYPE      \""))) << program->errors();
    PressKey("UP");
    EXPECT_TRUE(WaitFor(shown("MENU           =PORT       " + std::to_string(base) + "\"")))
        << program->errors();
    program->Terminate();
    EXPECT_EQ(program->Wait(), 0) << program->errors();
}

}  // namespace
