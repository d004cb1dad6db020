// A simulated board behind the USB driver layer, a fresh access layer and a virtual clock: the ground
// of the board link tests.
#pragma once

#include <gtest/gtest.h>

#include "boardsim/board.h"
#include "nexlio/core/board_access.h"
#include "platform/clock.h"
#include "platform/usb_driver.h"
#include "support/virtual_clock.h"

namespace nexlio_testing {

using Bytes = std::vector<uint8_t>;

class BoardFixture : public ::testing::Test {
  protected:
    // Whatever a test did, the host must have kept to the protocol.
    void TearDown() override { EXPECT_TRUE(board_.Violations().empty()) << board_.Violations().front(); }

    size_t RequestCount() const { return board_.Requests().size(); }
    Bytes LastWrite(uint16_t reg) const {
        auto writes = board_.WritesTo(reg);
        return writes.empty() ? Bytes{} : writes.back();
    }

    testing_support::VirtualClock clock_;
    platform::ScopedClock installedClock_{clock_};
    boardsim::Board board_;
    platform::usb::ScopedBackend backend_{board_.AsBackend()};
    nexlio::BoardAccess access_;
};

}  // namespace nexlio_testing
