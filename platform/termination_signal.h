// Termination requests (SIGTERM, SIGINT, SIGHUP) turned into a readable descriptor, so that an event
// loop handles them on its own thread instead of inside a signal handler.
#pragma once

namespace platform {

// Installs the handlers once per process; the descriptor becomes readable at each request. -1 when the
// pipe could not be made (the signals then keep their default action).
int TerminationSignalFd();
// Reads the pending requests: the last signal number, 0 when none was pending.
int TakeTerminationSignal();

}  // namespace platform
