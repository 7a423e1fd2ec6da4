#include "platform/sync.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <climits>
#include <ctime>

#include <algorithm>
#include <atomic>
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

// A critical section: a lock word, its owner and the owner's depth. The
// word is 0 free, 1 held, 2 held with a thread perhaps asleep on it; only a
// release from 2 calls the kernel. The owner field is written by the owner
// only, so a thread reading its own id there holds the section.
struct CriticalSectionCore {
  std::atomic<u32> state;
  std::atomic<DWORD> owner;
  u32 depth;
  u32 spinCount;
};
static_assert(sizeof(CriticalSectionCore) <= sizeof(CRITICAL_SECTION::opaque));
static_assert(alignof(CriticalSectionCore) <= alignof(CRITICAL_SECTION));

// A condition variable: a sequence bumped by every wake, and the count of
// sleepers so that a wake with none skips the kernel.
struct ConditionCore {
  std::atomic<u32> sequence;
  std::atomic<u32> sleepers;
};
static_assert(sizeof(ConditionCore) <= sizeof(CONDITION_VARIABLE::opaque));
static_assert(alignof(ConditionCore) <= alignof(CONDITION_VARIABLE));

CriticalSectionCore* Core(CRITICAL_SECTION* cs) { return reinterpret_cast<CriticalSectionCore*>(cs->opaque); }
ConditionCore* Cond(CONDITION_VARIABLE* cv) { return reinterpret_cast<ConditionCore*>(cv->opaque); }

static_assert(sizeof(std::atomic<u32>) == sizeof(u32) && std::atomic<u32>::is_always_lock_free);

// Sleeps while *word holds expected, until the absolute monotonic deadline
// when there is one. False only on time-out; a wake-up may be spurious.
bool FutexWait(std::atomic<u32>* word, u32 expected, const timespec* deadline) {
  for (;;) {
    const long r = syscall(SYS_futex, reinterpret_cast<u32*>(word), FUTEX_WAIT_BITSET_PRIVATE, expected, deadline,
                           nullptr, FUTEX_BITSET_MATCH_ANY);
    if (r == 0 || errno != EINTR) return !(r == -1 && errno == ETIMEDOUT);
  }
}
// The monotonic time the given milliseconds from now.
timespec DeadlineAfter(DWORD milliseconds) {
  timespec at;
  clock_gettime(CLOCK_MONOTONIC, &at);
  const u64 ns = static_cast<u64>(at.tv_nsec) + static_cast<u64>(milliseconds % 1000) * 1000000u;
  at.tv_sec += milliseconds / 1000 + static_cast<time_t>(ns / 1000000000u);
  at.tv_nsec = static_cast<long>(ns % 1000000000u);
  return at;
}
void FutexWake(std::atomic<u32>* word, int count) {
  syscall(SYS_futex, reinterpret_cast<u32*>(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

bool TryTake(CriticalSectionCore* core) {
  u32 expected = 0;
  return core->state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

// A contended entry: polls with a growing pause between looks (a spinner
// that looks rarely leaves the lock's line with the owner, which then runs
// its next entries undisturbed), then sleeps on the word.
void TakeContended(CriticalSectionCore* core) {
  u32 pauses = 0;
  for (u32 gap = 1; pauses < core->spinCount; gap = gap < 1024 ? gap * 2 : gap) {
    for (u32 i = 0; i < gap; ++i) YieldProcessor();
    pauses += gap;
    if (core->state.load(std::memory_order_relaxed) == 0 && TryTake(core)) return;
  }
  // Marking the word 2 makes the owner's release wake a sleeper.
  while (core->state.exchange(2, std::memory_order_acquire) != 0) FutexWait(&core->state, 2, nullptr);
}

void Release(CriticalSectionCore* core) {
  if (core->state.exchange(0, std::memory_order_release) == 2) FutexWake(&core->state, 1);
}

}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

namespace detail {

std::mutex& WaitLock() {
  static std::mutex lock;
  return lock;
}

WaitLockHold::WaitLockHold() : m_lock(WaitLock()) {}

// A woken waiter may have returned (its word's memory reused) by the time of
// the kernel call: the call then wakes nobody, or a sleeper of that thread
// whose wait, as every wait here, looks again after waking.
WaitLockHold::~WaitLockHold() {
  m_lock.unlock();
  for (u32 i = 0; i < m_count; ++i) FutexWake(&m_woken[i]->wakes, 1);
}

void WaitLockHold::Add(Waiter* waiter) {
  waiter->wakes.fetch_add(1, std::memory_order_relaxed);
  if (m_count < kHeld)
    m_woken[m_count++] = waiter;
  else
    FutexWake(&waiter->wakes, 1);  // more sleepers than the hold keeps: woken under the lock
}

void NotifyWaiters(KernelObject* object, WaitLockHold& hold) {
  for (Waiter* w : object->waiters) hold.Add(w);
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
  detail::WaitLockHold hold;
  e->signalled = true;
  detail::NotifyWaiters(e, hold);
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
  detail::WaitLockHold hold;
  if (releaseCount > s->maximum - s->count) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return 0;
  }
  if (previousCount) *previousCount = s->count;
  s->count += releaseCount;
  detail::NotifyWaiters(s, hold);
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
  detail::WaitLockHold hold;
  if (m->owner != GetCurrentThreadId() || m->recursion == 0) {
    SetLastError(ERROR_NOT_OWNER);
    return 0;
  }
  if (--m->recursion == 0) {
    m->owner = 0;
    detail::NotifyWaiters(m, hold);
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
  const timespec deadline = DeadlineAfter(milliseconds);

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
      // A wake after the look moves the word: the sleep then returns at once.
      const u32 seen = waiter.wakes.load(std::memory_order_relaxed);
      lk.unlock();
      const bool woken = FutexWait(&waiter.wakes, seen, milliseconds == INFINITE ? nullptr : &deadline);
      lk.lock();
      if (!woken) milliseconds = 0;  // one last look, then time out
    }
    if (registered) Unregister(&waiter, count, handles);
  }
  for (DWORD i = 0; i < count; ++i) detail::Release(handles[i]);
  return result;
}

void InitializeCriticalSection(CRITICAL_SECTION* cs) { InitializeCriticalSectionAndSpinCount(cs, 0); }

BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* cs, DWORD spinCount) {
  CriticalSectionCore* core = new (cs->opaque) CriticalSectionCore;
  core->state.store(0, std::memory_order_relaxed);
  core->owner.store(0, std::memory_order_relaxed);
  core->depth = 0;
  core->spinCount = spinCount;
  return 1;
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
  Core(cs)->~CriticalSectionCore();
}

void EnterCriticalSection(CRITICAL_SECTION* cs) {
  CriticalSectionCore* core = Core(cs);
  const DWORD self = GetCurrentThreadId();
  if (core->owner.load(std::memory_order_relaxed) == self) {
    ++core->depth;
    return;
  }
  if (!TryTake(core)) TakeContended(core);
  core->owner.store(self, std::memory_order_relaxed);
  core->depth = 1;
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) {
  CriticalSectionCore* core = Core(cs);
  const DWORD self = GetCurrentThreadId();
  if (core->owner.load(std::memory_order_relaxed) == self) {
    ++core->depth;
    return 1;
  }
  if (!TryTake(core)) return 0;
  core->owner.store(self, std::memory_order_relaxed);
  core->depth = 1;
  return 1;
}

void LeaveCriticalSection(CRITICAL_SECTION* cs) {
  CriticalSectionCore* core = Core(cs);
  const bool owned = core->owner.load(std::memory_order_relaxed) == GetCurrentThreadId() && core->depth > 0;
  assert(owned && "leaving a critical section the thread does not hold");
  if (!owned) return;  // never release another thread's hold
  if (--core->depth > 0) return;
  core->owner.store(0, std::memory_order_relaxed);
  Release(core);
}

void InitializeConditionVariable(CONDITION_VARIABLE* cv) {
  ConditionCore* core = new (cv->opaque) ConditionCore;
  core->sequence.store(0, std::memory_order_relaxed);
  core->sleepers.store(0, std::memory_order_relaxed);
}

void DeleteConditionVariable(CONDITION_VARIABLE* cv) { Cond(cv)->~ConditionCore(); }

BOOL SleepConditionVariableCS(CONDITION_VARIABLE* cv, CRITICAL_SECTION* cs, DWORD milliseconds) {
  CriticalSectionCore* section = Core(cs);
  ConditionCore* core = Cond(cv);
  assert(section->owner.load(std::memory_order_relaxed) == GetCurrentThreadId() && section->depth == 1 &&
         "the section must be held exactly once");
  // Counted and read under the section: a wake issued after the caller
  // changed its state under the section either sees this sleeper or moves
  // the sequence before the sleep starts.
  core->sleepers.fetch_add(1, std::memory_order_seq_cst);
  const u32 sequence = core->sequence.load(std::memory_order_seq_cst);
  LeaveCriticalSection(cs);
  const timespec deadline = DeadlineAfter(milliseconds);
  const bool woken = FutexWait(&core->sequence, sequence, milliseconds == INFINITE ? nullptr : &deadline);
  core->sleepers.fetch_sub(1, std::memory_order_relaxed);
  EnterCriticalSection(cs);
  if (!woken) {
    SetLastError(WAIT_TIMEOUT);
    return 0;
  }
  return 1;
}

void WakeConditionVariable(CONDITION_VARIABLE* cv) {
  ConditionCore* core = Cond(cv);
  core->sequence.fetch_add(1, std::memory_order_seq_cst);
  if (core->sleepers.load(std::memory_order_seq_cst) != 0) FutexWake(&core->sequence, 1);
}

void WakeAllConditionVariable(CONDITION_VARIABLE* cv) {
  ConditionCore* core = Cond(cv);
  core->sequence.fetch_add(1, std::memory_order_seq_cst);
  if (core->sleepers.load(std::memory_order_seq_cst) != 0) FutexWake(&core->sequence, INT32_MAX);
}

namespace test {
u32 CountWaiters(HANDLE object) {
  if (!object) return 0;
  std::lock_guard lk(detail::WaitLock());
  return static_cast<u32>(object->waiters.size());
}
}  // namespace test

}  // namespace plat
