// worker_pool.cpp — worker threads kept across runs, tasks claimed from one counter.
#include "foundation/worker_pool.h"

#include <algorithm>
#include <system_error>

#include "platform/win/kernel/process.h"

namespace Qor {

namespace {

// A claim word whose run takes no task: what a run's word holds until its tasks are ready.
constexpr std::uint64_t kClosed = 0xFFFFFFFFu;

// About a microsecond of waiting per 32 rounds on current processors.
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Rounds a thread spins on a word before it sleeps on it: a few microseconds, about the time a
// sleeping thread takes to wake.
constexpr int kSpins = 256;

}  // namespace

unsigned IdleWorkerThreads() { return std::min(sw::process::IdleProcessors(), 4u); }

WorkerPool::WorkerPool(unsigned threads) {
  claim_.store(kClosed, std::memory_order_relaxed);
  if (threads > 1) workers_.reserve(threads - 1);
  for (unsigned k = 1; k < threads; ++k) {
    try {
      workers_.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the pool works with those it has
    }
  }
}

WorkerPool::~WorkerPool() {
  stop_.store(true, std::memory_order_relaxed);
  claim_.store(
      (static_cast<std::uint64_t>(tag_.load(std::memory_order_relaxed) + 1) << 32) | kClosed,
      std::memory_order_relaxed);
  tag_.fetch_add(1, std::memory_order_release);
  tag_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::RunTasks(std::uint32_t count, TaskFunction function, void* context) {
  const std::uint32_t tag = tag_.load(std::memory_order_relaxed) + 1;
  const std::uint64_t tagged = static_cast<std::uint64_t>(tag) << 32;
  // The last run's tag leaves the claim word before its description changes: a worker still
  // holding that tag finds no task to claim from here on (and reads of the new description are
  // ordered after this store).
  claim_.store(tagged | kClosed, std::memory_order_release);
  function_.store(function, std::memory_order_release);
  context_.store(context, std::memory_order_release);
  count_.store(count, std::memory_order_release);
  finished_.store(0, std::memory_order_release);
  claim_.store(tagged, std::memory_order_release);
  tag_.store(tag, std::memory_order_release);
  tag_.notify_all();
  Work(tag, function, context, count);
  std::uint32_t done = finished_.load(std::memory_order_acquire);
  for (int spin = 0; done != count && spin < kSpins; ++spin) {
    Pause();
    done = finished_.load(std::memory_order_acquire);
  }
  while (done != count) {
    finished_.wait(done, std::memory_order_acquire);
    done = finished_.load(std::memory_order_acquire);
  }
}

void WorkerPool::Work(std::uint32_t tag, TaskFunction function, void* context,
                      std::uint32_t count) {
  std::uint64_t word = claim_.load(std::memory_order_acquire);
  for (;;) {
    if ((word >> 32) != tag || (word & 0xFFFFFFFFu) >= count) return;
    if (!claim_.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel,
                                      std::memory_order_acquire)) {
      continue;
    }
    function(context, static_cast<std::size_t>(word & 0xFFFFFFFFu));
    if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 == count) finished_.notify_one();
    word = claim_.load(std::memory_order_acquire);
  }
}

void WorkerPool::WorkerLoop() {
  std::uint32_t seen = 0;
  for (;;) {
    std::uint32_t tag = tag_.load(std::memory_order_acquire);
    for (int spin = 0; tag == seen && spin < kSpins; ++spin) {
      Pause();
      tag = tag_.load(std::memory_order_acquire);
    }
    while (tag == seen) {
      tag_.wait(seen, std::memory_order_acquire);
      tag = tag_.load(std::memory_order_acquire);
    }
    if (stop_.load(std::memory_order_acquire)) return;
    seen = tag;
    Work(tag, function_.load(std::memory_order_acquire), context_.load(std::memory_order_acquire),
         count_.load(std::memory_order_acquire));
  }
}

}  // namespace Qor
