/*
 * Checks how RunColumnParts splits a column range among threads: each index is visited once, parts
 * keep to the grain, and two callers can run at the same time. The callbacks may run on several
 * threads at once, so they record into atomics or under a mutex, and the assertions read the
 * results after the call has returned. The thread count is process-wide, so the fixture saves it
 * before a test body runs and restores it in TearDown.
 */
#include "nexlio/passdata/column_workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace nexlio {
namespace {

class ColumnWorkersTest : public ::testing::Test {
  protected:
    void TearDown() override { SetConversionThreads(saved_); }
    int saved_ = ConversionThreads();
};

TEST_F(ColumnWorkersTest, EveryColumnRunsOnceWhateverTheSplit) {
    struct Case {
        int threads;
        int64_t count;
        int64_t grain;
    };
    // Among the cases, 7 columns at grain 4 hold just one full grain, 1001 at grain 10 leave a
    // remainder of 1, and 0 columns must simply return.
    for (const Case& c : {Case{1, 1000, 1}, Case{2, 1000, 1}, Case{2, 1, 1}, Case{2, 7, 4}, Case{3, 1001, 10},
                          Case{8, 100, 1}, Case{2, 0, 1}}) {
        SetConversionThreads(c.threads);
        for (int round = 0; round < 20; ++round) {
            std::vector<std::atomic<int>> hits(static_cast<size_t>(c.count));
            RunColumnParts(c.count, c.grain, [&](int64_t begin, int64_t end) {
                for (int64_t i = begin; i < end; ++i) hits[static_cast<size_t>(i)].fetch_add(1);
            });
            for (int64_t i = 0; i < c.count; ++i) {
                ASSERT_EQ(hits[static_cast<size_t>(i)].load(), 1)
                    << "threads " << c.threads << " count " << c.count << " column " << i;
            }
        }
    }
}

TEST_F(ColumnWorkersTest, PartsAreNoSmallerThanTheGrainAndTheThreadsAreBounded) {
    SetConversionThreads(100);
    EXPECT_EQ(ConversionThreads(), 8);
    SetConversionThreads(0);
    EXPECT_EQ(ConversionThreads(), 1);
    SetConversionThreads(2);
    // The counter runs on over both calls: 150 columns at grain 100 stay one part, then 200 add
    // two, giving 3.
    std::atomic<int> parts{0};
    RunColumnParts(150, 100, [&](int64_t, int64_t) { parts.fetch_add(1); });
    EXPECT_EQ(parts.load(), 1);
    RunColumnParts(200, 100, [&](int64_t, int64_t) { parts.fetch_add(1); });
    EXPECT_EQ(parts.load(), 3);
}

TEST_F(ColumnWorkersTest, ChunksAreTheGrainAndTheLastTakesTheRemainder) {
    SetConversionThreads(2);
    for (int round = 0; round < 50; ++round) {
        std::mutex mutex;
        std::vector<std::pair<int64_t, int64_t>> parts;
        RunColumnParts(250, 60, [&](int64_t begin, int64_t end) {
            std::lock_guard<std::mutex> lock(mutex);
            parts.emplace_back(begin, end);
        });
        // Parts may finish in any order, so they are sorted by begin before the comparison. The
        // remainder of 10 joins the last part, 180 to 250, instead of forming a short fifth one.
        std::sort(parts.begin(), parts.end());
        const std::vector<std::pair<int64_t, int64_t>> want = {{0, 60}, {60, 120}, {120, 180}, {180, 250}};
        ASSERT_EQ(parts, want);
    }
}

TEST_F(ColumnWorkersTest, TwoCallersAtOnceBothFinishTheirRanges) {
    SetConversionThreads(2);
    std::atomic<int64_t> sums[2] = {0, 0};
    std::vector<std::thread> callers;
    for (int k = 0; k < 2; ++k) {
        // `k` is captured by value because the loop changes it while the thread may still be
        // starting.
        callers.emplace_back([&, k] {
            for (int round = 0; round < 200; ++round) {
                RunColumnParts(64, 1, [&](int64_t begin, int64_t end) {
                    for (int64_t i = begin; i < end; ++i) sums[k].fetch_add(i);
                });
            }
        });
    }
    for (std::thread& t : callers) t.join();
    // One round adds 0 to 63, which is 2016, so 200 rounds give 403200; a lost or repeated column
    // would change the sum.
    EXPECT_EQ(sums[0].load(), 200 * 63 * 64 / 2);
    EXPECT_EQ(sums[1].load(), 200 * 63 * 64 / 2);
}

}  // namespace
}  // namespace nexlio
