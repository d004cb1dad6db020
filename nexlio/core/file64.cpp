/*
 * Wraps a POSIX file descriptor in a movable owner. Open sets the descriptor and the path
 * together; reads, writes, seeks, length calls, locks and flushes first pass CheckOpen, which
 * raises EBADF while the descriptor is -1. Later failures go to Fail, which pairs the error number
 * with the stored path. Reads, writes and seeks share one file position, so their order matters,
 * while range locks take absolute offsets.
 */
#include "nexlio/core/file64.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace nexlio {

// The message is built before fileName is moved from, because the base class is initialised ahead
// of the members.
FileException::FileException(int osError, std::string fileName)
    : std::runtime_error(fileName + ": " + strerror(osError)),
      osError_(osError),
      fileName_(std::move(fileName)) {}

CFile64::~CFile64() {
    Close();
}

// Leaving -1 in the source keeps its destructor from closing the descriptor that now belongs here.
CFile64::CFile64(CFile64&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

CFile64& CFile64::operator=(CFile64&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

bool CFile64::Open(const std::string& path, unsigned flags, FileException* error) {
    // The old file is gone even if the new open fails; path_ changes only on success.
    Close();
    int oflags = O_CLOEXEC;
    switch (flags & 0x3) {
        case modeWrite:
            oflags |= O_WRONLY;
            break;
        case modeReadWrite:
            oflags |= O_RDWR;
            break;
        default:
            oflags |= O_RDONLY;
            break;
    }
    if (flags & modeCreate) {
        oflags |= O_CREAT;
        if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
    }
    // Not blocking while it opens: a path that names a pipe must not wait for a writer.
    int fd;
    do {
        fd = ::open(path.c_str(), oflags | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error) *error = FileException(errno, path);
        return false;
    }
    const int status = ::fcntl(fd, F_GETFL);
    // The flag was wanted for the open alone; left set, a later read from an empty pipe would fail
    // with EAGAIN instead of waiting.
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    fd_ = fd;
    path_ = path;
    return true;
}

void CFile64::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void CFile64::Fail(int error) const {
    throw FileException(error, path_);
}

void CFile64::CheckOpen() const {
    if (fd_ < 0) Fail(EBADF);
}

size_t CFile64::Read(void* buffer, size_t count) {
    CheckOpen();
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    // One read may return less than asked, as from a pipe, so the loop goes on until the count is
    // met or a read returns 0, the end of the file. An error midway throws, and the count of bytes
    // already read is lost to the caller.
    while (done < count) {
        ssize_t n = ::read(fd_, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void CFile64::Write(const void* buffer, size_t count) {
    CheckOpen();
    const auto* in = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        // Without this, a write that accepts nothing would repeat forever.
        if (n == 0) Fail(EIO);
        done += static_cast<size_t>(n);
    }
}

int64_t CFile64::Seek(int64_t offset, SeekPosition from) {
    CheckOpen();
    int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (position < 0) Fail(errno);
    return static_cast<int64_t>(position);
}

int64_t CFile64::GetPosition() const {
    CheckOpen();
    off_t position = ::lseek(fd_, 0, SEEK_CUR);
    if (position < 0) Fail(errno);
    return static_cast<int64_t>(position);
}

int64_t CFile64::GetLength() const {
    CheckOpen();
    struct stat st;
    if (::fstat(fd_, &st) != 0) Fail(errno);
    return static_cast<int64_t>(st.st_size);
}

void CFile64::SetLength(int64_t length) {
    CheckOpen();
    if (length < 0) Fail(EINVAL);
    int rc;
    do {
        rc = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) Fail(errno);
}

namespace {

// Open-file-description locks: held per open file like the byte-range locks of the platform the callers
// were written for, not per process.
int SetRangeLock(int fd, short type, int64_t position, int64_t count) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(position);
    lock.l_len = static_cast<off_t>(count);
    // Open-file-description locks require a zero l_pid; the kernel rejects the call otherwise.
    lock.l_pid = 0;
    return ::fcntl(fd, F_OFD_SETLK, &lock);
}

}  // namespace

void CFile64::LockRange(int64_t position, int64_t count) {
    CheckOpen();
    // A count of 0 would lock to the end of the file.
    if (position < 0 || count <= 0) Fail(EINVAL);
    // An exclusive lock needs a file open for writing; one open for reading only takes a shared lock,
    // which still keeps writers out.
    int mode = ::fcntl(fd_, F_GETFL);
    short type = (mode >= 0 && (mode & O_ACCMODE) != O_RDONLY) ? F_WRLCK : F_RDLCK;
    if (SetRangeLock(fd_, type, position, count) != 0) Fail(errno);
}

void CFile64::UnlockRange(int64_t position, int64_t count) {
    CheckOpen();
    if (position < 0 || count <= 0) Fail(EINVAL);
    if (SetRangeLock(fd_, F_UNLCK, position, count) != 0) Fail(errno);
}

void CFile64::Flush() {
    CheckOpen();
    // EINVAL is let through because fsync gives it for descriptors that cannot be synchronised,
    // such as pipes.
    if (::fsync(fd_) != 0 && errno != EINVAL) Fail(errno);
}

}  // namespace nexlio
