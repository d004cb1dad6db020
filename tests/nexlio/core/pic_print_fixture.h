// The job controller on the simulated board, under a virtual clock, with its record in a temporary data
// folder and message boxes recorded: the ground of the job controller's tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "boardsim/board.h"
#include "nexlio/core/board_access.h"
#include "nexlio/core/board_link.h"
#include "nexlio/core/pic_print.h"
#include "nexlio/param/print_param.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/usb_driver.h"
#include "support/small_job_settings.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"

namespace nexlio_testing {

// One job's set-up: what the set-up exports would give the controller.
struct JobSetup {
    int width = 512;
    int x = 180;
    int y = 180;
    int colorBits = 1;
    int mirror = 0;
    int filePrint = 0;
    int startMode = 0;
    int startA = 0;
    int startB = 0;
    int divisor = 0;  // the vertical divisor; 0: y / 180
};

class PicPrintFixture : public ::testing::Test {
  protected:
    PicPrintFixture() { testing_support::UseSmallJobSettings(param_, board_); }

    void TearDown() override {
        print_.reset();
        auto violations = board_.Violations();
        EXPECT_TRUE(violations.empty()) << violations.front();
    }

    void SaveParam() { ASSERT_EQ(param_.SaveConfig(), 1); }

    // Saves the record, then builds the controller as the library would at load.
    void Make(int buffersPerSet = 8, int allocationLimit = -1) {
        SaveParam();
        nexlio::CPicPrint::Options options;
        options.access = &access_;
        options.buffersPerSet = buffersPerSet;
        options.allocationLimit = allocationLimit;
        options.pauseIdleWaitMs = pauseIdleWaitMs_;
        print_ = std::make_unique<nexlio::CPicPrint>(options);
    }

    // The set-up exports, then the begin. The record is the one saved by Make.
    nexlio::PicLineSlot* Begin(const JobSetup& job = {}) {
        job_ = job;
        print_->SetColorBits(job.colorBits);
        print_->SetDpiDivisor(job.divisor > 0 ? job.divisor : job.y / 180);
        print_->SetupResolution(job.x, job.y);
        nexlio::CPrintParam param;
        slot_ = print_->BeginPrintJob(job.width, param, job.filePrint, 0, job.startMode, job.startA,
                                      job.startB, 0, job.mirror, 0);
        return slot_;
    }

    // Fills the slot with a line of ink in `planes` planes over `pixels` pixels, its bytes from `seed`.
    static void FillLine(nexlio::PicLineSlot* slot, int pixels, int seed, int planes = 4) {
        slot->planeCount = planes;
        slot->leftBlank = 0;
        for (int p = 0; p < planes; ++p) {
            slot->planeLength[p] = pixels;
            const int bytes = (pixels + 7) / 8;
            for (int i = 0; i < bytes; ++i)
                slot->plane[p][i] = static_cast<uint8_t>(seed * 31 + p * 7 + i * 13 + 1);
        }
    }

    // Sends `count` lines of ink; false when the controller gave no slot.
    bool SendInkLines(int count, int seed = 1) {
        for (int i = 0; i < count; ++i) {
            if (!slot_) return false;
            FillLine(slot_, job_.width, seed + i);
            slot_ = print_->SendLine();
        }
        return slot_ != nullptr;
    }

    bool SendBlank(int count) {
        slot_ = print_->SendBlankLines(count);
        return slot_ != nullptr;
    }

    // Until the engine has executed every post (passes and paper steps) with the actions after it, at
    // most 20 s of real time.
    bool WaitEngineIdle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (print_->Engine()->PassesExecuted() < print_->BandsPosted() || !print_->PassDoneSignalled()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    std::vector<boardsim::MotorMove> MovesOf(boardsim::Motor motor) const {
        std::vector<boardsim::MotorMove> out;
        for (const auto& move : board_.Moves())
            if (move.motor == motor) out.push_back(move);
        return out;
    }

    // The values written to a 32-bit register, in order.
    std::vector<int32_t> RegisterWrites(uint16_t reg) const {
        std::vector<int32_t> out;
        for (const auto& bytes : board_.WritesTo(reg)) {
            if (bytes.size() >= 4) out.push_back(static_cast<int32_t>(nexlio::LoadLe32(bytes.data())));
        }
        return out;
    }

    testing_support::VirtualClock clock_;
    platform::ScopedClock installedClock_{clock_};
    testing_support::ScopedDataHome home_;
    std::shared_ptr<platform::RecordingPresenter> messages_ =
        std::make_shared<platform::RecordingPresenter>();
    platform::ScopedMessagePresenter presenter_{messages_};
    boardsim::Board board_;
    platform::usb::ScopedBackend backend_{board_.AsBackend()};
    nexlio::BoardAccess access_;
    nexlio::CPrintParam param_;
    // Event waits of the virtual clock last a thousandth of their length: an idle job thread is given
    // 10 s of real time before a pause parks without it.
    int64_t pauseIdleWaitMs_ = 10'000'000;
    JobSetup job_;
    nexlio::PicLineSlot* slot_ = nullptr;
    std::unique_ptr<nexlio::CPicPrint> print_;
};

}  // namespace nexlio_testing
