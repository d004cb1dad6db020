/*
 * Loads a mask file in one pass: open it, make sure it is a regular file, read the fixed header,
 * test its two sizes against the file length and the caller's limit, and only then allocate and
 * read the rows. The result is built in a local object and moved out at the end, so each early
 * return leaves the caller's object empty.
 */
#include "nexlio/passdata/trans_mask_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

namespace nexlio {
namespace {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Reads exactly `size` bytes at `offset`; false on an error or an early end.
bool ReadAt(int fd, uint8_t* data, size_t size, off_t offset) {
    while (size > 0) {
        ssize_t n = ::pread(fd, data, size, offset);
        // A signal before the first byte is no failure, so the same read is repeated. A count of 0
        // is the end of the file, which is a failure here because bytes are still wanted.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// Puts the bytes together lowest first, whatever the byte order of the host: 00 02 00 00 gives
// 512. A top byte of 0x80 or more gives a negative number, which the caller refuses as a size.
int32_t Int32At(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

MaskFileResult ReadMaskFileRows(const std::string& path, size_t maxRowBytes, MaskFileRows* out) {
    *out = MaskFileRows{};
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno == ENOENT ? MaskFileResult::Missing : MaskFileResult::Unreadable;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return MaskFileResult::Unreadable;
    const int64_t fileBytes = info.st_size;
    if (fileBytes < kMaskFileHeaderBytes) return MaskFileResult::BadHeader;
    uint8_t header[kMaskFileHeaderBytes];
    if (!ReadAt(fd.get(), header, sizeof header, 0)) return MaskFileResult::Unreadable;
    const int64_t rowBytes = Int32At(header + 12);
    const int64_t rowCount = Int32At(header + 16);
    if (rowBytes <= 0 || rowCount <= 0) return MaskFileResult::BadHeader;
    const int64_t total = rowBytes * rowCount;  // both below 2^31: no overflow in 64 bits
    // The right side cannot be negative after the length check above. With 100 bytes per row and
    // 10 rows, a file of 1047 bytes is refused and one of 1048 passes.
    if (total > fileBytes - kMaskFileHeaderBytes) return MaskFileResult::BadHeader;
    if (static_cast<uint64_t>(total) > maxRowBytes) return MaskFileResult::TooLarge;
    MaskFileRows rows;
    try {
        rows.rows.resize(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
        return MaskFileResult::TooLarge;
    }
    if (!ReadAt(fd.get(), rows.rows.data(), rows.rows.size(), kMaskFileHeaderBytes)) {
        return MaskFileResult::Unreadable;  // the file shrank under us
    }
    rows.rowBytes = static_cast<int>(rowBytes);
    rows.rowCount = static_cast<int>(rowCount);
    *out = std::move(rows);
    return MaskFileResult::Read;
}

}  // namespace nexlio
