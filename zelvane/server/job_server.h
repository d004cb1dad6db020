// The TCP job server: a listening socket, an accepting thread that lists every connection as it arrives,
// and the job-server thread, which serves them one at a time in order of arrival once the printer can
// take a job: it recognises the format of the first bytes (cutting commands, a raster file, an ESC/P
// raster stream), feeds the stream to the matching interpreter as it arrives and ends the job. A
// connection waits unread while the printer is busy, as on a raw printer port, so no job is thrown away.
// Every wait is bounded or woken by the stop; a connection that stays quiet for the idle limit ends
// (complete when all its data had arrived, else cancelled), and so does the one being received at a stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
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
    // Connections held unread while they wait; later ones wait in the system's backlog.
    size_t mostWaiting = 256;
};

// How one connection ended, for whoever watches the server.
struct ConnectionEnd {
    uint64_t id = 0;
    std::string name;
    std::string peer;  // "address:port"
    bool served = true;  // false: the server stopped while it waited for the printer
    JobFormat format = JobFormatNone;
    int error = 0;
    bool complete = false;
    bool idle = false;      // the idle limit ended it
    bool stopped = false;   // the server stopped while it was received
    bool tailIgnored = false;  // bytes behind a raster file's data were not cutting commands
    uint64_t bytes = 0;     // received
    int64_t lines = 0;      // handed to the printer
    int64_t cuts = 0;       // cutting commands carried out
    int64_t waitedMs = 0;   // clock time from its arrival until the printer took it
};

// The line that the end of a connection writes on standard error.
std::string JobEndLine(const ConnectionEnd& end, int64_t idleLimitMs);

class JobServer {
  public:
    // The interpreters are borrowed.
    JobServer(NexlioCalls& nexlio, JobListModel& rows, CEscpInterpreter& escp, RasterJobReader& raster,
              CutterJobParser& cutter, JobServerSettings settings = {});
    ~JobServer();
    JobServer(const JobServer&) = delete;
    JobServer& operator=(const JobServer&) = delete;

    // Tells Nexlio the port, listens on it (0: a free one) and starts the threads. False when the port
    // cannot be listened on (`error` then says why): the program runs without network jobs.
    bool StartJobServer(int port, std::string* error = nullptr);
    // Stops the threads: raises the stop, cancels a paused job (its thread waits inside the line call,
    // which no socket wakes) and waits for their end. The job being received is finished when all its
    // data had arrived, else cancelled; waiting connections are closed unread. A job that has not ended
    // within `limitMs` is cancelled; false when the thread did not end even then.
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

    // Called on the job-server thread after each connection has ended and its row is gone.
    void SetConnectionEndCallback(std::function<void(const ConnectionEnd&)> callback);
    // Where the lines of the ends and the waits go (standard error unless replaced). Set before the start.
    void SetLog(std::function<void(const std::string&)> log) {
        if (log) log_ = std::move(log);
    }
    // Connections that wait for the printer.
    size_t WaitingCount() const;

  private:
    enum class EndReason { StreamEnded, Idle, Stopped, Refused };
    struct Connection;
    struct Waiting {
        platform::TcpSocket socket;
        uint64_t id = 0;
        std::string name;
        std::string peer;
        int64_t arrivalMs = 0;
        bool toldWaiting = false;
    };

    void AcceptThread();
    void JobServerThread();
    // Why the printer cannot take a job now; "" when it can (the claim is then taken).
    std::string PrinterBusy(bool takeClaim);
    void CloseWaiting();
    void Report(const ConnectionEnd& end);
    void ServeConnection(Waiting& waiting);
    void Detect(Connection& c);
    void ReceiveLoop(Connection& c);
    bool FeedPiece(Connection& c, uint8_t* piece, size_t length);
    bool FeedRaster(Connection& c, uint8_t* piece, size_t length);
    bool EnterSurplus(Connection& c, const uint8_t* bytes, size_t length);
    bool DataWhole(const Connection& c) const;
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
    platform::Thread thread_;
    platform::Thread acceptThread_;
    mutable std::mutex waitingMutex_;
    std::deque<Waiting> waiting_;
    platform::Event arrived_{platform::EventReset::Auto};
    platform::Event room_{platform::EventReset::Auto};
    bool claimed_ = false;  // by the job-server thread, for the connection it serves
    std::function<void(const std::string&)> log_;
    std::atomic<bool> serverStopFlag_{false};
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
