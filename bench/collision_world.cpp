// The collision world's headline figures: one Step and its DispatchResults
// for 300, 1,000 and 2,048 spheres of which 10%, 50% or 100% move each
// frame, on the calling thread alone ("seq"), through OpenMP and on a pool
// of worker threads, with 1, 2, 4 and 8 threads (the calling thread, which
// takes tasks too, counts as one: a pool of n has n - 1 workers, but no
// more than the processors the process may use less one, so under
// taskset -c 4-7 the 8-thread pool has 3). Counters: candidate pairs
// per step and per second, narrow-phase hits per step. Speed-up against
// threads = the time of "seq" over the time of the parallel run. The same
// for 2,048 convex hulls (12 points, radius 1, the portal solver per pair):
// narrow-phase work that outweighs the step's fixed costs.
//
// The shapes lie in a slab 4 high over a square sized for about two
// neighbours each; movers jitter by up to 0.3 per frame and stay inside.
// The parallel forms keep the world's default thresholds, so small steps
// run on the calling thread whatever the form.
//
// Then the hand-off alone: a loop of 12 empty bodies through OpenMP, 12
// empty tasks through the pool, and a loop of 12 empty bodies as the world
// hands it to the pool (claiming tasks, one per thread): the fixed cost a
// parallel step pays per loop (it sets the thresholds, kParallelShapesMin
// and kParallelJobWorkMin).
//
// 2,048 moving hulls on four free cores (taskset -c 4-7, load 1-3 on the
// others), sequential about 1.13 ms: OpenMP on 4 threads 0.49-0.54 ms
// (2.1-2.3x) before the job runs and the team's pair jobs, 0.45-0.49 ms
// (2.3-2.5x) after; what stays on the calling thread is the grid and
// intervals (16 us), the dispatch (11-16 us) and the loops' joins.
//
// The pool form, after its loops became claiming tasks (one per thread,
// each taking the next bucket, chunk or run of jobs) and the pool sized
// itself to the processors: 2,048 spheres on 4 pool threads 108-150 us at
// 10% moving (sequential 206-219), 274-367 at 50% (421-428), 352-450 at
// 100% (435-448), the 8-thread pool the same as the 4-thread one (it has
// three workers under taskset -c 4-7); before, 8 pool threads were
// 1.2-1.6x slower than sequential. 2,048 hulls on 4 pool threads 0.56-0.69
// ms (1.7-2.1x) with OpenMP at 0.45-0.55 ms (2.1-2.5x) in the same rounds,
// load 8-11 (other builds sharing cores 4-7). The pool's remaining gap is
// mostly the step's first loop: the bounds recompute takes 160 us against
// 220 alone, while sleeping workers are woken. Under that load OpenMP
// steps also took 2.7-6.3 ms now and then (a team thread that lost its
// processor holds every loop's end), the pool's never above 0.9 ms.
//
// After OpenMP teams began to shrink when a member starts late (0.5 ms
// after the fork; parallel_loops.h), alternating with the previous build on
// cores 4-7, load 2.3-3.5: 2,048 moving hulls sequential 1.13-1.17 ms,
// OpenMP 2 threads 0.76-0.82, 4 threads 0.46-0.49 (2.3-2.5x; before
// 0.46-0.50 when no collapse, 2.6-3.5 ms when other work took a core),
// 8 threads 0.46. With two busy loops on cores 4 and 5 as well: 4 and 8
// threads 1.28-1.33 ms where the previous build took 3.2-7.2 ms; 2,048
// spheres 10% moving on 4 threads 0.85 ms against 2.3 before (sequential
// 0.21-0.38, itself disturbed). Unloaded sphere rows unchanged (10%
// moving: seq 0.21-0.23, 4 threads 0.16; 100%: 0.44, 0.40).
//
// After the step stopped clearing flags at its end (the recompute clears
// the dirty flags, proxies carry the step's number), the sweeps counted the
// pair jobs and a grid rebuilt after a step that moved everything needed no
// pass of its own (alternating with the previous build on cores 4-7, the
// quickest of several runs, load 5-7): 2,048 moving hulls sequential
// 1.12-1.13 ms (before 1.13-1.14), OpenMP 2 threads 0.68 (0.74-0.77),
// 4 threads 0.39-0.42 (2.7-2.9x; before 0.46-0.48, 2.4x), 8 threads 0.39
// (0.46). 2,048 spheres (seq; 2/4/8 threads, ms) at load 3.6, with the
// chooser's retries then at 16-256 steps: 10% moving 0.21-0.28;
// 0.16-0.17/0.10-0.21/0.11-0.20, 50% 0.43; 0.32-0.37/0.22-0.59/0.48-0.51,
// 100% 0.43-0.44; 0.42-0.46/0.47-0.51/0.48-0.50 (the previous build in the
// same rounds: 10% 0.15-0.16/0.87-1.14/0.10-0.80, 50% 0.31-0.47/0.26-0.65/
// 0.25-0.66, 100% 0.40-0.69/0.36-1.46/0.37-0.91). Smaller rows stay on the
// calling thread (thresholds).
//
// The counters "seqcost" and "parcost" are the world's figures for its two
// forms (ns per unit of work; CStepFormChooser): a step that would run in
// parallel runs in order while that has been cheaper lately. Under load
// (load 5-8) the hull rows' parallel steps took 1.14-1.19 ms against
// 1.11-1.13 sequential, where the previous build's took 0.75-1.32 (fast
// when its team ran, else up to 16% slower); at load 17-18, 1.20-1.51
// against 1.14-1.22 (previous build 1.35-1.73 against 1.15-1.19): less
// lost, but not nothing. The parallel sphere rows still
// lose under heavy load: at load 10-11, seq 0.21-0.22/0.43-0.44/0.44-0.46
// (10/50/100% moving), parallel 0.23-0.41/0.46-0.73/0.51-0.60 (the previous
// build's 0.33-1.02/0.61-1.06/0.63-1.76). A fresh world per run makes the
// chooser's tries of the parallel form weigh more here than in a game's
// one long-lived world.
//
// On a machine shared with other work the figures move by tens of percent
// from run to run: compare forms with --benchmark_repetitions and
// --benchmark_enable_random_interleaving, and note the load average.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/collision/collision_data.h"
#include "engine/collision/collision_world.h"
#include "engine/collision/parallel_loops.h"
#include "engine/collision/step_phases.h"
#include "engine/collision/task_runner_support.h"
#include "tools/fixtures/collision_blocks.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

enum Form : int { kSequential = 0, kOpenMP = 1, kPool = 2, kPoolLoop = 3 };

struct CountHits : gp::LazyFunctionoid<u64> {
  u64 Invoke() override { return ++hits; }
  u64 hits = 0;
};

struct Scene {
  Scene(u32 shapes, u32 threads, bool parallel, bool hulls) : memory(96u << 20) {
    heap.Initialize(memory.data(), memory.size(), orgl::kHeapAlignLog2, orgl::kHeapClassShift, orgl::kHeapClassCount);
    system = orgl::CreateCollisionSystem(&heap, 256);
    system->m_parallelStep = parallel ? 1 : 0;
    orgl::SCollisionWorldParams params;
    params.shapeGrowthStep = 256;
    params.jobFirstCapacity = 4096;
    params.jobGrowthStep = 4096;
    params.primarySlabs = 32;
    params.secondarySlabs = 32;
    params.broadPhaseThreads = threads;
    params.jobThreads = threads;
    world = orgl::CreateCollisionWorld(system, params);
    world->AddResultCallback(&results, 1, ~u64{0});
    side = std::sqrt(static_cast<f32>(shapes)) * 3.2f;
    if (hulls) {
      talv::fixtures::HullBlock hull;
      for (int i = 0; i < 12; ++i) {
        const f32 z = Uniform(-1, 1), a = Uniform(0, 6.2831853f), r = std::sqrt(1 - z * z);
        hull.vertices.push_back({r * std::cos(a), r * std::sin(a), z});
      }
      hull.faces = talv::fixtures::ConvexHullFaces(hull.vertices);
      const std::vector<u8> bytes = talv::fixtures::WriteHullBlock(hull);
      data = orgl::CreateCollisionData(&heap, bytes.data(), bytes.size());
    }
    for (u32 i = 0; i < shapes; ++i) {
      const f32 half = Uniform(0, 1.5f);
      orgl::CCollisionShape* s =
          hulls ? orgl::CreateHullShape(system, data, Place(), {std::sin(half), 0, 0, std::cos(half)}, 1.0f)
                : orgl::CreateSphereShape(system, {Place(), 1.0f});
      world->Add(s);
      orgl::ReleaseResourceRef(s);
    }
    world->Step(false, false, false, true);
    world->DispatchResults();
  }
  ~Scene() {
    orgl::ReleaseResourceRef(world);
    orgl::ReleaseResourceRef(system);
    if (data) orgl::ReleaseResourceRef(data);
  }
  f32 Uniform(f32 lo, f32 hi) { return std::uniform_real_distribution<f32>(lo, hi)(random); }
  S_FLOAT_VECTOR4 Place() { return {Uniform(0, side), Uniform(0, 4), Uniform(0, side), 0}; }
  void Move(f32 share) {
    const u64 n = world->ShapeCount();
    const u64 movers = static_cast<u64>(static_cast<f32>(n) * share);
    for (u64 k = 0; k < movers; ++k) {
      orgl::CCollisionShape* s = world->Shape((k * 7919) % n);
      const S_FLOAT_VECTOR4 c = s->GetCenter();
      s->SetCenter({std::clamp(c.x + Uniform(-0.3f, 0.3f), 0.0f, side), std::clamp(c.y + Uniform(-0.3f, 0.3f), 0.0f, 4.0f),
                    std::clamp(c.z + Uniform(-0.3f, 0.3f), 0.0f, side), 0});
    }
  }
  std::vector<u8> memory;
  orgl::CMemoryAllocator heap;
  orgl::CCollisionSystem* system;
  orgl::CCollisionWorld* world;
  orgl::CCollisionData* data = nullptr;
  CountHits results;
  std::mt19937 random{5};
  f32 side;
};

// Built with TALV_COLLISION_PHASE_TIMES: per step, in microseconds, each
// phase's time ("recompute" ...), the part of it inside parallel loops
// ("…loop"), and the threads' summed start delays ("…start") and waits at
// the loops' ends ("…wait").
void PhaseCounters(benchmark::State& state) {
  static constexpr const char* kNames[orgl::phases::ePhaseCount] = {
      "recompute", "grid", "slabs", "cells", "sweeps", "finish", "pairjobs", "jobruns"};
  const orgl::phases::SPhaseTotals& t = orgl::phases::Totals();
  const f64 steps = static_cast<f64>(std::max<u64>(t.steps, 1)) * 1000.0;
  for (u32 p = 0; p < orgl::phases::ePhaseCount; ++p) {
    const std::string name = kNames[p];
    state.counters[name] = t.phase[p] / steps;
    if (t.loops[p] == 0) continue;
    state.counters[name + "loop"] = t.loopWall[p] / steps;
    state.counters[name + "start"] = t.startDelay[p] / steps;
    state.counters[name + "wait"] = t.endWait[p] / steps;
  }
}

// Arguments: shapes, percent moving, form, threads.
void WorldStep(benchmark::State& state, bool hulls) {
  const u32 shapes = static_cast<u32>(state.range(0));
  const f32 share = static_cast<f32>(state.range(1)) / 100.0f;
  const Form form = static_cast<Form>(state.range(2));
  const u32 threads = static_cast<u32>(state.range(3));
  Scene scene(shapes, threads, form != kSequential, hulls);
  std::unique_ptr<collision_test::ThreadPoolRunner> pool;
  if (form == kPool) pool = std::make_unique<collision_test::ThreadPoolRunner>(threads - 1);
  u64 pairs = 0;
  const u64 hitsBefore = scene.results.hits;
  orgl::phases::Reset();
  for (auto _ : state) {
    state.PauseTiming();
    scene.Move(share);
    state.ResumeTiming();
    const bool parallel = form != kSequential;
    scene.world->Step(parallel, parallel, parallel, true, pool.get());
    scene.world->DispatchResults();
    pairs += scene.world->m_broadPhase.PairCount();
  }
  const f64 steps = static_cast<f64>(state.iterations());
  state.counters["pairs/step"] = static_cast<f64>(pairs) / steps;
  state.counters["pairs/s"] = benchmark::Counter(static_cast<f64>(pairs), benchmark::Counter::kIsRate);
  state.counters["hits/step"] = static_cast<f64>(scene.results.hits - hitsBefore) / steps;
  if (form != kSequential) {
    // The world's figures for its two forms (ns per unit of work), which
    // choose the form of each step.
    state.counters["seqcost"] = scene.world->m_formChooser.Cost(false);
    state.counters["parcost"] = scene.world->m_formChooser.Cost(true);
  }
  state.SetLabel(form == kSequential ? "seq" : form == kOpenMP ? "omp" : "pool");
  if (orgl::phases::kEnabled) PhaseCounters(state);
}

void BM_WorldStep(benchmark::State& state) { WorldStep(state, false); }
void BM_WorldStepHulls(benchmark::State& state) { WorldStep(state, true); }

void Forms(benchmark::internal::Benchmark* b, int shapes, int percent) {
  b->Args({shapes, percent, kSequential, 1});
  for (int form : {kOpenMP, kPool})
    for (int threads : {1, 2, 4, 8}) b->Args({shapes, percent, form, threads});
}
void Spheres(benchmark::internal::Benchmark* b) {
  for (int shapes : {300, 1000, 2048})
    for (int percent : {10, 50, 100}) Forms(b, shapes, percent);
}
void Hulls(benchmark::internal::Benchmark* b) { Forms(b, 2048, 100); }
BENCHMARK(BM_WorldStep)->Apply(Spheres)->ArgNames({"shapes", "moving%", "form", "threads"})->UseRealTime();
BENCHMARK(BM_WorldStepHulls)->Apply(Hulls)->ArgNames({"shapes", "moving%", "form", "threads"})->UseRealTime();

struct NoTask : orgl::IStandardTask {
  void Run() override {}
};

// Arguments: form (OpenMP, pool tasks or a pool loop), threads.
void BM_HandOff(benchmark::State& state) {
  const u32 threads = static_cast<u32>(state.range(1));
  constexpr u32 kTasks = orgl::CCollisionJobList::kMaxRunnerTasks;
  if (state.range(0) == kOpenMP) {
    for (auto _ : state) orgl::ParallelForDynamic(threads, kTasks, [](u64 i) { benchmark::DoNotOptimize(i); });
    state.SetLabel("omp");
    return;
  }
  collision_test::ThreadPoolRunner pool(threads - 1);
  if (state.range(0) == kPoolLoop) {
    for (auto _ : state) orgl::StepForDynamic(&pool, threads, kTasks, [](u64 i) { benchmark::DoNotOptimize(i); });
    state.SetLabel("pool loop");
    return;
  }
  NoTask tasks[kTasks];
  for (auto _ : state) {
    pool.Begin(kTasks);
    for (NoTask& task : tasks) pool.Submit(&task);
    pool.WaitAll();
  }
  state.SetLabel("pool");
}
BENCHMARK(BM_HandOff)->ArgsProduct({{kOpenMP, kPool, kPoolLoop}, {2, 4}})->ArgNames({"form", "threads"})->UseRealTime();

}  // namespace
