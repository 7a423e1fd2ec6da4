#pragma once
// The waitable core shared by events, semaphores, mutexes and threads: one
// process-wide wait lock guards every object's signal state, and each waiting
// thread sleeps on its own condition variable, registered with the objects it
// waits for.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/types.h"

namespace plat {

struct Waiter {
  std::condition_variable cv;
};

struct KernelObject {
  std::atomic<i32> refs{1};
  std::vector<Waiter*> waiters;  // guarded by WaitLock()

  virtual ~KernelObject() = default;
  virtual bool IsWaitable() const { return false; }
  // Both called with WaitLock() held; tid is the waiting thread's id.
  virtual bool IsSignalled(DWORD /*tid*/) const { return false; }
  virtual void Consume(DWORD /*tid*/) {}
};

namespace detail {
std::mutex& WaitLock();
// Wakes every thread waiting on the object; WaitLock() must be held.
void NotifyWaiters(KernelObject* object);
void AddRef(KernelObject* object);
void Release(KernelObject* object);
}  // namespace detail

}  // namespace plat
