// The library state on the simulated board, under a virtual clock, with its record in a temporary data
// folder and message boxes recorded; the instance is attached, so the exports work on it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "boardsim/board.h"
#include "nexlio/api/library.h"
#include "nexlio/api/nexlio.h"
#include "nexlio/api/print_job.h"
#include "nexlio/core/board_access.h"
#include "nexlio/param/print_param.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/usb_driver.h"
#include "support/small_job_settings.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"

namespace nexlio_testing {

// Runs `call`, an export that must refuse, and checks the one line of standard error that says why:
// "nexlio: <exportName> refused: ..." holding `why`.
template <class Call>
void ExpectRefused(const std::string& exportName, const std::string& why, Call&& call) {
    testing::internal::CaptureStderr();
    const int result = call();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(said.rfind("nexlio: " + exportName + " refused: ", 0), 0u) << said;
    EXPECT_NE(said.find(why), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

class LibraryFixture : public ::testing::Test {
  protected:
    LibraryFixture() { testing_support::UseSmallJobSettings(param_, board_); }

    void TearDown() override {
        library_.reset();
        auto violations = board_.Violations();
        EXPECT_TRUE(violations.empty()) << violations.front();
    }

    void SaveParam() { ASSERT_EQ(param_.SaveConfig(), 1); }

    // Saves the record, then builds and attaches the library as the load does.
    void Make(int buffersPerSet = 8) {
        SaveParam();
        nexlio::Library::Options options;
        options.picPrint.access = &access_;
        options.picPrint.buffersPerSet = buffersPerSet;
        library_ = std::make_unique<nexlio::Library>(options);
        library_->Attach();
    }

    // Built with 32 buffers a set and connected, as after the connection's start-up handshake.
    void MakeConnected(int64_t pauseIdleWaitMs = nexlio::CPicPrint::kPauseIdleWaitMs,
                       int buffersPerSet = 32) {
        SaveParam();
        nexlio::Library::Options options;
        options.picPrint.access = &access_;
        options.picPrint.buffersPerSet = buffersPerSet;
        options.picPrint.pauseIdleWaitMs = pauseIdleWaitMs;
        library_ = std::make_unique<nexlio::Library>(options);
        library_->Attach();
        library_->ClearPanelFlags(nexlio::FlagNotConnected);
    }

    // The record as "config.ini" holds it now.
    static nexlio::CPrintParam FileParam() { return nexlio::CPrintParam(); }

    // The set-up calls of a host for a job `width` pixels wide at x by y dpi.
    void SetUpJob(int width = 1000, int x = 360, int y = 360, int colorBits = 1) {
        ASSERT_EQ(SetEpsonVsdMode(1), 1);
        ASSERT_EQ(SetPrintColor(4), 1);
        ASSERT_EQ(SetColorBits(colorBits), 1);
        ASSERT_EQ(SetPrintDpi(x, y), 1);
        ASSERT_EQ(SetPageSize(width, 100), 1);
        for (auto set :
             {SetSpotColor1Setting, SetSpotColor2Setting, SetSpotColor3Setting, SetSpotColor4Setting}) {
            ASSERT_EQ(set(0), 1);
        }
    }

    static int Begin(int pct6 = 100, int mirror = 0) {
        return BeginPrint(0, 0, 0, 0, 100, 100, 100, 100, 100, pct6, mirror, 0);
    }

    nexlio::PrintJob& Job() { return library_->job(); }
    nexlio::CPicPrint& Pic() { return library_->picPrint(); }

    // Lines until the line store emits its first band, and per band after it.
    int LinesToFirstBand() { return Pic().LineData().TotalSlots() - Pic().LineData().FillIndex(); }
    int LinesPerBand() { return Pic().LineData().Advance(); }

    // A line of `rowBytes` bytes per channel with every byte of every channel set.
    static std::vector<uint8_t> InkLine(int rowBytes, uint8_t seed = 1) {
        std::vector<uint8_t> line(static_cast<size_t>(rowBytes) * 8);
        for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(seed + i * 7) | 1;
        return line;
    }

    bool SendLines(int count, const std::vector<uint8_t>& line) {
        for (int i = 0; i < count; ++i) {
            if (SendALine(line.data(), static_cast<int>(line.size()), 0) != 1) return false;
        }
        return true;
    }

    std::vector<boardsim::MotorMove> CarriageMoves() const {
        std::vector<boardsim::MotorMove> out;
        for (const auto& m : board_.Moves())
            if (m.motor == boardsim::Motor::Carriage) out.push_back(m);
        return out;
    }

    // The homing runs of the card: long carriage moves toward home.
    int HomingRuns() const {
        int runs = 0;
        for (const auto& m : CarriageMoves()) runs += !m.directionBit && m.Steps() > 100'000'000;
        return runs;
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
    std::unique_ptr<nexlio::Library> library_;
};

}  // namespace nexlio_testing
