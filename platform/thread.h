#pragma once
// Threads: suspended creation, priorities, names and exit codes.
#include <string>

#include "platform/types.h"

namespace plat {

using ThreadProc = DWORD (*)(void* parameter);

constexpr DWORD CREATE_SUSPENDED = 0x4;

// Windows priority values; recorded always, applied as nice on the desktop
// backend where the user may lower a thread's priority.
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// The stack size is a minimum, floored at 256 KiB (0 picks 1 MiB). A thread
// created suspended runs no code of its procedure before ResumeThread.
// The handle is waitable and stays signalled once the thread has ended.
HANDLE CreateThread(size_t stackSize, ThreadProc procedure, void* parameter, DWORD flags, DWORD* threadId);
// Returns the previous suspend count, or 0xFFFFFFFF for a bad handle.
DWORD ResumeThread(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
// STILL_ACTIVE while the thread runs.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
DWORD GetThreadId(HANDLE thread);

// Ids are small positive numbers, unique for the life of the process.
DWORD GetCurrentThreadId();

// Names a thread for debuggers; the full name is kept, the system sees its
// first 15 characters. A null handle names the calling thread.
BOOL SetThreadName(HANDLE thread, const char* name);
std::string GetThreadName(HANDLE thread);

void YieldThread();

// A pause for spin-wait loops: tells the processor the thread is spinning.
inline void YieldProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Polls ready() a while before the caller sleeps on some event: a few
// processor pauses (a peer on another processor answers within them), then
// yields of the processor (the peer may have been woken onto this one, and
// a pure spin would keep it from running). True once ready() holds.
template <typename Ready>
bool SpinBriefly(Ready ready, u32 pauses = 32, u32 yields = 64) {
  for (u32 i = 0; i < pauses; ++i) {
    if (ready()) return true;
    YieldProcessor();
  }
  for (u32 i = 0; i < yields; ++i) {
    if (ready()) return true;
    YieldThread();
  }
  return ready();
}

namespace test {
// The name the operating system holds for the thread (at most 15 characters).
std::string GetSystemThreadName(HANDLE thread);
}  // namespace test

}  // namespace plat
