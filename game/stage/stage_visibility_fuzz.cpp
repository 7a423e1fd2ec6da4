// Arbitrary object, instance, model and detail tables, indexes, spans and
// planes through the three visibility kernels: every index read from a
// record is checked against its table, so nothing is read outside them.
#include <cstring>
#include <memory>
#include <vector>

#include "game/stage/stage_visibility_jobs.h"
#include "tools/testing/fuzz.h"

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  // Input that runs out reads as zero instead of failing, so a short input still builds a complete
  // set of tables and reaches all three jobs.
  void Fill(void* out, std::size_t n) {
    auto* o = static_cast<std::uint8_t*>(out);
    for (std::size_t k = 0; k < n; ++k) o[k] = at < size ? data[at++] : 0;
  }
  template <typename T>
  T Get() {
    T v{};
    Fill(&v, sizeof v);
    return v;
  }
  template <typename T>
  std::vector<T> Table(u32 limit) {
    // The length byte is reduced modulo limit + 1, so a table holds 0 to limit records: with limit
    // 48, a byte of 100 gives 100 % 49 = 2. Records are filled as raw bytes, so T must be
    // trivially copyable.
    std::vector<T> v(Get<u8>() % (limit + 1));
    for (T& item : v) Fill(&item, sizeof item);
    return v;
  }
};

// The view borrows the vector's storage, so the vector must outlive the jobs and must not be
// resized while they use it.
template <typename T>
StageTable<T> View(const std::vector<T>& v) {
  return {v.empty() ? nullptr : v.data(), static_cast<u32>(v.size())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader r{data, size};
  // The order of these reads is the input format; moving one changes what a stored input means for
  // everything after it.
  const auto objects = r.Table<StagePlacedObjectRecord>(48);
  auto instances = r.Table<StageDrawInstanceRecord>(96);
  const auto detail = r.Table<StageDetailLevelEntry>(4);
  const auto freeObjects = r.Table<StageFreeObjectRecord>(6);
  const auto cellArray = r.Table<u16>(64);
  const auto cellOffsets = r.Table<u32>(80);
  const auto areaArray = r.Table<u16>(32);
  const auto areaOffsets = r.Table<u32>(16);
  const auto nodes = r.Table<StageObjectListNode>(48);
  const auto cellHeads = r.Table<u32>(80);
  const auto areaHeads = r.Table<u32>(16);
  const auto areaGrid = r.Table<u16>(16);
  const auto spans = r.Table<u32>(24);

  // Meshes are model data: their part counts match their part arrays.
  std::vector<StageMeshPart> parts(8);
  for (StageMeshPart& p : parts) r.Fill(&p, 4);
  std::vector<StageMesh> meshes(4);
  for (u32 m = 0; m < meshes.size(); ++m) {
    const u8 n = r.Get<u8>();
    // n % 9 stays within the eight shared parts. Bit 7 drops the part pointer but keeps the count:
    // n = 0x85 gives a count of 133 % 9 = 7 with null parts, the case that Usable in the draw job
    // turns away.
    meshes[m] = {m, {}, n, n % 9u, (n & 0x80) ? nullptr : parts.data(), m};
  }
  std::vector<StageDrawModelRecord> models(r.Get<u8>() % 4);
  for (StageDrawModelRecord& m : models) {
    // Raw bytes stop short of the mesh pointers, since the draw job follows those; they are picked
    // below from real meshes or null.
    r.Fill(&m, offsetof(StageDrawModelRecord, mesh));
    for (const StageMesh*& mesh : m.mesh) {
      const u8 k = r.Get<u8>();
      mesh = k < meshes.size() ? &meshes[k] : nullptr;
    }
  }
  const StageDrawModelRecord* freeModels[2] = {models.empty() ? nullptr : &models[0], nullptr};
  const StageMesh* modelMeshes[2] = {&meshes[0], nullptr};

  StageCullingPlanes planes{};
  // The remainder keeps the count within the capacity that the gather and cull jobs assert.
  planes.planeCount = r.Get<u8>() % (kStageCullingPlaneCapacity + 1);
  for (u32 k = 0; k < planes.planeCount; ++k) {
    r.Fill(&planes.plane[k], sizeof planes.plane[k]);
    planes.setMask[k] = r.Get<u8>() & 0x3F;
  }
  planes.cascadeCount = r.Get<u8>() & 4;
  planes.secondViewPresent = r.Get<u8>() & 1;
  orgl::S_FLOAT_MATRIX44 viewProjection;
  r.Fill(&viewProjection, sizeof viewProjection);

  // At most 39 slots stand against up to 48 objects, so the gather job can accept more entries
  // than the list holds.
  std::vector<StageGatheredObject> listA(r.Get<u8>() % 40);
  u32 countA = 0;
  auto gather = std::make_unique<StageGatherInput>();
  gather->viewProjection = viewProjection;
  r.Fill(&gather->eye, sizeof gather->eye);
  gather->columnShift = r.Get<u8>() % 7;
  gather->areaShift = r.Get<u8>() % 4;
  gather->rowCount = static_cast<u16>(spans.size());
  gather->areaWidth = r.Get<u8>();
  gather->areaHeight = r.Get<u8>();
  gather->areaFilterAndFade = r.Get<u8>() & 1;
  gather->playerBit = r.Get<u8>();
  gather->flowState = r.Get<u8>();
  gather->areaGrid = View(areaGrid);
  gather->objects = View(objects);
  gather->listA = {static_cast<u32>(listA.size()), 0, &countA, listA.empty() ? nullptr : listA.data()};
  gather->rowSpans = spans.empty() ? nullptr : spans.data();
  gather->indexes = {View(cellArray), View(cellOffsets), View(areaArray), View(areaOffsets),
                     View(nodes),     r.Get<u32>(),      View(areaHeads), View(cellHeads)};
  gather->planes = planes;
  gather->distanceScale = 1.0f;
  auto gatherWork = std::make_unique<StageGatherWork>();
  RunGatherJob(gather.get(), gatherWork.get());
  // Both counts are the accepted total, which may exceed the capacity, so they are compared with
  // each other and not with listA.size().
  if (countA != gather->listA.count) __builtin_trap();

  std::vector<StageCulledInstance> listB(r.Get<u8>() % 80);
  u32 countB = 0;
  auto cull = std::make_unique<StageCullInput>();
  cull->viewProjection = viewProjection;
  cull->eye = gather->eye;
  r.Fill(&cull->target, sizeof cull->target);
  // Copied after the gather job has run, so the cull job gets the final count and capacity.
  cull->listA = gather->listA;
  cull->listB = {static_cast<u32>(listB.size()), 0, &countB, listB.empty() ? nullptr : listB.data()};
  cull->models[0] = View(models);
  cull->models[1] = View(models);
  cull->lowestLevel = r.Get<u8>() % 3;
  cull->seeThroughOn = r.Get<u8>() & 1;
  cull->objects = View(objects);
  cull->instances = View(instances);
  cull->freeObjects = View(freeObjects);
  cull->detail = View(detail);
  cull->planes = planes;
  cull->distanceScale = 1.0f;
  cull->flags = kStageCullInputSeeThroughMode;
  auto cullWork = std::make_unique<StageCullWork>();
  RunCullJob(cull.get(), cullWork.get());

  std::vector<StageDrawInstance> listC(r.Get<u8>() % 40);
  std::vector<StageSortKey> listD(r.Get<u8>() % 200);
  u32 countC = 0, countD = 0;
  auto draw = std::make_unique<StageDrawInput>();
  draw->modelMeshes = {modelMeshes, 2};
  draw->models[0] = View(models);
  draw->models[1] = View(models);
  draw->freeMeshes = {freeModels, 2};
  draw->freeObjects = View(freeObjects);
  draw->mode = r.Get<u8>() & 1;
  draw->listB = cull->listB;
  draw->instances = View(instances);
  draw->listC = {static_cast<u32>(listC.size()), 0, &countC, listC.empty() ? nullptr : listC.data()};
  draw->listD = {static_cast<u32>(listD.size()), 0, &countD, listD.empty() ? nullptr : listD.data()};
  StageSortKey* starts[kStageBucketStarts] = {};
  draw->setBucketStarts = starts;
  StageDrawWork drawWork{};
  RunDrawItemJob(draw.get(), &drawWork);
  // Unlike the counts of lists A and B, these two stop at the capacity.
  if (countC > listC.size() || countD > listD.size()) __builtin_trap();
  // Neighbouring starts are equal for an empty bucket but must not go backwards.
  for (u32 b = 0; b + 1 < kStageBucketStarts; ++b)
    if (starts[b] > starts[b + 1]) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::uint8_t> seed(4096);
  // 37 is odd, so the pattern takes 256 distinct byte values before it repeats.
  for (std::size_t k = 0; k < seed.size(); ++k) seed[k] = static_cast<std::uint8_t>(k * 37 + 11);
  return {seed, std::vector<std::uint8_t>(64, 1)};
}
