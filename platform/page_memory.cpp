#include "platform/page_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define PAGE_MEMORY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAGE_MEMORY_ASAN 1
#endif
#endif
#ifdef PAGE_MEMORY_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace platform {

namespace {

// The address sanitizer does not watch mapped memory: the bytes of the mapping outside the buffer are
// marked for it, so that it reports an access before the buffer's start or just past its end as it
// would for the C allocator's buffers. The marks go before the pages do, or later mappings there would
// inherit them.
void MarkOutside([[maybe_unused]] uint8_t* mapping, [[maybe_unused]] size_t mapped,
                 [[maybe_unused]] size_t offset, [[maybe_unused]] size_t bytes) {
#ifdef PAGE_MEMORY_ASAN
    ASAN_POISON_MEMORY_REGION(mapping, offset);
    ASAN_POISON_MEMORY_REGION(mapping + offset + bytes, mapped - offset - bytes);
#endif
}

void UnmarkAll([[maybe_unused]] uint8_t* mapping, [[maybe_unused]] size_t mapped) {
#ifdef PAGE_MEMORY_ASAN
    ASAN_UNPOISON_MEMORY_REGION(mapping, mapped);
#endif
}

// As the C allocator aligns.
constexpr size_t kAlignment = alignof(std::max_align_t);

size_t PageBytes() {
    static const size_t page = [] {
        const long bytes = sysconf(_SC_PAGESIZE);
        return bytes > 0 ? static_cast<size_t>(bytes) : size_t{4096};
    }();
    return page;
}

}  // namespace

void PageRelease::operator()(uint8_t* data) const noexcept {
    if (!data) return;
    UnmarkAll(data - offset, mapped);
    munmap(data - offset, mapped);
}

PageBuffer AllocatePages(size_t bytes) {
    const size_t page = PageBytes();
    if (bytes == 0) bytes = 1;
    if (bytes > SIZE_MAX - 2 * page - kAlignment) return nullptr;
    const size_t aligned = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    const size_t inner = (aligned + page - 1) / page * page;
    const size_t mapped = inner + 2 * page;
    // Reserved inaccessible, then the inner pages opened: the guard pages never take memory.
    void* base = mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    auto* start = static_cast<uint8_t*>(base);
    if (mprotect(start + page, inner, PROT_READ | PROT_WRITE) != 0) {
        munmap(base, mapped);
        return nullptr;
    }
    const size_t offset = page + inner - aligned;
    MarkOutside(start, mapped, offset, bytes);
    return PageBuffer(start + offset, PageRelease{mapped, offset});
}

void DiscardPages(void* data, size_t bytes) {
    const size_t page = PageBytes();
    const auto begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (begin + page - 1) / page * page;
    const uintptr_t end = (begin + bytes) / page * page;
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

}  // namespace platform
