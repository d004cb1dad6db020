#include "zelvane/server/job_server.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/clock.h"
#include "zelvane/nexlio_calls/job_error.h"

namespace zelvane {

namespace {

constexpr size_t kCutterProbe = 4;
constexpr size_t kRasterHeader = 48;
constexpr size_t kEscpBlock = 16384;
// The receive loop hands on whatever has arrived, up to this much at a time.
constexpr size_t kPieceBytes = 64 * 1024;
// How often a stop looks again for a paused job while it waits for the threads.
constexpr int64_t kStopPollMs = 20;
// After a job has been cancelled for a stop that it outlasted, how long the stop waits for its end.
constexpr int64_t kStopAfterCancelMs = 10000;
// After a failed accept (no descriptors left, say) the thread waits this long before the next.
constexpr int64_t kAcceptRetryMs = 10;
constexpr uint32_t kRasterMagic1 = 0x5555;
constexpr uint32_t kRasterMagic2 = 0x5556;
// State-word bits that say why the printer takes no job.
constexpr uint32_t kFlagNotConnected = 0x1;
constexpr uint32_t kFlagPrinting = 0x2;
constexpr uint32_t kFlagPaused = 0x40;
constexpr uint32_t kFlagCleaning = 0x80;
constexpr uint32_t kFlagFileErrors = 0x3C00000;

// The local time of arrival; jobs that arrive within the same second are told apart by a count, so that
// each has a row of its own.
std::string JobName(std::string& lastStamp, int& sameStamp) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[260];
    const std::string stamp(name, std::strftime(name, sizeof name, "%Y%m%d%H%M%S", &local));
    sameStamp = stamp == lastStamp ? sameStamp + 1 : 1;
    lastStamp = stamp;
    if (sameStamp == 1) return stamp + ".prn";
    std::snprintf(name, sizeof name, "%s-%d.prn", stamp.c_str(), sameStamp);
    return name;
}

std::string PrinterBusyText(uint32_t flag) {
    char word[32];
    std::snprintf(word, sizeof word, " (state word 0x%X)", flag);
    if (flag & kFlagNotConnected) return std::string("it is not connected") + word;
    if (flag & kFlagPaused) return std::string("a job is paused") + word;
    if (flag & kFlagCleaning) return std::string("a head cleaning runs") + word;
    if (flag & kFlagPrinting) return std::string("a job prints") + word;
    if (flag & kFlagFileErrors)
        return std::string("an error is held on its display until a key clears it") + word;
    return std::string("it is busy or shows an error") + word;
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
    bool jobComplete = false;
    bool tailIgnored = false;
    uint64_t bytes = 0;
    bool rasterJob = false;  // a raster job was started
    uint64_t rasterCount = 0;
    uint64_t rasterExpected = 0;
    bool rasterEnded = false;
    // The raster data is whole; what follows is tested for cutting commands.
    bool inSurplus = false;
    std::vector<uint8_t> surplus;
};

JobServer::JobServer(NexlioCalls& nexlio, JobListModel& rows, CEscpInterpreter& escp, RasterJobReader& raster,
                     CutterJobParser& cutter, JobServerSettings settings)
    : nexlio_(nexlio),
      rows_(rows),
      escp_(escp),
      raster_(raster),
      cutter_(cutter),
      settings_(settings),
      log_([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }),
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

size_t JobServer::WaitingCount() const {
    std::lock_guard lock(waitingMutex_);
    return waiting_.size();
}

bool JobServer::StartJobServer(int port, std::string* error) {
    StopJobServer();
    nexlio_.SetPrinterServerPort(port);
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (port < 0 || port > 0xFFFF) return fail("no port number");
    if (!stop_.valid()) return fail("no stop descriptor");
    std::string step;
    // Senders that arrive together all wait in the backlog until they are accepted.
    listener_ = platform::TcpSocket::Listen(static_cast<uint16_t>(port), platform::kLargestBacklog,
                                           settings_.address, &step);
    if (!listener_.valid()) return fail(step + " failed");
    port_ = listener_.LocalPort();
    serverStopFlag_ = false;
    stop_.Lower();
    arrived_.Reset();
    room_.Reset();
    thread_.Start([this] { JobServerThread(); });
    acceptThread_.Start([this] { AcceptThread(); });
    return true;
}

bool JobServer::StopJobServer(int64_t limitMs) {
    serverStopFlag_ = true;
    stop_.Raise();
    arrived_.Set();
    room_.Set();
    // A paused job waits inside the line call until it is resumed or cancelled; a pause can also begin
    // while the stop waits, so the test is made again on every round.
    const int64_t start = platform::NowMs();
    bool cancelled = false;
    bool ended = false;
    for (;;) {
        if (jobRunning_ && nexlio_.IsJobPaused()) nexlio_.CancelPrint(0);
        ended = thread_.Join(kStopPollMs) && acceptThread_.Join(0);
        if (ended) break;
        const int64_t spent = platform::NowMs() - start;
        if (!cancelled && spent >= limitMs) {
            // The job outlasted the stop's patience (a stuck carriage, say): it goes, unfinished.
            cancelled = true;
            log_("zelvane: the job being printed did not end within " + std::to_string(limitMs / 1000) +
                 " s of the stop; it is cancelled");
            if (jobRunning_) nexlio_.CancelPrint(0);
        } else if (cancelled && spent >= limitMs + kStopAfterCancelMs) {
            log_("zelvane: the job server did not end after its job was cancelled");
            break;
        }
    }
    if (ended) {
        listener_.Close();
        port_ = 0;
    }
    return ended;
}

void JobServer::Report(const ConnectionEnd& end) {
    log_(JobEndLine(end, settings_.idleLimitMs));
    std::lock_guard lock(callbackMutex_);
    if (connectionEnd_) connectionEnd_(end);
}

void JobServer::AcceptThread() {
    std::string lastStamp;
    int sameStamp = 0;
    while (!serverStopFlag_) {
        {
            std::unique_lock lock(waitingMutex_);
            if (waiting_.size() >= settings_.mostWaiting) {
                lock.unlock();
                // Full: the next ones wait in the system's backlog until one is taken.
                room_.Wait(settings_.readyPollMs);
                continue;
            }
        }
        platform::WaitResult wait = platform::WaitResult::Failed;
        platform::TcpSocket connection = listener_.Accept(stop_, platform::kWaitForever, &wait);
        if (!connection.valid()) {
            if (wait == platform::WaitResult::Failed) platform::SleepMs(kAcceptRetryMs);
            continue;
        }
        Waiting arrival;
        arrival.id = nextId_++;
        arrival.name = JobName(lastStamp, sameStamp);
        arrival.peer = connection.PeerText();
        arrival.arrivalMs = platform::NowMs();
        arrival.socket = std::move(connection);
        rows_.AddJobRow(arrival.id, arrival.name, JobListModel::kWaitingText);
        {
            std::lock_guard lock(waitingMutex_);
            waiting_.push_back(std::move(arrival));
        }
        arrived_.Set();
    }
}

std::string JobServer::PrinterBusy(bool takeClaim) {
    const auto flag = static_cast<uint32_t>(nexlio_.GetCurrentFlag());
    if (flag != 0) return PrinterBusyText(flag);
    if (!takeClaim) return "";
    std::lock_guard lock(callbackMutex_);
    if (claim_ && !claim_()) return "an engineer action or a head cleaning runs";
    claimed_ = static_cast<bool>(claim_);
    return "";
}

void JobServer::JobServerThread() {
    uint64_t greeted = 0;  // the last arrival greeted
    while (!serverStopFlag_) {
        std::unique_lock lock(waitingMutex_);
        if (waiting_.empty()) {
            lock.unlock();
            arrived_.Wait();
            continue;
        }
        // Heater and fan power go on for every connection as it arrives, so that they warm up while it
        // waits; each one that cannot be served at once says why.
        std::vector<std::pair<size_t, Waiting*>> fresh;
        for (size_t place = 0; place < waiting_.size(); ++place)
            if (waiting_[place].id > greeted) fresh.emplace_back(place, &waiting_[place]);
        lock.unlock();
        for (auto [place, arrival] : fresh) {
            greeted = arrival->id;
            nexlio_.OpenHeatPower();
            nexlio_.OpenFanPower();
        }
        const std::string busy = PrinterBusy(true);
        for (auto [place, arrival] : fresh) {
            if (place == 0 && busy.empty()) continue;
            arrival->toldWaiting = true;
            log_("zelvane: job " + arrival->name + " (#" + std::to_string(arrival->id) + " from " +
                 arrival->peer + ") waits: " +
                 (place > 0 ? std::to_string(place) + " earlier job(s) come first"
                            : "the printer cannot take a job: " + busy));
        }
        if (!busy.empty()) {
            arrived_.Wait(settings_.readyPollMs);
            continue;
        }
        lock.lock();
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        room_.Set();
        ServeConnection(next);
    }
    CloseWaiting();
}

void JobServer::CloseWaiting() {
    // The accepting thread may still add one as it stops: both look again until it has ended.
    for (;;) {
        std::deque<Waiting> left;
        {
            std::lock_guard lock(waitingMutex_);
            left.swap(waiting_);
        }
        for (Waiting& w : left) {
            w.socket.Close();
            rows_.RemoveJobRow(w.id);
            ConnectionEnd end;
            end.id = w.id;
            end.name = w.name;
            end.peer = w.peer;
            end.served = false;
            end.waitedMs = platform::NowMs() - w.arrivalMs;
            Report(end);
        }
        if (left.empty() && !acceptThread_.Running()) break;
        if (left.empty()) acceptThread_.Join(kStopPollMs);
    }
}

void JobServer::ServeConnection(Waiting& waiting) {
    // A job that waited may find heater and fan switched off by their idle limits meanwhile.
    if (waiting.toldWaiting) {
        nexlio_.OpenHeatPower();
        nexlio_.OpenFanPower();
    }
    const bool claimed = std::exchange(claimed_, false);
    std::function<void()> release;
    if (claimed) {
        std::lock_guard lock(callbackMutex_);
        release = release_;
    }
    Connection c(waiting.socket);
    c.id = waiting.id;
    c.name = waiting.name;
    lastJobError_ = JobErrorNone;
    jobRunning_ = true;
    rows_.SetRowState(c.id, JobListModel::kPrintingText);
    const int64_t waitedMs = platform::NowMs() - waiting.arrivalMs;
    const int64_t escpLines = escp_.LinesSentTotal();
    const int64_t cutterCalls = cutter_.CommandsCalled();
    Detect(c);
    if (c.reading) ReceiveLoop(c);
    ConnectionEnd end = EndConnection(c);
    end.peer = waiting.peer;
    end.waitedMs = waitedMs;
    end.lines = escp_.LinesSentTotal() - escpLines + (c.rasterJob ? raster_.LinesSent() : 0);
    end.cuts = cutter_.CommandsCalled() - cutterCalls;
    if (claimed && release) release();
    Report(end);
}

void JobServer::Received(Connection& c, const platform::ReceiveResult& result) {
    using Status = platform::ReceiveResult::Status;
    c.bytes += result.bytes;
    if (result.status == Status::Data) return;
    c.reading = false;
    switch (result.status) {
        case Status::TimedOut:
            c.reason = EndReason::Idle;
            break;
        case Status::Stopped:
            c.reason = EndReason::Stopped;
            break;
        default:
            c.reason = EndReason::StreamEnded;
            break;
    }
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
    // White space may stand before a cutting job's first command: read on to what follows it.
    for (size_t want; have < kEscpBlock && (want = cutter_.CutterProbeBytes(block, have)) > have;) {
        const size_t before = have;
        have = receiveUpTo(have, std::min(want, kEscpBlock));
        if (have == before) break;
    }

    nexlio_.SendCPPrintAndCutFlag(1);
    int error = JobErrorIncomplete;
    const int fed = cutter_.CutterDetect(block, have, error);
    if (fed || error == JobErrorNone) {
        c.format = JobFormatCutter;
        c.error = error;
        if (!fed) refuse(error);
        return;
    }

    have = receiveUpTo(have, kRasterHeader);
    uint64_t expected = 0;
    if (raster_.RasterDetect(block, have, error, expected)) {
        c.format = JobFormatRaster;
        c.rasterJob = true;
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
        c.format = JobFormatRaster;
        refuse(error);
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
        Received(c, result);
        if (result.status != platform::ReceiveResult::Status::Data) return;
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
            goOn = cutter_.CutterFeed(piece, length) != 0;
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
    if (!raster_.RasterFeed(piece, length, error)) {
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
        c.jobComplete = raster_.RasterEndJob(true) != 0;
        if (!c.jobComplete) {
            // The picture failed: its cuts would miss it.
            c.error = JobErrorLineRefused;
            c.reason = EndReason::Refused;
            return false;
        }
    }
    c.inSurplus = true;
    c.surplus.insert(c.surplus.end(), bytes, bytes + length);
    if (c.surplus.size() < std::min(cutter_.CutterProbeBytes(c.surplus.data(), c.surplus.size()), kEscpBlock))
        return true;
    c.inSurplus = false;
    int error = JobErrorIncomplete;
    const int fed = cutter_.CutterDetect(c.surplus.data(), c.surplus.size(), error);
    c.surplus.clear();
    c.surplus.shrink_to_fit();
    // Cutting commands that were refused at once end the connection as a cutting job.
    if (fed || error == JobErrorNone) c.format = JobFormatCutter;
    if (!fed) {
        // Not cutting commands: the printed job stands, nothing more is read.
        c.tailIgnored = c.format != JobFormatCutter;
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
            return cutter_.CutterJobEnded();
        default:
            return true;
    }
}

ConnectionEnd JobServer::EndConnection(Connection& c) {
    bool complete = false;
    int error = c.error;
    switch (c.reason) {
        case EndReason::StreamEnded:
            complete = true;
            error = JobErrorStreamEnded;
            break;
        case EndReason::Idle:
        case EndReason::Stopped:
            // A job whose data has not all arrived is cancelled, never padded out to its page length.
            complete = DataWhole(c);
            error = complete ? JobErrorStreamEnded
                             : (c.reason == EndReason::Idle ? JobErrorIdle : JobErrorStopped);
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
        if (!escp_.JobStarted() && c.reason != EndReason::Refused && c.reason != EndReason::Stopped)
            error = JobErrorFileType;
    } else if (c.format == JobFormatRaster && c.rasterJob && !c.rasterEnded) {
        c.rasterEnded = true;
        c.jobComplete = raster_.RasterEndJob(complete) != 0 && complete;
        if (complete && !c.jobComplete) error = JobErrorLineRefused;
    } else if (c.format == JobFormatCutter) {
        c.jobComplete = cutter_.CutterJobEnded();
    }
    // However the connection ended, a cutter job left open would hold the printer busy for every later one.
    if (!cutter_.CutterJobEnded()) cutter_.CutterCancelJob();
    lastJobError_ = error;
    if (const int flag = JobErrorPanelFlag(error)) nexlio_.AddEpsonFileError(flag);
    c.socket.Close();
    rows_.RemoveJobRow(c.id);
    jobRunning_ = false;

    ConnectionEnd end;
    end.id = c.id;
    end.name = c.name;
    end.format = c.format;
    end.error = error;
    end.complete = c.jobComplete;
    end.idle = c.reason == EndReason::Idle;
    end.stopped = c.reason == EndReason::Stopped;
    end.tailIgnored = c.tailIgnored;
    end.bytes = c.bytes;
    return end;
}

}  // namespace zelvane
