#include "platform/exclusive_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"

namespace platform {

ExclusiveFile::~ExclusiveFile() {
    Close();
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
    if (this != &other) {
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
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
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
        if (clock.NowMs() - start >= policy.limitMs) return file;
        clock.SleepMs(policy.pauseMs);
    }
}

int64_t ExclusiveFile::Size() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool ExclusiveFile::ReadAll(std::string* out) const {
    out->clear();
    if (fd_ < 0) return false;
    int64_t size = Size();
    if (size < 0) return false;
    out->reserve(static_cast<size_t>(size));
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out->append(buffer, static_cast<size_t>(n));
        offset += n;
    }
}

bool ExclusiveFile::Replace(std::string_view data) {
    if (fd_ < 0) return false;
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

}  // namespace platform

namespace platform {

bool WriteFileReplacing(const std::string& path, std::string_view data) {
    std::string temporary = path + ".new";
    int fd = ::open(temporary.c_str(), O_CLOEXEC | O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace platform
