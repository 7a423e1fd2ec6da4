/*
 * Checks which shape pairs a filter or result callback applies to, how a pointer gets into a
 * callback's argument slot, and how a job list grows, runs, pops and removes its entries. The list
 * tests share one path: the fixture appends small counting jobs, one of the run methods executes
 * them, and popping then shows the order and that each job ran once. Popping gives nothing until
 * the list has run, so the run has to come first. The fixture's allocator can be told to fail,
 * which drives the paths where the list cannot grow or cannot get its task records.
 */
#include "engine/collision/collision_jobs.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/collision/collision_world_test_support.h"

namespace {

using namespace orgl;
using namespace collision_test;

TEST(CollisionCallbacks, ModesDecideWhichPairsACallbackSees) {
  const struct {
    u32 mode;
    u64 mask;
    u16 a, b;
    // The callback is null in each row, so the answer rests on mode, mask and categories alone.
    // With mode 0 and mask 3, categories 1 and 2 each share a bit with the mask, so both match.
    // The last row's mask matches everything, which leaves the mode as the only reason to refuse.
    bool applies;
  } cases[] = {
      {2, 1, 1, 2, true},   // exactly one matches
      {2, 1, 1, 1, false},  // both match
      {2, 1, 2, 4, false},  // neither
      {0, 1, 1, 2, false},  // both needed
      {0, 3, 1, 2, true},
      {1, 1, 2, 1, true},   // either
      {1, 1, 2, 2, false},
      {3, ~u64{0}, 1, 1, false},  // modes above 2 never apply
  };
  for (const auto& c : cases)
    EXPECT_EQ(CallbackApplies({nullptr, c.mode, c.mask}, c.a, c.b), c.applies)
        << "mode " << c.mode << " mask " << c.mask << " categories " << c.a << ", " << c.b;
}

TEST(CollisionCallbacks, ThePlainFunctionTakesWhatSlotZeroHolds) {
  // Static because the lambda must stay captureless to convert to the plain function pointer the
  // callback stores.
  static u64 seen = 0;
  gp::CFunctionCallback callback([](u64 argument) { return seen = argument; }, 5);
  EXPECT_EQ(callback.Invoke(), 5u);
  int target = 0;
  EXPECT_TRUE(gp::SetCallbackArgument(&callback, 0, &target));
  EXPECT_FALSE(gp::SetCallbackArgument(&callback, 1, &target)) << "it has one slot";
  callback.Invoke();
  // The pointer overwrote the 5 given at construction, so the function now receives the address as
  // its u64.
  EXPECT_EQ(seen, reinterpret_cast<u64>(&target));
  gp::LazyFunctionoid<u64> base;
  EXPECT_FALSE(gp::SetCallbackArgument(&base, 0, &target));
}

// Each job adds its number to a tally of its own entry.
struct Job {
  u64 number;
  // Incremented in the list's own copy of the record, so it must start at 0 and read 1 after one
  // run.
  u64 runs;
};
void CountJob(void* entry) { ++static_cast<Job*>(entry)->runs; }

struct ListFixture {
  explicit ListFixture(u64 threads = 4) : allocator(&heap.heap) { list.Init(sizeof(Job), &allocator, threads); }
  // The list gives its block back before the heap is measured; members are destroyed only after
  // this body.
  ~ListFixture() {
    list.ReleaseJobList();
    EXPECT_EQ(heap.heap.GetUsedSize(), 0u);
  }
  bool Append(u64 number, u64 first = 2, u64 step = 3) {
    const Job job{number, 0};
    return list.AppendJob({&job, CountJob, first, step}, 1.0);
  }
  // Stops at the first null, so a list that has not run yields an empty vector, not a failure
  // here.
  std::vector<u64> Popped() {
    std::vector<u64> numbers;
    list.ResetJobCursor();
    while (const Job* job = static_cast<const Job*>(list.PopFinishedJob())) {
      EXPECT_EQ(job->runs, 1u) << "job " << job->number;
      numbers.push_back(job->number);
    }
    return numbers;
  }
  Heap heap;
  FailingAllocator allocator;
  CCollisionJobList list;
};

TEST(CollisionJobList, GrowsByItsStepAndPopsInOrderOnceRun) {
  ListFixture f;
  for (u64 i = 0; i < 6; ++i) ASSERT_TRUE(f.Append(i));
  EXPECT_EQ(f.list.Capacity(), 6u) << "first 3 (the larger of first capacity and step), then + 3";
  EXPECT_EQ(f.list.PopFinishedJob(), nullptr) << "nothing is finished before a run";
  f.list.RunJobs();
  EXPECT_EQ(f.Popped(), (std::vector<u64>{0, 1, 2, 3, 4, 5}));
  // Count equals capacity at 6, so the next append must allocate, and a zero budget makes that
  // fail.
  f.allocator.budget = 0;
  EXPECT_FALSE(f.Append(6)) << "a full list that cannot grow refuses";
  EXPECT_EQ(f.list.Count(), 6u);
  f.allocator.budget = -1;
}

// The runner's tasks claim runs of jobs from a shared counter: a task that
// runs before its siblings start takes everything, and the ones that start
// late find nothing left, so no job waits for a particular thread.
TEST(CollisionJobList, RunnerTasksClaimTheJobsThatAreLeft) {
  struct EagerRunner : ITaskRunner {
    void Begin(u32 count) override { begun = count; }
    void Submit(IStandardTask* task) override {
      // Running inside Submit lets the first task drain the shared counter before the second is
      // handed over, which makes the claims predictable; WaitAll then has nothing to wait for.
      task->Run();
      claimed.push_back(static_cast<CClaimingTask*>(task)->Claimed());
    }
    void WaitAll() override {}
    u32 begun = 0;
    std::vector<u64> claimed;
  };
  ListFixture f;  // four threads
  for (u64 i = 0; i < 13; ++i) ASSERT_TRUE(f.Append(i));
  EagerRunner runner;
  f.list.RunJobsOnRunner(&runner);
  // The processor count caps this too: with two usable processors it is 2, and the claims expected
  // below are {13, 0}.
  const u32 tasks = RunnerTaskCount(4, 13);
  EXPECT_LE(tasks, 4u) << "no more tasks than threads";
  if (tasks > 1) {
    EXPECT_EQ(runner.begun, tasks);
    std::vector<u64> expected(tasks, 0);
    expected[0] = 13;  // runs of one job: 13 jobs over 4 threads × 8 runs
    EXPECT_EQ(runner.claimed, expected);
  } else {
    EXPECT_EQ(runner.begun, 0u) << "one processor: the jobs run on the calling thread";
  }
  EXPECT_EQ(f.list.Executed(), 13u);
  const std::vector<u64> popped = f.Popped();
  EXPECT_EQ(popped.size(), 13u);
  EXPECT_EQ(RunnerTaskCount(64, 1000), std::min<u32>(kMaxRunnerTasks, UsableProcessors()));
  EXPECT_EQ(RunnerTaskCount(4, 0), 1u);
}

TEST(CollisionJobList, WithoutTaskRecordsTheJobsStillRun) {
  ListFixture f;
  for (u64 i = 0; i < 5; ++i) ASSERT_TRUE(f.Append(i));
  RecordingRunner runner;
  // Set only after the appends, which need memory themselves; from here the task records cannot be
  // allocated.
  f.allocator.budget = 0;
  f.list.RunJobsOnRunner(&runner);
  f.allocator.budget = -1;
  EXPECT_TRUE(runner.begins.empty());
  EXPECT_EQ(f.list.Executed(), 5u) << "a dispatch waiting for them would wait forever";
  EXPECT_EQ(f.Popped(), (std::vector<u64>{0, 1, 2, 3, 4}));
}

TEST(CollisionJobList, ParallelRunsEveryJobOnce) {
  ListFixture f;
  for (u64 i = 0; i < 100; ++i) ASSERT_TRUE(f.Append(i, 16, 16));
  f.list.RunJobsParallel();
  // Popped also checks that each job's tally is 1, so a job run twice by two threads would show
  // there.
  EXPECT_EQ(f.Popped().size(), 100u);
}

TEST(CollisionJobList, RemovingAShapesJobsKeepsTheOthersInOrder) {
  ListFixture f;
  // A second Init changes the entry size; nothing has been appended yet, so the list holds no
  // block to lose.
  f.list.Init(sizeof(SPenetrationJobEntry), &f.allocator, 1);
  alignas(16) u8 shapes[3][16];
  CCollisionShape* s[3];
  for (int i = 0; i < 3; ++i) s[i] = reinterpret_cast<CCollisionShape*>(shapes[i]);
  // Shape 2 appears as second, first and both, so removal must look at each side. Entries 0 and 4
  // survive and become 0 and 1.
  const std::pair<int, int> pairs[] = {{0, 1}, {1, 2}, {2, 0}, {2, 2}, {0, 0}};
  for (const auto& [a, b] : pairs) {
    const SPenetrationJobEntry entry{{s[a], s[b], 0, eQUERY_PENETRATION}, {}};
    ASSERT_TRUE(f.list.AppendJob({&entry, [](void*) {}, 2, 2}, 1.0));
  }
  f.list.RunJobs();
  f.list.RemoveJobsOf(s[2]);
  ASSERT_EQ(f.list.Count(), 2u);
  EXPECT_EQ(f.list.Executed(), 2u);
  const auto* first = reinterpret_cast<const SPenetrationJobEntry*>(f.list.Entry(0));
  const auto* second = reinterpret_cast<const SPenetrationJobEntry*>(f.list.Entry(1));
  EXPECT_TRUE(first->input.a == s[0] && first->input.b == s[1]);
  EXPECT_TRUE(second->input.a == s[0] && second->input.b == s[0]);
}

}  // namespace
