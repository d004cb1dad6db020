// Which ink channels a job prints: the channel-enable mask (0 keeps every channel; one that keeps none of
// the job's channels refuses the job) and jobs of fewer than four colours through both line paths, on
// the simulated board's pass bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "nexlio/api/job_control.h"

namespace {

using namespace nexlio;
using nexlio_testing::LibraryFixture;

constexpr int kRowBytes = 128;  // 1024 pixels

class InkChannelsTest : public LibraryFixture {
  protected:
    // A fresh library, connected, on a board with an empty record that keeps every pass's bytes.
    void MakeReady() {
        Make();
        library_->ClearPanelFlags(FlagNotConnected);
        board_.SetPassBytesKept(1000);
        board_.ClearRecord();
    }

    void SetUp(int colors) {
        ASSERT_EQ(SetEpsonVsdMode(1), 1);
        ASSERT_EQ(SetPrintColor(colors), 1);
        ASSERT_EQ(SetColorBits(1), 1);
        ASSERT_EQ(SetPrintDpi(360, 360), 1);
        ASSERT_EQ(SetPageSize(kRowBytes * 8, 100), 1);
    }

    static int BeginStream() { return BeginPrint_TAVRIS(0, 0, 0, 0, 100, 100, 100, 100, 100, 100, 0, 0); }
    static int BeginPlain() { return BeginPrint(0, 0, 0, 0, 100, 100, 100, 100, 100, 100, 0, 0); }

    // The checksums of the passes' transfers.
    std::vector<uint32_t> PassChecksums() const {
        std::vector<uint32_t> out;
        for (const auto& t : board_.PassTransfers())
            if (t.beginSeq != 0) out.push_back(t.checksum);
        return out;
    }

    // The OR of every 32-bit little-endian word of the passes.
    uint32_t InkedBits() const {
        uint32_t bits = 0;
        for (const auto& t : board_.PassTransfers()) {
            for (size_t i = 0; i + 4 <= t.bytes.size(); i += 4) {
                uint32_t word = 0;
                std::memcpy(&word, t.bytes.data() + i, 4);
                bits |= word;
            }
        }
        return bits;
    }
};

// A picture line: `rowBytes` bytes of ink that change from line to line.
std::vector<uint8_t> PictureRow(int line, int rowBytes = kRowBytes) {
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (size_t j = 0; j < row.size(); ++j) row[j] = static_cast<uint8_t>(line * 37 + j * 11) | 0x11;
    return row;
}

// Type 23 packs plane p of a pass at bits 23 - p and 7 - p of each word; the plain line export puts
// channel row i of a line into plane 7 - i, so output row 0 prints at bits 16 and 0.
constexpr uint32_t kOutputRow0Bits = 0x00010001;

TEST_F(InkChannelsTest, MaskOfZeroPrintsEveryChannelAsAllSetDoes) {
    std::vector<std::vector<uint32_t>> checksums;
    for (int mask : {0, 255}) {
        SCOPED_TRACE(testing::Message() << "color_select_kcmylclm " << mask);
        param_.SetParamByIndex(K_color_select_kcmylclm, mask);
        MakeReady();
        SetUp(4);
        ASSERT_EQ(BeginPlain(), 1);
        for (int i = 0; i < 60; ++i) {
            std::vector<uint8_t> line;
            for (int row = 0; row < 8; ++row) {
                const auto bytes = PictureRow(i + row);
                line.insert(line.end(), bytes.begin(), bytes.end());
            }
            ASSERT_EQ(SendALine(line.data(), static_cast<int>(line.size()), 0), 1);
        }
        ASSERT_EQ(EndPrint(0, 0), 1);
        EXPECT_EQ(InkedBits(), 0x00FF00FFu);  // all eight planes
        checksums.push_back(PassChecksums());
        EXPECT_FALSE(checksums.back().empty());
    }
    EXPECT_EQ(checksums[0], checksums[1]);
}

// A mask that keeps none of the job's channels would print blank passes while every line succeeds: both
// begins refuse it, say why, move nothing, and the next job with a usable mask prints.
TEST_F(InkChannelsTest, MaskKeepingNoneOfTheJobsChannelsIsRefused) {
    param_.SetParamByIndex(K_Keziji_if_Release_Paper_Print, 1);  // the stream begin's calibration run
    struct Case {
        const char* name;
        int colors, mask;
    } cases[] = {
        {"four colours, spot channels only", 4, 0xF0},
        {"one colour, cyan only", 1, 0x02},
        {"bits above the eight channels", 2, 0x300},
    };
    for (const Case& c : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (stream ? ", host stream" : ", plain"));
            param_.SetParamByIndex(K_color_select_kcmylclm, c.mask);
            MakeReady();
            SetUp(c.colors);
            board_.ClearRecord();
            testing::internal::CaptureStderr();
            const int begun = stream ? BeginStream() : BeginPlain();
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(begun, 0);
            const std::string name = stream ? "BeginPrint_TAVRIS" : "BeginPrint";
            EXPECT_EQ(said.rfind("nexlio: " + name + " refused: ", 0), 0u) << said;
            EXPECT_NE(said.find("color_select_kcmylclm"), std::string::npos) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_EQ(GetCurrentFlag(), 0);
            EXPECT_TRUE(board_.Moves().empty());
        }
    }
    // The same machine with the job's own channel enabled prints.
    param_.SetParamByIndex(K_color_select_kcmylclm, 0x01);
    param_.SetParamByIndex(K_Keziji_if_Release_Paper_Print, 0);
    MakeReady();
    SetUp(1);
    ASSERT_EQ(BeginStream(), 1);
    for (int i = 0; i < 60; ++i) {
        auto row = PictureRow(i);
        ASSERT_EQ(SendALine_TAVRIS(row.data(), kRowBytes, 0), 1);
    }
    ASSERT_EQ(EndPrint_TAVRIS(0, 0), 1);
    EXPECT_EQ(InkedBits(), kOutputRow0Bits);
}

// A one-colour job through the host stream prints its black on output channel 0 under ink modes 0 and 1,
// and its passes are those of the same picture sent through the plain line export with the ink in row 0,
// delayed as the host stream delays that row.
TEST_F(InkChannelsTest, OneColourJobPrintsItsBlackOnOutputChannel0ThroughEitherPath) {
    constexpr int kLines = 90;
    // Type 23 at 360 dpi: output rows 0, 2, 4 and 6 lie 360 / 180 = 2 rows behind the others.
    constexpr int kRow0Delay = 2;
    for (int inkMode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "ink_mode_select " << inkMode);
        param_.SetParamByIndex(K_ink_mode_select, inkMode);
        MakeReady();
        SetUp(1);
        ASSERT_EQ(BeginStream(), 1);
        ASSERT_EQ(library_->jobControl().Stream().RingSlots(), kRow0Delay + 1);
        for (int i = 0; i < kLines; ++i) {
            auto row = PictureRow(i);
            ASSERT_EQ(SendALine_TAVRIS(row.data(), kRowBytes, 0), 1) << "line " << i;
        }
        ASSERT_EQ(EndPrint_TAVRIS(0, 0), 1);
        EXPECT_EQ(InkedBits(), kOutputRow0Bits);
        const auto streamed = PassChecksums();
        ASSERT_FALSE(streamed.empty());

        MakeReady();
        SetUp(1);
        ASSERT_EQ(BeginPlain(), 1);
        for (int i = 0; i < kLines + kRow0Delay; ++i) {
            std::vector<uint8_t> line(8 * kRowBytes, 0);
            if (i >= kRow0Delay) {
                const auto row = PictureRow(i - kRow0Delay);
                std::copy(row.begin(), row.end(), line.begin());
            }
            ASSERT_EQ(SendALine(line.data(), static_cast<int>(line.size()), 0), 1) << "line " << i;
        }
        ASSERT_EQ(EndPrint(0, 0), 1);
        EXPECT_EQ(PassChecksums(), streamed);
    }
}

// A line of the plain export whose ink lies in an output row that the heads never get is refused, and
// the job it belongs to does not end as printed: head type 0 with one group sends output rows 2 to 7, so
// a line inking row 1 lost that ink while both calls reported success. Lines inking rows 2 to 7 print.
TEST_F(InkChannelsTest, PlainLineWithInkForARowNoHeadGetsIsRefused) {
    param_.SetParamByIndex(K_Printer_type, 0);
    board_.SetCarriageEncoder(1.0);  // four pulses a carriage unit, as head type 0 reads them
    MakeReady();
    SetUp(8);
    ASSERT_EQ(BeginPlain(), 1);
    auto lineWithInk = [](std::initializer_list<int> rows, int seed) {
        std::vector<uint8_t> line(8 * kRowBytes, 0);
        for (int r : rows) {
            const auto row = PictureRow(seed + r);
            std::copy(row.begin(), row.end(), line.begin() + r * kRowBytes);
        }
        return line;
    };
    for (int i = 0; i < 20; ++i) {
        auto line = lineWithInk({2, 5, 7}, i);
        ASSERT_EQ(SendALine(line.data(), static_cast<int>(line.size()), 0), 1) << "line " << i;
    }
    auto line = lineWithInk({1, 5}, 20);
    nexlio_testing::ExpectRefused("SendALine",
                                  "the line has ink for output row 1, which head type 0 with group_heads_open 1 "
                                  "never prints (it sends output rows 2, 3, 4, 5, 6 and 7 only)\n",
                                  [&] { return SendALine(line.data(), static_cast<int>(line.size()), 0); });
    nexlio_testing::ExpectRefused(
        "EndPrint", "a line of the job had ink for output rows that its heads never print\n",
        [] { return EndPrint(0, 0); });
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_NE(InkedBits(), 0u);  // the lines before it printed

    // The next job, inking the rows the heads get, prints and ends as printed.
    MakeReady();
    SetUp(8);
    ASSERT_EQ(BeginPlain(), 1);
    for (int i = 0; i < 20; ++i) {
        auto ok = lineWithInk({2, 3, 4, 5, 6, 7}, i);
        ASSERT_EQ(SendALine(ok.data(), static_cast<int>(ok.size()), 0), 1) << "line " << i;
    }
    EXPECT_EQ(EndPrint(0, 0), 1);
}

// A head type that has no columns for the job's groups or pixel depth is refused at the begin with the
// reason; nothing moves. Codes 15 and 16 name no head; type 27 has no packer; type 26 packs two-bit
// pixels only; type 24's packer lays out its two staggered pairs on four groups only; the heads that fire
// one bit a nozzle printed each bit of a two-bit line as a pixel, the picture twice as wide.
TEST_F(InkChannelsTest, HeadTypeWithoutColumnsForTheJobIsRefusedNamingWhy) {
    struct Case {
        int type, groups, bits;
        std::string why;
    } cases[] = {
        {15, 1, 1, "Printer_type 15 names no head (no nozzle rows, pass builder or packer)"},
        {16, 1, 1, "Printer_type 16 names no head (no nozzle rows, pass builder or packer)"},
        {27, 3, 1, "head type 27 has no packer: every column would be blank"},
        {26, 1, 1, "head type 26 packs group_heads_open 1 at 2 bits per pixel only, and the job has "
                   "group_heads_open 1 at 1 bit per pixel"},
        {24, 3, 1, "head type 24 packs group_heads_open 15 at 1 or 2 bits per pixel only, and the job has "
                   "group_heads_open 3 at 1 bit per pixel"},
        {0, 1, 2, "head type 0 prints one bit a nozzle, and the job has 2 bits per pixel (SetColorBits 1 "
                  "prints on it)"},
        {13, 3, 2, "head type 13 prints one bit a nozzle, and the job has 2 bits per pixel (SetColorBits 1 "
                   "prints on it)"},
        {3, 5, 1, "head type 3 packs group_heads_open 1 or 3 at 1 bit per pixel only, and the job has "
                  "group_heads_open 5 at 1 bit per pixel"},
    };
    for (const Case& c : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << (stream ? ", host stream" : ", plain"));
            param_.SetParamByIndex(K_Printer_type, c.type);
            param_.SetParamByIndex(K_group_heads_open, c.groups);
            MakeReady();
            ASSERT_EQ(SetEpsonVsdMode(1), 1);
            ASSERT_EQ(SetPrintColor(4), 1);
            ASSERT_EQ(SetColorBits(c.bits), 1);
            ASSERT_EQ(SetPrintDpi(360, 360), 1);
            ASSERT_EQ(SetPageSize(kRowBytes * 8, 100), 1);
            board_.ClearRecord();
            nexlio_testing::ExpectRefused(stream ? "BeginPrint_TAVRIS" : "BeginPrint",
                                          "the heads cannot be sent this job's columns: " + c.why + "\n",
                                          [&] { return stream ? BeginStream() : BeginPlain(); });
            EXPECT_EQ(GetCurrentFlag(), 0);
            EXPECT_TRUE(board_.Moves().empty());
        }
    }
}

}  // namespace
