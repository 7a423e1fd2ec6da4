#include "platform/thread.h"

#include <SDL.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/detail/kernel_object.h"
#include "platform/platform.h"
#include "platform/sync.h"

namespace plat {

namespace {

std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;
thread_local std::string t_ownName;  // name given by a thread to itself

constexpr size_t kMinStack = 256 * 1024;
constexpr size_t kDefaultStack = 1024 * 1024;

struct ThreadObject final : KernelObject {
  ThreadProc procedure = nullptr;
  void* parameter = nullptr;
  DWORD id = 0;
  pid_t systemId = 0;
  pthread_t pthread{};

  std::mutex gateMutex;  // guards the fields below
  std::condition_variable gate;
  DWORD suspendCount = 0;
  int priority = THREAD_PRIORITY_NORMAL;
  std::string name;
  bool started = false;  // procedure entered

  // Guarded by WaitLock().
  bool exited = false;
  DWORD exitCode = STILL_ACTIVE;

  bool created = false;

  // The pthread stays joinable while a reference lives, so naming it is
  // always valid; the last reference reaps it.
  ~ThreadObject() override {
    if (!created) return;
    if (pthread_equal(pthread, pthread_self())) pthread_detach(pthread);
    else pthread_join(pthread, nullptr);
  }
  bool IsWaitable() const override { return true; }
  bool IsSignalled(DWORD) const override { return exited; }
};

// Lowering priority needs no privilege; raising it is left alone.
void ApplyPriority(pid_t systemId, int priority) {
  if (IsHeadless() || systemId == 0) return;
  int nice = 0;
  if (priority <= THREAD_PRIORITY_IDLE) nice = 19;
  else if (priority <= THREAD_PRIORITY_LOWEST) nice = 5;
  else if (priority == THREAD_PRIORITY_BELOW_NORMAL) nice = 2;
  else return;
  setpriority(PRIO_PROCESS, static_cast<id_t>(systemId), nice);
}

void ApplySystemName(pthread_t thread, const std::string& name) {
  char shortName[16];
  std::size_t n = std::min<std::size_t>(name.size(), 15);
  std::memcpy(shortName, name.data(), n);
  shortName[n] = '\0';
  pthread_setname_np(thread, shortName);
}

void* Trampoline(void* arg) {
  auto* t = static_cast<ThreadObject*>(arg);
  t_threadId = t->id;
  {
    std::unique_lock lk(t->gateMutex);
    t->systemId = static_cast<pid_t>(syscall(SYS_gettid));
    t->gate.wait(lk, [t] { return t->suspendCount == 0; });
    t->started = true;
    ApplyPriority(t->systemId, t->priority);
  }
  DWORD code = t->procedure(t->parameter);
  // SDL keeps per-thread data (its error text) for every thread that calls
  // it, audio included, and frees it by itself only for its own threads.
  SDL_TLSCleanup();
  // The running thread's reference goes in the same step as the exit is
  // signalled: a waiter that then closes the handle holds the last one and
  // joins, so the thread's own thread-local destructors have run by the time
  // the close returns. (Dropped after the signal, it was sometimes the last:
  // the thread detached itself and freed its thread-local memory after its
  // waiter had gone on, which a leak check between the two sees as a leak.)
  bool last = false;
  {
    detail::WaitLockHold hold;
    t->exitCode = code;
    t->exited = true;
    detail::NotifyWaiters(t, hold);
    last = t->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
  }
  if (last) delete t;  // the handle was closed first: the thread detaches itself
  return nullptr;
}

ThreadObject* AsThread(HANDLE handle) { return dynamic_cast<ThreadObject*>(handle); }

}  // namespace

DWORD GetCurrentThreadId() {
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
  return t_threadId;
}

HANDLE CreateThread(size_t stackSize, ThreadProc procedure, void* parameter, DWORD flags, DWORD* threadId) {
  if (!procedure) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* t = new (std::nothrow) ThreadObject();
  if (!t) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  t->procedure = procedure;
  t->parameter = parameter;
  t->id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
  t->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
  t->refs.store(2);  // the handle and the running thread

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackSize == 0 ? kDefaultStack : std::max(stackSize, kMinStack));
  int rc = pthread_create(&t->pthread, &attr, Trampoline, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    t->refs.store(1);
    detail::Release(t);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  t->created = true;
  if (threadId) *threadId = t->id;
  return t;
}

DWORD ResumeThread(HANDLE handle) {
  auto* t = AsThread(handle);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0xFFFFFFFFu;
  }
  std::lock_guard lk(t->gateMutex);
  DWORD previous = t->suspendCount;
  if (t->suspendCount > 0 && --t->suspendCount == 0) t->gate.notify_all();
  return previous;
}

BOOL SetThreadPriority(HANDLE handle, int priority) {
  auto* t = AsThread(handle);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  static constexpr int kValid[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,
                                   THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                                   THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                                   THREAD_PRIORITY_TIME_CRITICAL};
  if (std::find(std::begin(kValid), std::end(kValid), priority) == std::end(kValid)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lk(t->gateMutex);
  t->priority = priority;
  if (t->started) ApplyPriority(t->systemId, priority);
  return 1;
}

int GetThreadPriority(HANDLE handle) {
  auto* t = AsThread(handle);
  if (!t) return THREAD_PRIORITY_ERROR_RETURN;
  std::lock_guard lk(t->gateMutex);
  return t->priority;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
  auto* t = AsThread(handle);
  if (!t || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard lk(detail::WaitLock());
  *exitCode = t->exitCode;
  return 1;
}

DWORD GetThreadId(HANDLE handle) {
  auto* t = AsThread(handle);
  return t ? t->id : 0;
}

BOOL SetThreadName(HANDLE handle, const char* name) {
  if (!name) return 0;
  if (!handle) {
    t_ownName = name;
    ApplySystemName(pthread_self(), t_ownName);
    return 1;
  }
  auto* t = AsThread(handle);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard lk(t->gateMutex);
  t->name = name;
  ApplySystemName(t->pthread, t->name);
  return 1;
}

std::string GetThreadName(HANDLE handle) {
  if (!handle) return t_ownName;
  auto* t = AsThread(handle);
  if (!t) return {};
  std::lock_guard lk(t->gateMutex);
  return t->name;
}

void YieldThread() { sched_yield(); }

namespace test {
std::string GetSystemThreadName(HANDLE handle) {
  char buf[32] = {};
  if (!handle) {
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
  }
  auto* t = AsThread(handle);
  if (!t) return {};
  pthread_getname_np(t->pthread, buf, sizeof buf);
  return buf;
}
}  // namespace test

}  // namespace plat
