#include "nexlio/passdata/column_workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace nexlio {
namespace {

constexpr int kMaxThreads = 8;
// Polls of a shared word before a thread blocks: a pass hands over one buffer after another, and a
// helper that sleeps between them costs a wake-up (tens of microseconds on a busy machine) per buffer.
constexpr int kSpinPolls = 4096;

std::atomic<int> gThreads{std::thread::hardware_concurrency() >= 2 ? 2 : 1};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// The helper threads, started on first use and joined when the library unloads. A range is cut into
// chunks that every thread, the caller's included, claims one at a time, so a helper that wakes late
// only takes fewer chunks: the caller never waits for a wake-up, only for chunks already running. The
// helpers wait for work without a timeout (they hold no device state).
class Helpers {
  public:
    ~Helpers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            ticket_.fetch_add(uint64_t{1} << 32);  // ends the helpers' polls
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // Null when another caller has the helpers.
    std::unique_lock<std::mutex> TryClaim() { return std::unique_lock<std::mutex>(claim_, std::try_to_lock); }

    void Run(int helpers, int64_t count, int64_t chunk, const std::function<void(int64_t, int64_t)>& work) {
        Range range;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            while (static_cast<int>(threads_.size()) < helpers) {
                const int index = static_cast<int>(threads_.size());
                threads_.emplace_back([this, index] { Loop(index); });
            }
            range.work = &work;
            range.count = count;
            range.chunk = chunk;
            range.chunks = static_cast<uint32_t>(std::max<int64_t>(count / chunk, 1));
            range.helpers = helpers;
            range.generation = generation_ + 1;
            range_ = range;
            completed_.store(0, std::memory_order_relaxed);
            generation_ = range.generation;
            ticket_.store(uint64_t{generation_} << 32, std::memory_order_release);
        }
        wake_.notify_all();
        Drain(range);
        // Only chunks that a helper has claimed remain; each is running.
        for (int poll = 0; poll < kSpinPolls; ++poll) {
            if (completed_.load(std::memory_order_acquire) == range.chunks) return;
            CpuRelax();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return completed_.load(std::memory_order_acquire) == range.chunks; });
    }

  private:
    struct Range {
        const std::function<void(int64_t, int64_t)>* work = nullptr;
        int64_t count = 0;
        int64_t chunk = 1;
        uint32_t chunks = 0;
        uint32_t generation = 0;
        int helpers = 0;  // helpers that take part (the first ones)
    };

    // Claims and runs chunks of `range` until none is left or the range is over.
    void Drain(const Range& range) {
        const uint64_t tag = uint64_t{range.generation} << 32;
        uint64_t ticket = ticket_.load(std::memory_order_acquire);
        for (;;) {
            // A claim succeeds only while the range is current: the caller cannot have returned.
            if ((ticket & ~uint64_t{0xFFFFFFFF}) != tag) return;
            const uint32_t index = static_cast<uint32_t>(ticket);
            if (index >= range.chunks) return;
            if (!ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel)) continue;
            const int64_t begin = int64_t{index} * range.chunk;
            const int64_t end = index + 1 == range.chunks ? range.count : begin + range.chunk;
            (*range.work)(begin, end);
            if (completed_.fetch_add(1, std::memory_order_acq_rel) + 1 == range.chunks) {
                // Under the mutex, so that a caller about to block cannot miss it.
                { std::lock_guard<std::mutex> lock(mutex_); }
                done_.notify_one();
            }
            ticket = ticket_.load(std::memory_order_acquire);
        }
    }

    void Loop(int index) {
        uint32_t seen = 0;
        for (;;) {
            for (int poll = 0; poll < kSpinPolls; ++poll) {
                if (static_cast<uint32_t>(ticket_.load(std::memory_order_acquire) >> 32) != seen) break;
                CpuRelax();
            }
            Range range;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_) return;
                range = range_;
                seen = generation_;
            }
            if (index < range.helpers) Drain(range);
        }
    }

    std::mutex claim_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    Range range_;                         // the current range (under mutex_)
    uint32_t generation_ = 0;             // of the current range (under mutex_)
    std::atomic<uint64_t> ticket_{0};     // generation << 32 | next chunk to claim
    std::atomic<uint32_t> completed_{0};  // chunks of the current range done
    bool stop_ = false;
};

Helpers& TheHelpers() {
    static Helpers helpers;
    return helpers;
}

}  // namespace

void SetConversionThreads(int threads) {
    gThreads.store(std::clamp(threads, 1, kMaxThreads));
}

int ConversionThreads() {
    return gThreads.load();
}

void RunColumnParts(int64_t count, int64_t grain, const std::function<void(int64_t, int64_t)>& work) {
    if (count <= 0) return;
    grain = std::max<int64_t>({grain, 1, (count >> 30) + 1});  // chunk indices stay within 32 bits
    const int64_t chunks = count / grain;
    const int helpers = static_cast<int>(std::clamp<int64_t>(chunks, 1, ConversionThreads())) - 1;
    if (helpers > 0) {
        Helpers& helpers_ = TheHelpers();
        if (auto claim = helpers_.TryClaim()) {
            helpers_.Run(helpers, count, grain, work);
            return;
        }
    }
    work(0, count);
}

}  // namespace nexlio
