// How much of a range of memory takes memory of the machine: the pages that are mapped and resident.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace testing_support {

// Resident pages among those that [data, data + bytes) touches; a page no longer mapped counts as none.
inline size_t ResidentPages(const void* data, size_t bytes) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(data) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes + page - 1) / page * page;
    size_t resident = 0;
    for (uintptr_t at = begin; at < end; at += page) {
        unsigned char state = 0;
        if (mincore(reinterpret_cast<void*>(at), page, &state) == 0 && (state & 1) != 0) ++resident;
    }
    return resident;
}

}  // namespace testing_support
