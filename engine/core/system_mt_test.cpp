// Engine threads, the game's thread wrapper and reference counts under contention.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "engine/core/system.h"
#include "engine/core/thread.h"
#include "platform/thread.h"
#include "platform/time.h"
#include "tools/testing/wait.h"

namespace {

using orgl::CDX11SimpleThread;
using orgl::CDX11System;

// Each test gets a fresh system over a 4 MiB block owned by the fixture, so engine objects a test
// forgets show up as used blocks at the end. The block is a member, hence it outlives the system
// that TearDown releases.
class SystemThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = CDX11System::Create(block_.data(), block_.size(), nullptr);
    ASSERT_NE(system_, nullptr);
  }
  void TearDown() override {
    // The allocator is reached through the system, so the count has to be read before the
    // reference is given up.
    EXPECT_EQ(system_->GetAllocator()->CountUsedBlocks(), 0u) << "leaked engine objects";
    orgl::ReleaseResourceRef(system_);
  }
  std::vector<u8> block_ = std::vector<u8>(4 << 20);
  CDX11System* system_ = nullptr;
};

// Shared by a test and the thread it starts. The counter is atomic because the test reads it while
// the thread is alive; name is a plain string and may be read only after Join.
struct Body {
  std::atomic<int> runs{0};
  std::atomic<bool> startedBeforeEvent{false};
  std::string name;
};

// Runs on the engine thread and stores the thread name as seen from inside the body. The result
// 1234 is there for a test to recognise in what Join returns.
u32 CountingEntry(CDX11SimpleThread* thread, void* arg) {
  auto* body = static_cast<Body*>(arg);
  body->runs.fetch_add(1);
  body->name = plat::GetThreadName(nullptr);
  (void)thread;
  return 1234;
}

TEST_F(SystemThreads, BodyRunsOnlyAfterStartEventAndJoinReturnsResult) {
  Body body;
  CDX11SimpleThread* t = system_->CreateThread(CountingEntry, &body, 65536, 3, 0, "CBackReadMgr");
  ASSERT_NE(t, nullptr);
  // The fourth argument of CreateThread is an index, not a priority: 3 gives platform priority 0,
  // and 6 gives 15 in the next test.
  EXPECT_EQ(plat::GetThreadPriority(t->GetHandle()), 0);
  EXPECT_STREQ(t->GetName(), "CBackReadMgr");
  // Parked on the start event, the body not yet run.
  ASSERT_TRUE(talv::testing::WaitForWaiters(t->GetStartEvent()));
  // The thread is known to be blocked on its start event by now, so a zero here means the body is
  // held back, not merely that the thread was slow to come up.
  EXPECT_EQ(body.runs.load(), 0);
  t->Start();
  // Join also orders the body's writes before the reads below, which the plain string name needs.
  EXPECT_EQ(t->Join(), 1234u);
  EXPECT_EQ(body.runs.load(), 1);
  EXPECT_EQ(body.name, "CBackReadMgr");
  orgl::ReleaseResourceRef(t);
}

// Index 6 is the highest one accepted and 7 the first refused. 0xFFFFFFFF covers a -1 passed as
// unsigned, which must not get past the check.
TEST_F(SystemThreads, PriorityIndexIsRangeChecked) {
  Body body;
  EXPECT_EQ(system_->CreateThread(CountingEntry, &body, 0, 7, 0, nullptr), nullptr);
  EXPECT_EQ(system_->CreateThread(CountingEntry, &body, 0, 0xFFFFFFFFu, 0, nullptr), nullptr);
  CDX11SimpleThread* t = system_->CreateThread(CountingEntry, &body, 0, 6, 0, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(plat::GetThreadPriority(t->GetHandle()), 15);
  EXPECT_STREQ(t->GetName(), "");
  // The thread holds a pointer to the local body, so it is run to its end before the test returns.
  t->Start();
  t->Join();
  orgl::ReleaseResourceRef(t);
}

// The owner gives up its reference while the body cannot yet finish, because go is still unset.
// From then on the thread's own reference is what keeps the object alive.
TEST_F(SystemThreads, OwnerReleasingEarlyLeavesTheThreadToFreeItself) {
  struct Ctx {
    plat::HANDLE go = plat::CreateEvent(true, false);
    plat::HANDLE done = plat::CreateEvent(true, false);
  } ctx;
  // No Join is possible in this test, since t may be gone at any moment after the release; the
  // done event stands in for it.
  CDX11SimpleThread* t = system_->CreateThread(
      [](CDX11SimpleThread*, void* p) -> u32 {
        auto* c = static_cast<Ctx*>(p);
        plat::WaitForSingleObject(c->go, plat::INFINITE);
        plat::SetEvent(c->done);
        return 0;
      },
      &ctx, 0, 3, 0, nullptr);
  ASSERT_NE(t, nullptr);
  t->Start();
  orgl::ReleaseResourceRef(t);  // the running thread still holds its reference
  plat::SetEvent(ctx.go);
  // The event is set inside the body, before the thread gives back its reference, so the block
  // count has to be polled afterwards instead of being read once.
  plat::WaitForSingleObject(ctx.done, plat::INFINITE);
  // The thread drops its own reference last, after its body returned.
  EXPECT_TRUE(talv::testing::WaitUntil([&] { return system_->GetAllocator()->CountUsedBlocks() == 0; }));
  // Setting done was the body's last use of ctx, so both handles can be closed now.
  plat::CloseHandle(ctx.go);
  plat::CloseHandle(ctx.done);
}

struct WrapperCtx {
  std::atomic<int> runs{0};
  std::atomic<bool> stopSeen{false};
  std::atomic<int> loops{0};
};

// The stop check comes before the work of each pass, so a stop that is already set on entry leaves
// loops at 0 while runs still becomes 1.
u32 WrapperEntry(CThread* thread, void* arg) {
  auto* ctx = static_cast<WrapperCtx*>(arg);
  ctx->runs.fetch_add(1);
  while (!thread->IsStopRequested()) {
    ctx->loops.fetch_add(1);
    plat::Sleep(1);
  }
  ctx->stopSeen = true;
  return 0;
}

TEST_F(SystemThreads, CThreadRunsUntilStopped) {
  WrapperCtx ctx;
  CThread* t = CThread::Create(system_->GetAllocator(), &ctx, WrapperEntry, 2, true, 32768, 0, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->GetEngineThread()->GetName(), "CThread");
  // Waiting for one finished pass makes sure that the stop arrives at a loop in progress.
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return ctx.loops.load() != 0; }));
  // Destroy joins the thread, so the values read below are final and ctx can go out of scope.
  CThread::Destroy(system_->GetAllocator(), t);
  EXPECT_EQ(ctx.runs.load(), 1);
  EXPECT_TRUE(ctx.stopSeen.load());
}

// Destroy has to start a parked thread in order to join it. The stop event is set before that
// start, so the entry runs once, finds the stop on its first check and makes no pass.
TEST_F(SystemThreads, StoppingANeverStartedCThreadRunsItOnceWithStopSet) {
  WrapperCtx ctx;
  CThread* t = CThread::Create(system_->GetAllocator(), &ctx, WrapperEntry, 2, false, 32768, 0, "Worker");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->GetEngineThread()->GetName(), "Worker");
  ASSERT_TRUE(talv::testing::WaitForWaiters(t->GetEngineThread()->GetStartEvent()));
  EXPECT_EQ(ctx.runs.load(), 0);
  CThread::Destroy(system_->GetAllocator(), t);
  EXPECT_EQ(ctx.runs.load(), 1);
  EXPECT_EQ(ctx.loops.load(), 0);
  EXPECT_TRUE(ctx.stopSeen.load());
  CThread::Destroy(system_->GetAllocator(), nullptr);
}

// The second argument is autoReset. A manual event stays signalled after a successful wait, so two
// waits succeed; the automatic one is used up by its first wait, and the second times out.
// Timeouts of 0 keep the calls from blocking.
TEST_F(SystemThreads, EventObjects) {
  SEventObject* manual = CreateEventObject(system_->GetAllocator(), false);
  SEventObject* automatic = CreateEventObject(system_->GetAllocator(), true);
  ASSERT_TRUE(manual && automatic);
  EXPECT_EQ(reinterpret_cast<uptr>(manual->cell) % 16, 0u);
  plat::SetEvent(manual->Get());
  plat::SetEvent(automatic->Get());
  EXPECT_EQ(plat::WaitForSingleObject(manual->Get(), 0), plat::WAIT_OBJECT_0);
  EXPECT_EQ(plat::WaitForSingleObject(manual->Get(), 0), plat::WAIT_OBJECT_0);
  EXPECT_EQ(plat::WaitForSingleObject(automatic->Get(), 0), plat::WAIT_OBJECT_0);
  EXPECT_EQ(plat::WaitForSingleObject(automatic->Get(), 0), plat::WAIT_TIMEOUT);
  DestroyEventObject(system_->GetAllocator(), manual);
  DestroyEventObject(system_->GetAllocator(), automatic);
  DestroyEventObject(system_->GetAllocator(), nullptr);
}

// A resource that records how it was destroyed.
struct Probe : orgl::CSafeResource {
  std::atomic<int>* destroyed;
  std::atomic<bool>* lockHeldAtDestroy;
  // The attempt is made on a helper thread because a critical section lets its owner enter again:
  // tried from this thread, it would succeed even with the lock held.
  void Destroy() override {
    // The resource lock must have been left: another thread can take it.
    struct Try {
      std::atomic<bool> got{false};
    } t;
    plat::HANDLE h = plat::CreateThread(0, [](void* p) -> plat::DWORD {
        auto* tr = static_cast<Try*>(p);
        if (plat::TryEnterCriticalSection(orgl::GetResourceLock())) {
          tr->got = true;
          plat::LeaveCriticalSection(orgl::GetResourceLock());
        }
        return 0;
      }, &t, 0, nullptr);
    // The helper writes to the local t, so it must have ended before t is read or leaves scope.
    plat::WaitForSingleObject(h, plat::INFINITE);
    plat::CloseHandle(h);
    if (!t.got) lockHeldAtDestroy->store(true);
    destroyed->fetch_add(1);
  }
};

TEST_F(SystemThreads, ConcurrentReleasesDestroyOnceOutsideTheLock) {
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> destroyed{0};
    std::atomic<bool> lockHeld{false};
    Probe probe;
    probe.destroyed = &destroyed;
    probe.lockHeldAtDestroy = &lockHeld;
    constexpr int kThreads = 8;
    // One reference plus seven added below makes eight, one for each releasing thread.
    probe.m_refCount = 1;
    for (int i = 1; i < kThreads; ++i) orgl::AddResourceRef(&probe);
    plat::HANDLE go = plat::CreateEvent(true, false);
    struct Arg {
      Probe* probe;
      plat::HANDLE go;
    } arg{&probe, go};
    std::vector<plat::HANDLE> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.push_back(plat::CreateThread(0, [](void* p) -> plat::DWORD {
          auto* a = static_cast<Arg*>(p);
          plat::WaitForSingleObject(a->go, plat::INFINITE);
          orgl::ReleaseResourceRef(a->probe);
          return 0;
        }, &arg, 0, nullptr));
    }
    // The event is manual-reset, so a single set lets all eight threads go at once and their
    // releases collide.
    plat::SetEvent(go);
    plat::WaitForMultipleObjects(kThreads, threads.data(), true, plat::INFINITE);
    for (plat::HANDLE h : threads) plat::CloseHandle(h);
    plat::CloseHandle(go);
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_FALSE(lockHeld.load());
    // The probe lives on the stack and its Destroy frees nothing, so the count can still be read
    // after destruction.
    EXPECT_EQ(probe.m_refCount, 0u);
  }
}

}  // namespace
