// Stage ground queries: GetGroundHeight with the object pass on (a cell of
// an 8-part object whose boxes offer tops) beside the terrain's height map
// alone, the box collision's standing height and circle sweep over a set of
// 64 walls and 32 tops, and one frame of 300 characters moved against a
// walled stage beside 300 plain terrain lookups.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/headless_device.h"
#include "engine/collision/height_map.h"
#include "engine/scene/terrain.h"
#include "game/data/fake_file_source.h"
#include "game/stage/stage_box_collision.h"
#include "game/stage/stage_damage_test_support.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage_movement.h"
#include "game/stage/stage_sweep_test_support.h"
#include "game/stage/stage_terrain.h"
#include "game/stage/stage_test_support.h"
#include "tools/fixtures/mhv_file.h"
#include "tools/fixtures/stage_file.h"
#include "tools/fixtures/vfrv_file.h"

namespace {

namespace fx = talv::fixtures;
using V4 = orgl::S_FLOAT_VECTOR4;

// A terrain of 64 x 64 cells of 500 with a gentle wave, on the stage of an
// 8-part object at (1000, 0, 1000) whose parts offer their tops.
struct GroundBench {
  talv::bench::HeadlessDevice gpu{64u << 20};
  ::test::DamageWorld objects{[] {
    ::test::DamageWorldSpec spec;
    spec.parts = 8;
    spec.partMaskIndex = 1;
    return spec;
  }()};
  stage_test::CTerrainCollisionReader collisionReader;  // as the composition root installs it
  std::unique_ptr<stage_test::CVectorSTBSource> source;
  CStageTerrain* terrain = nullptr;

  GroundBench() {
    objects.world.masks[1].partOr = 0x40;  // tops offered
    if (!objects.Build()) std::abort();
    fx::VfrvFile file = fx::VfrvQuadtree(2, 32.0f);
    fx::MhvGrid grid;
    grid.width = grid.height = 64;
    grid.cellSize = 500.0f;
    grid.maxHeight = 1000.0f;
    for (u32 r = 0; r <= 64; ++r)
      for (u32 c = 0; c <= 64; ++c) grid.heights.push_back(static_cast<f32>((r * 7 + c * 13) % 50));
    file.blocks[3] = fx::WriteMhvFile(grid);
    source = std::make_unique<stage_test::CVectorSTBSource>(fx::BuildSectionTable({fx::WriteVfrvFile(file), {}, {}, {}}));
    terrain = CStageTerrain::Create(nullptr, nullptr);
    if (!terrain) std::abort();
    (void)terrain->LoadStageTerrainFile(gpu.device, source.get());  // no shader sections
    CStage& stage = objects.world.stage;
    stage.m_terrain = terrain;
    stage.m_loaded = 1;
    stage.m_objectSets[0] = objects.world.set;
    if (!GetStageGroundHeightMap(&stage)) std::abort();
  }
  ~GroundBench() {
    CStage& stage = objects.world.stage;
    stage.m_terrain = nullptr;
    stage.m_objectSets[0] = nullptr;
    CStageTerrain::Destroy(terrain);
    orgl::g_CreateTerrainCollisionHook = nullptr;
  }
  GroundBench(const GroundBench&) = delete;
  GroundBench& operator=(const GroundBench&) = delete;
};

// Points over the object's cell and its neighbour.
f32 NextX(f32 x) { return x > 1790.0f ? 900.0f : x + 3.7f; }

void BM_GroundHeightWithObjects(benchmark::State& state) {
  GroundBench b;
  f32 x = 900.0f;
  V4 normal{};
  for (auto _ : state) {
    x = NextX(x);
    benchmark::DoNotOptimize(GetGroundHeight(&b.objects.world.stage, {x, 0.0f, 1001.0f, 1.0f}, 0.0f, &normal, 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GroundHeightWithObjects);

void BM_GroundHeightTerrainOnly(benchmark::State& state) {
  GroundBench b;
  const orgl::CHeightMapCollision* map = GetStageGroundHeightMap(&b.objects.world.stage);
  f32 x = 900.0f;
  for (auto _ : state) {
    x = NextX(x);
    benchmark::DoNotOptimize(orgl::HeightMapGetHeight(map, x, 1001.0f));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GroundHeightTerrainOnly);

// 64 walls in a row and 32 flat tops, as a stage 70-73 set.
struct BoxBench {
  CTestHeap heap;
  CFakeFileSource files{&heap};
  CStageBoxCollision* collision = nullptr;
  BoxBench() {
    std::vector<fx::StageBoxFixture> walls(64);
    for (u32 i = 0; i < walls.size(); ++i) walls[i].position[0] = 600.0f * static_cast<f32>(i);
    std::vector<fx::StageBoxShapeFixture> shapes(1);
    shapes[0].kind = 2;
    std::vector<fx::StageBoxPlacementFixture> tops(32);
    for (u32 i = 0; i < tops.size(); ++i) tops[i].position[0] = 1200.0f * static_cast<f32>(i), tops[i].position[2] = 900;
    files.Set(CStageBoxCollision::kPlacementFileBase + 71, fx::BuildStageBoxPlacementFile(shapes, tops));
    files.Set(CStageBoxCollision::kBoxFileBase + 71, fx::BuildStageBoxFile(walls));
    collision = CStageBoxCollision::Create(&heap);
    if (!collision || !collision->Load(71, 0, &files)) std::abort();
  }
  ~BoxBench() { CStageBoxCollision::Destroy(collision); }
  BoxBench(const BoxBench&) = delete;
  BoxBench& operator=(const BoxBench&) = delete;
};

void BM_BoxTopHeight(benchmark::State& state) {
  BoxBench b;
  f32 x = 0.0f;
  for (auto _ : state) {
    x = x > 38000.0f ? 0.0f : x + 37.0f;
    benchmark::DoNotOptimize(b.collision->GetTopHeight({x, 0.0f, 900.0f, 1.0f}, -1e20f));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoxTopHeight);

void BM_BoxSweepCircle(benchmark::State& state) {
  BoxBench b;
  f32 x = 200.0f;
  V4 contact{}, normal{};
  for (auto _ : state) {
    x = x > 38000.0f ? 200.0f : x + 37.0f;
    f32 fraction = 1.0f;
    benchmark::DoNotOptimize(
        b.collision->SweepCircle({x, 0, 400.0f, 1}, {x, 0, -400.0f, 1}, 100.0f, 200.0f, &contact, &normal, &fraction));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoxSweepCircle);

// 300 characters on a 32 x 32 wall grid with a wall on every third cell,
// each moved 60 units a frame (a third of them into a wall).
struct MoveBench {
  ::test::SweepWorld world{32, 32};
  std::vector<SStageMover> start;
  std::vector<SStageMover> movers;
  MoveBench() {
    for (u32 z = 0; z < 32; ++z)
      for (u32 x = 0; x < 32; ++x)
        if ((x + z) % 3 == 0) world.walls.SetCell(x, z, 0x11);  // faces +x and -x
    if (!world.Publish()) std::abort();
    for (u32 i = 0; i < 300; ++i) {
      SStageMover m;
      const f32 x = 400.0f + 500.0f * static_cast<f32>(i % 30), z = 250.0f + 500.0f * static_cast<f32>(i / 30);
      m.previousPosition[0] = x;
      m.previousPosition[1] = z;
      m.position = {x + 60.0f, 10.0f, z, 1.0f};
      m.groundPosition = {x + 60.0f, 0.0f, z, 1.0f};
      m.sweepRadius = 100.0f;
      m.sweepHeight = 150.0f;
      m.side = static_cast<u8>(i & 1);
      start.push_back(m);
    }
    movers = start;
  }
};

void BM_MoveCharactersAgainstStage(benchmark::State& state) {
  MoveBench b;
  SStageMoveWorld world;
  world.stageCollisionEnable = 1;
  world.stepTime = 1.0f / 60.0f;
  for (auto _ : state) {
    state.PauseTiming();
    b.movers = b.start;
    state.ResumeTiming();
    for (SStageMover& m : b.movers) MoveCharacterAgainstStage(&world, &m);
    benchmark::DoNotOptimize(b.movers.data());
  }
  state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_MoveCharactersAgainstStage);

void BM_TerrainLookups300(benchmark::State& state) {
  GroundBench b;
  const orgl::CHeightMapCollision* map = GetStageGroundHeightMap(&b.objects.world.stage);
  for (auto _ : state) {
    f32 sum = 0.0f;
    for (u32 i = 0; i < 300; ++i)
      sum += orgl::HeightMapGetHeight(map, 250.0f + 500.0f * static_cast<f32>(i % 30),
                                      250.0f + 500.0f * static_cast<f32>(i / 30));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_TerrainLookups300);

}  // namespace
