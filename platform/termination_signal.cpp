/*
 * Carries signals through a pipe: the handler writes the signal number as one byte, and the event
 * loop polls the read end and drains it. TerminationSignalFd must run first, as it makes the pipe
 * and only then installs the handlers.
 */
#include "platform/termination_signal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>

namespace platform {

namespace {

int g_pipe[2] = {-1, -1};

void OnTerminationSignal(int signal) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

int TerminationSignalFd() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            g_pipe[0] = g_pipe[1] = -1;
            return;
        }
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
    });
    return g_pipe[0];
}

int TakeTerminationSignal() {
    if (g_pipe[0] < 0) return 0;
    int last = 0;
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
        if (n > 0) {
            // Later bytes replace earlier ones: SIGINT (2) followed by SIGTERM (15) returns 15.
            last = bytes[n - 1];
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return last;
    }
}

}  // namespace platform
