// The culling's and draw items' sources over an object set of 4,096 placed
// objects of one single-part box model: making them, the per-frame refresh
// when nothing moved and when every object moved, and jobs 2 and 3 over
// them (every object gathered; the model's meshes stand in for loaded
// model files: one part each).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "game/stage/stage_draw_sources.h"
#include "game/stage/stage_gather_sources.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_object_test_support.h"
#include "game/stage/stage_visibility_test_support.h"

namespace {

// Loads 4,096 placements on a 64 by 64 grid into an object set and times the steps that turn it
// into draw work. SourcesWorld's constructor makes the set and the gather tables, and Build adds
// the draw tables; both fill the same sources, which the two jobs later read. The build benchmark
// calls Build inside its loop, the others once before theirs. In the last benchmark the cull job's
// output array is the key job's input.
constexpr u32 kSide = 64;
constexpr u32 kPlaced = kSide * kSide;

// The tables are allocated from world's heap, so they have to be released in the destructor body,
// before the members are destroyed.
struct SourcesWorld {
  ::test::StageObjectWorld world;
  CStageObjectSet* set = nullptr;
  StageJobSources sources{};
  StageGatherTables gatherTables;
  StageDrawTables tables;

  SourcesWorld() {
    talv::fixtures::ObjectSectionFixture f;
    std::vector<talv::fixtures::PlacementFixture> placements;
    // Objects stand 300 apart, offset by 150: placement 65 is column 1, row 1, at x = 450 and z =
    // 450.
    for (u32 i = 0; i < kPlaced; ++i)
      placements.push_back(::test::StagePlacement(0, 300.0f * (i % kSide) + 150.0f, 0.0f, 300.0f * (i / kSide) + 150.0f));
    f.placementList = talv::fixtures::WritePlacementList(placements);
    f.types = {::test::StageType(0, 1)};
    ::test::UseOneBoxModel(f);
    if (!world.Load(talv::fixtures::WriteObjectSection(f))) std::abort();
    set = world.Build(world.Source(40, 40));
    if (!set) std::abort();
    set->ResetPlacements();
    if (!BuildStageGatherSources(*set, &world.heap, &gatherTables, &sources)) std::abort();
  }
  ~SourcesWorld() {
    // After BM_BuildDrawSources this runs on tables its loop has already released, so the release
    // has to accept a second call.
    ReleaseStageDrawTables(&world.heap, &tables);
    ReleaseStageGatherTables(&world.heap, &gatherTables);
  }

  void Build() {
    if (!BuildStageDrawSources(*set, nullptr, &world.heap, &tables, &sources)) std::abort();
  }
};

void BM_BuildDrawSources(benchmark::State& state) {
  SourcesWorld w;
  for (auto _ : state) {
    w.Build();
    benchmark::DoNotOptimize(w.tables.instances);
    // Released in each iteration so the next Build does not overwrite live tables. The figure
    // therefore covers building and freeing together.
    ReleaseStageDrawTables(&w.world.heap, &w.tables);
  }
  state.SetItemsProcessed(state.iterations() * kPlaced);
}
BENCHMARK(BM_BuildDrawSources);

// The refresh of a frame in which no part record changed.
void BM_RefreshDrawSourcesStill(benchmark::State& state) {
  SourcesWorld w;
  w.Build();
  for (auto _ : state) benchmark::DoNotOptimize(RefreshStageDrawInstances(*w.set, &w.tables));
  state.SetItemsProcessed(state.iterations() * kPlaced);
}
BENCHMARK(BM_RefreshDrawSourcesStill);

// Every part record moves each frame.
void BM_RefreshDrawSourcesMoved(benchmark::State& state) {
  SourcesWorld w;
  w.Build();
  StagePartRecord* parts = w.set->GetPartRecords();
  f32 y = 0.0f;
  for (auto _ : state) {
    // The height must differ from the previous frame, or the refresh would see unchanged records
    // and this would measure the still case. An f32 counts in ones exactly up to 16,777,216. The
    // loop writing the matrices is timed too.
    y += 1.0f;
    for (u32 p = 0; p < w.set->GetPartCount(); ++p) parts[p].world.m[3][1] = y;
    benchmark::DoNotOptimize(RefreshStageDrawInstances(*w.set, &w.tables));
  }
  state.SetItemsProcessed(state.iterations() * kPlaced);
}
BENCHMARK(BM_RefreshDrawSourcesMoved);

// Jobs 2 and 3 over the sources: all 4,096 objects gathered, every
// instance culled in view, its mesh's one part keyed.
void BM_CullAndKeyOverSources(benchmark::State& state) {
  SourcesWorld w;
  w.Build();
  StageMeshPart part{64, 0, 0, 0, 0, nullptr};
  StageMesh mesh{1, {}, 0, 1, &part, 0};
  // All four levels share one mesh, so whichever level the culling picks, an instance yields the
  // same single part. part and mesh are locals and must outlive the loop.
  for (u32 level = 0; level < 4; ++level) w.tables.models[0][0].mesh[level] = &mesh;
  std::vector<StageGatheredObject> gathered(kPlaced);
  for (u32 i = 0; i < kPlaced; ++i) {
    // The gathered list is written by hand in place of a gather job's output. The largest index,
    // 4095, fits in u16.
    gathered[i] = ::test::Gathered(static_cast<u16>(i), 1.0f, 1, true);
  }
  std::vector<StageCulledInstance> culled(7680);
  std::vector<StageDrawInstance> items(7680);
  std::vector<StageSortKey> keys(30720);
  u32 culledCount = 0, itemCount = 0, keyCount = 0;
  StageSortKey* starts[kStageBucketStarts] = {};
  auto cull = std::make_unique<StageCullInput>();
  auto cullWork = std::make_unique<StageCullWork>();
  auto draw = std::make_unique<StageDrawInput>();
  StageDrawWork drawWork{};
  for (auto _ : state) {
    StageCullInput& in = *cull;
    in = {};
    in.viewProjection = ::test::DepthIsZViewProjection();
    in.eye = {0, 0, -1000, 1};
    in.target = {0, 0, 1000, 1};
    // A list is given as capacity, count, counter address and items. Input lists carry a filled
    // count and no counter; output lists start at 0 and report through the counter.
    in.listA = {kPlaced, kPlaced, nullptr, gathered.data()};
    in.listB = {static_cast<u32>(culled.size()), 0, &culledCount, culled.data()};
    in.models[0] = w.sources.models[0];
    in.models[1] = w.sources.models[1];
    in.seeThroughOn = 1;
    in.objects = w.sources.objects;
    in.instances = w.sources.instances;
    in.detail = w.sources.detail;
    in.planes = ::test::SimplePlanes();
    in.distanceScale = 1.0f;
    in.flags = kStageCullInputSeeThroughMode;
    RunCullJob(&in, cullWork.get());
    StageDrawInput& d = *draw;
    d = {};
    d.models[0] = w.sources.models[0];
    d.models[1] = w.sources.models[1];
    // The count is capped at the array size so the key job cannot read past culled: a counter of
    // 8000 would be passed as 7680.
    d.listB = {static_cast<u32>(culled.size()), std::min<u32>(culledCount, static_cast<u32>(culled.size())), nullptr,
               culled.data()};
    d.instances = w.sources.instances;
    d.listC = {static_cast<u32>(items.size()), 0, &itemCount, items.data()};
    d.listD = {static_cast<u32>(keys.size()), 0, &keyCount, keys.data()};
    d.setBucketStarts = starts;
    RunDrawItemJob(&d, &drawWork);
    benchmark::DoNotOptimize(keyCount);
  }
  state.SetItemsProcessed(state.iterations() * kPlaced);
}
BENCHMARK(BM_CullAndKeyOverSources);

}  // namespace
