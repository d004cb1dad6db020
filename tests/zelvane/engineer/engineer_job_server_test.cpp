// The job server and the engineer keep each other out: a network job that arrives while an adjustment
// print, the automatic test paper or a head cleaning runs waits unread, also before the state word shows
// anything, and is served when it has ended; while a network job is served no engineer action starts; a
// cleaning still may.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "platform/tcp_socket.h"
#include "zelvane/app/frame_commands.h"
#include "zelvane/cutter/cutter_command_parser.h"
#include "zelvane/engineer/engineer_functions.h"
#include "zelvane/escp/escp_interpreter.h"
#include "zelvane/raster/raster_file_reader.h"
#include "zelvane/server/job_server.h"
#include "zelvane/support/engineer_device.h"

namespace zelvane {
namespace {

class EngineerJobServerTest : public ::testing::Test {
  protected:
    EngineerJobServerTest() {
        device.SetPresent(true);
        device.SetFlags(0);
        server.SetPrinterClaim([this] { return functions.ClaimForNetworkJob(); },
                               [this] { functions.Release(); });
        server.SetConnectionEndCallback([this](const ConnectionEnd& end) {
            std::lock_guard lock(mutex);
            ends.push_back(end);
            changed.notify_all();
        });
        server.SetLog([this](const std::string& line) {
            std::lock_guard lock(mutex);
            log.push_back(line);
        });
        EXPECT_TRUE(server.StartJobServer(0));
    }
    ~EngineerJobServerTest() override {
        server.StopJobServer();
        functions.Shutdown(5000);
    }

    size_t Ends() {
        std::lock_guard lock(mutex);
        return ends.size();
    }
    // Opens and closes one connection; true when it waited for an engineer action before it was served.
    // `whileWaiting` runs while it waits.
    bool WaitedForEngineer(const std::function<void()>& whileWaiting = {}) {
        const size_t before = Ends();
        size_t logBefore = 0;
        {
            std::lock_guard lock(mutex);
            logBefore = log.size();
        }
        bool waited = false;
        {
            auto socket = platform::TcpSocket::ConnectLoopback(server.port());
            if (whileWaiting) {
                waited = device.WaitFor([&] {
                    std::lock_guard lock(mutex);
                    for (size_t n = logBefore; n < log.size(); ++n)
                        if (log[n].find("waits: the printer cannot take a job: an engineer action") !=
                            std::string::npos)
                            return true;
                    return false;
                });
                EXPECT_EQ(Ends(), before);
                whileWaiting();
            }
        }
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return ends.size() > before; }));
        if (ends.size() > before) {
            EXPECT_TRUE(ends.back().served);
        }
        return waited;
    }

    testing_support::EngineerDevice device;
    JobListModel rows;
    EngineerFunctions functions{device, rows};
    CEscpInterpreter escp{device};
    CRasterFileReader raster{device};
    CCutterCommandParser cutter{device};
    JobServer server{device, rows, escp, raster, cutter, {30000, platform::ListenAddress::Loopback()}};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ConnectionEnd> ends;
    std::vector<std::string> log;
};

TEST_F(EngineerJobServerTest, EngineerWorkKeepsNetworkJobsWaiting) {
    EXPECT_FALSE(WaitedForEngineer());
    ASSERT_TRUE(device.WaitFor([this] { return !functions.Busy(); }));
    for (auto [command, held] : {std::pair{kCmdPrintStatePic, "ParamStateAdjustPicture"},
                                 std::pair{kCmdAutoTestPaper, "GetAdjustPaperDown"},
                                 std::pair{kCmdPrintheadClean, "PrintHeadClearBeginOrReturn"}}) {
        device.Hold(held);
        ASSERT_TRUE(functions.Command(command)) << held;
        ASSERT_TRUE(device.WaitFor([this] { return device.Inside() == 1; }));
        // The stand-in's state word stays 0 throughout: the engineer's claim alone holds the job back,
        // and the job is served once the action has ended.
        EXPECT_TRUE(WaitedForEngineer([&, held = held] { device.Let(held); })) << held;
        // The served connection gives its claim back just after its end is reported.
        ASSERT_TRUE(device.WaitFor([this] { return !functions.Busy(); }));
    }
}

TEST_F(EngineerJobServerTest, ANetworkJobKeepsEngineerActionsOut) {
    {
        // Connected and silent: the server serves it (waiting for its first bytes) before the state word
        // shows a job.
        auto socket = platform::TcpSocket::ConnectLoopback(server.port());
        ASSERT_TRUE(device.WaitFor([this] { return functions.Busy(); }));
        for (int command : {kCmdPrintStatePic, kCmdAutoCutPaper, kCmdAutoTestPaper})
            EXPECT_FALSE(functions.Command(command)) << command;
        EXPECT_FALSE(functions.TryClaim());  // the calibrations' measurements too
        EXPECT_TRUE(functions.Command(kCmdPrintheadClean));
    }
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return ends.size() == 1; }));
    lock.unlock();
    EXPECT_TRUE(ends[0].served);
    ASSERT_TRUE(device.WaitFor([this] { return !functions.Busy(); }));
    EXPECT_TRUE(functions.Command(kCmdAutoTestPaper));
    ASSERT_TRUE(device.WaitFor([this] { return !functions.Busy(); }));
    EXPECT_EQ(device.EngineerCalls(),
              (std::vector<std::string>{"BeginClearProgress()", "PrintHeadClearBeginOrReturn()",
                                        "GetAdjustPaperDown()"}));
}

}  // namespace
}  // namespace zelvane
