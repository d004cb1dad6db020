// The cutter exports and the print-file exports on the simulated board: a host's cut as the
// cutting-command interpreter makes it, the state words and job globals of init, pause, resume, end and
// cancel, and the print-file reads.
#include <atomic>
#include <thread>

#include "library_fixture.h"
#include "nexlio/core/board_link.h"
#include "nexlio/core/prn_stream_builder.h"

namespace {

using namespace nexlio;
using nexlio_testing::ExpectRefused;
using nexlio_testing::LibraryFixture;

constexpr int kCutterJob = 0x80;
constexpr int kCutterPaused = 0x200;

class CutterExportsTest : public LibraryFixture {
  protected:
    void MakeCutter() {
        board_.SetCutBuffer(64, 1, 16);
        Make();
        Pic().SetCutterLeaveWaitMs(10'000'000);
    }
    int Extra() const { return GetCurrentExtraFlag(); }
};

// IN;PA;PU100,200;PD300,400;!PG; with the stock settings.
TEST_F(CutterExportsTest, HostCutThroughTheExports) {
    MakeCutter();
    board_.ClearRecord();
    ASSERT_EQ(SendCPPrintAndCutFlag(0), 1);
    ASSERT_EQ(SendCpInit(0, 0), 1);
    EXPECT_EQ(Extra(), kCutterJob);
    EXPECT_EQ(library_->globals().cutterJobOpen.load(), 1);
    ASSERT_EQ(SendCPCutUp(200, 100), 1);
    ASSERT_EQ(SendCPCutDown(400, 300), 1);
    ASSERT_EQ(SendCpEnd(0, 0), 1);
    EXPECT_EQ(Extra(), 0);
    EXPECT_EQ(library_->globals().cutterJobOpen.load(), 0);

    const auto moves = board_.CutMoves();
    ASSERT_GT(moves.size(), 5u);
    // The origin move: 9465 units of 0.8834 steps across, 22 speed-up blocks and the rest at speed 10.
    EXPECT_EQ(Pic().CutterOriginX(), 9465);
    EXPECT_EQ(moves[0].xSpeedUp, 22);
    EXPECT_EQ(moves[0].xSteps, 8361u - 22 * 254);
    EXPECT_EQ(moves[0].xSpeed, 10);
    EXPECT_EQ(moves[0].ySteps, 0u);
    EXPECT_EQ(moves[0].flags, 0x06);
    // The knife up to (200, 100), then down, then the cut in line steps toward larger X and Y.
    EXPECT_EQ(moves[1].flags, 0x02);
    EXPECT_EQ(moves[2].flags, 0x01);
    EXPECT_EQ(moves[3].flags, 0x01);
    int64_t x = 0, y = 0;
    for (size_t i = 4; i + 1 < moves.size(); ++i) {
        EXPECT_EQ(moves[i].flags, 0x03) << i;
        EXPECT_LE(moves[i].xSteps + moves[i].ySteps, 10u) << i;
        x += moves[i].xSteps;
        y += moves[i].ySteps;
    }
    EXPECT_NEAR(x, 200 * 0.8834, 1.0);
    EXPECT_EQ(y, 200 * 3.125);
    // The return: toward smaller X, and toward smaller Y (the origin move had no Y).
    EXPECT_EQ(moves.back().flags, 0x04);
    int64_t netX = 0, netY = 0;
    for (const auto& m : moves) {
        const int64_t xs = m.xSpeedUp * 254ll + m.xSteps, ys = m.ySpeedUp * 254ll + m.ySteps;
        netX += (m.flags & 2) ? xs : -xs;
        netY += (m.flags & 4) ? -ys : ys;
    }
    EXPECT_LE(std::llabs(netX), 1);
    EXPECT_LE(std::llabs(netY), 1);

    std::vector<uint8_t> control;
    for (const auto& bytes : board_.WritesTo(BoardRegCutCtrl)) control.push_back(bytes[0]);
    EXPECT_EQ(control, (std::vector<uint8_t>{0x00, 0x02, 0x00, 0x00, 0x80, 0x81, 0x80, 0x82, 0x80, 0x00}));
    EXPECT_TRUE(board_.Violations().empty());
}

TEST_F(CutterExportsTest, SecondInitKeepsTheOpenJob) {
    MakeCutter();
    ASSERT_EQ(SendCpInit(0, 0), 1);
    ExpectRefused("SendCpInit", "a cutting job is open", [] { return SendCpInit(0, 0); });
    EXPECT_EQ(Extra(), kCutterJob);
    EXPECT_EQ(library_->globals().cutterJobOpen.load(), 1);
    EXPECT_EQ(SendCpEnd(0, 0), 1);
}

TEST_F(CutterExportsTest, FailedInitLeavesNothingOpen) {
    param_.SetParamByIndex(K_keziji_x_step_to_mulse, 0);
    MakeCutter();
    ExpectRefused("SendCpInit", "keziji_x_step_to_mulse and keziji_y_step_to_mulse must be above 0",
                  [] { return SendCpInit(0, 0); });
    EXPECT_EQ(Extra(), 0);
    EXPECT_EQ(library_->globals().cutterJobOpen.load(), 0);
    ExpectRefused("SendCPCutDown", "no cutting job", [] { return SendCPCutDown(1, 1); });
    ExpectRefused("SendCpCancel", "no cutting job", [] { return SendCpCancel(); });
}

TEST_F(CutterExportsTest, NoCutWhileAPrintJobIsOpen) {
    MakeCutter();
    SetUpJob();
    ASSERT_EQ(Begin(), 1);
    ExpectRefused("SendCpInit", "a print job is open", [] { return SendCpInit(0, 0); });
    EXPECT_EQ(Extra(), 0);
    EXPECT_EQ(library_->globals().cutterJobOpen.load(), 0);
    EXPECT_EQ(EndPrint(1, 1), 1);
}

TEST_F(CutterExportsTest, PauseAndResumeOnlyWithAJob) {
    MakeCutter();
    ExpectRefused("SendCpPause", "no cutting job", [] { return SendCpPause(); });
    EXPECT_EQ(Extra(), 0);
    EXPECT_EQ(IsJobPaused(), 0);
    library_->SetPanelFlags(StateWords::kExtraBit | kCutterPaused);
    ExpectRefused("SendCpResume", "no paused cutting job", [] { return SendCpResume(); });
    EXPECT_EQ(Extra(), 0);  // the paused bit goes all the same

    ASSERT_EQ(SendCpInit(0, 0), 1);
    ASSERT_EQ(SendCpPause(), 1);
    EXPECT_EQ(Extra(), kCutterJob | kCutterPaused);
    EXPECT_EQ(IsJobPaused(), 1);
    ASSERT_EQ(SendCpResume(), 1);
    EXPECT_EQ(Extra(), kCutterJob);
    EXPECT_EQ(IsJobPaused(), 0);
    EXPECT_EQ(SendCpEnd(0, 0), 1);
}

// The user cancels a paused cut while the job thread waits on the board's full queue.
TEST_F(CutterExportsTest, CancelWhilePausedEndsTheCut) {
    MakeCutter();
    ASSERT_EQ(SendCpInit(0, 0), 1);
    ASSERT_EQ(SendCPCutDown(0, 0), 1);
    ASSERT_EQ(SendCpPause(), 1);
    std::atomic<int> result{-1};
    std::thread job([&] { result = SendCPCutDown(3000, 3000); });
    while (board_.CutQueueLength() < 48) std::this_thread::yield();
    testing::internal::CaptureStderr();
    EXPECT_EQ(SendCpCancel(), 1);
    job.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(Extra(), 0);
    EXPECT_EQ(IsJobPaused(), 0);
    EXPECT_EQ(library_->globals().cutterJobOpen.load(), 0);
    EXPECT_FALSE(Pic().CutterJobIsOpen());
    EXPECT_EQ(board_.CutQueueLength(), 0u);
    // The host then ends the job it no longer has. Its own cancel refused the command in flight and this
    // end: it knows why, so neither is reported.
    EXPECT_EQ(SendCpEnd(0, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(SendCpBegin(), 1);
    EXPECT_EQ(SendCPMotorMove(1, 2), 1);
    // Once a job has begun again, a command without a job is reported as before.
    ASSERT_EQ(SendCpInit(0, 0), 1);
    ASSERT_EQ(SendCpEnd(0, 0), 1);
    ExpectRefused("SendCpEnd", "no cutting job", [] { return SendCpEnd(0, 0); });
}

class PrintFileExportsTest : public LibraryFixture {
  protected:
    std::string RasterFile(int32_t magic, size_t bytes = 48) {
        RasterFileHeader header;
        header.magic = magic;
        header.xDpi = 720;
        std::string data(RasterFileHeader::kSize, '\0');
        header.ToBytes(reinterpret_cast<uint8_t*>(data.data()));
        data.resize(bytes, '\x5A');
        return data;
    }
    testing_support::TempDir dir_;
};

TEST_F(PrintFileExportsTest, RasterHeadersByTheirMagic) {
    Make();
    struct Case {
        const char* what;
        std::string data;
        int type;   // AdjustPrnFileType
        int param;  // GetPrnFileParam type 1
    };
    const Case cases[] = {
        {"plain magic", RasterFile(RasterFileHeader::kMagic, 100), 1, 1},
        {"short magic", RasterFile(RasterFileHeader::kMagicShort), 1, 0},
        {"long magic", RasterFile(RasterFileHeader::kMagicLong), 0, 1},
        {"shorter than a header", RasterFile(RasterFileHeader::kMagic, 47), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.Write("file.prn", c.data);
        const std::string path = dir_.File("file.prn");
        EXPECT_EQ(AdjustPrnFileType(path.c_str()), c.type);
        std::vector<uint8_t> record(48, 0xEE);
        EXPECT_EQ(GetPrnFileParam(1, path.c_str(), record.data()), c.param);
        if (c.data.size() < 48) {
            EXPECT_EQ(record, std::vector<uint8_t>(48, 0));  // no stale bytes
        } else {
            EXPECT_EQ(RasterFileHeader::FromBytes(record.data()).xDpi, 720);
        }
    }
    EXPECT_EQ(AdjustPrnFileType(dir_.File("missing.prn").c_str()), 0);
    std::vector<uint8_t> record(48, 0xEE);
    EXPECT_EQ(GetPrnFileParam(1, dir_.File("missing.prn").c_str(), record.data()), 0);
    EXPECT_EQ(record, std::vector<uint8_t>(48, 0));
    EXPECT_EQ(GetPrnFileParam(3, dir_.File("missing.prn").c_str(), record.data()), 0);
    EXPECT_EQ(AdjustPrnFileType(nullptr), 0);
}

TEST_F(PrintFileExportsTest, OpenFileReadLineByLine) {
    Make();
    dir_.Write("file.prn", RasterFile(RasterFileHeader::kMagic, 48 + 8));
    const std::string path = dir_.File("file.prn");
    ASSERT_EQ(OpenPrnFile(path.c_str()), 1);
    EXPECT_EQ(OpenPrnFile(path.c_str()), 0);  // one at a time
    EXPECT_EQ(AdjustPrnFileType_2(), 1);
    std::vector<uint8_t> record(48);
    EXPECT_EQ(GetPrnFileParam_2(1, record.data()), 1);
    EXPECT_EQ(RasterFileHeader::FromBytes(record.data()).magic, RasterFileHeader::kMagic);
    std::vector<uint8_t> line(4);
    EXPECT_EQ(GetPrnOneLineBuf_2(1, line.data(), 4), 1);
    EXPECT_EQ(line, std::vector<uint8_t>(4, 0x5A));
    EXPECT_EQ(GetPrnOneLineBuf_2(1, line.data(), 4), 1);
    EXPECT_EQ(GetPrnOneLineBuf_2(1, line.data(), 4), 0);
    EXPECT_EQ(ClosePrnFile(), 1);
    EXPECT_EQ(OpenPrnFile(path.c_str()), 1);
    EXPECT_EQ(ClosePrnFile(), 1);
}

// A stream's page settings set the next job up, but never the one that prints.
TEST_F(PrintFileExportsTest, StreamSetUpWaitsWhileAJobPrints) {
    Make();
    prn_test::StreamBuilder stream;
    stream.Header(4, 4, 720, 77).VerticalPosition(0).FormFeed();
    dir_.Write("stream.prn", stream.data());
    const std::string path = dir_.File("stream.prn");
    EXPECT_EQ(AdjustPrnFileType(path.c_str()), 2);
    std::vector<uint8_t> record(48);

    library_->globals().jobPrinting = 1;
    library_->globals().pageLines = 5;
    EXPECT_EQ(GetPrnFileParam(2, path.c_str(), record.data()), 1);
    EXPECT_EQ(RasterFileHeader::FromBytes(record.data()).lineCount, 77);
    EXPECT_EQ(library_->globals().pageLines.load(), 5);

    library_->globals().jobPrinting = 0;
    EXPECT_EQ(GetPrnFileParam(2, path.c_str(), record.data()), 1);
    EXPECT_NE(library_->globals().pageLines.load(), 5);
}

}  // namespace
