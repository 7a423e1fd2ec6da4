// The object set is built from the stage file's object section: any bytes
// must be refused or give a set whose passes, searches and saved states
// stay inside what it allocated. Input: u8 grid width, u8 grid height, u8
// save-byte seed, then the object section (tables are fixed: class k has
// kind k).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/stage/stage_object_searches.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_queries.h"
#include "tools/fixtures/stage_objects.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

struct FuzzBreaks final : IStageObjectBreaks {
  bool IsTriggered(const CStageObject& o) override { return o.m_flagWord != 0; }
  void Trigger(CStageObject* o) override { o->m_flagWord = 1; }
  bool AreAllPartsBroken(const CStageObject& o) override { return o.PartCount() == 0 || o.Parts()[0].broken; }
  void BreakAllParts(CStageObject* o, const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4&) override {
    for (u32 i = 0; i < o->PartCount(); ++i) o->Parts()[i].broken = 1;
  }
};

struct FuzzMarkerTable final : IStageMarkerTable {
  u8 seed = 0;
  bool GetMarkerEntry(u32 id, StageMarkerEntry* out) const override {
    if (id % 4 == 3) return false;
    *out = {id % 3, (id * seed) % 80};
    return true;
  }
  bool IsOfficerPresent(u32 officer) const override { return (officer + seed) % 2 == 0; }
  bool IsSiteComplete(u32 officer) const override { return officer % 3 != 0; }
};

CStageObjectTables FuzzTables() {
  static StageObjectClass classes[kStageKindCount];
  static const StageDistanceClass distances[3] = {{0, 10, 20, 1, {}}, {0, 5, 0, 0, {}}, {0, 1, 1, 1, {}}};
  static const StageMaskEntry masks[2] = {{255, 0, 255, 0}, {0x0F, 0xC1, 0x03, 0x10}};
  static const StageHitEntry hits[2] = {{1, 0, 2, 3, {}}, {kStageHitNone, 0, kStageHitNone, kStageHitNone, {}}};
  static const StageHitPointRecord hitPoints[3] = {{0, 0, 0}, {4, 5, 0}, {6, 7, 0}};
  for (u32 k = 0; k < kStageKindCount; ++k) classes[k] = {k, k % 3, 0, static_cast<u8>(k & 1), {}};
  CStageObjectTables t;
  t.classes = classes;
  t.classCount = kStageKindCount;
  t.distanceClasses = distances;
  t.distanceClassCount = 3;
  t.masks = masks;
  t.maskCount = 2;
  t.hitTable = hits;
  t.hitCount = 2;
  t.hitPoints = hitPoints;
  t.hitPointCount = 3;
  return t;
}

void Exercise(CStageObjectSet* set, u8 seed, const u8* bytes, size_t size) {
  set->ResetPlacements();
  set->NotifyObjectsBuilt();
  set->SetFadeLevel(static_cast<f32>(seed) / 255.0f);
  for (u32 i = 0; i < 10; ++i) {
    set->Update(1.0f / 60);
    set->UpdateMainThreadObjects(1.0f / 60);
  }
  const orgl::S_FLOAT_VECTOR4 point{static_cast<f32>(seed) * 100.0f, 0.0f, static_cast<f32>(seed) * 37.0f, 1.0f};
  f32 d;
  (void)FindNearestParamObject(set, seed % 3, point, static_cast<f32>(seed) * 10.0f, &d);
  FuzzBreaks breaks;
  (void)BreakObjectsInCell(set, seed % 5, seed % 7, &breaks);
  for (u32 i = 0; i < set->GetObjectCount(); ++i) {
    if (CStageApproachObject* a = AsStageApproachObject(set->GetObject(i))) a->ComputeApproachPoints((seed + i) % 5);
  }
  (void)FindNearestStagePart(set, point, static_cast<f32>(seed) * 10.0f, &d);
  (void)FindNearestApproachObject(set, point, static_cast<f32>(seed) * 10.0f, &d);
  (void)BindNearestMarker(set, seed, seed % 13, point.x, point.z, static_cast<f32>(seed));
  (void)BindNearestMarker(set, seed + 1, 0, -point.x, point.z, 100.0f);
  (void)FindMarkerAtPosition(set, point);
  (void)SetMarkerState(set, seed, seed % 7);
  FuzzMarkerTable markers;
  markers.seed = seed;
  orgl::S_FLOAT_VECTOR4 markerPoint;
  (void)FindMarkerForSide(set, &markers, seed % 3, &markerPoint, point);
  const orgl::S_FLOAT_VECTOR4 facing{0, 0, 1, 0};
  const StageInteractionQuery query{&point, &facing, 1.0f, 1.0e8f, 1000.0f, -1000.0f};
  f32 sum = 0.0f;
  for (u32 i = 0; i < set->GetObjectCount(); ++i) {
    CStageObject* o = set->GetObject(i);
    o->m_interactionKind = static_cast<u8>((seed + i) % 7);
    u32 hit;
    for (u32 a = 0; a <= o->m_anchorCount && a < 8; ++a) {
      o->TestAnchorApproach(query, a, &d, &hit);
      orgl::S_FLOAT_MATRIX44 m;
      orgl::S_FLOAT_VECTOR4 dir;
      if (o->GetAnchorMatrix(point, a, &m, &dir, true)) sum += m.m[3][0];
    }
    (void)o->IsWithinRadius(query, &d, &hit, i & 1);
    o->ApplyCommand(seed % 8 == 4 || seed % 8 == 5 ? 0 : seed % 8);
    o->EqualisePartValue(i & 1);
  }
  StageObjectGridInfo info;
  set->GetGridInfo(&info);
  for (u32 i = 0; i < info.finePoolSize; ++i) sum += info.finePool[i];
  for (u32 i = 0; i < info.coarsePoolSize; ++i) sum += info.coarsePool[i];
  // Saved states, then fuzzed bytes of the same size.
  const u64 stateBytes = set->GetStatesSize();
  std::vector<u8> state(stateBytes);
  if (set->SaveStates(state.data()) != state.data() + stateBytes) __builtin_trap();
  for (u64 i = 0; i < stateBytes && size; ++i) state[i] ^= bytes[i % size];
  if (set->LoadStates(state.data()) != state.data() + stateBytes) __builtin_trap();
  set->Update(1.0f / 60);
  volatile f32 sink = sum;
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  const size_t length = size - 3;
  u8* section = static_cast<u8*>(std::aligned_alloc(16, (length + 16) & ~size_t{15}));
  std::memcpy(section, data + 3, length);
  const CStageObjectTables tables = FuzzTables();
  CStageObjectData* objectData = CStageObjectData::Create(StageObjectDataSource{section, length, 3, false}, &heap);
  if (objectData) {
    CStage stage;
    stage.m_objectData[0] = objectData;
    StageObjectSetSource source;
    source.section = section;
    source.size = length;
    source.stage = &stage;
    source.data = objectData;
    source.tables = &tables;
    source.gridWidth = data[0];
    source.gridHeight = data[1];
    if (CStageObjectSet* set = CStageObjectSet::Create(source, &heap)) {
      Exercise(set, data[2], data + 3, length);
      CStageObjectSet::Destroy(set);
    }
    CStageObjectData::Destroy(objectData);
  }
  std::free(section);
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  std::vector<std::vector<std::uint8_t>> seeds;
  fx::ObjectSectionFixture f;
  std::vector<fx::PlacementFixture> places(6);
  for (u32 i = 0; i < places.size(); ++i) {
    places[i].type = static_cast<u16>(i % 3);
    places[i].position[0] = 700.0f * i;
    places[i].position[2] = 900.0f * i;
  }
  places[1].rotation[1] = 1.0f;
  places[1].rotation[3] = 0.0f;
  f.placementList = fx::WritePlacementList(places, 4);
  fx::ObjectTypeFixture a, b, c;
  a.classIndex = 1;
  b.model = 1;
  b.classIndex = 16;
  b.distanceClass = 1;
  b.flagsB = 0x88;
  c.model = 2;
  c.classIndex = 3;
  c.maskIndex = 1;
  f.types = {a, b, c};
  f.models = {{0, 2, {-1, -1, -1, 0}, {1, 1, 1, 0}}, {2, 1, {}, {}}, {3, 0, {-5, 0, -5, 0}, {5, 9, 5, 0}}};
  fx::PartDefFixture p0, p1, p2;
  p0.resource = 0;
  p0.anchorCount = 2;
  p1.hitTable = 0;
  p1.breakMode = 2;
  p1.firstAnchor = 2;
  p1.anchorCount = 1;
  p2.resource = 0;
  p2.maskIndex = 1;
  f.parts = {p0, p1, p2};
  f.anchors.resize(3);
  f.anchors[1].type = 4;
  fx::ShapeFixture shape;
  shape.box.max[0] = shape.box.max[1] = shape.box.max[2] = 20.0f;
  f.intact = {{shape}};
  f.attached = {{}};
  fx::MotionRecordFixture travel;
  travel.period = 2.0f;
  travel.velocity[0] = 5.0f;
  travel.swingHeight = 10.0f;
  travel.swingAmplitude = 5.0f;
  f.motion = fx::WriteMotionSection({0, kNoMotion, 0}, {travel});
  const std::vector<u8> section = fx::WriteObjectSection(f);
  const u8 heads[][3] = {{40, 40, 7}, {3, 200, 130}, {0, 0, 4}};
  for (const auto& h : heads) {
    seeds.push_back({h[0], h[1], h[2]});
    seeds.back().insert(seeds.back().end(), section.begin(), section.end());
  }
  return seeds;
}
