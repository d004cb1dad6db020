/*
 * Offers two ways to share files between processes. ExclusiveFile ties an flock to a descriptor:
 * TryOpen opens and locks once, Open repeats that while the file is busy, and closing gives the
 * lock up. FileReplacement writes a new file beside the target and renames it over the target,
 * under a lock that the caller takes beforehand, for instance with LockFile. The order there is
 * lock, Write, Commit; without a Commit the destructor removes the new file. An optional hook
 * hears of the steps.
 */
#include "platform/exclusive_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform/clock.h"

namespace platform {

ExclusiveFile::~ExclusiveFile() {
    Close();
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept : fd_(other.fd_) {
    // Leaves the source closed, so that its destructor does not close a descriptor that now
    // belongs to this object.
    other.fd_ = -1;
}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
    if (this != &other) {
        // Gives up the lock held so far; without this its descriptor would leak and the old file
        // would stay locked.
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void ExclusiveFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);  // releases the lock
        fd_ = -1;
    }
}

ExclusiveFile ExclusiveFile::TryOpen(const std::string& path, OpenMode mode, OpenStatus* status) {
    OpenStatus dummy;
    if (!status) status = &dummy;
    int flags = O_CLOEXEC;
    switch (mode) {
        case OpenMode::Read:
            flags |= O_RDONLY;
            break;
        case OpenMode::Write:
            // No O_TRUNC: at this point another holder may still have the file, and its content
            // must stay until the lock is ours.
            flags |= O_RDWR | O_CREAT;
            break;
        case OpenMode::Update:
            flags |= O_RDWR;
            break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *status = errno == ENOENT ? OpenStatus::Missing : OpenStatus::Failed;
        return ExclusiveFile();
    }
    int rc;
    do {
        // LOCK_NB reports a held lock at once instead of blocking, which leaves the waiting to
        // Open and its policy. The lock belongs to this one open of the file, so a second open in
        // the same process is refused too.
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    // The status is taken from errno before the close, which may change it.
    if (rc != 0) {
        *status = errno == EWOULDBLOCK ? OpenStatus::Busy : OpenStatus::Failed;
        ::close(fd);
        return ExclusiveFile();
    }
    *status = OpenStatus::Opened;
    return ExclusiveFile(fd);
}

ExclusiveFile ExclusiveFile::Open(const std::string& path, OpenMode mode, OpenStatus* status,
                                  RetryPolicy policy) {
    OpenStatus dummy;
    if (!status) status = &dummy;
    Clock& clock = GetClock();
    const int64_t start = clock.NowMs();
    for (;;) {
        ExclusiveFile file = TryOpen(path, mode, status);
        if (*status != OpenStatus::Busy) return file;
        // Tested after a try, so a limit of 0 still gives one attempt. When time runs out the
        // returned file is closed and the status stays Busy.
        if (clock.NowMs() - start >= policy.limitMs) return file;
        clock.SleepMs(policy.pauseMs);
    }
}

int64_t ExclusiveFile::Size() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

namespace {

// Reads until the end of the file, however its size changed since it was measured.
bool ReadFd(int fd, std::string* out) {
    out->clear();
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    // The size only saves reallocations; the loop below decides where the file ends.
    out->reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        // Reading at explicit offsets leaves the descriptor's own position alone, so a repeated
        // ReadAll starts at the beginning again.
        ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out->append(buffer, static_cast<size_t>(n));
        offset += n;
    }
}

}  // namespace

bool ExclusiveFile::ReadAll(std::string* out) const {
    return ReadFd(fd_, out);
}

bool ExclusiveFile::Replace(std::string_view data) {
    if (fd_ < 0) return false;
    // The old content is gone from here on, so a false result can leave the file empty or partly
    // written.
    if (::ftruncate(fd_, 0) != 0) return false;
    off_t offset = 0;
    while (static_cast<size_t>(offset) < data.size()) {
        ssize_t n = ::pwrite(fd_, data.data() + offset, data.size() - static_cast<size_t>(offset), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        offset += n;
    }
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

int64_t FileSize(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

OpenStatus ReadWholeFile(const std::string& path, std::string* out) {
    out->clear();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ENOENT ? OpenStatus::Missing : OpenStatus::Failed;
    bool ok = ReadFd(fd, out);
    ::close(fd);
    // Drops a partial read, so the text is empty unless the status is Opened.
    if (!ok) out->clear();
    return ok ? OpenStatus::Opened : OpenStatus::Failed;
}

namespace {

std::atomic<FileStepHook> stepHook{nullptr};

void Report(FileStep step, const std::string& path) {
    // Loaded once into a local: the hook tested is the hook called, even if another thread clears
    // it in between.
    if (FileStepHook hook = stepHook.load()) hook(step, path);
}

// The folder whose entry a rename changes: "a/b" gives "a", "/b" gives "/", and a bare "b" gives
// ".".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view data, const std::string& path) {
    size_t done = 0;
    // One write may take only part of the data, so the loop goes on from where it ended. Empty
    // data makes no write and succeeds.
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
        Report(FileStep::Wrote, path);
    }
    return true;
}

}  // namespace

FileStepHook SetFileStepHook(FileStepHook hook) {
    return stepHook.exchange(hook);
}

ExclusiveFile LockFile(const std::string& path, OpenStatus* status, RetryPolicy policy) {
    OpenStatus dummy;
    if (!status) status = &dummy;
    ExclusiveFile lock = ExclusiveFile::Open(path, OpenMode::Write, status, policy);
    // A folder we may not write: an existing lock file still locks when opened for reading.
    if (*status == OpenStatus::Failed) lock = ExclusiveFile::Open(path, OpenMode::Read, status, policy);
    // Either of the two opens may have taken the lock; it lasts as long as the returned object.
    if (lock.IsOpen()) Report(FileStep::Locked, path);
    return lock;
}

FileReplacement::~FileReplacement() {
    // After a failed Write the flag is false, as Write has already removed its file.
    if (written_ && !committed_) RemoveLeftover(path_);
}

void FileReplacement::RemoveLeftover(const std::string& path) {
    ::unlink(NewFilePath(path).c_str());
}

bool FileReplacement::Write(std::string_view data) {
    const std::string newPath = NewFilePath(path_);
    // Truncating also clears what a writer killed before its rename left in the new file.
    int fd;
    do {
        fd = ::open(newPath.c_str(), O_CLOEXEC | O_WRONLY | O_CREAT | O_TRUNC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    written_ = true;
    Report(FileStep::Created, newPath);
    struct stat st;
    // The mode given to open is narrowed by the umask and counts only for a file being created, so
    // the target's permission bits are copied explicitly. Without a target the mode from open
    // stands.
    if (::stat(path_.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    // The data must be on disk before Commit renames the file; otherwise a crash could leave the
    // target's name on incomplete content.
    bool ok = WriteAll(fd, data, newPath) && ::fsync(fd) == 0;
    if (ok) Report(FileStep::Synced, newPath);
    // A close can still report a write error, so it counts towards the result.
    if (::close(fd) != 0) ok = false;
    if (!ok) RemoveLeftover(path_);
    written_ = ok;
    return ok;
}

bool FileReplacement::Commit() {
    if (!written_ || committed_) return false;
    // When the rename fails, the file still counts as written and not committed, so the destructor
    // removes it or Commit can be called again.
    if (::rename(NewFilePath(path_).c_str(), path_.c_str()) != 0) return false;
    committed_ = true;
    Report(FileStep::Renamed, path_);
    // Best effort: some file systems cannot flush a folder, and the rename has taken place either way.
    int folder = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    Report(FileStep::FolderSynced, path_);
    return true;
}

bool WriteFileReplacing(const std::string& path, std::string_view data) {
    FileReplacement replacement(path);
    return replacement.Write(data) && replacement.Commit();
}

}  // namespace platform
