// A whole network job as a host makes it, through nothing but the library's public interface: the
// connection polls that bring the printer into service, the set-up calls, the host-stream begin, the lines of
// a small four-colour picture and the end, then the same with a pause and a resume in the middle, and with a
// cancel. What a printer would have received is read from the simulated board's trace.
//
// The library reads its environment when it is loaded, before main: so main starts this program again
// with a fresh data folder, the simulated board, a fast clock and a trace file, and removes the folder
// when that run ends.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nexlio/api/nexlio.h"
#include "tests/support/simulated_host.h"

namespace {

constexpr const char* kHomeVariable = "NEXLIO_HOST_TEST_HOME";

// The picture: 4 colour rows of 64 bytes (512 pixels) a line, 1200 lines, ink in the first and the last
// 100 lines, blank between: longer than the heads, so that bands of it are blank.
constexpr int kColors = 4;
constexpr int kWidth = 512;
constexpr int kRowBytes = kWidth / 8;
constexpr int kLines = 1200;
constexpr int kPrinting = 0x2;
constexpr int kPaused = 0x40;

bool Inked(int line) {
    return line < 100 || line >= kLines - 100;
}

std::vector<unsigned char> PictureLine(int line) {
    std::vector<unsigned char> bytes(kColors * kRowBytes, 0);
    if (Inked(line))
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(line * 7 + i * 13) | 0x81;
    return bytes;
}

// One thing the board did, as its trace tells it.
struct BoardEvent {
    enum Kind { Pass, Carriage, Media } kind;
    bool directionBit = false;      // carriage: away from home; media: backward
    unsigned long long amount = 0;  // steps of a move, bytes of a pass
};

std::vector<BoardEvent> ReadTrace(size_t fromLine) {
    std::vector<BoardEvent> events;
    std::ifstream in(std::string(getenv(kHomeVariable)) + "/trace.txt");
    std::string line;
    for (size_t n = 0; std::getline(in, line); ++n) {
        if (n < fromLine) continue;
        std::istringstream words(line);
        std::string first, second, key;
        words >> first >> second;
        BoardEvent e{BoardEvent::Pass};
        if (first == "pass" && second == "bytes") {
            words >> e.amount;
        } else if (first == "move" && (second == "carriage" || second == "media")) {
            int bit = 0;
            words >> key >> bit >> key >> e.amount;
            e.kind = second == "carriage" ? BoardEvent::Carriage : BoardEvent::Media;
            e.directionBit = bit != 0;
        } else {
            continue;
        }
        events.push_back(e);
    }
    return events;
}

size_t TraceLines() {
    std::ifstream in(std::string(getenv(kHomeVariable)) + "/trace.txt");
    size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

int Count(const std::vector<BoardEvent>& events, BoardEvent::Kind kind) {
    int n = 0;
    for (const auto& e : events) n += e.kind == kind;
    return n;
}

// The trace lines of the first connection, [first, end).
struct Connection {
    size_t first = 0;
    size_t end = 0;
    int result = 0;
};

// The host's first polls of the connection, as its timer makes them, made once for the process: every
// test prints on a connected, ready printer.
const Connection& Connect() {
    static const Connection connection = [] {
        Connection c;
        c.first = TraceLines();
        for (int poll = 0; poll < 100 && c.result != 1; ++poll) {
            c.result = AdjustUsbDeviceIn();
            PumpLibraryTimers();
        }
        c.end = TraceLines();
        return c;
    }();
    return connection;
}

std::vector<std::string> TraceText(size_t first, size_t end) {
    std::vector<std::string> lines;
    std::ifstream in(std::string(getenv(kHomeVariable)) + "/trace.txt");
    std::string line;
    for (size_t n = 0; n < end && std::getline(in, line); ++n)
        if (n >= first) lines.push_back(line);
    return lines;
}

class WholeJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(Connect().result, 1);
        ASSERT_EQ(GetCurrentFlag(), 0);
        traceStart_ = TraceLines();
    }
    void TearDown() override {
        stop_ = true;
        if (jobThread_.joinable()) jobThread_.join();
    }

    // The set-up calls of the ESC/P interpreter, then the begin.
    static void Begin() {
        ASSERT_EQ(SetEpsonVsdMode(1), 1);
        ASSERT_EQ(SetPrintColor(kColors), 1);
        ASSERT_EQ(SetColorBits(1), 1);
        ASSERT_EQ(SetPrintDpi(360, 360), 1);
        ASSERT_EQ(SetPageSize(kWidth, kLines), 1);
        for (auto set :
             {SetSpotColor1Setting, SetSpotColor2Setting, SetSpotColor3Setting, SetSpotColor4Setting})
            ASSERT_EQ(set(0), 1);
        ASSERT_EQ(BeginPrint_TAVRIS(0, 0, 0, 100, 100, 100, 100, 100, 100, 100, 0, 0), 1);
        EXPECT_EQ(GetCurrentFlag(), kPrinting);
    }

    // The host's job thread: every line, then the end; a refused line ends the job as cancelled. It
    // holds before line `holdAt_` until that is raised.
    void StartJobThread() {
        jobThread_ = std::thread([this] {
            int line = 0;
            for (; line < kLines; ++line) {
                while (line >= holdAt_.load() && !stop_)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                auto bytes = PictureLine(line);
                if (SendALine_TAVRIS(bytes.data(), static_cast<int>(bytes.size()), 100) != 1) break;
                linesSent_ = line + 1;
            }
            const bool complete = line == kLines;
            endResult_ = EndPrint_TAVRIS(!complete, !complete);
            ended_ = true;
        });
    }

    static bool WaitFor(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    std::vector<BoardEvent> Events() const { return ReadTrace(traceStart_); }

    // What every finished job shows: passes with data, a carriage move over each, media fed, the
    // carriage homed last, and the printing bit clear.
    void ExpectFinishedJob(const std::vector<BoardEvent>& events) {
        ASSERT_GT(Count(events, BoardEvent::Pass), 0);
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].kind != BoardEvent::Pass) continue;
            EXPECT_GT(events[i].amount, 0u) << "pass at event " << i;
            bool moved = false;
            for (size_t j = i + 1; j < events.size() && events[j].kind != BoardEvent::Pass; ++j)
                moved = moved || (events[j].kind == BoardEvent::Carriage && events[j].amount > 0);
            EXPECT_TRUE(moved) << "no carriage move over the pass at event " << i;
        }
        bool fed = false;
        for (const auto& e : events)
            fed = fed || (e.kind == BoardEvent::Media && !e.directionBit && e.amount > 0);
        EXPECT_TRUE(fed);
        const BoardEvent* lastCarriage = nullptr;
        for (const auto& e : events)
            if (e.kind == BoardEvent::Carriage) lastCarriage = &e;
        ASSERT_NE(lastCarriage, nullptr);
        EXPECT_FALSE(lastCarriage->directionBit) << "the last carriage move is not toward home";
        // Ready for the next job.
        EXPECT_EQ(GetCurrentFlag(), 0);
        EXPECT_EQ(AdjustUsbDeviceIn(), 1);
    }

    size_t traceStart_ = 0;
    std::thread jobThread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> holdAt_{kLines + 1};
    std::atomic<int> linesSent_{0};
    std::atomic<int> endResult_{-1};
    std::atomic<bool> ended_{false};
};

// The host's first poll found the printer: it homed the carriage, switched the heaters (the saved set
// points 50, 40 and 30, the board's reading 0) and the fan (Fan_High_Speed 250) on, and reported it ready.
TEST_F(WholeJobTest, FirstPollBringsThePrinterIntoService) {
    const Connection& c = Connect();
    const auto lines = TraceText(c.first, c.end);
    auto wrote = [&lines](const std::string& what) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(what) != std::string::npos; });
    };
    // The card's homing run: the carriage toward home by as far as it can go.
    const std::string homeward = "move carriage direction-bit 0 steps ";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.rfind(homeward, 0) == 0 && std::stoull(l.substr(homeward.size())) > 100000000ull;
    }));
    EXPECT_TRUE(wrote("write reg 131 BoardRegSetTemp 35 30 34 30 33 30"));
    EXPECT_TRUE(wrote("write reg 18 BoardRegFan fa"));
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(AdjustUsbDeviceIn(), 1);
}

TEST_F(WholeJobTest, PictureReachesThePrinterPassByPass) {
    Begin();
    for (int line = 0; line < kLines; ++line) {
        auto bytes = PictureLine(line);
        ASSERT_EQ(SendALine_TAVRIS(bytes.data(), static_cast<int>(bytes.size()), 100), 1) << "line " << line;
    }
    ASSERT_EQ(EndPrint_TAVRIS(0, 0), 1);
    const auto events = Events();
    ExpectFinishedJob(events);
    // The blank middle of the picture is fed without passes: somewhere two passes have more than one
    // media step between them.
    int mostFeeds = 0;
    for (size_t i = 0, feeds = 0; i < events.size(); ++i) {
        if (events[i].kind == BoardEvent::Pass) {
            feeds = 0;
        } else if (events[i].kind == BoardEvent::Media) {
            mostFeeds = std::max(mostFeeds, static_cast<int>(++feeds));
        }
    }
    EXPECT_GE(mostFeeds, 2);
    // A line after the end finds no job.
    auto bytes = PictureLine(0);
    EXPECT_EQ(SendALine_TAVRIS(bytes.data(), static_cast<int>(bytes.size()), 100), 0);
}

TEST_F(WholeJobTest, PauseAndResumeInTheMiddle) {
    Begin();
    holdAt_ = kLines / 2;
    StartJobThread();
    ASSERT_TRUE(WaitFor([&] { return linesSent_.load() == kLines / 2; }));
    // The job thread goes on while the pause waits for its next band.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        holdAt_ = kLines + 1;
    });
    ASSERT_EQ(PausePrint(), 1);
    release.join();
    EXPECT_EQ(GetCurrentFlag(), kPrinting | kPaused);
    EXPECT_EQ(IsJobPaused(), 1);
    const int passesWhenPaused = Count(Events(), BoardEvent::Pass);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    EXPECT_FALSE(ended_.load());
    EXPECT_EQ(Count(Events(), BoardEvent::Pass), passesWhenPaused);
    ASSERT_EQ(ResumePrint(), 1);
    EXPECT_EQ(GetCurrentFlag() & kPaused, 0);
    EXPECT_EQ(AdjustUsbDeviceIn(), 1);  // busy: the device check alone
    EXPECT_EQ(IsJobPaused(), 0);
    ASSERT_TRUE(WaitFor([&] { return ended_.load(); }));
    EXPECT_EQ(linesSent_.load(), kLines);
    EXPECT_EQ(endResult_.load(), 1);
    const auto events = Events();
    ExpectFinishedJob(events);
    EXPECT_GT(Count(events, BoardEvent::Pass), passesWhenPaused);
}

TEST_F(WholeJobTest, CancelInTheMiddle) {
    Begin();
    holdAt_ = kLines / 2;
    StartJobThread();
    ASSERT_TRUE(WaitFor([&] { return linesSent_.load() == kLines / 2; }));
    ASSERT_EQ(CancelPrint(0), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    holdAt_ = kLines + 1;
    ASSERT_TRUE(WaitFor([&] { return ended_.load(); }));
    // The next line was refused; the host's end of the cancelled job found nothing left to end.
    EXPECT_EQ(linesSent_.load(), kLines / 2);
    EXPECT_EQ(endResult_.load(), 1);
    ExpectFinishedJob(Events());
    EXPECT_EQ(CancelPrint(0), 0);
}

// A host prints the same picture three times in one process: each job must feed the media exactly as
// the first did. The media axis is homed at every job begin, so the first step starts from where the
// media stands, not from everything fed since the library was loaded.
TEST_F(WholeJobTest, JobsInARowFeedTheSame) {
    std::vector<std::vector<long long>> jobs;  // signed media moves of each job, forward positive
    for (int job = 0; job < 3; ++job) {
        const size_t from = TraceLines();
        Begin();
        for (int line = 0; line < kLines; ++line) {
            auto bytes = PictureLine(line);
            ASSERT_EQ(SendALine_TAVRIS(bytes.data(), static_cast<int>(bytes.size()), 100), 1);
        }
        ASSERT_EQ(EndPrint_TAVRIS(0, 0), 1);
        std::vector<long long> media;
        for (const auto& e : ReadTrace(from))
            if (e.kind == BoardEvent::Media)
                media.push_back(e.directionBit ? -static_cast<long long>(e.amount) : e.amount);
        jobs.push_back(media);
    }
    const std::vector<long long>& first = jobs[0];
    ASSERT_GE(first.size(), 3u);
    for (size_t j = 1; j < jobs.size(); ++j) EXPECT_EQ(jobs[j], first) << "job " << j;

    // The layout: the moves between the first and the last are the bands' feeds, which alternate around
    // the nominal feed of a band (vertical divisor 2); the first step brings the first row under the heads,
    // one band's feed with no start offsets set; the last move takes back finish_Print_Vert_distance
    // (19 mm) at VertMotorOneStepLength 10: trunc(10 x 19 / 25.4 x 360) = 2692 steps.
    const auto [low, high] = std::minmax_element(first.begin() + 1, first.end() - 1);
    const long long nominal = (*low + *high) / 2;
    EXPECT_EQ(*high - *low, 20) << "the feeds alternate by the divisor's spread";
    EXPECT_EQ(first.front(), nominal);
    EXPECT_EQ(first.back(), -2692);
    long long fed = 0;
    for (size_t i = 1; i + 1 < first.size(); ++i) fed += first[i];
    // The divisor's spread does not add up: the bands' feeds stay within half a spread a band of nominal.
    const long long bands = static_cast<long long>(first.size()) - 2;
    EXPECT_LE(std::llabs(fed - bands * nominal), 10 * bands);
}

// A one-colour job (an ESC/P stream with one colour, the one-colour printhead setting) prints through the
// host stream like the others: its black goes to output channel 0.
TEST_F(WholeJobTest, OneColourPicturePrints) {
    ASSERT_EQ(SetEpsonVsdMode(1), 1);
    ASSERT_EQ(SetPrintColor(1), 1);
    ASSERT_EQ(SetColorBits(1), 1);
    ASSERT_EQ(SetPrintDpi(360, 360), 1);
    ASSERT_EQ(SetPageSize(kWidth, 300), 1);
    ASSERT_EQ(BeginPrint_TAVRIS(0, 0, 0, 100, 100, 100, 100, 100, 100, 100, 0, 0), 1);
    for (int line = 0; line < 300; ++line) {
        auto bytes = PictureLine(line);
        bytes.resize(kRowBytes);  // the first colour row alone
        ASSERT_EQ(SendALine_TAVRIS(bytes.data(), kRowBytes, 100), 1) << "line " << line;
    }
    ASSERT_EQ(EndPrint_TAVRIS(0, 0), 1);
    ExpectFinishedJob(Events());
}

// A set-up value that cannot print is refused at the call, with its reason on standard error, and the
// job set up after it prints.
TEST_F(WholeJobTest, ResolutionThatCannotPrintIsRefusedWithItsReason) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(SetPrintDpi(360, 100), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        said,
        "nexlio: SetPrintDpi refused: 360 x 100 dpi: the vertical resolution is below the head type's dpi "
        "base of 180\n");
    Begin();
    for (int line = 0; line < kLines; ++line) {
        auto bytes = PictureLine(line);
        ASSERT_EQ(SendALine_TAVRIS(bytes.data(), static_cast<int>(bytes.size()), 100), 1) << "line " << line;
    }
    ASSERT_EQ(EndPrint_TAVRIS(0, 0), 1);
    ExpectFinishedJob(Events());
}

}  // namespace

int main(int argc, char** argv) {
    return testing_support::RunOnSimulatedBoard(argc, argv, kHomeVariable, "nexlio-host");
}
