// What the process's simulated board takes from outside the program: its trace file, claimed by one
// running program at a time and added to across runs, and a named pipe through which a person presses
// the printer's keys ("echo ENTER > pipe"), so that a user without a printer can clear a held error and
// try the display's menus.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace boardsim {

class Board;

// Opens `path` for appending and claims it for this process; false, with the reason on standard error,
// when it cannot be opened or another running program holds it (which then keeps it to itself).
bool ClaimTraceFile(Board& board, const std::string& path);
// The same for the pass record (pass_record.h), added to as the trace is.
bool ClaimRecordFile(Board& board, const std::string& path);

// The key code of one word written into the pipe: a number from 1 to 255, or a key's name ("ENTER",
// "STOP", ...; any case). Nothing for other words.
std::optional<uint8_t> KeyCodeOfWord(std::string_view word);

// A named pipe whose words are key presses on a board, one word per key, read by a thread of its own.
class KeyPipe {
  public:
    // Makes `path` a named pipe (unless it is one already), claims it for this process and starts
    // reading. Null, with the reason on standard error, when the pipe cannot be used, or when it is one
    // that another user owns or may write into (whoever writes into it presses the printer's keys).
    static std::unique_ptr<KeyPipe> Start(Board& board, const std::string& path);
    ~KeyPipe();
    KeyPipe(const KeyPipe&) = delete;
    KeyPipe& operator=(const KeyPipe&) = delete;

  private:
    KeyPipe(Board& board, int fd, int stopFd);
    void Read();

    Board& board_;
    int fd_;
    int stopFd_;
    std::thread thread_;
};

}  // namespace boardsim
