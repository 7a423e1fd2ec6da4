#pragma once
// Task runners for the world's tests and benchmarks: a pool of worker
// threads, one thread per task (more tasks at once than the broad phase has
// scratch blocks), and an inline runner that records what it was given.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "engine/collision/collision_jobs.h"
#include "engine/collision/parallel_loops.h"
#include "engine/collision/spin_lock.h"
#include "platform/thread.h"

namespace collision_test {

// Workers take submitted tasks from one queue, and so does WaitAll, which
// then waits for the tasks still running. A worker that runs out of tasks,
// and WaitAll, watch a while (plat::SpinBriefly) before they sleep: the
// world hands over several rounds of tasks per step, microseconds apart,
// and a thread woken from sleep costs more than most of those tasks.
//
// The pool sizes itself to the processors the process may run on: at most
// one worker fewer than them, since the thread in WaitAll works too. More
// threads than processors only take turns, and a watching worker would keep
// a busy one from its processor.
//
// Hand-offs stay out of the kernel while threads are awake: tasks go
// through a ring of slots that takers claim with one compare-exchange (a
// spin lock orders submitters only; a round's tasks are published at once), and sleepers wait on counters
// (futexes) that a submit or the last task's end bump, so a woken thread
// never queues for a lock held by the submitter. Begin wakes sleeping
// workers at once, so they come up while the tasks are being submitted.
class ThreadPoolRunner : public orgl::ITaskRunner {
 public:
  // watchPauses: how long idle threads watch before they sleep (tests pass
  // 0 to send them to sleep between rounds).
  explicit ThreadPoolRunner(u32 workers, u32 watchPauses = kWatchPauses) : m_watchPauses(watchPauses) {
    const u32 processors = orgl::UsableProcessors();
    workers = std::min(workers, processors - 1);
    for (u32 i = 0; i < workers; ++i) m_threads.emplace_back([this] { Work(); });
  }
  ~ThreadPoolRunner() override {
    m_stop.store(true);
    Wake();
    for (std::thread& t : m_threads) t.join();
  }
  u32 Workers() const { return static_cast<u32>(m_threads.size()); }

  void Begin(u32 taskCount) override {
    {
      orgl::CSpinLockGuard lock(m_submitLock);
      m_expected = taskCount;
    }
    if (taskCount > 1) Wake();
  }
  // Tasks are published to the takers together, when the last one Begin
  // announced arrives (or at WaitAll): one store that watching workers see
  // per round instead of one per task.
  void Submit(orgl::IStandardTask* task) override {
    bool published;
    {
      orgl::CSpinLockGuard lock(m_submitLock);
      const u64 tail = m_tail.load(std::memory_order_relaxed);
      // A full ring: this thread takes tasks itself to make room.
      if (tail + m_staged - m_head.load(std::memory_order_acquire) >= kSlots) {
        Publish();
        while (m_tail.load(std::memory_order_relaxed) - m_head.load(std::memory_order_acquire) >= kSlots)
          if (orgl::IStandardTask* taken = Take()) Finish(taken);
      }
      m_slots[(m_tail.load(std::memory_order_relaxed) + m_staged) % kSlots].store(task, std::memory_order_relaxed);
      ++m_staged;
      published = m_staged >= m_expected && Publish();
    }
    if (published) Wake();
  }
  void WaitAll() override {
    bool published;
    {
      orgl::CSpinLockGuard lock(m_submitLock);
      published = Publish();
      m_expected = 0;
    }
    if (published) Wake();
    while (orgl::IStandardTask* task = Take()) Finish(task);
    const auto done = [this] { return m_pending.load(std::memory_order_acquire) == 0; };
    if (plat::SpinBriefly(done, m_watchPauses)) return;
    for (;;) {
      const u32 seen = m_finished.load();
      if (done()) return;
      m_finished.wait(seen);
    }
  }

 private:
  // Sleeping workers get up. A worker counts itself a sleeper before it
  // checks the ring one last time, so either it sees the task or this sees
  // it and bumps the count it sleeps on.
  void Wake() {
    if (m_sleepers.load() == 0) return;
    m_submitted.fetch_add(1);
    m_submitted.notify_all();
  }

  // The staged tasks become takeable (submit lock held); false when there
  // were none.
  bool Publish() {
    if (m_staged == 0) return false;
    m_pending.fetch_add(m_staged, std::memory_order_relaxed);
    m_tail.store(m_tail.load(std::memory_order_relaxed) + m_staged);
    m_staged = 0;
    return true;
  }

  bool Queued() const { return m_head.load(std::memory_order_acquire) < m_tail.load(std::memory_order_acquire); }

  // The slot is read before the claim: a submitter reuses it only after
  // the head has passed it, and then the claim fails.
  orgl::IStandardTask* Take() {
    u64 head = m_head.load(std::memory_order_acquire);
    while (head < m_tail.load(std::memory_order_acquire)) {
      orgl::IStandardTask* task = m_slots[head % kSlots].load(std::memory_order_relaxed);
      if (m_head.compare_exchange_weak(head, head + 1, std::memory_order_acq_rel, std::memory_order_acquire))
        return task;
    }
    return nullptr;
  }

  void Finish(orgl::IStandardTask* task) {
    task->Run();
    if (m_pending.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // The last task: WaitAll may sleep (it reads the count before it checks).
    m_finished.fetch_add(1);
    m_finished.notify_all();
  }

  void Work() {
    const auto ready = [this] { return Queued() || m_stop.load(); };
    for (;;) {
      if (orgl::IStandardTask* task = Take()) {
        Finish(task);
        continue;
      }
      if (m_stop.load()) return;
      if (plat::SpinBriefly(ready, m_watchPauses)) continue;
      const u32 seen = m_submitted.load();
      m_sleepers.fetch_add(1);
      if (!ready()) m_submitted.wait(seen);
      m_sleepers.fetch_sub(1);
    }
  }

  // About a quarter millisecond of watching: long enough to bridge the
  // gaps between one step's rounds of tasks, short enough that idle workers
  // sleep between frames.
  static constexpr u32 kWatchPauses = 4096;
  static constexpr u64 kSlots = 256;
  const u32 m_watchPauses;

  std::atomic<orgl::IStandardTask*> m_slots[kSlots] = {};
  orgl::CSpinLock m_submitLock;
  u64 m_staged = 0;    // submitted, not yet published (submit lock)
  u32 m_expected = 0;  // what Begin announced (submit lock)
  // One cache line: a watching worker reads both.
  alignas(64) std::atomic<u64> m_head{0};  // next slot to take
  std::atomic<u64> m_tail{0};              // next slot to fill
  alignas(64) std::atomic<u64> m_pending{0};  // submitted and not finished
  std::atomic<u32> m_submitted{0}, m_finished{0};  // what sleepers wait on
  std::atomic<u32> m_sleepers{0};
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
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
