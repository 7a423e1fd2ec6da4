// Stage objects: one frame's worker pass plus the dynamic cell rebuild of a
// set of 2,000 objects of which 20 follow a placement motion (target: well
// under 1 ms), and the nearest kind-16 search over 2,000 objects beside a
// plain scan of their positions, and the nearest marker search over list 0
// beside a plain scan of marker points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/memory.h"
#include "game/stage/stage.h"
#include "game/stage/stage_object_markers.h"
#include "game/stage/stage_object_searches.h"
#include "game/stage/stage_object_set.h"
#include "tools/fixtures/stage_objects.h"

namespace {

namespace fx = talv::fixtures;

// Builds a set of 2,000 objects from a generated section and times its frame update and two
// nearest searches. Each benchmark makes its own BenchSet before its loop, so the motion run by
// the worker pass does not reach the searches. The plain scans first copy what they need out of
// the set into flat arrays. All four search loops use the same query points and the same 5000
// radius, which makes their times comparable.
constexpr u32 kBenchObjects = 2000;
constexpr u32 kBenchAnimated = 20;

// memory backs heap, and heap backs data and set, so memory is declared first and destroyed last.
// section is separate and comes from the C allocator.
struct BenchSet {
  std::vector<u8> memory = std::vector<u8>(64u << 20);
  orgl::CMemoryAllocator heap;
  u8* section = nullptr;
  CStageObjectData* data = nullptr;
  CStage stage;
  StageObjectClass classes[kStageKindCount];
  StageDistanceClass distance{0, 100.0f, 200.0f, 1, {}};
  StageMaskEntry mask{255, 0, 255, 0};
  StageHitPointRecord hitPoints[2] = {};
  CStageObjectTables tables;
  CStageObjectSet* set = nullptr;

  BenchSet() {
    if (!heap.Initialize(memory.data(), memory.size(), 4, 4, 16)) std::abort();
    fx::ObjectSectionFixture f;
    std::vector<fx::PlacementFixture> places(kBenchObjects);
    for (u32 i = 0; i < kBenchObjects; ++i) {
      // The first 20 objects take the animated type 0 and the rest cycle through types 1 to 3, 660
      // of each: object 20 is type 3, object 21 type 1, object 22 type 2.
      places[i].type = i < kBenchAnimated ? 0 : 1 + i % 3;
      // The grid has 45 columns 2000 apart: object 46 stands at x = 2250, z = 2250. As 45 is a
      // multiple of 3, each cycling type fills whole columns.
      places[i].position[0] = 250.0f + 2000.0f * static_cast<f32>(i % 45);
      places[i].position[2] = 250.0f + 2000.0f * static_cast<f32>(i / 45);
    }
    f.placementList = fx::WritePlacementList(places, 3);
    fx::ObjectTypeFixture animated, plain, param, marker;
    plain.model = 1;
    param.model = 1;
    param.classIndex = 16;
    marker.model = 1;
    marker.classIndex = 13;
    f.types = {animated, plain, param, marker};
    f.models = {{0, 1, {}, {}}, {1, 2, {}, {}}};
    fx::PartDefFixture part;
    part.resource = 0;
    f.parts = {part, part, part};
    fx::ShapeFixture shape;
    shape.box.max[0] = shape.box.max[1] = shape.box.max[2] = 50.0f;
    f.intact = {{shape}};
    f.attached = {{}};
    fx::MotionRecordFixture travel;
    travel.period = 4.0f;
    travel.velocity[0] = 20.0f;
    travel.angularSpeed[1] = 30.0f;
    f.motion = fx::WriteMotionSection({0}, {travel});
    const std::vector<u8> bytes = fx::WriteObjectSection(f);
    // aligned_alloc wants a size that is a multiple of the alignment, so 1001 bytes become 1008.
    // The copy is needed because bytes ends with this constructor while section stays in use until
    // the destructor.
    section = static_cast<u8*>(std::aligned_alloc(16, (bytes.size() + 15) & ~size_t{15}));
    std::memcpy(section, bytes.data(), bytes.size());
    data = CStageObjectData::Create(StageObjectDataSource{section, bytes.size(), 3, false}, &heap);
    // Class k gets kind k, so the class indices 16 and 13 set on the types above are also their
    // kinds.
    for (u32 k = 0; k < kStageKindCount; ++k) classes[k] = {k, 0, 0, 1, {}};
    tables.classes = classes;
    tables.classCount = kStageKindCount;
    tables.distanceClasses = &distance;
    tables.distanceClassCount = 1;
    tables.masks = &mask;
    tables.maskCount = 1;
    tables.hitPoints = hitPoints;
    tables.hitPointCount = 2;
    StageObjectSetSource source;
    source.section = section;
    source.size = bytes.size();
    source.stage = &stage;
    source.data = data;
    source.tables = &tables;
    source.gridWidth = 200;
    source.gridHeight = 200;
    // Without data the set stays null as well, so the one check below covers both failures.
    set = data ? CStageObjectSet::Create(source, &heap) : nullptr;
    if (!set) std::abort();
    set->ResetPlacements();
  }
  ~BenchSet() {
    // Reverse order of creation: the set was created from data, and data from section.
    CStageObjectSet::Destroy(set);
    CStageObjectData::Destroy(data);
    std::free(section);
  }
};

void BM_StageObjectWorkerPass(benchmark::State& state) {
  BenchSet b;
  for (auto _ : state) {
    // The motion table advances before the set, so objects that follow a motion are updated from
    // this frame's state.
    b.data->GetMotionTable()->Update(1.0f / 60);
    b.set->Update(1.0f / 60);
    // Object 0 is one of the 20 animated ones, so the value kept here depends on the motion.
    benchmark::DoNotOptimize(b.set->GetRecord(0)->world.m[3][0]);
  }
  state.SetItemsProcessed(state.iterations() * kBenchObjects);
}
BENCHMARK(BM_StageObjectWorkerPass);

void BM_StageObjectNearestParam(benchmark::State& state) {
  BenchSet b;
  f32 x = 0.0f;
  for (auto _ : state) {
    // x grows by 977 up to 90861, then returns to 0, so the queries repeat after 94 steps and
    // sweep the full width of the grid.
    x = x > 90000.0f ? 0.0f : x + 977.0f;
    benchmark::DoNotOptimize(FindNearestParamObject(b.set, 0, {x, 0, 40000, 1}, 5000.0f, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * kBenchObjects);
}
BENCHMARK(BM_StageObjectNearestParam);

// The same nearest search over a flat array of positions, for comparison.
void BM_StageObjectNearestPlainScan(benchmark::State& state) {
  BenchSet b;
  std::vector<orgl::S_FLOAT_VECTOR4> positions(kBenchObjects);
  std::vector<u32> kinds(kBenchObjects);
  for (u32 i = 0; i < kBenchObjects; ++i) {
    positions[i] = *b.set->GetObject(i)->GetPosition();
    kinds[i] = b.set->GetObject(i)->ClassKind();
  }
  f32 x = 0.0f;
  for (auto _ : state) {
    x = x > 90000.0f ? 0.0f : x + 977.0f;
    // best starts at the search radius, so an object at exactly 5000 or farther is not found, and
    // found stays ~0u when none is nearer.
    f32 best = 5000.0f;
    u32 found = ~0u;
    for (u32 i = 0; i < kBenchObjects; ++i) {
      if (kinds[i] != 16) continue;
      const f32 dx = positions[i].x - x, dz = positions[i].z - 40000.0f;
      // Height is ignored. From x = 977 the object at (2250, 40250) has dx = 1273 and dz = 250, a
      // distance of about 1297.
      const f32 d = std::sqrt(dx * dx + dz * dz);
      if (d < best) best = d, found = i;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kBenchObjects);
}
BENCHMARK(BM_StageObjectNearestPlainScan);

void BM_StageObjectNearestMarker(benchmark::State& state) {
  BenchSet b;
  f32 x = 0.0f;
  for (auto _ : state) {
    x = x > 90000.0f ? 0.0f : x + 977.0f;
    benchmark::DoNotOptimize(FindNearestStagePart(b.set, {x, 0, 40000, 1}, 5000.0f, nullptr));
  }
  // Items are the entries of list 0, not all 2,000 objects.
  state.SetItemsProcessed(state.iterations() * b.set->ListSize(0));
}
BENCHMARK(BM_StageObjectNearestMarker);

// The marker search over a flat array of the marker points.
void BM_StageObjectNearestMarkerPlainScan(benchmark::State& state) {
  BenchSet b;
  std::vector<orgl::S_FLOAT_VECTOR4> points;
  for (const u16* i = b.set->ListBegin(0); i != b.set->ListEnd(0); ++i) {
    // Entries of list 0 that are not markers are skipped, so points may be shorter than the list.
    if (const CStageMarker* m = AsStageMarker(b.set->GetObject(*i))) points.push_back(m->m_markerPoint);
  }
  // With no points the loop would time an empty scan and give a meaningless comparison.
  if (points.empty()) std::abort();
  f32 x = 0.0f;
  for (auto _ : state) {
    x = x > 90000.0f ? 0.0f : x + 977.0f;
    f32 best = 5000.0f;
    size_t found = points.size();
    for (size_t i = 0; i < points.size(); ++i) {
      const f32 dx = points[i].x - x, dz = points[i].z - 40000.0f;
      const f32 d = std::sqrt(dx * dx + dz * dz);
      if (d < best) best = d, found = i;
    }
    benchmark::DoNotOptimize(found);
  }
  // Counts list 0 as the marker search does, not points, so both rates share one base.
  state.SetItemsProcessed(state.iterations() * b.set->ListSize(0));
}
BENCHMARK(BM_StageObjectNearestMarkerPlainScan);

}  // namespace
