// Pause, resume and cancel from another thread while the job thread sends its lines, on the simulated
// board: the pause returns after the next band with the carriage parked; the resume flashes and brings
// it back; a cancel, printing or paused, lets no pass through; failures never leave a thread waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "pic_print_fixture.h"

namespace {

using namespace nexlio;
using nexlio_testing::PicPrintFixture;
using namespace std::chrono_literals;

class PicPrintPauseTest : public PicPrintFixture {
  protected:
    void TearDown() override {
        stopSending_ = true;
        Release(1 << 30);
        if (jobThread_.valid()) jobThread_.wait();
        PicPrintFixture::TearDown();
    }

    // The job thread: sends bands of ink until told to stop or refused, then (unless refused) ends the
    // job as the end export does. Returns the bands it sent.
    void StartJobThread(int bands) {
        ASSERT_NE(Begin(), nullptr);
        firstBand_ = print_->LineData().TotalSlots() - print_->LineData().FillIndex();
        perBand_ = print_->LineData().Advance();
        jobThread_ = std::async(std::launch::async, [this, bands] {
            int sent = 0;
            bool refused = !SendInkLines(firstBand_);
            while (!refused && sent < bands && !stopSending_) {
                for (int allowed = allowed_.load(); sent >= allowed && !stopSending_;
                     allowed = allowed_.load())
                    allowed_.wait(allowed);
                refused = !SendInkLines(perBand_, sent * 100);
                if (!refused) bandsSent_ = ++sent;
            }
            refused_ = refused;
            if (!refused) {
                std::lock_guard job(print_->JobLock());
                print_->EndPrintJob();
                print_->StopPrintJob(0, 0);
            }
            return sent;
        });
    }

    void Release(int bands) {
        allowed_ = bands;
        allowed_.notify_all();
    }

    bool JobThreadEnds() { return jobThread_.wait_for(20s) == std::future_status::ready; }

    bool WaitFor(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(100us);
        }
        return true;
    }

    int Pause() {
        std::lock_guard job(print_->JobLock());
        return print_->PausePrintJob(0);
    }
    int Cancel() {
        std::lock_guard job(print_->JobLock());
        return print_->StopPrintJob(1, 0);
    }

    size_t RequestCount() const { return board_.Requests().size(); }
    std::vector<boardsim::Request> RequestsSince(uint64_t seq) const {
        std::vector<boardsim::Request> out;
        for (const auto& r : board_.Requests())
            if (r.seq > seq) out.push_back(r);
        return out;
    }
    uint64_t LastSeq() const {
        const auto requests = board_.Requests();
        return requests.empty() ? 0 : requests.back().seq;
    }
    std::vector<boardsim::MotorMove> CarriageMovesSince(uint64_t seq) const {
        std::vector<boardsim::MotorMove> out;
        for (const auto& m : MovesOf(boardsim::Motor::Carriage))
            if (m.seq > seq) out.push_back(m);
        return out;
    }
    static bool IsWrite(const boardsim::Request& r, uint16_t reg) {
        return r.kind == boardsim::Request::Kind::Write && r.value == reg && r.ok && !r.data.empty();
    }

    int firstBand_ = 0;
    int perBand_ = 0;
    std::atomic<bool> stopSending_{false};
    std::atomic<int> allowed_{1 << 30};  // the job thread holds between bands once it sent this many
    std::atomic<int> bandsSent_{0};
    std::atomic<bool> refused_{false};
    std::future<int> jobThread_;
};

TEST_F(PicPrintPauseTest, PauseParksAtTheNextBandAndResumeBringsTheCarriageBack) {
    Make();
    StartJobThread(8);
    ASSERT_TRUE(WaitFor([&] { return print_->BandsPosted() >= 2; }));
    const uint64_t before = LastSeq();
    ASSERT_EQ(Pause(), 1);
    EXPECT_TRUE(print_->TestJobFlag(JobPaused));
    const int posted = print_->BandsPosted();
    const int parkDistance = print_->ParkDistance();
    EXPECT_GT(parkDistance, 0);
    EXPECT_EQ(print_->Displacement(), 0);
    EXPECT_EQ(print_->GetCarriagePosition(), 0);

    // The board saw the output 0x08 off, the park toward home, then the pumps off.
    const auto requests = RequestsSince(before);
    uint64_t outputOff = 0, pumpsOff = 0;
    for (const auto& r : requests) {
        if (!outputOff && IsWrite(r, BoardRegOutput) && (r.data[0] & kOutputSwitch08) == 0) outputOff = r.seq;
        if (IsWrite(r, BoardRegPump) && (r.data[0] & 0x03) == 0) pumpsOff = r.seq;
    }
    const auto parkMoves = CarriageMovesSince(before);
    ASSERT_FALSE(parkMoves.empty());
    const auto& park = parkMoves.back();
    EXPECT_FALSE(park.directionBit);
    EXPECT_EQ(park.Steps(), static_cast<uint64_t>(parkDistance) * 4);
    EXPECT_GT(outputOff, 0u);
    EXPECT_LT(outputOff, park.seq);
    EXPECT_GT(pumpsOff, park.seq);

    // The job thread waits while paused: nothing more is posted.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(print_->BandsPosted(), posted);

    const uint64_t beforeResume = LastSeq();
    EXPECT_EQ(print_->ResumePrintJob(), 1);
    EXPECT_FALSE(print_->TestJobFlag(JobPaused));
    // The flash (pump 0x22, output 0x08 pulses), then the carriage back where it was.
    int pulses = 0;
    bool flashPump = false;
    for (const auto& r : RequestsSince(beforeResume)) {
        if (IsWrite(r, BoardRegOutput) && (r.data[0] & kOutputSwitch08) != 0) ++pulses;
        if (IsWrite(r, BoardRegPump) && r.data[0] == 0x22) flashPump = true;
    }
    EXPECT_EQ(pulses, 2);  // finish_once_flash_times
    EXPECT_TRUE(flashPump);
    // The move back by the park distance, away from home.
    EXPECT_TRUE(WaitFor([&] {
        for (const auto& m : CarriageMovesSince(beforeResume))
            if (m.directionBit && m.Steps() == static_cast<uint64_t>(parkDistance) * 4) return true;
        return false;
    }));

    ASSERT_TRUE(JobThreadEnds());
    EXPECT_EQ(jobThread_.get(), 8);
    EXPECT_FALSE(refused_.load());
    EXPECT_GT(print_->BandsPosted(), posted);
    EXPECT_EQ(print_->JobFlags(), 0u);
}

TEST_F(PicPrintPauseTest, ResumeBeforeTheNextBandNeverStopsTheEmitter) {
    Make();
    allowed_ = 1;  // the job thread stays between its first and second band
    StartJobThread(4);
    ASSERT_TRUE(WaitFor([&] { return bandsSent_ >= 1; }));
    auto pause = std::async(std::launch::async, [this] { return Pause(); });
    ASSERT_TRUE(WaitFor([&] { return print_->TestJobFlag(JobPaused); }));
    EXPECT_EQ(print_->ResumePrintJob(), 1);
    EXPECT_FALSE(print_->TestJobFlag(JobPaused));
    // The pause waits for the next band.
    EXPECT_EQ(pause.wait_for(20ms), std::future_status::timeout);
    const int parks = print_->ParkDistance();
    Release(4);
    ASSERT_EQ(pause.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(pause.get(), 1);
    EXPECT_EQ(print_->ParkDistance(), parks);  // never parked
    ASSERT_TRUE(JobThreadEnds());
    EXPECT_EQ(jobThread_.get(), 4);
}

TEST_F(PicPrintPauseTest, CancelWhilePrintingLetsNoPassThrough) {
    Make();
    StartJobThread(1000);
    ASSERT_TRUE(WaitFor([&] { return print_->BandsPosted() >= 3; }));
    ASSERT_EQ(Cancel(), 1);
    const size_t transfers = board_.PassTransfers().size();
    EXPECT_EQ(print_->JobFlags(), 0u);
    EXPECT_FALSE(print_->Engine()->WorkerRunning());
    ASSERT_TRUE(JobThreadEnds());
    EXPECT_TRUE(refused_.load());
    EXPECT_EQ(board_.PassTransfers().size(), transfers);
    // The store the job thread was writing into stays until its next call.
    EXPECT_EQ(print_->SendLine(), nullptr);
    EXPECT_FALSE(print_->LineData().HasBlock());
    EXPECT_EQ(Cancel(), 0);  // nothing left to cancel
}

TEST_F(PicPrintPauseTest, CancelWhilePausedLetsNoPassThrough) {
    Make();
    StartJobThread(1000);
    ASSERT_TRUE(WaitFor([&] { return print_->BandsPosted() >= 2; }));
    ASSERT_EQ(Pause(), 1);
    const int posted = print_->BandsPosted();
    const size_t transfers = board_.PassTransfers().size();
    ASSERT_EQ(Cancel(), 1);
    ASSERT_TRUE(JobThreadEnds());
    EXPECT_TRUE(refused_.load());
    EXPECT_EQ(print_->BandsPosted(), posted);
    EXPECT_EQ(board_.PassTransfers().size(), transfers);
    EXPECT_EQ(print_->JobFlags(), 0u);
    EXPECT_EQ(print_->GetCarriagePosition(), 0);
}

TEST_F(PicPrintPauseTest, FailedParkReleasesTheEmitter) {
    Make();
    allowed_ = 2;
    StartJobThread(1000);
    ASSERT_TRUE(WaitFor([&] { return bandsSent_ >= 2; }));
    // The worker is gone (the board was lost mid-job): the park cannot be posted.
    print_->Engine()->StopTransThread();
    auto pause = std::async(std::launch::async, [this] { return Pause(); });
    ASSERT_TRUE(WaitFor([&] { return print_->TestJobFlag(JobPaused); }));
    Release(1000);
    ASSERT_EQ(pause.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(pause.get(), 0);
    EXPECT_FALSE(print_->TestJobFlag(JobPaused));
    ASSERT_EQ(messages_->Count(), 1u);
    EXPECT_EQ(messages_->Messages()[0].text, "Carriage Go Home Error");
    EXPECT_EQ(messages_->Messages()[0].caption, "ERROR");
    // The emitter went on and found no worker for its pass: the job thread is told, not stuck.
    ASSERT_TRUE(JobThreadEnds());
    EXPECT_TRUE(refused_.load());
    EXPECT_EQ(Cancel(), 1);
}

TEST_F(PicPrintPauseTest, PauseOfAStalledStreamParksAfterItsBound) {
    pauseIdleWaitMs_ = 2000;
    Make();
    allowed_ = 1;
    StartJobThread(4);
    ASSERT_TRUE(WaitFor([&] { return bandsSent_ >= 1; }));
    EXPECT_EQ(Pause(), 1);
    EXPECT_TRUE(print_->TestJobFlag(JobPaused));
    EXPECT_EQ(print_->Displacement(), 0);
    // The next band meets the pause and waits for the resume.
    const int posted = print_->BandsPosted();
    Release(4);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(print_->BandsPosted(), posted);
    EXPECT_EQ(print_->ResumePrintJob(), 1);
    ASSERT_TRUE(JobThreadEnds());
    EXPECT_EQ(jobThread_.get(), 4);
}

TEST_F(PicPrintPauseTest, BlankBandDuringAPauseIsStillAPaperStep) {
    pauseIdleWaitMs_ = 100;
    Make();
    ASSERT_NE(Begin(), nullptr);
    // The stream is idle: the pause parks without the emitter.
    ASSERT_EQ(Pause(), 1);
    ASSERT_EQ(print_->BandsPosted(), 0);
    const int64_t feed = print_->Engine()->FeedTotal();
    // Blank lines only: the band is a paper step, posted once the park is done, pause or not.
    ASSERT_TRUE(SendBlank(print_->LineData().TotalSlots() + 20));
    EXPECT_EQ(print_->BandsPosted(), 1);
    EXPECT_GT(print_->Engine()->FeedTotal(), feed);
    EXPECT_TRUE(print_->TestJobFlag(JobPaused));
    EXPECT_EQ(print_->ResumePrintJob(), 1);
    EXPECT_EQ(print_->EndPrintJob(), 1);
    EXPECT_EQ(print_->StopPrintJob(0, 0), 1);
}

TEST_F(PicPrintPauseTest, ParkForCleaningAndTwoPausersNeverWaitForever) {
    param_.SetParamByIndex(K_ClearPrintHeadDirection, 0);  // the cleaning side at the far end
    Make();
    std::atomic<int> pausedFlag{0};
    print_->BindJobPausedFlag(&pausedFlag);
    StartJobThread(1000);
    ASSERT_TRUE(WaitFor([&] { return print_->BandsPosted() >= 2; }));
    // A user's pause and a cleaning park at once: one of them pauses the job, the other finds it paused.
    auto user = std::async(std::launch::async, [this] { return Pause(); });
    auto clean = std::async(std::launch::async, [this] { return print_->MotorCommand(12); });
    ASSERT_EQ(user.wait_for(20s), std::future_status::ready);
    ASSERT_EQ(clean.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(user.get(), 1);
    EXPECT_EQ(clean.get(), 1);
    EXPECT_TRUE(print_->TestJobFlag(JobPaused | JobParkedAway));
    EXPECT_EQ(print_->MotorCommand(12), 0);  // parked already
    EXPECT_EQ(Cancel(), 1);
    ASSERT_TRUE(JobThreadEnds());
}

TEST_F(PicPrintPauseTest, CleaningParkOfAPrintingJobAndItsReturn) {
    param_.SetParamByIndex(K_ClearPrintHeadDirection, 0);
    Make();
    std::atomic<int> pausedFlag{0};
    print_->BindJobPausedFlag(&pausedFlag);
    StartJobThread(6);
    ASSERT_TRUE(WaitFor([&] { return print_->BandsPosted() >= 2; }));
    ASSERT_EQ(print_->MotorCommand(12), 1);
    EXPECT_EQ(pausedFlag.load(), 1);
    EXPECT_TRUE(print_->TestJobFlag(JobPaused));
    EXPECT_TRUE(print_->TestJobFlag(JobParkedAway));
    EXPECT_FALSE(print_->TestJobFlag(JobCleanParked));
    // Parked on the cleaning side.
    EXPECT_EQ(print_->GetCarriagePosition(), print_->CleanSidePosition());
    EXPECT_EQ(print_->MotorCommand(15), 1);  // the cleaning itself
    ASSERT_EQ(print_->MotorCommand(7), 1);
    EXPECT_EQ(pausedFlag.load(), 0);
    EXPECT_FALSE(print_->TestJobFlag(JobPaused | JobParkedAway));
    ASSERT_TRUE(JobThreadEnds());
    EXPECT_EQ(jobThread_.get(), 6);
    EXPECT_FALSE(refused_.load());
}

}  // namespace
