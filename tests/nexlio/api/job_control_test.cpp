// The host-stream job exports and pause, resume and cancel, on the library state with the simulated
// board: the refusals that move nothing, the delay ring through the plain line export, the vertical
// calibration run, a mark line that fails, and a pause that fails or meets the stream's end.
#include "nexlio/api/job_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "library_fixture.h"

namespace {

using namespace nexlio;
using nexlio_testing::LibraryFixture;
using namespace std::chrono_literals;

class JobControlTest : public LibraryFixture {
  protected:
    void TearDown() override {
        stopSending_ = true;
        if (jobThread_.valid()) jobThread_.wait();
        LibraryFixture::TearDown();
    }

    // Built, connected, with a pause that never gives up on an idle job thread by itself.
    void MakeReady() { MakeConnected(10'000'000); }

    // The host's set-up calls for a job of `colors` colour rows.
    void SetUpStream(int colors, int width = 1000, int x = 360, int y = 360, int lines = 100, int spot = 0) {
        ASSERT_EQ(SetEpsonVsdMode(1), 1);
        ASSERT_EQ(SetPrintColor(colors), colors >= 0 && colors <= 8 ? 1 : 0);
        ASSERT_EQ(SetColorBits(1), 1);
        ASSERT_EQ(SetPrintDpi(x, y), 1);
        ASSERT_EQ(SetPageSize(width, lines), 1);
        // The fourth also sets the record's UV mode from the four.
        for (auto set :
             {SetSpotColor1Setting, SetSpotColor2Setting, SetSpotColor3Setting, SetSpotColor4Setting})
            ASSERT_EQ(set(spot), 1);
    }

    static int BeginStream(int filePrint = 0) {
        return BeginPrint_TAVRIS(filePrint, 0, 0, 0, 100, 100, 100, 100, 100, 100, 0, 0);
    }

    JobControl& Control() { return library_->jobControl(); }
    int SentLines() { return library_->globals().sentLineCount.load(); }

    // A host line of `colors` rows of `rowBytes`, every byte inked.
    static std::vector<uint8_t> StreamLine(int colors, int rowBytes, uint8_t seed = 1) {
        std::vector<uint8_t> line(static_cast<size_t>(colors) * rowBytes);
        for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(seed + i * 5) | 1;
        return line;
    }

    bool SendStream(int count, int colors, int rowBytes) {
        auto line = StreamLine(colors, rowBytes);
        for (int i = 0; i < count; ++i) {
            if (SendALine_TAVRIS(line.data(), static_cast<int>(line.size()), 0) != 1) return false;
        }
        return true;
    }

    std::vector<boardsim::MotorMove> MediaMoves() const {
        std::vector<boardsim::MotorMove> out;
        for (const auto& m : board_.Moves())
            if (m.motor == boardsim::Motor::Media) out.push_back(m);
        return out;
    }

    static bool WaitFor(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(100us);
        }
        return true;
    }

    // The job thread of a host: `lines` lines of 4 colour rows of 128 bytes, then the end of the stream.
    // It holds before line `holdAt_` until that is raised.
    void StartStreamThread(int lines) {
        jobThread_ = std::async(std::launch::async, [this, lines] {
            auto line = StreamLine(4, 128);
            int sent = 0;
            for (; sent < lines && !stopSending_; ++sent) {
                while (sent >= holdAt_.load() && !stopSending_) std::this_thread::sleep_for(100us);
                if (SendALine_TAVRIS(line.data(), static_cast<int>(line.size()), 0) != 1) break;
                linesSent_ = sent + 1;
            }
            atEnd_ = true;
            return EndPrint_TAVRIS(sent < lines, sent < lines);
        });
    }

    bool JobThreadEnds() { return jobThread_.wait_for(20s) == std::future_status::ready; }

    std::future<int> jobThread_;
    std::atomic<bool> stopSending_{false};
    std::atomic<int> holdAt_{INT32_MAX};
    std::atomic<bool> atEnd_{false};
    std::atomic<int> linesSent_{0};
};

TEST_F(JobControlTest, LayoutsThatCannotPrintAreRefusedBeforeAnythingMoves) {
    param_.SetParamByIndex(K_Keziji_if_Release_Paper_Print, 1);  // a calibration run would move the media
    struct Case {
        int colors;
        int inkMode;
        int channelMask;  // color_select_kcmylclm
        HostStreamRefusal why;
    } cases[] = {
        {9, 0, 0, HostStreamRefusal::ColorCount},
        {1, 24, 0, HostStreamRefusal::NoChannels},    // 2, 2, 3, 3: the one row reaches no channel
        {4, 0, 0xF0, HostStreamRefusal::NoChannels},  // only the spot channels, which the job lacks
        {4, 28, 0, HostStreamRefusal::InkMode},
        {8, -1, 0, HostStreamRefusal::InkMode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.colors << " colours, ink mode " << c.inkMode << ", mask " << c.channelMask);
        param_.SetParamByIndex(K_ink_mode_select, c.inkMode);
        param_.SetParamByIndex(K_color_select_kcmylclm, c.channelMask);
        MakeReady();
        SetUpStream(c.colors);
        board_.ClearRecord();
        EXPECT_EQ(BeginStream(), 0);
        EXPECT_EQ(Control().LastRefusal(), StreamBeginRefusal::Layout);
        EXPECT_EQ(Control().LastLayoutRefusal(), c.why);
        EXPECT_EQ(GetCurrentFlag(), 0);
        EXPECT_TRUE(board_.Moves().empty());
        EXPECT_FALSE(Control().Stream().HasRing());
        EXPECT_EQ(SendALine_TAVRIS(StreamLine(c.colors, 128).data(), c.colors * 128, 0), 0);
    }
    // A colour count SetPrintColor refused still reaches the begin: it refuses it too.
    MakeReady();
    SetUpStream(0);  // taken as 4
    ASSERT_EQ(SetPrintColor(12), 0);
    EXPECT_EQ(BeginStream(), 0);
    EXPECT_EQ(Control().LastLayoutRefusal(), HostStreamRefusal::ColorCount);
}

TEST_F(JobControlTest, RowDelaysReachThePrinterThroughThePlainLineExport) {
    struct Case {
        int y, uvMode, colorMode;
        int64_t slots;
    } cases[] = {
        {720, 0, 0, 5},
        {360, 0, 0, 3},
        {720, 1, 2, 1},  // a colour mode without offsets: none, whatever an earlier job had
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << " dpi, mode " << c.uvMode << "/" << c.colorMode);
        param_.SetParamByIndex(K_8color_printer_color_mode, c.colorMode);
        MakeReady();
        SetUpStream(4, 1000, 360, c.y, 100, c.uvMode);
        ASSERT_EQ(BeginStream(), 1);
        EXPECT_EQ(Control().Stream().RingSlots(), c.slots);
        ASSERT_TRUE(SendStream(10, 4, 128));
        // One 8-row line per host line at once; the delayed rows follow at the end.
        EXPECT_EQ(SentLines(), 10);
        ASSERT_EQ(EndPrint_TAVRIS(0, 0), 1);
        EXPECT_EQ(SentLines(), 10 + c.slots - 1);
        EXPECT_FALSE(Control().Stream().HasRing());
        EXPECT_EQ(GetCurrentFlag(), 0);
    }
}

TEST_F(JobControlTest, SecondBeginLeavesTheRunningJobAlone) {
    param_.SetParamByIndex(K_Keziji_if_Release_Paper_Print, 1);
    MakeReady();
    SetUpStream(4, 1000, 360, 720);
    ASSERT_EQ(BeginStream(), 1);
    ASSERT_TRUE(SendStream(3, 4, 128));
    board_.ClearRecord();
    EXPECT_EQ(BeginStream(), 0);
    EXPECT_EQ(Control().LastRefusal(), StreamBeginRefusal::JobOpen);
    EXPECT_TRUE(MediaMoves().empty());
    EXPECT_EQ(Control().Stream().RingSlots(), 5);
    ASSERT_TRUE(SendStream(3, 4, 128));
    ASSERT_EQ(EndPrint_TAVRIS(0, 0), 1);
    EXPECT_EQ(SentLines(), 6 + 4);
}

TEST_F(JobControlTest, ChannelMaskZeroesTheHostsRowsOnlyForTheChannelsItDisables) {
    param_.SetParamByIndex(K_color_select_kcmylclm, 0x0F);
    MakeReady();
    SetUpStream(6);
    ASSERT_EQ(BeginStream(), 1);
    auto line = StreamLine(6, 128);
    const auto before = line;
    ASSERT_EQ(SendALine_TAVRIS(line.data(), static_cast<int>(line.size()), 0), 1);
    EXPECT_TRUE(std::equal(line.begin(), line.begin() + 4 * 128, before.begin()));
    EXPECT_TRUE(std::all_of(line.begin() + 4 * 128, line.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(EndPrint_TAVRIS(1, 1), 1);
}

TEST(JobRowsTest, QuotientsBelowOneCountAsOne) {
    struct Case {
        int headType, y;
        int64_t lines, rows;
    } cases[] = {
        {22, 720, 1000, 500 + 360},  {22, 360, 1000, 1000 + 360},
        {22, 180, 1000, 1000 + 360}, {22, 0, 1000, 1000 + 360},
        {23, 720, 1000, 250 + 180},  {23, 90, 1000, 1000 + 180},
        {23, -720, 10, 10 + 180},    {26, 100, int64_t{1} << 40, (int64_t{1} << 40) + 360},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JobControl::JobRows(c.headType, c.lines, c.y), c.rows) << c.headType << " at " << c.y;
}

TEST_F(JobControlTest, CalibrationRunScalesTheFeedOnlyFromACountItCanDivideBy) {
    param_.SetParamByIndex(K_Keziji_if_Release_Paper_Print, 1);
    param_.SetParamByIndex(K_Is_Adjust_Vert_Motor_Move, 1);
    param_.Set_Adjust_Vert_Motor_Move_Device_Dpi(0.1f);
    struct Case {
        double countsPerStep;
        float stepLength;  // in the record afterwards
    } cases[] = {
        {0.0, 10.0f},  // no second count: the record keeps its value and is not saved
        {2.0, 18.0f},  // 1 / 2 x 0.1 x 360
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countsPerStep);
        MakeReady();
        board_.SetFeedEncoder(c.countsPerStep);
        SetUpStream(4, 1000, 360, 360, 100);
        board_.ClearRecord();
        ASSERT_EQ(BeginStream(), 1);
        EXPECT_EQ(Control().LastJobRows(), 100 / 2 + 180);
        const auto moves = MediaMoves();
        ASSERT_GE(moves.size(), 2u);
        EXPECT_EQ(moves[0].Steps(), 2300u);  // 230 rows of 10 steps, forward and back
        EXPECT_FALSE(moves[0].directionBit);
        EXPECT_EQ(moves[1].Steps(), 2300u);
        EXPECT_TRUE(moves[1].directionBit);
        EXPECT_FLOAT_EQ(FileParam().Get_VertMotorOneStepLength(), c.stepLength);
        EXPECT_EQ(EndPrint_TAVRIS(1, 1), 1);
    }
}

TEST_F(JobControlTest, FilePrintRunsNoCalibration) {
    param_.SetParamByIndex(K_Keziji_if_Release_Paper_Print, 1);
    MakeReady();
    SetUpStream(4);
    board_.ClearRecord();
    ASSERT_EQ(BeginStream(1), 1);
    EXPECT_TRUE(MediaMoves().empty() || MediaMoves()[0].Steps() != 2300u);
    EXPECT_EQ(Control().LastCalibrationSteps(), 0);
    EXPECT_EQ(EndPrint_TAVRIS(1, 1), 1);
}

TEST_F(JobControlTest, RefusedMarkLineEndsTheJobItBegan) {
    MakeReady();
    // Mark files of many inked lines; the picture fits the check at begin but not its first pass.
    CutMarkRecord mark;
    mark.header.magic = RasterFileHeader::kMagic;
    mark.header.colours = 1;
    mark.header.bytesPerColourRow = 16;
    mark.header.lineCount = 4000;
    mark.data.assign(16 * 4000, 0xFF);
    Pic().SetCutMarks(mark, mark);
    ASSERT_TRUE(Pic().CutMarksLoaded());
    SetUpStream(4, 11264, 180, 180);
    const int pageLines = library_->globals().pageLines.load();
    EXPECT_EQ(BeginStream(), 0);
    EXPECT_EQ(Control().LastRefusal(), StreamBeginRefusal::MarkLine);
    EXPECT_EQ(library_->globals().pageLines.load(), pageLines + 4000);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(library_->globals().jobPrinting.load(), 0);
    EXPECT_EQ(Pic().JobFlags(), 0u);
    EXPECT_FALSE(Control().Stream().HasRing());
    EXPECT_EQ(messages_->Count(), 1u);
    // The host's end of the refused job finds nothing to end.
    EXPECT_EQ(EndPrint_TAVRIS(1, 1), 1);
}

TEST_F(JobControlTest, ExportsWithoutAJob) {
    MakeReady();
    library_->SetPanelFlags(FlagPaused);
    EXPECT_EQ(PausePrint(), 0);
    EXPECT_EQ(CancelPrint(0), 0);
    EXPECT_EQ(GetCurrentFlag(), FlagPaused);
    EXPECT_EQ(ResumePrint(), 0);
    EXPECT_EQ(GetCurrentFlag(), 0);  // the resume clears the pause bit whatever it found
    board_.ClearRecord();
    EXPECT_EQ(SetUsbDeviceNoReset(), 1);
    EXPECT_TRUE(board_.Requests().empty());
    EXPECT_EQ(EndPrint_TAVRIS(0, 0), 1);
}

TEST_F(JobControlTest, PauseResumeAndCancelOfAStreamingJob) {
    MakeReady();
    SetUpStream(4, 1000, 360, 360, 4000);
    ASSERT_EQ(BeginStream(), 1);
    StartStreamThread(3000);
    ASSERT_TRUE(WaitFor([&] { return Pic().BandsPosted() >= 2; }));
    ASSERT_EQ(PausePrint(), 1);
    EXPECT_EQ(GetCurrentFlag(), FlagPrinting | FlagPaused);
    EXPECT_EQ(IsJobPaused(), 1);
    const int posted = Pic().BandsPosted();
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(Pic().BandsPosted(), posted);
    ASSERT_EQ(ResumePrint(), 1);
    EXPECT_EQ(GetCurrentFlag(), FlagPrinting);
    EXPECT_EQ(IsJobPaused(), 0);
    ASSERT_TRUE(WaitFor([&] { return Pic().BandsPosted() > posted + 1; }));
    // A cancel while the stream runs: the job thread's next line is refused and its end finds no job.
    EXPECT_EQ(SetUsbDeviceNoReset(), 1);
    ASSERT_TRUE(JobThreadEnds());
    EXPECT_LT(linesSent_.load(), 3000);
    EXPECT_EQ(jobThread_.get(), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(Pic().JobFlags(), 0u);
    EXPECT_FALSE(Control().Stream().HasRing());
}

// The host's own cancel refuses its job thread's next line without a line on standard error: the host
// knows why. Once a job has begun again, a line without a job is reported as before.
TEST_F(JobControlTest, TheHostsOwnCancelRefusesTheNextLineWithoutAReport) {
    MakeReady();
    SetUpStream(4, 1000, 360, 360, 4000);
    ASSERT_EQ(BeginStream(), 1);
    StartStreamThread(3000);
    ASSERT_TRUE(WaitFor([&] { return Pic().BandsPosted() >= 2; }));
    testing::internal::CaptureStderr();
    EXPECT_EQ(CancelPrint(0), 1);
    const bool ended = JobThreadEnds();
    auto line = StreamLine(4, 128);
    EXPECT_EQ(SendALine_TAVRIS(line.data(), static_cast<int>(line.size()), 0), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_LT(linesSent_.load(), 3000);
    EXPECT_EQ(said, "");
    EXPECT_EQ(GetCurrentFlag(), 0);

    SetUpStream(4, 1000, 360, 360, 10);
    ASSERT_EQ(BeginStream(), 1);
    ASSERT_TRUE(SendStream(10, 4, 128));
    ASSERT_EQ(EndPrint_TAVRIS(0, 0), 1);
    nexlio_testing::ExpectRefused("SendALine_TAVRIS", "no job takes lines",
                  [&] { return SendALine_TAVRIS(line.data(), static_cast<int>(line.size()), 0); });
}

// A cancel that comes once the job has ended (the operator's key just as its last line went) finds
// nothing to cancel: no refusal to report. Before any job, a cancel is refused as before.
TEST_F(JobControlTest, ACancelAfterTheJobEndedIsNoRefusal) {
    MakeReady();
    nexlio_testing::ExpectRefused("CancelPrint", "no job is printing", [] { return CancelPrint(0); });
    SetUpStream(4, 1000, 360, 360, 10);
    ASSERT_EQ(BeginStream(), 1);
    ASSERT_TRUE(SendStream(10, 4, 128));
    ASSERT_EQ(EndPrint_TAVRIS(0, 0), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CancelPrint(0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(GetCurrentFlag(), 0);
}

TEST_F(JobControlTest, FailedPauseIsUndone) {
    MakeReady();
    SetUpStream(4, 1000, 360, 360, 4000);
    ASSERT_EQ(BeginStream(), 1);
    StartStreamThread(3000);
    ASSERT_TRUE(WaitFor([&] { return Pic().BandsPosted() >= 2; }));
    // The worker is gone (the board was lost): the park cannot be posted.
    Pic().Engine()->StopTransThread();
    EXPECT_EQ(PausePrint(), 0);
    EXPECT_EQ(GetCurrentFlag() & FlagPaused, 0);
    EXPECT_EQ(IsJobPaused(), 0);
    EXPECT_FALSE(Pic().TestJobFlag(JobPaused));
    // The emitter was let go: the job thread is refused and ends its job.
    ASSERT_TRUE(JobThreadEnds());
    EXPECT_EQ(GetCurrentFlag() & FlagPrinting, 0);
}

TEST_F(JobControlTest, PauseWhileTheStreamEndsWaitsForNothing) {
    MakeReady();
    SetUpStream(4, 1000, 360, 360, 4000);
    ASSERT_EQ(BeginStream(), 1);
    ASSERT_TRUE(SendStream(Pic().LineData().TotalSlots() + 5, 4, 128));
    std::unique_lock jobLock(Pic().JobLock());
    // The job thread has sent its last line; its end waits for the job lock.
    auto end = std::async(std::launch::async, [] { return EndPrint_TAVRIS(0, 0); });
    ASSERT_TRUE(WaitFor([&] { return !Control().Stream().HasRing(); }));
    auto pause = std::async(std::launch::async, [] { return PausePrint(); });
    std::this_thread::sleep_for(1ms);
    jobLock.unlock();
    // Whichever takes the lock first, neither waits for a band that cannot come.
    ASSERT_EQ(pause.wait_for(20s), std::future_status::ready);
    if (pause.get() == 1) {
        EXPECT_EQ(IsJobPaused(), 1);
        EXPECT_EQ(ResumePrint(), 1);
    }
    ASSERT_EQ(end.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(end.get(), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
}

TEST_F(JobControlTest, PauseWaitingForABandEndsWhenTheStreamEnds) {
    MakeReady();
    SetUpStream(4, 1000, 360, 360, 4000);
    ASSERT_EQ(BeginStream(), 1);
    // One band and a few lines more, then the job thread holds before its last lines.
    const int first = Pic().LineData().TotalSlots() - Pic().LineData().FillIndex();
    holdAt_ = first + 1;
    StartStreamThread(first + 3);
    ASSERT_TRUE(WaitFor([&] { return linesSent_.load() == first + 1; }));
    auto pause = std::async(std::launch::async, [] { return PausePrint(); });
    ASSERT_TRUE(WaitFor([&] { return Pic().TestJobFlag(JobPaused); }));
    // The stream ends without another band: its end needs the lock the pause holds.
    holdAt_ = INT32_MAX;
    ASSERT_EQ(pause.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(pause.get(), 1);
    EXPECT_EQ(GetCurrentFlag(), FlagPrinting | FlagPaused);
    // The end flushes the held lines into the parked job and waits for the resume.
    EXPECT_EQ(jobThread_.wait_for(1ms), std::future_status::timeout);
    EXPECT_EQ(ResumePrint(), 1);
    ASSERT_TRUE(JobThreadEnds());
    EXPECT_EQ(jobThread_.get(), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
}

}  // namespace
