// The display on the simulated board: the texts that jobs put there in order, the board's pauses between
// a text's halves (taken without the card's lock, skipped for the jog texts), changes from two threads
// that never leave a stale or mixed text, and the trace line of a text with its zero tail.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "library_fixture.h"

namespace {

using namespace nexlio;
using nexlio_testing::LibraryFixture;
using namespace std::chrono_literals;

const std::string kPrint = "      PRINT                     ";
const std::string kPause = "   PAUSE PRINT                  ";
const std::string kCover = "      ERROR     FRONT COVER OPEN";

class PanelBoardTest : public LibraryFixture {
  protected:
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& t : board_.PanelTexts()) texts.push_back(t.text);
        return texts;
    }
    std::vector<int64_t> PanelPauses() const {
        std::vector<int64_t> pauses;
        for (int64_t ms : clock_.Sleeps())
            if (ms == BoardAccess::kPanelPauseMs) pauses.push_back(ms);
        return pauses;
    }
};

TEST_F(PanelBoardTest, JobsPauseAndResumeShowTheirTextsInOrder) {
    // The positions the idle text shows after a job: 20 mm of colour-block distance is 141 dots, 81 past
    // the 60-dot minimum: 11 mm; a vertical start of 1800 dots is 254 mm.
    param_.Set_color_block_picture_distance(20.0);
    param_.SetParamByIndex(K_PrintPosToColorBlockMinDistance, 60);
    param_.SetParamByIndex(K_vert_begin_length, 1800);
    MakeConnected();
    SetUpJob();
    const auto line = InkLine(128);
    for (int job = 0; job < 2; ++job) {
        SCOPED_TRACE(job);
        ASSERT_EQ(Begin(), 1);
        ASSERT_TRUE(SendLines(LinesToFirstBand(), line));
        if (job == 0) {
            ASSERT_EQ(PausePrint(), 1);
            EXPECT_EQ(board_.Display(), kPause);
            ASSERT_EQ(ResumePrint(), 1);
        }
        ASSERT_TRUE(SendLines(LinesPerBand(), line));
        ASSERT_EQ(EndPrint(0, 0), 1);
    }
    const std::string idle = "H   0mm  V   0mm    BI-DIR      ";
    const std::string idleAfter = "H  11mm  V 254mm    BI-DIR      ";
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{idle, kPrint, kPause, kPrint, idleAfter, kPrint, idleAfter}));
}

TEST_F(PanelBoardTest, PausesBetweenHalvesLeaveTheCardFree) {
    MakeConnected();
    clock_.ClearSleeps();
    // In each pause a second thread reads the board through the card: it must not wait for the text.
    std::atomic<int> readsDone{0};
    clock_.SetSleepHook([&](int64_t ms) {
        if (ms != BoardAccess::kPanelPauseMs) return;
        auto read = std::async(std::launch::async, [&] {
            int paper = 0;
            return Pic().GetSwitchBit0(paper);
        });
        ASSERT_EQ(read.wait_for(10s), std::future_status::ready) << "the card's lock is held in the pause";
        EXPECT_EQ(read.get(), 1);
        ++readsDone;
    });
    library_->SetPanelFlags(FlagCoverOpen);
    clock_.SetSleepHook(nullptr);
    EXPECT_EQ(readsDone.load(), 2);
    EXPECT_EQ(PanelPauses().size(), 2u);
    EXPECT_EQ(board_.Display(), kCover);
}

TEST_F(PanelBoardTest, JogTextsGoOutWithoutPauses) {
    MakeConnected();
    struct Step {
        uint32_t bit;
        bool set;
        size_t pauses;  // panel pauses the step took
    };
    const Step steps[] = {{FlagMoveLeft, true, 0}, {FlagMoveLeft, false, 2}, {FlagMoveUp, true, 0},
                          {FlagMoveUp, false, 2},  {FlagPaused, true, 2},    {FlagPaused, false, 2}};
    for (const Step& step : steps) {
        clock_.ClearSleeps();
        if (step.set)
            library_->SetPanelFlags(step.bit);
        else
            library_->ClearPanelFlags(step.bit);
        EXPECT_EQ(PanelPauses().size(), step.pauses) << std::hex << step.bit << " " << step.set;
    }
}

TEST_F(PanelBoardTest, WithoutABoardOfTheRegisterKindTextsCostNoPauses) {
    board_.SetBoardId(2);
    MakeConnected();
    clock_.ClearSleeps();
    library_->SetPanelFlags(FlagCoverOpen);
    library_->ClearPanelFlags(FlagCoverOpen);
    EXPECT_TRUE(PanelPauses().empty());
    EXPECT_TRUE(board_.PanelTexts().empty());
}

TEST_F(PanelBoardTest, ChangesFromTwoThreadsNeverLeaveAStaleOrMixedText) {
    MakeConnected();
    const std::string idle = board_.Display();
    // While the pause text is between its halves, another thread opens the cover: its text must follow
    // the pause text whole, and the display must end on the state both changes made.
    std::future<void> other;
    std::atomic<bool> started{false};
    clock_.SetSleepHook([&](int64_t ms) {
        if (ms != BoardAccess::kPanelPauseMs || started.exchange(true)) return;
        other = std::async(std::launch::async, [&] { library_->SetPanelFlags(FlagCoverOpen); });
        // Give the other thread time to reach the panel lock; it must wait there.
        EXPECT_EQ(other.wait_for(5ms), std::future_status::timeout);
    });
    library_->SetPanelFlags(FlagPaused);
    ASSERT_TRUE(other.valid());
    other.get();
    clock_.SetSleepHook(nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::string>{idle, kPause, kCover}));
    EXPECT_EQ(board_.Display(), kCover);

    // Many changes at once from two threads: every text the board got is whole, and the last one is the
    // text of the final state.
    const std::set<std::string> whole = {idle, kPause, kCover, kPrint};
    library_->ClearPanelFlags(FlagCoverOpen | FlagPaused);
    auto toggle = [&](uint32_t bit) {
        for (int i = 0; i < 50; ++i) {
            library_->SetPanelFlags(bit);
            library_->ClearPanelFlags(bit);
        }
    };
    auto a = std::async(std::launch::async, toggle, FlagPaused);
    auto b = std::async(std::launch::async, toggle, FlagPrinting);
    a.get();
    b.get();
    for (const std::string& text : Texts()) EXPECT_EQ(whole.count(text), 1u) << text;
    EXPECT_EQ(board_.Display(), idle);
}

TEST_F(PanelBoardTest, TraceShowsAFormattedTextWithItsZeroTail) {
    MakeConnected();
    testing_support::TempDir dir;
    ASSERT_TRUE(board_.SetTraceFile(dir.File("trace.txt")));
    PanelMenuState& panel = library_->panel();
    panel.menuItem = 5;
    panel.menuSubItem = 1;
    panel.fanCloseMinutes = 5;
    library_->SetPanelFlags(FlagMainMenu | FlagMainMenu2);
    ASSERT_TRUE(board_.SetTraceFile(""));
    EXPECT_EQ(board_.Display(), std::string("FAN SETTING     CLOSE TIME 5Min\0", 32));
    const std::string trace = dir.Read("trace.txt");
    EXPECT_NE(trace.find("panel \"FAN SETTING     CLOSE TIME 5Min\\x00\"\n"), std::string::npos) << trace;
}

}  // namespace
