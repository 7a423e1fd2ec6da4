#pragma once
// Task runners for the world's tests and benchmarks: a pool of worker
// threads, one thread per task (more tasks at once than the broad phase has
// scratch blocks), and an inline runner that records what it was given.
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/collision/collision_jobs.h"
#include "platform/thread.h"

namespace collision_test {

// Workers take submitted tasks from one queue, and so does WaitAll, which
// then waits for the tasks still running. A worker that runs out of tasks,
// and WaitAll, watch a while (plat::SpinBriefly) before they sleep: the
// world hands over several rounds of tasks per step, microseconds apart,
// and a thread woken from sleep costs more than most of those tasks.
class ThreadPoolRunner : public orgl::ITaskRunner {
 public:
  explicit ThreadPoolRunner(u32 workers) {
    // More threads than processors: a watching worker would only keep a
    // busy one from the processor.
    cpu_set_t set;
    const bool crowded = sched_getaffinity(0, sizeof set, &set) == 0 && workers + 1 > static_cast<u32>(CPU_COUNT(&set));
    m_watchPauses = crowded ? 32 : kWatchPauses;
    for (u32 i = 0; i < workers; ++i) m_threads.emplace_back([this] { Work(); });
  }
  ~ThreadPoolRunner() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
  }
  void Begin(u32) override {}
  void Submit(orgl::IStandardTask* task) override {
    bool sleepers;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_queue.push_back(task);
      m_queued.store(m_queue.size(), std::memory_order_release);
      m_pending.fetch_add(1, std::memory_order_relaxed);
      sleepers = m_sleepers > 0;
    }
    if (sleepers) m_wake.notify_one();
  }
  void WaitAll() override {
    while (orgl::IStandardTask* task = Take()) Finish(task);
    if (plat::SpinBriefly([this] { return m_pending.load(std::memory_order_acquire) == 0; })) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_pending.load(std::memory_order_acquire) == 0; });
  }

 private:
  orgl::IStandardTask* Take() {
    if (m_queued.load(std::memory_order_acquire) == 0) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_queue.empty()) return nullptr;
    orgl::IStandardTask* task = m_queue.back();
    m_queue.pop_back();
    m_queued.store(m_queue.size(), std::memory_order_release);
    return task;
  }

  void Finish(orgl::IStandardTask* task) {
    task->Run();
    if (m_pending.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // The last task: WaitAll may sleep (it checks the count under the mutex).
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done.notify_all();
  }

  void Work() {
    for (;;) {
      if (orgl::IStandardTask* task = Take()) {
        Finish(task);
        continue;
      }
      if (plat::SpinBriefly([this] { return m_queued.load(std::memory_order_acquire) != 0; }, m_watchPauses)) continue;
      std::unique_lock<std::mutex> lock(m_mutex);
      ++m_sleepers;
      m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
      --m_sleepers;
      if (m_queue.empty()) return;
    }
  }

  // About a quarter millisecond of watching: long enough to bridge the
  // gaps between one step's rounds of tasks, short enough that idle workers
  // sleep between frames.
  static constexpr u32 kWatchPauses = 4096;
  u32 m_watchPauses = kWatchPauses;

  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  std::vector<orgl::IStandardTask*> m_queue;
  std::vector<std::thread> m_threads;
  std::atomic<u64> m_queued{0};   // the queue's size, for the watchers
  std::atomic<u64> m_pending{0};  // submitted and not finished
  u32 m_sleepers = 0;
  bool m_stop = false;
};

// Every task on a thread of its own, all started at once.
class ThreadPerTaskRunner : public orgl::ITaskRunner {
 public:
  void Begin(u32) override {}
  void Submit(orgl::IStandardTask* task) override {
    m_threads.emplace_back([task] { task->Run(); });
  }
  void WaitAll() override {
    for (std::thread& t : m_threads) t.join();
    m_threads.clear();
  }

 private:
  std::vector<std::thread> m_threads;
};

// Runs the tasks in order at WaitAll on the calling thread and remembers
// how many it was told to expect and how many it got.
class RecordingRunner : public orgl::ITaskRunner {
 public:
  void Begin(u32 count) override { begins.push_back(count); }
  void Submit(orgl::IStandardTask* task) override { m_tasks.push_back(task); }
  void WaitAll() override {
    submitted.push_back(static_cast<u32>(m_tasks.size()));
    for (orgl::IStandardTask* task : m_tasks) task->Run();
    m_tasks.clear();
  }
  std::vector<u32> begins, submitted;

 private:
  std::vector<orgl::IStandardTask*> m_tasks;
};

}  // namespace collision_test
