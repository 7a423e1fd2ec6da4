// The full-body IK worker: the go/done handshake, the quit word, failed
// starts, and direct iterations racing the worker's locked solve.
#include "engine/ik/fbik_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/ik/fbik_test_tree.h"
#include "platform/sync.h"
#include "tools/testing/failing_allocator.h"
#include "tools/testing/wait.h"

namespace fbik_worker_mt_test {

namespace ft = orgl::fbik_test;

// A tree whose locked solve only counts, and holds its first pass until released.
class CountingTree final : public orgl::CFbIkLinkTree {
 public:
  // Allocates nothing from the heap: the failed-start test compares block counts while such a tree
  // is alive.
  explicit CountingTree(orgl::IMemoryAllocator* allocator) : CFbIkLinkTree(allocator) {
    release = plat::CreateEvent(true, false);
  }
  ~CountingTree() override {
    // The worker has to end here, while this override and the event still exist, because a running
    // pass may be waiting on release. StopWorker must also accept a tree that was already stopped,
    // as the first test stops it by hand before this runs.
    orgl::StopWorker(this);
    plat::CloseHandle(release);
  }
  bool SolveLocked() override {
    orgl::FbIkLock lock(m_mutex);
    // fetch_add returns the old count, so only the pass that saw 0 waits, and it does so with
    // m_mutex held. The count goes up before the wait, which lets a test see solves == 1 while
    // that pass is still held.
    if (solves.fetch_add(1) == 0) plat::WaitForSingleObject(release, plat::INFINITE);
    return true;
  }
  std::atomic<u32> solves{0};
  plat::HANDLE release = nullptr;
};

using BudgetHeap = talv::testing::CFailingAllocator;

TEST(FbIkWorker, StopWithoutGoEndsTheThreadWithCodeOne) {
  ft::Humanoid h;
  CountingTree tree(h.heap());
  ASSERT_TRUE(orgl::StartWorker(&tree));
  ASSERT_NE(tree.m_worker, nullptr);
  ASSERT_NE(tree.m_mutex, nullptr);
  // Ends the thread and clears its handles but keeps the record, so the fields can still be read
  // below; StopWorker then drops the record and the mutex.
  EXPECT_EQ(orgl::StopWorkerThread(tree.m_worker), 1u);
  EXPECT_EQ(tree.m_worker->thread, nullptr);
  EXPECT_EQ(tree.m_worker->go, nullptr);
  EXPECT_EQ(tree.solves.load(), 0u);
  orgl::StopWorker(&tree);
  EXPECT_EQ(tree.m_worker, nullptr);
  EXPECT_EQ(tree.m_mutex, nullptr);
}

TEST(FbIkWorker, GoTwiceDuringASolveRunsExactlyOneMore) {
  ft::Humanoid h;
  CountingTree tree(h.heap());
  ASSERT_TRUE(orgl::StartWorker(&tree));
  orgl::RequestWorkerSolve(&tree);
  // The worker must be inside its first pass before the next two requests, or they could merge
  // with the first one and the total would be 1 instead of 2.
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return tree.solves.load() == 1; }));
  orgl::RequestWorkerSolve(&tree);
  orgl::RequestWorkerSolve(&tree);
  plat::SetEvent(tree.release);
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return tree.solves.load() == 2; }));
  orgl::WaitWorkerSolve(&tree);
  EXPECT_EQ(orgl::StopWorkerThread(tree.m_worker), 1u);
  // Read after the thread has ended, so a third pass could not start unnoticed after the check.
  EXPECT_EQ(tree.solves.load(), 2u);
}

TEST(FbIkWorker, AFailedStartReleasesOnlyWhatExists) {
  ft::Humanoid h;
  const u32 blocks = h.heap()->CountUsedBlocks();
  // The record, then the mutex wrapper (after the thread has started).
  for (i32 budget : {0, 1}) {
    // The budget is the number of allocations that succeed: with 1 the record is granted and the
    // mutex wrapper is refused.
    BudgetHeap heap(h.heap(), budget);
    CountingTree tree(&heap);
    EXPECT_FALSE(orgl::StartWorker(&tree)) << budget;
    EXPECT_EQ(tree.m_worker, nullptr);
    EXPECT_EQ(tree.m_mutex, nullptr);
    // The tree is still in scope, so the count shows what StartWorker itself gave back, not what
    // the destructor cleaned up.
    EXPECT_EQ(h.heap()->CountUsedBlocks(), blocks) << budget;
  }
  // The tree object, its record, its mutex wrapper.
  for (i32 budget : {0, 1, 2}) {
    BudgetHeap heap(h.heap(), budget);
    EXPECT_EQ(orgl::CFbIkDynamicLinkTree::Create(&heap), nullptr) << budget;
    EXPECT_EQ(h.heap()->CountUsedBlocks(), blocks) << budget;
  }
  // Exactly enough for the three allocations named above; a fourth one inside Create would make it
  // fail.
  BudgetHeap heap(h.heap(), 3);
  orgl::CFbIkDynamicLinkTree* tree = orgl::CFbIkDynamicLinkTree::Create(&heap);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetRefCount(), 1u);
  orgl::ReleaseResourceRef(tree);
  EXPECT_EQ(h.heap()->CountUsedBlocks(), blocks);
}

TEST(FbIkWorker, WorkerSolvesAndDirectIterationsDoNotRace) {
  ft::Humanoid h;
  ft::TreeHandle tree(h.MakeTree());
  ASSERT_TRUE(tree);
  orgl::FbIkConstraint reach{};
  reach.offsetOrientation = {0, 0, 0, 1};
  reach.linkOrdinal = ft::kLWrist;
  reach.target = {55, 125, 15, 0};
  reach.componentMask = 7;
  reach.kind = orgl::kFbIkPosition;
  reach.weight = reach.gain = 1.0f;
  orgl::FbIkDynamicConstraint com{};
  com.kind = orgl::kFbIkCentreOfMassVelocity;
  com.componentMask = 5;
  com.weight = 1.0f;
  // The tree holds plain pointers to these locals, so a requested solve must be finished before
  // the function returns; the wait in each round sees to that.
  tree->m_constraints = &reach;
  tree->m_constraintCount = 1;
  tree->m_dynamicConstraints = &com;
  tree->m_dynamicCount = 1;
  for (int round = 0; round < 20; ++round) {
    orgl::RequestWorkerSolve(tree.get());
    // Runs between the request and the wait, so it can overlap the worker's pass over the same
    // pose.
    EXPECT_TRUE(tree->Iterate(&reach, 1, &com, 1));
    orgl::WaitWorkerSolve(tree.get());
  }
  const orgl::S_FLOAT_VECTOR4 wrist = h.World(ft::kLWrist);
  EXPECT_LT(std::hypot(wrist.x - 55.0f, wrist.y - 125.0f, wrist.z - 15.0f), 0.1f);
}

}  // namespace fbik_worker_mt_test
