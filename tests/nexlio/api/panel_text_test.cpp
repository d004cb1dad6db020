// The display text as a function of the state words and the panel variables: every priority row beside
// its neighbour, every menu text, the formatted texts at their limits, and the states that send nothing.
// The expected texts are typed here apart from the library's own, so a slip in either shows.
#include "nexlio/api/panel_text.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cctype>
#include <climits>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "nexlio/api/panel_menu_state.h"

namespace {

using nexlio::ComposePanelTextFor;
using nexlio::PanelMenuState;

using Setup = std::function<void(PanelMenuState&)>;

// An array of atomics cannot be assigned as a whole, so the three values go in one by one, each as
// its own atomic store. The index is the heater column: {25, 0, 70} puts 70 in the third.
void Store(std::array<std::atomic<int>, 3>& values, std::array<int, 3> given) {
    for (size_t i = 0; i < 3; ++i) values[i] = given[i];
}

// A formatted text shorter than the display ends in zero bytes.
std::string Padded(const std::string& text) {
    std::string padded = text;
    // A 31-character text such as the one-digit port line gains one zero byte and passes the
    // 32-byte size check. Resizing also cuts, so a text typed too long would lose its end here
    // instead of failing that check.
    padded.resize(32, '\0');
    return padded;
}

// The tables fill this as an aggregate, by position, so the field order is part of each row: name,
// first state word, second state word, setup, text, pause. A field inserted in the middle would
// shift the values of the rows that follow that order.
struct GoldenCase {
    std::string name;
    uint32_t current;
    uint32_t extra;
    // May be empty, which the tables write as nullptr; the panel then keeps its load values.
    Setup setup;
    std::optional<std::string> text;  // nothing: no text is sent
    // Compared only when a text is expected. Rows that leave it out expect 1; the four MOVE rows
    // give 0.
    int pause = 1;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter of a
// failing case. Without it the report would hold a dump of the object's bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.name;
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so "A row 1 alone"
// becomes "A_row_1_alone". Names must stay unique within one instantiation after this replacement:
// two that differ only in punctuation would collide.
std::string CaseName(const testing::TestParamInfo<GoldenCase>& info) {
    std::string name;
    // The cast matters because isalnum is undefined for a negative char.
    for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Carries nothing but the parameter type. The rule, special, temperature, idle, main menu and
// quality tables all run through the one test body below.
class PanelTextGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(PanelTextGolden, ComposesTheText) {
    const GoldenCase& c = GetParam();
    // A new panel for each case, since composing can write to it; a shared one would let an
    // earlier case change a later text.
    PanelMenuState panel;
    if (c.setup) c.setup(panel);
    const auto choice = ComposePanelTextFor(c.current, c.extra, panel);
    // For a case without a text the test ends here, and the pause is not looked at. The message
    // that dereferences the result is evaluated only when the expectation fails, which is exactly
    // when there is a result to read.
    if (!c.text) {
        EXPECT_FALSE(choice.has_value()) << std::string(choice->text.begin(), choice->text.end());
        return;
    }
    // Checked before the result, so that a miscounted blank in a table is reported as a mistake in
    // the table and not as a difference in the composed text.
    ASSERT_EQ(c.text->size(), 32u) << "the expected text itself";
    // Has to be an ASSERT: the lines after it dereference the result, which is undefined when it
    // is empty.
    ASSERT_TRUE(choice.has_value());
    // Built from the iterator range, so zero bytes at the end of a short text take part in the
    // comparison.
    EXPECT_EQ(std::string(choice->text.begin(), choice->text.end()), *c.text);
    EXPECT_EQ(choice->pause, c.pause);
}

// With this bit in the first word the second word alone decides the text. The first word's other
// bits are then ignored, even when the second word yields nothing.
constexpr uint32_t kExtra = 0x80000000u;
// The text of a panel at its load values with no state bit that selects another: both positions 0,
// bidirectional.
const std::string kIdle = "H   0mm  V   0mm    BI-DIR      ";
// The heater text at load: three measured temperatures of 0, three set temperatures of 0 that read
// OFF, and the cursor mark before the first of them.
const std::string kOffTemps = "T   0    0    0  ?OFF  OFF  OFF:";

// ---------------------------------------------------------------- the order of the two rules

struct Row {
    // One bit, tested against the rows below it. OrderCases combines these, so a row with several
    // bits would blur which one wins.
    uint32_t bit;
    std::string text;
    int pause = 1;
};

// Rule A, in its order: each row wins over every bit after it.
const std::vector<Row>& ExtraRows() {
    // The position in the list is the priority, and it does not follow the bit values: 0x200
    // stands before 0x80, and 0x100 before 0x10. Sorting the rows by bit would change what the
    // order cases expect.
    static const std::vector<Row> rows = {
        {0x1, "PARAM LOAD GOOD RESET SOFTWARE  "},   {0x200, " CUT PICTURE          PAUSE     "},
        {0x80, " CUT PICTURE                    "},  {0x2, "PARAM SETTING   SAVE BEGINING   "},
        {0x4, "PARAM SETTING   SAVE OK        :"},   {0x8, "PARAM SETTING   NO PARAM LOAD  :"},
        {0x100, "    PRESS         ORIGINAL KEY  "}, {0x10, kOffTemps},
        {0x20, "CLOSE MACHINE   NO            ?="},  {0x40, "ClOSE MACHINE   BEGIN...       :"},
    };
    return rows;
}

// Rule B, in its order, with the menus and the idle text in their load state.
const std::vector<Row>& CurrentRows() {
    // The sub-state bits 0x8000, 0x10000, 0x10000000 and 0x20000000 are absent on purpose of the
    // order check: with them, rows such as 0x4000, 0x2 or 0x80 would show a deeper menu, the
    // print-time menu or the cleaning progress instead of the text given here. The blank text of
    // 0x1 comes last, so any other row covers it.
    static const std::vector<Row> rows = {
        {0x400, "      ERROR     FRONT COVER OPEN"},     {0x800, "      ERROR     PUSH  PAPER OPEN"},
        {0x1000, "      ERROR     FRONT PAPER OPEN"},    {0x2000, "      ERROR     BACK  PAPER OPEN"},
        {0x200000, "      ERROR     LOAD PAPER ERROR"},  {0x4000, "MENU          ?=SHEET TYPE      "},
        {0x4000000, "PRINT QUALITY   BI_DIRECTION  ?="}, {0x8000000, "HEAD CLEANING   START         :="},
        {0x80, "      CLEAN                     "},      {0x40, "   PAUSE PRINT                  "},
        {0x100, "   MEDIA GUIDE                  "},     {0x200, " CUTTING PAPER                  "},
        {0x2, "      PRINT                     "},       {0x4, "    MOVE LEFT                   ", 0},
        {0x8, "    MOVE RIGHT                  ", 0},    {0x10, "    MOVE UP                     ", 0},
        {0x20, "    MOVE DOWN                   ", 0},   {0x400000, "   FILE ERROR   FILE TYPE  ERROR"},
        {0x800000, "   FILE ERROR   FILE DPI   ERROR"},  {0x1000000, "   FILE ERROR   FILE COLOR ERROR"},
        {0x2000000, "      ERROR     PRINT OVER PAPER"}, {0x1, "                                "},
    };
    return rows;
}

// Each row alone, with its next neighbour, and with every row after it.
std::vector<GoldenCase> OrderCases(const std::string& rule, const std::vector<Row>& rows, bool extraWord) {
    // Three cases come from each row: 30 for the ten rows of rule A, 66 for the twenty-two of rule
    // B.
    std::vector<GoldenCase> cases;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The last row has no neighbour, so 0 is used and its three cases test the same bits under
        // different names.
        uint32_t neighbour = i + 1 < rows.size() ? rows[i + 1].bit : 0;
        uint32_t rest = 0;
        // Only later rows are gathered, because an earlier one would win. For rule A's second row,
        // 0x200, the rest is 0x1FE, and the word tested is 0x3FE; 0x1 is left out.
        for (size_t j = i + 1; j < rows.size(); ++j) rest |= rows[j].bit;
        const std::string n = rule + " row " + std::to_string(i + 1);
        // The pair with the next row names the exact neighbours when two rows change places; the
        // full set also catches a row that has moved further.
        for (auto [suffix, bits] :
             {std::pair{" alone", rows[i].bit}, std::pair{" with the next", rows[i].bit | neighbour},
              std::pair{" with all after", rows[i].bit | rest}}) {
            // Rule A's bits go into the second word, with the first holding just the bit that
            // hands over to it. Rule B's go into the first word, with the second at 0.
            if (extraWord)
                cases.push_back({n + suffix, kExtra, bits, nullptr, rows[i].text, rows[i].pause});
            else
                cases.push_back({n + suffix, bits, 0, nullptr, rows[i].text, rows[i].pause});
        }
    }
    return cases;
}

// ValuesIn copies the list, so handing it a temporary is fine. The prefix becomes part of the test
// name, which keeps the two rules apart in a filter.
INSTANTIATE_TEST_SUITE_P(RuleA, PanelTextGolden, testing::ValuesIn(OrderCases("A", ExtraRows(), true)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(RuleB, PanelTextGolden, testing::ValuesIn(OrderCases("B", CurrentRows(), false)),
                         CaseName);

// ---------------------------------------------------------------- everything else

std::vector<GoldenCase> SpecialCases() {
    // Several rows here prove that a bit does nothing by itself: 0x10000000 shows its menu only
    // together with 0x2, and 0x20000000 its progress only together with 0x80; alone, each gives
    // the idle text. The steps are written as a sign and then a magnitude at least two wide, so -7
    // reads "- 7". INT_MIN, whose magnitude does not fit an int, must still give its digits, cut
    // at 32 characters after "-2147483".
    return {
        // Rule A beside rule B, and the second word's states that show nothing.
        {"second word wins over a cover error", kExtra | 0x400, 0x80, nullptr,
         " CUT PICTURE                    "},
        {"second word without a text bit sends nothing", kExtra, 0x400, nullptr, std::nullopt},
        {"second word empty sends nothing", kExtra | 0x2, 0, nullptr, std::nullopt},
        {"second word beyond the low bits sends nothing", kExtra, 0x10000, nullptr, std::nullopt},
        {"close machine YES", kExtra, 0x20, [](PanelMenuState& p) { p.closeMachineAnswer = 1; },
         "CLOSE MACHINE   YES           ?="},
        {"close machine other answer", kExtra, 0x20, [](PanelMenuState& p) { p.closeMachineAnswer = 2; },
         std::nullopt},
        {"heater text with its cursor", kExtra, 0x10,
         [](PanelMenuState& p) {
             // Measured values fill the left three columns and set values the right three, so 31
             // and 45 in the same heater land in different halves.
             p.heaterMeasuredTemp[0] = 31;
             p.heaterSetTemp[0] = 45;
         },
         "T  31    0    0  ? 45  OFF  OFF:"},
        {"heater text with a cursor out of range", kExtra, 0x10,
         [](PanelMenuState& p) { p.heaterMenuCursor = 3; }, std::nullopt},

        // Rule B's particular rows.
        {"file error over not connected", 0x400001, 0, nullptr, "   FILE ERROR   FILE TYPE  ERROR"},
        {"cover open while printing", 0x402, 0, nullptr, "      ERROR     FRONT COVER OPEN"},
        {"printing without its menu bit", 0x2, 0, [](PanelMenuState& p) { p.printMenuItem = 1; },
         "      PRINT                     "},
        {"print-time menu without printing is idle", 0x10000000, 0, nullptr, kIdle},
        {"print-time menu vertical steps", 0x10000002, 0, nullptr, "MENU--VERT      ADJUST >+ 0?  :="},
        {"print-time menu negative steps", 0x10000002, 0,
         [](PanelMenuState& p) { p.printMenuVertSteps = -7; }, "MENU--VERT      ADJUST >- 7?  :="},
        {"print-time menu most negative steps", 0x10000002, 0,
         [](PanelMenuState& p) { p.printMenuVertSteps = INT_MIN; }, "MENU--VERT      ADJUST >-2147483"},
        {"print-time menu heaters", 0x10000002, 0,
         [](PanelMenuState& p) {
             // Item 1 turns the print-time menu from the vertical steps to the heater page. The
             // cursor at 2 puts the question mark before the third set temperature, and the middle
             // 0 reads OFF.
             p.printMenuItem = 1;
             p.printMenuCursor = 2;
             Store(p.heaterSetTemp, {25, 0, 70});
         },
         "T   0    0    0    25  OFF ? 70:"},
        {"print-time menu heater cursor out of range", 0x10000002, 0,
         [](PanelMenuState& p) {
             // The lower side of the cursor range; the heater text of rule A tests the upper side
             // with 3.
             p.printMenuItem = 1;
             p.printMenuCursor = -1;
         },
         std::nullopt},
        {"print-time menu other item", 0x10000002, 0, [](PanelMenuState& p) { p.printMenuItem = 2; },
         std::nullopt},
        {"cleaning progress", 0x20000080, 0, [](PanelMenuState& p) { p.cleanProgress = 42; },
         "HEAD CLEANING   WORKING      42%"},
        {"cleaning progress one digit", 0x20000080, 0, [](PanelMenuState& p) { p.cleanProgress = 5; },
         "HEAD CLEANING   WORKING       5%"},
        {"cleaning progress negative", 0x20000080, 0, [](PanelMenuState& p) { p.cleanProgress = -1; },
         std::nullopt},
        {"progress bit without cleaning is idle", 0x20000000, 0, nullptr, kIdle},

        {"third level bit without the second", 0x14000, 0, nullptr, "HORIZONTAL      TEST PRINT B?  :"},
    };
}

std::vector<GoldenCase> TemperatureCases() {
    auto values = [](int cursor) {
        return [cursor](PanelMenuState& p) {
            // Item 4 is TEMPERATURE. On its second level the sub-item serves as the heater cursor,
            // so cursor 3 is one past the last heater and sends nothing.
            p.menuItem = 4;
            p.menuSubItem = cursor;
            // The -3 is expected to read 0, because composing this text first raises negative
            // measurements to zero.
            Store(p.heaterMeasuredTemp, {-3, 40, 100});
            // 24 and 25 stand on the two sides of a limit: 24 reads OFF, while 25 is shown as a
            // number.
            Store(p.heaterSetTemp, {24, 25, 70});
        };
    };
    return {
        {"temperature cursor 0", 0xC000, 0, values(0), "T   0   40  100  ?OFF   25   70:"},
        {"temperature cursor 1", 0xC000, 0, values(1), "T   0   40  100   OFF ? 25   70:"},
        {"temperature cursor 2", 0xC000, 0, values(2), "T   0   40  100   OFF   25 ? 70:"},
        {"temperature cursor 3", 0xC000, 0, values(3), std::nullopt},
        {"temperature three digits widen the text", 0xC000, 0,
         [](PanelMenuState& p) {
             p.menuItem = 4;
             // Columns are three digits wide. The fourth digit of 1000 pushes everything after it
             // one place right, and the closing colon falls off the 32nd place.
             Store(p.heaterMeasuredTemp, {1000, 0, 0});
         },
         "T 1000    0    0  ?OFF  OFF  OFF"},
    };
}

std::vector<GoldenCase> IdleCases() {
    // The expected widths agree with (right - left) * 25.4 / 180, cut towards zero: 7525 gives
    // 1061.86 and shows 1061, and edges 180 and 0 give -25.4 and show -25. With INT_MIN and
    // INT_MAX the difference is 4294967295, which must be worked out in something wider than int
    // to reach 606067607.
    auto idle = [](int ready, int media, int direction, int left, int right) {
        return [=](PanelMenuState& p) {
            p.readyMode = ready;
            p.mediaPresent = media;
            // The case without media passes 1 here and still expects BI-DIR, since that text
            // resets the direction.
            p.panelDirection = direction;
            p.mediaLeftEdge = left;
            p.mediaRightEdge = right;
        };
    };
    return {
        {"idle positions", 0, 0,
         [](PanelMenuState& p) {
             p.panelPosH = 12;
             p.panelPosV = 345;
         },
         "H  12mm  V 345mm    BI-DIR      "},
        {"idle positions unidirectional and negative", 0, 0,
         [](PanelMenuState& p) {
             // 1 means unidirectional. The minus sign of -5 uses one of the three columns, so
             // nothing shifts.
             p.panelDirection = 1;
             p.panelPosV = -5;
         },
         "H   0mm  V  -5mm    UNI-DIR     "},
        {"idle positions wider than their fields", 0, 0,
         [](PanelMenuState& p) {
             // Five digits in a three-wide field move the rest two places right, and two of the
             // trailing blanks are cut.
             p.panelPosH = 12345;
             p.panelPosV = 1;
         },
         "H 12345mm  V   1mm    BI-DIR    "},
        {"ready without media", 0, 0, idle(1, 0, 1, 0, 0), "      READY     NO MEDIA  BI-DIR"},
        {"ready media width", 0, 0, idle(1, 1, 0, 0, 7525), "      READY     W1061mm   BI-DIR"},
        {"ready media width unidirectional", 0, 0, idle(1, 1, 1, 100, 809),
         "      READY     W 100mm  UNI-DIR"},
        {"ready media edges the wrong way round", 0, 0, idle(1, 1, 0, 180, 0),
         "      READY     W -25mm   BI-DIR"},
        {"ready media edges far the wrong way round", 0, 0, idle(1, 1, 0, 7525, 0),
         "      READY     W-1061mm   BI-DI"},
        {"ready media edges at the ends of the range", 0, 0, idle(1, 1, 0, INT_MIN, INT_MAX),
         "      READY     W606067607mm   B"},
        {"ready mode out of range", 0, 0, idle(2, 1, 0, 0, 0), std::nullopt},
        {"media present out of range", 0, 0, idle(1, 2, 0, 0, 0), std::nullopt},
    };
}

// Table M: first, second and third level.
std::vector<GoldenCase> MainMenuCases() {
    auto at = [](int item, int sub = 0, int choice = 0) {
        return [=](PanelMenuState& p) {
            p.menuItem = item;
            p.menuSubItem = sub;
            p.menuChoice = choice;
        };
    };
    // Runs the second setup after the first, so it can add to or override the menu position. Both
    // are captured by value, because the returned closure outlives this call's parameters.
    auto with = [](Setup first, Setup then) {
        return [=](PanelMenuState& p) {
            first(p);
            then(p);
        };
    };
    // Each level keeps the bits of the one above: 0x4000 opens the menu, 0x8000 adds the second
    // level, 0x10000 the third. The special cases also show that 0x14000, without the second-level
    // bit and with menuItem still 0, gives the third-level text.
    const uint32_t l1 = 0x4000, l2 = 0xC000, l3 = 0x1C000;
    std::vector<GoldenCase> cases = {
        {"menu BIDIRECTION", l1, 0, at(1), "MENU          ?=BIDIRECTION     "},
        {"menu CALIBRATION", l1, 0, at(2), "MENU          ?=CALIBRATION     "},
        {"menu HEAD ADJUST", l1, 0, at(3), "MENU          ?=HEAD ADJUST     "},
        {"menu TEMPERATURE", l1, 0, at(4), "MENU          ?=TEMPERATURE     "},
        {"menu FAN SETTING", l1, 0, at(5), "MENU          ?=FAN SETTING     "},
        {"menu PARAM SETTING", l1, 0, at(6), "MENU          ?=PARAM SETTING   "},
        {"menu UV LAMP SETTING", l1, 0, at(7), "MENU          ?=UV LAMP SETTING "},
        {"menu PORT four digits", l1, 0, at(8), "MENU           =PORT        9100"},
        {"menu PORT two digits", l1, 0, with(at(8), [](PanelMenuState& p) { p.panelServerPort = 80; }),
         "MENU           =PORT        80  "},
        {"menu PORT one digit", l1, 0, with(at(8), [](PanelMenuState& p) { p.panelServerPort = 5; }),
         Padded("MENU           =PORT        5  ")},
        // A five-digit port moves left into the blanks, whole on its line.
        {"menu PORT five digits", l1, 0, with(at(8), [](PanelMenuState& p) { p.panelServerPort = 19570; }),
         "MENU           =PORT       19570"},
        {"menu PORT out of range", l1, 0,
         with(at(8), [](PanelMenuState& p) { p.panelServerPort = INT_MIN; }),
         "MENU           =PORT -2147483648"},
        {"menu item out of range", l1, 0, at(9), std::nullopt},
        {"menu item negative", l1, 0, at(-1), std::nullopt},

        {"third level horizontal B", l3, 0, at(3, 0, 0), "HORIZONTAL      TEST PRINT B?  :"},
        {"third level horizontal C", l3, 0, at(3, 0, 1), "HORIZONTAL      TEST PRINT C?  :"},
        {"third level vertical B", l3, 0, at(3, 1, 0), "VERTICAL        TEST PRINT B?  :"},
        {"third level vertical C", l3, 0, at(3, 1, 1), "VERTICAL        TEST PRINT C?  :"},
        {"third level choice out of range", l3, 0, at(3, 0, 2), std::nullopt},
        {"third level sub-item out of range", l3, 0, at(3, 2, 0), std::nullopt},

        {"sheet type open", l2, 0, at(0, 0), "SHEET TYPE      ?OPEN    OPAQUE:"},
        {"sheet type opaque", l2, 0, at(0, 1), "SHEET TYPE       OPEN   ?OPAQUE:"},
        {"sheet type out of range", l2, 0, at(0, 2), std::nullopt},
        {"bidirection 1 test print B", l2, 0, at(1, 0, 0), "BIDIRECTION----1TEST PRINT B? :="},
        {"bidirection 2 test print C", l2, 0, at(1, 3, 1), "BIDIRECTION----2TEST PRINT C? :="},
        {"bidirection 3 test print B", l2, 0, at(1, 6, 0), "BIDIRECTION----3TEST PRINT B? :="},
        {"bidirection H test print C", l2, 0, at(1, 9, 1), "BIDIRECTION----HTEST PRINT C? :="},
        {"bidirection test print choice out of range", l2, 0, at(1, 9, 2), std::nullopt},
        {"bidirection 1 adjust", l2, 0, with(at(1, 1), [](PanelMenuState& p) { p.bidirAdjust[0] = 5; }),
         "BIDIRECTION----1ADJUST >+ 5?   :"},
        {"bidirection 2 adjust negative", l2, 0,
         with(at(1, 4), [](PanelMenuState& p) { p.bidirAdjust[1] = -7; }),
         "BIDIRECTION----2ADJUST >- 7?   :"},
        {"bidirection 3 adjust three digits", l2, 0,
         with(at(1, 7), [](PanelMenuState& p) { p.bidirAdjust[2] = 123; }),
         "BIDIRECTION----3ADJUST >+123?   "},
        {"bidirection H adjust most negative", l2, 0,
         with(at(1, 10), [](PanelMenuState& p) { p.bidirAdjust[3] = INT_MIN; }),
         "BIDIRECTION----HADJUST >-2147483"},
        {"bidirection 1 fine adjust", l2, 0,
         with(at(1, 2), [](PanelMenuState& p) { p.bidirFineAdjust[0] = 3; }),
         "BIDIRECTION----1L-ADJUST >3/8?:="},
        {"bidirection 2 fine adjust", l2, 0,
         with(at(1, 5), [](PanelMenuState& p) { p.bidirFineAdjust[1] = 0; }),
         "BIDIRECTION----2L-ADJUST >0/8?:="},
        {"bidirection 3 fine adjust", l2, 0,
         with(at(1, 8), [](PanelMenuState& p) { p.bidirFineAdjust[2] = 7; }),
         "BIDIRECTION----3L-ADJUST >7/8?:="},
        {"bidirection H fine adjust two digits", l2, 0,
         with(at(1, 11), [](PanelMenuState& p) { p.bidirFineAdjust[3] = 12; }),
         "BIDIRECTION----HL-ADJUST >12/8?:"},
        {"bidirection sub-item out of range", l2, 0, at(1, 12), std::nullopt},
        {"calibration media PP", l2, 0, at(2, 0), "MEDIA           >    PP     ?  ="},
        {"calibration pass 2", l2, 0, at(2, 1), "CALIBRATION     PASSNUM > 2 ?  ="},
        {"calibration pass 4", l2, 0, with(at(2, 1), [](PanelMenuState& p) { p.calibPassIndex = 1; }),
         "CALIBRATION     PASSNUM > 4 ?  ="},
        {"calibration pass 6", l2, 0, with(at(2, 1), [](PanelMenuState& p) { p.calibPassIndex = 2; }),
         "CALIBRATION     PASSNUM > 6 ?  ="},
        {"calibration pass 8", l2, 0, with(at(2, 1), [](PanelMenuState& p) { p.calibPassIndex = 3; }),
         "CALIBRATION     PASSNUM > 8 ?  ="},
        {"calibration pass 12", l2, 0, with(at(2, 1), [](PanelMenuState& p) { p.calibPassIndex = 4; }),
         "CALIBRATION     PASSNUM >12 ?  ="},
        {"calibration pass 16", l2, 0, with(at(2, 1), [](PanelMenuState& p) { p.calibPassIndex = 5; }),
         "CALIBRATION     PASSNUM >16 ?  ="},
        {"calibration pass out of range", l2, 0,
         with(at(2, 1), [](PanelMenuState& p) { p.calibPassIndex = 6; }), std::nullopt},
        {"calibration test print B", l2, 0, at(2, 2, 0), "CALIBRATION     TEST PRINT B? :="},
        {"calibration test print C", l2, 0, at(2, 2, 1), "CALIBRATION     TEST PRINT C? :="},
        {"calibration adjust", l2, 0, with(at(2, 3), [](PanelMenuState& p) { p.calibAdjust = 12; }),
         "CALIBRATION     M-ADJUST >+12?:="},
        {"calibration adjust negative", l2, 0, with(at(2, 3), [](PanelMenuState& p) { p.calibAdjust = -3; }),
         "CALIBRATION     M-ADJUST >- 3?:="},
        {"calibration sub-item out of range", l2, 0, at(2, 4), std::nullopt},
        {"head adjust horizontal", l2, 0, at(3, 0), "HEAD ADJUST     HORIZONTAL    ?="},
        {"head adjust vertical", l2, 0, at(3, 1), "HEAD ADJUST     VERTICAL      ?="},
        {"head adjust out of range", l2, 0, at(3, 2), std::nullopt},
        {"fan high", l2, 0, at(5, 0, 0), "FAN SETTING             >High? :"},
        {"fan middle", l2, 0, at(5, 0, 1), "FAN SETTING           >Middle? :"},
        {"fan low", l2, 0, at(5, 0, 2), "FAN SETTING              >Low? :"},
        {"fan choice out of range", l2, 0, at(5, 0, 3), std::nullopt},
        {"fan close time one digit", l2, 0, with(at(5, 1), [](PanelMenuState& p) { p.fanCloseMinutes = 5; }),
         Padded("FAN SETTING     CLOSE TIME 5Min")},
        {"fan close time two digits", l2, 0,
         with(at(5, 1), [](PanelMenuState& p) { p.fanCloseMinutes = 45; }),
         "FAN SETTING     CLOSE TIME 45Min"},
        {"fan sub-item out of range", l2, 0, at(5, 2), std::nullopt},
        {"param save", l2, 0, at(6, 0), "PARAM SETTING        SaveParam:="},
        {"param load", l2, 0, at(6, 1), "PARAM SETTING        LoadParam:="},
        {"param after a save", l2, 0, at(6, 2), std::nullopt},
        {"menu PORT has no second level", l2, 0, at(8, 0), std::nullopt},
    };
    // Each name is padded to 16 characters, the first half of the display; the state text supplies
    // the other 16.
    const char* lamps[4] = {"UV1 LAMP(R-L)   ", "UV1 LAMP(L-R)   ", "UV2 LAMP(R-L)   ", "UV2 LAMP(L-R)   "};
    for (int row = 0; row < 4; ++row) {
        // 0 reads CLOSE, 1 reads OPEN, and 2 stands for a value outside both, which sends nothing.
        for (int state : {0, 1, 2}) {
            const std::optional<std::string> text =
                state == 2 ? std::nullopt
                           : std::optional<std::string>(std::string(lamps[row]) +
                                                        (state ? "OPEN          ?=" : "CLOSE         ?="));
            // The lamp row is both the sub-item and the index into uvLampState, so the loop has to
            // stay within that array's four entries.
            cases.push_back({"uv lamp row " + std::to_string(row) + " state " + std::to_string(state), l2, 0,
                             with(at(7, row), [=](PanelMenuState& p) { p.uvLampState[row] = state; }), text});
        }
    }
    // Sets only the menu position. Writing a lamp state as the loop does would index past the
    // array with row 4.
    cases.push_back({"uv lamp row out of range", l2, 0, at(7, 4), std::nullopt});
    return cases;
}

// Table D through both menus that show it, and tables Q and C.
std::vector<GoldenCase> QualityAndCleaningCases() {
    // Shared by both menus, so a text that differs between them fails in one of the two.
    const std::string media[6] = {"MEDIA           >    PP     ?  =", "MEDIA           >Photo Paper?  =",
                                  "MEDIA           >Light Paper?  =", "MEDIA           >   Vinyl   ?  =",
                                  "MEDIA           >   Flex    ?  =", "MEDIA           >   Other   ?  ="};
    std::vector<GoldenCase> cases;
    // Runs one step past each end: -1 and 6 expect no text, 0 to 5 the six media.
    for (int m = -1; m <= 6; ++m) {
        // The range test comes first, so media[m] is not evaluated for -1 or 6.
        const std::optional<std::string> text = m >= 0 && m < 6 ? std::optional(media[m]) : std::nullopt;
        // Named by m + 1, which keeps a minus sign out of the name: -1 to 6 become 0 to 7.
        cases.push_back({"quality media " + std::to_string(m + 1), 0x4000000, 0,
                         [m](PanelMenuState& p) {
                             p.qualityItem = 3;
                             p.qualityMedia = m;
                         },
                         text});
        cases.push_back({"calibration media " + std::to_string(m + 1), 0xC000, 0,
                         [m](PanelMenuState& p) {
                             // The sub-item stays at 0, the media page of CALIBRATION; this menu
                             // reads calibMedia where the quality menu reads qualityMedia.
                             p.menuItem = 2;
                             p.calibMedia = m;
                         },
                         text});
    }
    auto quality = [](int item, Setup more = nullptr) {
        return [=](PanelMenuState& p) {
            p.qualityItem = item;
            // Calling an empty std::function throws, and quality(1) passes none, so it is tested
            // first.
            if (more) more(p);
        };
    };
    auto cleaning = [](int item, int toggle) {
        return [=](PanelMenuState& p) {
            p.cleanItem = item;
            p.cleanToggle = toggle;
            // Set in every case built here, whether or not progress is expected. A 17% in the text
            // therefore comes from the state bit and the item, not from the value being non-zero.
            p.cleanProgress = 17;
        };
    };
    // The progress bit replaces the text of item 0, and of item 2 while its toggle is 0. With the
    // toggle at 1, item 2 keeps INKFILL STOP even with the bit set.
    const uint32_t q = 0x4000000, c = 0x8000000, progress = 0x20000000;
    const std::vector<GoldenCase> more = {
        {"quality unidirectional", q, 0, quality(0, [](PanelMenuState& p) { p.panelDirection = 1; }),
         "PRINT QUALITY   UNI_DIRECTION ?="},
        {"quality direction out of range", q, 0, quality(0, [](PanelMenuState& p) { p.panelDirection = 2; }),
         std::nullopt},
        {"quality eclosion none", q, 0, quality(1), "PRINT QUALITY   ECLOSION NONE ?="},
        {"quality eclosion 1", q, 0, quality(1, [](PanelMenuState& p) { p.qualityEclosion = 1; }),
         "PRINT QUALITY   ECLOSION TYPE1?="},
        {"quality eclosion 2", q, 0, quality(1, [](PanelMenuState& p) { p.qualityEclosion = 2; }),
         "PRINT QUALITY   ECLOSION TYPE2?="},
        {"quality eclosion 3", q, 0, quality(1, [](PanelMenuState& p) { p.qualityEclosion = 3; }),
         "PRINT QUALITY   ECLOSION TYPE3?="},
        {"quality eclosion out of range", q, 0, quality(1, [](PanelMenuState& p) { p.qualityEclosion = 4; }),
         std::nullopt},
        {"quality picture space 0", q, 0, quality(2), "PRINT QUALITY   PICSPACE > 0MM?="},
        {"quality picture space 90", q, 0, quality(2, [](PanelMenuState& p) { p.qualityPicSpace = 90; }),
         "PRINT QUALITY   PICSPACE >90MM?="},
        {"quality overwrite 9", q, 0, quality(4, [](PanelMenuState& p) { p.qualityOverwrite = 9; }),
         "PRINT QUALITY   OVERWRITE > 9 ?:"},
        {"quality overwrite two digits", q, 0, quality(4, [](PanelMenuState& p) { p.qualityOverwrite = 10; }),
         "PRINT QUALITY   OVERWRITE > 10 ?"},
        {"quality item out of range", q, 0, quality(5), std::nullopt},

        {"cleaning start", c, 0, cleaning(0, 0), "HEAD CLEANING   START         :="},
        {"cleaning start in progress", c | progress, 0, cleaning(0, 0), "HEAD CLEANING   WORKING      17%"},
        {"cleaning test print B", c, 0, cleaning(1, 0), "HEAD CLEANING   TEST PRINT B? :="},
        {"cleaning test print C", c, 0, cleaning(1, 1), "HEAD CLEANING   TEST PRINT C? :="},
        {"cleaning test print out of range", c, 0, cleaning(1, 2), std::nullopt},
        {"cleaning ink fill stop", c | progress, 0, cleaning(2, 1), "HEAD CLEANING   INKFILL STOP  :="},
        {"cleaning ink fill start", c, 0, cleaning(2, 0), "HEAD CLEANING   INKFILL START :="},
        {"cleaning ink fill in progress", c | progress, 0, cleaning(2, 0),
         "HEAD CLEANING   WORKING      17%"},
        {"cleaning auto passes 1", c, 0, cleaning(3, 0), "AUTO CLEANING   PASSNUM    > 1?:"},
        {"cleaning auto passes 99", c, 0,
         [](PanelMenuState& p) {
             p.cleanItem = 3;
             // Fills both digits of the field; the load value 1 in the case before it is padded
             // with a blank.
             p.autoCleanPasses = 99;
         },
         "AUTO CLEANING   PASSNUM    >99?:"},
        {"cleaning item out of range", c, 0, cleaning(4, 0), std::nullopt},
        {"cleaning menu over the cleaning bit", c | 0x80, 0, cleaning(1, 1),
         "HEAD CLEANING   TEST PRINT C? :="},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

// Names need to be unique only inside one instantiation, so a new case has to be checked against
// its own table alone.
INSTANTIATE_TEST_SUITE_P(Special, PanelTextGolden, testing::ValuesIn(SpecialCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Temperature, PanelTextGolden, testing::ValuesIn(TemperatureCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Idle, PanelTextGolden, testing::ValuesIn(IdleCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(MainMenu, PanelTextGolden, testing::ValuesIn(MainMenuCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(QualityAndCleaning, PanelTextGolden, testing::ValuesIn(QualityAndCleaningCases()),
                         CaseName);

// ---------------------------------------------------------------- the values the composition writes

TEST(PanelTextWrites, NoMediaStoresBidirectional) {
    PanelMenuState panel;
    // With mediaPresent left at its load value, this reaches the READY text for no media, the one
    // that writes the direction.
    panel.readyMode = 1;
    // Starts at 1, so that the 0 found afterwards can only have been written by the composition.
    panel.panelDirection = 1;
    ASSERT_TRUE(ComposePanelTextFor(0, 0, panel).has_value());
    EXPECT_EQ(panel.panelDirection.load(), 0);
}

TEST(PanelTextWrites, NegativeMeasuredTemperaturesAreStoredAsZeroOnlyWhenShown) {
    PanelMenuState panel;
    // Two negatives around a positive show that each heater is handled by itself: 20 must come
    // through unchanged.
    Store(panel.heaterMeasuredTemp, {-3, 20, -1});
    ComposePanelTextFor(0, 0, panel);  // the idle text reads no temperature
    // Has to be read before the heater text is composed, because that call overwrites the -3.
    EXPECT_EQ(panel.heaterMeasuredTemp[0].load(), -3);
    ComposePanelTextFor(0x80000000u, 0x10, panel);
    EXPECT_EQ(panel.heaterMeasuredTemp[0].load(), 0);
    EXPECT_EQ(panel.heaterMeasuredTemp[1].load(), 20);
    EXPECT_EQ(panel.heaterMeasuredTemp[2].load(), 0);
}

// Many table rows lean on these values without setting them: the four-digit port text expects
// 9100, the first auto cleaning text expects 1 pass, and the plain 0x4000 row expects SHEET TYPE,
// item 0. A changed default shows here by name.
TEST(PanelTextWrites, PanelVariablesStartAsAtLoad) {
    PanelMenuState panel;
    EXPECT_EQ(panel.panelServerPort.load(), 9100);
    EXPECT_EQ(panel.autoCleanPasses.load(), 1);
    EXPECT_EQ(panel.menuItem.load(), 0);
}

}  // namespace
