// Stage visibility: culling planes of a slot, the cell-span body beside a
// per-cell plane test, and one whole builder cycle of two slots with empty
// job bodies (the cost of handing work between the threads); the gathering
// of 10,000 objects and the culling per instance beside a plain box-against-
// planes loop, and the sort of 30,720 draw keys beside std::sort of plain
// 64-bit keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/test_system.h"
#include "game/stage/stage_culling.h"
#include "game/stage/stage_scene_builder.h"
#include "game/stage/stage_visibility_jobs.h"
#include "game/stage/stage_visibility_test_support.h"

namespace {

// A perspective matrix for row vectors, with the translation in row 3. m[2][3] copies z into w,
// and on the axis the depth 1.0001 * z - 10 reaches zero at about z = 10. The small terms m[0][2]
// and m[3][0] keep the view from being symmetric.
orgl::S_FLOAT_MATRIX44 BenchViewProjection() {
  orgl::S_FLOAT_MATRIX44 m{};
  m.m[0][0] = 0.8f;
  m.m[0][2] = 0.1f;
  m.m[1][1] = 1.2f;
  m.m[2][2] = 1.0001f;
  m.m[3][2] = -10.0f;
  m.m[2][3] = 1.0f;
  m.m[3][0] = 0.3f;
  return m;
}

void BM_BuildCullingPlanes(benchmark::State& state) {
  const orgl::S_FLOAT_MATRIX44 view = BenchViewProjection();
  const orgl::S_FLOAT_MATRIX44 second = BenchViewProjection();
  const StageLightRequest light{{0.3f, -0.9f, 0.2f, 0.0f}, {2000, 6000, 15000, 40000}, 4, 1.0f};
  StageCullingPlanes planes;
  for (auto _ : state) {
    BuildCullingPlanes(view, light, &second, &planes);
    benchmark::DoNotOptimize(planes.planeCount);
  }
}
BENCHMARK(BM_BuildCullingPlanes);

constexpr u16 kBenchRows = 256;
constexpr u16 kBenchColumns = 256;

// Fills a span input with 30 pseudo-random planes; the fixed seed gives both cell benchmarks the
// same ones. The normals are not unit length. output stays the caller's and must outlive the
// input, with room for one entry per row.
std::unique_ptr<StageCellSpanInput> BenchSpanInput(u32* output) {
  auto in = std::make_unique<StageCellSpanInput>();
  std::mt19937 rng(30);
  std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
  in->planes = StageCullingPlanes{};
  in->planes.cascadeCount = 4;
  in->planes.secondViewPresent = 1;
  for (u32 i = 0; i < 30; ++i) {
    const f32 a = unit(rng);
    const f32 b = unit(rng);
    const f32 c = unit(rng);
    // The offset lies between 34000 and 94000, against a grid 256 * 500 = 128000 units wide.
    const f32 d = 64000.0f + 30000.0f * unit(rng);
    in->planes.plane[i] = {a, b, c, d};
    // Deals the planes out to six sets in turn, five planes each: planes 0, 6, 12, 18 and 24 carry
    // bit 0. The mask 0x3F in the plain loop asks for exactly these six bits.
    in->planes.setMask[i] = 1u << (i % 6);
  }
  in->planes.planeCount = 30;
  in->columnCount = kBenchColumns;
  in->rowCount = kBenchRows;
  in->cellSize = kStageCellSize;
  in->lowerHeight = -500.0f;
  in->upperHeight = 3000.0f;
  in->output = output;
  return in;
}

void BM_CellSpanBody(benchmark::State& state) {
  static u32 output[kBenchRows];
  auto in = BenchSpanInput(output);
  auto work = std::make_unique<StageCellSpanWork>();
  for (auto _ : state) {
    RunCellSpanJob(in.get(), work.get());
    benchmark::DoNotOptimize(output[0]);
  }
  // Rate and invert together turn the row total into time per row: 1000 cycles of 256 rows in one
  // second show as about 3.9 microseconds.
  state.counters["rows"] = benchmark::Counter(static_cast<double>(kBenchRows) * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CellSpanBody);

// The plain alternative: every cell box against every plane.
void BM_CellBoxLoop(benchmark::State& state) {
  static u32 output[kBenchRows];
  auto in = BenchSpanInput(output);
  StageGroupedPlanes grouped;
  // Grouping is done once, outside the timed loop, so the plain loop is charged for the box tests
  // alone.
  GroupPlanes(in->planes, &grouped);
  for (auto _ : state) {
    for (u32 r = 0; r < kBenchRows; ++r) {
      u32 visible = 0;
      for (u32 k = 0; k < kBenchColumns; ++k) {
        orgl::S_FLOAT_MATRIX44 box = orgl::kIdentityMatrix;
        // The box is given by its centre and half extents. Column 0 is centred at 250 with half
        // 250, so it covers 0 to 500; the height 1250 with half 1750 covers -500 to 3000, the same
        // range as in the span input.
        box.m[3][0] = 250.0f + 500.0f * static_cast<f32>(k);
        box.m[3][1] = 1250.0f;
        box.m[3][2] = 250.0f + 500.0f * static_cast<f32>(r);
        visible += TestBoxAgainstPlanesMasked(grouped, 0x3F, box, {250.0f, 1750.0f, 250.0f, 0.0f}) != 0 ? 1u : 0u;
      }
      output[r] = visible;
    }
    benchmark::DoNotOptimize(output[0]);
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(kBenchRows) * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CellBoxLoop);

// ---- one builder cycle ------------------------------------------------------------

void EmptyJobBody(void* /*input*/, void* /*work*/) {}

// A job kind is its position in this table: the posts below use 1, 2 and 3. Entry 0 keeps the size
// of the cell-span input although its body reads nothing.
constexpr StageJobKind kEmptyJobKinds[kStageJobKindCount] = {
    {sizeof(StageCellSpanInput), 16, EmptyJobBody}, {16, 16, EmptyJobBody}, {16, 16, EmptyJobBody}, {16, 16, EmptyJobBody}};

// Steps 5-7 take a record of their kind and post it, as the stage drawing does.
class EmptyJobPosts : public IStageJobPosts {
 public:
  explicit EmptyJobPosts(CStageJobManager* manager) : m_manager(manager) {}
  bool StartObjectGatheringJob(StageJobHolder* holder, u32 /*slot*/, const StageViewRecord& /*view*/,
                               const StageCullingPlanes& /*planes*/, IStageJobListener* listener) override {
    return Post(holder, 1, listener);
  }
  bool StartInstanceCullingJob(StageJobHolder* holder, u32 /*slot*/, const StageViewRecord& /*view*/,
                               const StageCullingPlanes& /*planes*/, IStageJobListener* listener) override {
    return Post(holder, 2, listener);
  }
  bool StartDrawItemJob(StageJobHolder* holder, u32 /*slot*/, IStageJobListener* listener) override {
    return Post(holder, 3, listener);
  }

 private:
  // Fills the holder before posting, so it already names its manager and record when the job is
  // handed over. With no record to be had, slot is null, nothing is posted and the result is
  // false.
  bool Post(StageJobHolder* holder, u32 kind, IStageJobListener* listener) {
    holder->manager = m_manager;
    holder->slot = m_manager->AcquireJob(kind);
    return holder->slot && PostJob(*holder->slot, listener);
  }
  CStageJobManager* m_manager;
};

void BM_SceneBuilderCycle(benchmark::State& state) {
  orgl::test::CTestSystem system;
  orgl::IMemoryAllocator* heap = system.Get()->GetAllocator();
  CStageJobManager* manager = CStageJobManager::Create(heap, system.Get(), kEmptyJobKinds);
  EmptyJobPosts posts(manager);
  StageSceneBuilderSetup setup{manager, StageGridDesc{256, 256, -500.0f, 3000.0f}, {}, &posts, nullptr};
  for (CStageCullingResult*& result : setup.results) result = CStageCullingResult::Create(nullptr, 256, heap);
  CStageSceneBuilder* builder = CStageSceneBuilder::Create(heap, system.Get(), setup);
  if (!manager || !builder || !setup.results[0] || !setup.results[1]) {
    state.SkipWithError("stage builder could not be made");
    return;
  }
  StageViewRecord view{};
  view.viewProjection = BenchViewProjection();
  const StageLightRequest light{{0.3f, -0.9f, 0.2f, 0.0f}, {2000, 6000, 15000, 40000}, 4, 1.0f};
  const StageSecondViewRecord second{view, 1};
  for (auto _ : state) {
    if (!builder->BeginCycle(3)) {
      state.SkipWithError("cycle still open");
      break;
    }
    // Both slots get their view, light and second view before the inputs are declared complete.
    // The waits then follow the order of the steps, gathering before culling, and the cycle is
    // closed last.
    for (u32 slot = 0; slot < 2; ++slot) {
      builder->SetView(slot, view);
      builder->SetLightRequest(slot, light);
      builder->SetSecondView(slot, second);
    }
    builder->SetInputsComplete();
    builder->WaitObjectsGathered();
    builder->WaitInstancesCulled();
    builder->EndCycle();
  }
  state.counters["cycles"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The break after a refused BeginCycle skips the EndCycle in the loop, so this call covers that
  // path too. The builder goes first, because its setup points to the results and the manager.
  builder->EndCycle();
  builder->Destroy();
  for (CStageCullingResult* result : setup.results) result->Destroy();
  manager->Destroy();
}
// Wall time, because the cycle spends its time handing work to other threads and waiting for them,
// which this thread's CPU time would not show.
BENCHMARK(BM_SceneBuilderCycle)->UseRealTime();

// ---- visibility kernels ----


constexpr u32 kObjects = 10000;
constexpr u32 kKeys = 30720;

// Objects spread over a 100 x 100 grid of 500-unit cells, one per cell,
// filed in the cell and area ranges; every row sees the whole grid.
struct Scene {
  ::test::GatherFixture gather{100, 3968, 7, 4};
  StageCullingPlanes planes = ::test::SimplePlanes();
  Scene() {
    // Ten rows of areas with 16 places each, of which the 100 columns fill ten. The object at row
    // 37, column 52 goes to 3 * 16 + 5 = 53, which the loop below turns back into row 3, column 5.
    std::vector<std::vector<u16>> areas(10 * 16);
    for (u32 o = 0; o < kObjects; ++o) {
      const u32 row = o / 100, column = o % 100;
      // Centres the grid on x = 0, with centres from -24750 to 24750, while z runs from -250 to
      // 49250.
      gather.objects.push_back(
          ::test::PlacedObject(column * 500.0f + 250.0f - 25000.0f, row * 500.0f + 250.0f - 500.0f));
      gather.AddToCellRange(row, column, {static_cast<u16>(o)});
      areas[(row / 10) * 16 + column / 10].push_back(static_cast<u16>(o));
    }
    // Filed in a second pass so that the objects of one area are added one after another; the loop
    // above changes area every ten columns.
    for (u32 a = 0; a < areas.size(); ++a) {
      for (u16 o : areas[a]) gather.AddToAreaRange(a / 16, a % 16, {o});
    }
    for (u32 r = 0; r < 100; ++r) gather.SetSpan(r, 0, 100);
  }
};

void BM_GatherObjects(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    // Prepare runs inside the timed loop, so the figure includes setting up the input as well as
    // the job.
    RunGatherJob(&scene.gather.Prepare(scene.planes), scene.gather.work.get());
    benchmark::DoNotOptimize(scene.gather.ownCount);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_GatherObjects);

// Tests the records of the same scene directly, without the cell and area ranges or the row spans,
// so each object costs a full box test.
void BM_PlainBoxTestPerObject(benchmark::State& state) {
  Scene scene;
  StageGroupedPlanes grouped;
  GroupPlanes(scene.planes, &grouped);
  for (auto _ : state) {
    u32 visible = 0;
    for (const StagePlacedObjectRecord& r : scene.gather.objects)
      visible += TestBoxAgainstPlanesMasked(grouped, 0x3F, r.world, r.halfExtent) != 0;
    benchmark::DoNotOptimize(visible);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PlainBoxTestPerObject);

void BM_CullInstances(benchmark::State& state) {
  ::test::CullFixture f(7680);
  // A 64 x 64 field at 20-unit steps: instance 65 stands at (20, 0, 20) and the last at (1260, 0,
  // 1260). The plain loop below builds the same field.
  for (u32 i = 0; i < 4096; ++i) f.instances.push_back(::test::Instance(f32(i % 64) * 20.0f, 0, f32(i / 64) * 20.0f));
  f.GatherAll(::test::Gathered(0, 1.0f));
  for (auto _ : state) {
    // The planes and the input are made anew in each iteration and count in the time, while the
    // plain loop prepares its planes once beforehand.
    RunCullJob(&f.Prepare(::test::SimplePlanes()), f.work.get());
    benchmark::DoNotOptimize(f.ownCount);
  }
  state.SetItemsProcessed(state.iterations() * f.instances.size());
}
BENCHMARK(BM_CullInstances);

void BM_PlainBoxTestPerInstance(benchmark::State& state) {
  std::vector<StageDrawInstanceRecord> instances;
  for (u32 i = 0; i < 4096; ++i) instances.push_back(::test::Instance(f32(i % 64) * 20.0f, 0, f32(i / 64) * 20.0f));
  const StageCullingPlanes planes = ::test::SimplePlanes();
  StageGroupedPlanes grouped;
  GroupPlanes(planes, &grouped);
  const orgl::S_FLOAT_VECTOR4 half = {1, 1, 1, 0};
  for (auto _ : state) {
    u32 visible = 0;
    for (const StageDrawInstanceRecord& r : instances)
      visible += TestBoxAgainstPlanesMasked(grouped, 0x3F, r.world, half) != 0;
    benchmark::DoNotOptimize(visible);
  }
  state.SetItemsProcessed(state.iterations() * instances.size());
}
BENCHMARK(BM_PlainBoxTestPerInstance);

std::vector<StageSortKey> RandomKeys() {
  std::mt19937 random(11);
  std::vector<StageSortKey> keys(kKeys);
  for (StageSortKey& k : keys) {
    const u32 bucket = static_cast<u32>(random() % 10);
    // The bucket, 0 to 9, sits from bit 24 up, over 22 random low bits; bits 22 and 23 stay zero.
    // Braces evaluate from left to right, so the fixed seed gives both sorts the same keys.
    // Distances are whole numbers below 100000, which a float holds exactly.
    k = {nullptr, nullptr, (bucket << 24) | static_cast<u32>(random() & 0x3FFFFF), f32(random() % 100000), 0};
  }
  return keys;
}

void BM_SortDrawKeys(benchmark::State& state) {
  const std::vector<StageSortKey> source = RandomKeys();
  std::vector<StageSortKey> keys;
  for (auto _ : state) {
    // The sort works in place, so each iteration starts from a fresh copy; otherwise all but the
    // first would sort sorted keys. The copy is part of the time.
    keys = source;
    std::sort(keys.begin(), keys.end(), StageKeyLess);
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_SortDrawKeys);

void BM_SortPlain64BitKeys(benchmark::State& state) {
  const std::vector<StageSortKey> source = RandomKeys();
  std::vector<u64> plain;
  // The packed value takes the high half, so it decides first and the distance breaks ties,
  // smaller first. Packed 0x01000005 with distance 700 gives 0x01000005000002BC. The cast to u32
  // loses nothing, as the distances are whole and not negative.
  for (const StageSortKey& k : source) plain.push_back(u64{k.packed} << 32 | static_cast<u32>(k.distance));
  std::vector<u64> keys;
  for (auto _ : state) {
    keys = plain;
    std::sort(keys.begin(), keys.end());
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_SortPlain64BitKeys);

}  // namespace
