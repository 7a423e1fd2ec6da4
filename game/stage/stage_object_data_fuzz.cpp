// Stage object data comes from the stage file: any bytes must be refused or
// give tables whose use stays inside the section. Input: one byte picking
// the reader (0 motion section + 100 updates and the evaluations, 1
// collision shape section, 2 collision cells, 3 run-time placements written
// into an object section, 4 the object section read without model files and
// walked), then the section.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/stage/placement_motion.h"
#include "game/stage/stage_collision_map.h"
#include "game/stage/stage_object_data.h"
#include "game/stage/stage_placements.h"
#include "tools/fixtures/stage_objects.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

// The table is a local, so it is destroyed before the caller checks the heap for leftovers.
void FuzzMotions(orgl::CMemoryAllocator& heap, const u8* section, size_t size) {
  PlacementMotionTable table;
  if (!table.Load(&heap, section, size)) return;
  table.SetClassBits(0, kMotionClassHold);
  // Steps 0, 7, ... 98 are the long ones: 15 of 0.1 and 85 of 0.0125 advance the motions by 2.5625
  // in all, in uneven strides.
  for (u32 step = 0; step < 100; ++step) table.Update(step % 7 == 0 ? 0.1f : 0.0125f);
  for (u32 i = 0; i < table.GetMotionCount(); ++i) {
    const PlacementMotionState& s = *table.GetState(i);
    orgl::S_FLOAT_VECTOR4 v;
    orgl::S_FLOAT_MATRIX44 m;
    (void)EvalMotionRotation(*s.record, s.time, &v);
    (void)EvalMotionTranslation(*s.record, s.time, &v);
    (void)EvalMotionSwing(*s.record, s.time, &m);
  }
}

void FuzzShapes(orgl::CMemoryAllocator& heap, u8* section, size_t size) {
  CStageCollisionMap* map = CStageCollisionMap::Create(&heap);
  if (!map) return;
  if (map->LoadShapeTables(section, size, &heap)) {
    f32 sum = 0.0f;
    for (u32 look = 0; look < 2; ++look)
      for (u32 j = 0; j < map->GetResourceCount(look); ++j) {
        const StageShapeTableEntry* e = map->GetShape(look, j);
        // An entry may have no boxes; the pointer test in the loop condition skips it, and
        // header[0] gives the number of boxes otherwise.
        for (u32 k = 0; e->boxes && k < e->header[0]; ++k) sum += e->boxes[k].max[1];
      }
    volatile f32 sink = sum;  // keeps the reads
    (void)sink;
  }
  CStageCollisionMap::Destroy(map);
}

void FuzzCells(orgl::CMemoryAllocator& heap, u8* block, size_t size) {
  CStageCollisionMap* map = CStageCollisionMap::Create(&heap);
  if (!map) return;
  // Both bounds are inclusive: a width of 5 and a height of 3 visit 6 x 4 = 24 cells. Each visit
  // writes to the cell as well as reading it, so the block must be writable.
  if (map->SetCells(block, size))
    for (u32 z = 0; z <= map->GetHeight(); ++z)
      for (u32 x = 0; x <= map->GetWidth(); ++x) map->GetCell(x, z)[7] |= 1;
  CStageCollisionMap::Destroy(map);
}

void FuzzPlacements(u8* section, size_t size) {
  static StagePlacementTable table;
  // The table is static and outlives the call, so it has to be cleared first, or placements from
  // an earlier input would carry over into this one.
  table.Clear(4);
  for (u32 i = 0; i < 3; ++i) (void)table.Add(static_cast<u8>(i), {1.0f, 2.0f, 3.0f, 1.0f}, i, i, 0);
  (void)table.WriteToSection(section, size, [](u8 kind, u8) { return static_cast<u16>(kind); }, nullptr);
}

void FuzzObjectSection(orgl::CMemoryAllocator& heap, const u8* section, size_t size) {
  CStageObjectData* data = CStageObjectData::Create(StageObjectDataSource{section, size, 3, false}, &heap);
  if (!data) return;
  f32 sum = 0.0f;
  for (u32 i = 0; i < data->GetTypeCount(); ++i) sum += data->GetType(i)->modelIndex;
  for (u32 m = 0; m < data->GetModelCount(); ++m) {
    const StageModelRecord& model = *data->GetModel(m);
    for (u32 p = 0; p < model.partCount; ++p) {
      // Indexed with no check here: the walk relies on Create having refused any section whose
      // part or anchor ranges leave their arrays.
      const StagePartDef& part = data->GetPartDefs()[model.firstPart + p];
      for (u32 a = 0; a < part.anchorCount; ++a) sum += data->GetAnchors()[part.firstAnchor + a].position[0];
      // A second route to the anchors: this one ignores firstAnchor and adds up the counts of the
      // model's earlier parts. With parts of 2 and 1 anchors, part 1 gets index 2. Null is normal
      // for a part without anchors.
      if (const StageAnchor* first = GetPartFirstAnchor(*data, m, p)) sum += first->direction[2];
    }
    data->SetModelDrawFlag(m, 1);
  }
  for (u32 look = 0; look < 2; ++look)
    for (u32 r = 0; r < data->GetResourceCount(); ++r) {
      const StageResourceBox* box = data->GetBox(look, r);
      sum += box->halfExtent.x;
      // shapes may be null, and the loop has no test for it: shapeBytes must be 0 in that case.
      for (u64 i = 0; i < box->shapeBytes; ++i) sum += box->shapes[i];
      for (u32 i = 0; i < data->GetAttachedCount(r); ++i) sum += data->GetAttached(r, i)->centre.y;
    }
  u16 intact, broken;
  // The table's end is found by the call returning false. The sum of the two u16 values is formed
  // as int, so it can't wrap.
  for (u32 i = 0; data->GetLightMapSlot(i, &intact, &broken); ++i) sum += intact + broken;
  // The second class holds -1 widened to 32 bits, which is what the i8 parameter -1 in the search
  // below has to match.
  const StageObjectClass classes[2] = {{1, 0, 0, 0, {}}, {2, 0xFFFFFFFF, 0, 0, {}}};
  StageObjectType type;
  sum += static_cast<f32>(data->FindTypeByClass(classes, 2, &type, 2, -1));
  // Without resources GetSlot returns null, so linking needs at least one. Slot 0 is the first
  // intact level and slot 6 = 4 + 2 the third broken one, which exercises both looks.
  if (data->GetResourceCount()) {
    data->LinkModelSlot(0, 0, data->GetSlot(0, 0));
    data->LinkModelSlot(0, 6, data->GetSlot(0, 6));
  }
  if (PlacementMotionTable* motions = data->GetMotionTable()) motions->Update(0.1f);
  // Comes after the walk and the links, because it recomputes the boxes read above and fills
  // levels 3 and 7 from the models they fall back to.
  data->FinishModels();
  volatile f32 sink = sum;
  (void)sink;
  CStageObjectData::Destroy(data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no selector byte, and size - 1 would wrap.
  if (size < 1) return 0;
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  // An exact-size, 16-byte aligned copy, as the stage file's sections lie.
  const size_t length = size - 1;
  // aligned_alloc wants a multiple of the alignment; this rounding gives one and is never 0:
  // length 0 gives 16, 20 gives 32.
  u8* section = static_cast<u8*>(std::aligned_alloc(16, (length + 16) & ~size_t{15}));
  // libFuzzer forbids changing its input, and some readers write into the section, so they work on
  // this copy.
  std::memcpy(section, data + 1, length);
  switch (data[0] % 5) {
    case 0: FuzzMotions(heap, section, length); break;
    case 1: FuzzShapes(heap, section, length); break;
    case 2: FuzzCells(heap, section, length); break;
    case 3: FuzzPlacements(section, length); break;
    default: FuzzObjectSection(heap, section, length); break;
  }
  std::free(section);
  // Every reader must have returned all it took from this heap, also after a refused section; a
  // single byte left turns the leak into a crash. The section copy comes from the C heap and isn't
  // counted.
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  fx::MotionRecordFixture travel;
  travel.period = 2.0f;
  travel.pause = 1.0f;
  travel.velocity[0] = 5.0f;
  // Copied after travel is filled in, so swing keeps its period, pause and velocity.
  fx::MotionRecordFixture swing = travel;
  swing.backAndForth = 1;
  swing.swingHeight = 50.0f;
  swing.swingAmplitude = 20.0f;
  swing.angularSpeed[1] = 30.0f;
  fx::CollisionBoxFixture box;
  box.max[0] = box.max[1] = box.max[2] = 1.0f;
  const fx::CollisionResourceFixture bare{{}, {box}, true};
  const fx::CollisionResourceFixture two{{4, 4}, {box, box}, false};
  std::vector<u8> placements(16 + 4 + 3 * 28, 0);
  placements[8] = 0;  // type list at 0 overlaps the header; records 4 bytes into 12
  placements[12] = 12;
  fx::ObjectSectionFixture objects;
  objects.placementList = fx::WritePlacementList({{}, {}}, 4);
  objects.types = {{0, 0, 1}, {1, 1, 2}};
  objects.models = {{0, 2, {}, {}}, {2, 1, {}, {}}};
  // The anchor counts 2, 1 and 0 add up to the three anchors below; 0xFFFF is kNoStageResource, a
  // part with no resource.
  objects.parts = {{0, 0, 2, {}}, {1, 2, 1, {}}, {0xFFFF, 0, 0, {}}};
  objects.anchors.resize(3);
  fx::ShapeFixture shape;
  shape.box = box;
  fx::ShapeFixture wide = shape;
  wide.type = 1;
  objects.intact = {{shape, wide}, {shape}};
  objects.broken = {{}, {wide}};
  objects.paired = true;
  objects.attached = {{fx::AttachedModelFixture{}}, {}};
  objects.motion = fx::WriteMotionSection({0}, {travel});
  objects.lightMaps = true;
  objects.lightMapPairs = {{1, 2}, {3, 4}, {5, 6}};
  // The order must follow the switch in LLVMFuzzerTestOneInput: the index becomes the selector
  // byte, so a section in the wrong place would seed another reader.
  const std::vector<u8> sections[] = {
      fx::WriteMotionSection({0, kNoMotion, 1}, {travel, swing}),
      fx::WriteCollisionShapeSection({bare, {}, two}, {two}),
      fx::WriteCollisionCells(5, 3),
      placements,
      fx::WriteObjectSection(objects),
  };
  std::vector<std::vector<std::uint8_t>> seeds;
  for (u8 i = 0; i < 5; ++i) {
    seeds.push_back({i});
    seeds.back().insert(seeds.back().end(), sections[i].begin(), sections[i].end());
  }
  return seeds;
}
