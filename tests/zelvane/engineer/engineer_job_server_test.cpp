// The job server's busy test sees the engineer: a network job that arrives while an adjustment print,
// the automatic test paper or a head cleaning runs is refused unread, also before the state word shows
// anything; once they have ended the next one is served.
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
        server.SetBusyTest([this] { return functions.Busy(); });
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
    }
}

}  // namespace
}  // namespace zelvane
