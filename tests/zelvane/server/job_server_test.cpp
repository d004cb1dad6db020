#include "zelvane/server/job_server.h"

#include <gtest/gtest.h>

#include <algorithm>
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
#include "zelvane/cutter/cutter_command_parser.h"
#include "zelvane/nexlio_calls/job_error.h"
#include "zelvane/raster/raster_file_reader.h"
#include "zelvane/support/escp_stream.h"
#include "zelvane/support/raster_file.h"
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

// A small picture: 4 colours, 64 dots, 6 lines of ink and a page of `pageLines` lines.
std::vector<uint8_t> Picture(bool formFeed = true, int pageLines = 10) {
    EscpStream s = EscpStream().Bytes(Lead()).Reset().Settings(64, pageLines);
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
        {
            // A detection held by the test: the server's thread stays inside the call.
            std::unique_lock lock(gateMutex);
            inDetect = true;
            gateChanged.notify_all();
            gateChanged.wait(lock, [&] { return !holdDetect; });
        }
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
    void OpenGate() {
        std::lock_guard lock(gateMutex);
        holdDetect = false;
        gateChanged.notify_all();
    }
    bool WaitInDetect() {
        std::unique_lock lock(gateMutex);
        return gateChanged.wait_for(lock, std::chrono::seconds(20), [&] { return inDetect; });
    }
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool holdDetect = false;
    bool inDetect = false;
    mutable std::mutex mutex;
    std::vector<size_t> detectLengths;
    std::string text;
    std::atomic<bool> cancelled{false};
};

// An idle limit that a test's own pauses never reach, even on a loaded machine.
constexpr zelvane::JobServerSettings kNoIdleLimit{1000LL * 1000 * 1000};
// A stop's limit that a test's own pauses never reach.
constexpr int64_t kLongStop = 1000LL * 1000 * 1000;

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
        settings.address = platform::ListenAddress::Loopback();
        zelvane::RasterJobReader& raster =
            raster_ ? static_cast<zelvane::RasterJobReader&>(*raster_) : *realRaster_;
        zelvane::CutterJobParser& cutter = cutter_ ? static_cast<zelvane::CutterJobParser&>(*cutter_)
                                                   : *realCutter_;
        server_ = std::make_unique<JobServer>(nexlio_, rows_, escp_, raster, cutter, settings);
        server_->SetConnectionEndCallback([this](const ConnectionEnd& end) {
            std::lock_guard lock(mutex_);
            ends_.push_back(end);
            endsChanged_.notify_all();
        });
        server_->SetLog([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            log_.push_back(line);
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
    // The same for a job the server may refuse and close before it has everything.
    static void SendUntilClosed(TcpSocket& s, const std::vector<uint8_t>& bytes, unsigned seed, size_t most) {
        std::mt19937 engine(seed);
        for (size_t at = 0; at < bytes.size();) {
            const size_t n =
                std::min(bytes.size() - at, std::uniform_int_distribution<size_t>(1, most)(engine));
            if (!s.SendAll(bytes.data() + at, n)) return;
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
    std::vector<std::string> Log() {
        std::lock_guard lock(mutex_);
        return log_;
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
    // The program's own readers, when no fake is set.
    std::unique_ptr<zelvane::CRasterFileReader> realRaster_ =
        std::make_unique<zelvane::CRasterFileReader>(nexlio_);
    std::unique_ptr<zelvane::CCutterCommandParser> realCutter_ =
        std::make_unique<zelvane::CCutterCommandParser>(nexlio_);
    std::unique_ptr<JobServer> server_;
    std::mutex mutex_;
    std::condition_variable endsChanged_;
    std::vector<ConnectionEnd> ends_;
    std::vector<std::string> log_;
};

TEST_F(JobServerTest, EscpJobsInARowInRandomPieces) {
    Start(kNoIdleLimit);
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
    const Texts perConnection = {"OpenHeatPower()", "OpenFanPower()", "GetCurrentFlag()",
                                 "SendCPPrintAndCutFlag(1)", "SendCPPrintAndCutFlag(0)"};
    const Texts all = nexlio_.Texts();
    EXPECT_EQ(Texts(all.begin(), all.begin() + 5), perConnection);
}

TEST_F(JobServerTest, PrintingStartsWhileTheJobArrives) {
    Start(kNoIdleLimit);
    TcpSocket s = Connect();
    const auto picture = Picture(false);
    ASSERT_TRUE(s.SendAll(picture.data(), picture.size()));
    // The connection stays open: the lines have already reached Nexlio and the job is listed.
    ASSERT_TRUE(nexlio_.WaitUntil([&] { return nexlio_.Count("SendALine_TAVRIS") == 6; }));
    EXPECT_EQ(rows_.RowCount(), 1u);
    EXPECT_EQ(nexlio_.Count("EndPrint_TAVRIS"), 0);
    s.Close();
    // The page of 10 lines ended after its 6: not padded out, and not whole.
    const ConnectionEnd end = WaitForEnd(1);
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 6);
    EXPECT_EQ(nexlio_.JobTexts().back(), "EndPrint_TAVRIS(0,0)");
    EXPECT_FALSE(end.complete);
    EXPECT_TRUE(end.reset);
    EXPECT_EQ(end.dataLines, 6);
    EXPECT_EQ(end.declaredLines, 10);
    EXPECT_EQ(end.error, zelvane::JobErrorDataEnded);
    EXPECT_EQ(rows_.RowCount(), 0u);
}

TEST_F(JobServerTest, ConnectionsWaitUnreadForABusyPrinterAndPrintInOrderOfArrival) {
    Start(kNoIdleLimit);
    // An error held on the display keeps the printer from taking jobs.
    nexlio_.SetCurrentFlag(0x400000);
    std::vector<TcpSocket> senders;
    for (int job = 0; job < 3; ++job) {
        senders.push_back(Connect());
        const auto picture = Picture(true, 11 + job);
        ASSERT_TRUE(senders.back().SendAll(picture.data(), picture.size()));
        senders.back().ShutdownWrite();
        // Arrived one after another: the order of arrival is known.
        ASSERT_TRUE(PollUntil([&] { return server_->WaitingCount() == static_cast<size_t>(job + 1); }));
    }
    // Each says why it waits: the first for the printer, the others for the jobs before them.
    auto saysOf = [&](int id) {
        for (const auto& line : Log())
            if (line.find("(#" + std::to_string(id) + " from ") != std::string::npos) return line;
        return std::string();
    };
    ASSERT_TRUE(PollUntil([&] { return Log().size() >= 3; }));
    EXPECT_NE(saysOf(1).find("waits: the printer cannot take a job: an error is held on its display"),
              std::string::npos)
        << saysOf(1);
    EXPECT_NE(saysOf(2).find("waits: 1 earlier job(s) come first"), std::string::npos) << saysOf(2);
    EXPECT_NE(saysOf(3).find("waits: 2 earlier job(s) come first"), std::string::npos) << saysOf(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Log().size(), 3u);
    EXPECT_EQ(Ends(), 0u);
    EXPECT_EQ(nexlio_.Count("BeginPrint_TAVRIS"), 0);
    ASSERT_EQ(rows_.RowCount(), 3u);
    for (const auto& row : rows_.Rows()) EXPECT_EQ(row.state, zelvane::JobListModel::kWaitingText);

    // The key clears the error: each job prints whole, in the order the senders came.
    nexlio_.SetCurrentFlag(0);
    WaitForEnd(3);
    Texts pages;
    for (const auto& call : nexlio_.Calls())
        if (call.name == "SetPageSize") pages.push_back(call.Text());
    EXPECT_EQ(pages, (Texts{"SetPageSize(64,11)", "SetPageSize(64,12)", "SetPageSize(64,13)"}));
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 11 + 12 + 13);
    for (size_t n = 0; n < 3; ++n) {
        std::lock_guard lock(mutex_);
        EXPECT_TRUE(ends_[n].complete);
        EXPECT_EQ(ends_[n].lines, static_cast<int64_t>(11 + n));
        EXPECT_EQ(ends_[n].bytes, Picture(true, static_cast<int>(11 + n)).size());
    }
    EXPECT_EQ(rows_.RowCount(), 0u);
}

// A job that arrives while another is served is told at once why it waits, before the one served ends.
TEST_F(JobServerTest, AJobArrivingWhileOneIsServedIsToldWhyAtOnce) {
    Start(kNoIdleLimit);
    nexlio_.HoldAtLine(3);
    const auto picture = Picture();
    TcpSocket first = Connect();
    ASSERT_TRUE(first.SendAll(picture.data(), picture.size()));
    first.ShutdownWrite();
    ASSERT_TRUE(nexlio_.WaitUntil([&] { return nexlio_.held(); }));
    nexlio_.SetCurrentFlag(0x2);
    TcpSocket second = Connect();
    ASSERT_TRUE(second.SendAll(picture.data(), picture.size()));
    second.ShutdownWrite();
    ASSERT_TRUE(PollUntil([&] { return server_->WaitingCount() == 1; }));
    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("(#2 from 127.0.0.1:"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find(") waits: the printer cannot take a job: a job prints (state word 0x2)"), std::string::npos)
        << log[0];
    EXPECT_EQ(Ends(), 0u);
    nexlio_.SetCurrentFlag(0);
    nexlio_.Release();
    EXPECT_TRUE(WaitForEnd(1).complete);
    EXPECT_TRUE(WaitForEnd(2).complete);
    // Told once: it waited for nothing else.
    EXPECT_EQ(Log().size(), 3u);
}

// Past the most connections it holds the server accepts no more: they wait in the system's backlog, and
// all are served in turn.
TEST_F(JobServerTest, PastTheMostHeldConnectionsTheRestWaitInTheBacklog) {
    auto settings = kNoIdleLimit;
    settings.mostHeld = 2;
    Start(settings);
    nexlio_.SetCurrentFlag(0x1);
    const auto picture = Picture();
    std::vector<TcpSocket> senders;
    for (int n = 0; n < 5; ++n) {
        senders.push_back(Connect());
        ASSERT_TRUE(senders.back().SendAll(picture.data(), picture.size()));
        senders.back().ShutdownWrite();
    }
    ASSERT_TRUE(PollUntil([&] {
        const auto log = Log();
        return std::any_of(log.begin(), log.end(), [](const std::string& line) {
            return line == "zelvane: 2 connections are held, the most the program keeps open; later senders wait to "
                           "be accepted";
        });
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(server_->WaitingCount(), 2u);
    EXPECT_EQ(rows_.RowCount(), 2u);
    nexlio_.SetCurrentFlag(0);
    for (size_t n = 1; n <= senders.size(); ++n) EXPECT_TRUE(WaitForEnd(n).complete) << n;
    platform::StopSignal never;
    uint8_t byte = 0;
    for (auto& sender : senders)
        EXPECT_EQ(sender.ReceiveSome(&byte, 1, never, 20000).status, platform::ReceiveResult::Status::Closed);
}

// Whatever keeps the printer from taking a job, the connection waits and says why, and prints once the
// cause has gone.
TEST_F(JobServerTest, EachCauseOfABusyPrinterHoldsTheJobUntilItGoes) {
    Start(kNoIdleLimit);
    const std::pair<int, const char*> causes[] = {
        {0x1, "it is not connected"},    {0x82, "a head cleaning runs"}, {0x42, "a job is paused"},
        {0x2, "a job prints"},           {0x800000, "an error is held"}, {0x4000, "a menu is open"},
        {0x20000000, "a head cleaning runs"}, {0x1000, "a paper sensor is open"},
        {0x10, "the media moves"},       {0x100, "it is busy or shows"},
    };
    const auto picture = Picture();
    size_t jobs = 0;
    for (const auto& [flag, why] : causes) {
        nexlio_.SetCurrentFlag(flag);
        const size_t calls = nexlio_.Count("SendALine_TAVRIS");
        TcpSocket s = Connect();
        ASSERT_TRUE(s.SendAll(picture.data(), picture.size()));
        s.ShutdownWrite();
        ASSERT_TRUE(PollUntil([&] {
            const auto log = Log();
            return !log.empty() && log.back().find(why) != std::string::npos;
        })) << why;
        EXPECT_EQ(Ends(), jobs);
        EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), static_cast<int>(calls));
        nexlio_.SetCurrentFlag(0);
        EXPECT_TRUE(WaitForEnd(++jobs).complete) << why;
        EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), static_cast<int>(calls) + 10) << why;
    }
}

TEST_F(JobServerTest, AStopClosesTheWaitingConnections) {
    Start(kNoIdleLimit);
    nexlio_.SetCurrentFlag(0x1);
    TcpSocket first = Connect();
    TcpSocket second = Connect();
    ASSERT_TRUE(PollUntil([&] { return server_->WaitingCount() == 2 && Log().size() == 2; }));
    EXPECT_TRUE(server_->StopJobServer());
    EXPECT_EQ(Ends(), 2u);
    {
        std::lock_guard lock(mutex_);
        for (const auto& end : ends_) EXPECT_FALSE(end.served);
    }
    // The senders see a reset, not the orderly end of a job that was taken.
    platform::StopSignal never;
    uint8_t byte = 0;
    for (TcpSocket* s : {&first, &second})
        EXPECT_EQ(s->ReceiveSome(&byte, 1, never, 20000).status, platform::ReceiveResult::Status::Failed);
    EXPECT_EQ(rows_.RowCount(), 0u);
    EXPECT_EQ(nexlio_.Count("BeginPrint_TAVRIS"), 0);
    const auto log = Log();
    ASSERT_EQ(log.size(), 5u);  // two waits, the stop and two ends
    EXPECT_EQ(log[2], "zelvane: stopping: 2 waiting jobs are closed unread");
    EXPECT_NE(log[4].find("not served: the program stopped while it waited for the printer"), std::string::npos);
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
    Start(kNoIdleLimit);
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
        // A connection that ends before its bytes tell a job kind, or an ESC/P stream without a page, holds
        // nothing: no error on the display.
        {"LeadOnly", Lead(), zelvane::JobErrorDataEnded, {}},
        {"ShortCutterStart", {'I', 'N'}, zelvane::JobErrorDataEnded, {}},
        {"ShortLead", {0x11, 0x11, 0x1B, 0x40}, zelvane::JobErrorStreamEnded, {}},
        {"StreamWithoutAJob", lead(EscpStream().Reset().Row(0, {1, 2}).data()), zelvane::JobErrorStreamEnded, {}},
        {"NoResetAfterTheLead", lead({'h', 'e', 'l', 'l', 'o'}), zelvane::JobErrorFileType,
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
        {"ShortRasterHeader", {0x55, 0x55, 0, 0, 1, 2}, zelvane::JobErrorDataEnded, {}},
        // The library refuses the end of a job that lost passes: it was not printed, whatever came.
        {"EscpEndRefused",
         lead(EscpStream().Reset().Settings(64, 4).AdvanceBy(4).FormFeed().data()),
         zelvane::JobErrorEndRefused,
         {},
         "EndPrint_TAVRIS"},
        {"RasterEndRefused",
         testing_support::RasterFile(testing_support::RasterHeader(1, 64, 3)),
         zelvane::JobErrorEndRefused,
         {},
         "EndPrint_TAVRIS"},
    };
}

INSTANTIATE_TEST_SUITE_P(Connections, JobServerEndTest, ::testing::ValuesIn(EndCases()),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(JobServerTest, AnIdlePeerEndsWithinTheLimit) {
    Start();
    // Quiet in the middle of a page: the page ends after the lines that came, and the sender gets a reset.
    TcpSocket s = Connect();
    const auto partial = Picture(false);
    ASSERT_TRUE(s.SendAll(partial.data(), partial.size()));
    ConnectionEnd end = WaitForEnd(1);
    EXPECT_EQ(end.cause, zelvane::EndCause::Idle);
    EXPECT_FALSE(end.complete);
    EXPECT_EQ(end.error, zelvane::JobErrorIdle);
    EXPECT_EQ(end.dataLines, 6);
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 6);
    EXPECT_EQ(nexlio_.JobTexts().back(), "EndPrint_TAVRIS(0,0)");
    platform::StopSignal never;
    uint8_t byte = 0;
    EXPECT_EQ(s.ReceiveSome(&byte, 1, never, 20000).status, platform::ReceiveResult::Status::Failed);
    // Quiet after the end of page: the job was whole and ends in order.
    nexlio_.Clear();
    TcpSocket t = Connect();
    const auto whole = Picture(true);
    ASSERT_TRUE(t.SendAll(whole.data(), whole.size()));
    end = WaitForEnd(2);
    EXPECT_EQ(end.cause, zelvane::EndCause::Idle);
    EXPECT_TRUE(end.complete);
    EXPECT_EQ(end.error, zelvane::JobErrorStreamEnded);
    EXPECT_EQ(nexlio_.Count("EndPrint_TAVRIS"), 1);
    EXPECT_EQ(nexlio_.JobTexts().back(), "EndPrint_TAVRIS(0,0)");
    EXPECT_EQ(t.ReceiveSome(&byte, 1, never, 20000).status, platform::ReceiveResult::Status::Closed);
    EXPECT_EQ(rows_.RowCount(), 0u);
}

// A sender that stops within the first bytes holds nothing: one end line, no display error, and the next
// job prints at once.
TEST_F(JobServerTest, ASenderSilentBeforeItsJobKindIsKnownHoldsNothing) {
    Start();
    TcpSocket s = Connect();
    const std::vector<uint8_t> lead(1000, 0x11);
    ASSERT_TRUE(s.SendAll(lead.data(), lead.size()));
    const ConnectionEnd end = WaitForEnd(1);
    EXPECT_TRUE(end.kindUnknown);
    EXPECT_EQ(end.format, zelvane::JobFormatNone);
    EXPECT_EQ(end.cause, zelvane::EndCause::Idle);
    EXPECT_EQ(nexlio_.Count("AddEpsonFileError"), 0);
    EXPECT_NE(Log().back().find("cancelled: the sender went silent for 30 s before its job kind was known"),
              std::string::npos)
        << Log().back();
    TcpSocket t = Connect();
    const auto whole = Picture(true);
    ASSERT_TRUE(t.SendAll(whole.data(), whole.size()));
    t.ShutdownWrite();
    EXPECT_TRUE(WaitForEnd(2).complete);
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 10);
}

// A stop reads the job being received on to the end of its data and prints it whole, though the printer
// is slower than the sender; the sender then sees the orderly end.
TEST_F(JobServerTest, AStopPrintsAJobWhoseDataHasAllBeenSentToItsEnd) {
    Start(kNoIdleLimit);
    nexlio_.HoldAtLine(3);
    TcpSocket s = Connect();
    // A page of its six lines of ink: nothing to pad.
    const auto whole = Picture(true, 6);
    ASSERT_TRUE(s.SendAll(whole.data(), whole.size()));
    s.ShutdownWrite();
    ASSERT_TRUE(nexlio_.WaitUntil([&] { return nexlio_.held(); }));
    std::thread stopper([&] { EXPECT_TRUE(server_->StopJobServer(kLongStop)); });
    // The stop says at once what it waits for.
    ASSERT_TRUE(PollUntil([&] { return !Log().empty(); }));
    EXPECT_EQ(Log()[0].find("zelvane: stopping: job "), 0u) << Log()[0];
    EXPECT_NE(Log()[0].find("(#1 from 127.0.0.1:"), std::string::npos) << Log()[0];
    EXPECT_NE(Log()[0].find(" is read to the end of its data and printed first (at most 1000000 s)"),
              std::string::npos)
        << Log()[0];
    nexlio_.Release();
    stopper.join();
    const ConnectionEnd end = WaitForEnd(1);
    EXPECT_TRUE(end.complete);
    EXPECT_FALSE(end.reset);
    EXPECT_FALSE(end.paddingCut);
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 6);
    EXPECT_EQ(nexlio_.JobTexts().back(), "EndPrint_TAVRIS(0,0)");
    platform::StopSignal never;
    uint8_t byte = 0;
    EXPECT_EQ(s.ReceiveSome(&byte, 1, never, 20000).status, platform::ReceiveResult::Status::Closed);
}

// A sender that stays quiet at a stop is not waited for beyond the stop's quiet limit: the page ends after
// the lines that came, unpadded, and the sender gets a reset.
TEST_F(JobServerTest, AStopEndsAJobWhoseSenderStaysQuietAfterItsLastLine) {
    Start(kNoIdleLimit);
    TcpSocket s = Connect();
    const auto partial = Picture(false);
    ASSERT_TRUE(s.SendAll(partial.data(), partial.size()));
    ASSERT_TRUE(nexlio_.WaitUntil([&] { return nexlio_.Count("SendALine_TAVRIS") == 6; }));
    EXPECT_TRUE(server_->StopJobServer(kLongStop));
    EXPECT_FALSE(server_->Running());
    // No blank lines pad the page at a stop.
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 6);
    EXPECT_EQ(nexlio_.JobTexts().back(), "EndPrint_TAVRIS(0,0)");
    EXPECT_EQ(server_->lastJobError(), zelvane::JobErrorStopped);
    EXPECT_EQ(rows_.RowCount(), 0u);
    ConnectionEnd end = WaitForEnd(1);
    EXPECT_EQ(end.cause, zelvane::EndCause::StopQuiet);
    EXPECT_FALSE(end.complete);
    EXPECT_TRUE(end.reset);
    EXPECT_EQ(end.lines, 6);
    EXPECT_NE(Log().back().find("6 lines printed: cancelled: the program stopped and the sender sent nothing for "
                                "5 s after 6 of 10 lines"),
              std::string::npos)
        << Log().back();
    platform::StopSignal never;
    uint8_t byte = 0;
    EXPECT_EQ(s.ReceiveSome(&byte, 1, never, 20000).status, platform::ReceiveResult::Status::Failed);
}

// A page whose form feed pads it with blank lines stops being padded at a stop: its data printed, it is
// whole, and the blank rest of the page is not fed.
TEST_F(JobServerTest, AStopFeedsNoBlankRestOfAPage) {
    Start(kNoIdleLimit);
    nexlio_.HoldAtLine(8);
    TcpSocket s = Connect();
    const auto whole = Picture(true, 4000);
    ASSERT_TRUE(s.SendAll(whole.data(), whole.size()));
    s.ShutdownWrite();
    ASSERT_TRUE(nexlio_.WaitUntil([&] { return nexlio_.held(); }));
    std::thread stopper([&] { EXPECT_TRUE(server_->StopJobServer(kLongStop)); });
    ASSERT_TRUE(PollUntil([&] { return !Log().empty(); }));
    nexlio_.Release();
    stopper.join();
    const ConnectionEnd end = WaitForEnd(1);
    EXPECT_TRUE(end.complete);
    EXPECT_TRUE(end.paddingCut);
    // Its six lines of data and the two blank lines the printer held when the stop came; no more.
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 8);
    EXPECT_EQ(nexlio_.JobTexts().back(), "EndPrint_TAVRIS(0,0)");
}

TEST_F(JobServerTest, StopCancelsAPausedJob) {
    Start(kNoIdleLimit);
    nexlio_.PauseAtLine(3);
    TcpSocket s = Connect();
    const auto partial = Picture(false);
    ASSERT_TRUE(s.SendAll(partial.data(), partial.size()));
    ASSERT_TRUE(nexlio_.WaitUntil([&] { return nexlio_.paused(); }));
    server_->StopJobServer(kLongStop);
    EXPECT_FALSE(server_->Running());
    EXPECT_EQ(nexlio_.Count("CancelPrint"), 1);
    EXPECT_EQ(nexlio_.JobTexts().back(), "EndPrint_TAVRIS(1,1)");
    EXPECT_EQ(server_->lastJobError(), zelvane::JobErrorCancelled);
    EXPECT_EQ(WaitForEnd(1).cancelledFrom, zelvane::CancelFrom::Stop);
    EXPECT_NE(Log().back().find("cancelled: it was paused when the program stopped"), std::string::npos)
        << Log().back();
    EXPECT_EQ(rows_.RowCount(), 0u);
}

// The operator's cancel ends the job with its own words instead of the refusal it makes the printer give.
TEST_F(JobServerTest, ACancelByTheOperatorSaysWhereItWasGiven) {
    Start(kNoIdleLimit);
    for (const auto from : {zelvane::CancelFrom::Printer, zelvane::CancelFrom::Window}) {
        nexlio_.Clear();
        nexlio_.HoldAtLine(3);
        TcpSocket s = Connect();
        const auto whole = Picture(true);
        ASSERT_TRUE(s.SendAll(whole.data(), whole.size()));
        s.ShutdownWrite();
        ASSERT_TRUE(nexlio_.WaitUntil([&] { return nexlio_.held(); }));
        server_->NoteCancel(from);
        nexlio_.CancelPrint(0);
        const ConnectionEnd end = WaitForEnd(from == zelvane::CancelFrom::Printer ? 1 : 2);
        EXPECT_EQ(end.cancelledFrom, from);
        EXPECT_FALSE(end.complete);
        EXPECT_EQ(end.error, zelvane::JobErrorCancelled);
        EXPECT_EQ(nexlio_.Count("AddEpsonFileError"), 0);
        EXPECT_NE(Log().back().find(from == zelvane::CancelFrom::Printer ? ": cancelled at the printer"
                                                                         : ": cancelled from the window"),
                  std::string::npos)
            << Log().back();
        platform::StopSignal never;
        uint8_t byte = 0;
        EXPECT_EQ(s.ReceiveSome(&byte, 1, never, 20000).status, platform::ReceiveResult::Status::Failed);
    }
    // A cancel given while no job is served says nothing of the next one.
    server_->NoteCancel(zelvane::CancelFrom::Window);
    {
        TcpSocket s = Connect();
        const auto whole = Picture(true);
        ASSERT_TRUE(s.SendAll(whole.data(), whole.size()));
    }
    EXPECT_TRUE(WaitForEnd(3).complete);
}

// A job stuck on the printer does not hold the end of the program for ever: past the stop's limit it is
// cancelled, and the server ends.
TEST_F(JobServerTest, AStopCancelsAJobThatOutlastsItsLimit) {
    auto settings = kNoIdleLimit;
    settings.stopAfterCancelMs = kLongStop;  // the cancelled job ends however slowly the machine runs
    Start(settings);
    nexlio_.StickAtLine(3);
    TcpSocket s = Connect();
    const auto picture = Picture(true);
    ASSERT_TRUE(s.SendAll(picture.data(), picture.size()));
    ASSERT_TRUE(nexlio_.WaitUntil([&] { return nexlio_.stuck(); }));
    EXPECT_TRUE(server_->StopJobServer(5000));
    EXPECT_FALSE(server_->Running());
    EXPECT_EQ(nexlio_.Count("CancelPrint"), 1);
    const ConnectionEnd end = WaitForEnd(1);
    EXPECT_FALSE(end.complete);
    EXPECT_EQ(end.cause, zelvane::EndCause::StopLimit);
    EXPECT_TRUE(end.reset);
    const auto log = Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "zelvane: the job being printed did not end within 5 s of the stop; it is cancelled");
    EXPECT_NE(log[2].find("cancelled: it did not end within 5 s of the program's stop"), std::string::npos)
        << log[2];
}

// A thread that outlasts even the stop's bound (held inside a call that no cancel ends) keeps all it uses:
// the server's end waits for it, and the connection it served is still reported.
TEST_F(JobServerTest, TheEndOfTheServerWaitsForAThreadHeldPastTheStopsBound) {
    cutter_ = std::make_unique<FakeCutter>();
    cutter_->holdDetect = true;
    auto settings = kNoIdleLimit;
    settings.stopAfterCancelMs = 1000;
    Start(settings);
    // A callback that owns state of its own, as a caller's may.
    auto reported = std::make_shared<std::atomic<int>>(0);
    server_->SetConnectionEndCallback([reported](const ConnectionEnd& end) {
        EXPECT_EQ(end.cause, zelvane::EndCause::StopLimit);
        EXPECT_TRUE(end.reset);
        ++*reported;
    });
    TcpSocket s = Connect();
    const std::string cuts = "IN;PA;PU1,2;";
    ASSERT_TRUE(s.SendAll(cuts.data(), cuts.size()));
    ASSERT_TRUE(cutter_->WaitInDetect());
    // The stop gives up on the held thread; a second one (the program's own, after the window's) does not
    // wait for it again, nor say so again.
    EXPECT_FALSE(server_->StopJobServer(1000));
    // Given an hour, a second stop that waited again would take 3.6 s; one that does not returns at once,
    // however loaded the machine (the clock runs 1000 times faster, so no real pause can pass for it).
    const size_t said = Log().size();
    const int64_t before = platform::NowMs();
    EXPECT_FALSE(server_->StopJobServer(3600000));
    EXPECT_LT(platform::NowMs() - before, 1800000);
    EXPECT_EQ(Log().size(), said);
    std::atomic<bool> gone{false};
    std::thread ender([&] {
        server_.reset();
        gone = true;
    });
    const std::string gaveUp = "zelvane: the job server did not end after its job was cancelled";
    ASSERT_TRUE(PollUntil([&] {
        const auto log = Log();
        return std::find(log.begin(), log.end(), gaveUp) != log.end();
    }));
    EXPECT_FALSE(gone);
    cutter_->OpenGate();
    ender.join();
    EXPECT_EQ(reported->load(), 1);
    uint8_t byte = 0;
    platform::StopSignal never;
    EXPECT_EQ(s.ReceiveSome(&byte, 1, never, 20000).status, platform::ReceiveResult::Status::Failed);
}

TEST_F(JobServerTest, RasterSurplusGoesToTheCutterAsItArrives) {
    raster_ = std::make_unique<FakeRaster>(1000);
    cutter_ = std::make_unique<FakeCutter>();
    Start(kNoIdleLimit);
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
    EXPECT_EQ(end.cause, zelvane::EndCause::Idle);
    EXPECT_TRUE(cutter_->cancelled);
}

TEST_F(JobServerTest, APortInUseIsNotListenedOn) {
    TcpSocket taken = TcpSocket::Listen(0, 1, platform::ListenAddress::Loopback());
    ASSERT_TRUE(taken.valid());
    JobServer server(nexlio_, rows_, escp_, *realRaster_, *realCutter_, {30000, platform::ListenAddress::Loopback()});
    // Address reuse does not let two sockets listen on one port.
    EXPECT_FALSE(server.StartJobServer(taken.LocalPort()));
    EXPECT_FALSE(server.Running());
}

// Raster files and cutting jobs through the program's own readers.

const std::string kCuts = "IN;PA;PU100,200;PD300,400;!PG;";
const Texts kCutCalls = {"SendCpInit(0,0)", "SendCpBegin(0,0)", "SendCPCutUp(200,100)",
                         "SendCPCutDown(400,300)", "SendCpEnd(0,0)"};

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The calls of a raster job of `h` whose every line arrived.
Texts RasterCalls(const zelvane::RasterFileHeader& h) {
    Texts calls = {"SetEpsonVsdMode(1)",
                   "SetPrintColor(" + std::to_string(h.colours) + ")",
                   "SetColorBits(0)",
                   "SetPrintDpi(360,360)",
                   "SetPageSize(" + std::to_string(h.width) + "," + std::to_string(h.lineCount) + ")",
                   "SetSpotColor1Setting(0)",
                   "SetSpotColor2Setting(0)",
                   "SetSpotColor3Setting(0)",
                   "SetSpotColor4Setting(0)",
                   "BeginPrint_TAVRIS(0,0,0,100,100,100,100,100,100,100,0,0)"};
    const std::string line = "SendALine_TAVRIS(" + std::to_string(h.colours * h.bytesPerColourRow) + ",100)";
    calls.insert(calls.end(), static_cast<size_t>(h.lineCount), line);
    calls.push_back("EndPrint_TAVRIS(0,0)");
    return calls;
}

std::vector<std::vector<unsigned char>> FileLines(const zelvane::RasterFileHeader& h) {
    std::vector<std::vector<unsigned char>> lines;
    for (int line = 0; line < h.lineCount; ++line) lines.push_back(testing_support::RasterLine(h, line));
    return lines;
}

TEST_F(JobServerTest, RasterFilesInARowInRandomPieces) {
    Start(kNoIdleLimit);
    const auto h = testing_support::RasterHeader(4, 100, 12);
    const auto file = testing_support::RasterFile(h);
    for (unsigned job = 1; job <= 3; ++job) {
        nexlio_.Clear();
        {
            TcpSocket s = Connect();
            SendInPieces(s, file, job, job == 1 ? 5 : 200);
        }
        const ConnectionEnd end = WaitForEnd(job);
        EXPECT_EQ(end.format, zelvane::JobFormatRaster);
        EXPECT_EQ(end.error, zelvane::JobErrorStreamEnded);
        EXPECT_TRUE(end.complete);
        EXPECT_EQ(nexlio_.JobTexts(), RasterCalls(h)) << "job " << job;
        EXPECT_EQ(nexlio_.Lines(), FileLines(h)) << "job " << job;
    }
}

TEST_F(JobServerTest, ARasterFileFollowedByCutsPrintsThenCuts) {
    Start(kNoIdleLimit);
    const auto h = testing_support::RasterHeader(2, 64, 9);
    auto stream = testing_support::RasterFile(h);
    stream.insert(stream.end(), kCuts.begin(), kCuts.end());
    for (unsigned job = 1; job <= 2; ++job) {
        nexlio_.Clear();
        {
            TcpSocket s = Connect();
            SendInPieces(s, stream, job, job == 1 ? 3 : 60);
        }
        const ConnectionEnd end = WaitForEnd(job);
        EXPECT_EQ(end.format, zelvane::JobFormatCutter);
        EXPECT_TRUE(end.complete);
        Texts calls = RasterCalls(h);
        calls.insert(calls.end(), kCutCalls.begin(), kCutCalls.end());
        EXPECT_EQ(nexlio_.JobTexts(), calls) << "job " << job;
    }
}

TEST_F(JobServerTest, ACuttingJobWholeOrInFourBytePiecesMakesTheSameCalls) {
    Start(kNoIdleLimit);
    for (size_t piece : {kCuts.size(), size_t{4}, size_t{1}}) {
        nexlio_.Clear();
        // Counted before the connection: its end may be reported before the test looks again.
        const size_t ends = Ends();
        {
            TcpSocket s = Connect();
            SendInPieces(s, Bytes(kCuts), 1, piece);
        }
        const ConnectionEnd end = WaitForEnd(ends + 1);
        EXPECT_EQ(end.format, zelvane::JobFormatCutter);
        EXPECT_TRUE(end.complete);
        EXPECT_EQ(nexlio_.JobTexts(), kCutCalls) << "pieces of " << piece;
    }
}

TEST_F(JobServerTest, ACuttingJobWithoutItsEndDoesNotBlockTheNext) {
    Start(kNoIdleLimit);
    const std::vector<std::string> broken = {"IN;PA;PD10", "IN;PA;PU1,2;"};
    for (size_t n = 0; n < broken.size(); ++n) {
        nexlio_.Clear();
        {
            TcpSocket s = Connect();
            SendInPieces(s, Bytes(broken[n]), 2, 4);
        }
        const ConnectionEnd end = WaitForEnd(2 * n + 1);
        EXPECT_FALSE(end.complete);
        EXPECT_EQ(nexlio_.JobTexts().back(), "SendCpCancel()");
        // The next job's first command does not join the broken one's last.
        nexlio_.Clear();
        {
            TcpSocket s = Connect();
            SendInPieces(s, Bytes(kCuts), 3, 4);
        }
        EXPECT_TRUE(WaitForEnd(2 * n + 2).complete);
        EXPECT_EQ(nexlio_.JobTexts(), kCutCalls);
    }
}

TEST_F(JobServerTest, ARefusedCuttingJobIsCancelledAndShowsNothing) {
    nexlio_.RefuseFrom("SendCpInit");
    Start(kNoIdleLimit);
    {
        TcpSocket s = Connect();
        SendUntilClosed(s, Bytes(kCuts), 4, 2);
    }
    const ConnectionEnd end = WaitForEnd(1);
    EXPECT_EQ(end.format, zelvane::JobFormatCutter);
    EXPECT_EQ(end.error, zelvane::JobErrorNone);
    EXPECT_EQ(nexlio_.JobTexts(), (Texts{"SendCpInit(0,0)", "SendCpCancel()"}));
}

TEST_F(JobServerTest, RefusedCutsBehindARasterFileAreCancelled) {
    nexlio_.RefuseFrom("SendCPCutUp");
    Start(kNoIdleLimit);
    const auto h = testing_support::RasterHeader(1, 64, 2);
    auto stream = testing_support::RasterFile(h);
    stream.insert(stream.end(), kCuts.begin(), kCuts.end());
    {
        TcpSocket s = Connect();
        SendUntilClosed(s, stream, 6, 200);
    }
    const ConnectionEnd end = WaitForEnd(1);
    EXPECT_EQ(end.format, zelvane::JobFormatCutter);
    EXPECT_FALSE(end.complete);
    const Texts texts = nexlio_.JobTexts();
    EXPECT_EQ(Texts(texts.end() - 5, texts.end()),
              (Texts{"EndPrint_TAVRIS(0,0)", "SendCpInit(0,0)", "SendCpBegin(0,0)", "SendCPCutUp(200,100)",
                     "SendCpCancel()"}));
}

TEST_F(JobServerTest, StopCancelsACuttingJobBeingReceived) {
    Start(kNoIdleLimit);
    TcpSocket s = Connect();
    const std::string cuts = "IN;PA;PU1,2;";
    ASSERT_TRUE(s.SendAll(cuts.data(), cuts.size()));
    ASSERT_TRUE(nexlio_.WaitUntil([&] { return nexlio_.Count("SendCPCutUp") == 1; }));
    server_->StopJobServer(kLongStop);
    EXPECT_EQ(nexlio_.JobTexts().back(), "SendCpCancel()");
}

struct RasterEndCase {
    const char* name;
    void (*change)(zelvane::RasterFileHeader&);
    const char* refuse;
    int error;
    int panel;
};

class RasterJobEndTest : public JobServerTest, public ::testing::WithParamInterface<RasterEndCase> {};

TEST_P(RasterJobEndTest, AFaultShowsItsErrorAndPrintsNothing) {
    const RasterEndCase& c = GetParam();
    if (c.refuse) nexlio_.RefuseFrom(c.refuse);
    Start(kNoIdleLimit);
    auto h = testing_support::RasterHeader(4, 64, 4);
    if (c.change) c.change(h);
    {
        TcpSocket s = Connect();
        const auto file = testing_support::RasterFile(testing_support::RasterHeader(4, 64, 4));
        auto bytes = testing_support::RasterHeaderBytes(h);
        bytes.insert(bytes.end(), file.begin() + 48, file.end());
        s.SendAll(bytes.data(), bytes.size());
    }
    const ConnectionEnd end = WaitForEnd(1);
    EXPECT_EQ(end.error, c.error);
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 0);
    EXPECT_EQ(nexlio_.Count("EndPrint_TAVRIS"), 0);
    EXPECT_EQ(nexlio_.Calls().back().Text(), "AddEpsonFileError(" + std::to_string(c.panel) + ")");
    // A header fault calls nothing of a job.
    if (!c.refuse) {
        EXPECT_EQ(nexlio_.JobTexts().size(), 1u);
    }
    // The next file prints.
    nexlio_.Clear();
    nexlio_.RefuseFrom(c.refuse ? c.refuse : "none", 1000);
    {
        TcpSocket s = Connect();
        const auto file = testing_support::RasterFile(testing_support::RasterHeader(4, 64, 4));
        s.SendAll(file.data(), file.size());
    }
    EXPECT_TRUE(WaitForEnd(2).complete);
    EXPECT_EQ(nexlio_.Count("SendALine_TAVRIS"), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, RasterJobEndTest,
    ::testing::Values(RasterEndCase{"HorizontalDpi", [](zelvane::RasterFileHeader& h) { h.xDpi = 300; },
                                    nullptr, zelvane::JobErrorFileDpi, zelvane::kPanelFileDpiError},
                      RasterEndCase{"VerticalDpi", [](zelvane::RasterFileHeader& h) { h.yDpi = 5760; },
                                    nullptr, zelvane::JobErrorFileDpi, zelvane::kPanelFileDpiError},
                      RasterEndCase{"Colours", [](zelvane::RasterFileHeader& h) { h.colours = 9; }, nullptr,
                                    zelvane::JobErrorFileColour, zelvane::kPanelFileColourError},
                      RasterEndCase{"Width", [](zelvane::RasterFileHeader& h) { h.width = -1; }, nullptr,
                                    zelvane::JobErrorFileType, zelvane::kPanelFileTypeError},
                      RasterEndCase{"RowBytes",
                                    [](zelvane::RasterFileHeader& h) { h.bytesPerColourRow = 1 << 30; },
                                    nullptr, zelvane::JobErrorFileType, zelvane::kPanelFileTypeError},
                      RasterEndCase{"EmptyRows",
                                    [](zelvane::RasterFileHeader& h) { h.bytesPerColourRow = 0; }, nullptr,
                                    zelvane::JobErrorFileType, zelvane::kPanelFileTypeError},
                      RasterEndCase{"LineCount", [](zelvane::RasterFileHeader& h) { h.lineCount = -100; },
                                    nullptr, zelvane::JobErrorFileType, zelvane::kPanelFileTypeError},
                      RasterEndCase{"ColourCountRefused", nullptr, "SetPrintColor",
                                    zelvane::JobErrorFileColour, zelvane::kPanelFileColourError},
                      RasterEndCase{"ResolutionRefused", nullptr, "SetPrintDpi", zelvane::JobErrorFileDpi,
                                    zelvane::kPanelFileDpiError},
                      RasterEndCase{"BeginRefused", nullptr, "BeginPrint_TAVRIS",
                                    zelvane::JobErrorStartRefused, zelvane::kPanelPrintOverPaper}),
    [](const ::testing::TestParamInfo<RasterEndCase>& info) { return std::string(info.param.name); });

}  // namespace
