// Items of work shared out over threads for the length of one call: no thread outlives the call
// that started it, so nothing is left running when it returns, after an interrupt or a fork.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace vorlet::columns {

// The machine's hardware threads, at least 1.
unsigned default_threads();

// What work sees of its run: whether to stop, which it asks between rows. When the calling
// thread does the work itself, asking also polls every kPollInterval: the clock is read only
// every so many asks, as many as take about a millisecond.
class Progress {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kPollInterval{10};

    bool stopping() {
        if (stop_.load(std::memory_order_relaxed)) return true;
        if (poll_ == nullptr || --countdown_ > 0) return false;
        return timed_check();
    }
    // Ends the run early: no item starts after this, and the items running see stopping().
    void stop() { stop_.store(true, std::memory_order_relaxed); }
    bool stopped_by_poll() const { return stopped_by_poll_; }

  private:
    friend bool run_parallel(std::size_t, unsigned, const std::function<void(std::size_t)>&,
                             const std::function<bool()>&, Progress&);
    // Reads the clock, sets how many asks until it is read again, and polls when it is time:
    // true (and the run stopped) when the poll says to stop.
    bool timed_check();

    std::atomic<bool> stop_{false};
    const std::function<bool()>* poll_ = nullptr;  // set while the calling thread works
    Clock::time_point polled_{};
    Clock::time_point checked_{};
    std::int64_t period_ = 1;  // asks between two readings of the clock
    std::int64_t countdown_ = 1;
    bool stopped_by_poll_ = false;
};

// Runs work(i) once for every i in [0, count), on up to `threads` threads that each take the
// next item in order, and returns when all have ended. The calling thread only waits, calling
// poll() about every 10 ms; when poll returns false the run stops (`progress` tells the items).
// With one thread, or one item, the calling thread does the work itself and polls as the work
// asks progress.stopping(). An exception thrown by work stops the run and is rethrown once every
// thread has ended. Returns false when poll stopped the run; a Progress serves one run after
// another, and a run on a stopped one starts no item.
bool run_parallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                  const std::function<bool()>& poll, Progress& progress);

}  // namespace vorlet::columns
