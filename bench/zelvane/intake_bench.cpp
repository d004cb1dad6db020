// Job intake over loopback: bytes a second from a client's writes to the ESC/P interpreter's line calls
// (into a stand-in that takes the lines), beside raw loopback with the same writes in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/tcp_socket.h"
#include "zelvane/cutter/cutter_command_parser.h"
#include "zelvane/raster/raster_file_reader.h"
#include "zelvane/server/job_server.h"
#include "zelvane/support/escp_stream.h"

namespace {

// Write sends in chunks of this size for both benchmarks, so their rates differ by what the
// receiving side does and not by how the bytes were cut.
constexpr size_t kWrite = 16 * 1024;

// Takes every call; counts the lines.
class LineTaker : public zelvane::NexlioCalls {
  public:
    int GetCurrentFlag() override { return 0; }
    int IsJobPaused() override { return 0; }
    int OpenHeatPower() override { return 1; }
    int OpenFanPower() override { return 1; }
    int SetPrinterServerPort(int) override { return 1; }
    int SendCPPrintAndCutFlag(int) override { return 1; }
    int AddEpsonFileError(int) override { return 1; }
    int SetEpsonVsdMode(int) override { return 1; }
    int SetPrintColor(int) override { return 1; }
    int SetColorBits(int) override { return 1; }
    int SetPrintDpi(int, int) override { return 1; }
    int SetPageSize(int, int) override { return 1; }
    int SetSpotColor1Setting(int) override { return 1; }
    int SetSpotColor2Setting(int) override { return 1; }
    int SetSpotColor3Setting(int) override { return 1; }
    int SetSpotColor4Setting(int) override { return 1; }
    int BeginPrint_TAVRIS(int, int, int, int, int, int, int, int, int, int, int, int) override { return 1; }
    // Reads a single byte of the row, so lineBytes must be at least 1 and the taker adds next to
    // no cost of its own to the measured intake.
    int SendALine_TAVRIS(unsigned char* line, int lineBytes, int) override {
        benchmark::DoNotOptimize(line[lineBytes - 1]);
        ++lines;
        return 1;
    }
    int EndPrint_TAVRIS(int, int) override { return 1; }
    int PausePrint() override { return 1; }
    int ResumePrint() override { return 1; }
    int CancelPrint(int) override { return 1; }
    int SendCpInit(int, int) override { return 1; }
    int SendCpBegin(int, int) override { return 1; }
    int SendCPCutUp(int, int) override { return 1; }
    int SendCPCutDown(int, int) override { return 1; }
    int SendCpEnd(int, int) override { return 1; }
    int SendCpCancel() override { return 1; }
    // Never reset, so it adds up over all iterations of a run; atomic because the calls need not
    // come on the thread that reads the total.
    std::atomic<int64_t> lines{0};
};

// A page 5760 dots wide (720-byte rows) of four colours, 2000 lines; every other line run-length coded.
const std::vector<uint8_t>& Picture() {
    // Built once, on the first call. Both benchmarks fetch it ahead of their timed loop, which
    // keeps the building out of the figures.
    static const std::vector<uint8_t> picture = [] {
        testing_support::EscpStream s;
        // The leading 16384 bytes fill exactly one kWrite, so the first command starts with the
        // second write.
        s.Bytes(std::vector<uint8_t>(16384, 0x11)).Reset().Unit(1, 1, 1, 720).Resolution(720, 1, 1);
        s.PageFormat(5760, 2000).DotSize(0).ColourMode(2);
        std::vector<uint8_t> row(720);
        for (int line = 0; line < 2000; ++line) {
            for (int colour : {0, 2, 1, 4}) {
                for (size_t i = 0; i < row.size(); ++i)
                    row[i] = static_cast<uint8_t>(line * 3 + i * 7 + colour);
                s.Row(colour, row, false);
            }
            // One advance after the four colour rows makes them one printed line; the line count
            // checked in BM_JobIntake rests on this.
            s.AdvanceBy(1);
        }
        return s.FormFeed().data();
    }();
    return picture;
}

// Sends are not checked here: a loss shows up in the caller's count of bytes or lines. The last
// chunk may be short: 40000 bytes go as 16384, 16384 and 7232. The socket lives only as long as
// the call, and its closing tells the receiver that the stream is over.
void Write(uint16_t port, const std::vector<uint8_t>& bytes) {
    auto socket = platform::TcpSocket::ConnectLoopback(port);
    for (size_t at = 0; at < bytes.size(); at += kWrite)
        socket.SendAll(bytes.data() + at, std::min(kWrite, bytes.size() - at));
}

void BM_RawLoopback(benchmark::State& state) {
    const auto& bytes = Picture();
    // Port 0 lets the system choose a free port. Listening starts before any writer thread, so a
    // connect that comes ahead of Accept waits in the queue instead of being refused.
    auto listener = platform::TcpSocket::Listen(0, 1, platform::ListenAddress::Loopback());
    platform::StopSignal stop;
    std::vector<uint8_t> buffer(64 * 1024);
    for (auto _ : state) {
        // The writer needs its own thread, since a picture of over 5 MB can exceed the socket
        // buffers and a send would then block with nobody receiving. std::cref spares a copy of
        // the picture in each iteration.
        std::thread writer(Write, listener.LocalPort(), std::cref(bytes));
        auto connection = listener.Accept(stop, platform::kWaitForever);
        size_t got = 0;
        for (;;) {
            const auto r = connection.ReceiveSome(buffer.data(), buffer.size(), stop, platform::kWaitForever);
            if (r.status != platform::ReceiveResult::Status::Data) break;
            got += r.bytes;
        }
        writer.join();
        if (got != bytes.size()) state.SkipWithError("bytes lost");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_RawLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JobIntake(benchmark::State& state) {
    const auto& bytes = Picture();
    LineTaker nexlio;
    zelvane::JobListModel rows;
    zelvane::CEscpInterpreter escp(nexlio);
    zelvane::CRasterFileReader raster(nexlio);
    zelvane::CCutterCommandParser cutter(nexlio);
    zelvane::JobServer server(nexlio, rows, escp, raster, cutter, {30000, platform::ListenAddress::Loopback()});
    server.SetLog([](const std::string&) {});
    std::mutex mutex;
    std::condition_variable ended;
    int ends = 0;
    server.SetConnectionEndCallback([&](const zelvane::ConnectionEnd&) {
        std::lock_guard lock(mutex);
        ++ends;
        ended.notify_all();
    });
    if (!server.StartJobServer(0)) {
        state.SkipWithError("no server");
        return;
    }
    for (auto _ : state) {
        // Taken before connecting, so a connection that ends before the wait begins still
        // satisfies the predicate and no wakeup is missed.
        const int before = ends;
        Write(server.port(), bytes);
        std::unique_lock lock(mutex);
        ended.wait(lock, [&] { return ends > before; });
    }
    // The total covers the whole run: three iterations must give 6000 lines.
    if (nexlio.lines.load() != static_cast<int64_t>(state.iterations()) * 2000)
        state.SkipWithError("lines lost");
    // Counts stream bytes, commands included, as BM_RawLoopback does, so the two rates compare
    // directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_JobIntake)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
