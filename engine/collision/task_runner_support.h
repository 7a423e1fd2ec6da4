#pragma once
// Task runners for the world's tests and benchmarks: a pool of worker
// threads, one thread per task (more tasks at once than the broad phase has
// scratch blocks), and an inline runner that records what it was given.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/collision/collision_jobs.h"

namespace collision_test {

// Workers take submitted tasks from one queue; WaitAll waits for all of them.
class ThreadPoolRunner : public orgl::ITaskRunner {
 public:
  explicit ThreadPoolRunner(u32 workers) {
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
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_queue.push_back(task);
      ++m_pending;
    }
    m_wake.notify_one();
  }
  void WaitAll() override {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_pending == 0; });
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
      if (m_queue.empty()) return;
      orgl::IStandardTask* task = m_queue.back();
      m_queue.pop_back();
      lock.unlock();
      task->Run();
      lock.lock();
      if (--m_pending == 0) m_done.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  std::vector<orgl::IStandardTask*> m_queue;
  std::vector<std::thread> m_threads;
  u32 m_pending = 0;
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
