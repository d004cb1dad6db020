// Files opened without sharing: one holder at a time across threads and processes (an flock on the
// file itself). An open tells a missing file from one that another holder has, and the retrying open
// pauses between tries and gives up after a bound. Files that must survive a writer's death are replaced
// by rename under a separate lock file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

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
// The whole of a file, opened without a lock of its own (the caller holds the lock that guards it).
OpenStatus ReadWholeFile(const std::string& path, std::string* out);

// Opens and locks the lock file that guards a group of files which are replaced by rename (their own
// identity changes at each replacement, so a lock on them would guard nothing). The lock file is created
// when missing; Missing means it neither exists nor can be made (an absent or read-only folder).
ExclusiveFile LockFile(const std::string& path, OpenStatus* status, RetryPolicy policy = RetryPolicy());

// A new version of a file: written beside it ("<path>.new") and flushed to disk, then put in its place by
// one rename and the rename flushed, so that whatever instant the writer dies, the file holds its old
// content or its new one, whole. The caller holds a lock that covers the file and its ".new" file.
class FileReplacement {
  public:
    explicit FileReplacement(std::string path) : path_(std::move(path)) {}
    // Removes the new file unless it was committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the new file (keeping the target's permissions), writes `data` and flushes it.
    bool Write(std::string_view data);
    // Renames the written file over the target and flushes the folder.
    bool Commit();

    static std::string NewFilePath(const std::string& path) { return path + ".new"; }
    // Removes a new file that a writer killed before its rename left behind.
    static void RemoveLeftover(const std::string& path);

  private:
    std::string path_;
    bool written_ = false;
    bool committed_ = false;
};

// One FileReplacement, written and committed.
bool WriteFileReplacing(const std::string& path, std::string_view data);

// The steps of a lock and a replacement, reported to a hook that tests install to stop a writer between
// any two of them.
enum class FileStep {
    Locked,        // a lock file was taken
    Created,       // the new file exists, empty
    Wrote,         // one write to the new file returned
    Synced,        // the new file's data is on disk
    Renamed,       // the new file has the target's name
    FolderSynced,  // the rename is on disk
};
using FileStepHook = void (*)(FileStep step, const std::string& path);
// Installs `hook` (nullptr: none) and returns the one installed before.
FileStepHook SetFileStepHook(FileStepHook hook);

}  // namespace platform
