/*
 * Exercises threads, waitable objects, critical sections, condition variables and interlocked
 * operations, mostly with real threads. A test typically puts its shared state in a local struct,
 * hands the address to CreateThread as a void pointer, and must see the thread finish with it
 * before the struct goes out of scope. Where order matters, tests wait until a thread is known to
 * block or a counter to move instead of guessing a delay. Waits with a zero timeout serve as
 * polls, but they also consume what they find, so the order of the checks is part of each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/time.h"
#include "tools/testing/wait.h"

namespace {

using namespace plat;

struct Counter {
  std::atomic<int> runs{0};
};

// The result 7 is distinct from the zero that the test starts its exit code with, so reading 7
// back shows the value really came from this function.
DWORD CountRun(void* p) {
  static_cast<Counter*>(p)->runs.fetch_add(1);
  return 7;
}

TEST(PlatThreads, SuspendedThreadRunsNothingBeforeResume) {
  Counter c;
  DWORD id = 0;
  HANDLE t = CreateThread(0, CountRun, &c, CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(SetThreadName(t, "SynergisticDispatcherTask"));
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_ABOVE_NORMAL));
  // A thread that had started would finish almost at once, so a time-out here together with an
  // untouched counter shows it is still held.
  EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
  EXPECT_EQ(c.runs.load(), 0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // Name and priority set while suspended stick; the system keeps 15 characters.
  EXPECT_EQ(GetThreadName(t), "SynergisticDispatcherTask");
  EXPECT_EQ(test::GetSystemThreadName(t), "SynergisticDisp");
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_ABOVE_NORMAL);

  // ResumeThread returns the suspend count from before the call: 1 for the suspended thread here,
  // 0 further down once nothing is left to resume.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(c.runs.load(), 1);
  // A thread handle stays signalled after exit.
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(ResumeThread(t), 0u);
  CloseHandle(t);
}

TEST(PlatThreads, BadPriorityRefused) {
  Counter c;
  HANDLE t = CreateThread(0, CountRun, &c, 0, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(SetThreadPriority(t, 3));
  // The thread started at once and writes to c, a local of this test, so it must end before the
  // test returns.
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
}

TEST(PlatThreads, HandleClosedWhileRunningLetsThreadFinish) {
  struct Ctx {
    // A manual-reset event stays set, so the thread gets through whether it reaches its wait
    // before or after SetEvent.
    HANDLE go;
    std::atomic<bool> done{false};
  } ctx{CreateEvent(true, false)};
  HANDLE t = CreateThread(0, [](void* p) -> DWORD {
      auto* c = static_cast<Ctx*>(p);
      WaitForSingleObject(c->go, INFINITE);
      c->done = true;
      return 0;
    }, &ctx, 0, nullptr);
  ASSERT_NE(t, nullptr);
  // The thread cannot pass its wait before go is set below, so the handle is certain to close
  // while the thread is unfinished. From here on only the done flag can tell that it ended.
  CloseHandle(t);
  SetEvent(ctx.go);
  EXPECT_TRUE(talv::testing::WaitUntil([&] { return ctx.done.load(); }));
  // The thread sets done after its wait on go has returned, so once done is seen it no longer uses
  // the event.
  CloseHandle(ctx.go);
}

// A thread-local object whose destructor, run as the thread ends, is slow
// enough that a close racing past it would be seen.
struct SlowThreadExit {
  // Stays null on a thread that did not set it, and the destructor then does nothing.
  std::atomic<bool>* ran = nullptr;
  ~SlowThreadExit() {
    if (!ran) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ran->store(true);
  }
};
thread_local SlowThreadExit t_slowExit;

// The flag may be set only by the thread-local destructor, 20 ms after the thread function
// returned. If the wait and the close could both return earlier, the check would read false, and
// the late store would land in a local of a finished round. Twenty rounds give a race more chances
// to show.
TEST(PlatThreads, CloseAfterTheWaitReturnsOnceTheThreadsOwnDestructorsRan) {
  for (int round = 0; round < 20; ++round) {
    std::atomic<bool> ran{false};
    HANDLE t = CreateThread(0, [](void* p) -> DWORD {
        // Touching the thread-local creates this thread's own copy, whose destructor then runs at
        // thread exit.
        t_slowExit.ran = static_cast<std::atomic<bool>*>(p);
        return 0;
      }, &ran, 0, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    CloseHandle(t);
    EXPECT_TRUE(ran.load()) << "round " << round;
  }
}

struct WaitCtx {
  HANDLE event;
  std::atomic<int> woken{0};
};

// Counts only waits that ended with the signal, so a failed wait leaves woken short and the test
// notices.
DWORD WaitOnce(void* p) {
  auto* c = static_cast<WaitCtx*>(p);
  if (WaitForSingleObject(c->event, INFINITE) == WAIT_OBJECT_0) c->woken.fetch_add(1);
  return 0;
}

TEST(PlatEvents, AutoResetWakesExactlyOneWaiter) {
  WaitCtx ctx{CreateEvent(false, false)};
  std::vector<HANDLE> threads;
  for (int i = 0; i < 4; ++i) threads.push_back(CreateThread(0, WaitOnce, &ctx, 0, nullptr));
  ASSERT_TRUE(talv::testing::WaitForWaiters(ctx.event, 4));
  // The set wakes all four sleepers, but each looks again under the wait lock. The first clears
  // the signal; the others find it clear and sleep on, still listed as waiters.
  SetEvent(ctx.event);
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return ctx.woken.load() == 1; }));
  // The other three wait on, and the signal was consumed: a poll now fails.
  EXPECT_EQ(test::CountWaiters(ctx.event), 3u);
  EXPECT_EQ(WaitForSingleObject(ctx.event, 0), WAIT_TIMEOUT);
  EXPECT_EQ(ctx.woken.load(), 1);
  for (int i = 0; i < 3; ++i) {
    SetEvent(ctx.event);
    // Each set must be taken before the next one. The event holds a single flag, so two sets in a
    // row could merge into one and leave a thread asleep. The expected counts are 2, 3 and 4.
    ASSERT_TRUE(talv::testing::WaitUntil([&] { return ctx.woken.load() == 2 + i; }));
  }
  EXPECT_EQ(WaitForMultipleObjects(4, threads.data(), true, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ctx.woken.load(), 4);
  EXPECT_EQ(test::CountWaiters(ctx.event), 0u);
  for (HANDLE t : threads) CloseHandle(t);
  CloseHandle(ctx.event);
}

TEST(PlatEvents, ZeroTimeoutPollConsumesAutoReset) {
  HANDLE e = CreateEvent(false, true);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);

  // The manual-reset counterpart: both polls succeed because a wait leaves the signal alone, and
  // only ResetEvent clears it.
  HANDLE m = CreateEvent(true, true);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  ResetEvent(m);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
  CloseHandle(m);
}

TEST(PlatEvents, WaitAnyReturnsLowestSignalledAndConsumesOnlyIt) {
  HANDLE e[3] = {CreateEvent(false, false), CreateEvent(false, true), CreateEvent(false, true)};
  // Index 0 is clear while 1 and 2 are set, so the lowest signalled index is 1 and only that event
  // is reset.
  EXPECT_EQ(WaitForMultipleObjects(3, e, false, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForSingleObject(e[2], 0), WAIT_OBJECT_0);  // still set
  // Event 2 was just consumed by the poll, so this time-out shows that event 1 was consumed by the
  // wait-any too.
  EXPECT_EQ(WaitForMultipleObjects(3, e, false, 10), WAIT_TIMEOUT);
  for (HANDLE h : e) CloseHandle(h);
}

TEST(PlatEvents, WaitAllNeedsEveryObject) {
  HANDLE e[2] = {CreateEvent(false, true), CreateEvent(false, false)};
  EXPECT_EQ(WaitForMultipleObjects(2, e, true, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_OBJECT_0);  // not consumed by the failed wait-all
  // The poll above took the signal of the first event, so both have to be set for the wait-all to
  // succeed.
  SetEvent(e[0]);
  SetEvent(e[1]);
  EXPECT_EQ(WaitForMultipleObjects(2, e, true, 0), WAIT_OBJECT_0);
  // A wait-any finds nothing, which shows that the wait-all consumed both events.
  EXPECT_EQ(WaitForMultipleObjects(2, e, false, 0), WAIT_TIMEOUT);
  for (HANDLE h : e) CloseHandle(h);
}

TEST(PlatEvents, WaitWakesOnSetFromAnotherThread) {
  HANDLE e = CreateEvent(false, false);
  HANDLE t = CreateThread(0, [](void* p) -> DWORD {
      // Sets the event only once the main thread sleeps on it.
      const bool blocked = talv::testing::WaitForWaiters(static_cast<HANDLE>(p));
      // Sets the event even when no waiter was seen, because the main thread waits without a time
      // limit and would otherwise hang. The exit code carries the failure instead.
      SetEvent(static_cast<HANDLE>(p));
      return blocked ? 0 : 1;
    }, e, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
  WaitForSingleObject(t, INFINITE);
  // Starts at 2, which the thread never returns, so an unwritten code cannot pass for a result.
  DWORD code = 2;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 0u) << "the wait was not seen blocking before the set";
  CloseHandle(t);
  CloseHandle(e);
}

TEST(PlatSemaphores, ReleasePastMaximumFailsAndChangesNothing) {
  HANDLE s = CreateSemaphore(1, 2);
  LONG prev = -1;
  // The count is 1 of 2, leaving room for one. Releasing 2 is refused whole, and prev keeps its
  // -1.
  EXPECT_FALSE(ReleaseSemaphore(s, 2, &prev));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(prev, -1);
  EXPECT_TRUE(ReleaseSemaphore(s, 1, &prev));
  EXPECT_EQ(prev, 1);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
  // The one accepted release raised the count to 2, so exactly two polls succeed and the third
  // times out.
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  // An initial count above the maximum is refused with a null handle, so there is nothing to
  // close.
  EXPECT_EQ(CreateSemaphore(3, 2), nullptr);
  CloseHandle(s);
}

TEST(PlatMutexes, RecursiveByOwnerAndExclusive) {
  HANDLE m = CreateMutex(false);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  // The owner's second wait succeeds at once and raises the recursion depth to 2. It therefore
  // takes two releases to free the mutex, and a third is refused because nobody owns it any more.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  struct Ctx {
    HANDLE m;
    DWORD result = 0;
    // Both results start at values the test rejects, so a thread that did nothing cannot pass.
    BOOL released = 1;
  } ctx{m};
  HANDLE t = CreateThread(0, [](void* p) -> DWORD {
      auto* c = static_cast<Ctx*>(p);
      c->released = ReleaseMutex(c->m);  // not the owner
      c->result = WaitForSingleObject(c->m, 0);
      return 0;
    }, &ctx, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_FALSE(ctx.released);
  EXPECT_EQ(ctx.result, WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST(PlatCriticalSections, RecursiveAndExclusive) {
  for (const DWORD spinCount : {0u, 4000u}) {
    CRITICAL_SECTION cs;
    InitializeCriticalSectionAndSpinCount(&cs, spinCount);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    struct Ctx {
      CRITICAL_SECTION* cs;
      BOOL got = 1;
    } ctx{&cs};
    HANDLE t = CreateThread(0, [](void* p) -> DWORD {
        auto* c = static_cast<Ctx*>(p);
        // The main thread holds the section while it waits for this thread, so a plain
        // EnterCriticalSection here would deadlock. The try returns at once.
        c->got = TryEnterCriticalSection(c->cs);
        if (c->got) LeaveCriticalSection(c->cs);
        return 0;
      }, &ctx, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    EXPECT_FALSE(ctx.got) << spinCount;
    // Two entries need two leaves; the first only lowers the depth from 2 to 1.
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
  }
}

// Threads that spin before they sleep still take the section one at a time,
// nested entries included, and a condition wait gives it back whole.
TEST(PlatCriticalSections, SpinningEntriesStayExclusive) {
  constexpr int kThreads = 4, kRounds = 20000;
  // With 1, a contended entry looks once and then sleeps, which stresses the kernel path. With
  // 4000, the pauses double from 1 up to 1024 and stay there, adding up to 2047, 3071 and then
  // 4095, so a thread looks up to 13 times before it sleeps.
  for (const DWORD spinCount : {1u, 4000u}) {
    struct Ctx {
      CRITICAL_SECTION cs;
      CONDITION_VARIABLE cv;
      int count = 0;  // guarded by cs
      // A plain int on purpose: it is changed only inside the section, so any value but 1 after
      // the increment means that two threads were in at once.
      int inside = 0;
      bool overlapped = false;
    } ctx;
    InitializeCriticalSectionAndSpinCount(&ctx.cs, spinCount);
    InitializeConditionVariable(&ctx.cv);
    std::vector<HANDLE> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.push_back(CreateThread(0, [](void* p) -> DWORD {
          auto* c = static_cast<Ctx*>(p);
          for (int i = 0; i < kRounds; ++i) {
            EnterCriticalSection(&c->cs);
            EnterCriticalSection(&c->cs);
            if (++c->inside != 1) c->overlapped = true;
            ++c->count;
            --c->inside;
            LeaveCriticalSection(&c->cs);
            // Still inside the outer entry, so the count is read under the section. Only the very
            // last of the 80000 rounds sees the total and wakes the main thread.
            if (c->count == kThreads * kRounds) WakeAllConditionVariable(&c->cv);
            LeaveCriticalSection(&c->cs);
          }
          return 0;
        }, &ctx, 0, nullptr));
    // Entered once only, as the condition wait requires. If the threads are already done, the loop
    // condition fails and no sleep happens.
    EnterCriticalSection(&ctx.cs);
    while (ctx.count < kThreads * kRounds) SleepConditionVariableCS(&ctx.cv, &ctx.cs, INFINITE);
    LeaveCriticalSection(&ctx.cs);
    for (HANDLE t : threads) {
      WaitForSingleObject(t, INFINITE);
      CloseHandle(t);
    }
    EXPECT_EQ(ctx.count, kThreads * kRounds) << spinCount;
    EXPECT_FALSE(ctx.overlapped) << spinCount;
    // After the condition wait the section is free for anyone.
    HANDLE t = CreateThread(0, [](void* p) -> DWORD {
        auto* cs = static_cast<CRITICAL_SECTION*>(p);
        // Tried on another thread because the main thread, if it still held the section, would get
        // in recursively and hide the mistake.
        if (!TryEnterCriticalSection(cs)) return 0;
        LeaveCriticalSection(cs);
        return 1;
      }, &ctx.cs, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    DWORD got = 0;
    GetExitCodeThread(t, &got);
    CloseHandle(t);
    EXPECT_EQ(got, 1u) << spinCount;
    DeleteConditionVariable(&ctx.cv);
    DeleteCriticalSection(&ctx.cs);
  }
}

// Each single wake with a ticket lets exactly one more sleeper through:
// wakes racing with threads about to sleep, or with woken threads not yet
// back in the section, are not lost.
TEST(PlatCriticalSections, SingleWakesHandTicketsToEverySleeper) {
  // 4 threads taking 200 tickets each need 800, exactly the number the main thread hands out
  // below.
  constexpr int kThreads = 4, kRounds = 200;
  for (const DWORD spinCount : {0u, 1024u}) {
    struct Ctx {
      CRITICAL_SECTION cs;
      CONDITION_VARIABLE cv;
      int tickets = 0;  // guarded by cs
      int taken = 0;
      std::atomic<int> finished{0};
    } ctx;
    InitializeCriticalSectionAndSpinCount(&ctx.cs, spinCount);
    InitializeConditionVariable(&ctx.cv);
    std::vector<HANDLE> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.push_back(CreateThread(0, [](void* p) -> DWORD {
          auto* c = static_cast<Ctx*>(p);
          for (int i = 0; i < kRounds; ++i) {
            EnterCriticalSection(&c->cs);
            while (c->tickets == 0) SleepConditionVariableCS(&c->cv, &c->cs, INFINITE);
            // The loop ended with the section held and at least one ticket present, so the count
            // cannot drop below zero.
            --c->tickets;
            ++c->taken;
            LeaveCriticalSection(&c->cs);
          }
          c->finished.fetch_add(1);
          return 0;
        }, &ctx, 0, nullptr));
    for (int i = 0; i < kThreads * kRounds; ++i) {
      EnterCriticalSection(&ctx.cs);
      // The ticket is added under the section before the wake. A thread that is not asleep yet
      // finds it in the counter and skips the sleep, so a wake that reaches nobody costs nothing.
      ++ctx.tickets;
      WakeConditionVariable(&ctx.cv);
      LeaveCriticalSection(&ctx.cs);
    }
    const bool finished = talv::testing::WaitUntil([&] { return ctx.finished.load() == kThreads; });
    EXPECT_TRUE(finished) << spinCount;
    if (!finished) {  // let the stuck threads out so that the test ends
      EnterCriticalSection(&ctx.cs);
      // Another 800 tickets cover every round still open, so no thread can run out again after the
      // wake.
      ctx.tickets += kThreads * kRounds;
      WakeAllConditionVariable(&ctx.cv);
      LeaveCriticalSection(&ctx.cs);
    }
    for (HANDLE t : threads) {
      WaitForSingleObject(t, INFINITE);
      CloseHandle(t);
    }
    // The extra tickets of the rescue would spoil both totals, so they are compared only after a
    // normal finish.
    if (finished) {
      EXPECT_EQ(ctx.taken, kThreads * kRounds) << spinCount;
      EXPECT_EQ(ctx.tickets, 0) << spinCount;
    }
    DeleteConditionVariable(&ctx.cv);
    DeleteCriticalSection(&ctx.cs);
  }
}

TEST(PlatCriticalSections, ConditionVariableTimesOutAndWakes) {
  CRITICAL_SECTION cs;
  CONDITION_VARIABLE cv;
  InitializeCriticalSection(&cs);
  InitializeConditionVariable(&cv);
  EnterCriticalSection(&cs);
  EXPECT_FALSE(SleepConditionVariableCS(&cv, &cs, 10));
  // The section is entered again even when the sleep times out, so this leave is still owed.
  LeaveCriticalSection(&cs);

  struct Ctx {
    CRITICAL_SECTION* cs;
    CONDITION_VARIABLE* cv;
    bool flag = false;
  } ctx{&cs, &cv};
  HANDLE t = CreateThread(0, [](void* p) -> DWORD {
      auto* c = static_cast<Ctx*>(p);
      EnterCriticalSection(c->cs);
      // The flag changes under the section in which the main thread tests it. The main thread
      // therefore either sees it set and does not sleep, or is already counted as a sleeper when
      // the wake comes.
      c->flag = true;
      WakeAllConditionVariable(c->cv);
      LeaveCriticalSection(c->cs);
      return 0;
    }, &ctx, 0, nullptr);
  EnterCriticalSection(&cs);
  while (!ctx.flag) SleepConditionVariableCS(&cv, &cs, INFINITE);
  LeaveCriticalSection(&cs);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  DeleteConditionVariable(&cv);
  DeleteCriticalSection(&cs);
}

// The value goes 5, 6, 5, 9, 11 and finally 1. Both 32-bit compare-exchanges return the old 11,
// the failed one with comparand 0 as well as the successful one, so only reading v afterwards
// tells them apart.
TEST(PlatInterlocked, ReturnValues) {
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 2), 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 0), 11);
  EXPECT_EQ(v, 11);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 11), 11);
  EXPECT_EQ(v, 1);
  i64 w = 0;
  EXPECT_EQ(InterlockedIncrement64(&w), 1);
  EXPECT_EQ(InterlockedCompareExchange64(&w, 5, 1), 1);
  EXPECT_EQ(w, 5);
}

}  // namespace
