// Files opened without sharing: one holder at a time across threads and processes (an flock on the
// file itself). An open tells a missing file from one that another holder has, and the retrying open
// pauses between tries and gives up after a bound.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class OpenStatus { Opened, Missing, Busy, Failed };

enum class OpenMode {
    Read,    // an existing file, read only
    Write,   // read and write, created when missing; never truncated by the open itself
    Update,  // read and write, an existing file only
};

struct RetryPolicy {
    int64_t pauseMs = 10;    // clock time between tries
    int64_t limitMs = 5000;  // clock time after which a busy file counts as one that cannot be opened
};

class ExclusiveFile {
  public:
    ExclusiveFile() = default;
    ~ExclusiveFile();
    ExclusiveFile(ExclusiveFile&& other) noexcept;
    ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // One attempt.
    static ExclusiveFile TryOpen(const std::string& path, OpenMode mode, OpenStatus* status = nullptr);
    // Tries again while another holder has the file, within the policy's bound.
    static ExclusiveFile Open(const std::string& path, OpenMode mode, OpenStatus* status = nullptr,
                              RetryPolicy policy = RetryPolicy());

    bool IsOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Size in bytes, -1 on error.
    int64_t Size() const;
    // The whole file from its start.
    bool ReadAll(std::string* out) const;
    // Truncates the file and writes `data` from its start; false when any write falls short.
    bool Replace(std::string_view data);
    void Close();

  private:
    explicit ExclusiveFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

bool FileExists(const std::string& path);
// Size in bytes, -1 when the file cannot be examined.
int64_t FileSize(const std::string& path);

}  // namespace platform

namespace platform {

// Writes `data` to a new file beside `path` and renames it over `path`, so that a failed write leaves the
// old file whole. Only for files that every holder locks under another, held file.
bool WriteFileReplacing(const std::string& path, std::string_view data);

}  // namespace platform
