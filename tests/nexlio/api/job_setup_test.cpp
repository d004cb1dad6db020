// The set-up exports: the values they store, the records they write and what reaches the board.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "library_fixture.h"
#include "nexlio/core/board_link.h"

namespace {

using namespace nexlio;
using nexlio_testing::ExpectRefused;
using nexlio_testing::LibraryFixture;

using JobSetupTest = LibraryFixture;

TEST_F(JobSetupTest, ColourCountAndBits) {
    Make();
    EXPECT_EQ(SetPrintColor(0), 1);
    EXPECT_EQ(library_->globals().colorCount.load(), 4);
    EXPECT_EQ(SetPrintColor(8), 1);
    EXPECT_EQ(SetPrintColor(9), 0);
    EXPECT_EQ(library_->globals().colorCount.load(), 9);  // stored all the same; the host rejects the job
    EXPECT_EQ(SetPrintColor(-1), 0);

    EXPECT_EQ(SetColorBits(0), 1);
    EXPECT_EQ(library_->globals().colorBits.load(), 1);
    EXPECT_EQ(Pic().ColorBits(), 1);
    EXPECT_EQ(SetColorBits(2), 1);
    EXPECT_EQ(Pic().ColorBits(), 2);
    // No split or builder takes other widths: refused, and the job keeps its bits.
    EXPECT_EQ(SetColorBits(3), 0);
    EXPECT_EQ(SetColorBits(-1), 0);
    EXPECT_EQ(library_->globals().colorBits.load(), 2);
    EXPECT_EQ(Pic().ColorBits(), 2);
}

TEST_F(JobSetupTest, VsdModeOfHeadType25IsTheMiddleDrop) {
    Make();
    EXPECT_EQ(SetEpsonVsdMode(3), 1);
    EXPECT_EQ(library_->globals().vsdMode.load(), 3);
    param_.SetParamByIndex(K_Printer_type, 25);
    SaveParam();
    EXPECT_EQ(SetEpsonVsdMode(3), 1);
    EXPECT_EQ(library_->globals().vsdMode.load(), 2);
}

TEST_F(JobSetupTest, PageSizePadsTheWidth) {
    Make();
    EXPECT_EQ(SetPageSize(1000, 77), 1);
    EXPECT_EQ(library_->globals().paddedWidth.load(), 1024);
    EXPECT_EQ(library_->globals().pageLines.load(), 77);
    EXPECT_EQ(SetPageSize(1024, 1), 1);
    EXPECT_EQ(library_->globals().paddedWidth.load(), 1024);
    EXPECT_EQ(SetPageSize(1, 1), 1);
    EXPECT_EQ(library_->globals().paddedWidth.load(), 128);
    // A page length not known yet is a line count of 0.
    EXPECT_EQ(SetPageSize(1, 0), 1);
    EXPECT_EQ(library_->globals().pageLines.load(), 0);
}

// Set-up values that cannot print are refused at the call, change nothing and say why in one line on
// standard error.
TEST_F(JobSetupTest, PageSizesThatCannotPrintAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        int width, lines;
        const char* why;
    } cases[] = {
        {"no width and no lines", 0, 0, "page width 0 is not above 0"},
        {"negative width", -5, 3, "page width -5 is not above 0"},
        {"wider than any line store", 0x7FFFFFFF, 3, "is above the widest page"},
        {"negative line count", 1000, -1, "page line count -1 is negative"},
    };
    Make();
    ASSERT_EQ(SetPageSize(200, 9), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused("SetPageSize", c.why, [&] { return SetPageSize(c.width, c.lines); });
        EXPECT_EQ(library_->globals().paddedWidth.load(), 256);
        EXPECT_EQ(library_->globals().pageLines.load(), 9);
    }
}

TEST_F(JobSetupTest, ResolutionsThatCannotPrintAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        int headType, x, y;
        const char* why;
    } cases[] = {
        {"vertical 0", 23, 360, 0, "both resolutions must be above 0"},
        {"vertical negative", 23, 360, -360, "both resolutions must be above 0"},
        {"horizontal 0", 23, 0, 360, "both resolutions must be above 0"},
        {"horizontal negative", 0, -720, 720, "both resolutions must be above 0"},
        {"vertical 100 on base 180", 23, 360, 100, "below the head type's dpi base of 180"},
        {"vertical 179 on base 180", 0, 180, 179, "below the head type's dpi base of 180"},
        {"vertical 180 on base 360", 22, 720, 180, "below the head type's dpi base of 360"},
        {"vertical 63 on base 64", 6, 360, 63, "below the head type's dpi base of 64"},
        {"no column pitch for 540", 0, 540, 540, "the carriage places columns at xDpi / 180 of 1, 2, 4, 8"},
        {"16 positions on type 23", 23, 2880, 720, "no line split for the 16 carriage positions"},
    };
    Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        param_.SetParamByIndex(K_Printer_type, c.headType);
        SaveParam();
        ASSERT_EQ(SetPrintDpi(360, 720), 1);
        const int divisor = library_->globals().dpiDivisor.load();
        board_.ClearRecord();
        ExpectRefused("SetPrintDpi", c.why, [&] { return SetPrintDpi(c.x, c.y); });
        // The job keeps the resolution it had; nothing reached the board.
        EXPECT_EQ(library_->globals().xDpi.load(), 360);
        EXPECT_EQ(library_->globals().yDpi.load(), 720);
        EXPECT_EQ(library_->globals().dpiDivisor.load(), divisor);
        EXPECT_EQ(Pic().DpiDivisor(), divisor);
        EXPECT_TRUE(board_.Requests().empty());
    }
    // The lowest vertical resolution of each base still prints: its divisor is 1.
    for (auto [headType, y] : {std::pair{23, 180}, std::pair{22, 360}, std::pair{6, 64}}) {
        param_.SetParamByIndex(K_Printer_type, headType);
        SaveParam();
        EXPECT_EQ(SetPrintDpi(360, y), 1) << headType;
        EXPECT_EQ(Pic().DpiDivisor(), 1) << headType;
    }
}

TEST_F(JobSetupTest, EveryRefusalOfTheJobExportsSaysWhy) {
    Make();
    struct Case {
        const char* exportName;
        const char* why;
        std::function<int()> call;
    } cases[] = {
        {"SetPrintColor", "colour count 9 is outside 1 to 8", [] { return SetPrintColor(9); }},
        {"SetColorBits", "bits per pixel 3", [] { return SetColorBits(3); }},
        {"BeginPrint", "no page width was set",
         [] { return BeginPrint(0, 0, 0, 0, 100, 100, 100, 100, 100, 100, 0, 0); }},
        {"SendALine", "no job takes lines", [] { return SendALine(nullptr, 0, 0); }},
        {"PausePrint", "no job is printing", [] { return PausePrint(); }},
        {"ResumePrint", "no job is printing", [] { return ResumePrint(); }},
        {"CancelPrint", "no job is printing", [] { return CancelPrint(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exportName);
        ExpectRefused(c.exportName, c.why, c.call);
    }
    // A call that is not refused says nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(SetPrintColor(1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(JobSetupTest, PageSizeFailsWhenTheBoardIsLost) {
    Make();
    ASSERT_EQ(SetPageSize(1000, 1), 1);  // the board has been seen
    board_.Unplug();
    EXPECT_EQ(SetPageSize(2000, 1), 0);
    EXPECT_EQ(library_->globals().paddedWidth.load(), 1024);
}

TEST_F(JobSetupTest, FourthSpotColourWritesTheUvMode) {
    Make();
    struct Case {
        int settings[4];
        int uvMode;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0},
        {{0x52, 0x01, 0, 0}, 1},  // mode 1 wins over mode 2; the value bits above are
                                  // not a mode
        {{0, 0, 0x06, 0}, 2},
        {{0x03, 0x03, 0, 0x07}, 0},
        {{0, 0, 0, 0x11}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetSpotColor1Setting(c.settings[0]), 1);
        EXPECT_EQ(SetSpotColor2Setting(c.settings[1]), 1);
        EXPECT_EQ(SetSpotColor3Setting(c.settings[2]), 1);
        EXPECT_EQ(SetSpotColor4Setting(c.settings[3]), 1);
        EXPECT_EQ(FileParam().GetParamByIndex(K_8color_printer_uv_mode), c.uvMode) << c.settings[0];
    }
}

constexpr int kNone = -1;

// What reaches the board and the engine, for head type, resolution, drop-size mode and the 360 key.
TEST_F(JobSetupTest, PrintDpiSendsTheModesAndSetsTheResolution) {
    struct Case {
        int headType, x, y, vsd, mode360;
        int result;
        int printMode;  // kNone: not sent
        int passBits;   // the pass-mode bits of the register; kNone: not sent
        int code;       // the engine's resolution code
        int multiplier;
    };
    const Case cases[] = {
        {23, 180, 180, 1, 0, 1, 1, 0, 0, 1},
        {23, 240, 180, 1, 0, 1, 1, 1, 3, 1},
        {23, 360, 720, 2, 0, 1, 2, 0, 1, 2},
        {23, 720, 720, 3, 0, 1, 3, 0, 2, 4},
        {22, 720, 360, 1, 0, 1, kNone, 0, 2, 4},
        {22, 720, 720, 1, 1, 1, 1, 2, 2, 2},
        // No mode for 400 dpi: the pass mode 2 of the job before stays, and with it one position.
        {22, 400, 720, 1, 1, 1, kNone, kNone, 1, 1},
        {27, 1440, 600, 2, 0, 1, 2, 0, 4, 8},
        {26, 720, 720, 1, 1, 1, 1, 0, 2, 4},
        {0, 720, 720, 1, 0, 1, kNone, kNone, 2, 1},
        {13, 1440, 720, 1, 0, 1, kNone, kNone, 4, 8},
        // Refused: nothing is sent, and the engine drops the code of the job that will not print.
        {23, 2880, 720, 1, 0, 0, kNone, kNone, 0, 8},
        {0, 540, 540, 1, 0, 0, kNone, kNone, 0, 8},
        {23, 120, 120, 1, 0, 0, kNone, kNone, 0, 8},
    };
    Make();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.headType << ", " << c.x << " x " << c.y << ", vsd "
                                        << c.vsd << ", 360 key " << c.mode360);
        param_.SetParamByIndex(K_Printer_type, c.headType);
        param_.SetParamByIndex(K_printer_print_mode_360, c.mode360);
        SaveParam();
        ASSERT_EQ(SetEpsonVsdMode(c.vsd), 1);
        board_.ClearRecord();
        EXPECT_EQ(SetPrintDpi(c.x, c.y), c.result);
        const size_t writes = board_.WritesTo(BoardRegPrintMode).size();
        EXPECT_EQ(writes, static_cast<size_t>((c.printMode != kNone) + (c.passBits != kNone)));
        const auto reg = board_.RegisterBytes(BoardRegPrintMode);
        ASSERT_FALSE(reg.empty());
        if (c.printMode != kNone) {
            EXPECT_EQ(reg[0] & 0x1C, 1 << (c.printMode + 1));
        }
        if (c.passBits != kNone) {
            EXPECT_EQ(reg[0] & 0x03, c.passBits);
        }
        EXPECT_EQ(Pic().ResolutionCode(), c.code);
        EXPECT_EQ(Pic().HorizontalMultiplier(), c.multiplier);
        if (c.result) {
            // The line splits into one plane per carriage position of the passes.
            EXPECT_EQ(library_->globals().planeFactor.load(), c.multiplier);
            EXPECT_EQ(library_->globals().resolutionCode.load(), c.code);
            EXPECT_EQ(library_->globals().xDpi.load(), c.x);
            EXPECT_FLOAT_EQ(Pic().FeedScaleFactor(), c.x / 180.0f);
        }
    }
}

TEST_F(JobSetupTest, PrintDpiClearsTheSpotColoursAndSetsThePlanes) {
    Make();
    ASSERT_EQ(SetSpotColor2Setting(1), 1);
    ASSERT_EQ(SetPrintDpi(720, 720), 1);
    EXPECT_EQ(library_->globals().spotColor[1].load(), 0);
    EXPECT_EQ(library_->globals().planeFactor.load(), 4);
    EXPECT_EQ(library_->globals().dpiDivisor.load(), 4);  // type 23: base 180
    EXPECT_EQ(Pic().DpiDivisor(), 4);
    // A refused resolution leaves the job as it was.
    ASSERT_EQ(SetSpotColor2Setting(2), 1);
    EXPECT_EQ(SetPrintDpi(2880, 360), 0);
    EXPECT_EQ(library_->globals().spotColor[1].load(), 2);
    EXPECT_EQ(library_->globals().planeFactor.load(), 4);
    EXPECT_EQ(library_->globals().xDpi.load(), 720);
    EXPECT_EQ(Pic().DpiDivisor(), 4);
}

}  // namespace
