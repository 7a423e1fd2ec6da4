// The world's parallel forms: OpenMP, a pool of workers and a thread per task
// must give what the calling thread alone gives, step after step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <tuple>

#include "tools/testing/sanitizers.h"
#if defined(TALV_THREAD_SANITIZER)
#include <sanitizer/common_interface_defs.h>
#endif

#include "engine/collision/collision_bodies.h"
#include "engine/collision/collision_world_test_support.h"
#include "engine/collision/parallel_loops.h"

namespace {

using namespace orgl;
using namespace collision_test;

enum class Form { kSequential, kOpenMP, kPool, kThreadPerTask };

// Two threads: the test machines have few cores, and spinning OpenMP
// workers stall on a crowded one.
orgl::SCollisionWorldParams TwoThreads() {
  orgl::SCollisionWorldParams p = SmallWorldParams();
  p.broadPhaseThreads = p.jobThreads = 2;
  return p;
}

struct FormRun {
  explicit FormRun(Form form) : form(form), w(form != Form::kSequential, TwoThreads(), 16u << 20), pool(2) {
    w.world->AddResultCallback(&results, 1, ~u64{0});
  }
  bool Step() {
    switch (form) {
      case Form::kSequential: return w.StepSequential();
      case Form::kOpenMP: return w.world->Step(true, true, true, true);
      case Form::kPool: return w.world->Step(true, true, true, true, &pool);
      case Form::kThreadPerTask: return w.world->Step(true, true, true, true, &perTask);
    }
    return false;
  }
  // The hits of the last dispatch by shape indices, sorted.
  std::vector<std::tuple<u64, u64, i32, f32, f32, f32>> Dispatch() {
    results.hits.clear();
    EXPECT_TRUE(w.world->DispatchResults());
    std::vector<std::tuple<u64, u64, i32, f32, f32, f32>> hits;
    for (const ResultRecorder::Hit& h : results.hits)
      hits.emplace_back(h.a->m_indexInWorld, h.b->m_indexInWorld, h.output.result, h.output.normal[0],
                        h.output.normal[1], h.output.normal[2]);
    std::sort(hits.begin(), hits.end());
    return hits;
  }
  Form form;
  WorldFixture w;
  ThreadPoolRunner pool;
  ThreadPerTaskRunner perTask;
  ResultRecorder results;
};

TEST(CollisionWorldMt, EveryFormFindsTheSamePairsAndResults) {
  const Form forms[] = {Form::kSequential, Form::kOpenMP, Form::kPool, Form::kThreadPerTask};
  // Seed 13: enough moving shapes for the recompute to cut its list into
  // several chunks.
  for (u32 seed : {11u, 12u, 13u}) {
    const u32 shapes = seed == 13 ? 700 : 120;
    const f32 side = seed == 13 ? 34.0f : 14.0f;
    std::vector<std::unique_ptr<FormRun>> runs;
    std::vector<std::unique_ptr<RandomScene>> scenes;
    for (Form form : forms) {
      runs.push_back(std::make_unique<FormRun>(form));
      scenes.push_back(std::make_unique<RandomScene>(&runs.back()->w, seed, shapes, side, seed == 11 ? 0.3f : 1.0f));
      // Seed 12: groups that ignore each other, so the group test drops pairs.
      CCollisionWorld* world = runs.back()->w.world;
      for (u64 i = 0; seed == 12 && i < world->ShapeCount(); ++i) {
        world->Shape(i)->m_groupBits = u64{1} << (i % 3);
        world->Shape(i)->m_ignoreMask = i % 5 == 0 ? 2 : 0;
      }
    }
    for (int step = 0; step < 6; ++step) {
      const std::set<u32> expected = scenes[0]->Expected();
      std::vector<std::tuple<u64, u64, i32, f32, f32, f32>> reference;
      for (size_t r = 0; r < runs.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step << " form " << r);
        ASSERT_TRUE(runs[r]->Step());
        EXPECT_EQ(BucketPairs(runs[r]->w.world->m_broadPhase), expected);
        // The step's end clears every flag, whichever threads cleared them.
        const CCollisionWorld& world = *runs[r]->w.world;
        for (u64 i = 0; i < world.ShapeCount(); ++i) ASSERT_EQ(world.Shape(i)->m_dirty, 0) << "shape " << i;
        const auto hits = runs[r]->Dispatch();
        if (r == 0) reference = hits;
        else EXPECT_EQ(hits, reference);
        scenes[r]->Mutate();
      }
      EXPECT_FALSE(reference.empty());
    }
  }
}

// The game's filters run on the calling thread only, parallel step or not,
// and reject what they reject there.
struct ThreadFilter : gp::LazyFunctionoid<u64> {
  u64 Invoke() override {
    if (std::this_thread::get_id() != caller) ++elsewhere;
    ++calls;
    return (pair->a->m_indexInWorld + pair->b->m_indexInWorld) % 2;
  }
  void GetArgument(SArgument* out, u64 index) override {
    *out = index == 0 ? SArgument{&pair, sizeof pair} : SArgument{nullptr, 0};
  }
  const CCollisionBpPair* pair = nullptr;
  std::thread::id caller = std::this_thread::get_id();
  u64 calls = 0, elsewhere = 0;
};

TEST(CollisionWorldMt, FiltersRunOnTheCallingThread) {
  FormRun sequential(Form::kSequential), parallel(Form::kOpenMP);
  ThreadFilter filters[2];
  FormRun* runs[2] = {&sequential, &parallel};
  std::vector<std::unique_ptr<RandomScene>> scenes;
  for (int r = 0; r < 2; ++r) {
    runs[r]->w.world->AddFilterCallback(&filters[r], 0, ~u64{0});
    scenes.push_back(std::make_unique<RandomScene>(&runs[r]->w, 13, 700, 34.0f, 1.0f));
  }
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(sequential.Step());
    ASSERT_TRUE(parallel.Step());
    const auto reference = sequential.Dispatch();
    EXPECT_FALSE(reference.empty());
    EXPECT_EQ(parallel.Dispatch(), reference);
    for (auto& scene : scenes) scene->Mutate();
  }
  EXPECT_GT(filters[1].calls, 0u);
  EXPECT_EQ(filters[1].calls, filters[0].calls);
  EXPECT_EQ(filters[1].elsewhere, 0u);
}

TEST(CollisionWorldMt, BodyTableStepsInParallel) {
  Heap heap(8u << 20);
  SCollisionBodiesParams params;
  params.allocator = &heap.heap;
  params.parallelStep = true;
  params.world = TwoThreads();
  ASSERT_TRUE(CreateCollisionBodies(params));
  CCollisionBodyTable* table = g_pCollisionBodyTable;
  ResultRecorder results;
  table->m_holder->m_world->AddResultCallback(&results, 1, ~u64{0});
  for (int i = 0; i < 64; ++i)
    table->AddToWorld(table->GetShape(table->AddBody(0, {P(static_cast<f32>(i) * 1.5f, 0, 0), 1.0f})));
  table->Update();
  EXPECT_EQ(results.hits.size(), 63u) << "each sphere meets its neighbours in the row";
  DestroyCollisionBodyTable();
  EXPECT_EQ(heap.heap.GetUsedSize(), 0u);
}

// Every index once, and what the bodies wrote is seen after the loop (a
// plain vector: the sanitizer must see the loops' order without help).
TEST(CollisionWorldMt, LoopsRunEveryIndexOnce) {
  std::vector<int> runs(1000);
  ParallelForDynamic(2, runs.size(), [&](u64 i) { runs[i] += 1; });
  ParallelForStatic(3, runs.size(), [&](u64 i) { runs[i] += 10; });
  ParallelForStatic(8, 3, [&](u64 i) { runs[i] += 100; });
  for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], i < 3 ? 111 : 11) << i;
}

// Team threads that finished a loop watch briefly and then sleep rather
// than spin for milliseconds: the program sets both itself, before the
// runtime reads them.
TEST(CollisionWorldMt, TheProgramChoosesItsTeamPolicy) {
  if (!HaveOpenMP()) GTEST_SKIP() << "built without OpenMP";
#if defined(TALV_THREAD_SANITIZER)
  GTEST_SKIP() << "the loops run on a team of plain threads";
#endif
  const char* policy = std::getenv("OMP_WAIT_POLICY");
  const char* spins = std::getenv("GOMP_SPINCOUNT");
  ASSERT_NE(policy, nullptr);
  ASSERT_NE(spins, nullptr);
  EXPECT_STREQ(policy, "PASSIVE");
  EXPECT_STREQ(spins, "10000");
}

#if defined(TALV_THREAD_SANITIZER)
// The sanitizer sees inside the loops: a body that writes one plain counter
// from every index is reported (nothing in tools/tsan.supp hides it).
TEST(CollisionWorldMt, TheThreadSanitizerSeesARaceInALoopBody) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        // The report is what the test reads, wherever the run sends reports.
        __sanitizer_set_report_path("stderr");
        u64 sum = 0;
        ParallelForStatic(2, 2, [&](u64 i) { sum += i; });
        std::exit(sum == 1 ? 0 : 2);  // the sanitizer's exit code replaces 0 once it has reported
      },
      "ThreadSanitizer: data race");
}
#endif

}  // namespace
