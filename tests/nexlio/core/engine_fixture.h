// The print-pass engine on the simulated board under a virtual clock, with its data folder in a
// temporary place and a job controller's pass-done event.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "boardsim/board.h"
#include "nexlio/core/board_access.h"
#include "nexlio/core/trans_data_info.h"
#include "nexlio/param/print_param.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/usb_driver.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"

namespace nexlio_testing {

// Event waits of the virtual clock last a thousandth of their length: this is 30 s of real time.
inline constexpr int64_t kDoneWaitMs = 30'000'000;

class EngineFixture : public ::testing::Test {
  protected:
    EngineFixture() {
        param_.SetParamByIndex(nexlio::K_Printer_type, 23);
        param_.SetParamByIndex(nexlio::K_group_heads_open, 1);
        param_.Set_VertMotorOneStepLength(10.0f);
        param_.Set_step_to_mulse(4.0f);  // four board steps a carriage unit
        param_.SetParamByIndex(nexlio::K_ClearPrintHeadDirection, 0);
        // Type 23 counts eight encoder pulses a unit.
        board_.SetCarriageEncoder(2.0);
    }

    void TearDown() override {
        engine_.reset();
        auto violations = board_.Violations();
        EXPECT_TRUE(violations.empty()) << violations.front();
    }

    // Saves the record where the engine's own fresh reads find it.
    void SaveParam() { ASSERT_EQ(param_.SaveConfig(), 1); }

    void MakeEngine() {
        engine_ = std::make_unique<nexlio::CTransDataInfo>(access_);
        engine_->LoadPrintParam(param_);
    }

    int Start(int passCount = 4, int filePrint = 0, int vertTest = 0, int setupArg = 0) {
        if (!engine_) MakeEngine();
        return engine_->StartTransThread(param_.GetParamByIndex(nexlio::K_Printer_type), &passDone_, param_,
                                         filePrint, vertTest, passCount, setupArg);
    }

    // The job controller's wait before a post: true when the pass-done event came (it is reset).
    bool WaitDone() {
        bool done = passDone_.Wait(kDoneWaitMs);
        passDone_.Reset();
        return done;
    }

    std::vector<boardsim::MotorMove> MovesOf(boardsim::Motor motor) const {
        std::vector<boardsim::MotorMove> out;
        for (const auto& move : board_.Moves())
            if (move.motor == motor) out.push_back(move);
        return out;
    }

    testing_support::VirtualClock clock_;
    platform::ScopedClock installedClock_{clock_};
    testing_support::ScopedDataHome home_;
    boardsim::Board board_;
    platform::usb::ScopedBackend backend_{board_.AsBackend()};
    nexlio::BoardAccess access_;
    nexlio::CPrintParam param_;
    platform::Event passDone_{platform::EventReset::Manual};
    std::unique_ptr<nexlio::CTransDataInfo> engine_;
};

// The board's record as one line per event that matters to the engine, in the board's order:
// "push" (a transfer window handed out), "begin", "reset", "ready" (a transfer-ready poll),
// "transfer=<v>", "output=<hex>", "pump=<hex>", "carriage+<units>" / "carriage-<units>" (away from /
// toward home, 4 board steps a unit), "media+<steps>" / "media-<steps>" (forward / back). Status
// reads and the registers of a move are left out. With `collapse`, repeats of a line count once.
// `marks` are lines to put after the first n requests (n, line), in the order of n.
inline std::vector<std::string> BoardTrace(const boardsim::Board& board, bool collapse = false,
                                           const std::vector<std::pair<size_t, std::string>>& marks = {}) {
    std::map<uint64_t, std::string> moves;
    for (const auto& move : board.Moves()) {
        char line[64];
        if (move.motor == boardsim::Motor::Carriage)
            std::snprintf(line, sizeof line, "carriage%c%llu", move.directionBit ? '+' : '-',
                          static_cast<unsigned long long>(move.Steps() / 4));
        else
            std::snprintf(line, sizeof line, "media%c%llu", move.directionBit ? '-' : '+',
                          static_cast<unsigned long long>(move.Steps()));
        moves[move.seq] = line;
    }
    std::vector<std::string> trace;
    auto add = [&](const std::string& line) {
        if (!collapse || trace.empty() || trace.back() != line) trace.push_back(line);
    };
    using Kind = boardsim::Request::Kind;
    size_t seen = 0;
    auto mark = marks.begin();
    auto addMarks = [&] {
        for (; mark != marks.end() && mark->first <= seen; ++mark) add(mark->second);
    };
    addMarks();
    for (const auto& r : board.Requests()) {
        char line[64] = {};
        if (r.kind == Kind::GetTransferBuffer) {
            add("push");
        } else if (r.kind == Kind::PassBegin) {
            add("begin");
        } else if (r.kind == Kind::ResetTransfer) {
            add("reset");
        } else if (r.kind == Kind::Read && r.value == 11) {
            add("ready");
        } else if (r.kind == Kind::Write && !r.data.empty() &&
                   (r.value == 5 || r.value == 10 || r.value == 13)) {
            const char* name = r.value == 5 ? "output" : (r.value == 10 ? "transfer" : "pump");
            std::snprintf(line, sizeof line, "%s=%x", name, r.data[0]);
            add(line);
        }
        auto move = moves.find(r.seq);
        if (move != moves.end()) add(move->second);
        ++seen;
        addMarks();
    }
    return trace;
}

// Transfer buffers of the engine's size, owned by the test.
class BufferSet {
  public:
    explicit BufferSet(int count) : storage_(count) {
        for (int i = 0; i < count; ++i) {
            storage_[i].assign(nexlio::kTransferBufferBytes, 0);
            set_[i] = storage_[i].data();
        }
    }
    const nexlio::TransferBufferSet& set() const { return set_; }
    std::vector<uint8_t>& buffer(int i) { return storage_[i]; }
    // Marks each buffer with its number, so the board's copy tells which one it got.
    void Mark() {
        for (size_t i = 0; i < storage_.size(); ++i) {
            storage_[i][0] = static_cast<uint8_t>(i + 1);
            storage_[i][nexlio::kTransferBufferBytes - 1] = static_cast<uint8_t>(0xA0 + i);
        }
    }

  private:
    std::vector<std::vector<uint8_t>> storage_;
    nexlio::TransferBufferSet set_{};
};

}  // namespace nexlio_testing
