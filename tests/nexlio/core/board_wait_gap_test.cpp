// The board waits on a host too busy to run the waiting thread: a gap of ten minutes of clock time
// between two looks at a board that answers (its motor or its transfer ready a few reads later) does not
// count it lost. A board that never answers is still given up within each wait's bound (the tests of
// each wait).
#include <gtest/gtest.h>

#include <functional>

#include "board_fixture.h"
#include "nexlio/core/card_control.h"
#include "nexlio/core/usb_card_lib.h"

namespace {

using namespace nexlio;
using nexlio_testing::BoardFixture;
namespace usb = platform::usb;

constexpr int64_t kGapMs = 600000;

class BoardWaitGapTest : public BoardFixture {
  protected:
    // The first pause of the wait stands for the time in which its thread did not run.
    void GapAtTheFirstPause() {
        gapTaken_ = false;
        clock_.SetSleepHook([this](int64_t) {
            if (!gapTaken_.exchange(true)) clock_.Advance(kGapMs);
        });
    }
    ~BoardWaitGapTest() override { clock_.SetSleepHook(nullptr); }

    std::atomic<bool> gapTaken_{false};
};

TEST_F(BoardWaitGapTest, AMotorWaitOfTheCardControl) {
    for (const bool media : {false, true}) {
        SCOPED_TRACE(media ? "media" : "carriage");
        CCardControl card(access_);
        ASSERT_EQ(card.IsConnected(), 1);
        board_.SetMotorBusy(media ? boardsim::Motor::Media : boardsim::Motor::Carriage, 5);
        ASSERT_EQ(media ? card.MoveMedia(1, 5, 100) : card.MoveMotorScaledTracked(1, 5, 100), 1);
        GapAtTheFirstPause();
        EXPECT_EQ(card.WaitMotorAndCorrect(0, media, 0), 1);
        EXPECT_TRUE(gapTaken_);
        EXPECT_EQ(card.IsConnected(), 1);
    }
}

TEST_F(BoardWaitGapTest, TheCarriageWaitBeforeAMove) {
    CUSBCardLib card(access_);
    card.OpenDevice();
    board_.SetMotorBusy(boardsim::Motor::Carriage, 5);
    ASSERT_EQ(card.MoveMotor(1, 5, 10), 1);
    GapAtTheFirstPause();
    EXPECT_EQ(card.MoveMotor(1, 5, 10), 1);
    EXPECT_TRUE(gapTaken_);
    EXPECT_EQ(card.IsConnected(), 1);
}

TEST_F(BoardWaitGapTest, TheTransferReadyWait) {
    DeviceHandle handle{access_.UsbOpenDevice()};
    ASSERT_NE(handle.load(), usb::kNoHandle);
    board_.SetTransferReadyDelay(5);
    ASSERT_EQ(access_.UsbResetTransfer(handle), 1);
    GapAtTheFirstPause();
    EXPECT_EQ(access_.UsbWaitTransferReady(handle), 1);
    EXPECT_TRUE(gapTaken_);
    EXPECT_NE(handle.load(), usb::kNoHandle);
    access_.UsbCloseDevice(handle);
}

}  // namespace
