#include "columns/parallel.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vorlet::columns {
namespace {

// The calling thread runs every item; polls come between items and wherever work asks.
bool run_inline(std::size_t count, const std::function<void(std::size_t)>& work,
                Progress& progress) {
    try {
        for (std::size_t i = 0; i < count && !progress.stopping(); ++i) work(i);
    } catch (...) {
        progress.stop();
        throw;
    }
    return !progress.stopped_by_poll();
}

class Workers {
  public:
    Workers(std::size_t count, const std::function<void(std::size_t)>& work, Progress& progress)
        : count_(count), work_(work), progress_(progress) {}

    void run() {
        try {
            for (;;) {
                if (progress_.stopping()) break;
                const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
                if (i >= count_) break;
                work_(i);
            }
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!error_) error_ = std::current_exception();
            progress_.stop();
        }
        const std::lock_guard lock(mutex_);
        if (--running_ == 0) done_.notify_all();
    }

    // Starts `threads` threads; those that cannot be made are done without.
    void start(unsigned threads) {
        {
            const std::lock_guard lock(mutex_);
            running_ = threads;
        }
        threads_.reserve(threads);
        for (unsigned t = 0; t < threads; ++t) {
            try {
                threads_.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                const std::lock_guard lock(mutex_);
                running_ -= threads - t;
                break;
            }
        }
    }

    // Waits for every thread, polling; false when poll stopped the run.
    bool wait(const std::function<bool()>& poll) {
        bool stopped = false;
        std::unique_lock lock(mutex_);
        while (running_ > 0) {
            if (done_.wait_for(lock, Progress::kPollInterval, [this] { return running_ == 0; })) {
                break;
            }
            lock.unlock();
            if (!stopped && !poll()) {
                stopped = true;
                progress_.stop();
            }
            lock.lock();
        }
        lock.unlock();
        for (std::thread& t : threads_) t.join();
        if (error_) std::rethrow_exception(error_);
        return !stopped;
    }

    bool started() const { return !threads_.empty(); }

  private:
    const std::size_t count_;
    const std::function<void(std::size_t)>& work_;
    Progress& progress_;
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable done_;
    unsigned running_ = 0;
    std::exception_ptr error_;
    std::vector<std::thread> threads_;
};

}  // namespace

bool Progress::timed_check() {
    constexpr auto kTarget = std::chrono::microseconds(1000);
    constexpr std::int64_t kMostAsks = 4096;
    const Clock::time_point now = Clock::now();
    const auto since = now - checked_;
    if (since < kTarget / 2) {
        period_ = std::min(period_ * 2, kMostAsks);
    } else if (since > kTarget * 2) {
        period_ = std::max<std::int64_t>(period_ / 2, 1);
    }
    checked_ = now;
    countdown_ = period_;
    if (now - polled_ < kPollInterval) return false;
    polled_ = now;
    if ((*poll_)()) return false;
    stopped_by_poll_ = true;
    stop();
    return true;
}

unsigned default_threads() {
    // Found once: the count is read from the system's files.
    static const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    return threads;
}

bool run_parallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                  const std::function<bool()>& poll, Progress& progress) {
    const auto workers = static_cast<unsigned>(std::min<std::size_t>(threads, count));
    if (workers > 1) {
        Workers pool(count, work, progress);
        pool.start(workers);
        if (pool.started()) return pool.wait(poll);
    }
    progress.poll_ = &poll;
    progress.polled_ = progress.checked_ = Progress::Clock::now();
    progress.period_ = progress.countdown_ = 1;
    struct Detach {
        Progress& p;
        ~Detach() { p.poll_ = nullptr; }
    } detach{progress};
    return run_inline(count, work, progress);
}

}  // namespace vorlet::columns
