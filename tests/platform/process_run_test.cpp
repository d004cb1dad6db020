/*
 * Runs small system programs through RunProcess and checks how their ends are told apart: a normal
 * exit, a signal, a kill at the time bound, or a failed start. The bound counts on the platform
 * clock, which the fixture speeds up, while the programs themselves run in real time. A
 * ProcessResult carries the status, a code and a readable description.
 */
#include "platform/process_run.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

using platform::ProcessResult;
using platform::RunProcess;

// A bound that a loaded machine does not reach: a minute of real time under the fast clock.
constexpr int64_t kAmple = 60'000'000;

class ProcessRunTest : public ::testing::Test {
  protected:
    // Bounds of seconds pass in milliseconds.
    platform::ScaledClock fast_{1000.0};
    platform::ScopedClock clock_{fast_};
};

TEST_F(ProcessRunTest, ReportsTheExitStatus) {
    EXPECT_TRUE(RunProcess({"true"}, kAmple).Succeeded());
    const ProcessResult failed = RunProcess({"false"}, kAmple);
    EXPECT_EQ(failed.status, ProcessResult::Status::Exited);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.Describe(), "exit status 1");
    EXPECT_EQ(RunProcess({"/bin/sh", "-c", "exit 7"}, kAmple).exitCode, 7);
}

// The word after the script becomes $0, so the two words under test are $1 and $2. Had another
// shell read them, the semicolon would split the first and $(x) would be run.
TEST_F(ProcessRunTest, ArgumentsReachTheProgramAsTheyStandWithoutAShell) {
    // Each word arrives whole, quotes, spaces and semicolons included.
    const ProcessResult result = RunProcess(
        {"sh", "-c", "[ \"$1\" = 'a b;c' ] && [ \"$2\" = '$(x)' ] && [ $# -eq 2 ]", "sh", "a b;c", "$(x)"},
        kAmple);
    EXPECT_TRUE(result.Succeeded()) << result.Describe();
}

TEST_F(ProcessRunTest, StandardInputIsEmpty) {
    // cat returns only at the end of its input, so this also shows that the child does not wait on
    // the input of the test program.
    EXPECT_TRUE(RunProcess({"sh", "-c", "[ -z \"$(cat)\" ]"}, kAmple).Succeeded());
}

TEST_F(ProcessRunTest, AProgramThatDoesNotEndIsKilledAtTheBound) {
    // At factor 1000 the bound of 5000 ms is 5 ms of real time, long before the sleep's 30 real
    // seconds are over. The description gives the bound in clock time.
    const ProcessResult result = RunProcess({"sleep", "30"}, 5000);
    EXPECT_EQ(result.status, ProcessResult::Status::TimedOut);
    EXPECT_EQ(result.Describe(), "killed: still running after 5000 ms");
}

TEST_F(ProcessRunTest, MissingProgramsAreNotStarted) {
    const ProcessResult missing = RunProcess({"no-such-program-here"}, kAmple);
    EXPECT_EQ(missing.status, ProcessResult::Status::StartFailed);
    EXPECT_EQ(missing.Describe(), "not started: no-such-program-here not found");
    EXPECT_EQ(RunProcess({"/no/such/program"}, kAmple).status, ProcessResult::Status::StartFailed);
    EXPECT_EQ(RunProcess({}, kAmple).status, ProcessResult::Status::StartFailed);
}

TEST_F(ProcessRunTest, ProgramsAreLookedUpInTheSystemFoldersNotInPath) {
    const char* previous = getenv("PATH");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = previous ? previous : "";
    setenv("PATH", "/nonexistent", 1);
    const ProcessResult result = RunProcess({"true"}, kAmple);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(result.Succeeded()) << result.Describe();
}

TEST_F(ProcessRunTest, ASignalIsReported) {
    const ProcessResult result = RunProcess({"sh", "-c", "kill -TERM $$"}, kAmple);
    EXPECT_EQ(result.status, ProcessResult::Status::Signalled);
    // For a signalled program exitCode holds the signal number, here 15 for SIGTERM.
    EXPECT_EQ(result.exitCode, 15);
}

}  // namespace
