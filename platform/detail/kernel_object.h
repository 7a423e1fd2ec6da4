#pragma once
// The waitable core shared by events, semaphores, mutexes and threads: one
// process-wide wait lock guards every object's signal state, and each waiting
// thread sleeps on a word of its own, registered with the objects it waits
// for.
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/types.h"

namespace plat {

// Moved (under the wait lock) by each wake; the waiter sleeps while it holds
// the value it read under the lock.
struct Waiter {
  std::atomic<u32> wakes{0};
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

// Holds WaitLock(); the sleepers its notifications wake are woken once it is
// let go, so a woken thread does not at once sleep again on the lock.
class WaitLockHold {
 public:
  WaitLockHold();
  ~WaitLockHold();
  WaitLockHold(const WaitLockHold&) = delete;
  WaitLockHold& operator=(const WaitLockHold&) = delete;
  void Add(Waiter* waiter);

 private:
  static constexpr u32 kHeld = 8;
  std::unique_lock<std::mutex> m_lock;
  Waiter* m_woken[kHeld];
  u32 m_count = 0;
};

// Wakes every thread waiting on the object.
void NotifyWaiters(KernelObject* object, WaitLockHold& hold);
void AddRef(KernelObject* object);
void Release(KernelObject* object);
}  // namespace detail

}  // namespace plat
