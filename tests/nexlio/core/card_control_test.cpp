#include "nexlio/core/card_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "board_fixture.h"
#include "nexlio/param/temperature_table.h"
#include "platform/message_box.h"
#include "support/temp_dir.h"

namespace {

using namespace nexlio;
using boardsim::Motor;
using boardsim::MotorMove;
using nexlio_testing::BoardFixture;

class CardControlTest : public BoardFixture {
  protected:
    std::vector<MotorMove> MovesOf(Motor motor) const {
        std::vector<MotorMove> moves;
        for (const MotorMove& move : board_.Moves())
            if (move.motor == motor) moves.push_back(move);
        return moves;
    }
    // Feed steps as the board counts them (direction bit clear: forward).
    static int64_t Signed(const MotorMove& move) {
        return move.directionBit ? -static_cast<int64_t>(move.Steps()) : static_cast<int64_t>(move.Steps());
    }

    testing_support::ScopedDataHome home_;
    std::shared_ptr<platform::RecordingPresenter> messages_ =
        std::make_shared<platform::RecordingPresenter>();
    platform::ScopedMessagePresenter presenter_{messages_};
    CCardControl card_{access_};
};

// --- Carriage position correction.

TEST_F(CardControlTest, CarriageCorrection) {
    struct Case {
        const char* what;
        int headType;
        double pulsesPerStep;  // 1.0: 4 pulses per unit; 2.0: 8
        bool scaledMove;
        int64_t slipPulses;
        int correct;
        int corrections;
        int position;            // read from the encoder at the end
        int difference;          // left after the corrections
        int resolutionType = 0;  // the move's distance is 1000 units at its scale
        bool givesUp = false;    // the corrections end with a line on standard error
    };
    const Case cases[] = {
        {"exact", 0, 1.0, false, 0, 1, 0, 1000, 0},
        {"150 short after a scaled move: within 180", 0, 1.0, true, -600, 1, 0, 850, -150},
        {"150 short after an unscaled move: corrected", 0, 1.0, false, -600, 1, 1, 1000, 0},
        {"150 beyond after an unscaled move: corrected back", 0, 1.0, false, 600, 1, 1, 1000, 0},
        {"30 short: within 30", 0, 1.0, false, -120, 1, 0, 970, -30},
        {"31 short: corrected", 0, 1.0, false, -124, 1, 1, 1000, 0},
        {"200 short after a scaled move: corrected", 0, 1.0, true, -800, 1, 1, 1000, 0},
        {"no correct flag", 0, 1.0, false, -600, 0, 0, 850, 0},
        {"eighth units", 13, 2.0, false, -1200, 1, 1, 1000, 0},
        {"eighth units of head type 25", 25, 2.0, true, -1200, 1, 0, 850, -150},
        // The error is in carriage units, not in columns of the job's resolution (scale 4 at type 2).
        {"200 short after a scaled move at scale 4: corrected whole", 0, 1.0, true, -800, 1, 1, 1000, 0, 2},
        {"200 beyond after a scaled move at scale 4/3: corrected whole", 0, 1.0, true, 800, 1, 1, 1000, 0, 3},
        // The encoder counts half of what the record says: the first correction shows it, and no other
        // follows.
        {"an encoder that disagrees", 0, 0.5, false, 0, 1, 1, 750, -250, 0, true},
        // 20% short: each correction takes back four fifths of the error, and the second is within 30.
        {"an encoder that counts 20% short", 0, 0.8, false, 0, 1, 2, 992, -8},
    };
    static constexpr float kScales[] = {1.0f, 2.0f, 4.0f, 4.0f / 3.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board_.SetCarriagePosition(0);
        board_.SetCarriageEncoder(c.pulsesPerStep);
        board_.ClearRecord();
        card_.ResetCounter1();
        card_.SetHeadType(c.headType);
        card_.SetResolutionType(c.resolutionType);
        if (c.scaledMove)
            ASSERT_EQ(card_.MoveMotorScaledTrackedScaled(1, 5, std::lround(1000 * kScales[c.resolutionType])),
                      1);
        else
            ASSERT_EQ(card_.MoveMotorScaledTracked(1, 5, 1000), 1);
        board_.SlipCarriageEncoder(c.slipPulses);
        clock_.ClearSleeps();
        const int64_t pulsesPerUnit = c.headType == 0 ? 4 : 8;
        const int64_t firstError = board_.CarriagePulses() / pulsesPerUnit - 1000;

        testing::internal::CaptureStderr();
        EXPECT_EQ(card_.WaitMotorAndCorrect(0, 0, c.correct), 1);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors.find("carriage corrections are off") != std::string::npos, c.givesUp) << errors;
        EXPECT_EQ(card_.CarriageCorrectionOn(), !c.givesUp);
        auto moves = MovesOf(Motor::Carriage);
        ASSERT_EQ(moves.size(), 1u + c.corrections);
        for (size_t i = 1; i < moves.size(); ++i) EXPECT_EQ(moves[i].directionBit, c.slipPulses <= 0);
        // The first correction moves the carriage by the whole error in carriage units, 4 steps each.
        if (moves.size() > 1) {
            EXPECT_EQ(moves[1].Steps(), 4 * static_cast<uint64_t>(std::llabs(firstError)));
        }
        EXPECT_EQ(card_.GetCurrentPosition(), c.position);
        EXPECT_EQ(card_.GetCorrectionDifference(), c.difference);
        EXPECT_EQ(card_.GetAccumulator(), 1000);  // corrections are not tracked
        EXPECT_EQ(card_.Card().GetLastMoveLength(), 0);
        // Every correction settles for 100 ms before the encoder is read.
        auto sleeps = clock_.Sleeps();
        EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 100), c.corrections);
    }
    EXPECT_EQ(messages_->Count(), 0u);
}

// An encoder that disagrees with the record is found out once, not at every later wait: the carriage
// then stays where its moves put it, until the next homing (the run, or the counter reset) or the record
// changes.
TEST_F(CardControlTest, ADisagreeingEncoderEndsTheCorrectionsUntilTheHoming) {
    board_.SetCarriageEncoder(0.4);
    auto moveAndWait = [&](int direction) {
        board_.ClearRecord();
        EXPECT_EQ(card_.MoveMotorScaledTracked(direction, 5, 1000), 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(card_.WaitMotorAndCorrect(0, 0, 1), 1);
        const std::string errors = testing::internal::GetCapturedStderr();
        return std::make_pair(MovesOf(Motor::Carriage).size() - 1, errors);
    };
    auto [corrections, errors] = moveAndWait(1);
    EXPECT_EQ(corrections, 1u);
    EXPECT_EQ(
        errors,
        "nexlio: the carriage encoder does not count as step_to_mulse and Printer_type say (a correction "
        "of 600 units moved the carriage 240); carriage corrections are off until the next homing\n");
    for (int direction : {1, 0}) {
        std::tie(corrections, errors) = moveAndWait(direction);
        EXPECT_EQ(corrections, 0u);
        EXPECT_EQ(errors, "");
    }
    // What the encoder says is still the position read, and the difference is kept.
    EXPECT_EQ(card_.GetCurrentPosition(), 640);
    EXPECT_EQ(card_.GetCorrectionDifference(), -360);

    const std::pair<const char*, std::function<void()>> rearms[] = {
        {"homing run", [&] { EXPECT_EQ(card_.HomeCarriage(5), 1); }},
        {"counter reset", [&] { card_.ResetCounter1(); }},
        {"steps per unit", [&] { card_.SetStepsPerUnit(2.0f); }},
        {"head type", [&] { card_.SetHeadType(1); }},
    };
    for (const auto& [what, rearm] : rearms) {
        SCOPED_TRACE(what);
        rearm();
        EXPECT_TRUE(card_.CarriageCorrectionOn());
        std::tie(corrections, errors) = moveAndWait(1);
        EXPECT_EQ(corrections, 1u);
        EXPECT_FALSE(card_.CarriageCorrectionOn());
    }
    // The same settings again change nothing.
    card_.SetHeadType(1);
    card_.SetStepsPerUnit(card_.Card().StepsPerUnit());
    EXPECT_FALSE(card_.CarriageCorrectionOn());
}

TEST_F(CardControlTest, NoCorrectionAfterAMoveOfLengthZero) {
    ASSERT_EQ(card_.MoveMotorScaledTracked(1, 5, 1000), 1);
    ASSERT_EQ(card_.WaitMotorAndCorrect(0, 0, 0), 1);  // ends the move: its length is now 0
    board_.SlipCarriageEncoder(-600);
    ASSERT_EQ(card_.MoveMotorScaledTracked(1, 5, 0), 1);
    board_.ClearRecord();
    EXPECT_EQ(card_.WaitMotorAndCorrect(0, 0, 1), 1);
    EXPECT_TRUE(board_.Moves().empty());
    EXPECT_EQ(card_.GetCurrentPosition(), 850);
}

TEST_F(CardControlTest, DeviceLostDuringAWait) {
    struct Case {
        const char* what;
        int media;
        int64_t unplugAtSleep;  // the sleep of this length unplugs the board
    };
    const Case cases[] = {
        {"carriage wait", 0, 1},
        {"media wait", 1, 1},
        {"settling before the correction's encoder read", 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board_.Plug();
        ASSERT_EQ(card_.CheckDevice(), 1);
        board_.SetCarriagePosition(0);
        card_.ResetCounter1();
        board_.SetMotorBusy(Motor::Carriage, c.unplugAtSleep == 1 ? 20 : 1);
        board_.SetMotorBusy(Motor::Media, 20);
        if (c.media)
            ASSERT_EQ(card_.MoveMedia(1, 5, 1000), 1);
        else
            ASSERT_EQ(card_.MoveMotorScaledTracked(1, 5, 1000), 1);
        board_.SlipCarriageEncoder(-600);
        clock_.SetSleepHook([&](int64_t ms) {
            if (ms == c.unplugAtSleep) board_.Unplug();
        });
        EXPECT_EQ(card_.WaitMotorAndCorrect(0, c.media, 1), 0);
        clock_.SetSleepHook(nullptr);
        EXPECT_EQ(card_.IsConnected(), 0);
    }
    board_.Plug();
}

TEST_F(CardControlTest, AMotorThatNeverStopsCountsAsALostDevice) {
    card_.SetMotorWaitLimitMs(500);
    ASSERT_EQ(card_.MoveMotorScaledTracked(1, 5, 100), 1);
    board_.StickStatusBits(0x02);
    int64_t start = clock_.NowMs();
    EXPECT_EQ(card_.WaitMotorAndCorrect(0, 0, 1), 0);
    EXPECT_GE(clock_.NowMs() - start, 500);
    EXPECT_LE(clock_.NowMs() - start, 502);
    EXPECT_EQ(card_.IsConnected(), 0);
}

// With the limits in force, a busy bit stuck after a short move, as between passes, holds the job for the
// floor of 100 s, the bound of the engine's own pass moves. Each poll's millisecond counts as a hundred.
TEST_F(CardControlTest, MotorStuckAfterAMoveIsGivenUpAfter100Seconds) {
    clock_.SetSleepStretch(100);
    for (const int media : {0, 1}) {
        SCOPED_TRACE(media ? "media" : "carriage");
        board_.Plug();
        CCardControl card(access_);
        ASSERT_EQ(card.IsConnected(), 1);
        ASSERT_EQ(media ? card.MoveMedia(1, 5, 100) : card.MoveMotorScaledTracked(1, 5, 100), 1);
        board_.StickStatusBits(media ? 0x01 : 0x02);
        const int64_t start = clock_.NowMs();
        EXPECT_EQ(card.WaitMotorAndCorrect(0, media, 1), 0);
        EXPECT_GE(clock_.NowMs() - start, 100000);
        EXPECT_LE(clock_.NowMs() - start, 100000 + 200);
        EXPECT_EQ(card.IsConnected(), 0);
        board_.StickStatusBits(0);
    }
}

// A wait's bound fits its move. The record's default steps per unit (20.024) and speed-up (22), and a
// 720 dpi scale that makes speed 1 the board's code 1: the whole default travel of 13275 units is
// 265819 steps at 1000 a second, about 266 s on the timed board. It must end well, far beyond the 100 s
// floor; the same move stuck is given up after twice its own time. Each poll's millisecond counts as ten.
TEST_F(CardControlTest, AWaitIsBoundedByItsOwnMovesTime) {
    board_.SetMotorTiming(Motor::Carriage, true);
    clock_.SetSleepStretch(10);
    card_.SetStepsPerUnit(20.024f);
    card_.SetSpeedUpSteps(22);
    card_.SetResolutionType(2);
    for (const bool stuck : {false, true}) {
        SCOPED_TRACE(stuck ? "stuck" : "sound");
        board_.Plug();
        ASSERT_EQ(card_.CheckDevice(), 1);
        board_.SetCarriagePosition(0);
        card_.ResetCounter1();
        board_.ClearRecord();
        const int64_t start = clock_.NowMs();
        ASSERT_EQ(card_.MoveMotorScaledTrackedScaled(1, 1, 4 * 13275), 1);
        const auto moves = MovesOf(Motor::Carriage);
        ASSERT_EQ(moves.size(), 1u);
        ASSERT_EQ(moves[0].Steps(), 265819u);
        ASSERT_EQ(moves[0].speed, 1);
        const int64_t own = static_cast<int64_t>(boardsim::MoveMs(moves[0], 265819));
        EXPECT_GT(own, 265000);
        EXPECT_LT(own, 267000);
        if (stuck) board_.StickStatusBits(0x02);
        const int result = card_.WaitMotorAndCorrect(0, 0, 0);
        const int64_t took = clock_.NowMs() - start;
        if (stuck) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(card_.IsConnected(), 0);
            EXPECT_GE(took, 2 * own);
            EXPECT_LE(took, 2 * own + 2000);
            board_.StickStatusBits(0);
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(card_.IsConnected(), 1);
            EXPECT_GE(took, own);
            EXPECT_LE(took, own + 200);
            EXPECT_EQ(board_.CarriageSteps(), 265819);
        }
    }
}

// The homing run, which may take longer than 100 s over the whole travel, is given an hour: the busy bit
// sticks once the run has started.
TEST_F(CardControlTest, HomingRunIsGivenAnHour) {
    clock_.SetSleepStretch(1000);
    clock_.SetSleepHook([&](int64_t) {
        for (const MotorMove& move : board_.Moves())
            if (!move.directionBit && move.Steps() == 4ull * CCardControl::kRunSteps)
                board_.StickStatusBits(0x02);
    });
    const int64_t start = clock_.NowMs();
    EXPECT_EQ(card_.HomeCarriage(5), 0);
    EXPECT_GE(clock_.NowMs() - start, 3600000);
    EXPECT_LE(clock_.NowMs() - start, 3600000 + 10000);  // with the sleeps of the homing before the run
    clock_.SetSleepHook(nullptr);
    board_.StickStatusBits(0);
}

// A run that has ended gives no later wait its hour: a busy bit that sticks after a homing is given up
// after the floor of 100 s, as after any move.
TEST_F(CardControlTest, AWaitAfterAHomingIsGivenTheFloor) {
    clock_.SetSleepStretch(100);
    ASSERT_EQ(card_.HomeCarriage(5), 1);
    board_.StickStatusBits(0x02);
    const int64_t start = clock_.NowMs();
    EXPECT_EQ(card_.WaitMotorAndCorrect(0, 0, 0), 0);
    EXPECT_GE(clock_.NowMs() - start, 100000);
    EXPECT_LE(clock_.NowMs() - start, 100000 + 200);
    EXPECT_EQ(card_.IsConnected(), 0);
    board_.StickStatusBits(0);
}

TEST_F(CardControlTest, WithoutADeviceWaitsSucceedAndNothingIsCorrected) {
    board_.Unplug();
    BoardAccess access;  // no board seen
    CCardControl offline(access);
    ASSERT_EQ(offline.IsConnected(), 0);
    offline.SetFeedCorrection(1);
    offline.SetAccumulator(250);
    ASSERT_EQ(offline.MoveMotorScaledTracked(1, 5, 250), 1);
    EXPECT_EQ(offline.WaitMotorAndCorrect(0, 0, 1), 1);
    EXPECT_EQ(offline.WaitMotorAndCorrect(0, 1, 1), 1);
    EXPECT_EQ(offline.GetCurrentPosition(), 250);  // the offline echo of the accumulator
    EXPECT_EQ(offline.HomeCarriage(5), 1);
    EXPECT_EQ(offline.RunFeed(5), 1);
    EXPECT_EQ(offline.LoadSprayParam(), 0);
    EXPECT_EQ(offline.CheckTemperatures(), 0);
    board_.Plug();
}

// --- The settled encoder read.

TEST_F(CardControlTest, JitteryPulseCounterThatSettles) {
    ASSERT_EQ(card_.MoveMotorScaledTracked(1, 5, 1000), 1);
    board_.SetCarriageJitter(7, 3);
    EXPECT_EQ(card_.WaitMotorAndCorrect(0, 0, 1), 1);
    EXPECT_EQ(card_.GetCurrentPosition(), 1000);
    EXPECT_EQ(MovesOf(Motor::Carriage).size(), 1u);
    EXPECT_EQ(messages_->Count(), 0u);
}

// An encoder that never agrees fails the move after the limit (lowered here from its many minutes) but
// keeps the device: once the encoder settles, the next move is measured as usual.
TEST_F(CardControlTest, PulseCounterThatNeverSettlesFailsTheMoveAndKeepsTheDevice) {
    struct Case {
        const char* what;
        int64_t limit;
        size_t messages;  // "AdjustTime1" once from the 100,000th disagreement on, never again
    };
    const Case cases[] = {
        {"given up before the message", 1000, 0},
        {"given up after the message", CCardControl::kPulseDisagreementMessageAt + 5, 1},
    };
    int position = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        card_.SetPulseDisagreementLimit(c.limit);
        const size_t shownBefore = messages_->Count();
        ASSERT_EQ(card_.MoveMotorScaledTracked(1, 5, 400), 1);
        ASSERT_EQ(card_.WaitMotorAndCorrect(0, 0, 1), 1);
        position += 400;
        ASSERT_EQ(card_.GetCurrentPosition(), position);

        ASSERT_EQ(card_.MoveMotorScaledTracked(1, 5, 600), 1);
        board_.SetCarriageJitter(boardsim::kAlways, 2);
        const int64_t start = clock_.NowMs();
        testing::internal::CaptureStderr();
        EXPECT_EQ(card_.WaitMotorAndCorrect(0, 0, 1), 0);
        const std::string report = testing::internal::GetCapturedStderr();
        // One read 1 ms apart per disagreement, then no more.
        EXPECT_GE(clock_.NowMs() - start, c.limit);
        EXPECT_LE(clock_.NowMs() - start, c.limit + 10);
        EXPECT_NE(report.find("encoder never settled"), std::string::npos) << report;
        EXPECT_EQ(card_.IsConnected(), 1);
        EXPECT_EQ(card_.GetCurrentPosition(), position);  // the last settled position stays
        auto shown = messages_->Messages();
        ASSERT_EQ(shown.size() - shownBefore, c.messages);
        if (c.messages) {
            EXPECT_EQ(shown.back().text, "AdjustTime1");
            EXPECT_EQ(shown.back().caption, "error");
        }

        board_.SetCarriageJitter(0, 0);
        position += 600;
        EXPECT_EQ(card_.WaitMotorAndCorrect(0, 0, 1), 1);
        EXPECT_EQ(card_.GetCurrentPosition(), position);
        EXPECT_EQ(messages_->Count(), shown.size());
    }
}

TEST_F(CardControlTest, PulseCounterThatNeverSettlesDuringACorrection) {
    card_.SetPulseDisagreementLimit(CCardControl::kPulseDisagreementMessageAt + 1);
    ASSERT_EQ(card_.MoveMotorScaledTracked(1, 5, 1000), 1);
    board_.SlipCarriageEncoder(-600);
    // The encoder starts to jitter while the correction settles.
    clock_.SetSleepHook([&](int64_t ms) {
        if (ms == 100) board_.SetCarriageJitter(boardsim::kAlways, 2);
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(card_.WaitMotorAndCorrect(0, 0, 1), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("encoder never settled"), std::string::npos);
    clock_.SetSleepHook(nullptr);
    auto shown = messages_->Messages();
    ASSERT_EQ(shown.size(), 1u);
    // The true count after the correction is 4000; the reads alternate about it.
    EXPECT_TRUE(shown[0].text == "AdjustTime3 = 4002,  3998" || shown[0].text == "AdjustTime3 = 3998,  4002")
        << shown[0].text;
    EXPECT_EQ(shown[0].caption, "error");
    EXPECT_EQ(card_.GetCurrentPosition(), 850);
    EXPECT_EQ(card_.IsConnected(), 1);
}

// --- Feed correction: 10 feed steps a degree, 360000 encoder counts a turn (1000 counts a degree, so
// 100 counts a step when nothing slips).

class FeedCorrectionTest : public CardControlTest {
  protected:
    FeedCorrectionTest() {
        card_.SetStepsPerDegree(10);
        card_.SetCountsPerTurn(360000);
        board_.SetMotorBusy(Motor::Media, 0, 50);  // every media move runs 50 ms
    }

    // Feeds, lets the feed end, and makes the correcting carriage wait; returns the correction moves.
    std::vector<MotorMove> FeedAndCorrect(uint32_t steps) {
        size_t before = MovesOf(Motor::Media).size();
        EXPECT_EQ(card_.MoveMedia(1, 5, steps), 1);
        EXPECT_EQ(card_.WaitMotorAndCorrect(0, 1, 0), 1);
        EXPECT_EQ(card_.WaitMotorAndCorrect(0, 0, 0), 1);
        auto moves = MovesOf(Motor::Media);
        return {moves.begin() + static_cast<ptrdiff_t>(before) + 1, moves.end()};
    }
    double EncoderDegrees() const { return static_cast<double>(board_.FeedCounts()) / 1000.0; }
};

TEST_F(FeedCorrectionTest, SlipIsMadeUpHalfADegreeAtATime) {
    board_.SetFeedEncoder(98);
    card_.SetFeedCorrection(1);
    auto corrections = FeedAndCorrect(2000);  // 200 degrees commanded, 196 measured
    ASSERT_FALSE(corrections.empty());
    EXPECT_LE(corrections.size(), static_cast<size_t>(CCardControl::kFeedCorrectionRepeats));
    for (const MotorMove& m : corrections) {
        EXPECT_FALSE(m.directionBit);
        EXPECT_LE(m.Steps(), 6u);  // half a degree of 10 steps, at the measured ratio
    }
    EXPECT_LE(std::fabs(card_.GetFeedResidual()), 0.5);
    EXPECT_NEAR(EncoderDegrees(), 200.0, 0.5);
    EXPECT_DOUBLE_EQ(card_.GetFeedTotal(), 200.0);
    EXPECT_EQ(board_.FeedCounterReadsWhileRunning(), 0);

    // The next feed is measured from where the corrections left the counters.
    corrections = FeedAndCorrect(1000);
    EXPECT_NEAR(EncoderDegrees(), 300.0, 0.5);
    EXPECT_DOUBLE_EQ(card_.GetFeedTotal(), 300.0);
    EXPECT_EQ(board_.FeedCounterReadsWhileRunning(), 0);
}

TEST_F(FeedCorrectionTest, AnOvershootIsTakenBackWhole) {
    board_.SetFeedEncoder(103);
    card_.SetFeedCorrection(1);
    auto corrections = FeedAndCorrect(2000);  // 206 degrees measured
    ASSERT_EQ(corrections.size(), 1u);
    EXPECT_TRUE(corrections[0].directionBit);
    EXPECT_EQ(corrections[0].Steps(), 58u);  // trunc(10 x 200 / 206 x -6)
    EXPECT_NEAR(EncoderDegrees(), 200.0, 0.5);
}

TEST_F(FeedCorrectionTest, CountersAreReadOnlyWithTheMediaStanding) {
    board_.SetFeedEncoder(98);
    card_.SetFeedCorrection(1);
    ASSERT_EQ(card_.MoveMedia(1, 5, 2000), 1);
    // The carriage stands while the feed still runs: the feed is measured at a later wait.
    ASSERT_EQ(card_.WaitMotorAndCorrect(0, 0, 0), 1);
    EXPECT_EQ(MovesOf(Motor::Media).size(), 1u);
    clock_.Advance(50);
    ASSERT_EQ(card_.WaitMotorAndCorrect(0, 0, 0), 1);
    EXPECT_GT(MovesOf(Motor::Media).size(), 1u);
    EXPECT_NEAR(EncoderDegrees(), 200.0, 0.5);
    EXPECT_EQ(board_.FeedCounterReadsWhileRunning(), 0);
}

TEST_F(FeedCorrectionTest, ACorrectionLargerThanTheFeedIsRefused) {
    // An encoder that barely turns (2.4 degrees of 200): the ratio of the second repetition would ask
    // for some 28000 steps.
    board_.SetFeedEncoder(1.2);
    card_.SetFeedCorrection(1);
    auto corrections = FeedAndCorrect(2000);
    ASSERT_EQ(corrections.size(), 1u);
    EXPECT_EQ(corrections[0].Steps(), 416u);  // trunc(10 x 200 / 2.4 x 0.5)
    EXPECT_EQ(card_.GetFeedResidual(), 0.0);  // an untrusted reading is not carried on
}

TEST_F(FeedCorrectionTest, RepetitionsThatMoveNothingEnd) {
    // 1 step a degree: half a degree is no step, so nothing moves while g stays at 1.
    card_.SetStepsPerDegree(1);
    card_.SetCountsPerTurn(360);
    board_.SetFeedEncoder(0.99);
    card_.SetFeedCorrection(1);
    int64_t start = clock_.NowMs();
    auto corrections = FeedAndCorrect(100);
    EXPECT_TRUE(corrections.empty());
    EXPECT_LE(clock_.NowMs() - start, 200);
    EXPECT_NEAR(card_.GetFeedResidual(), 1.0, 1e-9);
}

TEST_F(FeedCorrectionTest, ZeroDivisorsAreRefusedAndTheSwitchGatesTheCorrection) {
    EXPECT_EQ(card_.SetCountsPerTurn(0), 0);
    EXPECT_EQ(card_.SetStepsPerDegree(0), 0);
    EXPECT_EQ(card_.SetStepsPerDegree(NAN), 0);
    EXPECT_EQ(card_.SetCountsPerTurn(INFINITY), 0);
    board_.SetFeedEncoder(98);

    EXPECT_TRUE(FeedAndCorrect(2000).empty());   // switched off
    card_.SetFeedCorrection(1);                  // baselines taken here
    EXPECT_FALSE(FeedAndCorrect(2000).empty());  // the values before the refused ones still hold
    EXPECT_DOUBLE_EQ(card_.GetFeedTotal(), 200.0);
    card_.SetFeedCorrection(0);
    EXPECT_TRUE(FeedAndCorrect(2000).empty());
}

// --- Homing and the feed run.

TEST_F(CardControlTest, HomingStepsOffTheSensorWhileItReadsSet) {
    for (int k : {0, 1, 3}) {
        SCOPED_TRACE(k);
        board_.SetCarriagePosition(0);
        // Step-offs of 100 units are 400 steps: the sensor reads set for k polls.
        board_.SetHomeFlag(k > 0, k > 0 ? 400 * k - 1 : 0);
        card_.ResetCounter1();
        board_.ClearRecord();
        EXPECT_EQ(card_.HomeCarriage(7), 1);
        auto moves = MovesOf(Motor::Carriage);
        ASSERT_EQ(moves.size(), static_cast<size_t>(k + 1));
        for (int i = 0; i < k; ++i) {
            EXPECT_TRUE(moves[i].directionBit);
            EXPECT_EQ(moves[i].Steps(), 400u);
        }
        EXPECT_FALSE(moves.back().directionBit);
        EXPECT_EQ(moves.back().Steps(), 4ull * CCardControl::kRunSteps);
        EXPECT_EQ(moves.back().speed, 7);
        EXPECT_EQ(board_.CarriageSteps(), 0);
        EXPECT_EQ(card_.GetAccumulator(), 100 * k);  // the run home is too long to be tracked
    }
}

TEST_F(CardControlTest, HomingGivesUpOnASensorThatStaysSet) {
    card_.SetMachineLength(1000);
    board_.StickStatusBits(0x20);
    EXPECT_EQ(card_.HomeCarriage(7), 0);
    auto moves = MovesOf(Motor::Carriage);
    EXPECT_EQ(moves.size(), 12u);  // the machine's length in step-offs, and a little more
    for (const MotorMove& m : moves) EXPECT_TRUE(m.directionBit);
}

TEST_F(CardControlTest, FeedRunStartsTheMediaAndWaitsForTheCarriage) {
    board_.SetMotorBusy(Motor::Media, 0, 1000000);
    card_.SetFeedCorrection(1);
    EXPECT_EQ(card_.RunFeed(9), 1);
    auto moves = MovesOf(Motor::Media);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_FALSE(moves[0].directionBit);
    EXPECT_EQ(moves[0].Steps(), CCardControl::kRunSteps);
    EXPECT_EQ(board_.FeedCounterReadsWhileRunning(), 0);
}

// --- Speed scaling and the one-line operations.

TEST_F(CardControlTest, CarriageSpeedScalesWithStepsPerUnit) {
    struct Case {
        float stepsPerUnit;
        int speed;
        int sent;
    };
    const Case cases[] = {{4.0f, 5, 5}, {8.0f, 5, 10}, {6.0f, 5, 8}, {2.0f, 3, 2}, {4.0f, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stepsPerUnit);
        card_.SetStepsPerUnit(c.stepsPerUnit);
        board_.ClearRecord();
        ASSERT_EQ(card_.MoveMotorScaled(1, c.speed, 100), 1);
        auto moves = MovesOf(Motor::Carriage);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].speed, c.sent);
        ASSERT_EQ(card_.WaitMotorAndCorrect(0, 0, 0), 1);
    }
}

TEST_F(CardControlTest, PassRegistersAndBoardMemory) {
    EXPECT_EQ(card_.PassBegin(), 1);
    EXPECT_EQ(board_.RegisterBytes(BoardRegOutput)[0] & kOutputPassBegin, kOutputPassBegin);
    EXPECT_EQ(card_.ResetTransfer(), 0);
    EXPECT_EQ(card_.SetPassStart(25), 1);
    EXPECT_EQ(card_.GetPassStart(), 25);
    EXPECT_EQ(LastWrite(BoardRegPassStart), (nexlio_testing::Bytes{100, 0, 0, 0}));
    EXPECT_EQ(card_.SetPassMode(1, 1), 1);
    EXPECT_EQ(board_.RegisterBytes(BoardRegPrintMode)[0] & 0x03, 0);
    EXPECT_EQ(card_.SetPassMode(1, 0), 1);
    EXPECT_EQ(board_.RegisterBytes(BoardRegPrintMode)[0] & 0x03, 1);

    EXPECT_EQ(card_.MemWrite(1108, 0xA1B2C3D4u), 1);
    uint32_t value = 0;
    EXPECT_EQ(card_.MemRead(1108, value), 1);
    EXPECT_EQ(value, 0xA1B2C3D4u);
    size_t requests = RequestCount();
    EXPECT_EQ(card_.MemWrite(0xFFFD, 1), 0);
    EXPECT_EQ(card_.MemRead(-4, value), 0);
    EXPECT_EQ(RequestCount(), requests);

    ASSERT_EQ(card_.MoveMotorScaledTracked(1, 5, 100), 1);
    ASSERT_EQ(card_.WaitMotorAndCorrect(0, 0, 0), 1);
    EXPECT_EQ(card_.ResetCounter1(), 1);
    EXPECT_EQ(card_.GetAccumulator(), 0);
    EXPECT_EQ(card_.GetCorrectionDifference(), 0);
}

// --- Spray block, temperature check and the basic-parameter block.

TEST_F(CardControlTest, SprayParamReadsBackOnlyAnEmptyBlock) {
    size_t requests = RequestCount();
    EXPECT_EQ(card_.LoadSprayParam(), 1);  // no profile: every key 0
    home_.dir().Write("win.ini", "[SparyParam File]\nSelectLcLmType=7\nShiftBase_K=5\n");
    EXPECT_EQ(card_.LoadSprayParam(), 1);
    // The head-parameter transfers are empty: a block with a value never reads back.
    home_.dir().Write("win.ini", "[SparyParam File]\nSelectLcLmType=2\nShiftBase_K3=5\nSprayBase_K3=12\n");
    EXPECT_EQ(card_.LoadSprayParam(), 0);
    EXPECT_EQ(RequestCount(), requests);
}

TEST_F(CardControlTest, TemperatureCheckConvertsThroughTheTable) {
    EXPECT_EQ(card_.CheckTemperatures(), 0);  // readings 0 become 200, which do not read back
    EXPECT_TRUE(home_.dir().Exists("Temprature.ini"));
    CTemperatureTable table;
    table.SetTempByIndex(0, 0);
    ASSERT_EQ(table.SaveTempTable(), 1);
    EXPECT_EQ(card_.CheckTemperatures(), 1);
    EXPECT_EQ(messages_->Count(), 0u);
}

TEST_F(CardControlTest, BasicParamBlockTransfersAreEmpty) {
    uint8_t block[kBasicParamSeikoBytes];
    std::fill(std::begin(block), std::end(block), 0x5A);
    size_t requests = RequestCount();
    EXPECT_EQ(card_.WriteBasicParam(block), 1);
    EXPECT_EQ(card_.ReadBasicParam(block), 1);
    for (size_t i = 0; i < kBasicParamBytes; ++i) EXPECT_EQ(block[i], 0) << i;
    EXPECT_EQ(block[kBasicParamBytes], 0x5A);  // 15 bytes, not 16
    EXPECT_EQ(card_.ReadBasicParamSeiko(block), 1);
    EXPECT_EQ(block[kBasicParamBytes], 0);
    EXPECT_EQ(card_.ReadBasicParam(nullptr), 0);
    EXPECT_EQ(RequestCount(), requests);
}

}  // namespace
