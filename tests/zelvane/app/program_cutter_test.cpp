// Cutting jobs at the built program, as their senders meet it: one carried out whole ends in order (its end
// command may go without its ";" at the end of the data); one whose data ends before its end command, that
// holds a command the cutter does not take, or commands behind its end, is reported as cancelled with the
// reason, and its sender sees a reset. The library speaks only of a command it refused itself: the
// program's own cancel, and commands it never sent, are no refusal.
#include <sstream>
#include <string>
#include <vector>

#include "program_jobs.h"

namespace {

using namespace program_test;

struct CutterEnd {
    const char* name;
    std::string job;
    bool whole;            // the sender sees an orderly end
    const char* result;    // the end of the job's line
    std::string library = "";  // what the library says of a command it refused ("": nothing)
};

constexpr const char* kOutsideJob =
    ": cancelled: cutting commands behind the end command !PG, outside any job, were not carried out";

TEST_F(ProgramJobsTest, ACuttingJobEndsAsItWasCarriedOut) {
    StartProgram();
    Settle();
    const std::vector<CutterEnd> cases = {
        {"whole", kCuts, true, ": complete"},
        {"whole, with white space between commands", "IN; PA;\r\nPU400,300; PD1400,300;\r\n!PG;\r\n", true,
         ": complete"},
        {"data ending before !PG", "IN;PA;PU100,1000;PD500,1000;", false,
         ": cancelled: the data ended before the end command !PG"},
        {"the end command last, without its ;", "IN;PA;PU100,1000;PD500,1000;!PG\r\n", true, ": complete"},
        {"a move cut short by the data's end", "IN;PA;PU100,1000;PD500,1000;PD500,1", false,
         ": cancelled: the data ended before the end command !PG"},
        {"a command the cutter does not take", "IN;PA;PU100,1000;PD500,1000;SP1;PD900,900;!PG;", false,
         ": cancelled: a cutting command that the cutter does not take, or a number it cannot read"},
        {"a move beyond the board's counts", "IN;PA;PU100,1000;PD500,1000;PD999999999,900;!PG;", false,
         ": cancelled: a cutting command that the cutter does not take, or a number it cannot read",
         "nexlio: SendCPCutDown refused: the knife move to (900, 999999999) goes beyond the board's step "
         "counts\n"},
        {"a number it cannot read", "IN;PA;PU100,1000;PD500,1000;PD9x0,900;!PG;", false,
         ": cancelled: a cutting command that the cutter does not take, or a number it cannot read"},
        {"commands behind the end", "IN;PA;PU100,1000;PD500,1000;!PG;PU1,1;", false, kOutsideJob},
        {"the end twice", "IN;PA;PU100,1000;PD500,1000;!PG;!PG;", false, kOutsideJob},
        {"a second job behind the end", "IN;PA;PU100,1000;PD500,1000;!PG;IN;PA;PU1,1;!PG;", true, ": complete"},
    };
    for (const CutterEnd& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = program->errors().size();
        const JobTrace trace = Send(Bytes(c.job), c.whole);
        EXPECT_FALSE(trace.cutMoves.empty());
        const std::string line = LastEndLine();
        EXPECT_NE(line.find("cutting, " + std::to_string(c.job.size()) + " bytes received"), std::string::npos)
            << line;
        EXPECT_NE(line.find(c.result), std::string::npos) << line;
        std::string library;
        std::istringstream said(program->errors().substr(before));
        for (std::string line; std::getline(said, line);)
            if (line.rfind("nexlio: ", 0) == 0) library += line + "\n";
        EXPECT_EQ(library, c.library);
    }
    StopProgram();
}

// STOP at the printer while a long cutting job runs: the job ends as cancelled at the printer, its sender
// sees a reset, and the library reports no refusal of the commands the cancel cut short.
TEST_F(ProgramJobsTest, STOPDuringACuttingJobSaysWhereItWasCancelled) {
    timeScale = 20;
    StartProgram();
    Settle();
    std::string job = "IN;PA;";
    for (int n = 0; n < 400; ++n) job += n % 2 ? "PD0,0;" : "PD8000,8000;";
    job += "!PG;";
    const size_t before = program->errors().size();
    const size_t from = TraceLines().size();
    auto sender = platform::TcpSocket::ConnectLoopback(static_cast<uint16_t>(base));
    ASSERT_TRUE(sender.SendAll(job.data(), job.size()));
    sender.ShutdownWrite();
    ASSERT_TRUE(WaitFor([&] { return TraceOf(TraceLines(), from, SIZE_MAX).cutMoves.size() >= 20; }))
        << program->errors();
    PressKey("STOP");
    EXPECT_EQ(EndSeen(sender), platform::ReceiveResult::Status::Failed);
    ASSERT_TRUE(WaitFor([&] { return program->errors().find("cutting commands: ", before) != std::string::npos; }))
        << program->errors();
    EXPECT_NE(LastEndLine().find(": cancelled at the printer"), std::string::npos) << LastEndLine();
    const std::string said = program->errors().substr(before);
    EXPECT_EQ(said.find("nexlio: "), std::string::npos) << said;
    // The next job cuts whole.
    Send(Bytes(kCuts));
    EXPECT_NE(LastEndLine().find(": complete"), std::string::npos) << LastEndLine();
    StopProgram();
}

}  // namespace
