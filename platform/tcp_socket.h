// TCP sockets whose every wait also watches a stop descriptor, so that a stop wakes a waiting thread at
// once (closing a socket that another thread waits on does not), and whose waits are bounded in the
// process clock's time, so that tests run long idle limits in milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sync.h"

namespace platform {

// A descriptor that wakes every socket wait watching it from the moment it is raised until it is lowered.
class StopSignal {
  public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void Raise();
    void Lower();
    bool IsRaised() const;

  private:
    int fd_ = -1;
};

enum class WaitResult { Ready, Stopped, TimedOut, Failed };

// The IPv4 address a listening socket is bound to.
struct ListenAddress {
    uint32_t ipv4 = 0;  // host order; 0 is every local address

    static constexpr ListenAddress Any() { return {}; }
    static constexpr ListenAddress Loopback() { return {0x7F000001u}; }
    // Dotted, as "127.0.0.1".
    std::string Text() const;
    bool operator==(const ListenAddress&) const = default;
};

// "loopback", or a dotted IPv4 address ("0.0.0.0": every address); nothing for any other text.
std::optional<ListenAddress> ParseListenAddress(std::string_view text);

// The largest backlog of connections that the system keeps for a listening socket.
inline constexpr int kLargestBacklog = 4096;

// The end of a receive: bytes received, and why it returned.
struct ReceiveResult {
    enum class Status {
        Data,      // bytes arrived (all that were asked for, for ReceiveAll)
        Closed,    // the peer closed the connection
        Stopped,   // the stop signal was raised
        TimedOut,  // nothing arrived within the idle limit
        Failed,    // the socket failed
    };
    size_t bytes = 0;
    Status status = Status::Data;
};

// Owns one IPv4 stream socket descriptor (-1: none).
class TcpSocket {
  public:
    TcpSocket() = default;
    explicit TcpSocket(int fd) : fd_(fd) {}
    ~TcpSocket() { Close(); }
    TcpSocket(TcpSocket&& other) noexcept : fd_(other.Release()) {}
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // A non-blocking listening socket with address reuse on `port` (0: a free port the system chooses).
    // An invalid socket when any step fails; `error` then says which.
    static TcpSocket Listen(uint16_t port, int backlog, ListenAddress address, std::string* error = nullptr);
    // A blocking connection to 127.0.0.1:`port` (clients and tests).
    static TcpSocket ConnectLoopback(uint16_t port);

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The port the socket is bound to, 0 when none.
    uint16_t LocalPort() const;
    // The peer of a connection as "address:port", "" when it has none.
    std::string PeerText() const;

    // Waits until the socket is readable, `stop` is raised or `timeoutMs` of clock time have passed
    // (kWaitForever: no bound). A raised stop wins over readability.
    WaitResult WaitReadable(const StopSignal& stop, int64_t timeoutMs) const;
    // Waits as WaitReadable, then accepts one connection (non-blocking, close-on-exec). An invalid socket
    // when none was accepted; `result` says why.
    TcpSocket Accept(const StopSignal& stop, int64_t timeoutMs, WaitResult* result = nullptr) const;

    // Up to `n` bytes, returning as soon as some have arrived. Each wait is bounded by `idleMs`.
    ReceiveResult ReceiveSome(void* buffer, size_t n, const StopSignal& stop, int64_t idleMs);
    // Exactly `n` bytes unless the stream ends, stops or idles first; the bytes received are counted.
    ReceiveResult ReceiveAll(void* buffer, size_t n, const StopSignal& stop, int64_t idleMs);

    // Blocking send of every byte; false when the connection failed. No SIGPIPE.
    bool SendAll(const void* data, size_t n);
    // No more sends: the peer sees the end of the stream.
    void ShutdownWrite();

    // Gives the descriptor up without closing it.
    int Release();
    // False when there was no descriptor.
    bool Close();
    // Closes the connection with a reset instead of an orderly end: the peer's next receive or send fails
    // (ECONNRESET), so a sender learns that what it sent was not taken whole. False when there was no
    // descriptor.
    bool Reset();

  private:
    int fd_ = -1;
};

}  // namespace platform
