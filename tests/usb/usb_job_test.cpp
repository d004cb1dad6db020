// Whole jobs through the library with NEXLIO_BOARD=usb against the emulated printer: the board takes the
// same passes, byte for byte, as through the simulated board's own backend; a stall, a time-out and an
// unplug anywhere in a window in the middle of a job end it as failed with the printer not connected, and
// once the printer is back and found again the next job prints whole.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "boardsim/board.h"
#include "nexlio/api/library.h"
#include "nexlio/api/nexlio.h"
#include "nexlio/api/state_words.h"
#include "nexlio/core/board_access.h"
#include "nexlio/param/print_param.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/usb_driver.h"
#include "platform/usb_libusb.h"
#include "support/host_stream_job.h"
#include "support/scoped_env.h"
#include "support/small_job_settings.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"
#include "usb/fake_usb_printer.h"
#include "usb/usb_requests.h"

namespace {

namespace usb = platform::usb;
using namespace usb_testing;
using namespace std::chrono_literals;

constexpr int kColors = 4;
constexpr int kRowBytes = 250;
constexpr int kLines = 300;

// One library on one board, connected as after the connection's start-up handshake.
struct LibraryRun {
    explicit LibraryRun() {
        nexlio::Library::Options options;
        options.picPrint.access = &access;
        options.picPrint.buffersPerSet = 32;
        library = std::make_unique<nexlio::Library>(options);
        library->Attach();
        library->ClearPanelFlags(nexlio::FlagNotConnected);
    }
    nexlio::BoardAccess access;
    std::unique_ptr<nexlio::Library> library;
};

class UsbJobFixture : public ::testing::Test {
  protected:
    UsbJobFixture() {
        testing_support::UseSmallJobSettings(param_, board_);
        testing_support::UseSmallJobSettings(param_, simBoard_);
        board_.SetKeyState2(0x1);  // the connection's key-state bit
    }

    void SetUp() override {
        ASSERT_TRUE(umockdev_in_mock_environment()) << "run with LD_PRELOAD=libumockdev-preload.so.0";
        ASSERT_EQ(param_.SaveConfig(), 1);
        printer_ = &bus_.AddPrinter("1-1", 2, board_, Caps());
        ASSERT_TRUE(board_.SetTraceFile(home_.dir().File("usb-trace.txt")));
        ASSERT_TRUE(simBoard_.SetTraceFile(home_.dir().File("sim-trace.txt")));
    }

    virtual uint32_t Caps() const = 0;

    void TearDown() override {
        if (job_.valid()) job_.wait();
        run_.reset();
        registered_.reset();
        for (const boardsim::Board* board : {&board_, &simBoard_}) {
            auto violations = board->Violations();
            EXPECT_TRUE(violations.empty()) << violations.front();
        }
    }

    // The library on the printer over USB, chosen as a host chooses it.
    void StartOnUsb() {
        registered_ = std::make_unique<RegisteredUsbBackend>();
        run_ = std::make_unique<LibraryRun>();
    }

    // The host's job thread: every line, then the end; a refused line ends the job as cancelled.
    void StartJob() {
        ASSERT_TRUE(testing_support::BeginHostStreamJob(kColors, 2000, kLines));
        job_ = std::async(std::launch::async, [] {
            std::vector<uint8_t> line(kColors * kRowBytes);
            int sent = 0;
            for (; sent < kLines; ++sent) {
                for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(sent * 3 + i * 11) | 1;
                if (SendALine_TAVRIS(line.data(), static_cast<int>(line.size()), 0) != 1) break;
            }
            return EndPrint_TAVRIS(sent < kLines, sent < kLines);
        });
    }

    int JobResult() {
        EXPECT_EQ(job_.wait_for(120s), std::future_status::ready);
        return job_.get();
    }

    // The "pass bytes" lines of a board's trace: size, windows and CRC-32 of each pass it took.
    std::vector<std::string> TracedPasses(const std::string& name) const {
        std::ifstream trace(home_.dir().File(name));
        std::vector<std::string> passes;
        for (std::string line; std::getline(trace, line);)
            if (line.rfind("pass bytes ", 0) == 0 && line.rfind("pass bytes 0 ", 0) != 0) passes.push_back(line);
        return passes;
    }

    // A whole job on the printer that answers: the passes it traced.
    std::vector<std::string> CleanJob() {
        const size_t before = TracedPasses("usb-trace.txt").size();
        StartJob();
        EXPECT_EQ(JobResult(), 1);
        EXPECT_EQ(GetCurrentFlag(), 0);
        const auto passes = TracedPasses("usb-trace.txt");
        return {passes.begin() + static_cast<ptrdiff_t>(before), passes.end()};
    }

    testing_support::VirtualClock clock_;
    platform::ScopedClock installedClock_{clock_};
    testing_support::ScopedDataHome home_;
    std::shared_ptr<platform::RecordingPresenter> messages_ = std::make_shared<platform::RecordingPresenter>();
    platform::ScopedMessagePresenter presenter_{messages_};
    testing_support::ScopedEnv boardChoice_{"NEXLIO_BOARD", "usb"};
    nexlio::CPrintParam param_;
    boardsim::Board simBoard_;
    boardsim::Board board_;
    FakeUsbBus bus_;
    FakeUsbPrinter* printer_ = nullptr;
    std::unique_ptr<RegisteredUsbBackend> registered_;
    std::unique_ptr<LibraryRun> run_;
    std::future<int> job_;
};

class UsbJobTest : public UsbJobFixture, public testing::WithParamInterface<uint32_t> {
  protected:
    uint32_t Caps() const override { return GetParam(); }
};

TEST_P(UsbJobTest, AJobPrintsTheSamePassesAsOnTheSimulatedBoard) {
    {
        usb::ScopedBackend sim(simBoard_.AsBackend());
        run_ = std::make_unique<LibraryRun>();
        StartJob();
        ASSERT_EQ(JobResult(), 1);
        run_.reset();
    }
    const std::vector<std::string> simPasses = TracedPasses("sim-trace.txt");
    ASSERT_GE(simPasses.size(), 3u);

    StartOnUsb();
    EXPECT_EQ(CleanJob(), simPasses);
    EXPECT_GT(printer_->Counts().bulkUrbs, 0);
}

struct JobFaultCase {
    const char* name;
    UsbFault fault;
    const char* why;  // how the backend's line ends
};

// Where in its 512 KiB window the fault comes: what the board holds of the window when the job ends
// differs, and so does how libusb ends a transfer sent as many URBs.
struct WindowPoint {
    const char* name;
    size_t offset;
};

using FaultParam = std::tuple<uint32_t, JobFaultCase, WindowPoint>;

class UsbJobFaultTest : public UsbJobFixture, public testing::WithParamInterface<FaultParam> {
  protected:
    uint32_t Caps() const override { return std::get<0>(GetParam()); }
    const JobFaultCase& Fault() const { return std::get<1>(GetParam()); }
    size_t Offset() const { return std::get<2>(GetParam()).offset; }
};

// The board keeps the pass it was taking when the job failed, and what it held of the window, through
// the close and the reopen: the next job prints whole only if the host ends that pass first.
TEST_P(UsbJobFaultTest, AFaultMidJobFailsTheJobAndTheNextJobPrintsWhenThePrinterIsBack) {
    StartOnUsb();
    const std::vector<std::string> clean = CleanJob();
    ASSERT_GE(clean.size(), 3u);

    // The second pass's data is under way when the fault comes.
    printer_->SetFault(Fault().fault, 3, Offset());
    const size_t before = TracedPasses("usb-trace.txt").size();
    testing::internal::CaptureStderr();
    StartJob();
    EXPECT_EQ(JobResult(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    const size_t start = said.find("usb EZUSB-0: ");
    ASSERT_NE(start, std::string::npos) << said;
    const std::string line = said.substr(start, said.find('\n', start) - start);
    EXPECT_TRUE(line.ends_with(Fault().why)) << line;
    EXPECT_EQ(said.find("usb ", start + line.size()), std::string::npos) << "one line only:\n" << said;
    EXPECT_EQ(GetCurrentFlag(), nexlio::FlagNotConnected);
    EXPECT_LT(TracedPasses("usb-trace.txt").size() - before, clean.size());

    if (Fault().fault == UsbFault::Unplug) {
        EXPECT_EQ(run_->library->picPrint().ConnectStep(), 0);
        printer_->Plug();
    }
    ASSERT_EQ(run_->library->picPrint().ConnectStep(), 1);
    run_->library->ClearPanelFlags(nexlio::FlagNotConnected);
    EXPECT_EQ(CleanJob(), clean);
}

INSTANTIATE_TEST_SUITE_P(Caps, UsbJobTest, testing::Values(kScatterGatherCaps, kContinuationCaps), CapsName);
INSTANTIATE_TEST_SUITE_P(
    Faults, UsbJobFaultTest,
    testing::Combine(testing::Values(kScatterGatherCaps, kContinuationCaps),
                     testing::Values(JobFaultCase{"ControlStall", UsbFault::StallControl, ": stalled"},
                                     JobFaultCase{"ControlTimeOut", UsbFault::HoldControl, "(time-out)"},
                                     JobFaultCase{"PassStall", UsbFault::StallBulk, ": stalled"},
                                     JobFaultCase{"PassTimeOut", UsbFault::HoldBulk, "(time-out)"},
                                     JobFaultCase{"Unplug", UsbFault::Unplug, ": the printer was disconnected"}),
                     testing::Values(WindowPoint{"AtItsStart", 0}, WindowPoint{"Midway", 256 * 1024},
                                     WindowPoint{"AtItsLastPacket", usb::kTransferWindowBytes - 512})),
    [](const testing::TestParamInfo<FaultParam>& info) {
        return std::string(std::get<1>(info.param).name) + std::get<2>(info.param).name +
               CapsName(testing::TestParamInfo<uint32_t>(std::get<0>(info.param), info.index));
    });

}  // namespace
