// Items of work shared out over threads for the length of one call: no thread outlives the call
// that started it, so nothing is left running when it returns, after an interrupt or a fork.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

namespace vorlet::columns {

// The machine's hardware threads, at least 1.
unsigned default_threads();

// Set to ask the work in progress to stop early; work reads it between rows.
using StopFlag = std::atomic<bool>;

// Runs work(i) once for every i in [0, count), on up to `threads` threads that each take the
// next item in order. The calling thread only waits, calling poll() about every 10 ms; when poll
// returns false the run stops: `stop` is set, no item starts, and the items in progress are
// expected to return soon. With one thread, or one item, the calling thread does the work itself
// and polls between items. An exception thrown by work stops the run the same way and is
// rethrown once every thread has ended. Returns false when poll stopped the run.
bool run_parallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                  const std::function<bool()>& poll, StopFlag& stop);

}  // namespace vorlet::columns
