// The conversion of a pass allocates nothing: every operator new of this test program is counted while a
// pass is streamed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "nexlio/passdata/trans_column.h"
#include "pack_test_support.h"
#include "support/temp_dir.h"
#include "trans_test_support.h"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

namespace {

TEST(TransDataAllocation, StreamingAPassAllocatesNothing) {
    testing_support::ScopedDataHome home;
    nexlio::ScopedPackSettings settings(nexlio::PackSettings{});
    for (int type : {22, 23, 24, 25, 26}) {
        trans_test::StreamConfig c;
        c.type = type;
        c.mask = type == 22 ? 3 : type == 24 ? 15 : 1;
        c.colorBits = type == 26 ? 2 : 1;
        c.densityOff = type == 22 ? 0 : 1;
        long setUp = g_allocations.load();
        auto t = trans_test::MakeStream(c);
        EXPECT_GT(g_allocations.load() - setUp, 0) << "the count works";
        const int hcb = nexlio::TransferHeadColumnBytes(type, c.colorBits);
        pack_test::TestPlanes p(static_cast<size_t>(hcb) * nexlio::CountOpenHeadGroups(c.mask) * 64);
        p.Randomise(1, 4);
        std::vector<uint8_t> buffer(5000);
        t->BeginTransferPass(1, 3, 64, 2, 0);
        long before = g_allocations.load();
        int state = 6;
        for (int guard = 0; state < 9 && guard < 1000; ++guard) {
            int position = 0;
            while (state < 9) {
                int r = state == 6   ? t->FillLeadingBlank(buffer.data(), 5000, 3, &position)
                        : state == 7 ? t->FillDataColumns(buffer.data(), 5000, &p.table, 64, &position, 0)
                                     : t->FillTrailingBlank(buffer.data(), 5000, 2, &position);
                if (r == 0) break;
                ++state;
            }
        }
        EXPECT_EQ(state, 9) << type;
        EXPECT_EQ(g_allocations.load() - before, 0) << type;
    }
}

}  // namespace
