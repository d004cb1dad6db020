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

std::atomic<int> gThreads{std::thread::hardware_concurrency() >= 2 ? 2 : 1};

// The helper threads, started on first use and joined when the library unloads. A part is handed over
// under the mutex; the helpers wait for work without a timeout (they hold no device state).
class Helpers {
  public:
    ~Helpers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // Null when another caller has the helpers.
    std::unique_lock<std::mutex> TryClaim() { return std::unique_lock<std::mutex>(claim_, std::try_to_lock); }

    void Run(int parts, int64_t count, const std::function<void(int64_t, int64_t)>& work) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            while (static_cast<int>(threads_.size()) < parts - 1) {
                const int index = static_cast<int>(threads_.size());
                threads_.emplace_back([this, index] { Loop(index); });
            }
            work_ = &work;
            count_ = count;
            parts_ = parts;
            pending_ = parts - 1;
            ++generation_;
        }
        wake_.notify_all();
        work(0, PartEnd(0, parts, count));
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        work_ = nullptr;
    }

  private:
    static int64_t PartEnd(int part, int parts, int64_t count) { return count * (part + 1) / parts; }

    void Loop(int index) {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            const int part = index + 1;
            if (part >= parts_) continue;
            const std::function<void(int64_t, int64_t)>* work = work_;
            const int64_t begin = PartEnd(part - 1, parts_, count_);
            const int64_t end = PartEnd(part, parts_, count_);
            lock.unlock();
            (*work)(begin, end);
            lock.lock();
            if (--pending_ == 0) done_.notify_one();
        }
    }

    std::mutex claim_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    const std::function<void(int64_t, int64_t)>* work_ = nullptr;
    int64_t count_ = 0;
    int parts_ = 0;
    int pending_ = 0;
    uint64_t generation_ = 0;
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
    const int64_t byGrain = count / std::max<int64_t>(grain, 1);
    const int parts = static_cast<int>(std::clamp<int64_t>(byGrain, 1, ConversionThreads()));
    if (parts > 1) {
        Helpers& helpers = TheHelpers();
        if (auto claim = helpers.TryClaim()) {
            helpers.Run(parts, count, work);
            return;
        }
    }
    work(0, count);
}

}  // namespace nexlio
