/*
 * Feeds byte streams to the cutter parser and compares the calls it makes with the texts a
 * recording nexlio keeps. A stream opens with CutterDetect, which also runs the commands in the
 * bytes it is given, goes on through CutterFeed, and can be closed by CutterCancelJob; a result of
 * 0 stops it. Between calls the parser holds the unfinished command as its carry and remembers
 * whether a job is open, so what one stream leaves behind can show in the next. Tests that run
 * several streams therefore clear the recorder between them when they compare calls. Tables cover
 * single commands and the reading of one number.
 */
#include "zelvane/cutter/cutter_command_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "zelvane/nexlio_calls/job_error.h"
#include "zelvane/support/recording_nexlio.h"

namespace {

using testing_support::RecordingNexlio;
using zelvane::CCutterCommandParser;
using Texts = std::vector<std::string>;

const std::string kJob = "IN;PA;PU100,200;PD300,400;!PG;";
// The numbers change places on the way: the stream's first number is the call's second argument,
// so PU100,200 becomes SendCPCutUp(200,100).
const Texts kJobCalls = {"SendCpInit(0,0)", "SendCpBegin(0,0)", "SendCPCutUp(200,100)",
                         "SendCPCutDown(400,300)", "SendCpEnd(0,0)"};

// Each test gets its own fixture, so no job, carry or recorded call crosses from one test to
// another. `parser_` takes `nexlio_` in its constructor and must stay declared after it.
class CutterParserTest : public ::testing::Test {
  protected:
    int Detect(const std::string& text) {
        return parser_.CutterDetect(reinterpret_cast<const uint8_t*>(text.data()), text.size(), error_);
    }
    int Feed(const std::string& text) {
        return parser_.CutterFeed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    // A stream as the job server hands it on: its first `first` bytes to the detection, then pieces of
    // `piece` bytes. The result of the last call.
    int Stream(const std::string& text, size_t first, size_t piece) {
        int result = Detect(text.substr(0, first));
        // A result of 0 ends the loop, so nothing is fed behind a refusal. The last piece may be
        // shorter: 60 bytes split 4/48 go in as 4, 48 and 8.
        for (size_t at = first; result && at < text.size(); at += piece)
            result = Feed(text.substr(at, piece));
        return result;
    }

    RecordingNexlio nexlio_;
    CCutterCommandParser parser_{nexlio_};
    int error_ = -1;
};

TEST_F(CutterParserTest, AJobCallsTheCutterInOrder) {
    EXPECT_EQ(Detect(kJob), 1);
    EXPECT_EQ(error_, zelvane::JobErrorNone);
    EXPECT_EQ(nexlio_.Texts(), kJobCalls);
    EXPECT_TRUE(parser_.CutterJobEnded());
    EXPECT_EQ(parser_.CarryBytes(), 0u);
}

TEST_F(CutterParserTest, AnySplitGivesTheSameCalls) {
    struct Split {
        size_t first;
        size_t piece;
    };
    // Two jobs of 30 bytes each: 3/1 gives the detection just "IN;" and then single bytes, while
    // 4/48 has the end of the first job and the start of the second in one piece. Each round ends
    // with its job closed, so the next one records no cancel.
    for (const Split split : {Split{4, 4}, Split{3, 1}, Split{4, 48}, Split{5, 7}}) {
        nexlio_.Clear();
        EXPECT_EQ(Stream(kJob + kJob, split.first, split.piece), 1);
        Texts twice = kJobCalls;
        twice.insert(twice.end(), kJobCalls.begin(), kJobCalls.end());
        EXPECT_EQ(nexlio_.Texts(), twice) << split.first << "/" << split.piece;
    }
    std::mt19937 engine(7);
    std::string stream;
    // The commands run from PD0,0 to PD1813,539, so their lengths differ and the splits fall at
    // different places in them.
    for (int i = 0; i < 50; ++i) stream += "PD" + std::to_string(i * 37) + "," + std::to_string(i * 11) + ";";
    stream = "IN;PA;" + stream + "!PG;";
    nexlio_.Clear();
    ASSERT_EQ(Detect(stream), 1);
    const Texts whole = nexlio_.Texts();
    nexlio_.Clear();
    ASSERT_EQ(Detect(stream.substr(0, 4)), 1);
    for (size_t at = 4; at < stream.size();) {
        // A piece has at most 9 bytes and "PD1813,539;" has 11, so the longest commands are always
        // split. The fixed seed lets a failure be repeated.
        const size_t n = std::uniform_int_distribution<size_t>(1, 9)(engine);
        ASSERT_EQ(Feed(stream.substr(at, n)), 1);
        at += n;
    }
    EXPECT_EQ(nexlio_.Texts(), whole);
}

// One stream behind an opening "IN;", which the test itself adds. Calls listed beside a result of
// 0 were sent before the refusal and are not taken back.
struct StreamCase {
    const char* name;
    std::string stream;
    int result;
    Texts calls;  // after SendCpInit(0,0)
};

class CutterStreamTest : public CutterParserTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(CutterStreamTest, Calls) {
    const StreamCase& c = GetParam();
    EXPECT_EQ(Detect("IN;" + c.stream), c.result);
    Texts calls = {"SendCpInit(0,0)"};
    calls.insert(calls.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(nexlio_.Texts(), calls);
}

// A pair is sent as soon as its second number is read: PD10,20,30 sends (20,10), and the 30 left
// over sends nothing yet is no error. The limit counts digits, not value, so 0000000001 is refused
// although it equals 1. An empty number drops the rest of its command without failing the stream:
// PU1,,2 sends nothing and the PA behind it still runs. The names become test names, so they must
// be unique and hold no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Streams, CutterStreamTest,
    ::testing::Values(
        // The mode returns to the mnemonic at every ";": "100" is no command.
        StreamCase{"PenUpWithoutNumbers", "PU;100,200;", 0, {}},
        StreamCase{"BeginTakesNoNumbers", "PA100,200;", 0, {"SendCpBegin(0,0)"}},
        StreamCase{"NegativeFirstNumber", "PU-5,7;", 0, {}},
        StreamCase{"NegativeSecondNumber", "PU5,-7;", 1, {"SendCPCutUp(-7,5)"}},
        // White space between commands and around their numbers is skipped, not inside a number.
        StreamCase{"LineFeed", "\nPA;", 1, {"SendCpBegin(0,0)"}},
        StreamCase{"CarriageReturnLineFeed", "\r\nPA;\r\n", 1, {"SendCpBegin(0,0)"}},
        StreamCase{"BlanksAndTabs",
                   " \t PU100,200 ;\tPD 300 , 400;",
                   1,
                   {"SendCPCutUp(200,100)", "SendCPCutDown(400,300)"}},
        StreamCase{"ABlankInsideANumber", "PU1 00,200;", 0, {}},
        StreamCase{"ABlankInsideAMnemonic", "P U100,200;", 0, {}},
        StreamCase{"OnlyWhiteSpaceBetweenSeparators",
                   "PA; \r\n ;PU1,2;",
                   1,
                   {"SendCpBegin(0,0)", "SendCPCutUp(2,1)"}},
        StreamCase{"PairsOfNumbers", "PD10,20,30,40;", 1, {"SendCPCutDown(20,10)", "SendCPCutDown(40,30)"}},
        StreamCase{"AnOddNumberWaits", "PD10,20,30;", 1, {"SendCPCutDown(20,10)"}},
        StreamCase{"NineDigits", "PU999999999,1;", 1, {"SendCPCutUp(1,999999999)"}},
        StreamCase{"TenDigitsFirst", "PU1234567890,1;", 0, {}},
        StreamCase{"TenDigitsSecond", "PU1,1234567890;", 0, {}},
        StreamCase{"LeadingZerosAreDigits", "PU0000000001,1;", 0, {}},
        StreamCase{"LettersInANumber", "PU1,2x;", 0, {}}, StreamCase{"AMinusAlone", "PU1,-;", 0, {}},
        StreamCase{"UnknownCommand", "SP1;", 0, {}}, StreamCase{"LowerCase", "pa;", 0, {}},
        StreamCase{"EmptyCommands", ";;PA;", 1, {"SendCpBegin(0,0)"}},
        StreamCase{"AnEmptyNumberEndsTheCommand", "PU1,,2;PA;", 1, {"SendCpBegin(0,0)"}},
        StreamCase{"TextBehindAMnemonicWithoutNumbers", "PAxyz;", 1, {"SendCpBegin(0,0)"}},
        // A command left short of its numbers does not lend them to the next.
        StreamCase{"AShortCommandIsDropped", "PU5;PD1,2;", 1, {"SendCPCutDown(2,1)"}},
        StreamCase{"NumbersAfterTheEnd", "!PG;5,6;", 0, {"SendCpEnd(0,0)"}},
        // Behind the end only the next job may begin: nothing else is sent.
        StreamCase{"AMoveBehindTheEnd", "!PG;PU1,2;", 0, {"SendCpEnd(0,0)"}},
        StreamCase{"TheEndTwice", "!PG;!PG;", 0, {"SendCpEnd(0,0)"}},
        StreamCase{"ABeginBehindTheEnd", "!PG;PA;", 1, {"SendCpEnd(0,0)", "SendCpBegin(0,0)"}},
        StreamCase{"NumbersWithNoCommand", "PA;,5;", 1, {"SendCpBegin(0,0)"}},
        StreamCase{"ASecondJobInTheStream",
                   "!PG;IN;PA;!PG;",
                   1,
                   {"SendCpEnd(0,0)", "SendCpInit(0,0)", "SendCpBegin(0,0)", "SendCpEnd(0,0)"}}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// As a sender writes a job by hand or a program writes one line per command: each split of it gives the
// calls of the job written without white space.
TEST_F(CutterParserTest, AJobWithWhiteSpaceBetweenItsCommands) {
    for (const std::string& job : {std::string("IN; PA; PU100,200; PD300,400; !PG;"),
                                  std::string("IN;\nPA;\nPU100,200;\nPD300,400;\n!PG;\n"),
                                  std::string("\r\n  IN;\r\nPA;\r\nPU100,200;\r\nPD300,400;\r\n!PG;\r\n"),
                                  std::string("\tIN;\tPA;\tPU100,200;\tPD300,400;\t!PG;")}) {
        for (const size_t piece : {size_t{1}, size_t{4}, job.size()}) {
            nexlio_.Clear();
            // The first bytes as the job server gathers them: on past the white space.
            size_t first = std::min(piece, job.size());
            // Grows the first piece until the probe asks for no more. With "\r\n  IN;" and a piece
            // of 1, one white space byte asks for 1 + 3 = 4, those four ask for 7, and 7 bytes are
            // enough.
            for (size_t want; (want = parser_.CutterProbeBytes(reinterpret_cast<const uint8_t*>(job.data()),
                                                               first)) > first;)
                first = std::min(want, job.size());
            EXPECT_EQ(Stream(job, first, piece), 1) << job;
            EXPECT_EQ(error_, zelvane::JobErrorNone) << job;
            EXPECT_EQ(nexlio_.Texts(), kJobCalls) << job << " in pieces of " << piece;
            EXPECT_TRUE(parser_.CutterJobEnded());
        }
    }
}

// The detection needs the three bytes behind any white space that leads the stream.
TEST_F(CutterParserTest, TheProbeReachesPastLeadingWhiteSpace) {
    auto probe = [&](const std::string& text) {
        return parser_.CutterProbeBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    EXPECT_EQ(probe("IN;P"), 3u);
    EXPECT_EQ(probe("\x11\x11\x11\x11"), 3u);
    // Four white space bytes plus the three of "IN;" make 7. The answer stays 7 once "IN" has
    // arrived, so a caller gathering bytes comes to an end.
    EXPECT_EQ(probe("\r\n  "), 7u);
    EXPECT_EQ(probe("\r\n  IN"), 7u);
    EXPECT_EQ(probe(""), 3u);
    // Only two bytes stand behind the white space, which is too short to decide; three wrong ones,
    // as in "IX;", give the other error.
    EXPECT_EQ(Detect("\r\n  IN"), 0);
    EXPECT_EQ(error_, zelvane::JobErrorTooShort);
    EXPECT_EQ(Detect("\r\n  IX;"), 0);
    EXPECT_EQ(error_, zelvane::JobErrorIncomplete);
    EXPECT_EQ(Detect(" \t\r\nIN;"), 1);
    EXPECT_EQ(error_, zelvane::JobErrorNone);
}

TEST_F(CutterParserTest, Detection) {
    EXPECT_EQ(Detect("IN"), 0);
    EXPECT_EQ(error_, zelvane::JobErrorTooShort);
    // The match is exact: upper case, the ";" included, and nothing but white space in front, so
    // an escape sequence before "IN;" fails too.
    for (const std::string text : {"INX", "PA;", "in;", "\x1B@IN;"}) {
        EXPECT_EQ(Detect(text), 0) << text;
        EXPECT_EQ(error_, zelvane::JobErrorIncomplete) << text;
    }
    EXPECT_TRUE(nexlio_.Texts().empty());
    EXPECT_EQ(Detect("IN;"), 1);
    EXPECT_EQ(error_, zelvane::JobErrorNone);
    EXPECT_FALSE(parser_.CutterJobEnded());
}

TEST_F(CutterParserTest, ARefusedCallStopsTheStream) {
    nexlio_.RefuseFrom("SendCPCutDown", 2);
    // The second cut down is refused but still recorded, as it was called; PU5,6 behind it is
    // never sent.
    EXPECT_EQ(Detect("IN;PD1,2,3,4;PU5,6;"), 0);
    EXPECT_EQ(nexlio_.Texts(), (Texts{"SendCpInit(0,0)", "SendCPCutDown(2,1)", "SendCPCutDown(4,3)"}));
}

// A command behind a job's end says so; a refused one says nothing more, and a new stream starts clean.
TEST_F(CutterParserTest, TheErrorTellsACommandOutsideAJob) {
    // The late command is refused without opening a job again, so the job still counts as ended.
    EXPECT_EQ(Stream(kJob + "PD1,2;", 4, 5), 0);
    EXPECT_EQ(parser_.CutterError(), zelvane::JobErrorOutsideJob);
    EXPECT_TRUE(parser_.CutterJobEnded());
    EXPECT_EQ(Detect(kJob), 1);
    EXPECT_EQ(parser_.CutterError(), zelvane::JobErrorNone);
    EXPECT_EQ(Detect("IN;SP1;"), 0);
    EXPECT_EQ(parser_.CutterError(), zelvane::JobErrorNone);
}

TEST_F(CutterParserTest, ARefusedInitLeavesAJobToCancel) {
    nexlio_.RefuseFrom("SendCpInit");
    // Refused at once, yet a cutting job: error 0.
    EXPECT_EQ(Detect("IN;PA;"), 0);
    EXPECT_EQ(error_, zelvane::JobErrorNone);
    EXPECT_FALSE(parser_.CutterJobEnded());
    parser_.CutterCancelJob();
    // The first cancel closes the job, so the second sends nothing and a caller may cancel twice.
    parser_.CutterCancelJob();
    EXPECT_EQ(nexlio_.Texts(), (Texts{"SendCpInit(0,0)", "SendCpCancel()"}));
    EXPECT_TRUE(parser_.CutterJobEnded());
}

TEST_F(CutterParserTest, ARefusedEndClosesTheJob) {
    nexlio_.RefuseFrom("SendCpEnd");
    EXPECT_EQ(Detect(kJob), 0);
    EXPECT_TRUE(parser_.CutterJobEnded());
    // A refused end closes the job as an accepted one does, so there is nothing left to cancel.
    parser_.CutterCancelJob();
    EXPECT_EQ(nexlio_.Count("SendCpCancel"), 0);
}

TEST_F(CutterParserTest, ABrokenJobLeavesNothingForTheNext) {
    // Ended mid-command and without its end: the job is cancelled, and its carry does not join the next.
    EXPECT_EQ(Stream("IN;PA;PD10", 4, 4), 1);
    EXPECT_EQ(parser_.CarryBytes(), 4u);
    EXPECT_FALSE(parser_.CutterJobEnded());
    parser_.CutterCancelJob();
    nexlio_.Clear();
    EXPECT_EQ(Stream(kJob, 4, 4), 1);
    EXPECT_EQ(nexlio_.Texts(), kJobCalls);
}

TEST_F(CutterParserTest, AJobLeftOpenIsCancelledBeforeTheNextBegins) {
    EXPECT_EQ(Detect("IN;PA;PU1,2;"), 1);
    nexlio_.Clear();
    // Bytes of another format reset the parser but cancel nothing.
    EXPECT_EQ(Detect("\x11\x11\x11\x11"), 0);
    EXPECT_TRUE(nexlio_.Texts().empty());
    EXPECT_EQ(Detect(kJob), 1);
    Texts calls = {"SendCpCancel()"};
    calls.insert(calls.end(), kJobCalls.begin(), kJobCalls.end());
    EXPECT_EQ(nexlio_.Texts(), calls);
}

TEST_F(CutterParserTest, TheCarryIsBounded) {
    const size_t most = CCutterCommandParser::kCarryBytes;
    // A command of the whole carry, its ";" included, split between pieces.
    ASSERT_EQ(Detect("IN;"), 1);
    // "PA" and the filler make one byte less than the limit, leaving room for just the ";". PA
    // ignores the text behind it, so the filler does not fail the command.
    ASSERT_EQ(Feed("PA" + std::string(most - 3, 'x')), 1);
    EXPECT_EQ(parser_.CarryBytes(), most - 1);
    EXPECT_EQ(Feed(";PU1,2;"), 1);
    EXPECT_EQ(nexlio_.Texts(), (Texts{"SendCpInit(0,0)", "SendCpBegin(0,0)", "SendCPCutUp(2,1)"}));
    // One byte more fails the job, whether it gathers over pieces or comes in one.
    ASSERT_EQ(Feed("PA" + std::string(most - 3, 'x')), 1);
    EXPECT_EQ(Feed("y"), 0);
    EXPECT_EQ(parser_.CarryBytes(), 0u);
    ASSERT_EQ(Detect("IN;"), 1);
    EXPECT_EQ(Feed("PA" + std::string(most - 2, 'x')), 0);
    ASSERT_EQ(Detect("IN;"), 1);
    ASSERT_EQ(Feed("PA" + std::string(most - 3, 'x')), 1);
    // The ";" comes with this piece, but the joined command would be one byte over the limit, so
    // it is refused although complete.
    EXPECT_EQ(Feed("x;"), 0);
    // A long command within one piece needs no carry.
    nexlio_.Clear();
    ASSERT_EQ(Detect("IN;"), 1);
    // The recorded calls start with a cancel because the job that failed just before was still
    // open when this one was detected.
    EXPECT_EQ(Feed("PA" + std::string(3 * most, 'x') + ";!PG;"), 1);
    EXPECT_EQ(nexlio_.Texts(),
              (Texts{"SendCpCancel()", "SendCpInit(0,0)", "SendCpBegin(0,0)", "SendCpEnd(0,0)"}));
}

struct NumberCase {
    const char* name;
    std::string text;
    std::optional<int> value;
};

class CutterNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(CutterNumberTest, Reads) {
    // The comparison is between optionals, so a text that cannot be read is told apart from a 0.
    EXPECT_EQ(zelvane::ReadCutterNumber(GetParam().text), GetParam().value);
}

// A minus counts wherever it stands and is not a digit: "1-2" gathers 12 and negates it, and
// "-999999999" still has nine digits. Ten digits are refused even for 1000000000, which a 32-bit
// int could hold.
INSTANTIATE_TEST_SUITE_P(
    Numbers, CutterNumberTest,
    ::testing::Values(NumberCase{"Zero", "0", 0}, NumberCase{"Plain", "1234", 1234},
                      NumberCase{"Negative", "-12", -12}, NumberCase{"MinusAnywhere", "1-2", -12},
                      NumberCase{"NineDigits", "999999999", 999999999},
                      NumberCase{"NineDigitsNegative", "-999999999", -999999999},
                      NumberCase{"TenDigits", "1000000000", std::nullopt},
                      NumberCase{"Empty", "", std::nullopt}, NumberCase{"MinusOnly", "-", std::nullopt},
                      NumberCase{"Space", "1 2", std::nullopt}, NumberCase{"Plus", "+5", std::nullopt},
                      NumberCase{"Point", "1.5", std::nullopt}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

}  // namespace
