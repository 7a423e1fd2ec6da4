// Verlet cloth: ns per particle per step of a 16 x 16 grid with 4
// iterations, with and without 4 sphere colliders, beside a plain Verlet
// loop (integration and the same distance constraints, no frame, drag or
// colliders); and 64 double-buffered sets stepped through the cloth channel
// on 1 and 4 workers against the same sets stepped on the calling thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/cloth_channel_frames.h"
#include "engine/cloth/cloth_simulation.h"
#include "engine/cloth/cloth_test_support.h"

namespace {

constexpr u32 kBenchSide = 16;
constexpr f32 kBenchStep = 1.0f / 60;

std::vector<orgl::ColliderRecord> BenchSpheres() {
  std::vector<orgl::ColliderRecord> spheres(4);
  for (u32 i = 0; i < 4; ++i) {
    spheres[i] = {};
    spheres[i].kind = orgl::eCLOTH_COLLIDER_SPHERE;
    spheres[i].joint = 1;
    // The last row places the spheres at x = 10, 30, 50 and 70; the diagonal scales each by 6.
    spheres[i].local = {{{6, 0, 0, 0}, {0, 6, 0, 0}, {0, 0, 6, 0}, {10.0f + 20 * i, -30, 3, 1}}};
  }
  return spheres;
}

void BM_VerletGrid(benchmark::State& state) {
  ::test::ClothFixture f;
  auto grid = ::test::MakeGrid(kBenchSide, kBenchSide, 5);
  orgl::CVerletClothObject* o = f.Create(*grid, 4);
  const std::vector<orgl::ColliderRecord> spheres = BenchSpheres();
  if (state.range(0))
    for (const orgl::ColliderRecord& s : spheres) (void)o->AddCollider(&s, &f.pose);
  o->SetWind({300, 0, 100, 0});
  u32 frame = 0;
  for (auto _ : state) {
    // The root sways by up to 10 along x, about 126 steps a cycle, so the cloth keeps being driven
    // during the measurement.
    f.pose.matrices[0] = ::test::Translation(10 * std::sin(0.05f * static_cast<f32>(frame++)), 0, 0);
    o->Step(kBenchStep, nullptr);
    benchmark::DoNotOptimize(o->GetCurrent());
  }
  // kIsRate divides the particle steps by the elapsed seconds and kInvert flips the result to
  // seconds per particle step: 256,000 steps in 0.0256 s read as 100 ns.
  state.counters["ns/particle"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBenchSide * kBenchSide,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  orgl::ReleaseOwnedResource(o);
}
BENCHMARK(BM_VerletGrid)->Arg(0)->Arg(1)->ArgName("colliders");

void BM_PlainVerletLoop(benchmark::State& state) {
  auto grid = ::test::MakeGrid(kBenchSide, kBenchSide, 5);
  std::vector<orgl::S_FLOAT_VECTOR4> p = grid->rest, q = grid->rest;
  const u32 n = kBenchSide * kBenchSide;
  const f32 h2 = kBenchStep * kBenchStep;
  for (auto _ : state) {
    // Starts at 16 so that the first row stays pinned at its rest position.
    for (u32 i = kBenchSide; i < n; ++i) {
      const orgl::S_FLOAT_VECTOR4 d{p[i].x - q[i].x, p[i].y - q[i].y, p[i].z - q[i].z, 0};
      // The difference d has to be taken before this line, and q has to take p before p moves: q
      // is the previous position from which the next step derives its velocity.
      q[i] = p[i];
      p[i] = {p[i].x + d.x * 0.98f, p[i].y + d.y * 0.98f - 980 * h2, p[i].z + d.z * 0.98f, 1};
    }
    for (int it = 0; it < 4; ++it)
      for (u32 i = 0; i < n; ++i) {
        const orgl::ClothLinkRow& row = grid->links[i];
        // Row 0 is skipped because SolveDistanceBoth can move both ends and would pull pinned
        // points away. The down link passes p[i] by value and moves only the lower point, so
        // corrections run from the pinned row downwards. A negative index means no neighbour.
        if (row.right >= 0 && i >= kBenchSide)
          orgl::CVerletClothObject::SolveDistanceBoth(&p[row.right], &p[i], row.restRight, 1);
        if (row.down >= 0) orgl::CVerletClothObject::SolveDistanceOne(&p[row.down], p[i], row.restDown, 1);
      }
    benchmark::DoNotOptimize(p.data());
  }
  state.counters["ns/particle"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainVerletLoop);

// 64 double-buffered sets: workers = 0 steps them on this thread.
void BM_ChannelSets(benchmark::State& state) {
  constexpr u32 kSets = 64;
  const u32 workers = static_cast<u32>(state.range(0));
  orgl::test::CTestSystem system({}, u64{64} << 20);
  auto grid = ::test::MakeGrid(8, 8, 5);
  std::vector<std::unique_ptr<::test::CTestPose>> poses;
  // Sized once because the sets are given the addresses of its elements; the poses sit behind
  // pointers for the same reason, as their vector grows.
  std::vector<orgl::S_MODEL_OBJECT> bindings(kSets);
  std::vector<orgl::CClothObjectSet*> sets;
  for (u32 i = 0; i < kSets; ++i) {
    poses.push_back(std::make_unique<::test::CTestPose>());
    sets.push_back(orgl::CClothObjectSet::CreateFromVerletRecords(&bindings[i], poses[i].get(), nullptr, &grid->Record(),
                                                                  1, 0, 1));
  }
  std::vector<::test::CTestPose*> posed;
  for (auto& p : poses) posed.push_back(p.get());
  bench::RunClothChannelFrames(state, workers, sets, posed, kBenchStep);
  // By now the run has waited for every posted job and released its channel reference, so the sets
  // can go.
  for (orgl::CClothObjectSet* s : sets) orgl::CClothObjectSet::Destroy(s);
}
BENCHMARK(BM_ChannelSets)->Arg(0)->Arg(1)->Arg(4)->ArgName("workers")->UseRealTime();

}  // namespace
