// The job server and the engineer keep each other out: a network job that arrives while an adjustment
// print, the automatic test paper or a head cleaning runs is refused unread, also before the state word
// shows anything, and while a network job is served no engineer action starts; a cleaning still may.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/tcp_socket.h"
#include "zelvane/app/frame_commands.h"
#include "zelvane/engineer/engineer_functions.h"
#include "zelvane/escp/escp_interpreter.h"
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
        EXPECT_TRUE(server.StartJobServer(0));
    }
    ~EngineerJobServerTest() override {
        server.StopJobServer();
        functions.Shutdown(5000);
    }

    // Opens and closes one connection and tells whether it was refused as busy.
    bool RefusedAsBusy() {
        size_t before = 0;
        {
            std::lock_guard lock(mutex);
            before = ends.size();
        }
        { auto socket = platform::TcpSocket::ConnectLoopback(server.port()); }
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return ends.size() > before; }));
        return ends.size() > before && ends.back().busy;
    }

    testing_support::EngineerDevice device;
    JobListModel rows;
    EngineerFunctions functions{device, rows};
    CEscpInterpreter escp{device};
    JobServer server{device, rows, escp, nullptr, nullptr, {30000, platform::ListenScope::Loopback}};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ConnectionEnd> ends;
};

TEST_F(EngineerJobServerTest, EngineerWorkKeepsNetworkJobsOut) {
    EXPECT_FALSE(RefusedAsBusy());
    ASSERT_TRUE(device.WaitFor([this] { return !functions.Busy(); }));
    for (auto [command, held] : {std::pair{kCmdPrintStatePic, "ParamStateAdjustPicture"},
                                 std::pair{kCmdAutoTestPaper, "GetAdjustPaperDown"},
                                 std::pair{kCmdPrintheadClean, "PrintHeadClearBeginOrReturn"}}) {
        device.Hold(held);
        ASSERT_TRUE(functions.Command(command)) << held;
        ASSERT_TRUE(device.WaitFor([this] { return device.Inside() == 1; }));
        // The stand-in's state word stays 0 throughout: the engineer's flags alone refuse.
        EXPECT_TRUE(RefusedAsBusy()) << held;
        device.Let(held);
        ASSERT_TRUE(device.WaitFor([this] { return !functions.Busy(); }));
        EXPECT_FALSE(RefusedAsBusy()) << held;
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
    EXPECT_FALSE(ends[0].busy);
    ASSERT_TRUE(device.WaitFor([this] { return !functions.Busy(); }));
    EXPECT_TRUE(functions.Command(kCmdAutoTestPaper));
    ASSERT_TRUE(device.WaitFor([this] { return !functions.Busy(); }));
    EXPECT_EQ(device.EngineerCalls(),
              (std::vector<std::string>{"BeginClearProgress()", "PrintHeadClearBeginOrReturn()",
                                        "GetAdjustPaperDown()"}));
}

}  // namespace
}  // namespace zelvane
