// What the end-to-end tests share: the simulated board's trace, a host whose printer counts as connected,
// and a job server over loopback with the program's interpreters, fed one stream.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nexlio/api/nexlio.h"
#include "zelvane/cutter/cutter_command_parser.h"
#include "zelvane/escp/escp_interpreter.h"
#include "zelvane/nexlio_calls/library_nexlio_calls.h"
#include "zelvane/raster/raster_file_reader.h"
#include "zelvane/server/job_server.h"

namespace end_to_end {

inline constexpr const char* kHomeVariable = "ZELVANE_E2E_HOME";
inline constexpr int64_t kNoIdleLimitMs = 1000LL * 1000 * 1000;

inline std::vector<std::string> TraceLines() {
    std::ifstream in(std::string(getenv(kHomeVariable)) + "/trace.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The CRC of every pass since trace line `from`.
inline std::vector<std::string> PassCrcs(size_t from) {
    std::vector<std::string> crcs;
    const auto lines = TraceLines();
    for (size_t n = from; n < lines.size(); ++n) {
        std::istringstream words(lines[n]);
        std::string first, second, word;
        words >> first >> second;
        if (first != "pass" || second != "bytes") continue;
        while (words >> word)
            if (word == "crc32" && (words >> word)) crcs.push_back(word);
    }
    return crcs;
}

// The program's first polls of the connection, made once for the process: the printer is found, homed
// and ready (CurrentFlag 0) once they return 1. A homing that a loaded machine slows down is followed by
// a head cleaning, whose end the polls wait for: they go on for as long as a minute of real time.
inline bool ConnectOnce() {
    static const bool connected = [] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            const int result = AdjustUsbDeviceIn();
            PumpLibraryTimers();
            if (result == 1) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }();
    return connected;
}

// The library as the program calls it, on a printer that its first polls connected.
class ConnectedNexlio : public zelvane::LibraryNexlioCalls {
  public:
    ConnectedNexlio() { EXPECT_TRUE(ConnectOnce()); }
};

// Sends `stream` to a job server of its own in random pieces of 1 to `most` bytes and waits for the end
// of the connection.
template <typename Calls>
zelvane::ConnectionEnd Send(Calls& nexlio, const std::vector<uint8_t>& stream, unsigned seed,
                            size_t most = 3000) {
    zelvane::JobListModel rows;
    zelvane::CEscpInterpreter escp(nexlio);
    zelvane::CRasterFileReader raster(nexlio);
    zelvane::CCutterCommandParser cutter(nexlio);
    // The sender's pauses between pieces are the machine's, not the printer's: no idle limit on the fast
    // clock ends the job while a loaded machine keeps the sender waiting.
    zelvane::JobServer server(nexlio, rows, escp, raster, cutter,
                              {kNoIdleLimitMs, platform::ListenAddress::Loopback()});
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<zelvane::ConnectionEnd> ends;
    server.SetConnectionEndCallback([&](const zelvane::ConnectionEnd& end) {
        std::lock_guard lock(mutex);
        ends.push_back(end);
        ended.notify_all();
    });
    EXPECT_TRUE(server.StartJobServer(0));
    {
        auto socket = platform::TcpSocket::ConnectLoopback(server.port());
        std::mt19937 engine(seed);
        for (size_t at = 0; at < stream.size();) {
            const size_t n =
                std::min(stream.size() - at, std::uniform_int_distribution<size_t>(1, most)(engine));
            // A refused job is reset unread: the sends then fail.
            if (!socket.SendAll(stream.data() + at, n)) break;
            at += n;
        }
    }
    std::unique_lock lock(mutex);
    EXPECT_TRUE(ended.wait_for(lock, std::chrono::seconds(120), [&] { return !ends.empty(); }));
    EXPECT_EQ(rows.RowCount(), 0u);
    return ends.empty() ? zelvane::ConnectionEnd{} : ends[0];
}

}  // namespace end_to_end
