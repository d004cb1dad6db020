// Every head type with one, two and four head groups open, set in "config.ini" by hand as an engineer
// does, and the same four-colour job through the exports: a job the heads can print prints its ink in
// every pass it sends; one they cannot is refused at its begin, with its reason on standard error, and
// sends nothing. No job is reported printed while every pass it sent was blank.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "nexlio/api/nexlio.h"
#include "tests/support/simulated_host.h"

namespace {

std::string Home() {
    return getenv("NEXLIO_HOST_TEST_HOME");
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> TraceLines() {
    std::istringstream in(ReadText(Home() + "/trace.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// CRC-32 (the trace's) of `n` zero bytes: the checksum of a blank pass of that size.
uint32_t BlankCrc(uint64_t n) {
    static std::map<uint64_t, uint32_t> known;
    if (auto it = known.find(n); it != known.end()) return it->second;
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (uint64_t i = 0; i < n; ++i) crc = table[crc & 0xFF] ^ (crc >> 8);
    return known[n] = crc ^ 0xFFFFFFFFu;
}

struct Pass {
    uint64_t bytes = 0;
    uint32_t crc = 0;
};

// The passes of the trace from line `from` on ("pass bytes N buffers B crc32 X").
std::vector<Pass> PassesFrom(size_t from) {
    std::vector<Pass> passes;
    const auto lines = TraceLines();
    for (size_t n = from; n < lines.size(); ++n) {
        std::istringstream words(lines[n]);
        std::string pass, bytes, buffers, crc;
        Pass p;
        int count = 0;
        if (!(words >> pass >> bytes) || pass != "pass" || bytes != "bytes") continue;
        words >> p.bytes >> buffers >> count >> crc >> std::hex >> p.crc;
        passes.push_back(p);
    }
    return passes;
}

// The job: 720 x 720 dpi, 720 pixels wide, 200 lines of four colour rows; row r of line y holds a run
// of 64 pixels of ink from pixel (y + 97 r) mod 720 on, wrapping at the page's edge.
constexpr int kWidth = 720;
constexpr int kLines = 200;
constexpr int kRowBytes = kWidth / 8;

std::vector<unsigned char> JobLine(int y) {
    std::vector<unsigned char> line(4 * kRowBytes, 0);
    for (int row = 0; row < 4; ++row) {
        const int start = (y + 97 * row) % kWidth;
        for (int p = start; p < start + 64; ++p) {
            const int x = p % kWidth;
            line[row * kRowBytes + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
    }
    return line;
}

class EveryHeadTypeTest : public testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        for (int poll = 0; poll < 100 && AdjustUsbDeviceIn() != 1; ++poll) PumpLibraryTimers();
        ASSERT_EQ(AdjustUsbDeviceIn(), 1);
        ASSERT_EQ(GetCurrentFlag(), 0);
        original_ = ReadText(Config());
    }
    // The other tests of the program print with the machine's own settings.
    void TearDown() override { std::ofstream(Config(), std::ios::binary | std::ios::trunc) << original_; }

    static std::string Config() { return Home() + "/config.ini"; }

    // "config.ini" as it stands, with the two keys changed in place, the way a person edits it.
    void SetHeads(int type, int groups) {
        std::istringstream in(ReadText(Config()));
        std::string text;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Printer_type ", 0) == 0) line = "Printer_type = " + std::to_string(type);
            if (line.rfind("group_heads_open ", 0) == 0)
                line = "group_heads_open = " + std::to_string(groups);
            text += line + "\n";
        }
        std::ofstream(Config(), std::ios::binary | std::ios::trunc) << text;
    }

    std::string original_;
};

// Each head type with the group setting of the test: printed with ink in every pass, or refused at its
// begin with one line of reason and nothing sent.
TEST_P(EveryHeadTypeTest, JobPrintsItsInkOrIsRefusedAtItsBegin) {
    const int groups = GetParam();
    for (int type = 0; type <= 27; ++type) {
        SCOPED_TRACE("Printer_type " + std::to_string(type) + ", group_heads_open " + std::to_string(groups));
        SetHeads(type, groups);
        const size_t from = TraceLines().size();
        ASSERT_EQ(SetEpsonVsdMode(1), 1);
        ASSERT_EQ(SetPrintColor(4), 1);
        ASSERT_EQ(SetColorBits(1), 1);
        ASSERT_EQ(SetPrintDpi(720, 720), 1);
        ASSERT_EQ(SetPageSize(kWidth, kLines), 1);
        for (auto set :
             {SetSpotColor1Setting, SetSpotColor2Setting, SetSpotColor3Setting, SetSpotColor4Setting})
            ASSERT_EQ(set(0), 1);
        testing::internal::CaptureStderr();
        const int begun = BeginPrint_TAVRIS(0, 0, 0, 100, 100, 100, 100, 100, 100, 100, 0, 0);
        const std::string said = testing::internal::GetCapturedStderr();
        if (begun != 1) {
            EXPECT_EQ(begun, 0);
            EXPECT_EQ(said.rfind("nexlio: BeginPrint_TAVRIS refused: ", 0), 0u) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_TRUE(PassesFrom(from).empty());
            EXPECT_EQ(GetCurrentFlag(), 0);
            continue;
        }
        EXPECT_EQ(said, "");
        for (int y = 0; y < kLines; ++y) {
            auto line = JobLine(y);
            ASSERT_EQ(SendALine_TAVRIS(line.data(), static_cast<int>(line.size()), 100), 1) << "line " << y;
        }
        ASSERT_EQ(EndPrint_TAVRIS(0, 0), 1);
        const auto passes = PassesFrom(from);
        ASSERT_FALSE(passes.empty());
        for (size_t i = 0; i < passes.size(); ++i)
            EXPECT_NE(passes[i].crc, BlankCrc(passes[i].bytes)) << "pass " << i << " is blank";
        EXPECT_EQ(GetCurrentFlag(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, EveryHeadTypeTest, testing::Values(1, 3, 15),
                         [](const testing::TestParamInfo<int>& info) {
                             return "GroupHeadsOpen" + std::to_string(info.param);
                         });

// The heads that do not get every one of the job's four colour rows say which would not print: the
// general packer sends output rows 4 to 7 only for types 0 and 1 with four groups and for type 3 with two,
// rows 2 to 7 for type 0 with one group, and type 22 rows 2 to 5. The last two printed blank passes for
// the black and cyan rows and reported the job printed.
TEST_F(EveryHeadTypeTest, HeadsWithoutTheJobsRowsRefuseItNamingThem) {
    struct Case {
        int type;
        int groups;
        const char* sent;
        const char* lost;
    };
    for (const Case c : {Case{0, 15, "4, 5, 6 and 7", "0, 1, 2 and 3"}, Case{1, 15, "4, 5, 6 and 7", "0, 1, 2 and 3"},
                         Case{3, 3, "4, 5, 6 and 7", "0, 1, 2 and 3"}, Case{0, 1, "2, 3, 4, 5, 6 and 7", "0 and 1"},
                         Case{22, 3, "2, 3, 4 and 5", "0 and 1"}}) {
        SetHeads(c.type, c.groups);
        const size_t from = TraceLines().size();
        ASSERT_EQ(SetPrintColor(4), 1);
        ASSERT_EQ(SetColorBits(1), 1);
        ASSERT_EQ(SetPrintDpi(720, 720), 1);
        ASSERT_EQ(SetPageSize(kWidth, kLines), 1);
        testing::internal::CaptureStderr();
        const int begun = BeginPrint_TAVRIS(0, 0, 0, 100, 100, 100, 100, 100, 100, 100, 0, 0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(begun, 0);
        if (begun) EndPrint_TAVRIS(1, 1);
        EXPECT_EQ(said, "nexlio: BeginPrint_TAVRIS refused: the heads would not get all of the job's ink: head type " +
                            std::to_string(c.type) + " with group_heads_open " + std::to_string(c.groups) +
                            " sends output rows " + c.sent + " only, so the job's output rows " + c.lost +
                            " would not print\n");
        EXPECT_TRUE(PassesFrom(from).empty());
        EXPECT_EQ(GetCurrentFlag(), 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return testing_support::RunOnSimulatedBoard(argc, argv, "NEXLIO_HOST_TEST_HOME", "nexlio-head-types");
}
