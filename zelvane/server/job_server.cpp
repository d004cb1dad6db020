#include "zelvane/server/job_server.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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
// After a failed accept (no descriptors left, say) the thread waits this long before the next.
constexpr int64_t kAcceptRetryMs = 10;
// Descriptors kept free of held connections under any limit, besides half of the rest.
constexpr uint64_t kDescriptorReserve = 64;
constexpr uint32_t kRasterMagic1 = 0x5555;
constexpr uint32_t kRasterMagic2 = 0x5556;
// State-word bits that say why the printer takes no job.
constexpr uint32_t kFlagNotConnected = 0x1;
constexpr uint32_t kFlagPrinting = 0x2;
constexpr uint32_t kFlagMoving = 0x4 | 0x8 | 0x10 | 0x20;
constexpr uint32_t kFlagPaused = 0x40;
constexpr uint32_t kFlagCleaning = 0x80 | 0x20000000 | 0x40000000;  // a run, its progress, an ink fill
constexpr uint32_t kFlagOpenParts = 0x400 | 0x800 | 0x1000 | 0x2000 | 0x200000;
constexpr uint32_t kFlagMenus = 0x4000 | 0x4000000 | 0x8000000 | 0x10000000;
constexpr uint32_t kFlagFileErrors = 0x3C00000;
constexpr uint32_t kFlagExtraInForce = 0x80000000u;
constexpr uint32_t kExtraCutterJob = 0x80;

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

// Why the state words keep the printer from a job; "" when they do not say.
std::string PrinterBusyReason(uint32_t flag, uint32_t extra) {
    if (flag & kFlagNotConnected) return "it is not connected";
    if (flag & kFlagPaused) return "a job is paused";
    if (flag & kFlagCleaning) return "a head cleaning runs";
    if (flag & kFlagPrinting) return "a job prints";
    if ((flag & kFlagExtraInForce) && (extra & kExtraCutterJob)) return "a cutting job runs";
    if (flag & kFlagFileErrors) return "an error is held on its display until a key clears it";
    if (flag & kFlagOpenParts) return "a cover, the paper lever or a paper sensor is open, or no paper is loaded";
    if (flag & kFlagMenus) return "a menu is open on its display";
    if (flag & kFlagMoving) return "the carriage or the media moves";
    return flag != 0 ? "it is busy or shows an error" : "";
}

std::string StateWordText(uint32_t flag) {
    char word[32];
    std::snprintf(word, sizeof word, " (state word 0x%X)", flag);
    return word;
}

std::string JobText(uint64_t id, const std::string& name, const std::string& peer) {
    return "job " + name + " (#" + std::to_string(id) + " from " + peer + ")";
}

// Bytes that may still become a job: the start of a cutting job's "IN;", which white space may stand
// before, or of a raster file's magic.
bool StartsLikeAJob(const uint8_t* bytes, size_t length) {
    static const uint8_t kCutter[] = {'I', 'N', ';'};
    static const uint8_t kMagic1[] = {0x55, 0x55, 0, 0};
    static const uint8_t kMagic2[] = {0x56, 0x55, 0, 0};
    auto prefixOf = [](const uint8_t* data, size_t size, const uint8_t* start, size_t startSize) {
        return size < startSize && std::memcmp(data, start, size) == 0;
    };
    size_t blanks = 0;
    while (blanks < length && std::memchr(" \t\r\n\v\f", bytes[blanks], 6) != nullptr) ++blanks;
    if (blanks > 0) return prefixOf(bytes + blanks, length - blanks, kCutter, sizeof kCutter);
    return length > 0 && (prefixOf(bytes, length, kCutter, sizeof kCutter) ||
                          prefixOf(bytes, length, kMagic1, sizeof kMagic1) ||
                          prefixOf(bytes, length, kMagic2, sizeof kMagic2));
}

}  // namespace

size_t MostConnectionsHeld(uint64_t limit) {
    const uint64_t spare = limit > kDescriptorReserve ? (limit - kDescriptorReserve) / 2 : 0;
    return static_cast<size_t>(std::clamp<uint64_t>(spare, 1, 256));
}

struct JobServer::Connection {
    explicit Connection(platform::TcpSocket& s) : socket(s) {}
    platform::TcpSocket& socket;
    uint64_t id = 0;
    std::string name;
    JobFormat format = JobFormatNone;
    int error = JobErrorNone;
    bool reading = true;
    EndCause cause = EndCause::Ended;
    int64_t silentMs = 0;
    bool kindUnknown = false;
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
      piece_(kPieceBytes) {
    // A page whose data has all come is not padded out with blank media while the program stops.
    escp_.SetPaddingStop(&serverStopFlag_);
}

JobServer::~JobServer() {
    if (!StopJobServer() && Running()) {
        // A thread that outlasted the stop still uses this object and the borrowed interpreters: nothing it
        // reaches may go before it ends. A program that cannot wait leaves without its destructors.
        log_("zelvane: the job server waits for its threads to end");
        thread_.Join();
        acceptThread_.Join();
    }
    escp_.SetPaddingStop(nullptr);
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

void JobServer::NoteCancel(CancelFrom from) {
    std::lock_guard lock(waitingMutex_);
    if (servingId_ == 0 || cancelNoteId_ == servingId_) return;
    cancelNoteId_ = servingId_;
    cancelFrom_ = from;
}

bool JobServer::StartJobServer(int port, std::string* error) {
    StopJobServer();
    nexlio_.SetPrinterServerPort(port);
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (port < 0 || port > 0xFFFF) return fail("no port number");
    if (!stop_.valid() || !abandon_.valid()) return fail("no stop descriptor");
    std::string step;
    // Senders that arrive together all wait in the backlog until they are accepted.
    listener_ = platform::TcpSocket::Listen(static_cast<uint16_t>(port), platform::kLargestBacklog,
                                           settings_.address, &step);
    if (!listener_.valid()) return fail(step + " failed");
    port_ = listener_.LocalPort();
    serverStopFlag_ = false;
    abandoned_ = false;
    stop_.Lower();
    abandon_.Lower();
    arrived_.Reset();
    room_.Reset();
    thread_.Start([this] { JobServerThread(); });
    acceptThread_.Start([this] { AcceptThread(); });
    return true;
}

bool JobServer::StopJobServer(int64_t limitMs) {
    // A stop that already gave up on its threads does not wait for them a second time.
    if (abandoned_) return thread_.Join(0) && acceptThread_.Join(0);
    const bool running = thread_.Running() || acceptThread_.Running();
    stopLimitMs_ = limitMs;
    serverStopFlag_ = true;
    stop_.Raise();
    arrived_.Set();
    room_.Set();
    if (running) {
        std::string what;
        size_t waiting = 0;
        {
            std::lock_guard lock(waitingMutex_);
            if (servingId_ != 0)
                what = servingText_ + " is read to the end of its data and printed first (at most " +
                       std::to_string(limitMs / 1000) + " s)";
            waiting = waiting_.size();
        }
        if (waiting > 0) {
            if (!what.empty()) what += "; ";
            what += std::to_string(waiting) + (waiting == 1 ? " waiting job is" : " waiting jobs are") +
                    " closed unread";
        }
        log_("zelvane: stopping: " + (what.empty() ? std::string("no job is being received") : what));
    }
    // No connection is taken any more: those still in the backlog are reset as the listener closes, the
    // waiting ones at once.
    const int64_t start = platform::NowMs();
    bool acceptEnded = acceptThread_.Join(limitMs);
    if (acceptEnded) listener_.Close();
    CloseWaiting();

    // A paused job waits inside the line call until it is resumed or cancelled; a pause can also begin
    // while the stop waits, so the test is made again on every round.
    bool cancelled = false;
    bool ended = false;
    for (;;) {
        if (jobRunning_ && nexlio_.IsJobPaused()) {
            NoteCancel(CancelFrom::Stop);
            nexlio_.CancelPrint(0);
        }
        ended = thread_.Join(kStopPollMs) && (acceptEnded || (acceptEnded = acceptThread_.Join(0)));
        if (ended) break;
        const int64_t spent = platform::NowMs() - start;
        if (!cancelled && spent >= limitMs) {
            // The job outlasted the stop's patience (a stuck carriage, a sender that never ends): it goes,
            // unfinished.
            cancelled = true;
            abandoned_ = true;
            abandon_.Raise();
            log_("zelvane: the job being printed did not end within " + std::to_string(limitMs / 1000) +
                 " s of the stop; it is cancelled");
            if (jobRunning_) nexlio_.CancelPrint(0);
        } else if (cancelled && spent >= limitMs + settings_.stopAfterCancelMs) {
            log_("zelvane: the job server did not end after its job was cancelled");
            break;
        }
    }
    if (ended) {
        listener_.Close();
        port_ = 0;
    }
    // One the accepting thread added as it stopped.
    if (acceptEnded) CloseWaiting();
    return ended;
}

void JobServer::Report(const ConnectionEnd& end) {
    log_(JobEndLine(end));
    std::lock_guard lock(callbackMutex_);
    if (connectionEnd_) connectionEnd_(end);
}

void JobServer::TellWait(Waiting& waiting, const std::string& why) {
    log_("zelvane: " + JobText(waiting.id, waiting.name, waiting.peer) + " waits: " + why);
}

void JobServer::AcceptThread() {
    std::string lastStamp;
    int sameStamp = 0;
    while (!serverStopFlag_) {
        {
            std::unique_lock lock(waitingMutex_);
            const size_t held = waiting_.size() + (servingId_ != 0 ? 1 : 0);
            if (held == 0) heldMostTold_ = false;
            if (held >= settings_.mostHeld) {
                if (!heldMostTold_) {
                    heldMostTold_ = true;
                    log_("zelvane: " + std::to_string(held) +
                         " connections are held, the most the program keeps open; later senders wait to be "
                         "accepted");
                }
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
            // One that will wait is told so as it arrives: behind earlier ones, or behind the job being
            // served. The job-server thread tells the others if they find the printer busy.
            const size_t place = waiting_.size();
            if (place > 0) {
                arrival.told = std::to_string(place) + " earlier job(s) come first";
                TellWait(arrival, arrival.told);
            } else if (servingId_ != 0) {
                const auto flag = static_cast<uint32_t>(nexlio_.GetCurrentFlag());
                std::string why = PrinterBusyReason(flag, static_cast<uint32_t>(nexlio_.GetCurrentExtraFlag()));
                if (why.empty()) why = "a job is being received";
                arrival.told = why;
                TellWait(arrival, "the printer cannot take a job: " + why + StateWordText(flag));
            }
            waiting_.push_back(std::move(arrival));
        }
        arrived_.Set();
    }
}

JobServer::Busy JobServer::PrinterBusy(bool takeClaim) {
    const auto flag = static_cast<uint32_t>(nexlio_.GetCurrentFlag());
    if (flag != 0) {
        const std::string why = PrinterBusyReason(flag, static_cast<uint32_t>(nexlio_.GetCurrentExtraFlag()));
        return {why, why + StateWordText(flag)};
    }
    if (!takeClaim) return {};
    std::lock_guard lock(callbackMutex_);
    if (claim_ && !claim_()) {
        const std::string why = "an engineer action or a head cleaning runs";
        return {why, why};
    }
    claimed_ = static_cast<bool>(claim_);
    return {};
}

void JobServer::JobServerThread() {
    uint64_t powered = 0;  // the last arrival whose heater and fan were switched on
    while (!serverStopFlag_) {
        std::unique_lock lock(waitingMutex_);
        if (waiting_.empty()) {
            lock.unlock();
            arrived_.Wait();
            continue;
        }
        const uint64_t newest = waiting_.back().id;
        size_t fresh = 0;
        for (const Waiting& w : waiting_) fresh += w.id > powered;
        lock.unlock();
        // Heater and fan power go on for every connection as it arrives, so that they warm up while it
        // waits.
        for (; fresh > 0; --fresh) {
            nexlio_.OpenHeatPower();
            nexlio_.OpenFanPower();
        }
        powered = std::max(powered, newest);
        const Busy busy = PrinterBusy(true);
        lock.lock();
        if (!busy.empty() || serverStopFlag_ || waiting_.empty()) {
            // The first in line says why it waits whenever the reason changes.
            if (!busy.empty() && !waiting_.empty() && waiting_.front().told != busy.key) {
                waiting_.front().told = busy.key;
                TellWait(waiting_.front(), "the printer cannot take a job: " + busy.text);
            }
            lock.unlock();
            if (busy.empty() && claimed_) {
                // Taken for a connection that a stop closed meanwhile.
                claimed_ = false;
                std::function<void()> release;
                {
                    std::lock_guard callbackLock(callbackMutex_);
                    release = release_;
                }
                if (release) release();
            }
            if (!busy.empty()) arrived_.Wait(settings_.readyPollMs);
            continue;
        }
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        servingId_ = next.id;
        servingText_ = JobText(next.id, next.name, next.peer);
        lock.unlock();
        ServeConnection(next);
        room_.Set();
    }
}

void JobServer::CloseWaiting() {
    std::deque<Waiting> left;
    {
        std::lock_guard lock(waitingMutex_);
        left.swap(waiting_);
    }
    for (Waiting& w : left) {
        // A reset: the sender learns that its job was not taken.
        w.socket.Reset();
        rows_.RemoveJobRow(w.id);
        ConnectionEnd end;
        end.id = w.id;
        end.name = w.name;
        end.peer = w.peer;
        end.served = false;
        end.reset = true;
        end.waitedMs = platform::NowMs() - w.arrivalMs;
        Report(end);
    }
}

void JobServer::ServeConnection(Waiting& waiting) {
    // A job that waited may find heater and fan switched off by their idle limits meanwhile.
    if (!waiting.told.empty()) {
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
    {
        // Gone: a sender that comes now is served at once.
        std::lock_guard lock(waitingMutex_);
        servingId_ = 0;
    }
    end.peer = waiting.peer;
    end.waitedMs = waitedMs;
    end.lines = escp_.LinesSentTotal() - escpLines + (c.rasterJob ? raster_.LinesSent() : 0);
    end.cuts = cutter_.CommandsCalled() - cutterCalls;
    if (claimed && release) release();
    Report(end);
}

platform::ReceiveResult JobServer::Receive(Connection& c, uint8_t* buffer, size_t n, bool all) {
    using Status = platform::ReceiveResult::Status;
    platform::ReceiveResult total;
    while (total.bytes < n) {
        // At a stop the job is read on, as long as its data keeps coming, until the stop's limit.
        const bool stopping = serverStopFlag_;
        const int64_t quiet =
            stopping ? std::min(settings_.idleLimitMs, settings_.stopQuietMs) : settings_.idleLimitMs;
        const auto some = c.socket.ReceiveSome(buffer + total.bytes, n - total.bytes,
                                               stopping ? abandon_ : stop_, quiet);
        total.bytes += some.bytes;
        if (some.status == Status::Data) {
            if (!all) return total;
            continue;
        }
        if (some.status == Status::Stopped && !abandoned_) continue;
        total.status = some.status;
        if (some.status == Status::TimedOut) c.silentMs = quiet;
        return total;
    }
    return total;
}

void JobServer::Received(Connection& c, const platform::ReceiveResult& result) {
    using Status = platform::ReceiveResult::Status;
    c.bytes += result.bytes;
    if (result.status == Status::Data) return;
    c.reading = false;
    switch (result.status) {
        case Status::TimedOut:
            c.cause = serverStopFlag_ ? EndCause::StopQuiet : EndCause::Idle;
            break;
        case Status::Stopped:
            c.cause = EndCause::StopLimit;
            break;
        default:
            c.cause = EndCause::Ended;
            break;
    }
}

void JobServer::Detect(Connection& c) {
    uint8_t* block = block_.data();
    auto receiveUpTo = [&](size_t have, size_t want) {
        if (!c.reading || have >= want) return have;
        const auto result = Receive(c, block + have, want - have, true);
        Received(c, result);
        return have + result.bytes;
    };
    auto refuse = [&c](int error) {
        c.error = error;
        c.cause = EndCause::Refused;
        c.reading = false;
    };
    // The connection ended while its first bytes could still have become a job: it holds nothing.
    auto unknown = [&c]() {
        c.format = JobFormatNone;
        c.kindUnknown = true;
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
        if (!fed) refuse(cutter_.CutterError());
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
        if (have < kRasterHeader) return unknown();
        c.format = JobFormatRaster;
        refuse(error);
        return;
    }

    have = receiveUpTo(have, kEscpBlock);
    const size_t run = escp_.EscpDetect(block, have, error);
    if (run == 0) {
        if (!c.reading && StartsLikeAJob(block, have)) return unknown();
        refuse(error);
        return;
    }
    c.format = JobFormatEscp;
    c.error = error;
    if (run < have && !escp_.EscpFeed(block + run, have - run, error)) refuse(error);
}

void JobServer::ReceiveLoop(Connection& c) {
    while (c.reading) {
        const auto result = Receive(c, piece_.data(), piece_.size(), false);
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
            if (!goOn) error = cutter_.CutterError();
            break;
        default:
            goOn = false;
            break;
    }
    c.error = error;
    if (!goOn) c.cause = EndCause::Refused;
    return goOn;
}

bool JobServer::FeedRaster(Connection& c, uint8_t* piece, size_t length) {
    int error = c.error;
    if (!raster_.RasterFeed(piece, length, error)) {
        c.error = error;
        c.cause = EndCause::Refused;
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
            c.error = JobErrorEndRefused;
            c.cause = EndCause::Refused;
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
        c.error = c.tailIgnored ? JobErrorNone : cutter_.CutterError();
        if (!c.tailIgnored) c.cause = EndCause::Refused;
        return false;
    }
    return true;
}

ConnectionEnd JobServer::EndConnection(Connection& c) {
    ConnectionEnd end;
    CancelFrom cancelledFrom = CancelFrom::None;
    {
        std::lock_guard lock(waitingMutex_);
        if (cancelNoteId_ == c.id) cancelledFrom = cancelFrom_;
    }
    // The stop's limit ends the job however its reading ended: the cancel refuses its next line.
    if (abandoned_) c.cause = EndCause::StopLimit;
    // The job was cut off: refused, cancelled by the operator, or given up at a stop.
    const bool cut = c.cause == EndCause::Refused || c.cause == EndCause::StopLimit ||
                     cancelledFrom != CancelFrom::None;
    // Whether the sender's job was printed whole: the connection then ends in order.
    bool whole = false;

    switch (c.format) {
        case JobFormatEscp:
            if (cut) {
                escp_.EscpEndJob(false);
            } else if (escp_.JobActive()) {
                // The data stopped with its page open: the page ends after its last line, never padded
                // out with blank media for lines that never came.
                whole = escp_.PageLinesSent() >= escp_.PageLines();
                if (!whole) {
                    end.dataLines = escp_.PageLinesSent();
                    end.declaredLines = escp_.PageLines();
                }
                if (!escp_.EscpEndJob(true, false)) {
                    whole = false;
                    c.error = JobErrorEndRefused;
                    c.cause = EndCause::Refused;
                }
            } else if (escp_.JobStarted()) {
                whole = true;  // every page ended with its end of page
            } else if (!escp_.ResetFound() && escp_.BytesBeforeReset() > 0) {
                // After the 0x11 bytes came data without the reset command: not a job.
                c.error = JobErrorFileType;
                c.cause = EndCause::Refused;
            } else if (!escp_.ResetFound()) {
                c.kindUnknown = true;  // nothing but the 0x11 bytes that begin a stream
            } else if (c.cause == EndCause::Ended) {
                end.noPage = true;
                whole = true;
            } else {
                end.beforePage = true;
            }
            end.paddingCut = escp_.PaddingCut();
            break;
        case JobFormatRaster:
            if (c.rasterJob && !c.rasterEnded) {
                c.rasterEnded = true;
                const int64_t sent = raster_.LinesSent();
                const int64_t declared = raster_.LineCount();
                // Ended after the last whole line that came.
                const bool ended = raster_.RasterEndJob(!cut) != 0;
                whole = !cut && sent >= declared;
                if (!cut && !whole) {
                    end.dataLines = sent;
                    end.declaredLines = declared;
                }
                if (!ended) {
                    whole = false;
                    c.error = JobErrorEndRefused;
                    c.cause = EndCause::Refused;
                }
            } else if (c.rasterEnded) {
                whole = c.jobComplete && !cut;
            }
            break;
        case JobFormatCutter:
            if (!cut && c.cause == EndCause::Ended && !cutter_.CutterDataEnded()) {
                c.error = JobErrorEndRefused;
                c.cause = EndCause::Refused;
            }
            whole = c.cause != EndCause::Refused && !cut && cutter_.CutterJobEnded();
            break;
        default:
            break;
    }
    // However the connection ended, a cutter job left open would hold the printer busy for every later one.
    if (!cutter_.CutterJobEnded()) cutter_.CutterCancelJob();
    if (c.kindUnknown) c.format = JobFormatNone;

    int error = c.error;
    if (cancelledFrom != CancelFrom::None) {
        error = JobErrorCancelled;
    } else if (c.cause == EndCause::StopLimit) {
        error = JobErrorStopped;
    } else if (c.cause != EndCause::Refused) {
        switch (c.cause) {
            case EndCause::Idle:
                error = whole ? JobErrorStreamEnded : JobErrorIdle;
                break;
            case EndCause::StopQuiet:
                error = whole ? JobErrorStreamEnded : JobErrorStopped;
                break;
            default:
                error = whole || c.bytes == 0 ? JobErrorStreamEnded : JobErrorDataEnded;
                break;
        }
    }
    lastJobError_ = error;
    if (const int flag = JobErrorPanelFlag(error)) nexlio_.AddEpsonFileError(flag);
    // Only a job printed whole, or a connection that ended without sending, ends in order; any other is
    // reset, so that its sender learns that its job was not printed.
    const bool inOrder = whole || (c.bytes == 0 && c.cause == EndCause::Ended);
    if (inOrder)
        c.socket.Close();
    else
        c.socket.Reset();
    rows_.RemoveJobRow(c.id);
    jobRunning_ = false;

    end.id = c.id;
    end.name = c.name;
    end.format = c.format;
    end.error = error;
    end.complete = whole && !end.noPage;
    end.cause = c.cause;
    end.silentMs = c.silentMs;
    end.stopLimitMs = stopLimitMs_;
    end.cancelledFrom = cancelledFrom;
    end.kindUnknown = c.kindUnknown;
    end.tailIgnored = c.tailIgnored;
    end.reset = !inOrder;
    end.bytes = c.bytes;
    return end;
}

}  // namespace zelvane
