// The broadcast signal, the stage job manager and its thread pool.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/test_system.h"
#include "game/stage/broadcast_event.h"
#include "game/stage/stage_culling.h"
#include "game/stage/stage_jobs.h"
#include "tools/testing/failing_allocator.h"
#include "tools/testing/wait.h"

namespace {

// Ten seconds, the limit given to the waits and guarded calls below, so that a lost wake-up shows
// as a failed test and not as a run that never ends.
constexpr std::chrono::milliseconds kJobHangGuard{10000};

// ---- broadcast signal ------------------------------------------------------------

class BroadcastEventTest : public ::testing::Test {
 protected:
  orgl::test::CTestSystem m_system;
};

// In this mode the event starts clear and a successful Wait uses up the signal. Wait(0) serves as
// a poll, and the lock is held around each call.
TEST_F(BroadcastEventTest, LatchesAndCoalescesSignals) {
  CBroadcastEvent event;
  ASSERT_TRUE(event.Init(false, false));
  {
    CBroadcastEventLock hold(event);
    EXPECT_FALSE(event.Wait(0));
    // A Signal with nobody waiting stays set for the next Wait.
    event.Signal();
    EXPECT_TRUE(event.Wait(0));
    // Several Signals before one Wait count once.
    event.Signal();
    event.Signal();
    event.Signal();
    EXPECT_TRUE(event.Wait(0));
    // The Wait before this one took the single latched signal, so nothing is left of the three.
    EXPECT_FALSE(event.Wait(0));
  }
  event.Destroy();
}

// This is the mode the job records use: any number of callers can see the same finished job, and
// only Reset clears it.
TEST_F(BroadcastEventTest, KeepSignalledStaysSetAfterAWaiterLeaves) {
  CBroadcastEvent event;
  ASSERT_TRUE(event.Init(true, true));
  {
    CBroadcastEventLock hold(event);
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0));
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
  }
  event.Destroy();
}

// Every waiter present at a Signal wakes, and a waiter arriving after they all
// left finds the event reset again.
TEST_F(BroadcastEventTest, SignalWakesEveryWaiter) {
  CBroadcastEvent event;
  ASSERT_TRUE(event.Init(false, false));
  constexpr u32 kWaiters = 3;
  std::atomic<u32> woken{0};
  std::vector<std::thread> waiters;
  for (u32 i = 0; i < kWaiters; ++i) {
    // Each waiter blocks inside Wait while holding the lock object, so Wait has to let go of the
    // lock meanwhile; otherwise the other waiters and the signalling thread could never enter.
    waiters.emplace_back([&] {
      CBroadcastEventLock hold(event);
      if (event.Wait(plat::INFINITE)) woken.fetch_add(1);
    });
  }
  // The signal may only go out once all three are waiting. A thread that arrived after the others
  // had left would find the event reset and block for ever.
  ASSERT_TRUE(talv::testing::WaitForWaiters(event.GetEvent(), kWaiters, kJobHangGuard));
  {
    CBroadcastEventLock hold(event);
    event.Signal();
  }
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), kWaiters);
  {
    CBroadcastEventLock hold(event);
    EXPECT_FALSE(event.Wait(0));
  }
  event.Destroy();
}

// ---- job manager and pool ----------------------------------------------------------

struct CountingInput {
  // Shared by all jobs of a test and raised on either worker, hence atomic and held by pointer.
  std::atomic<u32>* runs;
  u32 value;
  u32 result;
};

// Computes value * 3 + 1 by way of the work block, so that both blocks are really used: value 5
// stores 15 and gives result 16.
void CountingBody(void* input, void* work) {
  auto* in = static_cast<CountingInput*>(input);
  *static_cast<u32*>(work) = in->value * 3;
  in->result = *static_cast<u32*>(work) + 1;
  in->runs->fetch_add(1);
}

// All four kinds are alike, so a test can take a record of any kind and read its input block as
// CountingInput.
constexpr StageJobKind kCountingKinds[kStageJobKindCount] = {
    {sizeof(CountingInput), 64, CountingBody},
    {sizeof(CountingInput), 64, CountingBody},
    {sizeof(CountingInput), 64, CountingBody},
    {sizeof(CountingInput), 64, CountingBody},
};

class CountingListener : public IStageJobListener {
 public:
  void OnJobDone(StageJobRecord* record) override {
    // IsSet is called without taking the lock because RunJob already holds it while telling the
    // listener.
    EXPECT_TRUE(record->done.IsSet());
    done.fetch_add(1);
  }
  std::atomic<u32> done{0};
};

class StageJobManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_manager = CStageJobManager::Create(m_system.Get()->GetAllocator(), m_system.Get(), kCountingKinds);
    ASSERT_NE(m_manager, nullptr);
  }
  // The manager goes before m_system, whose allocator and locks it uses. Destroy joins the pool's
  // threads, which is why it runs under the guard.
  void TearDown() override {
    if (m_manager) talv::testing::CallWithHangGuard("manager destroy", [&] { m_manager->Destroy(); }, kJobHangGuard);
  }

  orgl::test::CTestSystem m_system;
  CStageJobManager* m_manager = nullptr;
};

// The step-4 start: the kind-0 job fills the player's row spans, and with
// both records taken the start reports no job (the step then has nothing to
// wait for).
TEST(StageCellSpanJobTest, FillsTheRowSpans) {
  orgl::test::CTestSystem system;
  // Only kind 0 runs the real body; the counting kinds fill the other places, since Create asserts
  // that each kind has one.
  constexpr StageJobKind kinds[kStageJobKindCount] = {kCellSpanJobKind, kCountingKinds[1], kCountingKinds[2],
                                                       kCountingKinds[3]};
  CStageJobManager* manager = CStageJobManager::Create(system.Get()->GetAllocator(), system.Get(), kinds);
  ASSERT_NE(manager, nullptr);
  CStageCullingResult* result = CStageCullingResult::Create(nullptr, 6, system.Get()->GetAllocator());
  ASSERT_NE(result, nullptr);
  StageCullingPlanes planes{};
  planes.plane[0] = {1, 0, 0, -1200};  // x >= 1200
  planes.setMask[0] = kCullSetMain;
  planes.planeCount = 1;
  CountingListener listener;
  StageJobHolder holder{};
  ASSERT_TRUE(StartCellSpanJob(&holder, manager, planes, StageGridDesc{8, 6, 0.0f, 100.0f}, result, &listener));
  ASSERT_NE(holder.slot, nullptr);
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return IsJobDone(*holder.slot, false); }, kJobHangGuard));
  // Each of the six rows must hold 2 in the upper 16 bits and 6 in the lower, which is 0x00020006.
  for (u32 r = 0; r < 6; ++r) EXPECT_EQ(result->GetRowSpans()[r], (2u << 16) | 6u) << r;
  // No wait is needed here: the listener is told before RunJob gives up the lock that IsJobDone
  // takes.
  EXPECT_EQ(listener.done.load(), 1u);

  // The first record is done but not yet released, so it still counts as taken. Taking the other
  // one leaves kind 0 with an empty mask.
  StageJobRecord** other = manager->AcquireJob(0);
  ASSERT_NE(other, nullptr);
  StageJobHolder refused{};
  EXPECT_FALSE(StartCellSpanJob(&refused, manager, planes, StageGridDesc{8, 6, 0.0f, 100.0f}, result, &listener));
  EXPECT_EQ(refused.slot, nullptr);
  manager->ReleaseJob(other);
  manager->ReleaseJob(holder.slot);
  result->Destroy();
  talv::testing::CallWithHangGuard("manager destroy", [&] { manager->Destroy(); }, kJobHangGuard);
}

TEST_F(StageJobManagerTest, HandsOutTwoRecordsPerKindHighestFirst) {
  for (u32 kind = 0; kind < kStageJobKindCount; ++kind) {
    SCOPED_TRACE(kind);
    StageJobRecord** first = m_manager->AcquireJob(kind);
    StageJobRecord** second = m_manager->AcquireJob(kind);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second + 1, first);  // record 1 before record 0
    EXPECT_EQ(m_manager->AcquireJob(kind), nullptr);
    m_manager->ReleaseJob(first);
    // Releasing record 1 turns the mask from 0 to 0x02, so the same place in the table comes back.
    EXPECT_EQ(m_manager->AcquireJob(kind), first);
    m_manager->ReleaseJob(first);
    m_manager->ReleaseJob(second);
    EXPECT_EQ(m_manager->GetFreeMask(kind), 0x03);
  }
}

TEST_F(StageJobManagerTest, NeverPostedRecordIsDone) {
  StageJobRecord** slot = m_manager->AcquireJob(2);
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(IsJobDone(*slot, false));
  // No worker will ever signal this record, so the call returns only because records are created
  // with their done signal set.
  EXPECT_TRUE(IsJobDone(*slot, true));
  m_manager->ReleaseJob(slot);
}

// All eight records posted at once run exactly once each; the listener hears
// every one and each done signal is set by the time it is told.
TEST_F(StageJobManagerTest, RunsEveryPostedRecordOnce) {
  std::atomic<u32> runs{0};
  CountingListener listener;
  for (u32 round = 0; round < 3; ++round) {
    std::vector<StageJobRecord**> slots;
    for (u32 kind = 0; kind < kStageJobKindCount; ++kind) {
      for (u32 i = 0; i < kStageJobRecordsPerKind; ++i) {
        StageJobRecord** slot = m_manager->AcquireJob(kind);
        ASSERT_NE(slot, nullptr);
        auto* in = static_cast<CountingInput*>((*slot)->input);
        in->runs = &runs;
        // The size before the push is the slot's index, so slot 7 in round 2 gets value 9 and must
        // give 28. Distinct values within a round show up a job that ran with another record's
        // input.
        in->value = static_cast<u32>(slots.size()) + round;
        in->result = 0;
        slots.push_back(slot);
      }
    }
    // Nothing is waited for between posts, so the queue may have to hold most of the eight while
    // two run.
    for (StageJobRecord** slot : slots) EXPECT_TRUE(PostJob(*slot, &listener));
    ASSERT_TRUE(talv::testing::WaitUntil(
        [&] {
          for (StageJobRecord** slot : slots)
            if (!IsJobDone(*slot, false)) return false;
          return true;
        },
        kJobHangGuard));
    for (u32 i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(static_cast<CountingInput*>((*slots[i])->input)->result, (i + round) * 3 + 1);
      // Holds as soon as IsJobDone has returned true, because RunJob clears the listener before it
      // lets go of the lock.
      EXPECT_EQ((*slots[i])->listener, nullptr);
      m_manager->ReleaseJob(slots[i]);
    }
    EXPECT_EQ(runs.load(), (round + 1) * 8);
  }
  // Three rounds of eight records make 24 calls.
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return listener.done.load() == 24; }, kJobHangGuard));
  EXPECT_EQ(m_manager->GetPool()->GetDroppedPosts(), 0u);
}

TEST_F(StageJobManagerTest, WaitingFormReturnsOnceTheJobRan) {
  std::atomic<u32> runs{0};
  StageJobRecord** slot = m_manager->AcquireJob(1);
  ASSERT_NE(slot, nullptr);
  auto* in = static_cast<CountingInput*>((*slot)->input);
  in->runs = &runs;
  in->value = 5;
  // With a null listener RunJob just sets the done signal, and the waiting form below depends on
  // that alone.
  EXPECT_TRUE(PostJob(*slot, nullptr));
  talv::testing::CallWithHangGuard("wait for job", [&] { EXPECT_TRUE(IsJobDone(*slot, true)); }, kJobHangGuard);
  EXPECT_EQ(in->result, 16u);
  EXPECT_EQ(runs.load(), 1u);
  m_manager->ReleaseJob(slot);
}

// A pool that never got a job shuts down at once (the guard catches a hang).
TEST(StageThreadPoolTest, UnusedPoolShutsDown) {
  orgl::test::CTestSystem system;
  CStageThreadPool* pool = CStageThreadPool::Create(system.Get()->GetAllocator(), system.Get());
  ASSERT_NE(pool, nullptr);
  EXPECT_STREQ(pool->GetDispatcher()->GetName(), "CStageThreadPool");
  EXPECT_STREQ(pool->GetWorker(1)->GetName(), "CStageThreadPoolWorker");
  // No slot was ever filled, so each worker finds its slot empty when Shutdown wakes it, and
  // returns.
  talv::testing::CallWithHangGuard("pool shutdown", [&] { pool->Shutdown(); }, kJobHangGuard);
}

// Managers made one after another on one pool run their jobs there and
// leave it running.
TEST(StageJobManagerCreateTest, ManagersBorrowAPoolThatOutlivesThem) {
  orgl::test::CTestSystem system;
  CStageThreadPool* pool = CStageThreadPool::Create(system.Get()->GetAllocator(), system.Get());
  ASSERT_NE(pool, nullptr);
  std::atomic<u32> runs{0};
  // The values 0, 1 and 2 must give 1, 4 and 7. The pool's ring position carries over from one
  // manager to the next, while the records are new each time.
  for (u32 k = 0; k < 3; ++k) {
    CStageJobManager* manager = CStageJobManager::Create(system.Get()->GetAllocator(), system.Get(), kCountingKinds, pool);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetPool(), pool);
    StageJobRecord** slot = manager->AcquireJob(0);
    ASSERT_NE(slot, nullptr);
    auto* in = static_cast<CountingInput*>((*slot)->input);
    in->runs = &runs;
    in->value = k;
    EXPECT_TRUE(PostJob(*slot, nullptr));
    talv::testing::CallWithHangGuard("wait for job", [&] { EXPECT_TRUE(IsJobDone(*slot, true)); }, kJobHangGuard);
    EXPECT_EQ(in->result, 3 * k + 1);
    manager->ReleaseJob(slot);
    talv::testing::CallWithHangGuard("manager destroy", [&] { manager->Destroy(); }, kJobHangGuard);
  }
  EXPECT_EQ(runs.load(), 3u);
  // The managers did not own the pool, so the test has to shut it down itself, after the last of
  // them is gone.
  talv::testing::CallWithHangGuard("pool shutdown", [&] { pool->Shutdown(); }, kJobHangGuard);
}

// Every allocation that can fail during creation leaves nothing behind.
TEST(StageJobManagerCreateTest, FailedAllocationsReleaseEverything) {
  orgl::test::CTestSystem system;
  orgl::IMemoryAllocator* heap = system.Get()->GetAllocator();
  const u64 before = heap->GetUsedSize();
  // Each pass lets creation get further before it fails, until one succeeds and ends the loop.
  // Create asks for 26 blocks directly: the manager, the pool and three for each of the eight
  // records, so 40 leaves some room.
  for (i64 budget = 0; budget < 40; ++budget) {
    SCOPED_TRACE(budget);
    // Declared inside the loop but before the manager, which frees its memory through it in the
    // same pass.
    talv::testing::CFailingAllocator failing(heap, budget);
    CStageJobManager* manager = CStageJobManager::Create(&failing, system.Get(), kCountingKinds);
    if (manager) {
      talv::testing::CallWithHangGuard("manager destroy", [&] { manager->Destroy(); }, kJobHangGuard);
      break;
    }
    EXPECT_EQ(heap->GetUsedSize(), before);
  }
  // Checked once more after the loop to cover the pass that succeeded, where Destroy had to return
  // everything.
  EXPECT_EQ(heap->GetUsedSize(), before);
}

}  // namespace
