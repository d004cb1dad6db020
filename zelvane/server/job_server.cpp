#include "zelvane/server/job_server.h"

#include <ctime>

#include "platform/clock.h"
#include "zelvane/nexlio_calls/job_error.h"

namespace zelvane {

namespace {

constexpr size_t kCutterProbe = 4;
constexpr size_t kRasterHeader = 48;
constexpr size_t kEscpBlock = 16384;
// The receive loop hands on whatever has arrived, up to this much at a time.
constexpr size_t kPieceBytes = 64 * 1024;
// Bytes the cutting-command detector needs to judge a stream.
constexpr size_t kCutterDetectBytes = 3;
// How often a stop looks again for a paused job while it waits for the thread.
constexpr int64_t kStopPollMs = 20;
// After a failed accept (no descriptors left, say) the thread waits this long before the next.
constexpr int64_t kAcceptRetryMs = 10;
constexpr uint32_t kRasterMagic1 = 0x5555;
constexpr uint32_t kRasterMagic2 = 0x5556;

std::string JobName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[260];
    const size_t n = std::strftime(name, sizeof name, "%Y%m%d%H%M%S", &local);
    return std::string(name, n) + ".prn";
}

}  // namespace

struct JobServer::Connection {
    explicit Connection(platform::TcpSocket& s) : socket(s) {}
    platform::TcpSocket& socket;
    uint64_t id = 0;
    std::string name;
    JobFormat format = JobFormatNone;
    int error = JobErrorNone;
    bool reading = true;
    EndReason reason = EndReason::StreamEnded;
    bool stopped = false;
    bool jobComplete = false;
    uint64_t rasterCount = 0;
    uint64_t rasterExpected = 0;
    bool rasterEnded = false;
    // The raster data is whole; what follows is tested for cutting commands.
    bool inSurplus = false;
    std::vector<uint8_t> surplus;
};

JobServer::JobServer(NexlioCalls& nexlio, JobListModel& rows, CEscpInterpreter& escp, RasterJobReader* raster,
                     CutterJobParser* cutter, JobServerSettings settings)
    : nexlio_(nexlio),
      rows_(rows),
      escp_(escp),
      raster_(raster),
      cutter_(cutter),
      settings_(settings),
      block_(kEscpBlock),
      piece_(kPieceBytes) {}

JobServer::~JobServer() {
    StopJobServer();
}

void JobServer::SetConnectionEndCallback(std::function<void(const ConnectionEnd&)> callback) {
    std::lock_guard lock(callbackMutex_);
    connectionEnd_ = std::move(callback);
}

void JobServer::SetPrinterClaim(std::function<bool()> claim, std::function<void()> release) {
    std::lock_guard lock(callbackMutex_);
    claim_ = std::move(claim);
    release_ = std::move(release);
}

bool JobServer::StartJobServer(int port) {
    StopJobServer();
    nexlio_.SetPrinterServerPort(port);
    if (port < 0 || port > 0xFFFF || !stop_.valid()) return false;
    listener_ = platform::TcpSocket::Listen(static_cast<uint16_t>(port), 1, settings_.scope);
    if (!listener_.valid()) return false;
    port_ = listener_.LocalPort();
    serverStopFlag_ = false;
    stop_.Lower();
    thread_.Start([this] { JobServerThread(); });
    return true;
}

void JobServer::StopJobServer() {
    serverStopFlag_ = true;
    stop_.Raise();
    // A paused job waits inside the line call until it is resumed or cancelled; a pause can also begin
    // while the stop waits, so the test is made again on every round.
    for (;;) {
        if (jobRunning_ && nexlio_.IsJobPaused()) nexlio_.CancelPrint(0);
        if (thread_.Join(kStopPollMs)) break;
    }
    listener_.Close();
    port_ = 0;
}

void JobServer::JobServerThread() {
    while (!serverStopFlag_) {
        platform::WaitResult wait = platform::WaitResult::Failed;
        platform::TcpSocket connection = listener_.Accept(stop_, platform::kWaitForever, &wait);
        if (!connection.valid()) {
            if (wait == platform::WaitResult::Failed) platform::SleepMs(kAcceptRetryMs);
            continue;
        }
        ServeConnection(connection);
    }
}

void JobServer::ServeConnection(platform::TcpSocket& socket) {
    bool busy = nexlio_.GetCurrentFlag() != 0;
    bool claimed = false;
    std::function<void()> release;
    if (!busy) {
        std::lock_guard lock(callbackMutex_);
        if (claim_) {
            claimed = claim_();
            busy = !claimed;
            release = release_;
        }
    }
    nexlio_.OpenHeatPower();
    nexlio_.OpenFanPower();
    if (busy) {
        socket.Close();
        std::lock_guard lock(callbackMutex_);
        if (connectionEnd_) connectionEnd_(ConnectionEnd{0, true});
        return;
    }
    Connection c(socket);
    c.id = nextId_++;
    c.name = JobName();
    lastJobError_ = JobErrorNone;
    jobRunning_ = true;
    rows_.AddJobRow(c.id, c.name);
    Detect(c);
    if (c.reading) ReceiveLoop(c);
    EndConnection(c);
    if (claimed && release) release();
}

void JobServer::Received(Connection& c, const platform::ReceiveResult& result) {
    using Status = platform::ReceiveResult::Status;
    if (result.status == Status::Data) return;
    c.reading = false;
    c.reason = result.status == Status::TimedOut ? EndReason::Idle : EndReason::StreamEnded;
    c.stopped = result.status == Status::Stopped;
}

void JobServer::Detect(Connection& c) {
    uint8_t* block = block_.data();
    const int64_t idle = settings_.idleLimitMs;
    auto receiveUpTo = [&](size_t have, size_t want) {
        if (!c.reading || have >= want) return have;
        const auto result = c.socket.ReceiveAll(block + have, want - have, stop_, idle);
        Received(c, result);
        return have + result.bytes;
    };
    auto refuse = [&c](int error) {
        c.error = error;
        c.reason = EndReason::Refused;
        c.reading = false;
    };

    size_t have = receiveUpTo(0, kCutterProbe);
    if (have == 0) return;

    nexlio_.SendCPPrintAndCutFlag(1);
    int error = JobErrorIncomplete;
    if (cutter_) {
        const int fed = cutter_->CutterDetect(block, have, error);
        if (fed || error == JobErrorNone) {
            c.format = JobFormatCutter;
            c.error = error;
            if (!fed) refuse(error);
            return;
        }
    }

    have = receiveUpTo(have, kRasterHeader);
    uint64_t expected = 0;
    if (raster_ && raster_->RasterDetect(block, have, error, expected)) {
        c.format = JobFormatRaster;
        c.error = error;
        c.rasterCount = have;
        c.rasterExpected = expected;
        if (have > expected && !EnterSurplus(c, block + expected, have - static_cast<size_t>(expected)))
            c.reading = false;
        return;
    }
    const uint32_t magic =
        have >= 4 ? block[0] | (block[1] << 8) | (block[2] << 16) | (uint32_t{block[3]} << 24) : 0;
    if (magic == kRasterMagic1 || magic == kRasterMagic2) {
        refuse(raster_ ? error : JobErrorFileType);
        return;
    }

    have = receiveUpTo(have, kEscpBlock);
    const size_t run = escp_.EscpDetect(block, have, error);
    if (run == 0) {
        refuse(error);
        return;
    }
    c.format = JobFormatEscp;
    c.error = error;
    if (run < have && !escp_.EscpFeed(block + run, have - run, error)) refuse(error);
}

void JobServer::ReceiveLoop(Connection& c) {
    while (c.reading) {
        const auto result = c.socket.ReceiveSome(piece_.data(), piece_.size(), stop_, settings_.idleLimitMs);
        if (result.status != platform::ReceiveResult::Status::Data) {
            Received(c, result);
            return;
        }
        if (!FeedPiece(c, piece_.data(), result.bytes)) c.reading = false;
    }
}

bool JobServer::FeedPiece(Connection& c, uint8_t* piece, size_t length) {
    int error = c.error;
    bool goOn = true;
    if (c.inSurplus) return EnterSurplus(c, piece, length);
    switch (c.format) {
        case JobFormatEscp:
            goOn = escp_.EscpFeed(piece, length, error) != 0;
            break;
        case JobFormatRaster:
            return FeedRaster(c, piece, length);
        case JobFormatCutter:
            goOn = cutter_->CutterFeed(piece, length) != 0;
            break;
        default:
            goOn = false;
            break;
    }
    c.error = error;
    if (!goOn) c.reason = EndReason::Refused;
    return goOn;
}

bool JobServer::FeedRaster(Connection& c, uint8_t* piece, size_t length) {
    int error = c.error;
    if (!raster_->RasterFeed(piece, length, error)) {
        c.error = error;
        c.reason = EndReason::Refused;
        return false;
    }
    c.error = error;
    const uint64_t before = c.rasterCount;
    c.rasterCount += length;
    if (c.rasterCount <= c.rasterExpected) return true;
    const size_t data = before >= c.rasterExpected ? 0 : static_cast<size_t>(c.rasterExpected - before);
    return EnterSurplus(c, piece + data, length - data);
}

// The bytes behind a raster file's data may be cutting commands of the same job: the raster job is ended
// as complete, and the bytes are judged as soon as there are enough of them, as they arrive.
bool JobServer::EnterSurplus(Connection& c, const uint8_t* bytes, size_t length) {
    if (!c.rasterEnded) {
        c.rasterEnded = true;
        c.jobComplete = raster_->RasterEndJob(true) != 0;
        if (!c.jobComplete) {
            // The picture failed: its cuts would miss it.
            c.error = JobErrorLineRefused;
            c.reason = EndReason::Refused;
            return false;
        }
    }
    c.inSurplus = true;
    c.surplus.insert(c.surplus.end(), bytes, bytes + length);
    if (c.surplus.size() < kCutterDetectBytes) return true;
    c.inSurplus = false;
    int error = JobErrorIncomplete;
    const int fed = cutter_ ? cutter_->CutterDetect(c.surplus.data(), c.surplus.size(), error) : 0;
    c.surplus.clear();
    c.surplus.shrink_to_fit();
    // Cutting commands that were refused at once end the connection as a cutting job.
    if (fed || error == JobErrorNone) c.format = JobFormatCutter;
    if (!fed) {
        // Not cutting commands: the printed job stands, nothing more is read.
        c.error = JobErrorNone;
        c.reason = EndReason::Refused;
        return false;
    }
    return true;
}

bool JobServer::DataWhole(const Connection& c) const {
    if (c.inSurplus) return true;
    switch (c.format) {
        case JobFormatEscp:
            return !escp_.JobActive();
        case JobFormatRaster:
            return c.rasterEnded || c.rasterCount >= c.rasterExpected;
        case JobFormatCutter:
            return cutter_->CutterJobEnded();
        default:
            return true;
    }
}

void JobServer::EndConnection(Connection& c) {
    bool complete = false;
    int error = c.error;
    switch (c.reason) {
        case EndReason::StreamEnded:
            complete = true;
            error = JobErrorStreamEnded;
            break;
        case EndReason::Idle:
            complete = DataWhole(c);
            error = complete ? JobErrorStreamEnded : JobErrorIdle;
            break;
        case EndReason::Refused:
            break;
    }
    if (c.format == JobFormatEscp) {
        c.jobComplete = escp_.JobActive() ? complete : escp_.JobStarted() && c.reason != EndReason::Refused;
        if (!escp_.EscpEndJob(complete)) {
            error = JobErrorLineRefused;
            c.jobComplete = false;
        }
        // Bytes of no job at all are not a print job.
        if (!escp_.JobStarted() && c.reason != EndReason::Refused && !c.stopped) error = JobErrorFileType;
    } else if (c.format == JobFormatRaster && !c.rasterEnded) {
        c.rasterEnded = true;
        c.jobComplete = raster_->RasterEndJob(complete) != 0 && complete;
        if (complete && !c.jobComplete) error = JobErrorLineRefused;
    } else if (c.format == JobFormatCutter) {
        c.jobComplete = cutter_->CutterJobEnded();
    }
    // However the connection ended, a cutter job left open would hold the printer busy for every later one.
    if (cutter_ && !cutter_->CutterJobEnded()) cutter_->CutterCancelJob();
    lastJobError_ = error;
    if (const int flag = JobErrorPanelFlag(error)) nexlio_.AddEpsonFileError(flag);
    c.socket.Close();
    rows_.RemoveJobRow(c.id);
    jobRunning_ = false;
    std::lock_guard lock(callbackMutex_);
    if (connectionEnd_)
        connectionEnd_(
            ConnectionEnd{c.id, false, c.format, error, c.jobComplete, c.reason == EndReason::Idle});
}

}  // namespace zelvane
