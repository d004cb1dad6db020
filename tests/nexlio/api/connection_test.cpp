// The device connection on the simulated board under the virtual clock: the first success homes and
// powers the printer, a slow homing brings a head cleaning before the printer is ready, a board lost while
// idle, during a print or under a cutter job, a board found again while a cleaning holds the carriage,
// and the state word's pair rule through all of it.
#include "nexlio/api/connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "library_fixture.h"
#include "nexlio/api/cleaning.h"
#include "nexlio/api/heater_poll.h"
#include "platform/thread_timer.h"

namespace {

using namespace nexlio;
using nexlio_testing::LibraryFixture;

constexpr uint16_t kRegSetTemp = 131;
constexpr uint16_t kRegFan = 18;
constexpr uint32_t kCutterJob = uint32_t{FlagExtraInForce} | ExtraCutterJob;

// The host's presenter: counts the boxes and, as a modal box's own event loop does, polls the connection
// while the box is up.
struct HostBoxes {
    std::vector<std::string> texts;
    std::vector<std::string> captions;
    std::vector<int> pollsDuringBox;
};

int HostCallback(void* context, const char* text, const char* caption, int) {
    auto* boxes = static_cast<HostBoxes*>(context);
    boxes->texts.emplace_back(text);
    boxes->captions.emplace_back(caption);
    boxes->pollsDuringBox.push_back(AdjustUsbDeviceIn());
    return 1;
}

class ConnectionTest : public LibraryFixture {
  protected:
    void TearDown() override {
        SetLibraryMessageCallback(nullptr, nullptr);
        LibraryFixture::TearDown();
    }

    // Polls until the cleaning thread has ended (a real-time bound: it runs under the virtual clock).
    bool WaitCleaningEnd() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (library_->cleaning().Running()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // Connects on a board that answers at once; the record of the board starts after it.
    void Connect() {
        ASSERT_EQ(AdjustUsbDeviceIn(), 1);
        ASSERT_EQ(GetCurrentFlag(), 0);
        board_.ClearRecord();
    }

    JobGlobals& Globals() { return library_->globals(); }
};

TEST_F(ConnectionTest, FirstSuccessHomesPowersOnAndReportsReady) {
    Make();
    EXPECT_EQ(GetCurrentFlag(), 1);
    ASSERT_EQ(AdjustUsbDeviceIn(), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(HomingRuns(), 1);
    // The board's set points read 0 (heaters off): the saved ones 50, 40 and 30 are sent, as digits.
    EXPECT_EQ(board_.WritesTo(kRegSetTemp),
              (std::vector<std::vector<uint8_t>>{{'5', '0', '4', '0', '3', '0'}}));
    // Fan_Speed_Setting 0 takes Fan_High_Speed.
    EXPECT_EQ(board_.WritesTo(kRegFan), (std::vector<std::vector<uint8_t>>{{250}}));
    EXPECT_EQ(Globals().deviceConnected.load(), 1);
    EXPECT_EQ(Globals().connectHandshakeDone.load(), 1);
    // distance_carriage_paper = base_point_distance / 180 x 25.4, saved.
    EXPECT_NEAR(FileParam().Get_distance_carriage_paper(), 1110 / 180.0 * 25.4, 1e-3);
    EXPECT_TRUE(messages_->Messages().empty());

    // Connected: later polls check and answer without bringing the printer into service again.
    board_.ClearRecord();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(AdjustUsbDeviceIn(), 1);
    EXPECT_TRUE(board_.Moves().empty());
    EXPECT_TRUE(board_.WritesTo(kRegFan).empty());
}

TEST_F(ConnectionTest, SetPointsTheBoardHoldsAreSentBack) {
    Make();
    // The heaters run at 45, 35 and 25: switching them on keeps those.
    ASSERT_EQ(Pic().SetHeaterTemps(45, 35, 25), 1);
    board_.ClearRecord();
    ASSERT_EQ(AdjustUsbDeviceIn(), 1);
    EXPECT_EQ(board_.WritesTo(kRegSetTemp),
              (std::vector<std::vector<uint8_t>>{{'4', '5', '3', '5', '2', '5'}}));
    EXPECT_EQ(library_->panel().heaterSetTemp[0].load(), 45);
}

TEST_F(ConnectionTest, SlowHomingCleansTheHeadsBeforeThePrinterIsReady) {
    // The homing run stands busy for 150 s of printer time; each poll of the wait counts 100 ms. The moves
    // after it run as usual: a move of known length that stood that long would count as a lost board.
    board_.SetMotorBusy(boardsim::Motor::Carriage, 1, 150'000);
    clock_.SetSleepStretch(100);
    Make();
    const int64_t start = clock_.NowMs();
    clock_.SetSleepHook([this, start](int64_t) {
        if (clock_.NowMs() - start >= 150'000) board_.SetMotorBusy(boardsim::Motor::Carriage, 1, 0);
    });
    EXPECT_EQ(AdjustUsbDeviceIn(), 0);
    EXPECT_GT(clock_.NowMs() - start, DeviceConnection::kSlowHomingMs);
    EXPECT_EQ(HomingRuns(), 1);
    EXPECT_TRUE(library_->cleaning().ProgressPending());

    // The cleaning runs on its own thread; the printer stays not ready meanwhile and after it, until the
    // progress timer of this thread has seen its end.
    ASSERT_TRUE(WaitCleaningEnd());
    EXPECT_EQ(AdjustUsbDeviceIn(), 0);
    EXPECT_EQ(GetCurrentFlag() & FlagNotConnected, FlagNotConnected);
    // Park, cleaning sequence (QJ23_clean_mode 0 uses pump codes 0x22 and 0x33) and return.
    int pumpCodes33 = 0;
    for (const auto& w : board_.WritesTo(13)) pumpCodes33 += w[0] == 0x33;
    EXPECT_EQ(pumpCodes33, 3);
    EXPECT_EQ(Globals().cleaningCount.load(), 0);  // no job printed

    clock_.Advance(HeadCleaning::kProgressPeriodMs);
    EXPECT_EQ(platform::PumpThreadTimers(), 1);
    EXPECT_FALSE(library_->cleaning().ProgressPending());
    EXPECT_EQ(GetCurrentFlag() & FlagCleanProgress, 0u);
    EXPECT_EQ(AdjustUsbDeviceIn(), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(HomingRuns(), 1);
    clock_.SetSleepHook(nullptr);
}

TEST_F(ConnectionTest, CleaningThreadThatCannotStartDoesNotHoldThePrinter) {
    board_.SetMotorBusy(boardsim::Motor::Carriage, 1, 150'000);
    clock_.SetSleepStretch(100);
    Make();
    library_->cleaning().SetThreadStarter([](platform::Thread&, std::function<void()>) {
        throw std::system_error(EAGAIN, std::generic_category());
    });
    // The progress is taken down and the finished event set: the same poll reports the printer ready.
    EXPECT_EQ(AdjustUsbDeviceIn(), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_FALSE(library_->cleaning().ProgressPending());
    EXPECT_EQ(platform::ThreadTimerCount(), 0);
}

TEST_F(ConnectionTest, LostWhileIdleAndFoundAgain) {
    Make();
    Connect();
    board_.Unplug();
    EXPECT_EQ(AdjustUsbDeviceIn(), 0);
    EXPECT_EQ(GetCurrentFlag(), 1);
    EXPECT_EQ(Globals().deviceConnected.load(), 0);
    EXPECT_FALSE(library_->heaterPoll().On());
    EXPECT_EQ(AdjustUsbDeviceIn(), 0);
    EXPECT_TRUE(messages_->Messages().empty());

    // Plugged in again: the next poll brings it into service as the first did.
    board_.Plug();
    EXPECT_EQ(AdjustUsbDeviceIn(), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(HomingRuns(), 1);
    EXPECT_EQ(board_.WritesTo(kRegFan).size(), 1u);
}

TEST_F(ConnectionTest, LostDuringAPrintShowsOneBoxAndCancelsTheJob) {
    Make();
    Connect();
    HostBoxes boxes;
    ASSERT_EQ(SetLibraryMessageCallback(HostCallback, &boxes), 1);
    SetUpJob();
    ASSERT_EQ(Begin(), 1);
    const auto line = InkLine(128);
    ASSERT_TRUE(SendLines(LinesToFirstBand() + LinesPerBand(), line));
    board_.ClearRecord();
    EXPECT_EQ(AdjustUsbDeviceIn(), 1);
    EXPECT_EQ(GetCurrentFlag(), FlagPrinting);
    // Busy: the device check alone, without the key-state register.
    for (const auto& r : board_.Requests()) EXPECT_NE(r.value, 16) << "request " << r.seq;

    board_.Unplug();
    // The job's next band fails on the lost board and drops its handle.
    for (int i = 0; i < 4 * LinesPerBand() && SendALine(line.data(), static_cast<int>(line.size()), 0) == 1;
         ++i) {
    }
    EXPECT_EQ(AdjustUsbDeviceIn(), 0);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], DeviceConnection::kLossText);
    EXPECT_EQ(boxes.captions[0], "ERROR");
    // A poll from the box's own event loop meets the report and returns at once.
    EXPECT_EQ(boxes.pollsDuringBox, std::vector<int>{0});
    EXPECT_EQ(Globals().jobPrinting.load(), 0);
    EXPECT_EQ(GetCurrentFlag(), 1);
    EXPECT_EQ(Globals().deviceLossReporting.load(), 0);

    // The job thread's next line finds the job cancelled; its end finds nothing left to end, and says
    // that the job did not print whole.
    EXPECT_EQ(SendALine(line.data(), static_cast<int>(line.size()), 0), 0);
    EXPECT_EQ(EndPrint(1, 1), 0);
    EXPECT_EQ(AdjustUsbDeviceIn(), 0);
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(messages_->Messages().empty());  // nothing went past the host's presenter

    board_.Plug();
    EXPECT_EQ(AdjustUsbDeviceIn(), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(boxes.texts.size(), 1u);
}

// A cutter job holds the carriage like a print: its loss is reported once, and a board found again is
// not homed under it.
TEST_F(ConnectionTest, OpenCutterJobIsLikeAPrint) {
    struct Case {
        const char* name;
        bool extraBit;  // the cutter's bit of the second state word, else the job global
    };
    for (const Case c : {Case{"state word", true}}) {
        SCOPED_TRACE(c.name);
        Make();
        Connect();
        HostBoxes boxes;
        ASSERT_EQ(SetLibraryMessageCallback(HostCallback, &boxes), 1);
        if (c.extraBit)
            library_->SetPanelFlags(kCutterJob);
        else
            Globals().cutterJobOpen = 1;
        board_.Unplug();
        // The cutter's next board read fails on the lost board and drops the handle.
        EXPECT_EQ(Pic().IsCarriageBusy(), 0);
        EXPECT_EQ(AdjustUsbDeviceIn(), 0);
        EXPECT_EQ(boxes.texts.size(), 1u);
        board_.Plug();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(AdjustUsbDeviceIn(), 0);
        EXPECT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(HomingRuns(), 0);

        // The cutter job ends: the printer is brought into service.
        if (c.extraBit)
            library_->ClearPanelFlags(kCutterJob);
        else
            Globals().cutterJobOpen = 0;
        EXPECT_EQ(AdjustUsbDeviceIn(), 1);
        EXPECT_EQ(HomingRuns(), 1);
        SetLibraryMessageCallback(nullptr, nullptr);
        library_.reset();
        board_.ClearRecord();
    }
}

// A board lost under a running cutting job: one box, the cutting job cancelled (so nothing holds the
// printer any more), and the board found again is brought into service.
TEST_F(ConnectionTest, LostDuringACuttingJobShowsOneBoxAndCancelsIt) {
    Make();
    Connect();
    HostBoxes boxes;
    ASSERT_EQ(SetLibraryMessageCallback(HostCallback, &boxes), 1);
    ASSERT_EQ(SendCpInit(0, 0), 1);
    ASSERT_NE(GetCurrentExtraFlag() & static_cast<int>(ExtraCutterJob), 0);
    board_.Unplug();
    EXPECT_EQ(Pic().IsCarriageBusy(), 0);  // the next board read drops the handle
    EXPECT_EQ(AdjustUsbDeviceIn(), 0);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], DeviceConnection::kLossText);
    EXPECT_EQ(Globals().cutterJobOpen.load(), 0);
    EXPECT_EQ(GetCurrentExtraFlag() & static_cast<int>(ExtraCutterJob), 0);
    EXPECT_EQ(GetCurrentFlag(), 1);
    // The host's job thread, sending on, learns why its job is gone.
    nexlio_testing::ExpectRefused("SendCPCutUp", "the cutting job was cancelled when the printer was lost",
                                  [] { return SendCPCutUp(10, 10); });

    board_.Plug();
    EXPECT_EQ(AdjustUsbDeviceIn(), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(HomingRuns(), 1);
    EXPECT_EQ(boxes.texts.size(), 1u);
    // A job begun on the board found again is a job like any other.
    ASSERT_EQ(SendCpInit(0, 0), 1);
    ASSERT_EQ(SendCpEnd(0, 0), 1);
    nexlio_testing::ExpectRefused("SendCPCutUp", "no cutting job is open",
                                  [] { return SendCPCutUp(10, 10); });
    SetLibraryMessageCallback(nullptr, nullptr);
}

// A board found again while a head cleaning still moves the carriage: no homing until it has ended.
TEST_F(ConnectionTest, FoundAgainDuringACleaningWaitsForItsEnd) {
    Make();
    Connect();
    // The cleaning thread holds in its first sleep of a second or more until released (or told to stop,
    // so that a test that fails early still ends): not in the display's pauses, which it takes under the
    // panel lock that this thread's flag changes need.
    HeadCleaning* cleaning = &library_->cleaning();
    std::atomic<bool> release{false};
    std::atomic<bool> held{false};
    std::atomic<std::thread::id> cleaningThread{};
    library_->cleaning().SetThreadStarter([&](platform::Thread& thread, std::function<void()> body) {
        thread.Start([&cleaningThread, body] {
            cleaningThread = std::this_thread::get_id();
            body();
        });
    });
    clock_.SetSleepHook([&](int64_t ms) {
        if (ms < 1000 || std::this_thread::get_id() != cleaningThread.load()) return;
        held = true;
        while (!release.load() && !cleaning->Stopping()) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    ASSERT_EQ(SetEpsonFlashBegin(), 1);
    ASSERT_TRUE(library_->cleaning().Running());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!held.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (!held.load()) {
        release = true;
        clock_.SetSleepHook(nullptr);
        FAIL() << "the cleaning never reached a long sleep";
    }

    // Lost and found while it runs: the printer shows not connected and idle, as after a lost handle.
    Globals().deviceConnected = 0;
    library_->ResetCurrentFlag(FlagNotConnected);
    board_.ClearRecord();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(AdjustUsbDeviceIn(), 0);
    EXPECT_EQ(HomingRuns(), 0);
    EXPECT_TRUE(messages_->Messages().empty());

    release = true;
    ASSERT_TRUE(WaitCleaningEnd());
    // Its progress still shows until this thread's timer has seen the end.
    EXPECT_EQ(AdjustUsbDeviceIn(), 0);
    EXPECT_EQ(HomingRuns(), 0);
    clock_.Advance(HeadCleaning::kProgressPeriodMs);
    platform::PumpThreadTimers();
    EXPECT_EQ(AdjustUsbDeviceIn(), 1);
    EXPECT_EQ(HomingRuns(), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    clock_.SetSleepHook(nullptr);
}

// Bringing the printer into service clears the other bits of the first word, but bit 31 keeps saying
// that the second word is in force.
TEST_F(ConnectionTest, SecondWordInForceKeepsBit31) {
    Make();
    library_->SetPanelFlags(uint32_t{FlagExtraInForce} | ExtraHeaterMenu);
    library_->SetPanelFlags(FlagMainMenu);
    // Busy by the state word (bit 31): the device check alone, which passes.
    EXPECT_EQ(AdjustUsbDeviceIn(), 1);
    EXPECT_EQ(static_cast<uint32_t>(GetCurrentFlag()), FlagExtraInForce);
    EXPECT_EQ(GetCurrentExtraFlag(), static_cast<int>(ExtraHeaterMenu));
    EXPECT_EQ(HomingRuns(), 1);
}

TEST_F(ConnectionTest, MachineVariantsWithoutTheKeyStateNeverConnect) {
    for (int variant : {1, 2}) {
        SCOPED_TRACE(variant);
        param_.SetParamByIndex(K_MachineFactorySetting, variant);
        Make();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(AdjustUsbDeviceIn(), 0);
        EXPECT_EQ(GetCurrentFlag(), 1);
        EXPECT_EQ(HomingRuns(), 0);
        library_.reset();
    }
}

TEST_F(ConnectionTest, BoardNotReadyIsNotConnected) {
    board_.SetKeyState2(0);
    Make();
    EXPECT_EQ(AdjustUsbDeviceIn(), 0);
    EXPECT_EQ(GetCurrentFlag(), 1);
    board_.SetKeyState2(1);
    EXPECT_EQ(AdjustUsbDeviceIn(), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
}

}  // namespace
