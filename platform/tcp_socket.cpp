/*
 * Wraps IPv4 stream sockets and an eventfd used as a stop flag. Accept and the receive calls go
 * through WaitReadable into WaitFor, which polls the stop descriptor beside the socket and turns
 * clock time into a real deadline; only a Ready result leads on to the accept or recv. SendAll
 * does not take that path and polls for room by itself. Each TcpSocket is the sole owner of its
 * descriptor: moves hand it over through Release, and -1 marks an object that owns nothing.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/clock.h"

namespace platform {

StopSignal::StopSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
    if (fd_ >= 0) ::close(fd_);
}

void StopSignal::Raise() {
    const uint64_t one = 1;
    // The counter only saturates after 2^64 - 2 raises; a full counter is raised already.
    [[maybe_unused]] ssize_t ignored = ::write(fd_, &one, sizeof one);
}

void StopSignal::Lower() {
    uint64_t value = 0;
    // One read takes the whole counter back to zero, so a single Lower undoes any number of
    // raises. The descriptor is non-blocking, so lowering a signal that was not raised returns at
    // once.
    [[maybe_unused]] ssize_t ignored = ::read(fd_, &value, sizeof value);
}

bool StopSignal::IsRaised() const {
    pollfd p{fd_, POLLIN, 0};
    // A poll with a zero timeout only looks: the counter is not read, so the signal stays raised
    // for the waits that watch it.
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

namespace {

// Waits for `fd` to become readable while watching `stopFd`. The timeout is in clock time; the real wait
// is its conversion, resumed for what is left after a signal interrupts it.
WaitResult WaitFor(int fd, int stopFd, int64_t timeoutMs) {
    if (fd < 0) return WaitResult::Failed;
    // Only kWaitForever waits without bound; any other negative timeout becomes 0, which is a
    // single immediate check.
    const bool bounded = timeoutMs != kWaitForever;
    const auto deadline =
        std::chrono::steady_clock::now() +
        (bounded ? GetClock().ToReal(std::max<int64_t>(timeoutMs, 0)) : std::chrono::nanoseconds(0));
    for (;;) {
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd, POLLIN, 0}};
        timespec limit{};
        timespec* limitPtr = nullptr;
        if (bounded) {
            // The time left is worked out anew on each pass, so repeated signals cannot stretch
            // the wait. With 1.5 s left, tv_sec is 1 and tv_nsec is 500000000; past the deadline
            // it is zero, never negative, which ppoll would reject.
            auto left = std::max(deadline - std::chrono::steady_clock::now(), std::chrono::nanoseconds(0));
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            limit.tv_sec = static_cast<time_t>(ns / 1000000000);
            limit.tv_nsec = static_cast<long>(ns % 1000000000);
            limitPtr = &limit;
        }
        const int n = ::ppoll(fds, stopFd >= 0 ? 2 : 1, limitPtr, nullptr);
        if (n < 0) {
            if (errno == EINTR) continue;
            return WaitResult::Failed;
        }
        if (n == 0) return WaitResult::TimedOut;
        // The stop is tested first, so it wins when both descriptors are readable, and a steady
        // stream of data cannot hold it off.
        if (fds[0].revents & POLLIN) return WaitResult::Stopped;
        // A hang-up or an error counts as ready, because the recv or accept that follows then
        // reports what happened.
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) return WaitResult::Ready;
        if (fds[1].revents & POLLNVAL) return WaitResult::Failed;
    }
}

ReceiveResult::Status StatusOf(WaitResult wait) {
    switch (wait) {
        case WaitResult::Stopped:
            return ReceiveResult::Status::Stopped;
        case WaitResult::TimedOut:
            return ReceiveResult::Status::TimedOut;
        // Callers turn Ready away beforehand, so only Failed arrives here.
        default:
            return ReceiveResult::Status::Failed;
    }
}

}  // namespace

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed before the new one is taken, or it would leak; the
        // self-check above keeps a self-move from closing the socket.
        Close();
        fd_ = other.Release();
    }
    return *this;
}

std::string ListenAddress::Text() const {
    in_addr address{htonl(ipv4)};
    char text[INET_ADDRSTRLEN] = {};
    return ::inet_ntop(AF_INET, &address, text, sizeof text) ? text : "";
}

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
    if (text == "loopback") return ListenAddress::Loopback();
    // inet_pton takes only the four dotted decimal parts, no shorter forms and no trailing text.
    const std::string copy(text);
    in_addr address{};
    if (copy.size() != text.size() || ::inet_pton(AF_INET, copy.c_str(), &address) != 1) return std::nullopt;
    return ListenAddress{ntohl(address.s_addr)};
}

TcpSocket TcpSocket::Listen(uint16_t port, int backlog, ListenAddress listenAddress, std::string* error) {
    auto fail = [error](const char* what) {
        if (error) *error = what;
        return TcpSocket();
    };
    TcpSocket s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s.valid()) return fail("socket");
    const int on = 1;
    // Must come before bind to have effect: it lets a restarted listener take a port that old
    // connections still hold in TIME_WAIT. On each early return the destructor of `s` closes the
    // descriptor.
    if (::setsockopt(s.fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return fail("address reuse");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(listenAddress.ipv4);
    if (::bind(s.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fail("bind");
    if (::listen(s.fd_, backlog) != 0) return fail("listen");
    return s;
}

TcpSocket TcpSocket::ConnectLoopback(uint16_t port) {
    TcpSocket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid()) return s;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int r;
    do {
        r = ::connect(s.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (r != 0 && errno == EINTR);
    if (r != 0) s.Close();
    return s;
}

uint16_t TcpSocket::LocalPort() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // The system is asked rather than the caller's number kept, so a socket bound to port 0
    // reports the port it was really given.
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

std::string TcpSocket::PeerText() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET)
        return "";
    return ListenAddress{ntohl(address.sin_addr.s_addr)}.Text() + ":" + std::to_string(ntohs(address.sin_port));
}

WaitResult TcpSocket::WaitReadable(const StopSignal& stop, int64_t timeoutMs) const {
    return WaitFor(fd_, stop.fd(), timeoutMs);
}

TcpSocket TcpSocket::Accept(const StopSignal& stop, int64_t timeoutMs, WaitResult* result) const {
    WaitResult wait = WaitReadable(stop, timeoutMs);
    if (wait == WaitResult::Ready) {
        // On Linux an accepted socket does not inherit these flags from the listener, so they are
        // set here again.
        const int accepted = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted < 0) wait = WaitResult::Failed;
        if (result) *result = wait;
        return TcpSocket(accepted);
    }
    if (result) *result = wait;
    return TcpSocket();
}

ReceiveResult TcpSocket::ReceiveSome(void* buffer, size_t n, const StopSignal& stop, int64_t idleMs) {
    ReceiveResult result;
    // A request for zero bytes returns Data with 0 bytes without waiting, so it is not mistaken
    // for the end of the stream.
    if (n == 0) return result;
    for (;;) {
        const WaitResult wait = WaitReadable(stop, idleMs);
        if (wait != WaitResult::Ready) {
            result.status = StatusOf(wait);
            return result;
        }
        // MSG_DONTWAIT keeps the call from blocking on a socket made by ConnectLoopback, which is
        // in blocking mode; if the readiness has gone, the loop waits again with a full idle
        // limit.
        const ssize_t got = ::recv(fd_, buffer, n, MSG_DONTWAIT);
        if (got > 0) {
            result.bytes = static_cast<size_t>(got);
            return result;
        }
        if (got == 0) {
            result.status = ReceiveResult::Status::Closed;
            return result;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            result.status = ReceiveResult::Status::Failed;
            return result;
        }
    }
}

ReceiveResult TcpSocket::ReceiveAll(void* buffer, size_t n, const StopSignal& stop, int64_t idleMs) {
    ReceiveResult total;
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (total.bytes < n) {
        // The idle limit starts anew with each piece, so it bounds silence, not the whole
        // transfer. If 4 of 10 bytes arrive and the peer closes, the result is 4 bytes with
        // Closed.
        const ReceiveResult some = ReceiveSome(bytes + total.bytes, n - total.bytes, stop, idleMs);
        total.bytes += some.bytes;
        if (some.status != ReceiveResult::Status::Data) {
            total.status = some.status;
            return total;
        }
    }
    return total;
}

bool TcpSocket::SendAll(const void* data, size_t n) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t sent = ::send(fd_, bytes, n, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            // Accepted sockets are non-blocking, so a full send buffer shows up here; waiting for
            // POLLOUT gives them the blocking behaviour too.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd p{fd_, POLLOUT, 0};
                if (::poll(&p, 1, -1) < 0 && errno != EINTR) return false;
                continue;
            }
            return false;
        }
        // A send may take only part: after 4 of 10 bytes the next one starts at offset 4 with 6
        // left.
        bytes += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

void TcpSocket::ShutdownWrite() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

int TcpSocket::Release() {
    return std::exchange(fd_, -1);
}

bool TcpSocket::Close() {
    if (fd_ < 0) return false;
    ::close(std::exchange(fd_, -1));
    return true;
}

bool TcpSocket::Reset() {
    if (fd_ < 0) return false;
    // A linger of zero seconds makes the close send a reset and drop what is queued either way.
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    return Close();
}

}  // namespace platform
