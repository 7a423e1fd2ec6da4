// One view of the terrain: the display-list build of a 5-level quadtree
// (256 leaves) and its culling against 64 occluders, with the occluder
// update for a moving camera, beside a budget of 0.2 ms a view; and the cost
// of one box query against the volumes.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/headless_device.h"
#include "engine/scene/camera.h"
#include "engine/scene/occluder_volume.h"
#include "engine/scene/terrain_display_list.h"
#include "tools/fixtures/cov_file.h"
#include "tools/fixtures/vfrv_file.h"

namespace {

constexpr f32 kTerrainSize = 1024.0f;
constexpr orgl::S_FLOAT_MATRIX44 kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

struct TerrainView {
  explicit TerrainView(talv::bench::HeadlessDevice& headless) {
    const std::vector<u8> bytes = talv::fixtures::WriteVfrvFile(talv::fixtures::VfrvQuadtree(5, kTerrainSize, 40.0f));
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    terrain = orgl::CBlendMapTerrain::CreateBlendMapTerrain(&stream, headless.device, nullptr, nullptr, nullptr);
    list = terrain ? orgl::CTerrainDisplayList::Create(terrain->GetLeafNodeCount(), nullptr) : nullptr;
    occluder = orgl::COccluder::Create(64, nullptr);
    // 64 walls in an 8 x 8 grid, 60 wide and 30 high, facing the camera.
    talv::fixtures::CovFile walls;
    for (int i = 0; i < 64; ++i) {
      const f32 x = 64.0f + 128.0f * static_cast<f32>(i % 8), z = 64.0f + 128.0f * static_cast<f32>(i / 8);
      walls.quads.push_back(talv::fixtures::CovRectXY(x - 30, 0, x + 30, 30, z));
    }
    const std::vector<u8> cov = talv::fixtures::WriteCovFile(walls);
    stream.Open(cov.data(), 0, cov.size());
    if (!occluder || occluder->LoadFromStream(&stream) < 0 || !list) std::abort();
    Look(0.0f);
  }
  ~TerrainView() {
    orgl::ReleaseResourceRef(occluder);
    orgl::ReleaseResourceRef(list);
    orgl::ReleaseResourceRef(terrain);
  }
  // Low over the near edge, looking across the terrain; `shift` moves it sideways.
  void Look(f32 shift) {
    camera.SetupAndUpdate({kTerrainSize * 0.5f + shift, 20, -30, 1}, {kTerrainSize * 0.5f + shift, 5, 400, 1},
                          {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 4000.0f, 16.0f / 9.0f, 0.0f);
  }

  orgl::CBlendMapTerrain* terrain = nullptr;
  orgl::CTerrainDisplayList* list = nullptr;
  orgl::COccluder* occluder = nullptr;
  orgl::CCamera camera;
};

void BM_BuildDisplayList(benchmark::State& state) {
  talv::bench::HeadlessDevice headless(32u << 20);
  TerrainView view(headless);
  const f32 scale = view.terrain->ComputeLodScale(view.list, view.camera.fieldOfView);
  for (auto _ : state) {
    view.terrain->BuildDisplayList(view.list, view.camera, kIdentity, scale);
    benchmark::DoNotOptimize(view.list->GetCount());
  }
  state.counters["entries"] = view.list->GetCount();
}
BENCHMARK(BM_BuildDisplayList)->Unit(benchmark::kMicrosecond);

// A whole view: occluder update for a camera that moved, the build at the
// leaves (the most entries) and the culling.
void BM_ViewWithOccluders(benchmark::State& state) {
  talv::bench::HeadlessDevice headless(32u << 20);
  TerrainView view(headless);
  u32 frame = 0, kept = 0, built = 0;
  for (auto _ : state) {
    view.Look(static_cast<f32>(frame++ & 15));
    view.occluder->Update(view.camera);
    view.terrain->BuildDisplayList(view.list, view.camera, kIdentity, 0.0f);
    built = view.list->GetCount();
    view.list->RemoveOccluded(view.occluder);
    kept = view.list->GetCount();
  }
  state.counters["entries"] = built;
  state.counters["kept"] = kept;
  state.counters["volumes"] = view.occluder->GetVolumeCount();
  state.counters["limit_ms"] = 0.2;
}
BENCHMARK(BM_ViewWithOccluders)->Unit(benchmark::kMicrosecond);

void BM_BoxQuery(benchmark::State& state) {
  talv::bench::HeadlessDevice headless(32u << 20);
  TerrainView view(headless);
  view.occluder->Update(view.camera);
  std::vector<orgl::SBoxShape> boxes;
  for (int i = 0; i < 256; ++i) {
    const f32 x = 16.0f + 64.0f * static_cast<f32>(i % 16), z = 16.0f + 64.0f * static_cast<f32>(i / 16);
    boxes.push_back({{x, 5, z, 1}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {4, 4, 4, 0}});
  }
  u32 hidden = 0;
  for (auto _ : state)
    for (const orgl::SBoxShape& box : boxes) hidden += view.occluder->IsOccluded(box);
  benchmark::DoNotOptimize(hidden);
  state.SetItemsProcessed(static_cast<i64>(state.iterations() * boxes.size()));
  state.counters["ns_per_query"] =
      benchmark::Counter(static_cast<double>(state.iterations() * boxes.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["volumes"] = view.occluder->GetVolumeCount();
}
BENCHMARK(BM_BoxQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
