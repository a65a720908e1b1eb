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

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPollInterval{10};

// The calling thread runs every item, polling at most once an interval: a poll may have to wait
// for the interpreter's lock, which other threads hold for milliseconds at a time.
bool run_inline(std::size_t count, const std::function<void(std::size_t)>& work,
                const std::function<bool()>& poll, StopFlag& stop) {
    Clock::time_point polled = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        if (stop.load(std::memory_order_relaxed)) return true;
        work(i);
        if (i + 1 < count && Clock::now() - polled >= kPollInterval) {
            if (!poll()) {
                stop.store(true, std::memory_order_relaxed);
                return false;
            }
            polled = Clock::now();
        }
    }
    return true;
}

class Workers {
  public:
    Workers(std::size_t count, const std::function<void(std::size_t)>& work, StopFlag& stop)
        : count_(count), work_(work), stop_(stop) {}

    void run() {
        try {
            for (;;) {
                if (stop_.load(std::memory_order_relaxed)) break;
                const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
                if (i >= count_) break;
                work_(i);
            }
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!error_) error_ = std::current_exception();
            stop_.store(true, std::memory_order_relaxed);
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
            if (done_.wait_for(lock, kPollInterval, [this] { return running_ == 0; })) break;
            lock.unlock();
            if (!stopped && !poll()) {
                stopped = true;
                stop_.store(true, std::memory_order_relaxed);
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
    StopFlag& stop_;
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable done_;
    unsigned running_ = 0;
    std::exception_ptr error_;
    std::vector<std::thread> threads_;
};

}  // namespace

unsigned default_threads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

bool run_parallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                  const std::function<bool()>& poll, StopFlag& stop) {
    const auto workers = static_cast<unsigned>(std::min<std::size_t>(threads, count));
    if (workers <= 1) return run_inline(count, work, poll, stop);
    Workers pool(count, work, stop);
    pool.start(workers);
    if (!pool.started()) return run_inline(count, work, poll, stop);
    return pool.wait(poll);
}

}  // namespace vorlet::columns
