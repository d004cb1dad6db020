// Runs the printer commands that wait for the printer (a pause waits until the pass being printed has
// ended, a cancel until the job has stopped) on a thread of their own, one after another in the order
// they were given, so that the user-interface thread never waits for the printer.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/sync.h"

namespace zelvane {

class PrinterCommandQueue {
  public:
    PrinterCommandQueue();
    // Runs what is queued, then ends the thread.
    ~PrinterCommandQueue();
    PrinterCommandQueue(const PrinterCommandQueue&) = delete;
    PrinterCommandQueue& operator=(const PrinterCommandQueue&) = delete;

    // Queues `command`; it runs after every command given before it. Returns at once.
    void Post(std::function<void()> command);
    // Waits until every command given so far has run, at most `timeoutMs` of clock time; false when one
    // still runs.
    bool Drain(int64_t timeoutMs);

  private:
    void Run();

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool ending_ = false;
    platform::Event work_{platform::EventReset::Auto};
    platform::Event idle_{platform::EventReset::Manual, true};
    platform::Thread thread_;
};

}  // namespace zelvane
