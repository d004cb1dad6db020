/*
 * Loads a mask file in one pass over a single descriptor: header first, then the rows straight
 * after it. The header's sizes are checked against the limits and the real file size before the
 * buffer is allocated, and any failure returns nothing, never a partial mask.
 */
#include "nexlio/passdata/mask_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace nexlio {

namespace {

// Owns the descriptor and closes it on every return path; a copy would close it twice.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Loops because read may deliver fewer bytes than asked. An interrupted call is retried; end of
// file before `size` bytes is a failure.
bool ReadFully(int fd, uint8_t* out, size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, out, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

int32_t LittleEndian32(const uint8_t* p) {
    // Assembled unsigned, so a top byte of 128 or more gives a negative value, which the caller's
    // range check rejects.
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

}  // namespace

std::optional<MaskFile> ReadMaskFile(const std::string& path, const MaskFileLimits& limits) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    uint8_t raw[MaskFileHeader::kSize];
    if (!ReadFully(file.get(), raw, sizeof raw)) return std::nullopt;
    MaskFile mask;
    mask.header.rowBytes = LittleEndian32(raw + MaskFileHeader::kRowBytesOffset);
    mask.header.rowCount = LittleEndian32(raw + MaskFileHeader::kRowCountOffset);
    if (mask.header.rowBytes < 1 || mask.header.rowBytes > limits.maxRowBytes || mask.header.rowCount < 1 ||
        mask.header.rowCount > limits.maxRows) {
        return std::nullopt;
    }
    const int64_t bytes = int64_t{mask.header.rowBytes} * mask.header.rowCount;
    // 10 rows of 100 bytes need at least 48 + 1000 = 1048 bytes.
    if (MaskFileHeader::kSize + bytes > static_cast<int64_t>(info.st_size)) return std::nullopt;
    try {
        mask.rows.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (!ReadFully(file.get(), mask.rows.data(), mask.rows.size())) return std::nullopt;
    return mask;
}

}  // namespace nexlio
