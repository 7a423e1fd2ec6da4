/*
 * Builds inputs for the gathering, culling and draw-item jobs out of plain vectors. A test fills a
 * fixture's tables, calls Prepare to get an input, runs the job and reads the results from the
 * fixture's own storage. Prepare stores raw pointers and sizes, so tables must not grow between
 * that call and the end of the job. The free functions supply records and planes with simple
 * numbers, so that expected results can be worked out by hand.
 */
#pragma once
// Small in-memory object, instance, model and detail tables for the
// visibility job tests, with a view whose clip w is the world z.
#include <memory>
#include <vector>

#include "game/stage/stage_visibility_jobs.h"

namespace test {

// clip = (x, y, z, z): the nearest depth of a box is its smallest z.
inline orgl::S_FLOAT_MATRIX44 DepthIsZViewProjection() {
  // With row vectors the third row feeds z into both clip z and clip w: the point (2, 3, 8, 1)
  // becomes (2, 3, 8, 8).
  return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}}};
}

inline orgl::S_FLOAT_MATRIX44 Translation(f32 x, f32 y, f32 z) {
  return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

// Main view: z >= 0. Cascade 0's casters: x <= 1000; cascades 1-3 see
// nothing. With a second view, set 5: y >= 0.
inline StageCullingPlanes SimplePlanes(bool cascades = true, bool secondView = false) {
  StageCullingPlanes p{};
  // A plane keeps the points where its dot product with (x, y, z, 1) is not negative. The bits of
  // setMask name the culling sets the plane belongs to.
  p.plane[0] = {0, 0, 1, 0};
  p.setMask[0] = kCullSetMain;
  p.plane[1] = {-1, 0, 0, 1000};
  // Bit 1 is cascade 0's set, one above the main view's; 1000 - x stays non-negative up to x =
  // 1000.
  p.setMask[1] = 0x02;
  p.plane[2] = {0, 1, 0, 0};
  p.setMask[2] = kCullSetSecondView;
  // Needs x at or below -1,000,000, so ordinary test positions all fail it. Mask 0x1C is bits 2 to
  // 4, the sets of cascades 1 to 3.
  p.plane[3] = {-1, 0, 0, -1e6f};
  p.setMask[3] = 0x1C;
  p.planeCount = 4;
  // The cascade planes stay in the table even when cascades are off; the count alone tells the job
  // there are none.
  p.cascadeCount = cascades ? 4 : 0;
  p.secondViewPresent = secondView ? 1 : 0;
  return p;
}

inline StagePlacedObjectRecord PlacedObject(f32 x, f32 z, u8 drawKind = 1, f32 half = 1.0f) {
  StagePlacedObjectRecord r{};
  r.drawKind = drawKind;
  r.flags = 0x10;
  r.playerMask = 1;
  r.castsShadows = 1;
  r.distanceScale = 10;
  r.halfExtent = {half, half, half, 0};
  // The box is centred on the object's own origin, so the world translation alone decides where it
  // lies. It sits at y = 0 and therefore reaches half its height below the second view's plane.
  r.centre = {0, 0, 0, 1};
  r.world = Translation(x, 0, z);
  r.shadowDistance = 1e9f;
  return r;
}

// A gathering job's input over `objects`, a grid of `rows` rows of
// 2^columnShift cells with empty indexes, and room for `capacity` entries.
struct GatherFixture {
  std::vector<StagePlacedObjectRecord> objects;
  std::vector<u32> spans;
  std::vector<u16> cellArray;
  std::vector<u32> cellOffsets;
  std::vector<u16> areaArray;
  std::vector<u32> areaOffsets;
  std::vector<StageObjectListNode> nodes;
  std::vector<u32> cellHeads;
  std::vector<u32> areaHeads;
  std::vector<StageGatheredObject> items;
  // Prepare stores this member's address, so the fixture must not be moved once it has been
  // prepared.
  u32 ownCount = 0;
  std::unique_ptr<StageGatherInput> input = std::make_unique<StageGatherInput>();
  std::unique_ptr<StageGatherWork> work = std::make_unique<StageGatherWork>();
  // kStageListEnd as a head means an empty list.
  u32 globalHead = kStageListEnd;
  u8 columnShift = 5;
  u8 areaShift = 2;

  GatherFixture(u32 rows, u32 capacity, u8 cellShift = 5, u8 areaCellShift = 2)
      : spans(rows, 0), items(capacity), columnShift(cellShift), areaShift(areaCellShift) {
    // One offset more than there are cells: cell c's objects run from offset c up to offset c + 1,
    // and the last cell needs an end too.
    cellOffsets.assign((size_t{rows} << columnShift) + 1, 0);
    cellHeads.assign(size_t{rows} << columnShift, kStageListEnd);
    // One area row for ten grid rows, rounded up, plus one spare. 25 rows give 3 + 1 = 4 area
    // rows, and with a shift of 2 that makes 16 cells.
    const size_t areaCells = size_t{(rows + 9) / 10 + 1} << areaShift;
    areaOffsets.assign(areaCells + 1, 0);
    areaHeads.assign(areaCells, kStageListEnd);
  }

  // Packs the first column into the high half and the count into the low half: first 3 and count 4
  // give 0x00030004. A count above 65,535 would spill into the first column.
  void SetSpan(u32 row, u32 first, u32 count) { spans[row] = (first << 16) | count; }

  // Puts objects into cells (row, column) of the range index: cells must be
  // added in row-major order.
  void AddToCellRange(u32 row, u32 column, std::initializer_list<u16> objs) {
    const size_t cell = (size_t{row} << columnShift) + column;
    for (u16 o : objs) cellArray.push_back(o);
    // Moves the start of all later cells to the new end of the array. Adding objects 7 and 8 to
    // cell 2 of an empty index leaves offsets 0 to 2 at 0 and sets the rest to 2. Going back to an
    // earlier cell would hand its objects to the wrong one.
    for (size_t c = cell + 1; c < cellOffsets.size(); ++c) cellOffsets[c] = static_cast<u32>(cellArray.size());
  }
  void AddToAreaRange(u32 areaRow, u32 areaColumn, std::initializer_list<u16> objs) {
    const size_t cell = (size_t{areaRow} << areaShift) + areaColumn;
    for (u16 o : objs) areaArray.push_back(o);
    // Follows the same scheme as the cell index, so areas must also be added in row-major order.
    for (size_t c = cell + 1; c < areaOffsets.size(); ++c) areaOffsets[c] = static_cast<u32>(areaArray.size());
  }
  void Push(u32* head, u16 object) {
    // The new node goes in front and keeps the old head as its link, so a walk meets the latest
    // object first. Links are indexes, which stay valid when the vector reallocates.
    nodes.push_back({*head, object});
    *head = static_cast<u32>(nodes.size() - 1);
  }
  void AddToGlobal(u16 object) { Push(&globalHead, object); }

  // Call again after adding to any table, since the vectors may have moved. ownCount is not reset
  // here.
  StageGatherInput& Prepare(const StageCullingPlanes& planes) {
    StageGatherInput& in = *input;
    in = {};
    in.viewProjection = DepthIsZViewProjection();
    in.eye = {0, 0, 0, 1};
    in.columnShift = columnShift;
    in.areaShift = areaShift;
    in.rowCount = static_cast<u16>(spans.size());
    in.areaFilterAndFade = 1;
    in.objects = {objects.data(), static_cast<u32>(objects.size())};
    // An output list gets its capacity, a start of 0 and the address of the count the job reports
    // through.
    in.listA = {static_cast<u32>(items.size()), 0, &ownCount, items.data()};
    in.rowSpans = spans.data();
    in.indexes = {{cellArray.data(), static_cast<u32>(cellArray.size())},
                  {cellOffsets.data(), static_cast<u32>(cellOffsets.size())},
                  {areaArray.data(), static_cast<u32>(areaArray.size())},
                  {areaOffsets.data(), static_cast<u32>(areaOffsets.size())},
                  {nodes.data(), static_cast<u32>(nodes.size())},
                  globalHead,
                  {areaHeads.data(), static_cast<u32>(areaHeads.size())},
                  {cellHeads.data(), static_cast<u32>(cellHeads.size())}};
    in.planes = planes;
    in.distanceScale = 1.0f;
    return in;
  }

  const StageGatheredObject* Find(u16 object) const {
    // The count is clamped to the storage, so a job that reports more entries than there was room
    // for does not send the search past the end.
    for (u32 k = 0; k < std::min<u32>(ownCount, static_cast<u32>(items.size())); ++k)
      if (items[k].object == object) return &items[k];
    return nullptr;
  }
};

inline StageGatheredObject Gathered(u16 object, f32 secondFade, u8 drawKind = 1, bool cascade = false) {
  StageGatheredObject g{};
  g.colour[0] = g.colour[1] = g.colour[2] = 1.0f;
  g.fade = secondFade;
  // Both fades start equal, as for an object that no occluder has hidden.
  g.secondFade = secondFade;
  g.object = object;
  g.castsIntoCascade = cascade ? 1 : 0;
  g.drawKind = drawKind;
  return g;
}

inline StageDrawInstanceRecord Instance(f32 x, f32 y, f32 z, u16 model = 0) {
  StageDrawInstanceRecord r{};
  r.model = model;
  r.fadeFactor = 1.0f;
  // Both players' fades are full, so they do not lower a result unless a test changes them.
  r.playerFade[0] = r.playerFade[1] = 1.0f;
  r.world = Translation(x, y, z);
  r.drawn = 1;
  r.detailScale = 10;
  return r;
}

// A culling job over one model (unit half extents), one detail entry
// (thresholds 0, 100, 200) and the given gathered objects and instances.
struct CullFixture {
  std::vector<StagePlacedObjectRecord> objects;
  std::vector<StageDrawInstanceRecord> instances;
  std::vector<StageFreeObjectRecord> freeObjects;
  std::vector<StageGatheredObject> gathered;
  std::vector<StageDrawModelRecord> models{StageDrawModelRecord{{0, 0, 0, 1}, {1, 1, 1, 0}, {}}};
  std::vector<StageDetailLevelEntry> detail{StageDetailLevelEntry{0, {0, 100, 200}}};
  std::vector<StageCulledInstance> items;
  u32 ownCount = 0;
  std::unique_ptr<StageCullInput> input = std::make_unique<StageCullInput>();
  std::unique_ptr<StageCullWork> work = std::make_unique<StageCullWork>();

  explicit CullFixture(u32 capacity = 64) : items(capacity) {}

  // One placed object owning all instances so far, gathered with `g`.
  void GatherAll(StageGatheredObject g) {
    // Owns the instances from 0 up to the current count, so add them first. A second call would
    // make another object that owns the same ones again.
    StagePlacedObjectRecord o{};
    o.firstInstance = 0;
    o.instanceCount = static_cast<u32>(instances.size());
    objects.push_back(o);
    // Replaces whatever object number the caller put in g with the index of the object just added.
    g.object = static_cast<u16>(objects.size() - 1);
    gathered.push_back(g);
  }

  StageCullInput& Prepare(const StageCullingPlanes& planes) {
    StageCullInput& in = *input;
    in = {};
    in.viewProjection = DepthIsZViewProjection();
    // The eye is 1000 behind the origin, so an instance at z = 0 is 1000 away from it, while its
    // clip depth under the matrix above is still 0.
    in.eye = {0, 0, -1000, 1};
    in.target = {0, 0, 1000, 1};
    // An input list is already full: its size appears both as capacity and as count, and there is
    // no count to report back.
    in.listA = {static_cast<u32>(gathered.size()), static_cast<u32>(gathered.size()), nullptr, gathered.data()};
    in.listB = {static_cast<u32>(items.size()), 0, &ownCount, items.data()};
    in.models[0] = {models.data(), static_cast<u32>(models.size())};
    in.models[1] = in.models[0];
    in.seeThroughOn = 1;
    in.objects = {objects.data(), static_cast<u32>(objects.size())};
    in.instances = {instances.data(), static_cast<u32>(instances.size())};
    in.freeObjects = {freeObjects.data(), static_cast<u32>(freeObjects.size())};
    in.detail = {detail.data(), static_cast<u32>(detail.size())};
    in.planes = planes;
    in.distanceScale = 1.0f;
    in.flags = kStageCullInputSeeThroughMode;
    return in;
  }

  const StageCulledInstance* Find(u16 instance) const {
    for (u32 k = 0; k < std::min<u32>(ownCount, static_cast<u32>(items.size())); ++k)
      if (items[k].instance == instance) return &items[k];
    return nullptr;
  }
};

// A draw-item job over culled records, one model whose meshes each hold the
// given parts, and room for `itemCapacity` draw instances and `keyCapacity`
// keys.
struct DrawFixture {
  std::vector<StageMeshPart> parts;
  // The model holds pointers into this array and the meshes point into parts, so the fixture has
  // to stay where it was built.
  StageMesh meshes[4] = {};
  // The 1 is the number of records, not a value for one.
  std::vector<StageDrawModelRecord> models{1};
  std::vector<StageDrawInstanceRecord> instances;
  std::vector<StageCulledInstance> culled;
  std::vector<StageDrawInstance> items;
  std::vector<StageSortKey> keys;
  u32 itemCount = 0;
  u32 keyCount = 0;
  StageSortKey* setStarts[kStageBucketStarts] = {};
  std::unique_ptr<StageDrawInput> input = std::make_unique<StageDrawInput>();

  DrawFixture(std::vector<StageMeshPart> meshParts, u32 itemCapacity = 64, u32 keyCapacity = 256)
      : parts(std::move(meshParts)), items(itemCapacity), keys(keyCapacity) {
    for (u32 m = 0; m < 4; ++m) {
      // The four meshes share the same parts but get different numbers, 1 to 4 and 0x10 to 0x13,
      // so a result can be traced back to its mesh.
      meshes[m] = {m + 1, {}, static_cast<u8>(0x10 + m), static_cast<u32>(parts.size()), parts.data(), 0};
      models[0].mesh[m] = &meshes[m];
    }
  }

  // A culled record of a fresh instance of the model.
  StageCulledInstance& Add(u8 level, u8 cascadeBits, f32 finalFade, f32 distance) {
    // The distance doubles as the world z, which keeps the record and its instance in agreement.
    instances.push_back(Instance(0, 0, distance));
    StageCulledInstance r{};
    r.colour[0] = r.colour[1] = r.colour[2] = 1.0f;
    r.instance = static_cast<u16>(instances.size() - 1);
    r.level = level;
    r.cascadeBits = cascadeBits;
    r.variant = 0xFF;
    r.owner = kStageInstanceOwner;
    r.distance = distance;
    r.fade = r.finalFade = finalFade;
    culled.push_back(r);
    // The reference is good only until the next Add, which may reallocate the vector.
    return culled.back();
  }

  StageDrawInput& Prepare() {
    StageDrawInput& in = *input;
    in = {};
    in.models[0] = {models.data(), 1};
    in.models[1] = in.models[0];
    in.listB = {static_cast<u32>(culled.size()), static_cast<u32>(culled.size()), nullptr, culled.data()};
    in.instances = {instances.data(), static_cast<u32>(instances.size())};
    in.listC = {static_cast<u32>(items.size()), 0, &itemCount, items.data()};
    in.listD = {static_cast<u32>(keys.size()), 0, &keyCount, keys.data()};
    in.setBucketStarts = setStarts;
    return in;
  }

  // A bucket ends where the next one starts, so b + 1 must still be inside setStarts. Before a job
  // has run both starts are null and the size is 0.
  u32 BucketSize(u32 b) const { return static_cast<u32>(setStarts[b + 1] - setStarts[b]); }
};

}  // namespace test
