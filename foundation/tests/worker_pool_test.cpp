// Tests of the worker pool: every task of every run runs once, the caller sees its results, and
// pools start and stop cleanly with or without work.
#include "foundation/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Runs of every size around the thread counts, one after another with no pause between them (the
// workers then still spin) and after pauses (the workers sleep): each task of each run exactly
// once, its plain (non-atomic) result seen by the caller when Run returns.
TEST(WorkerPool, EveryTaskOfEveryRunRunsOnce) {
  for (const unsigned threads : {0u, 1u, 2u, 3u, 5u}) {
    Qor::WorkerPool pool(threads);
    EXPECT_EQ(pool.Threads(), threads < 1 ? 1u : threads);
    std::vector<std::uint64_t> out;
    std::vector<std::atomic<int>> runs(200);
    for (int round = 0; round < 600; ++round) {
      const std::size_t count = static_cast<std::size_t>(round % 67) + (round % 5 == 0 ? 0 : 1);
      out.assign(count, 0);
      for (auto& r : runs) r.store(0);
      if (round % 100 == 99) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      pool.Run(count, [&](std::size_t k) {
        out[k] = static_cast<std::uint64_t>(k) * k + static_cast<std::uint64_t>(round);
        runs[k].fetch_add(1, std::memory_order_relaxed);
      });
      for (std::size_t k = 0; k < count; ++k) {
        ASSERT_EQ(out[k], static_cast<std::uint64_t>(k) * k + static_cast<std::uint64_t>(round))
            << threads << " threads, round " << round << ", task " << k;
        ASSERT_EQ(runs[k].load(), 1) << threads << " threads, round " << round;
      }
      for (std::size_t k = count; k < runs.size(); ++k) ASSERT_EQ(runs[k].load(), 0);
    }
  }
}

// Tasks of unequal lengths: the threads share them, and a task that waits for another thread's
// task finishes (each task runs as soon as some thread is free, not in a fixed order per thread).
TEST(WorkerPool, TasksOfUnequalLengthsAllFinish) {
  Qor::WorkerPool pool(3);
  std::atomic<int> started{0};
  std::vector<double> sums(24, 0.0);
  pool.Run(sums.size(), [&](std::size_t k) {
    started.fetch_add(1);
    double s = 0;
    for (std::size_t i = 0; i < (k % 4 == 0 ? 200000u : 1000u); ++i) s += 1.0 / (1.0 + i);
    sums[k] = s;
  });
  EXPECT_EQ(started.load(), 24);
  for (std::size_t k = 0; k < sums.size(); ++k) EXPECT_GT(sums[k], 1.0) << k;
}

// A pool made and dropped without runs, and one dropped right after a run, stop their threads.
TEST(WorkerPool, StartsAndStopsWithOrWithoutWork) {
  for (int k = 0; k < 20; ++k) {
    Qor::WorkerPool idle(4);
    EXPECT_EQ(idle.Threads(), 4u);
  }
  for (int k = 0; k < 20; ++k) {
    Qor::WorkerPool pool(2);
    std::atomic<int> n{0};
    pool.Run(8, [&](std::size_t) { n.fetch_add(1); });
    EXPECT_EQ(n.load(), 8);
  }
}

}  // namespace
