// The cloth channel's worker pool: completion counters, which worker a job
// wakes (alone or in a run of posts), jobs with a model update, creation
// failures and shutdown.
#include "engine/core/cloth_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "engine/core/channel_fakes.h"
#include "engine/core/channel_test_system.h"
#include "tools/testing/wait.h"

namespace {

using orgl::CClothChannel;
using orgl::CClothContext;
using orgl::CClothObjectSet;

// What the fake simulation records for one cloth. The plain fields are written on a worker thread,
// so tests read them once the job's completion counter is back at 0; the atomics may be read while
// jobs run.
struct FakeCloth {
  std::atomic<int> simulated{0};
  std::atomic<int> sharedUsers{0};
  std::atomic<int> maxSharedUsers{0};
  CClothContext* bound = nullptr;
  CClothContext* boundDuringSimulate = nullptr;
  u16 value = 0;
  f32 step = 0.0f;
};

// CClothObjectSet is only declared, so a FakeCloth travels through the channel under that pointer
// type. The two casts must stay exact inverses.
FakeCloth* Of(CClothObjectSet* c) { return reinterpret_cast<FakeCloth*>(c); }
CClothObjectSet* Handle(FakeCloth* c) { return reinterpret_cast<CClothObjectSet*>(c); }

// One mutex guards the containers, the entry count and the gate. One condition variable serves two
// different waits, for jobs to enter and for the gate to open, so every change uses notify_all;
// waking a single waiter could pick the wrong one.
class FakeSimulation : public orgl::IClothSimulation {
 public:
  CClothContext* ClothContextInit(orgl::IMemoryAllocator*, u32 workSize) override {
    std::lock_guard lock(mutex);
    workSizes.push_back(workSize);
    // The size is recorded before this check, so failContextAt counts calls from 1: with 3, two
    // contexts are made and the third call returns null. 0 never matches, because the list already
    // has an entry here.
    if (static_cast<int>(workSizes.size()) == failContextAt) return nullptr;
    // The int only provides a distinct non-null address; ClothContextTerm deletes it through the
    // same type.
    return reinterpret_cast<CClothContext*>(new int(0));
  }
  void ClothContextTerm(CClothContext* context) override {
    delete reinterpret_cast<int*>(context);
    ++contextsTerminated;
  }
  void ClothBindContext(CClothObjectSet* cloth, CClothContext* context) override { Of(cloth)->bound = context; }
  void ClothSimulate(CClothObjectSet* cloth, u16 value, f32 step) override {
    FakeCloth* c = Of(cloth);
    // Kept separately because the binding is back to null by the time a test looks at the cloth.
    c->boundDuringSimulate = c->bound;
    c->value = value;
    c->step = step;
    {
      std::unique_lock lock(mutex);
      // Thread and entry are recorded before the gate is checked, so WaitEntered can return while
      // the job is still held. The wait gives up the mutex, which lets other workers enter
      // meanwhile.
      threadOfJob[c] = plat::GetCurrentThreadId();
      ++entered;
      changed.notify_all();
      changed.wait(lock, [&] { return !gateClosed; });
    }
    c->simulated.fetch_add(1);
  }
  void ClothAcquireSharedData(CClothObjectSet* cloth) override {
    const int users = Of(cloth)->sharedUsers.fetch_add(1) + 1;
    int seen = Of(cloth)->maxSharedUsers.load();
    // Raises the maximum without a lock: a failed exchange reloads `seen`, and the loop ends once
    // the stored maximum is at least `users`. With 2 users and a maximum of 1 it stores 2.
    while (users > seen && !Of(cloth)->maxSharedUsers.compare_exchange_weak(seen, users)) {
    }
  }
  void ClothReleaseSharedData(CClothObjectSet* cloth) override { Of(cloth)->sharedUsers.fetch_sub(1); }
  void RequestResetAll(orgl::CClothObjectSet*) override {}

  // Entries are counted over the fake's whole life and never reset, so a test must add the jobs it
  // ran earlier.
  void WaitEntered(int count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return entered >= count; });
  }
  void SetGate(bool closed) {
    std::lock_guard lock(mutex);
    gateClosed = closed;
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<u32> workSizes;
  std::map<FakeCloth*, plat::DWORD> threadOfJob;
  int entered = 0;
  bool gateClosed = false;
  int failContextAt = 0;
  std::atomic<int> contextsTerminated{0};
};

class FakeModelOps : public NullModelObjectOps {
 public:
  // Notes which model was updated and where to, without writing to the destination.
  void UpdateBoneMatricesMode0(orgl::S_MODEL_OBJECT_CONTEXT* context, void* destination) override {
    std::lock_guard lock(mutex);
    updates.push_back({context->model, destination});
  }

  std::mutex mutex;
  std::vector<std::pair<orgl::CModelObject*, void*>> updates;
};

class ClothChannel : public ChannelTest {
 protected:
  // With no processor words given, workers count up from the first word: three workers get 2, 3
  // and 4.
  CClothChannel* Make(u32 workers, u32 capacity = 16) {
    return CClothChannel::Create(nullptr, capacity, 4, {3, workers, 2, nullptr, 0x10000, &simulation_, &modelOps_});
  }
  // Returns void because gtest's fatal assertions need it; a failure here leaves the helper, not
  // the calling test.
  static void WaitZero(const std::atomic<u32>& counter) {
    ASSERT_TRUE(talv::testing::WaitUntil([&] { return counter.load() == 0; }));
  }
  // Every job done and every worker back to sleep.
  static void WaitQuiet(const std::atomic<u32>& counter, CClothChannel* channel) {
    WaitZero(counter);
    ASSERT_TRUE(talv::testing::WaitUntil([&] { return channel->GetBusyWorkers() == 0; }));
  }
  FakeSimulation simulation_;
  FakeModelOps modelOps_;
};

// The closed gate makes the middle of the job observable: the counter must read 1 both right after
// the post and while the simulation runs, and 0 only after the shared data is released and the
// cloth unbound.
TEST_F(ClothChannel, CounterRisesOnPostAndFallsWhenDone) {
  CClothChannel* channel = Make(1);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(simulation_.workSizes, (std::vector<u32>{0x10000}));
  simulation_.SetGate(true);
  FakeCloth cloth;
  orgl::S_MODEL_COMMAND_BLOCK block{};
  block.modelDataIndex = 321;
  std::atomic<u32> done{0};
  channel->PostJob(Handle(&cloth), 0.5f, &done, &block, 0);
  EXPECT_EQ(done.load(), 1u);
  simulation_.WaitEntered(1);
  EXPECT_EQ(done.load(), 1u) << "still running";
  simulation_.SetGate(false);
  WaitZero(done);
  EXPECT_EQ(cloth.simulated.load(), 1);
  EXPECT_EQ(cloth.value, 321);
  EXPECT_EQ(cloth.step, 0.5f);
  EXPECT_NE(cloth.boundDuringSimulate, nullptr) << "simulated in the worker's context";
  EXPECT_EQ(cloth.bound, nullptr) << "back on its own data";
  EXPECT_EQ(cloth.sharedUsers.load(), 0);
  EXPECT_EQ(cloth.maxSharedUsers.load(), 1);
  orgl::ReleaseResourceRef(channel);
  EXPECT_EQ(simulation_.contextsTerminated.load(), 1);
}

TEST_F(ClothChannel, EachJobWakesTheFirstIdleWorkerOnly) {
  CClothChannel* channel = Make(3);
  ASSERT_EQ(channel->GetWorkerCount(), 3u);

  // One at a time, each job goes to the same, first, worker.
  FakeCloth serial[4];
  std::atomic<u32> done{0};
  for (FakeCloth& c : serial) {
    channel->PostJob(Handle(&c), 1.0f, &done, nullptr, 0);
    // Waiting for the counter alone is not enough: a worker not yet back to sleep is not idle, and
    // the next post could wake the second one.
    WaitQuiet(done, channel);
  }
  for (FakeCloth& c : serial) EXPECT_EQ(simulation_.threadOfJob[&c], simulation_.threadOfJob[&serial[0]]);

  // Two jobs that block: two workers busy, the third never woken.
  simulation_.SetGate(true);
  FakeCloth held[2];
  for (FakeCloth& c : held) channel->PostJob(Handle(&c), 1.0f, &done, nullptr, 0);
  // The four serial jobs are already in the entry count, so the two held ones bring it to 6.
  simulation_.WaitEntered(4 + 2);
  EXPECT_EQ(done.load(), 2u);
  EXPECT_EQ(channel->GetBusyWorkers(), 2u);
  // Both workers are parked at the gate and the third sleeps, so nothing writes the map during
  // this read.
  EXPECT_NE(simulation_.threadOfJob[&held[0]], simulation_.threadOfJob[&held[1]]);
  simulation_.SetGate(false);
  WaitZero(done);
  orgl::ReleaseResourceRef(channel);
  // The worker that never got a job still has its context terminated.
  EXPECT_EQ(simulation_.contextsTerminated.load(), 3);
}

// 500 jobs are far more than the ring holds, so the poster has to wait for room again and again;
// each cloth must still be simulated exactly once.
TEST_F(ClothChannel, ManyJobsOnAFullRingAllRunOnce) {
  CClothChannel* channel = Make(2, 3);
  std::vector<FakeCloth> cloths(500);
  std::atomic<u32> done{0};
  for (FakeCloth& c : cloths) channel->PostJob(Handle(&c), 0.1f, &done, nullptr, 0);
  WaitZero(done);
  for (const FakeCloth& c : cloths) ASSERT_EQ(c.simulated.load(), 1);
  orgl::ReleaseResourceRef(channel);
}

// In a run of posts an idle worker is woken once for several jobs, and the
// run's end wakes it for the rest; on a ring of 3 (or any small one) the
// unwoken jobs never fill it, so the poster never waits for a sleeper.
TEST_F(ClothChannel, ARunOfPostsWakesOnceForSeveralJobsAndAtItsEnd) {
  struct SCase {
    u32 capacity, jobs;
    bool woken;  // whether the run's first jobs ran before its end
  };
  // On a ring of 16, three posts stay below the wake threshold. Unwoken jobs stay under half the
  // ring, here 8, so the eighth post comes after a wake at the latest. The 500 jobs cannot fit at
  // once and need the worker running during the run.
  for (const SCase& t : {SCase{16, 3, false}, SCase{16, 8, true}, SCase{3, 500, true}}) {
    SCOPED_TRACE(testing::Message() << "ring " << t.capacity << ", " << t.jobs << " jobs");
    CClothChannel* channel = Make(1, t.capacity);
    std::vector<FakeCloth> cloths(t.jobs);
    std::atomic<u32> done{0};
    channel->BeginPosts();
    for (FakeCloth& c : cloths) channel->PostJob(Handle(&c), 0.1f, &done, nullptr, 0);
    if (t.woken) {
      // The run is still open, so the first job can only have been started by a wake from within
      // PostJob.
      ASSERT_TRUE(talv::testing::WaitUntil([&] { return cloths[0].simulated.load() == 1; }));
    } else {
      EXPECT_EQ(channel->GetBusyWorkers(), 0u);
      EXPECT_EQ(done.load(), t.jobs) << "nothing woken for yet";
    }
    // For the case of three jobs this is the only wake; without it the counter would stay at 3.
    channel->EndPosts();
    WaitZero(done);
    for (const FakeCloth& c : cloths) ASSERT_EQ(c.simulated.load(), 1);
    orgl::ReleaseResourceRef(channel);
  }
}

// Both jobs share one block and differ in the last argument: the destination's address asks for a
// bone-matrix update, 0 for none, so one update is recorded for two simulations.
TEST_F(ClothChannel, ModelUpdateFollowsTheSimulation) {
  CClothChannel* channel = Make(1);
  FakeCloth withUpdate, without;
  orgl::S_MODEL_COMMAND_BLOCK block{};
  // Serves only as a recognisable address; the fake stores the pointer and never reads through it.
  block.model = reinterpret_cast<orgl::CModelObject*>(&withUpdate);
  int destination = 0;
  std::atomic<u32> done{0};
  channel->PostJob(Handle(&withUpdate), 1.0f, &done, &block, reinterpret_cast<u64>(&destination));
  channel->PostJob(Handle(&without), 1.0f, &done, &block, 0);
  WaitZero(done);
  ASSERT_EQ(modelOps_.updates.size(), 1u);
  EXPECT_EQ(modelOps_.updates[0].first, block.model);
  EXPECT_EQ(modelOps_.updates[0].second, &destination);
  orgl::ReleaseResourceRef(channel);
}

// Four workers are asked for and the third context fails, so creation stops there and keeps two.
// Both contexts must be terminated on release.
TEST_F(ClothChannel, CreationKeepsTheWorkersMadeBeforeAFailure) {
  simulation_.failContextAt = 3;
  CClothChannel* channel = Make(4);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->GetWorkerCount(), 2u);
  orgl::ReleaseResourceRef(channel);
  EXPECT_EQ(simulation_.contextsTerminated.load(), 2);

  // Without a single worker the channel is refused.
  simulation_.workSizes.clear();
  // Clearing the sizes restarted the call count, so the very first context fails now.
  simulation_.failContextAt = 1;
  EXPECT_EQ(Make(2), nullptr);
  EXPECT_EQ(Make(0), nullptr);
  // A worker could be made here, but with both capacities 0 the ring would be empty.
  EXPECT_EQ(CClothChannel::Create(nullptr, 0, 0, {3, 1, 2, nullptr, 0, &simulation_, nullptr}), nullptr);
}

}  // namespace
