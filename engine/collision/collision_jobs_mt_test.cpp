// Claiming tasks on the worker pool: every index once, round after round,
// whether the workers are watching, asleep or outnumbered by the tasks.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "engine/collision/collision_jobs.h"
#include "engine/collision/task_runner_support.h"
#include "tools/testing/wait.h"

namespace {

TEST(ClaimingTasksMt, EveryIndexRunsOnceEveryRound) {
  // Watching workers, and workers sent to sleep after every round (the
  // hand-off between rounds is where a lost wake-up would hang).
  for (u32 watch : {4096u, 0u}) talv::testing::CallWithHangGuard("rounds of claiming tasks", [watch] {
    collision_test::ThreadPoolRunner pool(3, watch);
    std::vector<std::atomic<u32>> runs(97);
    // Loops of every size up to the tasks' limit and past it.
    for (u32 round = 0; round < 600; ++round) {
      const u64 count = 1 + round % runs.size();
      for (u64 i = 0; i < count; ++i) runs[i].store(0, std::memory_order_relaxed);
      orgl::StepForDynamic(&pool, 4, count, [&](u64 i) { runs[i].fetch_add(1, std::memory_order_relaxed); });
      for (u64 i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1u) << "round " << round << " index " << i;
    }
  });
}

// More tasks at once than the pool's ring has slots: the submitter takes
// tasks itself to make room, and WaitAll still sees every one finish.
TEST(ClaimingTasksMt, APoolTakesMoreTasksThanItsRingHolds) {
  struct Count : orgl::IStandardTask {
    void Run() override { done->fetch_add(1, std::memory_order_relaxed); }
    std::atomic<u32>* done = nullptr;
  };
  talv::testing::CallWithHangGuard("a full ring", [] {
    collision_test::ThreadPoolRunner pool(2);
    std::atomic<u32> done{0};
    std::vector<Count> tasks(1000);
    for (int round = 0; round < 3; ++round) {
      done.store(0);
      pool.Begin(static_cast<u32>(tasks.size()));
      for (Count& task : tasks) {
        task.done = &done;
        pool.Submit(&task);
      }
      pool.WaitAll();
      ASSERT_EQ(done.load(), tasks.size());
    }
  });
}

TEST(ClaimingTasksMt, APoolHasNoMoreWorkersThanSpareProcessors) {
  collision_test::ThreadPoolRunner pool(64);
  EXPECT_EQ(pool.Workers(), std::min<u32>(64, orgl::UsableProcessors() - 1));
}

}  // namespace
