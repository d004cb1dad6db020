/*
 * Ties a simulated board to files and a pipe given by path. The trace and record files pass
 * through one open-and-lock step, become stdio streams and are handed to the board. For keys, a
 * named pipe is made or accepted, locked and checked for its owner and mode; a thread then gathers
 * its bytes into words and presses the key each word stands for. The destructor wakes that thread
 * through an eventfd and joins it before the descriptors are closed.
 */
#include "boardsim/outside_inputs.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "boardsim/board.h"

namespace boardsim {

namespace {

struct KeyName {
    const char* name;
    uint8_t code;
};

// The printer's keys by the names on their caps.
constexpr KeyName kKeyNames[] = {
    {"QUALITY", 1}, {"STOP", 2},  {"CLEAN", 3}, {"PAUSE", 4},  {"CUT", 5},   {"ORIGIN", 6},
    {"LEFT", 7},    {"RIGHT", 8}, {"UP", 9},    {"DOWN", 10},  {"MENU", 11}, {"ENTER", 12},
    {"HALT", 15},   {"FLASH", 17},
};

// The longest word taken; anything longer is no key.
constexpr size_t kMostWordBytes = 16;

// Takes the whole file for this process, or says why not. The descriptor stays open (and so claimed)
// for as long as the process runs.
int OpenClaimed(const std::string& path, int flags, const char* setting) {
    // O_CLOEXEC keeps a started program from inheriting the descriptor and, with it, the claim.
    // O_NOFOLLOW refuses a link as the last part of the path. The mode 0644 counts only when
    // `flags` has O_CREAT, so not for the pipe.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "%s: cannot open %s: %s\n", setting, path.c_str(), std::strerror(errno));
        return -1;
    }
    // The kernel drops this lock when the open file is closed, also after a crash, so no stale
    // claim is left behind. LOCK_NB makes a second program fail at once in place of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "%s: %s is in use by another running program; this one leaves it alone\n", setting,
                     path.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

// Checked on the open pipe, so that what was checked is what is read.
bool OnlyThisUserWrites(int fd, const std::string& path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        std::fprintf(stderr, "NEXLIO_BOARD_KEYS: %s is not a named pipe; no keys are read\n", path.c_str());
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        std::fprintf(stderr,
                     "NEXLIO_BOARD_KEYS: %s belongs to another user (uid %u); no keys are read (remove it to have "
                     "it made anew)\n",
                     path.c_str(), static_cast<unsigned>(info.st_uid));
        return false;
    }
    // A single write bit for group or others is enough to refuse: 0620 fails, while 0644 and the
    // 0600 that Start creates pass.
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        std::fprintf(stderr,
                     "NEXLIO_BOARD_KEYS: %s can be written by other users (mode %04o); no keys are read "
                     "(chmod 600 it, or remove it to have it made anew)\n",
                     path.c_str(), static_cast<unsigned>(info.st_mode & 07777));
        return false;
    }
    return true;
}

// `pending` belongs to the caller, so a word split over two reads, "EN" and then "TER\n", is still
// one key. A word counts only once white space follows it.
void PressWords(Board& board, std::string& pending, const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (!std::isspace(static_cast<unsigned char>(c))) {
            // Growth stops at 17 characters, one more than the limit: enough for KeyCodeOfWord to
            // refuse the word by its length, while endless input without spaces takes no more
            // memory.
            if (pending.size() <= kMostWordBytes) pending += c;
            continue;
        }
        // White space in a row, such as "\r\n", ends no second word and so prints no message.
        if (pending.empty()) continue;
        if (const auto code = KeyCodeOfWord(pending))
            board.PressKey(*code);
        else
            std::fprintf(stderr, "NEXLIO_BOARD_KEYS: \"%s\" is no key (a number from 1 to 255, or ENTER, STOP, "
                                 "MENU, UP, DOWN, LEFT, RIGHT, PAUSE, CLEAN, CUT, ORIGIN, QUALITY, HALT, FLASH)\n",
                         pending.substr(0, kMostWordBytes).c_str());
        pending.clear();
    }
}

}  // namespace

bool ClaimTraceFile(Board& board, const std::string& path) {
    const int fd = OpenClaimed(path, O_WRONLY | O_CREAT | O_APPEND, "NEXLIO_BOARD_TRACE");
    if (fd < 0) return false;
    // Once fdopen succeeds the stream owns the descriptor, so only the failure path closes it
    // here. Closing the stream later would also give up the claim.
    FILE* file = ::fdopen(fd, "a");
    if (!file) {
        ::close(fd);
        return false;
    }
    board.SetTraceStream(file);
    return true;
}

bool ClaimRecordFile(Board& board, const std::string& path) {
    const int fd = OpenClaimed(path, O_WRONLY | O_CREAT | O_APPEND, "NEXLIO_BOARD_RECORD");
    if (fd < 0) return false;
    FILE* file = ::fdopen(fd, "ab");
    if (!file) {
        ::close(fd);
        return false;
    }
    board.SetRecordStream(file);
    return true;
}

std::optional<uint8_t> KeyCodeOfWord(std::string_view word) {
    if (word.empty() || word.size() > kMostWordBytes) return std::nullopt;
    if (std::isdigit(static_cast<unsigned char>(word[0]))) {
        // A word that starts with a digit must be a number throughout: "12a" is refused, "007"
        // gives 7. The number need not be a code in kKeyNames.
        int value = 0;
        for (char c : word) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            value = value * 10 + (c - '0');
            // Checked after each digit, so `value` never goes above 255 * 10 + 9 = 2559 and cannot
            // overflow, however many digits follow.
            if (value > 255) return std::nullopt;
        }
        if (value == 0) return std::nullopt;
        return static_cast<uint8_t>(value);
    }
    for (const KeyName& key : kKeyNames) {
        const std::string_view name(key.name);
        if (name.size() != word.size()) continue;
        bool same = true;
        // Only the typed letter is raised to a capital, so the names in kKeyNames must be written
        // in capitals to be found.
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(word[i])) == name[i];
        if (same) return key.code;
    }
    return std::nullopt;
}

std::unique_ptr<KeyPipe> KeyPipe::Start(Board& board, const std::string& path) {
    struct stat info {};
    // lstat looks at the path itself, so a link to a pipe is refused as no pipe. If something else
    // appears at the path before mkfifo runs, mkfifo fails and no keys are read.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT || ::mkfifo(path.c_str(), 0600) != 0) {
            std::fprintf(stderr, "NEXLIO_BOARD_KEYS: cannot make the pipe %s: %s\n", path.c_str(),
                         std::strerror(errno));
            return nullptr;
        }
    } else if (!S_ISFIFO(info.st_mode)) {
        std::fprintf(stderr, "NEXLIO_BOARD_KEYS: %s is not a named pipe; no keys are read\n", path.c_str());
        return nullptr;
    }
    // Open for writing too, so that the pipe never reads as ended between two writers.
    const int fd = OpenClaimed(path, O_RDWR | O_NONBLOCK, "NEXLIO_BOARD_KEYS");
    if (fd < 0) return nullptr;
    // Whoever may write into the pipe presses the printer's keys: only its owner, this user, may.
    if (!OnlyThisUserWrites(fd, path)) {
        ::close(fd);
        return nullptr;
    }
    const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) {
        ::close(fd);
        return nullptr;
    }
    // The constructor is private, so make_unique cannot be used. From here the object owns both
    // descriptors and its destructor closes them.
    return std::unique_ptr<KeyPipe>(new KeyPipe(board, fd, stopFd));
}

KeyPipe::KeyPipe(Board& board, int fd, int stopFd) : board_(board), fd_(fd), stopFd_(stopFd) {
    // Started in the body, when the board reference and both descriptors are set, because Read
    // uses them at once. The board must outlive this object.
    thread_ = std::thread([this] { Read(); });
}

KeyPipe::~KeyPipe() {
    const uint64_t one = 1;
    // Makes stopFd_ readable, which ends the poll in Read. The join has to come before the closes,
    // or the thread could poll a descriptor number that has been given to something else.
    [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
    thread_.join();
    ::close(fd_);
    ::close(stopFd_);
}

void KeyPipe::Read() {
    std::string pending;
    char bytes[256];
    for (;;) {
        pollfd p[2] = {{stopFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Stopping goes before keys: bytes still in the pipe and a word not yet ended are dropped.
        if (p[0].revents & POLLIN) return;
        // The pipe is non-blocking, so a wake-up without data gives EAGAIN and leads back to poll,
        // where a stop is still noticed.
        const ssize_t n = ::read(fd_, bytes, sizeof bytes);
        if (n > 0) {
            PressWords(board_, pending, bytes, static_cast<size_t>(n));
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        }
    }
}

}  // namespace boardsim
