// The TCP job server: a listening socket, an accepting thread that lists every connection as it arrives,
// and the job-server thread, which serves them one at a time in order of arrival once the printer can
// take a job: it recognises the format of the first bytes (cutting commands, a raster file, an ESC/P
// raster stream), feeds the stream to the matching interpreter as it arrives and ends the job. A
// connection waits unread while the printer is busy, as on a raw printer port, so no job is thrown away.
// Every wait is bounded or woken by the stop. A connection whose job was not printed whole is closed with a
// reset, so that its sender learns of it; only a whole job (or one that sent nothing) ends in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sync.h"
#include "platform/tcp_socket.h"
#include "zelvane/escp/escp_interpreter.h"
#include "zelvane/nexlio_calls/nexlio_calls.h"
#include "zelvane/server/job_list_model.h"
#include "zelvane/server/job_readers.h"

namespace zelvane {

inline constexpr int kJobPortBase = 9100;
// The program's port: the base plus the instance index.
inline int JobPortForInstance(int instanceIndex) {
    return kJobPortBase + instanceIndex;
}

enum JobFormat { JobFormatNone = 0, JobFormatEscp = 1, JobFormatRaster = 2, JobFormatCutter = 3 };

struct JobServerSettings {
    // How long a connection may stay quiet, in clock time.
    int64_t idleLimitMs = 30000;
    platform::ListenAddress address = platform::ListenAddress::Any();
    // How often the first waiting connection looks at the printer again, in clock time.
    int64_t readyPollMs = 100;
    // Connections held open at once (waiting, and the one being served): past it no more are accepted
    // and later senders wait in the system's backlog. Each holds a descriptor.
    size_t mostHeld = 256;
    // At a stop, the job being received is read on to the end of its data while data keeps coming: this
    // long of quiet (in clock time, at most the idle limit) ends it.
    int64_t stopQuietMs = 5000;
    // After a job has been cancelled for a stop that it outlasted, how long the stop waits for its end.
    int64_t stopAfterCancelMs = 10000;
};

// How the reading of a connection ended.
enum class EndCause {
    Ended,      // the sender ended the stream (or the connection failed)
    Idle,       // the sender went silent for the idle limit
    StopQuiet,  // at a stop, the sender sent nothing for the stop's quiet limit
    StopLimit,  // at a stop, the job did not end within the stop's limit
    Refused,    // the data was refused (the job error says why)
};

// Who cancelled the job being served: the operator at the printer or from the window, or the program's stop
// (a paused job cannot wait for a resume).
enum class CancelFrom { None = 0, Printer, Window, Stop };

// How one connection ended, for whoever watches the server.
struct ConnectionEnd {
    uint64_t id = 0;
    std::string name;
    std::string peer;  // "address:port"
    bool served = true;  // false: the server stopped while it waited for the printer
    JobFormat format = JobFormatNone;
    int error = 0;
    bool complete = false;  // the job was printed whole (the connection then ends in order)
    EndCause cause = EndCause::Ended;
    int64_t silentMs = 0;   // the quiet that ended it (Idle, StopQuiet)
    int64_t stopLimitMs = 0;  // StopLimit: the stop's limit
    CancelFrom cancelledFrom = CancelFrom::None;
    bool kindUnknown = false;  // it ended before the first bytes told a job kind
    bool noPage = false;       // ESC/P data that held no page: nothing to print
    bool beforePage = false;   // it ended while an ESC/P stream had not yet begun a page
    bool paddingCut = false;   // the stop left the blank rest of the last page unfed
    bool tailIgnored = false;  // bytes behind a raster file's data were not cutting commands
    bool reset = false;        // the connection was closed with a reset
    uint64_t bytes = 0;     // received
    int64_t lines = 0;      // handed to the printer
    int64_t cuts = 0;       // cutting commands carried out
    // A page cut short: the lines of its data that came, and the lines its page format or header declares.
    int64_t dataLines = 0;
    int64_t declaredLines = 0;
    int64_t waitedMs = 0;   // clock time from its arrival until the printer took it
};

// The line that the end of a connection writes on standard error.
std::string JobEndLine(const ConnectionEnd& end);

// The most connections to hold open under a descriptor limit of `limit`: well below it, so that the
// program's own threads, files and the device always find descriptors.
size_t MostConnectionsHeld(uint64_t limit);

class JobServer {
  public:
    // The interpreters are borrowed.
    JobServer(NexlioCalls& nexlio, JobListModel& rows, CEscpInterpreter& escp, RasterJobReader& raster,
              CutterJobParser& cutter, JobServerSettings settings = {});
    // Stops the server (StopJobServer); threads that outlast even that are waited for, since they use
    // this object and the borrowed interpreters.
    ~JobServer();
    JobServer(const JobServer&) = delete;
    JobServer& operator=(const JobServer&) = delete;

    // Tells Nexlio the port, listens on it (0: a free one) and starts the threads. False when the port
    // cannot be listened on (`error` then says why): the program runs without network jobs.
    bool StartJobServer(int port, std::string* error = nullptr);
    // Stops the threads. Says on the log at once what it waits for. No more connections are taken (those
    // in the backlog are reset) and the waiting ones are closed unread with a reset at once. The job being
    // received is read on to the end of its data and printed, while data keeps coming (the quiet limit of
    // a stop) and within `limitMs`: past that it is cancelled. A paused job is cancelled (its thread waits
    // inside the line call, which no socket wakes). False when the thread did not end even then.
    bool StopJobServer(int64_t limitMs = kStopLimitMs);
    static constexpr int64_t kStopLimitMs = 120000;

    bool Running() const { return thread_.Running() || acceptThread_.Running(); }
    uint16_t port() const { return port_.load(); }
    int lastJobError() const { return lastJobError_.load(); }

    // The program's own claim on the printer besides the state word (an engineer action, a head
    // cleaning): `claim` is asked on the job-server thread before each connection and is true when the
    // printer is now the connection's (false: busy); `release` gives it back once the connection has
    // ended. Taking it in one step leaves no moment in which both a job and an engineer action start.
    // Set before the start.
    void SetPrinterClaim(std::function<bool()> claim, std::function<void()> release);

    // The operator is cancelling the job being served (at the printer or from the window): its end says
    // so instead of the refusal that the cancel makes. Called before the cancel itself.
    void NoteCancel(CancelFrom from);

    // Called on the job-server thread after each connection has ended and its row is gone.
    void SetConnectionEndCallback(std::function<void(const ConnectionEnd&)> callback);
    // Where the lines of the ends and the waits go (standard error unless replaced). Set before the start.
    void SetLog(std::function<void(const std::string&)> log) {
        if (log) log_ = std::move(log);
    }
    // Connections that wait for the printer.
    size_t WaitingCount() const;

  private:
    struct Connection;
    struct Waiting {
        platform::TcpSocket socket;
        uint64_t id = 0;
        std::string name;
        std::string peer;
        int64_t arrivalMs = 0;
        std::string told;  // the reason for its wait last written, "" when none was
    };
    // Why the printer cannot take a job: `key` tells one reason from another, `text` says it.
    struct Busy {
        std::string key;
        std::string text;
        bool empty() const { return key.empty(); }
    };

    void AcceptThread();
    void JobServerThread();
    // Why the printer cannot take a job now; empty when it can (the claim is then taken).
    Busy PrinterBusy(bool takeClaim);
    void TellWait(Waiting& waiting, const std::string& why);
    // Closes every waiting connection with a reset and a "not served" line.
    void CloseWaiting();
    void Report(const ConnectionEnd& end);
    void ServeConnection(Waiting& waiting);
    void Detect(Connection& c);
    void ReceiveLoop(Connection& c);
    // Receives as the connection's reading allows: up to `n` bytes (all of them when `all`), bounded by
    // the idle limit, and at a stop by the stop's quiet limit, until the stop's limit passes.
    platform::ReceiveResult Receive(Connection& c, uint8_t* buffer, size_t n, bool all);
    bool FeedPiece(Connection& c, uint8_t* piece, size_t length);
    bool FeedRaster(Connection& c, uint8_t* piece, size_t length);
    bool EnterSurplus(Connection& c, const uint8_t* bytes, size_t length);
    ConnectionEnd EndConnection(Connection& c);
    // A receive that did not bring all it asked for ends the reading.
    void Received(Connection& c, const platform::ReceiveResult& result);

    NexlioCalls& nexlio_;
    JobListModel& rows_;
    CEscpInterpreter& escp_;
    RasterJobReader& raster_;
    CutterJobParser& cutter_;
    const JobServerSettings settings_;

    platform::TcpSocket listener_;
    platform::StopSignal stop_;
    // Raised when the stop's limit has passed: the job being received reads no more.
    platform::StopSignal abandon_;
    platform::Thread thread_;
    platform::Thread acceptThread_;
    mutable std::mutex waitingMutex_;
    std::deque<Waiting> waiting_;
    // The connection being served (0: none), under waitingMutex_, and what the stop says of it.
    uint64_t servingId_ = 0;
    std::string servingText_;
    uint64_t cancelNoteId_ = 0;  // the served connection that the operator cancels
    CancelFrom cancelFrom_ = CancelFrom::None;
    bool heldMostTold_ = false;  // by the accepting thread
    platform::Event arrived_{platform::EventReset::Auto};
    platform::Event room_{platform::EventReset::Auto};
    bool claimed_ = false;  // by the job-server thread, for the connection it serves
    std::function<void(const std::string&)> log_;
    std::atomic<bool> serverStopFlag_{false};
    std::atomic<bool> abandoned_{false};
    std::atomic<int64_t> stopLimitMs_{kStopLimitMs};
    std::atomic<bool> jobRunning_{false};
    std::atomic<uint16_t> port_{0};
    std::atomic<int> lastJobError_{0};
    std::atomic<uint64_t> nextId_{1};
    std::vector<uint8_t> block_;
    std::vector<uint8_t> piece_;

    std::mutex callbackMutex_;
    std::function<void(const ConnectionEnd&)> connectionEnd_;
    std::function<bool()> claim_;
    std::function<void()> release_;
};

}  // namespace zelvane
