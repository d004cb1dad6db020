/*
 * One worker thread takes commands off queue_ under mutex_ but runs them outside it, so Post never
 * waits for a running command, and ending_ stops the loop only once the queue is empty.
 */
#include "zelvane/app/printer_command_queue.h"

#include <utility>

namespace zelvane {

PrinterCommandQueue::PrinterCommandQueue() {
    thread_.Start([this] { Run(); });
}

PrinterCommandQueue::~PrinterCommandQueue() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    work_.Set();
    thread_.Join();
}

void PrinterCommandQueue::Post(std::function<void()> command) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(command));
        idle_.Reset();
    }
    work_.Set();
}

bool PrinterCommandQueue::Drain(int64_t timeoutMs) {
    return idle_.Wait(timeoutMs);
}

void PrinterCommandQueue::Run() {
    for (;;) {
        std::function<void()> command;
        {
            std::lock_guard lock(mutex_);
            // Reached only when the previous command has returned, so setting idle_ tells Drain
            // that nothing is queued or running; Post resets it under the same lock.
            if (queue_.empty()) {
                idle_.Set();
                if (ending_) return;
            } else {
                command = std::move(queue_.front());
                queue_.pop_front();
            }
        }
        if (command)
            command();
        else
            work_.Wait();
    }
}

}  // namespace zelvane
