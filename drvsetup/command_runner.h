// Runs the programs the installation needs (udevadm), given as argument vectors. Tests put a recording
// runner in place of the one that starts processes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/process_run.h"

namespace drvsetup {

class CommandRunner {
  public:
    virtual ~CommandRunner() = default;
    virtual platform::ProcessResult Run(const std::vector<std::string>& argv) = 0;
};

// Starts the program and waits for it within a bound, so a udev daemon that does not answer cannot hold
// the installation for ever.
class ProcessCommandRunner : public CommandRunner {
  public:
    static constexpr int64_t kDefaultTimeoutMs = 30000;
    explicit ProcessCommandRunner(int64_t timeoutMs = kDefaultTimeoutMs) : timeoutMs_(timeoutMs) {}
    platform::ProcessResult Run(const std::vector<std::string>& argv) override {
        return platform::RunProcess(argv, timeoutMs_);
    }

  private:
    int64_t timeoutMs_;
};

}  // namespace drvsetup
