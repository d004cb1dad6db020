// The main of a test program that runs on libnexlio with the simulated board. The library reads its
// environment when it is loaded, before main: so the program starts itself again with a fresh data
// folder (holding `config`), the simulated board and a fast clock, and removes the folder after.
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

inline int RunOnSimulatedBoard(int argc, char** argv, const char* homeVariable, const std::string& config) {
    if (getenv(homeVariable)) {
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    char pattern[] = "/tmp/zelvane-board-XXXXXX";
    const char* home = mkdtemp(pattern);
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
