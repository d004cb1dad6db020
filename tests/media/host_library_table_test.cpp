// Cases of the table through the host-stream exports of libnexlio, loaded as a host loads it, on the
// process's simulated board with its pass record: each case a run of its own, with the case's machine
// written into "config.ini" before its job.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "nexlio/api/nexlio.h"
#include "support/board_record.h"
#include "support/simulated_host.h"
#include "table_expect.h"

namespace {

using namespace media_table;

constexpr const char* kHomeVariable = "MEDIA_HOST_TEST_HOME";

std::string HomeFile(const char* name) {
    return std::string(getenv(kHomeVariable)) + "/" + name;
}

class HostLibraryTable : public testing::TestWithParam<TableCase> {};

TEST_P(HostLibraryTable, PrintsThePictureOrIsRefusedAtItsBegin) {
    const TableCase& c = GetParam();
    MEDIA_TABLE_SKIP_KNOWN_WRONG(c.name);
    std::ofstream(HomeFile("config.ini"), std::ios::trunc) << MachineConfig(c.s);
    // The program's polls of the connection until the printer is found and homed.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (AdjustUsbDeviceIn() != 1 && std::chrono::steady_clock::now() < limit) {
        PumpLibraryTimers();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(AdjustUsbDeviceIn(), 1);
    const testing_support::MediaPicture picture = PictureOf(c);
    const uint64_t from = testing_support::BoardRecordSize(HomeFile("record.bin"));
    const Begun begun = BeginJob(c.s, picture, Path::HostStream, c.colors);
    int refused = 0;
    bool ended = false;
    if (begun.started) {
        const int rowBytes = (picture.width() * c.s.bits + 127) / 128 * 16;
        for (int y = 0; y < picture.lines(); ++y) {
            auto line = HostStreamRows(picture, y, rowBytes, c.colors);
            refused += SendALine_TAVRIS(line.data(), static_cast<int>(line.size()), 100) != 1;
        }
        ended = EndPrint_TAVRIS(0, 0) == 1;
    }
    ExpectPrintedOrRefused(c, picture, begun.started, begun.said, refused, ended,
                           testing_support::ReadBoardRecord(HomeFile("record.bin"), from));
}

INSTANTIATE_TEST_SUITE_P(HostLibrary, HostLibraryTable,
                         testing::ValuesIn(Named(OutsideCases(Path::HostLibrary))), NameOf);

}  // namespace

int main(int argc, char** argv) {
    return testing_support::RunOnSimulatedBoard(argc, argv, kHomeVariable, "media-host",
                                                testing_support::kSimulatedMachineConfig, true);
}
