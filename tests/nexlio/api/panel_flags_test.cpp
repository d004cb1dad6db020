// The panel's switch exports on the simulated board: what each sets and clears and what the display then
// shows, the paper lever's heater switching, and the origin key's print start position with the reads
// that may fail.
#include "nexlio/api/panel_flags.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "library_fixture.h"
#include "nexlio/core/board_link.h"

namespace {

using namespace nexlio;
using nexlio_testing::LibraryFixture;

// Two display rows of 16 characters in one string, 32 in all: the positions on the first row, the
// direction on the second. The trailing spaces count, because the tests compare the whole text.
const std::string kIdle = "H   0mm  V   0mm    BI-DIR      ";

class PanelFlagsTest : public LibraryFixture {
  protected:
    std::string Display() const { return board_.Display(); }
    // Counts the texts the board has received. A repeat of the same text leaves Display()
    // unchanged, so only this count can reveal it.
    size_t TextsSent() const { return board_.PanelTexts().size(); }
};

// One row of the table below. The rows share one library and run in order, so the expected words
// include bits that earlier rows left set.
struct FlagStep {
    std::string call;
    std::function<int()> run;
    uint32_t current;  // the words after the call
    uint32_t extra;
    std::string shown;  // the display after the call
};

// Walks the flag words through overlapping conditions, since the display has room for one message
// at a time. A message that was covered must appear once the one over it goes: closing the cover
// (0x1400 to 0x1000) brings up FRONT PAPER OPEN without a new call for it.
TEST_F(PanelFlagsTest, EachExportSetsClearsAndShows) {
    MakeConnected();
    // The top bit of an argument directs the other bits to the second word, and it stands in the
    // first word while the second has bits set. Adding 0x80000100 gives the pair 0x80000000 and
    // 0x100; once the second word is empty, both read 0.
    const uint32_t x = 0x80000000u;
    // Where several bits are set the text follows a fixed precedence, not the order of the calls:
    // file type hides file dpi, load paper hides print over paper, and the cover hides the front
    // paper lever, which hides the back one. The 7 passed for the front paper shows that a value
    // other than 1 also counts as open.
    const FlagStep steps[] = {
        {"file type error", [] { return AddEpsonFileError(0x400000); }, 0x400000, 0,
         "   FILE ERROR   FILE TYPE  ERROR"},
        {"file dpi error beside it", [] { return AddEpsonFileError(0x800000); }, 0xC00000, 0,
         "   FILE ERROR   FILE TYPE  ERROR"},
        {"file type error cleared", [] { return DelEpsonFileError(0x400000); }, 0x800000, 0,
         "   FILE ERROR   FILE DPI   ERROR"},
        {"colour error", [] { return AddEpsonFileError(0x1000000); }, 0x1800000, 0,
         "   FILE ERROR   FILE DPI   ERROR"},
        {"both cleared", [] { return DelEpsonFileError(0x1800000); }, 0, 0, kIdle},
        {"print over paper", [] { return AddEpsonFileError(0x2000000); }, 0x2000000, 0,
         "      ERROR     PRINT OVER PAPER"},
        {"load paper error over it", [] { return AddEpsonFileError(0x200000); }, 0x2200000, 0,
         "      ERROR     LOAD PAPER ERROR"},
        {"errors cleared", [] { return DelEpsonFileError(0x2200000); }, 0, 0, kIdle},
        {"cutting paper", [] { return AddEpsonFileError(0x200); }, 0x200, 0,
         " CUTTING PAPER                  "},
        {"cutting over", [] { return DelEpsonFileError(0x200); }, 0, 0, kIdle},
        {"cover open", [] { return SetEpsonCoverDownFlag(1); }, 0x400, 0, "      ERROR     FRONT COVER OPEN"},
        {"front paper open under it", [] { return SetEpsonBeforePaperDownFlag(7); }, 0x1400, 0,
         "      ERROR     FRONT COVER OPEN"},
        {"cover closed", [] { return SetEpsonCoverDownFlag(0); }, 0x1000, 0,
         "      ERROR     FRONT PAPER OPEN"},
        {"back paper open", [] { return SetEpsonAfterPaperDownFlag(1); }, 0x3000, 0,
         "      ERROR     FRONT PAPER OPEN"},
        {"front paper closed", [] { return SetEpsonBeforePaperDownFlag(0); }, 0x2000, 0,
         "      ERROR     BACK  PAPER OPEN"},
        {"back paper closed", [] { return SetEpsonAfterPaperDownFlag(0); }, 0, 0, kIdle},
        {"paper lever open", [] { return SetEpsonPushPaperDownFlag(1); }, 0x800, 0,
         "      ERROR     PUSH  PAPER OPEN"},
        {"paper lever closed", [] { return SetEpsonPushPaperDownFlag(0); }, 0, 0, kIdle},
        {"origin key prompt", [] { return AddEpsonFileError(0x80000100); }, x, 0x100,
         "    PRESS         ORIGINAL KEY  "},
        {"origin key pressed", [] { return SetMarviskEpsonBeginKey(); }, 0, 0, kIdle},
        {"origin key pressed again", [] { return SetMarviskEpsonBeginKey(); }, 0, 0, kIdle},
        // A second-word bit with no text of its own: the display keeps what it shows.
        {"second-word bit without a text", [] { return AddEpsonFileError(0x80000400); }, x, 0x400, kIdle},
        {"cutter job on the second word", [] { return AddEpsonFileError(0x80000080); }, x, 0x480,
         " CUT PICTURE                    "},
        {"second word cleared", [] { return DelEpsonFileError(0x80000480); }, 0, 0, kIdle},
    };
    for (const FlagStep& step : steps) {
        SCOPED_TRACE(step.call);
        EXPECT_EQ(step.run(), 1);
        // The export returns an int, which is negative once the top bit is set, so it is converted
        // before it is compared with the unsigned word.
        EXPECT_EQ(static_cast<uint32_t>(GetCurrentFlag()), step.current);
        EXPECT_EQ(static_cast<uint32_t>(GetCurrentExtraFlag()), step.extra);
        EXPECT_EQ(Display(), step.shown);
    }
}

TEST_F(PanelFlagsTest, UnchangedTextIsNotSentAgain) {
    MakeConnected();
    ASSERT_EQ(SetEpsonCoverDownFlag(1), 1);
    // Taken after the first call, so the cover text itself is already counted and the three calls
    // below must add nothing to it.
    const size_t sent = TextsSent();
    EXPECT_EQ(SetEpsonCoverDownFlag(1), 1);
    EXPECT_EQ(AddEpsonFileError(0x400000), 1);  // under the cover error
    library_->SetPanelFlags(0);
    EXPECT_EQ(TextsSent(), sent);
}

// ---------------------------------------------------------------- the paper lever

struct HeaterCalls {
    // The counters are static because HeaterPower holds plain function pointers, which cannot
    // carry a test object. They outlive a test, so a user must zero them first.
    static inline int closes = 0;
    static inline int opens = 0;
    // The comma expression counts the call and then returns 1, whatever the count has reached.
    static int Close() { return ++closes, 1; }
    static int Open() { return ++opens, 1; }
};

TEST_F(PanelFlagsTest, PaperLeverSwitchesTheHeatersOffOnlyWhenItOpens) {
    MakeConnected();
    HeaterCalls::closes = HeaterCalls::opens = 0;
    const HeaterPower heaters{&HeaterCalls::Close, &HeaterCalls::Open};
    struct Step {
        int open;
        int closes;
        int opens;
    };
    // Opened twice (the board reports the lever twice): the second open must not save the heaters' 0
    // set points over the kept ones.
    const Step steps[] = {{1, 1, 0}, {1, 1, 0}, {0, 1, 1}, {1, 2, 1}, {0, 2, 2}};
    // Only a change of the lever's state reaches the heaters: the row {1, 1, 0} appears twice
    // because the repeated open adds no call, and each later row adds exactly one, to closes or to
    // opens. The flag follows the lever in every row.
    for (const Step& step : steps) {
        EXPECT_EQ(SetPushPaperLever(*library_, step.open, heaters), 1);
        EXPECT_EQ(HeaterCalls::closes, step.closes);
        EXPECT_EQ(HeaterCalls::opens, step.opens);
        EXPECT_EQ(library_->TestPanelFlag(FlagPushPaperOpen), step.open != 0);
    }
}

// ---------------------------------------------------------------- the print start position

struct StartCase {
    std::string name;
    int detect;             // AutoAdjustPaperDown
    uint8_t switches;       // bit 0: paper under the carriage
    int64_t carriageSteps;  // two encoder pulses a step, eight a carriage unit (head type 23)
    uint16_t failingRead;   // a register whose read fails; 0: none
    int result;
    int posH;  // shown after a success
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class PrintStartPositionTest : public PanelFlagsTest, public testing::WithParamInterface<StartCase> {};

TEST_P(PrintStartPositionTest, StoresShowsOrChangesNothing) {
    const StartCase& c = GetParam();
    param_.SetParamByIndex(K_AutoAdjustPaperDown, c.detect);
    param_.SetParamByIndex(K_PrintPosToPrintHeadDistance, 100);
    param_.SetParamByIndex(K_base_point_distance, 1110);
    // The lower bound of the start position, and also the zero point of the H value on the
    // display: a start of exactly 60 dots is shown as 0 mm.
    param_.SetParamByIndex(K_PrintPosToColorBlockMinDistance, 60);
    param_.SetParamByIndex(K_paint_color_block_width, 100000);  // 10 mm: a block of 71 dots
    param_.SetParamByIndex(K_test_paper_end_pos, 7525);
    // This and the next value are old results. A success must replace both, and a failure must
    // leave both in the file.
    param_.SetParamByIndex(K_vert_begin_length, 99);
    param_.SetParamByIndex(K_color_block_picture_distance, 11);
    // The panel is not connected at this point, so FlagNotConnected is the flag word that a
    // failure must keep and a success must bring to 0.
    Make();
    PanelMenuState& panel = library_->panel();
    // Four different marks, so that a field written by mistake, or with its neighbour's value,
    // shows up in the checks after the call.
    panel.mediaLeftEdge = 1;
    panel.mediaRightEdge = 2;
    panel.panelPosH = 3;
    panel.panelPosV = 4;
    board_.SetSwitches(c.switches);
    board_.SetCarriagePosition(c.carriageSteps);
    ASSERT_EQ(Pic().MoveMediaMotor(1, 5, 360), 1);
    Pic().IsCarriageBusy();  // a status read: the feed has ended and its counter moved
    int32_t vertical = 0;
    ASSERT_EQ(Pic().GetVertCount1(vertical), 1);
    // A counter still at 0 would make the stored and shown vertical position indistinguishable
    // from one that was never read.
    ASSERT_NE(vertical, 0);
    // Installed only after the preparing reads above, which need the same registers to answer. The
    // register number is copied into the lambda, as the board keeps the lambda beyond this block.
    if (c.failingRead) {
        const uint16_t reg = c.failingRead;
        board_.FailRequests([reg](const boardsim::Request& r) { return r.value == reg; });
    }
    // The whole configuration as text, so a failure is caught whichever key it changed, not just
    // the two this call is meant to store.
    const std::string configBefore = FileParam().FormatConfig();
    const size_t textsBefore = board_.PanelTexts().size();

    EXPECT_EQ(SetEpsonBeginPrintPos(), c.result);

    if (c.result == 0) {
        EXPECT_EQ(FileParam().FormatConfig(), configBefore);
        EXPECT_EQ(GetCurrentFlag(), static_cast<int>(FlagNotConnected));
        EXPECT_EQ(board_.PanelTexts().size(), textsBefore);
        EXPECT_EQ(panel.mediaLeftEdge.load(), 1);
        EXPECT_EQ(panel.mediaRightEdge.load(), 2);
        EXPECT_EQ(panel.panelPosH.load(), 3);
        EXPECT_EQ(panel.panelPosV.load(), 4);
        return;
    }
    // The carriage position in carriage units, the dots of 1/180 inch the distances are in.
    const int32_t position = static_cast<int32_t>(c.carriageSteps * 2 / 8);
    // With 20000 steps the position is 5000, and 5000 + 100 - 284 - 1110 = 3706 dots. With 100
    // steps it is 25, the sum is -1269 and the minimum of 60 applies; the negative count ends at
    // 60 in the same way.
    const int64_t start = std::max<int64_t>(position + 100 - 4 * 71 - 1110, 60);
    const CPrintParam stored = FileParam();
    EXPECT_EQ(stored.GetParamByIndex(K_vert_begin_length), vertical);
    // Stored in millimetres as a floating value, hence the tolerance: 3706 dots are about 522.96
    // mm. The minimum is not subtracted here, unlike in the H value shown.
    EXPECT_NEAR(stored.Get_color_block_picture_distance(), start * 25.4 / 180, 1e-4);
    EXPECT_EQ(panel.panelPosH.load(), c.posH);
    // The conversion to int cuts the fraction off and does not round, which is also why 514.49 mm
    // is expected as 514 in the cases below.
    const int posV = static_cast<int>(vertical / 180.0 * 25.4);
    EXPECT_EQ(panel.panelPosV.load(), posV);
    // The edges are written only with detection on: the left one takes the carriage position, the
    // right one K_test_paper_end_pos. With detection off the marks 1 and 2 must survive.
    EXPECT_EQ(panel.mediaLeftEdge.load(), c.detect ? position : 1);
    EXPECT_EQ(panel.mediaRightEdge.load(), c.detect ? 7525 : 2);
    EXPECT_EQ(GetCurrentFlag(), 0);
    char idle[40];
    std::snprintf(idle, sizeof idle, "H %3dmm  V %3dmm    BI-DIR      ", c.posH, posV);
    EXPECT_EQ(board_.Display(), std::string(idle, 32));
}

// Three cases succeed with detection off, one with it on; the other four each stop at a different
// point: no paper under the carriage, or one of the three reads failing.
INSTANTIATE_TEST_SUITE_P(Cases, PrintStartPositionTest,
                         testing::Values(
                             // (5000 + 100 - 284 - 1110 - 60) x 25.4 / 180 = 514.5
                             StartCase{"detection off", 0, 0, 20000, 0, 1, 514},
                             StartCase{"start below the minimum", 0, 0, 100, 0, 1, 0},
                             StartCase{"carriage at a negative count", 0, 0, -1000000, 0, 1, 0},
                             StartCase{"detection on with paper", 1, 1, 20000, 0, 1, 514},
                             StartCase{"detection on without paper", 1, 0, 2500, 0, 0, 0},
                             StartCase{"paper switch read fails", 1, 1, 2500, BoardRegSwitches, 0, 0},
                             StartCase{"carriage position read fails", 0, 0, 2500, BoardRegPulseCount, 0, 0},
                             StartCase{"vertical position read fails", 1, 1, 2500, BoardRegVertCount1, 0, 0}),
                         [](const testing::TestParamInfo<StartCase>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in a case
                             // name, so "detection off" becomes "detection_off". The names must
                             // also stay distinct after this replacement.
                             for (char ch : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
