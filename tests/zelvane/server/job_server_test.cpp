#include "zelvane/server/job_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "zelvane/nexlio_calls/job_error.h"
#include "zelvane/support/escp_stream.h"
#include "zelvane/support/recording_nexlio.h"

namespace {

using platform::TcpSocket;
using testing_support::EscpStream;
using testing_support::RecordingNexlio;
using zelvane::ConnectionEnd;
using zelvane::JobServer;
using Texts = std::vector<std::string>;

std::vector<uint8_t> Lead() {
    return std::vector<uint8_t>(16384, 0x11);
}

// A small picture: 4 colours, 64 dots, 6 lines of ink and a page of 10 lines.
std::vector<uint8_t> Picture(bool formFeed = true) {
    EscpStream s = EscpStream().Bytes(Lead()).Reset().Settings(64, 10);
    for (int line = 0; line < 6; ++line) {
        for (int colour : {0, 2, 1, 4}) {
            std::vector<uint8_t> row(8);
            for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(line * 17 + colour * 5 + i);
            s.Row(colour, row, line % 2 == 0);
        }
        s.AdvanceBy(1);
    }
    if (formFeed) s.FormFeed();
    return s.data();
}

// A raster reader that takes the magic 0x5555 and a body of `body` bytes, and records what it is fed.
class FakeRaster : public zelvane::RasterJobReader {
  public:
    explicit FakeRaster(uint64_t body) : body_(body) {}
    int RasterDetect(const uint8_t* block, size_t length, int& error, uint64_t& expected) override {
        if (length < 48 || block[0] != 0x55 || block[1] != 0x55) {
            error = 3;
            return 0;
        }
        if (block[4] != 0) {
            error = 4;
            return 0;
        }
        expected = 48 + body_;
        return 1;
    }
    int RasterFeed(uint8_t* piece, size_t length, int&) override {
        fed.insert(fed.end(), piece, piece + length);
        return 1;
    }
    int RasterEndJob(bool complete) override {
        ends.push_back(complete);
        return 1;
    }
    std::vector<uint8_t> fed;
    std::vector<bool> ends;

  private:
    uint64_t body_;
};

// A cutting-command parser that takes streams beginning "IN;" and records what it gets.
class FakeCutter : public zelvane::CutterJobParser {
  public:
    int CutterDetect(const uint8_t* data, size_t length, int& error) override {
        std::lock_guard lock(mutex);
        detectLengths.push_back(length);
        if (length < 3) {
            error = 1;
            return 0;
        }
        if (std::memcmp(data, "IN;", 3) != 0) {
            error = 2;
            return 0;
        }
        text.append(reinterpret_cast<const char*>(data), length);
        return 1;
    }
    int CutterFeed(const uint8_t* piece, size_t length) override {
        std::lock_guard lock(mutex);
        text.append(reinterpret_cast<const char*>(piece), length);
        return 1;
    }
    bool CutterJobEnded() const override {
        std::lock_guard lock(mutex);
        return text.empty() || text.find("!PG;") != std::string::npos;
    }
    void CutterCancelJob() override { cancelled = true; }
    std::string Text() const {
        std::lock_guard lock(mutex);
        return text;
    }
    mutable std::mutex mutex;
    std::vector<size_t> detectLengths;
    std::string text;
    std::atomic<bool> cancelled{false};
};

// Looks every millisecond, for 20 s at the most.
bool PollUntil(const std::function<bool()>& ready) {
    for (int i = 0; i < 20000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ready();
}

class JobServerTest : public ::testing::Test {
  protected:
    // The clock runs 1000 times faster: the 30-second idle limit passes in 30 ms.
    JobServerTest() : clock_(1000), scoped_(clock_) {}
    ~JobServerTest() override { server_.reset(); }

    void Start(zelvane::JobServerSettings settings = {}) {
        settings.scope = platform::ListenScope::Loopback;
        server_ = std::make_unique<JobServer>(nexlio_, rows_, escp_, raster_.get(), cutter_.get(), settings);
        server_->SetConnectionEndCallback([this](const ConnectionEnd& end) {
            std::lock_guard lock(mutex_);
            ends_.push_back(end);
            endsChanged_.notify_all();
        });
        ASSERT_TRUE(server_->StartJobServer(0));
        ASSERT_NE(server_->port(), 0);
    }
    TcpSocket Connect() {
        auto s = TcpSocket::ConnectLoopback(server_->port());
        EXPECT_TRUE(s.valid());
        return s;
    }
    // Sends `bytes` in random pieces of 1 to `most` bytes.
    static void SendInPieces(TcpSocket& s, const std::vector<uint8_t>& bytes, unsigned seed,
                             size_t most = 700) {
        std::mt19937 engine(seed);
        for (size_t at = 0; at < bytes.size();) {
            const size_t n =
                std::min(bytes.size() - at, std::uniform_int_distribution<size_t>(1, most)(engine));
            ASSERT_TRUE(s.SendAll(bytes.data() + at, n));
            at += n;
        }
    }
    ConnectionEnd WaitForEnd(size_t count) {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(
            endsChanged_.wait_for(lock, std::chrono::seconds(20), [&] { return ends_.size() >= count; }));
        return ends_.size() >= count ? ends_[count - 1] : ConnectionEnd{};
    }
    size_t Ends() {
        std::lock_guard lock(mutex_);
        return ends_.size();
    }
    // The job calls of the picture fed straight into an interpreter.
    static Texts DirectCalls(const std::vector<uint8_t>& stream, bool complete) {
        RecordingNexlio direct;
        zelvane::CEscpInterpreter escp(direct);
        int error = 0;
        const size_t run = escp.EscpDetect(stream.data(), 16384, error);
        escp.EscpFeed(stream.data() + run, stream.size() - run, error);
        escp.EscpEndJob(complete);
        return direct.JobTexts();
    }

    platform::ScaledClock clock_;
    platform::ScopedClock scoped_;
    RecordingNexlio nexlio_;
    zelvane::JobListModel rows_;
    zelvane::CEscpInterpreter escp_{nexlio_};
    std::unique_ptr<FakeRaster> raster_;
    std::unique_ptr<FakeCutter> cutter_;
    std::unique_ptr<JobServer> server_;
    std::mutex mutex_;
    std::condition_variable endsChanged_;
    std::vector<ConnectionEnd> ends_;
};

TEST_F(JobServerTest, EscpJobsInARowInRandomPieces) {
    Start();
    const auto picture = Picture();
    const Texts direct = DirectCalls(picture, true);
    ASSERT_GT(direct.size(), 12u);
    for (unsigned job = 1; job <= 3; ++job) {
        nexlio_.Clear();
        {
            TcpSocket s = Connect();
            SendInPieces(s, picture, job, job == 1 ? 1 : 900);
        }
        const ConnectionEnd end = WaitForEnd(job);
        EXPECT_EQ(end.format, zelvane::JobFormatEscp);
        EXPECT_EQ(end.error, zelvane::JobErrorStreamEnded);
        EXPECT_TRUE(end.complete);
        EXPECT_EQ(nexlio_.JobTexts(), direct) << "job " << job;
        EXPECT_EQ(rows_.RowCount(), 0u);
    }
    const Texts perConnection = {"GetCurrentFlag()", "OpenHeatPower()", "OpenFanPower()",
                                 "SendCPPrintAndCutFlag(1)", "SendCPPrintAndCutFlag(0)"};
    const Texts all = nexlio_.Texts();
    EXPECT_EQ(Texts(all.begin(), all.begin() + 5), perConnection);
}

TEST_F(JobServerTest, PrintingStartsWhileTheJobArrives) {
    Start();
    TcpSocket s = Connect();
    const auto picture = Picture(false);
    ASSERT_TRUE(s.SendAll(picture.data(), picture.size()));
    // The connection stays open: the lines have already reached Nexlio and the job is listed.
    ASSERT_TRUE(nexlio_.WaitUntil([&] { return nexlio_.Count("SendALine_TAVRIS") == 6; }));
    EXPECT_EQ(rows_.RowCount(), 1u);
    EXPECT_EQ(nexlio_.Count("EndPrint_TAVRIS"), 0);
    s.Close();
    WaitForEnd(1);
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 10);
    EXPECT_EQ(rows_.RowCount(), 0u);
}

TEST_F(JobServerTest, ABusyPrinterClosesTheConnectionUnread) {
    Start();
    int rowChanges = 0;
    rows_.SetChangedCallback([&] { ++rowChanges; });
    nexlio_.SetCurrentFlag(0x1);
    TcpSocket s = Connect();
    const auto picture = Picture();
    s.SendAll(picture.data(), 100);
    const ConnectionEnd end = WaitForEnd(1);
    EXPECT_TRUE(end.busy);
    EXPECT_EQ(rowChanges, 0);
    EXPECT_EQ(nexlio_.Texts(),
              (Texts{"SetPrinterServerPort(0)", "GetCurrentFlag()", "OpenHeatPower()", "OpenFanPower()"}));
    platform::StopSignal never;
    uint8_t byte = 0;
    EXPECT_NE(s.ReceiveSome(&byte, 1, never, 20000).status, platform::ReceiveResult::Status::Data);
    // The printer free again: the next connection is served.
    nexlio_.SetCurrentFlag(0);
    { TcpSocket next = Connect(); }
    EXPECT_FALSE(WaitForEnd(2).busy);
}

struct EndCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int error;
    Texts panel;  // AddEpsonFileError calls
    const char* refuse = nullptr;
};

class JobServerEndTest : public JobServerTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(JobServerEndTest, ErrorCodeAndDisplay) {
    const EndCase& c = GetParam();
    if (c.refuse) nexlio_.RefuseFrom(c.refuse);
    Start();
    {
        TcpSocket s = Connect();
        s.SendAll(c.bytes.data(), c.bytes.size());
    }
    EXPECT_EQ(WaitForEnd(1).error, c.error);
    Texts panel;
    for (const auto& call : nexlio_.Calls())
        if (call.name == "AddEpsonFileError") panel.push_back(call.Text());
    EXPECT_EQ(panel, c.panel);
    EXPECT_EQ(rows_.RowCount(), 0u);
    EXPECT_EQ(escp_.JobActive(), false);
}

std::vector<EndCase> EndCases() {
    auto lead = [](std::vector<uint8_t> tail) {
        auto bytes = Lead();
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    return {
        {"NothingSent", {}, zelvane::JobErrorStreamEnded, {}},
        {"UnknownFormat",
         {'h', 'e', 'l', 'l', 'o'},
         zelvane::JobErrorFileType,
         {"AddEpsonFileError(4194304)"}},
        {"LeadOnly", Lead(), zelvane::JobErrorFileType, {"AddEpsonFileError(4194304)"}},
        {"ShortLead", {0x11, 0x11, 0x1B, 0x40}, zelvane::JobErrorFileType, {"AddEpsonFileError(4194304)"}},
        {"StreamWithoutAJob",
         lead(EscpStream().Reset().Row(0, {1, 2}).data()),
         zelvane::JobErrorFileType,
         {"AddEpsonFileError(4194304)"}},
        {"UnknownCommand",
         lead(EscpStream().Reset().Settings(64, 4).Bytes({0x99}).data()),
         zelvane::JobErrorUnknownCommand,
         {"AddEpsonFileError(4194304)"}},
        {"StartRefused",
         lead(EscpStream().Reset().Settings(64, 4).data()),
         zelvane::JobErrorStartRefused,
         {"AddEpsonFileError(33554432)"},
         "BeginPrint_TAVRIS"},
        {"OneColourJobRefusedByNexlio",
         lead(EscpStream().Reset().Settings(64, 4, 1).data()),
         zelvane::JobErrorStartRefused,
         {"AddEpsonFileError(33554432)"},
         "BeginPrint_TAVRIS"},
        {"LineRefused",
         lead(EscpStream().Reset().Settings(64, 4).AdvanceBy(2).data()),
         zelvane::JobErrorAdvanceRefused,
         {},
         "SendALine_TAVRIS"},
        {"RasterMagicWithoutAReader",
         {0x55, 0x55, 0, 0, 1, 2},
         zelvane::JobErrorFileType,
         {"AddEpsonFileError(4194304)"}},
    };
}

INSTANTIATE_TEST_SUITE_P(Connections, JobServerEndTest, ::testing::ValuesIn(EndCases()),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(JobServerTest, AnIdlePeerEndsWithinTheLimit) {
    Start();
    // Quiet in the middle of a page: cancelled.
    TcpSocket s = Connect();
    const auto partial = Picture(false);
    ASSERT_TRUE(s.SendAll(partial.data(), partial.size()));
    ConnectionEnd end = WaitForEnd(1);
    EXPECT_TRUE(end.idle);
    EXPECT_FALSE(end.complete);
    EXPECT_EQ(end.error, zelvane::JobErrorIdle);
    EXPECT_EQ(nexlio_.JobTexts().back(), "EndPrint_TAVRIS(1,1)");
    // Quiet after the end of page: the job was whole and ends as complete.
    nexlio_.Clear();
    TcpSocket t = Connect();
    const auto whole = Picture(true);
    ASSERT_TRUE(t.SendAll(whole.data(), whole.size()));
    end = WaitForEnd(2);
    EXPECT_TRUE(end.idle);
    EXPECT_TRUE(end.complete);
    EXPECT_EQ(end.error, zelvane::JobErrorStreamEnded);
    EXPECT_EQ(nexlio_.Count("EndPrint_TAVRIS"), 1);
    EXPECT_EQ(nexlio_.JobTexts().back(), "EndPrint_TAVRIS(0,0)");
    EXPECT_EQ(rows_.RowCount(), 0u);
}

TEST_F(JobServerTest, StopEndsTheJobBeingReceivedAsComplete) {
    Start({1000LL * 1000 * 1000});
    TcpSocket s = Connect();
    const auto partial = Picture(false);
    ASSERT_TRUE(s.SendAll(partial.data(), partial.size()));
    ASSERT_TRUE(nexlio_.WaitUntil([&] { return nexlio_.Count("SendALine_TAVRIS") == 6; }));
    server_->StopJobServer();
    EXPECT_FALSE(server_->Running());
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 10);
    EXPECT_EQ(nexlio_.JobTexts().back(), "EndPrint_TAVRIS(0,0)");
    EXPECT_EQ(server_->lastJobError(), zelvane::JobErrorStreamEnded);
    EXPECT_EQ(rows_.RowCount(), 0u);
    // Stopped, the port takes no more jobs; started again, it does.
    ASSERT_TRUE(server_->StartJobServer(0));
    { TcpSocket again = Connect(); }
    EXPECT_EQ(WaitForEnd(2).error, zelvane::JobErrorStreamEnded);
}

TEST_F(JobServerTest, StopCancelsAPausedJob) {
    Start({1000LL * 1000 * 1000});
    nexlio_.PauseAtLine(3);
    TcpSocket s = Connect();
    const auto partial = Picture(false);
    ASSERT_TRUE(s.SendAll(partial.data(), partial.size()));
    ASSERT_TRUE(nexlio_.WaitUntil([&] { return nexlio_.paused(); }));
    server_->StopJobServer();
    EXPECT_FALSE(server_->Running());
    EXPECT_EQ(nexlio_.Count("CancelPrint"), 1);
    EXPECT_EQ(nexlio_.JobTexts().back(), "EndPrint_TAVRIS(1,1)");
    // The paused line was one of an advance.
    EXPECT_EQ(server_->lastJobError(), zelvane::JobErrorAdvanceRefused);
    EXPECT_EQ(rows_.RowCount(), 0u);
}

TEST_F(JobServerTest, RasterSurplusGoesToTheCutterAsItArrives) {
    raster_ = std::make_unique<FakeRaster>(1000);
    cutter_ = std::make_unique<FakeCutter>();
    Start();
    std::vector<uint8_t> stream(48, 0);
    stream[0] = stream[1] = 0x55;
    for (int i = 0; i < 1000; ++i) stream.push_back(static_cast<uint8_t>(i));
    const std::string cuts = "IN;PA;PU100,200;";
    stream.insert(stream.end(), cuts.begin(), cuts.end());
    TcpSocket s = Connect();
    SendInPieces(s, stream, 5, 37);
    // The cuts reach the parser while the peer still holds the connection open.
    ASSERT_TRUE(PollUntil([&] { return cutter_->Text() == cuts; }));
    EXPECT_EQ(raster_->ends, std::vector<bool>{true});
    for (size_t length : cutter_->detectLengths) EXPECT_LE(length, cuts.size());
    const std::string end = "PD1,2;!PG;";
    s.SendAll(end.data(), end.size());
    s.Close();
    const ConnectionEnd ended = WaitForEnd(1);
    EXPECT_EQ(ended.format, zelvane::JobFormatCutter);
    EXPECT_EQ(cutter_->Text(), cuts + end);
    EXPECT_EQ(raster_->ends, std::vector<bool>{true});
    ASSERT_GE(raster_->fed.size(), 1000u);
    EXPECT_EQ(raster_->fed[999], static_cast<uint8_t>(999));
}

TEST_F(JobServerTest, RasterRefusalShowsItsCode) {
    raster_ = std::make_unique<FakeRaster>(10);
    Start();
    std::vector<uint8_t> header(48, 0);
    header[0] = header[1] = 0x55;
    header[4] = 44;
    {
        TcpSocket s = Connect();
        s.SendAll(header.data(), header.size());
    }
    EXPECT_EQ(WaitForEnd(1).error, zelvane::JobErrorFileDpi);
    EXPECT_EQ(nexlio_.Calls().back().Text(), "AddEpsonFileError(8388608)");
}

TEST_F(JobServerTest, AnIdleCuttingJobWithoutItsEndIsCancelled) {
    cutter_ = std::make_unique<FakeCutter>();
    Start();
    TcpSocket s = Connect();
    const std::string cuts = "IN;PA;PU1,2;";
    s.SendAll(cuts.data(), cuts.size());
    const ConnectionEnd end = WaitForEnd(1);
    EXPECT_EQ(end.format, zelvane::JobFormatCutter);
    EXPECT_TRUE(end.idle);
    EXPECT_TRUE(cutter_->cancelled);
}

TEST_F(JobServerTest, APortInUseIsNotListenedOn) {
    TcpSocket taken = TcpSocket::Listen(0, 1, platform::ListenScope::Loopback);
    ASSERT_TRUE(taken.valid());
    JobServer server(nexlio_, rows_, escp_, nullptr, nullptr, {30000, platform::ListenScope::Loopback});
    // Address reuse does not let two sockets listen on one port.
    EXPECT_FALSE(server.StartJobServer(taken.LocalPort()));
    EXPECT_FALSE(server.Running());
}

}  // namespace
