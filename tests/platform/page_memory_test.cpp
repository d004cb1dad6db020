// Buffers of whole pages that go back to the system: zero-filled, aligned, fenced by inaccessible pages,
// unmapped when released, and emptied of their pages by a discard while they stay usable.
#include "platform/page_memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/resident_pages.h"

#if defined(__SANITIZE_ADDRESS__)
#define TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_ASAN 1
#endif
#endif

namespace {

using testing_support::ResidentPages;

TEST(PageMemoryTest, ABufferIsZeroedAlignedAndWritableToItsLastByte) {
    for (size_t bytes : {size_t{1}, size_t{100}, size_t{4096}, size_t{4097}, size_t{3} << 20}) {
        platform::PageBuffer buffer = platform::AllocatePages(bytes);
        ASSERT_NE(buffer, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.get()) % alignof(std::max_align_t), 0u) << bytes;
        for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(buffer[i], 0) << bytes << " at " << i;
        std::memset(buffer.get(), 0xA5, bytes);
        EXPECT_EQ(buffer[bytes - 1], 0xA5) << bytes;
    }
}

TEST(PageMemoryTest, AReleasedBufferHoldsNoPage) {
    constexpr size_t kBytes = size_t{4} << 20;
    platform::PageBuffer buffer = platform::AllocatePages(kBytes);
    ASSERT_NE(buffer, nullptr);
    const uint8_t* data = buffer.get();
    EXPECT_EQ(ResidentPages(data, kBytes), 0u);  // untouched pages take no memory
    std::memset(buffer.get(), 1, kBytes);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(ResidentPages(data, kBytes), (kBytes + page - 1) / page);
    buffer.reset();
    EXPECT_EQ(ResidentPages(data, kBytes), 0u);
}

TEST(PageMemoryTest, DiscardedPagesReadAsZerosAndTakeMemoryAgainOnlyWhenWritten) {
    constexpr size_t kBytes = size_t{1} << 20;
    platform::PageBuffer buffer = platform::AllocatePages(kBytes);
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer.get(), 0x5A, kBytes);
    platform::DiscardPages(buffer.get(), kBytes);
    EXPECT_EQ(ResidentPages(buffer.get(), kBytes), 0u);  // a whole number of pages: all of them went
    buffer[kBytes / 2] = 7;
    EXPECT_EQ(ResidentPages(buffer.get(), kBytes), 1u);
    // (Reading maps the system's one zero page, which mincore counts as resident: read last.)
    for (size_t i = 0; i < kBytes; ++i) ASSERT_EQ(buffer[i], i == kBytes / 2 ? 7 : 0) << i;
}

TEST(PageMemoryTest, AnAccessPastTheEndFaults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto page = static_cast<ptrdiff_t>(sysconf(_SC_PAGESIZE));
    constexpr ptrdiff_t kAlign = alignof(std::max_align_t);
    constexpr ptrdiff_t kBytes = 1000;
    platform::PageBuffer buffer = platform::AllocatePages(kBytes);
    ASSERT_NE(buffer, nullptr);
    volatile uint8_t* data = buffer.get();
    // The buffer's pages: its end rounded up to the alignment meets the page after, its start lies as
    // far into its one page as the rest of that page is long.
    const ptrdiff_t end = (kBytes + kAlign - 1) / kAlign * kAlign;
    EXPECT_DEATH(data[end] = 1, "");
    EXPECT_DEATH(data[end - page - 1] = 1, "");
#ifdef TEST_ASAN
    // The address sanitizer reports the slack between the buffer and the pages around it as well.
    EXPECT_DEATH(data[kBytes] = 1, "");
    EXPECT_DEATH(data[-1] = 1, "");
#else
    data[end - 1] = 1;
    data[end - page] = 1;
#endif
}

TEST(PageMemoryTest, ASizeTheSystemCannotGiveIsRefused) {
    EXPECT_EQ(platform::AllocatePages(SIZE_MAX / 2), nullptr);
}

}  // namespace
