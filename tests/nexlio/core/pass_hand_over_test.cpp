// Between taking a pass and starting the carriage over it the worker must not give up its processor:
// the job thread converts the next pass at that moment, often on the same processor, and a sleep there
// lasts until the conversion's time slice ends. The encoder's settle pauses on that way are held; a
// counter that still moves is read again after sleeps, as before.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "nexlio/core/card_control.h"

namespace {

using namespace nexlio;
using nexlio_testing::BufferSet;
using nexlio_testing::EngineFixture;

// A virtual clock that tells its holds from its sleeps.
class HoldMarkingClock : public testing_support::VirtualClock {
  public:
    explicit HoldMarkingClock(std::function<void(std::string)> note) : note_(std::move(note)) {}
    void SleepMs(int64_t ms) override {
        note_("sleep " + std::to_string(ms));
        VirtualClock::SleepMs(ms);
    }
    void HoldMs(int64_t ms) override {
        note_("hold " + std::to_string(ms));
        VirtualClock::SleepMs(ms);
    }

  private:
    std::function<void(std::string)> note_;
};

// Each pause with the number of carriage moves the board had started when it began.
struct Pause {
    std::string what;
    size_t carriageMoves = 0;
    bool operator==(const Pause&) const = default;
};

void PrintTo(const Pause& p, std::ostream* out) {
    *out << p.what << " after " << p.carriageMoves << " carriage moves";
}

class PassHandOverTest : public EngineFixture {
  protected:
    std::vector<Pause> Pauses() {
        std::lock_guard lock(mutex_);
        return pauses_;
    }
    void ClearPauses() {
        std::lock_guard lock(mutex_);
        pauses_.clear();
    }
    std::vector<Pause> PausesBeforeCarriageMove(size_t moves) {
        std::vector<Pause> before;
        for (const Pause& p : Pauses())
            if (p.carriageMoves < moves) before.push_back(p);
        return before;
    }

    void StartPastFirstStep() {
        ASSERT_EQ(Start(), 1);
        ASSERT_TRUE(WaitDone());
        BufferSet none(1);
        ASSERT_EQ(PrintPass(none, 0, 1), 1);
        board_.ClearRecord();
        ClearPauses();
    }

    int PrintPass(const BufferSet& buffers, int count, int direction) {
        static std::vector<uint8_t> plane(64);
        PassPlaneTable table;
        table.plane.fill(plane.data());
        if (!engine_->SetTransferBuffers(buffers.set(), count)) return 0;
        if (!engine_->PostPrintPass(5, 20, direction, 4, &table, 30, 0)) return 0;
        return WaitDone() ? 1 : 0;
    }

  private:
    void Note(std::string what) {
        const size_t moves = MovesOf(boardsim::Motor::Carriage).size();
        std::lock_guard lock(mutex_);
        pauses_.push_back({std::move(what), moves});
    }

    std::mutex mutex_;
    std::vector<Pause> pauses_;
    HoldMarkingClock marking_{[this](std::string what) { Note(std::move(what)); }};
    platform::ScopedClock installedMarking_{marking_};
};

// Three passes in a row, out and back: from the worker taking each pass to its carriage starting there
// are the two settle pauses of the carriage waits (before the pass begin and after transfer-ready), both
// held, and no sleep; the fixed pause after the start stays a sleep of 100 ms.
TEST_F(PassHandOverTest, NoSleepBetweenTakingAPassAndStartingItsCarriage) {
    StartPastFirstStep();
    BufferSet buffers(3);
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        ClearPauses();
        const size_t movesBefore = MovesOf(boardsim::Motor::Carriage).size();
        ASSERT_EQ(PrintPass(buffers, 3, pass % 2 == 0 ? 1 : 0), 1);
        ASSERT_EQ(MovesOf(boardsim::Motor::Carriage).size(), movesBefore + 1);
        EXPECT_EQ(PausesBeforeCarriageMove(movesBefore + 1),
                  (std::vector<Pause>{{"hold 1", movesBefore}, {"hold 1", movesBefore}}));
        const auto all = Pauses();
        ASSERT_GT(all.size(), 2u);
        EXPECT_EQ(all[2], (Pause{"sleep 100", movesBefore + 1}));
    }
    ASSERT_EQ(board_.PassTransfers().size(), 3u);
    for (const auto& transfer : board_.PassTransfers()) EXPECT_EQ(transfer.buffers, 3);
}

// The card control alone: a standing carriage settles after one held pause; one whose counter still
// moves gets its further reads after sleeps.
TEST_F(PassHandOverTest, OnlyTheFirstSettlePauseIsHeld) {
    MakeEngine();
    CCardControl& card = engine_->CardControl();
    struct Case {
        const char* what;
        int jitterReads;
        std::vector<std::string> pauses;
    };
    const Case cases[] = {
        {"standing", 0, {"hold 1"}},
        {"two reads off", 2, {"hold 1", "sleep 1", "sleep 1"}},
        {"four reads off", 4, {"hold 1", "sleep 1", "sleep 1", "sleep 1", "sleep 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board_.SetCarriageJitter(c.jitterReads, 3);
        ClearPauses();
        ASSERT_EQ(card.WaitMotorAndCorrect(0, 0, 0), 1);
        std::vector<std::string> pauses;
        for (const Pause& p : Pauses()) pauses.push_back(p.what);
        EXPECT_EQ(pauses, c.pauses);
    }
}

}  // namespace
