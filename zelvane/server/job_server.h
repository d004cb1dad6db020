// The TCP job server: a listening socket and the job-server thread, which takes one connection at a time,
// recognises the format of its first bytes (cutting commands, a raster file, an ESC/P raster stream),
// feeds the stream to the matching interpreter as it arrives, lists the job while it runs and ends it.
// Every wait of the thread is bounded: a stop wakes it at once, and a connection that stays quiet for
// the idle limit ends (complete when all its data had arrived, else cancelled).
#pragma once

#include <atomic>
#include <cstdint>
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
    platform::ListenScope scope = platform::ListenScope::AnyAddress;
};

// How one connection ended, for whoever watches the server.
struct ConnectionEnd {
    uint64_t id = 0;
    bool busy = false;  // refused unread: the printer was busy
    JobFormat format = JobFormatNone;
    int error = 0;
    bool complete = false;
    bool idle = false;  // the idle limit ended it
};

class JobServer {
  public:
    // The interpreters are borrowed; the raster reader and the cutter parser may be absent.
    JobServer(NexlioCalls& nexlio, JobListModel& rows, CEscpInterpreter& escp,
              RasterJobReader* raster = nullptr, CutterJobParser* cutter = nullptr,
              JobServerSettings settings = {});
    ~JobServer();
    JobServer(const JobServer&) = delete;
    JobServer& operator=(const JobServer&) = delete;

    // Tells Nexlio the port, listens on it (0: a free one) and starts the job-server thread. False when
    // the port cannot be listened on: the program then runs without network jobs.
    bool StartJobServer(int port);
    // Stops the thread: raises the stop, cancels a paused job (its thread waits inside the line call,
    // which no socket wakes) and waits for the thread's end. The job being received is ended as complete.
    void StopJobServer();

    bool Running() const { return thread_.Running(); }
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

  private:
    enum class EndReason { StreamEnded, Idle, Refused };
    struct Connection;

    void JobServerThread();
    void ServeConnection(platform::TcpSocket& socket);
    void Detect(Connection& c);
    void ReceiveLoop(Connection& c);
    bool FeedPiece(Connection& c, uint8_t* piece, size_t length);
    bool FeedRaster(Connection& c, uint8_t* piece, size_t length);
    bool EnterSurplus(Connection& c, const uint8_t* bytes, size_t length);
    bool DataWhole(const Connection& c) const;
    void EndConnection(Connection& c);
    // A receive that did not bring all it asked for ends the reading.
    void Received(Connection& c, const platform::ReceiveResult& result);

    NexlioCalls& nexlio_;
    JobListModel& rows_;
    CEscpInterpreter& escp_;
    RasterJobReader* raster_;
    CutterJobParser* cutter_;
    const JobServerSettings settings_;

    platform::TcpSocket listener_;
    platform::StopSignal stop_;
    platform::Thread thread_;
    std::atomic<bool> serverStopFlag_{false};
    std::atomic<bool> jobRunning_{false};
    std::atomic<uint16_t> port_{0};
    std::atomic<int> lastJobError_{0};
    uint64_t nextId_ = 1;
    std::vector<uint8_t> block_;
    std::vector<uint8_t> piece_;

    std::mutex callbackMutex_;
    std::function<void(const ConnectionEnd&)> connectionEnd_;
    std::function<bool()> claim_;
    std::function<void()> release_;
};

}  // namespace zelvane
