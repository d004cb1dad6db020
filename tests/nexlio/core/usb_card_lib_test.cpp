/*
 * Checks the card library against a simulated board: which calls reach it, what each returns, and
 * what the host keeps about carriage position, scale and connection. Most tests call one card
 * object, then compare its return values and getters with the requests, writes and moves the board
 * recorded. What a call returns depends on two things, whether a board answers now and whether one
 * was found before, so the tests plug and unplug the board around the calls. Tests that count
 * requests clear the record or note the count first, because opening the device makes requests
 * too. A simulated clock lets waits of several minutes run without real delay.
 */
#include "nexlio/core/usb_card_lib.h"

#include <gtest/gtest.h>

#include <numeric>

#include "board_fixture.h"
#include "support/scoped_env.h"

namespace {

using namespace nexlio;
using nexlio_testing::BoardFixture;
using nexlio_testing::Bytes;
namespace usb = platform::usb;

class UsbCardLibTest : public BoardFixture {
  protected:
    // Opens in the constructor body, after card_ has been built on access_, so a test starts with
    // the board found and must unplug it to see the other states.
    UsbCardLibTest() { card_.OpenDevice(); }

    CUSBCardLib card_{access_};
};

// Once a board has been found its absence is a failure, but before that the same calls report
// success. The test therefore needs its own access and card, because the fixture's pair has
// already found the board.
TEST_F(UsbCardLibTest, WithoutABoardEverythingSucceedsWithoutRequests) {
    board_.Unplug();
    BoardAccess access;  // no board seen yet
    CUSBCardLib card(access);
    EXPECT_EQ(card.OpenDevice(), 1);
    EXPECT_EQ(card.IsConnected(), 0);
    // Clears the record after the open, so the empty list expected at the end speaks for the calls
    // below alone.
    board_.ClearRecord();

    Bytes data(100, 0x77);
    int result = -1;
    EXPECT_EQ(card.WritePassData(data.data(), data.size(), result), 1);
    EXPECT_EQ(result, 1);
    // The data stays as it was although the call reports success: the buffer is cleared when a
    // board takes it, and here nothing was sent.
    EXPECT_EQ(data[0], 0x77);
    EXPECT_EQ(card.PassBegin(), 1);
    EXPECT_EQ(card.ResetTransfer(), 1);
    EXPECT_EQ(card.IsMotorBusy(), 0);
    EXPECT_EQ(card.IsMediaBusy(), 0);
    EXPECT_EQ(card.MoveMedia(1, 5, 100), 1);
    // The value 7 must survive both the tracked move and the counter reset below. Without a board
    // no carriage moves, so the host's position must not move either.
    card.SetAccumulator(7);
    EXPECT_EQ(card.MoveMotorTracked(1, 5, 100), 1);
    EXPECT_EQ(card.GetAccumulator(), 7);
    int32_t count = -1;
    EXPECT_EQ(card.ReadPulseCount(count), 1);
    EXPECT_EQ(count, 28);
    // The two counters differ without a board: the pulse count is overwritten with 28, while the
    // step count returns success and leaves the caller's variable alone. The -1 set here shows
    // that, so a caller must initialise its variable.
    count = -1;
    EXPECT_EQ(card.ReadStepCount(count), 1);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(card.ReadStatusFlag(kStatusFlag20), 0);
    uint8_t key = 9;
    EXPECT_EQ(card.ReadKey(key), 0);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(card.ResetCounter1(), 1);
    EXPECT_EQ(card.GetAccumulator(), 7);
    EXPECT_EQ(card.ShowPanelText("READY                           ", 0), 1);
    EXPECT_EQ(card.Access().UsbSetFanLevel(card.Handle(), 1), 1);  // direct, no board seen: success
    EXPECT_EQ(card.CheckDevice(), 1);
    EXPECT_TRUE(board_.Requests().empty());
}

// The connection goes down at the first failed check and comes back through the same CheckDevice
// call once the board answers, with no separate OpenDevice.
TEST_F(UsbCardLibTest, CheckDeviceFollowsTheBoardThroughLossAndReturn) {
    EXPECT_EQ(card_.IsConnected(), 1);
    EXPECT_EQ(card_.CheckDevice(), 1);
    // Set before the loss, so that the scale of 4/3 expected after the return shows the setting
    // outlived it.
    card_.SetResolutionValue(3);

    board_.Unplug();
    EXPECT_EQ(card_.CheckDevice(), 0);  // the status read fails
    EXPECT_EQ(card_.IsConnected(), 0);
    EXPECT_EQ(card_.CheckDevice(), 0);  // nothing answers, and a board had been found
    // Online methods run as without a board; direct ones fail.
    EXPECT_EQ(card_.MoveMedia(1, 5, 100), 1);
    EXPECT_EQ(card_.IsMotorBusy(), 0);
    EXPECT_EQ(card_.Access().UsbSetFanLevel(card_.Handle(), 1), 0);
    EXPECT_EQ(card_.WritePosPairA(1, 2), 0);

    board_.Plug();
    EXPECT_EQ(card_.CheckDevice(), 1);
    EXPECT_EQ(card_.IsConnected(), 1);
    EXPECT_FLOAT_EQ(card_.Scale(), 4.0f / 3.0f);  // the stored resolution applied again
}

// The buffer tells the caller what happened to it: zeroed when the board took it, unchanged when
// the window was refused or the data was too large, so it can be sent again.
TEST_F(UsbCardLibTest, PassDataIsTakenRefusedOrTooLarge) {
    Bytes data(1000);
    std::iota(data.begin(), data.end(), 0);
    const Bytes original = data;
    int result = -1;
    EXPECT_EQ(card_.WritePassData(data.data(), data.size(), result), 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(data, Bytes(1000, 0));  // cleared for the next fill
    EXPECT_EQ(card_.PassBegin(), 1);
    EXPECT_EQ(card_.ResetTransfer(), 1);
    auto passes = board_.PassTransfers();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(Bytes(passes[0].bytes.begin(), passes[0].bytes.begin() + 1000), original);

    data = original;
    // Refuses one window. The call then gives 0 both as its return value and in result.
    board_.RefuseWindow(1);
    EXPECT_EQ(card_.WritePassData(data.data(), data.size(), result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(data, original);

    // One byte over the window size is turned down before any request goes out, and the connection
    // stays up: a bad length is not treated as a lost board.
    Bytes tooLarge(usb::kTransferWindowBytes + 1, 0x11);
    size_t before = RequestCount();
    EXPECT_EQ(card_.WritePassData(tooLarge.data(), tooLarge.size(), result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(tooLarge[0], 0x11);
    EXPECT_EQ(RequestCount(), before);
    EXPECT_EQ(card_.IsConnected(), 1);
}

// The reset is tied to an open pass. The call before PassBegin sends nothing, the first one after
// it sends the reset and clears the transfer register, and the second finds no open pass. That
// makes three requests in total, with PassBegin's own.
TEST_F(UsbCardLibTest, TransferResetFollowsOnlyAPassBegin) {
    size_t before = RequestCount();
    EXPECT_EQ(card_.ResetTransfer(), 1);
    EXPECT_EQ(RequestCount(), before);
    EXPECT_EQ(card_.PassBegin(), 1);
    EXPECT_EQ(card_.ResetTransfer(), 1);
    EXPECT_EQ(card_.ResetTransfer(), 1);
    auto requests = board_.Requests();
    ASSERT_EQ(requests.size() - before, 3u);  // pass begin, reset, the transfer register cleared
    EXPECT_EQ(requests[before + 1].kind, boardsim::Request::Kind::ResetTransfer);
    EXPECT_EQ(LastWrite(BoardRegTransfer), Bytes{0});
}

// A board keeps a pass through the host's close and reopen: the open that finds it again ends the pass,
// and the pass begun before the loss needs no reset of its own afterwards.
TEST_F(UsbCardLibTest, AnOpenThatFindsTheBoardResetsItsTransfer) {
    // Leaves a pass open on purpose when the board goes away.
    EXPECT_EQ(card_.PassBegin(), 1);
    board_.Unplug();
    EXPECT_EQ(card_.CheckDevice(), 0);
    board_.Plug();
    board_.ClearRecord();
    EXPECT_EQ(card_.CheckDevice(), 1);
    const auto requests = board_.Requests();
    ASSERT_EQ(requests.size(), 3u);  // the id, the reset, the transfer register cleared
    EXPECT_EQ(requests[0].kind, boardsim::Request::Kind::Read);
    EXPECT_EQ(requests[0].value, BoardRegId);
    EXPECT_EQ(requests[1].kind, boardsim::Request::Kind::ResetTransfer);
    EXPECT_EQ(requests[2].kind, boardsim::Request::Kind::Write);
    EXPECT_EQ(requests[2].value, BoardRegTransfer);
    EXPECT_EQ(requests[2].data, Bytes{0});

    // The reopen must also end the pass on the host's side. If the host still held it as open,
    // this call would send a second reset.
    const size_t before = RequestCount();
    EXPECT_EQ(card_.ResetTransfer(), 1);
    EXPECT_EQ(RequestCount(), before);
}

// One carriage move with the state before it and the results expected on the board (steps, speed
// code) and on the host (accumulator, last length).
struct MoveCase {
    const char* what;
    int resolutionType;
    int kind;  // 0 untracked, 1 tracked, 2 tracked scaled
    int direction, speed, distance, accumulatorBefore;
    uint64_t steps;
    uint8_t speedCode;
    int accumulatorAfter, lastLength;
};

// Distances are divided by the scale, rounded to whole units and sent at 4 steps a unit: 10 at
// scale 4/3 is 7.5, so 8 units and 32 steps, while speed 9 becomes 6.75 and is cut to 6. A tracked
// move back stops at home: 150 from position 100 runs 100 units, or 400 steps. The homing distance
// 0x7FFFFFF is exempt, running in full and leaving the accumulator at 50.
TEST_F(UsbCardLibTest, CarriageMovesScaleAndTrack) {
    access_.SetSpeedUpSteps(0);  // no ramp blocks: the block carries the speed as requested
    const MoveCase cases[] = {
        {"untracked, scale 4/3", 3, 0, 1, 9, 10, 50, 32, 6, 50, -1},
        {"untracked, negative distance", 0, 0, 1, 9, -5, 50, 0, 2, 50, -1},
        {"tracked out", 0, 1, 1, 5, 100, 50, 400, 5, 150, 100},
        {"tracked back past home", 0, 1, 0, 5, 150, 100, 400, 5, 0, 100},
        {"tracked homing run", 0, 1, 0, 5, 0x7FFFFFF, 50, 4ull * 0x7FFFFFF, 5, 50, 0x7FFFFFF},
        {"scaled, scale 2", 1, 2, 1, 10, 7, 0, 16, 5, 4, 4},
        {"scaled back past home", 1, 2, 0, 10, 100, 10, 40, 5, 0, 10},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        card_.SetResolutionType(c.resolutionType);
        card_.SetAccumulator(c.accumulatorBefore);
        // No case expects a tracked length of -1, so finding it afterwards shows that an untracked
        // move left the last length alone.
        card_.SetLastMoveLength(-1);
        int result = c.kind == 0   ? card_.MoveMotor(c.direction, c.speed, c.distance)
                     : c.kind == 1 ? card_.MoveMotorTracked(c.direction, c.speed, c.distance)
                                   : card_.MoveMotorTrackedScaled(c.direction, c.speed, c.distance);
        EXPECT_EQ(result, 1);
        auto move = board_.Moves().back();
        EXPECT_EQ(move.Steps(), c.steps);
        EXPECT_EQ(move.speed, c.speedCode);
        EXPECT_EQ(move.directionBit, c.direction == 1);
        EXPECT_EQ(card_.GetAccumulator(), c.accumulatorAfter);
        EXPECT_EQ(card_.GetLastMoveLength(), c.lastLength);
        if (c.kind != 0) {
            EXPECT_EQ(card_.GetLastMoveKind(), c.kind == 2 ? 1 : 0);
            EXPECT_EQ(card_.GetLastDirection(), c.direction);
        }
    }
}

TEST_F(UsbCardLibTest, CarriageWaitsForTheCarriageWithinABound) {
    board_.SetMotorBusy(boardsim::Motor::Carriage, 3);
    ASSERT_EQ(card_.MoveMotor(1, 5, 10), 1);
    // Drops the first move's sleeps, so the list holds just the second move's wait: three busy
    // polls of 1 ms each.
    clock_.ClearSleeps();
    ASSERT_EQ(card_.MoveMotor(1, 5, 10), 1);
    EXPECT_EQ(clock_.Sleeps(), (std::vector<int64_t>{1, 1, 1}));

    // Holds the carriage busy for good. The next move must give up at the bound, mark the board as
    // disconnected and send no move, since starting one over a running carriage would spoil the
    // position.
    board_.StickStatusBits(0x08);
    clock_.SetSleepStretch(1000);  // each 1 ms poll passes a second
    size_t moves = board_.Moves().size();
    int64_t start = clock_.NowMs();
    EXPECT_EQ(card_.MoveMotor(1, 5, 10), 0);
    EXPECT_GE(clock_.NowMs() - start, CUSBCardLib::kMoveBusyTimeoutMs);
    EXPECT_EQ(card_.IsConnected(), 0);
    EXPECT_EQ(board_.Moves().size(), moves);
}

// A move that runs longer than the 300 s bound (400000 steps at the slowest code: 400 s on the timed board)
// is waited for to its end before the next one starts.
TEST_F(UsbCardLibTest, ALongMoveIsWaitedForToItsEnd) {
    board_.SetMotorTiming(boardsim::Motor::Carriage, true);
    clock_.SetSleepStretch(10);
    // One step a unit makes the distance 400000 equal 400000 steps, which take 400 s at 1 ms a
    // step.
    ASSERT_EQ(card_.SetStepsPerUnit(1.0f), 1);
    const int64_t start = clock_.NowMs();
    ASSERT_EQ(card_.MoveMotor(1, 0, 400000), 1);
    ASSERT_EQ(card_.MoveMotor(0, 0, 10), 1);
    // The wait went past the bound that drops a stuck board, yet the connection must hold.
    EXPECT_EQ(card_.IsConnected(), 1);
    const auto moves = board_.Moves();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_GE(moves[1].startMs - start, 400000);
    EXPECT_LE(moves[1].startMs - start, 400000 + 100);
}

// The result is (position + offset A) / scale * steps a unit + offset B, with 4 steps for head
// type 0 and 8 for types 13, 22 and 27. Head type 22 at scale 2 gives (100 + 3) / 2 * 8 + 5 = 417,
// and type 13 at scale 4/3 gives (10 + 1) * 3 / 4 * 8 = 66. Offset A is thus in position units and
// offset B in board units.
TEST_F(UsbCardLibTest, PassPositionsInBoardUnits) {
    struct Case {
        int headType, resolutionType, offsetA, offsetB, position, boardUnits;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 100, 400},  {0, 3, 0, 0, 100, 300}, {0, 0, 0, 0, -3, -12},
        {22, 1, 3, 5, 100, 417}, {13, 3, 1, 0, 10, 66},  {27, 0, 0, 0, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "head type " << c.headType << " position " << c.position);
        card_.SetHeadType(c.headType);
        card_.SetResolutionType(c.resolutionType);
        card_.SetOffsetA(c.offsetA);
        card_.SetOffsetB(c.offsetB);
        EXPECT_EQ(card_.WritePassEnd(c.position), 1);
        // The register takes the value low byte first. The unsigned cast keeps a negative position
        // in two's complement, so -12 is expected as F4 FF FF FF.
        auto word = static_cast<uint32_t>(c.boardUnits);
        EXPECT_EQ(LastWrite(BoardRegPassEnd),
                  (Bytes{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                         static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)}));
    }
}

// Board and host positions must go to zero together, or later tracked moves would be limited
// against a position the carriage no longer has. Each value starts nonzero so that a missed one
// shows.
TEST_F(UsbCardLibTest, CounterResetZeroesBoardAndHostPositions) {
    board_.SetCarriagePosition(500);
    card_.SetAccumulator(5);
    card_.SetCurrentPosition(9);
    card_.SetLastMoveLength(3);
    EXPECT_EQ(card_.ResetCounter2(), 1);
    EXPECT_EQ(board_.CarriageSteps(), 0);
    EXPECT_EQ(card_.GetAccumulator(), 0);
    EXPECT_EQ(card_.GetCurrentPosition(), 0);
    EXPECT_EQ(card_.GetLastMoveLength(), 0);
}

TEST_F(UsbCardLibTest, ReadsScaleAndClear) {
    board_.SetCarriagePosition(300);
    card_.SetResolutionType(1);
    int32_t count = 0;
    EXPECT_EQ(card_.ReadStepCount(count), 1);
    // The board's 300 is multiplied by the scale of 2, the reverse of the division a move applies.
    EXPECT_EQ(count, 600);

    board_.PressKey(4);
    uint8_t key = 0;
    EXPECT_EQ(card_.ReadKey(key), 1);
    EXPECT_EQ(key, 4);
    // Reading a key writes 0 back to its register, so one press is reported once. The second read
    // still succeeds and gives key 0.
    EXPECT_EQ(LastWrite(BoardRegKey), Bytes{0});
    EXPECT_EQ(card_.ReadKey(key), 1);
    EXPECT_EQ(key, 0);

    board_.SetStatusFlags(kStatusFlag10);
    EXPECT_EQ(card_.ReadStatusFlag(kStatusFlag10), 1);
    EXPECT_EQ(card_.ReadStatusFlag(kStatusFlag20), 0);
}

TEST_F(UsbCardLibTest, ResolutionSettersTakeAnyValue) {
    EXPECT_EQ(card_.SetResolutionValue(0), 1);  // its command would divide by the value
    EXPECT_EQ(card_.SetResolutionValue(-1), 1);
    // Type 4 sets the scale to 8 first, so an unchanged 8 after type 9 shows the unknown type was
    // ignored.
    card_.SetResolutionType(4);
    card_.SetResolutionType(9);  // unknown types leave the scale alone
    EXPECT_EQ(card_.Scale(), 8.0f);
}

// Runs without the fixture, because the environment variable has to choose the board when the
// device is opened.
TEST(UsbCardLibBackendTest, NexlioBoardSimOpensTheSimulatedBoard) {
    boardsim::InstallBackend();
    {
        // Lives in its own block, so this setting ends before the one below begins, and a value
        // inherited from the shell cannot affect the first half.
        testing_support::ScopedEnv env("NEXLIO_BOARD", nullptr);
        BoardAccess access;
        CUSBCardLib card(access);
        card.OpenDevice();
        EXPECT_EQ(card.IsConnected(), 0);
        EXPECT_EQ(card.CheckDevice(), 1);
    }
    testing_support::ScopedEnv env("NEXLIO_BOARD", "sim");
    // The shared board outlives a single test, so its opens are compared with the count before and
    // not with a fixed number.
    int opensBefore = boardsim::SharedBoard().OpenCount();
    BoardAccess access;
    CUSBCardLib card(access);
    card.OpenDevice();
    EXPECT_EQ(card.IsConnected(), 1);
    EXPECT_EQ(access.BoardKind(), 1);
    EXPECT_EQ(boardsim::SharedBoard().OpenCount(), opensBefore + 1);
}

}  // namespace
