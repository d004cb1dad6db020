/*
 * Feeds built ESC/P byte streams to the interpreter and compares the Nexlio calls and line bytes
 * that a recording double collects with the expected ones. A table of streams covers the call
 * order and the errors, each stream cut into pieces in four ways, because the result must not
 * depend on how the data arrives. Separate tests look at the state between feeds, the placing of
 * rows within a line, the end of a page and the bytes kept back. A stream goes through EscpDetect
 * first, then EscpFeed, and EscpEndJob closes a job that is still active.
 */
#include "zelvane/escp/escp_interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <string>
#include <vector>

#include "escp_feed.h"
#include "zelvane/nexlio_calls/job_error.h"
#include "zelvane/support/escp_stream.h"
#include "zelvane/support/recording_nexlio.h"

namespace {

using testing_support::EscpStream;
using testing_support::FeedStream;
using testing_support::FixedPieces;
using testing_support::RandomPieces;
using testing_support::RecordingNexlio;
using zelvane::CEscpInterpreter;
using Texts = std::vector<std::string>;

// The set-up calls and the begin of a job.
Texts Setup(int vsd, int colours, int code, int x, int y, int width, int lines) {
    auto n = [](int v) { return std::to_string(v); };
    // The order counts, since whole vectors are compared. Resolutions are in dots per inch, and
    // the page size is already converted from the stream's units: 7 units of 1/360 inch at 1080
    // lines per inch give 21 lines. With 2-bit dots the width given here is doubled, so 512 dots
    // appear as 1024.
    return {"SetEpsonVsdMode(" + n(vsd) + ")",
            "SetPrintColor(" + n(colours) + ")",
            "SetColorBits(" + n(code) + ")",
            "SetPrintDpi(" + n(x) + "," + n(y) + ")",
            "SetPageSize(" + n(width) + "," + n(lines) + ")",
            "SetSpotColor1Setting(0)",
            "SetSpotColor2Setting(0)",
            "SetSpotColor3Setting(0)",
            "SetSpotColor4Setting(0)",
            "BeginPrint_TAVRIS(0,0,0,100,100,100,100,100,100,100,0,0)"};
}
// The usual small job: 64 dots wide (8-byte rows, 8 slots: 64-byte lines), 4 lines long.
Texts SmallJob() {
    return Setup(1, 8, 0, 360, 360, 64, 4);
}
// A line holds one slot per colour, so `bytes` is the slot count times the row bytes: 8 * 8 = 64
// for the usual job, 8 for the same width in one colour, 8 * 4 = 32 for a page of 32 dots.
Texts Lines(int count, int bytes = 64) {
    return Texts(static_cast<size_t>(count), "SendALine_TAVRIS(" + std::to_string(bytes) + ",100)");
}
Texts Join(std::initializer_list<Texts> parts) {
    Texts all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
// The end of a page that was closed by a form feed, by the settings of the next page or by
// EscpEndJob(true, false).
const Texts kEnd = {"EndPrint_TAVRIS(0,0)"};
// The end of a job given up: after a fault, or when EscpEndJob(false) finds it still active.
const Texts kCancel = {"EndPrint_TAVRIS(1,1)"};

std::vector<uint8_t> Row(size_t n, int seed = 1) {
    std::vector<uint8_t> row(n);
    // Neighbouring bytes differ by 7, so a row shifted by one byte does not compare equal and
    // holds no runs. Seed 1 gives 32, 39, 46 and so on; seed 2 starts at 63.
    for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(seed * 31 + i * 7 + 1);
    return row;
}

// Colour mode 2 gives eight colours and mode 1 gives one. The settings complete the job's set-up,
// so the job has begun before anything appended here is read.
EscpStream Job(int colourMode = 2) {
    return EscpStream().Reset().Settings(64, 4, colourMode);
}

struct Case {
    const char* name;
    std::vector<uint8_t> stream;
    Texts calls;  // after the stream, then EscpEndJob(false) when a job is still active
    // What the last feed returned: 0 stops the stream. A result of 1 can still come with an error,
    // as when the data ends inside a command and the interpreter waits for the rest.
    int result = 1;
    int error = 0;
    const char* refuse = nullptr;  // a Nexlio call that refuses
    // Counts calls of `refuse` from 1: with 2 the first call is accepted and the second refused.
    // The refused call is recorded too, so it belongs in `calls`.
    int refuseFrom = 1;
};

std::vector<Case> Cases() {
    // Builds a job with a remote HD command whose length is low + 256 * high: 0x10, 0x01 means 272
    // bytes.
    const auto hd = [](int low, int high) {
        EscpStream s = Job();
        // The content is all 0x1B, the byte that opens a command, so a length read wrongly would
        // leave escape bytes to be taken for commands.
        s.EnterRemote().Bytes({'H', 'D', low, high}).Bytes(std::vector<uint8_t>(low | (high << 8), 0x1B));
        // The row, the advance and the form feed come out as a whole page only if reading resumes
        // at the exact byte after the content.
        return s.LeaveRemote().Row(0, Row(8)).AdvanceBy(1).FormFeed().data();
    };
    // Streams that are accepted come first, then the faults. A form feed fills the page: one line
    // sent and three blank ones make 4. An absolute advance goes forward only, so to 3 and then to
    // 1 sends 3 lines. Units of 2/720 inch equal 1/360 inch, so 32 by 8 units at 360 dpi stay 32
    // dots by 8 lines. In the run-length case the control byte 0x80 means 257 - 128 = 129 copies.
    // The bound cases use 1 << 22 plus one.
    return {
        {"FormFeedPadsThePageWithBlankLines", Job().Row(0, Row(8)).AdvanceBy(1).FormFeed().data(),
         Join({SmallJob(), Lines(4), kEnd})},
        {"FormFeedDropsAnUnsentLine", Job().Row(0, Row(8)).FormFeed().data(),
         Join({SmallJob(), Lines(4), kEnd})},
        {"SecondRowOfAColourSendsTheLine", Job().Row(0, Row(8)).Row(0, Row(8)).data(),
         Join({SmallJob(), Lines(1), kCancel})},
        {"RowsOfFourColoursAndOneLineAdvanceSendOneLine",
         Job().Row(0, Row(8)).Row(1, Row(8)).Row(2, Row(8)).Row(4, Row(8)).AdvanceBy(1).data(),
         Join({SmallJob(), Lines(1), kCancel})},
        {"AbsoluteAdvance", Job().AdvanceTo(3).AdvanceTo(1).data(), Join({SmallJob(), Lines(3), kCancel})},
        {"NoJobNoLines", EscpStream().Reset().Row(0, Row(8)).AdvanceBy(5).FormFeed().data(), {}},
        {"ThreeFoldResolution",
         EscpStream()
             .Reset()
             .Unit(1, 1, 1, 360)
             .Resolution(1440, 1, 4)
             .PageFormat(100, 7)
             .DotSize(0)
             .ColourMode(2)
             .data(),
         Join({Setup(1, 8, 0, 360, 1080, 100, 21), kCancel})},
        {"ResolutionDivisors",
         EscpStream()
             .Reset()
             .Unit(1, 1, 1, 1440)
             .Resolution(1440, 2, 4)
             .PageFormat(1440, 1440)
             .DotSize(0)
             .ColourMode(2)
             .data(),
         Join({Setup(1, 8, 0, 360, 720, 360, 720), kCancel})},
        {"TwoBitDotsDoubleTheWidth",
         EscpStream()
             .Reset()
             .Unit(1, 1, 1, 360)
             .Resolution(360, 1, 1)
             .PageFormat(512, 2)
             .DotSize(0x10)
             .ColourMode(2)
             .data(),
         Join({Setup(2, 8, 2, 360, 360, 1024, 2), kCancel})},
        {"DotSizeGivesTheDropMode",
         EscpStream()
             .Reset()
             .Unit(1, 1, 1, 360)
             .Resolution(360, 1, 1)
             .PageFormat(512, 2)
             .DotSize(0x12)
             .ColourMode(2)
             .data(),
         Join({Setup(3, 8, 2, 360, 360, 1024, 2), kCancel})},
        {"OneColourJob", Job(1).Row(0, Row(8)).AdvanceBy(1).data(),
         Join({Setup(1, 1, 0, 360, 360, 64, 4), Lines(1, 8), kCancel})},
        {"UnitsCarryTheLengths",
         EscpStream()
             .Reset()
             .Unit(2, 2, 2, 720)
             .Resolution(720, 2, 2)
             .PageFormat(32, 8)
             .DotSize(0)
             .ColourMode(2)
             .AdvanceBy(4)
             .data(),
         Join({Setup(1, 8, 0, 360, 360, 32, 8), Lines(4, 32), kCancel})},
        {"SettingsAgainBeginTheNextPage", Job().Reset().Settings(64, 4).data(),
         Join({SmallJob(), Lines(4), kEnd, SmallJob(), kCancel})},
        {"EscResetSplitOverTheCarry",
         EscpStream().Bytes({1, 2, 0x1B}).Bytes({0x1B, 0x40}).Settings(64, 4).data(),
         Join({SmallJob(), kCancel})},
        {"BytesBeforeTheResetAreDropped", EscpStream().Text("junk\x0c\x99").Reset().Settings(64, 4).data(),
         Join({SmallJob(), kCancel})},
        {"NoResetCommand", EscpStream().Text("no reset here").data(), {}, 1, zelvane::JobErrorIncomplete},
        {"IncompleteCommandWaits", Job().Bytes({0x1B, 0x69, 0, 0, 1, 8, 0, 1, 0, 1, 2}).data(),
         Join({SmallJob(), kCancel}), 1, zelvane::JobErrorIncomplete},
        {"RemoteHdLengthFC", hd(0xFC, 0), Join({SmallJob(), Lines(4), kEnd})},
        {"RemoteHdLengthFF", hd(0xFF, 0), Join({SmallJob(), Lines(4), kEnd})},
        {"RemoteHdSixteenBitLength", hd(0x10, 0x01), Join({SmallJob(), Lines(4), kEnd})},
        {"RemoteCommandsOfTheTable",
         EscpStream()
             .Reset()
             .EnterRemote()
             .Bytes({'S', 'N', 3, 0, 0, 1, 2})
             .Remote("JS", {1, 2, 3})
             .Remote("JH", Row(20))
             .LeaveRemote()
             .Settings(64, 4)
             .data(),
         Join({SmallJob(), kCancel})},
        {"UnknownRemoteCommandIsFramed",
         EscpStream().Reset().EnterRemote().Remote("QQ", Row(300)).LeaveRemote().Settings(64, 4).data(),
         Join({SmallJob(), kCancel})},
        {"UnknownEscParenCommandIsFramed",
         EscpStream().Reset().Bytes({0x1B, 0x28, 0x5A, 3, 0, 1, 2, 3}).Settings(64, 4).data(),
         Join({SmallJob(), kCancel})},
        {"EjlLineRunsToItsLineFeed",
         EscpStream().Reset().Text("@EJL SET RESOLUTION=360 \x1b\x0c junk\n").Settings(64, 4).data(),
         Join({SmallJob(), kCancel})},
        {"RunLengthRepeat129",
         EscpStream()
             .Reset()
             .Settings(1056, 2)
             .Bytes({0x1B, 0x69, 0, 1, 1, 129, 0, 1, 0, 0x80, 0xAB})
             .AdvanceBy(1)
             .data(),
         Join({Setup(1, 8, 0, 360, 360, 1056, 2), Lines(1, 8 * 132), kCancel})},
        // Faults.
        {"UnknownBytesEndTheJob", Job().Bytes({0x99, 0x98}).data(), Join({SmallJob(), kCancel}), 0,
         zelvane::JobErrorUnknownCommand},
        {"RemoteLettersOutsideRemoteMode", Job().Remote("QQ", {1}).data(), Join({SmallJob(), kCancel}), 0,
         zelvane::JobErrorUnknownCommand},
        {"UnknownColourCode", Job().Row(5, Row(8)).data(), Join({SmallJob(), kCancel}), 0,
         zelvane::JobErrorTooShort},
        {"SeveralRowsInOneCommand", Job().Row(0, Row(8), false, 2).data(), Join({SmallJob(), kCancel}), 0,
         zelvane::JobErrorBadValue},
        {"RowLongerThanItsSlot", Job().Row(0, Row(9)).data(), Join({SmallJob(), kCancel}), 0,
         zelvane::JobErrorBadValue},
        {"RunLengthRowLongerThanItsSlot", Job().Row(0, Row(9), true).data(), Join({SmallJob(), kCancel}), 0,
         zelvane::JobErrorBadValue},
        {"ColourBeyondTheColourCount", Job(1).Row(1, Row(8)).data(),
         Join({Setup(1, 1, 0, 360, 360, 64, 4), kCancel}), 0, zelvane::JobErrorBadValue},
        {"ZeroDivisor", EscpStream().Reset().Resolution(360, 0, 1).data(), {}, 0, zelvane::JobErrorBadValue},
        {"NegativeDivisor",
         EscpStream().Reset().Resolution(360, 1, 0xFF).data(),
         {},
         0,
         zelvane::JobErrorBadValue},
        {"ZeroUnitBase", EscpStream().Reset().Unit(1, 1, 1, 0).data(), {}, 0, zelvane::JobErrorBadValue},
        {"PageWiderThanTheExportsTake",
         EscpStream().Reset().Settings((1u << 22) + 1, 4).data(),
         {},
         0,
         zelvane::JobErrorBadValue},
        {"PageWidthOverflowing32Bits",
         EscpStream()
             .Reset()
             .Unit(255, 1, 1, 1)
             .Resolution(65535, 1, 1)
             .PageFormat(0xFFFFFFFF, 4)
             .DotSize(0)
             .ColourMode(2)
             .data(),
         {},
         0,
         zelvane::JobErrorBadValue},
        {"PageLongerThanTheBound",
         EscpStream().Reset().Settings(64, (1u << 22) + 1).data(),
         {},
         0,
         zelvane::JobErrorBadValue},
        {"AbsoluteAdvanceBeyondTheBound", Job().AdvanceTo((1u << 22) + 1).data(), Join({SmallJob(), kCancel}),
         0, zelvane::JobErrorBadValue},
        {"RelativeAdvanceBeyondTheBound", Job().AdvanceBy(0x7FFFFFFF).data(), Join({SmallJob(), kCancel}), 0,
         zelvane::JobErrorBadValue},
        {"NegativeRelativeAdvance", Job().AdvanceBy(0xFFFFFFFF).data(), Join({SmallJob(), kCancel}), 0,
         zelvane::JobErrorBadValue},
        {"NegativeRowOffset", Job().Position(0xFFFFFFF0).data(), Join({SmallJob(), kCancel}), 0,
         zelvane::JobErrorBadValue},
        {"StartRefused", Job().Row(0, Row(8)).data(), SmallJob(), 0, zelvane::JobErrorStartRefused,
         "BeginPrint_TAVRIS"},
        {"SetUpCallRefused",
         Job().data(),
         {"SetEpsonVsdMode(1)", "SetPrintColor(8)"},
         0,
         zelvane::JobErrorStartRefused,
         "SetPrintColor"},
        {"LineRefused", Job().Row(0, Row(8)).Row(0, Row(8)).data(), Join({SmallJob(), Lines(1), kCancel}), 0,
         zelvane::JobErrorLineRefused, "SendALine_TAVRIS"},
        {"AdvanceRefused", Job().AdvanceBy(3).data(), Join({SmallJob(), Lines(1), kCancel}), 0,
         zelvane::JobErrorAdvanceRefused, "SendALine_TAVRIS"},
        {"PaddingRefused", Job().AdvanceBy(1).FormFeed().data(), Join({SmallJob(), Lines(2), kEnd}), 0,
         zelvane::JobErrorLineRefused, "SendALine_TAVRIS", 2},
    };
}

class EscpCaseTest : public ::testing::TestWithParam<Case> {};

// Each stream runs whole, byte by byte, in random pieces of 1 to 5 bytes and of 1 to 40, and must
// give the same calls and error each time.
TEST_P(EscpCaseTest, CallsAndErrorForAnySplit) {
    const Case& c = GetParam();
    Texts first;
    for (auto pieces : {FixedPieces(0), FixedPieces(1), RandomPieces(7, 5), RandomPieces(11, 40)}) {
        // A new recorder and interpreter for each split, so neither recorded calls nor a half-read
        // command pass from one run to the next.
        RecordingNexlio nexlio;
        if (c.refuse) nexlio.RefuseFrom(c.refuse, c.refuseFrom);
        CEscpInterpreter escp(nexlio);
        // Feeding stops at the first feed that returns 0, so the result and the error are those of
        // the feed that met the fault.
        const auto out = FeedStream(escp, c.stream, pieces);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.error, c.error);
        // Cancels a job that the stream left open, which adds kCancel to the calls. When the page
        // has already ended it adds none, as the cases that finish with kEnd show.
        escp.EscpEndJob(false);
        // JobTexts leaves out the SendCPPrintAndCutFlag call that detection makes, so a stream
        // that starts no job compares equal to an empty list.
        auto calls = nexlio.JobTexts();
        EXPECT_EQ(calls, c.calls);
        EXPECT_FALSE(escp.JobActive());
    }
}

// The case name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Streams, EscpCaseTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

class EscpTest : public ::testing::Test {
  protected:
    // Declared before `escp_`, which is built on it, so that it is there first and destroyed last.
    RecordingNexlio nexlio_;
    CEscpInterpreter escp_{nexlio_};
};

TEST_F(EscpTest, DetectCountsTheLeadAndRefusesOtherData) {
    int error = -1;
    std::vector<uint8_t> block(16384, 0x11);
    // The count is that of the leading 0x11 bytes, here the whole block; an ESC at index 100
    // further down makes it 100. Starting `error` at -1 shows that success sets it to 0.
    EXPECT_EQ(escp_.EscpDetect(block.data(), block.size(), error), 16384u);
    EXPECT_EQ(error, 0);
    block[100] = 0x1B;
    EXPECT_EQ(escp_.EscpDetect(block.data(), block.size(), error), 100u);
    // One call for each of the two detections that succeeded.
    EXPECT_EQ(nexlio_.Texts(), (Texts{"SendCPPrintAndCutFlag(0)", "SendCPPrintAndCutFlag(0)"}));
    block[0] = 0x12;
    EXPECT_EQ(escp_.EscpDetect(block.data(), block.size(), error), 0u);
    EXPECT_EQ(error, zelvane::JobErrorFileType);
    // A block of length zero is refused like one that starts with another byte: count 0 and the
    // file type error.
    EXPECT_EQ(escp_.EscpDetect(block.data(), 0, error), 0u);
    EXPECT_EQ(error, zelvane::JobErrorFileType);
}

TEST_F(EscpTest, TheJobStartsWithTheLastOfTheFiveSettingsInAnyOrder) {
    std::vector<std::vector<uint8_t>> settings = {
        EscpStream().Unit(1, 1, 1, 360).data(), EscpStream().Resolution(360, 1, 1).data(),
        EscpStream().PageFormat(64, 4).data(), EscpStream().DotSize(0).data(),
        EscpStream().ColourMode(2).data()};
    // next_permutation stops at the last order in sorting sequence, so it must start from the
    // sorted one to reach all 5! = 120.
    std::vector<int> order = {0, 1, 2, 3, 4};
    int permutations = 0;
    do {
        // The same interpreter serves all rounds; only the recorded calls are cleared, and the job
        // is ended at the foot of the loop.
        nexlio_.Clear();
        std::vector<uint8_t> firstFour = EscpStream().Reset().data();
        for (int i = 0; i < 4; ++i)
            firstFour.insert(firstFour.end(), settings[order[i]].begin(), settings[order[i]].end());
        // A second resolution before the fifth setting only replaces the first.
        if (order[4] != 1) {
            // 720 and then 360 leaves the value SmallJob expects, so the later one must win. When
            // the resolution is itself the fifth setting this is left out, since it would complete
            // the set and start the job too early.
            auto again = EscpStream().Resolution(720, 1, 1).Resolution(360, 1, 1).data();
            firstFour.insert(firstFour.end(), again.begin(), again.end());
        }
        ASSERT_EQ(FeedStream(escp_, firstFour).result, 1);
        EXPECT_TRUE(nexlio_.JobTexts().empty());
        int error = 0;
        // Goes straight to EscpFeed, because FeedStream would put a new detection between the
        // fourth and the fifth setting.
        ASSERT_EQ(escp_.EscpFeed(settings[order[4]].data(), settings[order[4]].size(), error), 1);
        EXPECT_EQ(nexlio_.JobTexts(), SmallJob());
        escp_.EscpEndJob(false);
        ++permutations;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(permutations, 120);
}

// Data that ends before its page does ends the page after its last line, unpadded; a stop cuts the
// padding of an end of page short.
TEST_F(EscpTest, APageEndsAfterItsLastLineWhenItsDataEndsOrTheProgramStops) {
    // Two rows, each followed by an advance of one line, send 2 of the page's 4 lines and leave
    // the job open.
    ASSERT_EQ(FeedStream(escp_, Job().Row(0, Row(8)).AdvanceBy(1).Row(1, Row(8)).AdvanceBy(1).data()).error, 0);
    EXPECT_EQ(escp_.PageLinesSent(), 2);
    EXPECT_EQ(escp_.PageLines(), 4);
    // Ends the page as printed and not as cancelled, yet adds no blank lines, unlike a form feed,
    // which would bring it to 4.
    EXPECT_TRUE(escp_.EscpEndJob(true, false));
    EXPECT_EQ(nexlio_.JobTexts(), Join({SmallJob(), Lines(2), kEnd}));
    EXPECT_FALSE(escp_.PaddingCut());

    nexlio_.Clear();
    // Set before the stream is fed, so the form feed finds the stop at once: the one printed line
    // goes out, none of the three blank ones do, and the page still ends normally.
    std::atomic<bool> stopping{true};
    escp_.SetPaddingStop(&stopping);
    ASSERT_EQ(FeedStream(escp_, Job().Row(0, Row(8)).AdvanceBy(1).FormFeed().data()).error, 0);
    EXPECT_EQ(nexlio_.JobTexts(), Join({SmallJob(), Lines(1), kEnd}));
    EXPECT_TRUE(escp_.PaddingCut());
    EXPECT_FALSE(escp_.JobActive());
    // `stopping` is local to this test and `escp_` outlives it, so the pointer is taken back
    // before the flag goes.
    escp_.SetPaddingStop(nullptr);
}

// Nexlio refuses the end of a page that did not print whole: the end of page stops the stream.
TEST_F(EscpTest, ARefusedEndOfPageStopsTheStream) {
    nexlio_.RefuseFrom("EndPrint_TAVRIS");
    const auto out = FeedStream(escp_, Job().Row(0, Row(8)).AdvanceBy(1).FormFeed().data());
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.error, zelvane::JobErrorEndRefused);
    EXPECT_TRUE(escp_.EndRefused());
    // The job counts as over even though its end was refused.
    EXPECT_FALSE(escp_.JobActive());
}

// What came before the reset command: the 0x11 lead is no other data; anything else is counted.
TEST_F(EscpTest, BytesBeforeTheResetCommandAreCounted) {
    int error = 0;
    const std::vector<uint8_t> lead(16, 0x11);
    // Detection only looks at the lead; the reset command is searched for in what is fed
    // afterwards.
    ASSERT_EQ(escp_.EscpDetect(lead.data(), lead.size(), error), lead.size());
    EXPECT_FALSE(escp_.ResetFound());
    ASSERT_EQ(escp_.EscpFeed(lead.data(), lead.size(), error), 1);
    EXPECT_EQ(escp_.BytesBeforeReset(), 0u);
    const std::vector<uint8_t> other = {'a', 'b', 0x11, 'c'};
    ASSERT_EQ(escp_.EscpFeed(other.data(), other.size(), error), 1);
    // The 0x11 between the letters is skipped as well, so four bytes count as 3.
    EXPECT_EQ(escp_.BytesBeforeReset(), 3u);
    const std::vector<uint8_t> reset = {0x11, 0x1B, 0x40};
    ASSERT_EQ(escp_.EscpFeed(reset.data(), reset.size(), error), 1);
    EXPECT_TRUE(escp_.ResetFound());
    // The reset alone starts nothing; the job waits for its five settings.
    EXPECT_FALSE(escp_.JobStarted());
}

TEST_F(EscpTest, ColourCodesLandInTheirSlots) {
    // Pairs of colour code and slot. Ten codes share eight slots: 0x0A goes where 0x10 goes and
    // 0x0B where 0x30 goes.
    const std::vector<std::pair<int, int>> slots = {{0x00, 0}, {0x02, 1}, {0x01, 2}, {0x04, 3}, {0x12, 4},
                                                    {0x11, 5}, {0x10, 6}, {0x30, 7}, {0x0A, 6}, {0x0B, 7}};
    EscpStream s = Job();
    // Each row is sent as a line of its own, so codes that share a slot do not meet, and the seed
    // tells the lines apart.
    for (size_t i = 0; i < slots.size(); ++i) s.Row(slots[i].first, Row(8, static_cast<int>(i))).AdvanceBy(1);
    nexlio_.RefuseFrom("none");
    // The ten lines need a longer page than the 4 lines of Job, so its opening is replaced: 2
    // bytes of reset and 46 of settings (10 + 9 + 13 + 7 + 7) are skipped and the rows are put
    // behind settings for 16 lines.
    EscpStream padded = EscpStream().Reset().Settings(64, 16).Bytes(
        std::vector<uint8_t>(s.data().begin() + 2 + 46, s.data().end()));
    ASSERT_EQ(FeedStream(escp_, padded.data()).error, 0);
    const auto lines = nexlio_.Lines();
    ASSERT_EQ(lines.size(), slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        // Slots without a row must be zero. Slot 3, for instance, fills bytes 24 to 31 of the 64.
        std::vector<uint8_t> expected(64, 0);
        const auto row = Row(8, static_cast<int>(i));
        std::copy(row.begin(), row.end(), expected.begin() + slots[i].second * 8);
        EXPECT_EQ(lines[i], expected) << "colour code " << slots[i].first;
    }
}

TEST_F(EscpTest, RunLengthAndRawRowsGiveTheSameLine) {
    // Has a run of four, single bytes, a run of two and, after the resize, 31 sevens. The 40 bytes
    // fill the slot of a page 320 dots wide exactly.
    std::vector<uint8_t> row = {5, 5, 5, 5, 1, 2, 3, 9, 9};
    row.resize(40, 7);
    auto raw = EscpStream().Reset().Settings(320, 4).Row(0, row).AdvanceBy(1).data();
    auto coded = EscpStream().Reset().Settings(320, 4).Row(0, row, true).AdvanceBy(1).data();
    // Makes sure that the coded stream really holds repeats and is not just the row in another
    // wrapping.
    ASSERT_LT(testing_support::RunLengthEncode(row).size(), row.size());
    ASSERT_EQ(FeedStream(escp_, raw).error, 0);
    escp_.EscpEndJob(false);
    // Byte by byte, so a control byte and the data it governs arrive in separate feeds.
    ASSERT_EQ(FeedStream(escp_, coded, FixedPieces(1)).error, 0);
    escp_.EscpEndJob(false);
    const auto lines = nexlio_.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), lines[0].begin()));
}

TEST_F(EscpTest, PositionAndCarriageReturnPlaceTwoBitRows) {
    // 2-bit dots, 512 dots: code 2, 128-byte rows. ESC ( $ 40 dots at 360 dpi in 1/360 units: 10 bytes.
    auto s = EscpStream()
                 .Reset()
                 .Unit(1, 1, 1, 360)
                 .Resolution(360, 1, 1)
                 .PageFormat(512, 4)
                 .DotSize(0x10)
                 .ColourMode(2);
    // The carriage return takes the position back to 0, so the second row begins at the start of
    // its slot, byte 128, and not at byte 10. Position 508 is 508 * 2 / 8 = byte 127 of a 128-byte
    // slot.
    s.Position(40)
        .Row(0, Row(4))
        .CarriageReturn()
        .Row(2, Row(4, 2))
        .Position(508)
        .Row(1, Row(4, 3))
        .AdvanceBy(1);
    ASSERT_EQ(FeedStream(escp_, s.data()).error, 0);
    const auto lines = nexlio_.Lines();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 8u * 128);
    EXPECT_EQ(lines[0][10], Row(4)[0]);
    EXPECT_EQ(lines[0][128], Row(4, 2)[0]);
    // Offset 127 + 4 bytes would leave the slot: the row goes to the slot's start.
    EXPECT_EQ(lines[0][256], Row(4, 3)[0]);
}

// One-bit dots (code 0): ESC ( $ puts a row at its dot, also inside a byte, raw or run-length. A row
// that would leave its slot goes to the slot's start; the bits shifted past the slot's end are off the
// page. 64 dots: 8-byte slots.
TEST_F(EscpTest, PositionPlacesOneBitRowsAtTheirDot) {
    struct Case {
        const char* name;
        // Units of 1/360 inch at 360 dpi, so one unit is one dot and, with 1-bit dots, one bit.
        uint32_t dots;
        std::vector<uint8_t> row;
        std::vector<uint8_t> slot;
    };
    // For 13 dots the row starts in byte 1, shifted right by 5: 0xFF gives 0x07 and leaves 0xF8,
    // which joins 0x81 >> 5 = 0x04 to 0xFC, and the rest of 0x81 is 0x08. At 51 the start is byte
    // 6 and 6 + 2 bytes still fit into 8, so the row stays there and loses its last bits. At 57
    // the start is byte 7, 7 + 2 is too many, and the row goes unshifted to the slot's start.
    const Case cases[] = {
        {"at a byte", 16, {0xFF, 0x81}, {0, 0, 0xFF, 0x81, 0, 0, 0, 0}},
        {"inside a byte", 13, {0xFF, 0x81}, {0, 0x07, 0xFC, 0x08, 0, 0, 0, 0}},
        {"to the slot's last bit", 51, {0xFF, 0x81}, {0, 0, 0, 0, 0, 0, 0x1F, 0xF0}},
        {"past the slot: at its start", 57, {0xFF, 0x81}, {0xFF, 0x81, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Raw and run-length rows must be shifted alike.
        for (bool runLength : {false, true}) {
            RecordingNexlio nexlio;
            CEscpInterpreter escp(nexlio);
            auto s = Job().Position(c.dots).Row(0x01, c.row, runLength).AdvanceBy(1);
            ASSERT_EQ(FeedStream(escp, s.data()).error, 0);
            const auto lines = nexlio.Lines();
            ASSERT_EQ(lines.size(), 1u);
            // Colour code 0x01 is slot 2.
            EXPECT_EQ(std::vector<uint8_t>(lines[0].begin() + 16, lines[0].begin() + 24), c.slot);
        }
    }
}

TEST_F(EscpTest, AnySplitGivesTheSameCallsAndLines) {
    // Mixes what can be cut in an awkward place: other data before the reset, remote commands, one
    // of them with 700 bytes, an EJL line, and raw and run-length rows.
    EscpStream s =
        EscpStream().Text("junk").Reset().EnterRemote().Remote("JS", {0, 0, 0}).Remote("HD", Row(700));
    s.LeaveRemote().Text("@EJL ENTER LANGUAGE=ESC/P\n").Settings(256, 40);
    for (int line = 0; line < 30; ++line) {
        for (int colour : {0, 2, 1, 4}) {
            std::vector<uint8_t> row = Row(32, line + colour);
            // Nine zeros at a moving place give the run-length rows a repeat. The start is at most
            // 19, so the last zero is at byte 27 of 32.
            std::fill(row.begin() + line % 20, row.begin() + line % 20 + 9, 0);
            s.Row(colour, row, line % 2 == 1);
        }
        // Advances of 1, 2 and 3 lines, ten times each, make 60 lines on a page set to 40.
        s.CarriageReturn().Bytes({0x0A}).AdvanceBy(1 + line % 3);
    }
    s.FormFeed();
    RecordingNexlio whole;
    CEscpInterpreter reference(whole);
    ASSERT_EQ(FeedStream(reference, s.data()).error, 0);
    // More lines than the page length were sent, so the comparison also covers the part beyond it.
    ASSERT_GT(whole.Lines().size(), 40u);
    for (unsigned seed = 1; seed <= 6; ++seed) {
        RecordingNexlio split;
        CEscpInterpreter escp(split);
        // Seed 1 feeds single bytes; the others use random pieces of up to 3 * seed bytes, so up
        // to 18 for seed 6.
        EXPECT_EQ(FeedStream(escp, s.data(), seed == 1 ? FixedPieces(1) : RandomPieces(seed, 3 * seed)).error,
                  0);
        // Compares all calls, that of the detection included, and not just those of the job.
        EXPECT_EQ(split.Texts(), whole.Texts()) << "seed " << seed;
        EXPECT_EQ(split.Lines(), whole.Lines()) << "seed " << seed;
        // After the closing form feed no byte may be left waiting for the rest of a command.
        EXPECT_EQ(escp.KeptBytes(), 0u);
    }
}

TEST_F(EscpTest, ALongRowArrivingByteByByteIsKeptWithinTheLongestCommand) {
    std::vector<uint8_t> row(65535);
    // Neighbouring bytes differ by 13 or 14, so run-length coding finds no repeats and the command
    // stays about as long as it can be. 65535 is the largest count that a 16-bit length holds.
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 13 + i / 7);
    auto s = EscpStream().Reset().Settings(65535 * 8, 2).Row(0, row, true).AdvanceBy(1).data();
    size_t mostKept = 0;
    int error = 0;
    const uint8_t lead[1] = {0x11};
    // Detection and feeding are done by hand here, because FeedStream gives no chance to read
    // KeptBytes between the feeds.
    escp_.EscpDetect(lead, 1, error);
    for (uint8_t byte : s) {
        ASSERT_EQ(escp_.EscpFeed(&byte, 1, error), 1);
        mostKept = std::max(mostKept, escp_.KeptBytes());
    }
    // The largest amount seen after any single byte, so the bound holds during the row and not
    // just at its end.
    EXPECT_LE(mostKept, CEscpInterpreter::kMaxCommandBytes);
    const auto lines = nexlio_.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), lines[0].begin()));
}

}  // namespace
