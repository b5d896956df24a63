// worker_pool.h — a few worker threads kept for many short parallel runs of one caller.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <vector>

namespace Qor {

// The threads (the caller's included) a pool of this process takes for a large run: the idle
// processors (sw::process::IdleProcessors), at most four; more add little against the rest of
// a job.
unsigned IdleWorkerThreads();

// Worker threads that wait for work, and runs of tasks 0 … count − 1 shared between them and the
// calling thread. Each task goes to whichever thread is free first, so a task's work must depend
// on its number only, never on the thread that runs it or on the other tasks' progress; Run
// returns when every task has finished, their writes visible to the caller. The workers live as
// long as the pool: a run costs a wake-up, not a thread. Between runs a worker spins for a few
// microseconds, then sleeps until the next run. One thread makes the pool and calls Run (Run is
// not reentrant). A task must not throw (the process terminates if one does).
class WorkerPool {
 public:
  // `threads` counts the caller: 0 or 1 makes a pool that runs every task on the caller. When
  // the system gives fewer threads than asked, the pool has those it got.
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The threads that run tasks, the caller included.
  unsigned Threads() const { return static_cast<unsigned>(workers_.size()) + 1; }

  // task(k) for k = 0 … count − 1 (count below 2^32 − 1).
  template <class Task>
  void Run(std::size_t count, Task&& task) {
    if (workers_.empty() || count < 2) {
      for (std::size_t k = 0; k < count; ++k) task(k);
      return;
    }
    using Plain = std::remove_reference_t<Task>;
    RunTasks(static_cast<std::uint32_t>(count), &Call<Plain>,
             const_cast<void*>(static_cast<const void*>(&task)));
  }

 private:
  using TaskFunction = void (*)(void* context, std::size_t k) noexcept;
  template <class Plain>
  static void Call(void* context, std::size_t k) noexcept {
    (*static_cast<Plain*>(context))(k);
  }
  void RunTasks(std::uint32_t count, TaskFunction function, void* context);
  // Claims and runs tasks of the run tagged `tag` until none is left (or another run began).
  void Work(std::uint32_t tag, TaskFunction function, void* context, std::uint32_t count);
  void WorkerLoop();

  // The run's tag (high 32 bits) and the next task to claim (low 32 bits): a thread claims a task
  // only while the tag is its run's, so a late worker never runs a task of a later run.
  std::atomic<std::uint64_t> claim_{0};
  std::atomic<std::uint32_t> tag_{0};       // the last run started: workers wait for it to change
  std::atomic<std::uint32_t> finished_{0};  // tasks of the current run finished
  std::atomic<TaskFunction> function_{nullptr};
  std::atomic<void*> context_{nullptr};
  std::atomic<std::uint32_t> count_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

}  // namespace Qor
