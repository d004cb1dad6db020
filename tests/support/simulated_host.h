// The main of a test program that loads libnexlio as a host does. The library reads its environment when
// it is loaded, before main: so main starts the program again with a fresh data folder (holding the
// simulated machine's "config.ini"), the simulated board, a fast clock and a board trace, runs the tests
// there, and removes the folder when that run ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

// The machine of the simulated board: head type 23, one head group, feed and carriage scales that the
// board counts in.
inline constexpr const char* kSimulatedMachineConfig =
    "Printer_type = 23\n"
    "group_heads_open = 1\n"
    "VertMotorOneStepLength = 100000\n"
    "step_to_mulse = 20000\n"
    "finish_once_flash_times = 2\n";

// `homeVariable` names the data folder in the second run (the tests read the trace from there);
// `folderPrefix` starts the folder's name in /tmp; `config` is its "config.ini". With `passRecord` the
// board also writes its pass record to "record.bin" there.
inline int RunOnSimulatedBoard(int argc, char** argv, const char* homeVariable,
                               const std::string& folderPrefix,
                               const std::string& config = kSimulatedMachineConfig, bool passRecord = false) {
    if (getenv(homeVariable)) {
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    std::string pattern = "/tmp/" + folderPrefix + "-XXXXXX";
    const char* home = mkdtemp(pattern.data());
    if (!home) {
        std::perror("mkdtemp");
        return 1;
    }
    std::ofstream(std::string(home) + "/config.ini") << config;
    const pid_t child = fork();
    if (child == 0) {
        setenv(homeVariable, home, 1);
        setenv("NEXLIO_HOME", home, 1);
        setenv("NEXLIO_BOARD", "sim", 1);
        setenv("NEXLIO_TIME_SCALE", "1000", 1);
        setenv("NEXLIO_BOARD_TRACE", (std::string(home) + "/trace.txt").c_str(), 1);
        if (passRecord) setenv("NEXLIO_BOARD_RECORD", (std::string(home) + "/record.bin").c_str(), 1);
        execv("/proc/self/exe", argv);
        std::perror("execv");
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) status = 1 << 8;
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace testing_support
