// The whole-file test prints: a raster file (TestPrint) or any print file (TestPrintRtl) printed from
// disk in one call on the caller's thread, with a window, reversed lines, copies side by side, ink
// percentages and continuation of an interrupted print through "PrintFile.ini".
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace nexlio {

struct TestPrintArgs {
    const char* path = nullptr;
    int passCount = 0;  // above 0: stored as pass_num
    int reserved = 0;
    int window = 0;
    int reverse = 0;  // with the window (TestPrint only)
    int rightAlign = 0;
    int xStart = 0;  // bytes of a colour row
    int startLine = 0;
    int xEnd = 0;     // 0: the row length
    int endLine = 0;  // 0: the line count
    std::array<int, 6> percent{};
    int resume = 0;
    int copies = 1;
    int spacing = 0;  // mm

    // The fourteen values the record keeps for a continuation, in its order.
    std::array<int32_t, 14> ResumeValues() const;
};

// The job value that a test print keeps as the record's value 2 and compares on a continuation.
inline constexpr int kTestPrintRecordValue3 = 10;

// The derived layout of a test print's sent lines.
struct TestPrintLayout {
    int64_t gapPixels = 0;  // G
    int64_t gapBytes = 0;   // g
    int64_t span = 0;       // w: bytes taken from each colour row
    int64_t block = 0;      // o: bytes of each colour block of a sent line
    int64_t pageWidth = 0;  // W for SetPageSize
    int64_t pageLines = 0;  // N for SetPageSize
};

// Gap pixels for `spacing` mm at `xDpi`: c = trunc(spacing / 25.4 x xDpi), then c + c mod 8.
int64_t TestPrintGapPixels(int spacing, uint32_t xDpi);

// The dpi base of the vertical divisor by head type.
int TestPrintDpiBase(int printerType, bool rtl);

// Ends the wait for a missing continuation part of the running test print, as a cancel would.
void StopTestPrint();

int RunTestPrint(const TestPrintArgs& args, bool rtl);

}  // namespace nexlio
