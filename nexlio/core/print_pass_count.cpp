/*
 * Overwrites the four counter bytes of an existing job record, gated by a process-wide atomic flag
 * read once per save, so a save already past that check still writes after ownership ends.
 */
#include "nexlio/core/print_pass_count.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/data_folder.h"

namespace nexlio {

namespace {
std::atomic<bool> recordOwned{false};
}  // namespace

void SetJobRecordOwned(bool owned) {
    recordOwned.store(owned);
}
bool JobRecordOwned() {
    return recordOwned.load();
}

PassCountResult SavePrintPassCount(int32_t count) {
    if (!recordOwned.load()) return PassCountResult::NotOwned;
    const std::string path = platform::DataFile(kJobRecordFileName);
    // O_NONBLOCK: a fifo put in the record's place must not hold the worker.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? PassCountResult::NoRecord : PassCountResult::WriteFailed;
    struct stat info {};
    PassCountResult result = PassCountResult::Written;
    // Checked on the open descriptor, so the file tested is the one written even if the path is
    // replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < kJobRecordBytes) {
        result = PassCountResult::BadRecord;
    } else {
        // Shifts fix the byte order on any host: 258 becomes 02 01 00 00.
        const auto word = static_cast<uint32_t>(count);
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
            static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
        // Bytes 264 to 267 lie within the 352 required above; a partial write counts as failed.
        if (::pwrite(fd, bytes, sizeof bytes, kJobRecordPassCounterOffset) !=
            static_cast<ssize_t>(sizeof bytes))
            result = PassCountResult::WriteFailed;
    }
    ::close(fd);
    return result;
}

}  // namespace nexlio
