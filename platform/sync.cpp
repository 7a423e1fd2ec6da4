#include "platform/sync.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>

#include "platform/detail/kernel_object.h"
#include "platform/thread.h"

namespace plat {

namespace {

thread_local DWORD t_lastError = 0;

struct EventObject final : KernelObject {
  bool manualReset;
  bool signalled;
  EventObject(bool manual, bool initial) : manualReset(manual), signalled(initial) {}
  bool IsWaitable() const override { return true; }
  bool IsSignalled(DWORD) const override { return signalled; }
  void Consume(DWORD) override {
    if (!manualReset) signalled = false;
  }
};

struct SemaphoreObject final : KernelObject {
  LONG count;
  LONG maximum;
  SemaphoreObject(LONG initial, LONG max) : count(initial), maximum(max) {}
  bool IsWaitable() const override { return true; }
  bool IsSignalled(DWORD) const override { return count > 0; }
  void Consume(DWORD) override { --count; }
};

struct MutexObject final : KernelObject {
  DWORD owner = 0;
  u32 recursion = 0;
  bool IsWaitable() const override { return true; }
  bool IsSignalled(DWORD tid) const override { return owner == 0 || owner == tid; }
  void Consume(DWORD tid) override {
    owner = tid;
    ++recursion;
  }
};

template <typename T>
T* As(HANDLE handle) {
  return dynamic_cast<T*>(handle);
}

void Unregister(Waiter* waiter, DWORD count, const HANDLE* handles) {
  for (DWORD i = 0; i < count; ++i) {
    auto& list = handles[i]->waiters;
    auto it = std::find(list.begin(), list.end(), waiter);
    if (it != list.end()) list.erase(it);
  }
}

// A critical section: a recursive mutex, its spin count, and for spinners a
// hint whether some thread holds it (depth is the owner's own count).
struct CriticalSectionCore {
  pthread_mutex_t mutex;
  u32 spinCount;
  u32 depth;
  std::atomic<u32> held;
};
static_assert(sizeof(CriticalSectionCore) <= sizeof(CRITICAL_SECTION::opaque));
static_assert(alignof(CriticalSectionCore) <= alignof(CRITICAL_SECTION));
static_assert(sizeof(pthread_cond_t) <= sizeof(CONDITION_VARIABLE::opaque));

CriticalSectionCore* Core(CRITICAL_SECTION* cs) { return reinterpret_cast<CriticalSectionCore*>(cs->opaque); }

// Bookkeeping of the owner after it took the mutex, and before it lets go.
void Entered(CriticalSectionCore* core) {
  if (core->depth++ == 0) core->held.store(1, std::memory_order_relaxed);
}
void Leaving(CriticalSectionCore* core) {
  if (--core->depth == 0) core->held.store(0, std::memory_order_relaxed);
}

pthread_cond_t* Cond(CONDITION_VARIABLE* cv) { return reinterpret_cast<pthread_cond_t*>(cv->opaque); }

BOOL WaitOnCondition(CONDITION_VARIABLE* cv, pthread_mutex_t* mutex, DWORD milliseconds) {
  if (milliseconds == INFINITE) return pthread_cond_wait(Cond(cv), mutex) == 0;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  u64 ns = static_cast<u64>(ts.tv_nsec) + static_cast<u64>(milliseconds % 1000) * 1000000u;
  ts.tv_sec += milliseconds / 1000 + static_cast<time_t>(ns / 1000000000u);
  ts.tv_nsec = static_cast<long>(ns % 1000000000u);
  if (pthread_cond_timedwait(Cond(cv), mutex, &ts) != 0) {
    SetLastError(WAIT_TIMEOUT);
    return 0;
  }
  return 1;
}

}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

namespace detail {

std::mutex& WaitLock() {
  static std::mutex lock;
  return lock;
}

void NotifyWaiters(KernelObject* object) {
  for (Waiter* w : object->waiters) w->cv.notify_one();
}

void AddRef(KernelObject* object) { object->refs.fetch_add(1, std::memory_order_relaxed); }

void Release(KernelObject* object) {
  if (object->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
}

}  // namespace detail

BOOL CloseHandle(HANDLE handle) {
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  detail::Release(handle);
  return 1;
}

HANDLE CreateEvent(bool manualReset, bool initialState) {
  return new (std::nothrow) EventObject(manualReset, initialState);
}

BOOL SetEvent(HANDLE handle) {
  auto* e = As<EventObject>(handle);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard lk(detail::WaitLock());
  e->signalled = true;
  detail::NotifyWaiters(e);
  return 1;
}

BOOL ResetEvent(HANDLE handle) {
  auto* e = As<EventObject>(handle);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard lk(detail::WaitLock());
  e->signalled = false;
  return 1;
}

HANDLE CreateSemaphore(LONG initialCount, LONG maximumCount) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return new (std::nothrow) SemaphoreObject(initialCount, maximumCount);
}

BOOL ReleaseSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount) {
  auto* s = As<SemaphoreObject>(handle);
  if (!s || releaseCount <= 0) {
    SetLastError(s ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard lk(detail::WaitLock());
  if (releaseCount > s->maximum - s->count) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return 0;
  }
  if (previousCount) *previousCount = s->count;
  s->count += releaseCount;
  detail::NotifyWaiters(s);
  return 1;
}

HANDLE CreateMutex(bool initialOwner) {
  auto* m = new (std::nothrow) MutexObject();
  if (m && initialOwner) {
    m->owner = GetCurrentThreadId();
    m->recursion = 1;
  }
  return m;
}

BOOL ReleaseMutex(HANDLE handle) {
  auto* m = As<MutexObject>(handle);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard lk(detail::WaitLock());
  if (m->owner != GetCurrentThreadId() || m->recursion == 0) {
    SetLastError(ERROR_NOT_OWNER);
    return 0;
  }
  if (--m->recursion == 0) {
    m->owner = 0;
    detail::NotifyWaiters(m);
  }
  return 1;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, false, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (!handles[i] || !handles[i]->IsWaitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  const DWORD tid = GetCurrentThreadId();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);

  // The objects must outlive the wait even if another thread closes them.
  for (DWORD i = 0; i < count; ++i) detail::AddRef(handles[i]);
  Waiter waiter;
  bool registered = false;
  DWORD result = WAIT_TIMEOUT;
  {
    std::unique_lock lk(detail::WaitLock());
    for (;;) {
      bool done = false;
      if (waitAll) {
        bool all = true;
        for (DWORD i = 0; i < count && all; ++i) all = handles[i]->IsSignalled(tid);
        if (all) {
          for (DWORD i = 0; i < count; ++i) handles[i]->Consume(tid);
          result = WAIT_OBJECT_0;
          done = true;
        }
      } else {
        for (DWORD i = 0; i < count; ++i) {
          if (handles[i]->IsSignalled(tid)) {
            handles[i]->Consume(tid);
            result = WAIT_OBJECT_0 + i;
            done = true;
            break;
          }
        }
      }
      if (done) break;
      if (milliseconds == 0) {
        result = WAIT_TIMEOUT;
        break;
      }
      if (!registered) {
        for (DWORD i = 0; i < count; ++i) handles[i]->waiters.push_back(&waiter);
        registered = true;
      }
      if (milliseconds == INFINITE) {
        waiter.cv.wait(lk);
      } else if (waiter.cv.wait_until(lk, deadline) == std::cv_status::timeout) {
        milliseconds = 0;  // one last look, then time out
      }
    }
    if (registered) Unregister(&waiter, count, handles);
  }
  for (DWORD i = 0; i < count; ++i) detail::Release(handles[i]);
  return result;
}

void InitializeCriticalSection(CRITICAL_SECTION* cs) { InitializeCriticalSectionAndSpinCount(cs, 0); }

BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* cs, DWORD spinCount) {
  CriticalSectionCore* core = new (cs->opaque) CriticalSectionCore;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&core->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  core->spinCount = spinCount;
  core->depth = 0;
  core->held.store(0, std::memory_order_relaxed);
  return 1;
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
  CriticalSectionCore* core = Core(cs);
  pthread_mutex_destroy(&core->mutex);
  core->~CriticalSectionCore();
}

void EnterCriticalSection(CRITICAL_SECTION* cs) {
  CriticalSectionCore* core = Core(cs);
  // The owner entering again, or a free section, succeeds at once.
  bool taken = pthread_mutex_trylock(&core->mutex) == 0;
  // Spinners read the hint and try only when the section looks free, so
  // that they do not pull the lock's line away from the owner.
  for (u32 i = 0; i < core->spinCount && !taken; ++i) {
    YieldProcessor();
    taken = core->held.load(std::memory_order_relaxed) == 0 && pthread_mutex_trylock(&core->mutex) == 0;
  }
  if (!taken) pthread_mutex_lock(&core->mutex);
  Entered(core);
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) {
  CriticalSectionCore* core = Core(cs);
  if (pthread_mutex_trylock(&core->mutex) != 0) return 0;
  Entered(core);
  return 1;
}

void LeaveCriticalSection(CRITICAL_SECTION* cs) {
  CriticalSectionCore* core = Core(cs);
  Leaving(core);
  pthread_mutex_unlock(&core->mutex);
}

void InitializeConditionVariable(CONDITION_VARIABLE* cv) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(Cond(cv), &attr);
  pthread_condattr_destroy(&attr);
}

void DeleteConditionVariable(CONDITION_VARIABLE* cv) { pthread_cond_destroy(Cond(cv)); }

BOOL SleepConditionVariableCS(CONDITION_VARIABLE* cv, CRITICAL_SECTION* cs, DWORD milliseconds) {
  // The wait lets go of the section and takes it back.
  CriticalSectionCore* core = Core(cs);
  Leaving(core);
  const BOOL woken = WaitOnCondition(cv, &core->mutex, milliseconds);
  Entered(core);
  return woken;
}

void WakeConditionVariable(CONDITION_VARIABLE* cv) { pthread_cond_signal(Cond(cv)); }
void WakeAllConditionVariable(CONDITION_VARIABLE* cv) { pthread_cond_broadcast(Cond(cv)); }

namespace test {
u32 CountWaiters(HANDLE object) {
  if (!object) return 0;
  std::lock_guard lk(detail::WaitLock());
  return static_cast<u32>(object->waiters.size());
}
}  // namespace test

}  // namespace plat
