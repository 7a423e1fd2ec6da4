#pragma once
// Events, semaphores, mutexes, waits on one or several objects, critical
// sections, condition variables and interlocked operations.
#include "platform/types.h"

namespace plat {

// ---- kernel objects -------------------------------------------------------

// Closes a handle of any kind. A thread keeps running when its handle closes.
BOOL CloseHandle(HANDLE handle);

// Manual-reset events stay set until reset; auto-reset events release one
// waiter per set, and a successful wait (also a zero-timeout poll) consumes it.
HANDLE CreateEvent(bool manualReset, bool initialState);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Releasing past the maximum fails (ERROR_TOO_MANY_POSTS) and changes nothing.
HANDLE CreateSemaphore(LONG initialCount, LONG maximumCount);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

// Recursive by owner thread.
HANDLE CreateMutex(bool initialOwner);
BOOL ReleaseMutex(HANDLE mutex);

// WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Wait-any returns WAIT_OBJECT_0 + the lowest signalled index and consumes
// only that object; wait-all consumes every object at once.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds);

// ---- critical sections and condition variables ----------------------------

// Recursive by owner thread.
struct CRITICAL_SECTION {
  alignas(16) unsigned char opaque[64];
};
void InitializeCriticalSection(CRITICAL_SECTION* cs);
// Entering a section held by another thread first spins up to spinCount
// processor pauses, looking at the section at ever wider gaps, before the
// thread sleeps, so that a short section changes hands without going through
// the kernel. Leaving calls the kernel only when a thread sleeps on it.
// Always TRUE.
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* cs, DWORD spinCount);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);

struct CONDITION_VARIABLE {
  alignas(16) unsigned char opaque[64];
};
void InitializeConditionVariable(CONDITION_VARIABLE* cv);
void DeleteConditionVariable(CONDITION_VARIABLE* cv);
// The critical section must be held exactly once by the caller. Returns
// FALSE with ERROR_TIMEOUT-like WAIT_TIMEOUT in GetLastError on time-out.
BOOL SleepConditionVariableCS(CONDITION_VARIABLE* cv, CRITICAL_SECTION* cs, DWORD milliseconds);
void WakeConditionVariable(CONDITION_VARIABLE* cv);
void WakeAllConditionVariable(CONDITION_VARIABLE* cv);

// Scoped critical section.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
  ~CriticalSectionLock() { LeaveCriticalSection(cs_); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CRITICAL_SECTION* cs_;
};

// ---- interlocked operations (full barriers) -------------------------------
// Increment and decrement return the new value; exchange, add and
// compare-exchange return the old one.

inline LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchangeAdd(LONG volatile* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedOr(LONG volatile* p, LONG v) { return __atomic_fetch_or(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedAnd(LONG volatile* p, LONG v) { return __atomic_fetch_and(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

inline i64 InterlockedIncrement64(i64 volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline i64 InterlockedDecrement64(i64 volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline i64 InterlockedExchange64(i64 volatile* p, i64 v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline i64 InterlockedExchangeAdd64(i64 volatile* p, i64 v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
inline i64 InterlockedCompareExchange64(i64 volatile* p, i64 exchange, i64 comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

template <typename T>
inline T* InterlockedExchangePointer(T* volatile* p, T* v) {
  return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
template <typename T>
inline T* InterlockedCompareExchangePointer(T* volatile* p, T* exchange, T* comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

namespace test {
// Threads blocked in a wait on the object now. A test that must act only
// once a thread is known to wait (and not before) waits for this to rise.
u32 CountWaiters(HANDLE object);
}  // namespace test

}  // namespace plat
