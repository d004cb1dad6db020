// A picture written as an ESC/P stream, sent to the job server over loopback in random pieces, prints on
// the simulated board through libnexlio exactly as the same picture sent through the host-stream exports
// directly: the board's trace shows the same passes, byte for byte (their CRCs).
//
// The library reads its environment when it is loaded, before main: so main starts this program again
// with a fresh data folder, the simulated board, a fast clock and a trace file.
#include <gtest/gtest.h>

#include <future>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "nexlio/api/nexlio.h"
#include "tests/support/simulated_host.h"
#include "zelvane/nexlio_calls/job_error.h"
#include "zelvane/support/escp_stream.h"

namespace {

using end_to_end::kHomeVariable;
constexpr int kWidth = 512;
constexpr int kRowBytes = kWidth / 8;
constexpr int kPageLines = 400;
constexpr int kInkedLines = 150;
// The ESC i colour code of each of the first four line slots.
constexpr int kSlotColour[4] = {0x00, 0x02, 0x01, 0x04};

std::vector<uint8_t> SlotRow(int line, int slot) {
    std::vector<uint8_t> row(kRowBytes, 0);
    if (line >= kInkedLines || (line / 10) % 3 == 1) return row;
    for (int i = 0; i < kRowBytes; ++i) row[i] = static_cast<uint8_t>((line * 7 + i * 13 + slot * 29) | 0x81);
    // Runs, so that run-length rows shorten.
    std::fill(row.begin() + line % 40, row.begin() + line % 40 + 12, static_cast<uint8_t>(slot + 1));
    return row;
}

std::vector<uint8_t> PictureAsEscp(int colourMode = 2) {
    testing_support::EscpStream s;
    s.Bytes(std::vector<uint8_t>(16384, 0x11)).Reset().EnterRemote().Remote("JS", {0, 0, 0}).LeaveRemote();
    s.Unit(1, 1, 1, 360)
        .Resolution(360, 1, 1)
        .PageFormat(kWidth, kPageLines)
        .DotSize(0)
        .ColourMode(colourMode);
    for (int line = 0; line < kInkedLines; ++line) {
        for (int slot = 0; slot < (colourMode == 1 ? 1 : 4); ++slot) {
            const auto row = SlotRow(line, slot);
            if (std::all_of(row.begin(), row.end(), [](uint8_t b) { return b == 0; })) continue;
            s.Row(kSlotColour[slot], row, (line + slot) % 2 == 0).CarriageReturn();
        }
        s.AdvanceBy(1);
    }
    return s.FormFeed().data();
}

// The same picture through the host-stream exports.
void PrintDirectly() {
    ASSERT_TRUE(end_to_end::ConnectOnce());
    ASSERT_EQ(SetEpsonVsdMode(1), 1);
    ASSERT_EQ(SetPrintColor(8), 1);
    ASSERT_EQ(SetColorBits(0), 1);
    ASSERT_EQ(SetPrintDpi(360, 360), 1);
    ASSERT_EQ(SetPageSize(kWidth, kPageLines), 1);
    for (auto set : {SetSpotColor1Setting, SetSpotColor2Setting, SetSpotColor3Setting, SetSpotColor4Setting})
        ASSERT_EQ(set(0), 1);
    ASSERT_EQ(BeginPrint_TAVRIS(0, 0, 0, 100, 100, 100, 100, 100, 100, 100, 0, 0), 1);
    for (int line = 0; line < kPageLines; ++line) {
        std::vector<uint8_t> bytes(8 * kRowBytes, 0);
        for (int slot = 0; slot < 4; ++slot) {
            const auto row = SlotRow(line, slot);
            std::copy(row.begin(), row.end(), bytes.begin() + slot * kRowBytes);
        }
        ASSERT_EQ(SendALine_TAVRIS(bytes.data(), static_cast<int>(bytes.size()), 100), 1) << "line " << line;
    }
    ASSERT_EQ(EndPrint_TAVRIS(0, 0), 1);
}

using end_to_end::ConnectedNexlio;
using end_to_end::PassCrcs;
using end_to_end::Send;
using end_to_end::TraceLines;

TEST(EscpOverTcpTest, PassesMatchTheHostStreamExports) {
    size_t start = TraceLines().size();
    PrintDirectly();
    const auto direct = PassCrcs(start);
    ASSERT_GT(direct.size(), 3u);
    ConnectedNexlio nexlio;
    for (unsigned seed : {1u, 2u}) {
        start = TraceLines().size();
        const auto end = Send(nexlio, PictureAsEscp(), seed);
        EXPECT_EQ(end.error, zelvane::JobErrorStreamEnded);
        EXPECT_TRUE(end.complete);
        EXPECT_EQ(PassCrcs(start), direct) << "seed " << seed;
        EXPECT_EQ(GetCurrentFlag() & 0x2, 0);
    }
}

// A printer that is printing another job (here one begun through the exports) is busy: the connection
// waits unread, and once that job has ended it prints as it does alone.
TEST(EscpOverTcpTest, AJobThatArrivesWhileAnotherPrintsWaitsAndThenPrintsWhole) {
    ConnectedNexlio nexlio;
    size_t start = TraceLines().size();
    ASSERT_TRUE(Send(nexlio, PictureAsEscp(), 3).complete);
    const auto alone = PassCrcs(start);
    ASSERT_FALSE(alone.empty());

    ASSERT_EQ(GetCurrentFlag(), 0);
    ASSERT_EQ(SetPrintColor(4), 1);
    ASSERT_EQ(SetPrintDpi(360, 360), 1);
    ASSERT_EQ(SetPageSize(kWidth, 10), 1);
    ASSERT_EQ(BeginPrint_TAVRIS(0, 0, 0, 100, 100, 100, 100, 100, 100, 100, 0, 0), 1);
    start = TraceLines().size();
    auto sent = std::async(std::launch::async, [&nexlio] { return Send(nexlio, PictureAsEscp(), 3); });
    EXPECT_EQ(sent.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    EXPECT_TRUE(PassCrcs(start).empty());
    EndPrint_TAVRIS(1, 1);
    const auto end = sent.get();
    EXPECT_TRUE(end.complete);
    EXPECT_EQ(PassCrcs(start), alone);
    EXPECT_EQ(GetCurrentFlag(), 0);
}

TEST(EscpOverTcpTest, AOneColourJobPrints) {
    ConnectedNexlio nexlio;
    const size_t start = TraceLines().size();
    const auto end = Send(nexlio, PictureAsEscp(1), 4);
    EXPECT_EQ(end.error, zelvane::JobErrorStreamEnded);
    EXPECT_TRUE(end.complete);
    EXPECT_FALSE(PassCrcs(start).empty());
    EXPECT_EQ(GetCurrentFlag() & 0x2, 0);
}

// A one-bit picture whose rows are placed with ESC ( $ 13 dots in prints as the same picture whose rows
// begin with 13 blank pixels: the same passes.
TEST(EscpOverTcpTest, APositionedOneBitPicturePrintsAsItsPaddedRows) {
    constexpr int kDots = 13;
    auto picture = [](bool positioned) {
        testing_support::EscpStream s;
        s.Bytes(std::vector<uint8_t>(16384, 0x11)).Reset().Settings(kWidth, kPageLines);
        for (int line = 0; line < kInkedLines; ++line) {
            for (int slot = 0; slot < 4; ++slot) {
                auto row = SlotRow(line, slot);
                row.resize(kRowBytes - 4);
                if (positioned) {
                    s.Position(kDots).Row(kSlotColour[slot], row, line % 2 == 0).CarriageReturn();
                    continue;
                }
                std::vector<uint8_t> padded(kRowBytes, 0);
                for (size_t i = 0; i < row.size(); ++i) {
                    padded[i + kDots / 8] |= static_cast<uint8_t>(row[i] >> (kDots % 8));
                    padded[i + kDots / 8 + 1] |= static_cast<uint8_t>(row[i] << (8 - kDots % 8));
                }
                s.Row(kSlotColour[slot], padded).CarriageReturn();
            }
            s.AdvanceBy(1);
        }
        return s.FormFeed().data();
    };
    ConnectedNexlio nexlio;
    std::vector<std::string> passes[2];
    for (bool positioned : {false, true}) {
        const size_t start = TraceLines().size();
        const auto end = Send(nexlio, picture(positioned), 5);
        EXPECT_EQ(end.error, zelvane::JobErrorStreamEnded);
        EXPECT_TRUE(end.complete);
        passes[positioned] = PassCrcs(start);
    }
    ASSERT_GT(passes[0].size(), 3u);
    EXPECT_EQ(passes[1], passes[0]);
}

}  // namespace

int main(int argc, char** argv) {
    return testing_support::RunOnSimulatedBoard(argc, argv, kHomeVariable, "zelvane-e2e");
}
