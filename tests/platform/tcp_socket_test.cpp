/*
 * Exercises the TCP socket wrapper over real loopback connections inside one process. The
 * connection tests build a Pair, act on one end and check the status, byte count or validity seen
 * at an end. One StopSignal per Pair is shared by its accept and receive calls, so raising it ends
 * either kind of wait. The address test needs no connection and only converts text to numbers and
 * back.
 */
#include "platform/tcp_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/clock.h"

namespace {

using platform::ListenAddress;
using platform::ReceiveResult;
using platform::StopSignal;
using platform::TcpSocket;
using platform::WaitResult;

// Members initialise in declaration order, and the order matters: the client needs the listener's
// port, and Accept needs a client already connecting. Port 0 lets the system pick a free port, so
// tests do not collide. The connection waits in the listen backlog, which lets one thread hold
// both ends.
struct Pair {
    TcpSocket listener = TcpSocket::Listen(0, 1, ListenAddress::Loopback());
    TcpSocket client = TcpSocket::ConnectLoopback(listener.LocalPort());
    StopSignal stop;
    TcpSocket server = listener.Accept(stop, platform::kWaitForever);
};

TEST(TcpSocketTest, AStopFromAnotherThreadWakesAnUnboundedWait) {
    Pair p;
    ASSERT_TRUE(p.server.valid());
    std::thread stopper([&] {
        // The pause gives the main thread time to enter its wait, but the result does not depend
        // on it, because a signal raised early stays raised.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        p.stop.Raise();
    });
    uint8_t buffer[8];
    const auto result = p.server.ReceiveSome(buffer, sizeof buffer, p.stop, platform::kWaitForever);
    stopper.join();
    EXPECT_EQ(result.status, ReceiveResult::Status::Stopped);
    // No client is waiting here. The signal is still up, so even an unbounded Accept returns, with
    // an invalid socket.
    EXPECT_EQ(p.listener.Accept(p.stop, platform::kWaitForever).valid(), false);
    p.stop.Lower();
    EXPECT_FALSE(p.stop.IsRaised());
}

TEST(TcpSocketTest, TheIdleLimitRunsOnTheProcessClock) {
    // At 100000 times real speed the limit of 100000 ms passes in about 1 ms. The final check
    // measures with steady_clock, which this replacement does not touch.
    platform::ScaledClock fast(100000);
    platform::ScopedClock scoped(fast);
    Pair p;
    uint8_t buffer[8];
    const auto start = std::chrono::steady_clock::now();
    // 100 seconds of clock time.
    const auto result = p.server.ReceiveSome(buffer, sizeof buffer, p.stop, 100000);
    EXPECT_EQ(result.status, ReceiveResult::Status::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(TcpSocketTest, ReceiveAllCountsWhatCameBeforeTheEnd) {
    Pair p;
    ASSERT_TRUE(p.client.SendAll("abc", 3));
    uint8_t buffer[8] = {};
    // Takes two of the three bytes and leaves 'c' queued for the next call.
    auto result = p.server.ReceiveAll(buffer, 2, p.stop, platform::kWaitForever);
    EXPECT_EQ(result.status, ReceiveResult::Status::Data);
    EXPECT_EQ(result.bytes, 2u);
    p.client.Close();
    // Eight bytes are wanted but one arrives before the close, so the status is Closed with a
    // count of 1, and 'c' overwrites 'a' at the buffer's start.
    result = p.server.ReceiveAll(buffer, 8, p.stop, platform::kWaitForever);
    EXPECT_EQ(result.status, ReceiveResult::Status::Closed);
    EXPECT_EQ(result.bytes, 1u);
    EXPECT_EQ(buffer[0], 'c');
}

// A reset after every byte was read is still no orderly end: the peer's receive fails.
TEST(TcpSocketTest, AResetIsNoOrderlyEndEvenAfterEverythingWasRead) {
    Pair p;
    ASSERT_TRUE(p.client.SendAll("abc", 3));
    // Ends only the client's sending side, so the client can still receive and notice the reset
    // later.
    p.client.ShutdownWrite();
    uint8_t buffer[8] = {};
    auto result = p.server.ReceiveAll(buffer, 8, p.stop, platform::kWaitForever);
    EXPECT_EQ(result.status, ReceiveResult::Status::Closed);
    EXPECT_EQ(result.bytes, 3u);
    EXPECT_TRUE(p.server.Reset());
    EXPECT_FALSE(p.server.valid());
    result = p.client.ReceiveSome(buffer, 8, p.stop, platform::kWaitForever);
    EXPECT_EQ(result.status, ReceiveResult::Status::Failed);
    EXPECT_FALSE(p.server.Reset());
}

TEST(TcpSocketTest, ListenAddressesFromText) {
    struct Case {
        const char* text;
        std::optional<uint32_t> ipv4;
    };
    const Case cases[] = {
        {"loopback", 0x7F000001u}, {"127.0.0.1", 0x7F000001u}, {"0.0.0.0", 0u},
        {"192.168.10.2", 0xC0A80A02u}, {"", std::nullopt}, {"localhost", std::nullopt},
        {"256.1.1.1", std::nullopt}, {"10.1", std::nullopt}, {"10.0.0.1 ", std::nullopt},
        {"::1", std::nullopt}, {"Loopback", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = platform::ParseListenAddress(c.text);
        // Asserted first, so that whenever parsed holds a value, c.ipv4 holds one too and can be
        // dereferenced.
        ASSERT_EQ(parsed.has_value(), c.ipv4.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->ipv4, *c.ipv4) << c.text;
        }
    }
    EXPECT_EQ(platform::ListenAddress::Loopback().Text(), "127.0.0.1");
    EXPECT_EQ(platform::ListenAddress::Any().Text(), "0.0.0.0");
}

TEST(TcpSocketTest, AListenerOnLoopbackNamesItsPeers) {
    Pair p;
    ASSERT_TRUE(p.server.valid());
    const std::string peer = p.server.PeerText();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the port after the colon varies from run to run.
    EXPECT_EQ(peer.rfind("127.0.0.1:", 0), 0u) << peer;
    EXPECT_EQ(TcpSocket().PeerText(), "");
}

}  // namespace
