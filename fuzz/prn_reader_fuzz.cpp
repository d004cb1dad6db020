// Feeds arbitrary files to the print-file reader. The first byte picks the chunk size and whether the
// data follows a stream's 0x11 leader (random data seldom begins with 16384 of them).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/nexlio/core/prn_reader_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const size_t kChunks[] = {1, 3, 64, 4096, nexlio::kPrnChunkBytes, nexlio::kPrnChunkBytes};
    const uint8_t mode = data[0];
    std::string bytes;
    if (mode & 0x80) bytes.assign(nexlio::kPrnChunkBytes, '\x11');
    bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);

    // An in-memory file, opened by path like any print file.
    static const int fd = memfd_create("prn", 0);
    if (fd < 0) abort();
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        abort();
    }
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    prn_test::ExerciseResult result =
        prn_test::ExercisePrnReader(path, bytes, kChunks[(mode & 0x7F) % 6], 2000);
    if (!result.bounded) abort();
    return 0;
}
