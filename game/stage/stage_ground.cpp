/*
 * Answers how high the ground is under a point, what kind it is, and whether a line or an attack
 * shape is stopped by the stage. Height queries meet in GetGroundHeightImpl, which sets the active
 * terrain's height map against the tops of objects and collision boxes and returns the higher.
 * Line checks either ask the box collision and the walls once, or cut the line into pieces that
 * follow the terrain and sweep each piece. An attack shape is first reduced to a sweep with a
 * radius and a height band, and falls back to the ground height if nothing blocks it.
 */
#include "game/stage/stage_ground.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/collision/height_map.h"
#include "engine/collision/primitives.h"
#include "engine/scene/terrain.h"
#include "game/stage/stage.h"
#include "game/stage/stage_box_collision.h"
#include "game/stage/stage_cell_map.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_sweep.h"
#include "game/stage/stage_terrain.h"

namespace {

using V4 = orgl::S_FLOAT_VECTOR4;
constexpr V4 kGroundUp{0.0f, 1.0f, 0.0f, 0.0f};

// trunc(v x 0.002) as a 16-bit cell number; false when it has none (not
// finite, or beyond what an i32 holds).
bool GroundTruncCell(f32 v, u32* cell) {
  // A cell is 500 units wide, so 1250 gives 2.5 and cell 2.
  const f32 scaled = v * kStageCellScale;
  // The negated comparison makes NaN fail as well. Converting a float that does not fit an i32 is
  // undefined, so the check must stay ahead of the cast.
  if (!(std::fabs(scaled) < 2.0e9f)) return false;
  *cell = static_cast<u32>(static_cast<i32>(scaled)) & 0xFFFF;
  return true;
}

bool GroundFloorCell(f32 v, u32* cell) {
  // This differs from truncation only below 0: -100 gives -0.2, which floors to -1 and becomes
  // cell 0xFFFF, while GroundTruncCell gives cell 0.
  const f32 scaled = std::floor(v * kStageCellScale);
  if (!(std::fabs(scaled) < 2.0e9f)) return false;
  *cell = static_cast<u32>(static_cast<i32>(scaled)) & 0xFFFF;
  return true;
}

bool GroundFinite3(const V4& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The tops one object offers at (x, z).
f32 GroundObjectTopHeight(const CStageObject& object, f32 x, f32 z, f32 best) {
  // best is the highest top found so far and is handed from object to object; one that offers
  // nothing higher returns it unchanged.
  const StageObjectRecord* record = object.Record();
  const StagePartRecord* parts = object.Parts();
  if (!record || !parts || !(record->collisionFlags & kStagePartStandOn)) return best;
  // Quarter turns of the object: the rotation byte is in eighths.
  const i32 quarters = static_cast<i8>(object.m_direction[1]) / 2;
  for (u32 p = 0; p < object.PartCount(); ++p) {
    // The flag is needed twice, on the object's record and on the part, so one object can mix
    // parts that hold a character with parts that do not.
    if (!(parts[p].flags & kStagePartStandOn)) continue;
    u32 count = 0;
    const u8* codes = nullptr;
    const StageCollisionBox* boxes = object.GetPartBoxesAndCodes(p, &count, &codes);
    if (!boxes) continue;
    for (u32 i = 0; i < count; ++i) {
      const StageCollisionBox& b = boxes[i];
      // The 0.1 margin on all four sides keeps a point on an edge, or in a hairline gap between
      // two boxes, on top of them.
      if (!(b.min[0] - 0.1f < x && x < b.max[0] + 0.1f && b.min[2] - 0.1f < z && z < b.max[2] + 0.1f)) continue;
      f32 offer;
      const u8 code = codes[i];
      if (code == 4) {
        offer = b.max[1];
      } else if (code < 4) {
        // Adds the object's turn to the box's slope code and wraps the sum into 0 to 3. The + 4 is
        // needed because % keeps the sign: -1 turns with code 0 give -1, which becomes 3.
        const u32 d = static_cast<u32>(((quarters + code) % 4 + 4) % 4);
        const f32 width = b.max[0] - b.min[0], depth = b.max[2] - b.min[2];
        // A box flat in the slope's direction has no slope to stand on.
        if (!((d & 1 ? depth : width) > 0.0f)) continue;
        f32 t;
        // t is 0 at the low edge and 1 at the high one. The high edge is min x for 0, max z for 1,
        // max x for 2 and min z for 3. Inside the 0.1 margin t can fall slightly outside that
        // range.
        switch (d) {
          case 0: t = (b.max[0] - x) / width; break;
          case 1: t = (z - b.min[2]) / depth; break;
          case 2: t = (x - b.min[0]) / width; break;
          default: t = (b.max[2] - z) / depth; break;
        }
        // The slope ends 15 above the top of the box: for a box from 0 to 100, t = 0.5 gives 57.5
        // and t = 1 gives 115.
        offer = t * (b.max[1] + 15.0f - b.min[1]) + b.min[1];
      } else {
        // Codes above 4 offer no top, so such a box never raises the result.
        continue;
      }
      if (offer > best) best = offer;
    }
  }
  return best;
}

}  // namespace

// ---- Part shape codes (the object's side of the ground query) ----------------------------------------

const StageCollisionBox* CStageObject::GetPartBoxesAndCodes(u32 part, u32* count, const u8** codes) const {
  *count = 0;
  *codes = nullptr;
  // count and codes are filled only after the last check, so a null return comes with 0 and null.
  if (part >= PartCount() || !Parts()) return nullptr;
  // A broken part switches to the second set of shapes and boxes, so its tops can change while the
  // object stays in place.
  const u32 look = Parts()[part].broken ? 1 : 0;
  u32 offset;
  const StageShapeTableEntry* e = PartShapes(look, part, &offset);
  // header[0] is the number of boxes, and one code per box follows it. An entry that would run
  // past the boxes held for this look is refused as a whole, not shortened.
  if (!e || !m_boxes[look] || offset + e->header[0] > m_boxCounts[look]) return nullptr;
  *count = e->header[0];
  *codes = e->header + 1;
  return m_boxes[look] + offset;
}

// ---- Ground height ---------------------------------------------------------------------------------

const orgl::CHeightMapCollision* StageTerrainHeightMap(const CStageTerrain* terrain) {
  const orgl::CBlendMapTerrain* engineTerrain = terrain ? terrain->GetTerrain() : nullptr;
  // The terrain's collision block is always read by the height-map reader.
  return engineTerrain ? static_cast<const orgl::CHeightMapCollision*>(engineTerrain->GetCollision()) : nullptr;
}

const orgl::CHeightMapCollision* GetStageGroundHeightMap(const CStage* stage) {
  if (!stage) return nullptr;
  // While the override is active the normal terrain is not consulted, even if the override terrain
  // is null.
  return StageTerrainHeightMap(stage->IsOverrideActive() ? stage->m_overrideTerrain : stage->m_terrain);
}

f32 GetStageObjectTopHeight(const CStageObjectSet* set, f32 x, f32 z) {
  f32 best = kStageNoObjectHeight;
  u32 cx, cz;
  if (!set || !GroundTruncCell(x, &cx) || !GroundTruncCell(z, &cz)) return best;
  // Only the maximum is kept, so an object reached through more than one list does no harm. An
  // index without an object is skipped.
  auto visit = [&](u32 index) {
    if (const CStageObject* o = set->GetObject(index)) best = GroundObjectTopHeight(*o, x, z, best);
  };
  const u16* begin = nullptr;
  const u32 n = set->GetFineCell(cx, cz, &begin);
  for (u32 i = 0; i < n; ++i) visit(begin[i]);
  // Moving objects: the fine chain, the coarse chain of large ones, the
  // chain of the largest.
  StageObjectGridInfo info{};
  set->GetGridInfo(&info);
  if (info.fineHeads)
    for (const StageObjectLinkNode* node = set->GetFineHead(cx, cz); node; node = node->next) visit(node->object);
  if (info.coarseHeads)
    for (const StageObjectLinkNode* node = set->GetCoarseHead(cx / kStageCellsPerCoarseCell, cz / kStageCellsPerCoarseCell);
         node; node = node->next)
      visit(node->object);
  // This chain is not keyed by cell, so each query that has a valid cell walks all of it.
  for (const StageObjectLinkNode* node = set->GetLargeChain(); node; node = node->next) visit(node->object);
  return best;
}

bool IsInStageVolume(const CStageVolumeGrid* grid, f32 x, f32 y, f32 z) {
  u32 cx, cz;
  if (!grid || !GroundFloorCell(x, &cx) || !GroundFloorCell(z, &cz)) return false;
  u32 count = 0;
  // Cells are stored row by row with a power-of-two width: a shift of 4, cz = 2 and cx = 3 give 2
  // * 16 + 3 = 35.
  const u16* list = grid->GetCellVolumes((cz << grid->GetRowShift()) + cx, &count);
  for (u32 i = 0; i < count; ++i) {
    const u8* v = grid->GetVolume(list[i]);
    // Byte 109 must be nonzero and byte 110 must be above 0 as a signed value, so 0x80 and up rule
    // the volume out just as 0 does.
    if (!v || v[109] == 0 || static_cast<i8>(v[110]) <= 0) continue;
    f32 f[12];
    // The record is only a byte pointer, so its first 48 bytes are copied instead of being read in
    // place as floats.
    std::memcpy(f, v, sizeof f);
    orgl::SBoxShape box;
    // The x and z sizes are cut to 0.7 while y stays whole: 100, 50, 100 is tested as 70, 50, 70,
    // so points near the rim count as outside.
    orgl::BoxInitRotation(&box, {f[0], f[1], f[2], f[3]}, {f[4], f[5], f[6], f[7]},
                          {0.7f * f[8], f[9], 0.7f * f[10], f[11]});
    if (orgl::BoxContainsPoint(box, {x, y, z, 0.0f})) return true;
  }
  return false;
}

u32 GetStageGroundKind(const CStage* stage, f32 x, f32 z, f32 terrainHeight) {
  if (!stage) return 0;
  u32 kind = GetGroundAttributeAt(stage->m_grid, x, z);
  if (stage->m_stageNumber == 15 && (kind == 0 || kind == 4)) kind = 10;
  // This comes last so that a volume overrides both the cell attribute and the rule for stage 15.
  // It is tested at the terrain's height, so the kind does not change when an object top turns out
  // higher.
  if (IsInStageVolume(stage->m_volumeGrids[0], x, terrainHeight, z)) kind = kStageGroundKindVolume;
  return kind;
}

f32 GetGroundHeightImpl(const CStage* stage, const V4& position, u32* groundKind, u32* onTerrain, f32, V4* normal,
                        u32 useObjects) {
  // normal may be null, but the other two outputs are written on each path and must be given.
  assert(groundKind && onTerrain);
  *groundKind = 0;
  const f32 x = position.x, z = position.z;
  // 1. Nothing loaded, or a point no cell can hold: flat ground at 0.
  if (!stage || !stage->m_loaded || !stage->m_terrain || !std::isfinite(x) || !std::isfinite(z)) {
    if (normal) *normal = kGroundUp;
    *onTerrain = 0;
    return 0.0f;
  }
  // 2. The terrain.
  f32 terrainHeight = 0.0f;
  // Without a height map these values stand, and the point still counts as being on terrain, at
  // height 0.
  V4 terrainNormal = kGroundUp;
  if (const orgl::CHeightMapCollision* map = GetStageGroundHeightMap(stage))
    terrainHeight = orgl::HeightMapGetHeightAndNormal(map, &terrainNormal, x, z);
  // 3-4. Object and box tops.
  f32 objectHeight = kStageNoObjectHeight;
  if (useObjects) objectHeight = GetStageObjectTopHeight(stage->GetActiveObjectSet(), x, z);
  if (stage->m_boxCollision) objectHeight = stage->m_boxCollision->GetTopHeight(position, objectHeight);
  // 5. The kind.
  *groundKind = GetStageGroundKind(stage, x, z, terrainHeight);
  // 6. Whichever is higher.
  if (!(objectHeight > terrainHeight)) {
    if (normal) *normal = terrainNormal;
    *onTerrain = 1;
    return terrainHeight;
  }
  // Object and box tops report straight up, even when the height came from a sloping box.
  if (normal) *normal = kGroundUp;
  *onTerrain = 0;
  return objectHeight;
}

// Only the stage, position, normal and useObjects affect the result. The ground kind and the
// terrain flag are worked out and dropped.
f32 GetGroundHeight(const CStage* stage, const V4& position, f32 unused, V4* normal, u32 useObjects, u32, u32, u32) {
  u32 kind = 0, onTerrain = 0;
  return GetGroundHeightImpl(stage, position, &kind, &onTerrain, unused, normal, useObjects);
}

f32 CStage::GroundHeightAt(const V4& position) const {
  u32 kind = 0, onTerrain = 0;
  return GetGroundHeightImpl(this, position, &kind, &onTerrain, 0.0f, nullptr, 1);
}

// ---- Box collision of the stage ----------------------------------------------------------------------

bool CStage::LoadBoxCollision() {
  // The earlier object is released first, so loading again for another stage number does not leak
  // it.
  DropBoxCollision();
  // A stage without box collision counts as a success and leaves m_boxCollision null, which is why
  // the queries test the pointer.
  if (!CStageBoxCollision::HasBoxCollision(m_stageNumber)) return true;
  m_boxCollision = CStageBoxCollision::Create(m_allocator);
  if (!m_boxCollision) return false;
  // A failed load keeps the object with what it built (empty lists at worst).
  (void)m_boxCollision->Load(m_stageNumber);
  return true;
}

void CStage::DropBoxCollision() {
  CStageBoxCollision::Destroy(m_boxCollision);
  m_boxCollision = nullptr;
}

// ---- Segments ----------------------------------------------------------------------------------------

bool CStage::SegmentBlocked(V4* hit, V4* normal, const V4& end, const V4& start, f32 radius) const {
  // The first test that blocks fills hit and normal, so a box is reported even if a wall lies
  // nearer to the start.
  if (m_boxCollision && m_boxCollision->QuerySegment(end, start, hit, normal)) return true;
  return QueryStageWalls(hit, normal, end, start, radius) != 0;
}

ESweepEnds SweepEnds(const V4& a, const V4& b) {
  const f32 dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  // This comes before the range check, so two points less than 0.1 apart are kSame even off the
  // stage. NaN fails the comparison and goes on to the loop.
  if (dx * dx + dy * dy + dz * dz < 0.1f * 0.1f) return ESweepEnds::kSame;
  // The sweep takes points on the stage only; NaN fails here too.
  for (f32 v : {a.x, a.y, a.z, b.x, b.y, b.z})
    if (!(v >= 0.0f) || !std::isfinite(v)) return ESweepEnds::kOffStage;
  return ESweepEnds::kApart;
}

bool CStage::IsSweepClear(const V4& a, const V4& b, f32 radius) const {
  switch (SweepEnds(a, b)) {
    case ESweepEnds::kSame: return true;
    case ESweepEnds::kOffStage: return false;
    case ESweepEnds::kApart: break;
  }
  V4 hit, normal;
  // SegmentBlocked takes the end before the start, hence b and then a.
  return !SegmentBlocked(&hit, &normal, b, a, radius);
}

bool CStage::CRouteQuery::IsSweepClear(const V4& a, const V4& b, f32 radius) {
  return m_owner->IsSweepClear(a, b, radius);
}

// Looked up on each call, so a route query follows the stage when its override terrain is switched
// on or off.
const orgl::CHeightMapCollision* CStage::CRouteQuery::GetActiveHeightMap() { return GetStageGroundHeightMap(m_owner); }

const StageCellMap* CStage::CRouteQuery::GetCellMap() { return m_owner->m_grid; }

f32 GetStageTerrainHeightAt(const CStage* stage, f32 x, f32 z) {
  return stage ? stage->GetTerrainHeight(x, z) : 0.0f;
}

// Gives 0 for a length that is too short, too long or NaN. Otherwise a piece is at most about 1250
// units: 3000 * 0.0008 = 2.4, so there are 3 pieces of 1000.
u32 CountStageLineSegments(f32 length) {
  if (!(length >= 0.1f)) return 0;
  if (!(length <= kStageLineMaxLength)) return 0;
  return 1 + static_cast<u32>(length * 0.0008f);
}

u32 CheckStageLine(const CStage* stage, const V4& start, const V4& end, f32 radius) {
  // Non-finite points lie outside before anything else is asked.
  if (!GroundFinite3(start) || !GroundFinite3(end)) return 0;
  const f32 dx = end.x - start.x, dz = end.z - start.z;
  // Only x and z count here, so a purely vertical line is clear at once, before negative
  // coordinates are checked.
  if (dx * dx + dz * dz < 0.1f * 0.1f) return 1;
  auto inside = [](const V4& p) { return p.x >= 0.0f && p.y >= 0.0f && p.z >= 0.0f; };
  if (!inside(start) || !inside(end)) return 0;
  return CheckStageLineStepped(stage, start, end, radius, 0.0f);
}

u32 CheckStageLineStepped(const CStage* stage, const V4& start, const V4& end, f32 radius, f32 heightOffset) {
  (void)heightOffset;
  const f32 sweepRadius = radius * 1.5f;
  const V4 delta{end.x - start.x, end.y - start.y, end.z - start.z, 0.0f};
  const f32 length = Vec3Length(&delta);
  if (length < 0.1f) return 1;
  const u32 n = CountStageLineSegments(length);
  if (n == 0) return 0;  // longer than any stage
  auto terrain = [stage](const V4& p) { return GetStageTerrainHeightAt(stage, p.x, p.z); };
  // One segment: walls of the first pass, the line pass, walls of the second.
  auto blocked = [sweepRadius](V4* from, V4* to, bool raise) {
    CStageSweep sweep;
    sweep.Init(from, to, sweepRadius, nullptr);
    sweep.m_heightBand = 0.0f;
    sweep.GatherCells();
    // The ends are raised after the cells are gathered, so the cell list comes from the
    // ground-level ends and only the wall and object tests run 50 higher.
    if (raise) {
      sweep.m_start.y += 50.0f;
      sweep.m_target.y += 50.0f;
    }
    if (sweep.m_cellCount) {
      (void)sweep.TestCellWalls(0);
      (void)sweep.TestObjectsLine();
      // The other tests are judged through m_flags alone; the result of this pass is turned into a
      // flag here.
      if (sweep.TestCellWalls(2)) sweep.m_flags |= kSweepSecondPass;
    } else {
      (void)sweep.TestObjectsLine();
    }
    return (sweep.m_flags & kSweepBlocked) != 0;
  };
  V4 previous = start;
  for (u32 i = 1; i <= n; ++i) {
    const f32 f = static_cast<f32>(i) / static_cast<f32>(n);
    // Each point is taken from the original line, not added to the previous point, so rounding
    // does not build up.
    V4 linePoint{start.x + delta.x * f, start.y + delta.y * f, start.z + delta.z * f, 1.0f};
    V4 from = previous;
    const f32 hx = linePoint.x - from.x, hz = linePoint.z - from.z;
    // y is replaced by the terrain height, so a piece that hardly moves in x and z has no real
    // length left to sweep.
    const bool flat = hx * hx + hz * hz < 0.1f * 0.1f;
    if (i == 1) {
      from.y = terrain(from);
      linePoint.y = terrain(linePoint);
      if (!flat && blocked(&from, &linePoint, true)) return 0;
    } else {
      // After the first piece, a flat one counts as blocked. A line that climbs 3000 while moving
      // 0.12 in x has 3 pieces of 0.04: the first is skipped untested and the second returns 0.
      if (flat) return 0;
      from.y = terrain(from);
      linePoint.y = terrain(linePoint);
      if (blocked(&from, &linePoint, false)) return 0;
    }
    previous = linePoint;
  }
  return 1;
}

// ---- Attack shapes -----------------------------------------------------------------------------------

void InitMoveResult(SMoveResult* result, void* owner) {
  std::memset(result, 0, sizeof *result);
  result->owner = owner;
}

void InitAttackShapeQuery(SAttackShapeQuery* query, const S_ATTACK_SHAPE* source) {
  query->enable = source->enable != 0 ? 1 : 0;
  query->second = (source->ownerFlags >> 2) & 1;
  // The result keeps a pointer to the source shape, so the shape must outlive the query.
  InitMoveResult(&query->result, const_cast<S_ATTACK_SHAPE*>(source));
}

SAttackShapeSweep MakeAttackShapeSweep(const S_ATTACK_SHAPE& shape) {
  // The sweep starts as a single point at the centre; each case then moves only the end or the
  // start if it needs a length.
  SAttackShapeSweep s{shape.centre, shape.centre, 0.0f, 0.0f};
  switch (shape.kind) {
    case eATTACK_SHAPE_SPHERE:
      s.radius = std::fmin(shape.radius, 1200.0f);
      s.heightBand = shape.sizes[0];
      break;
    case eATTACK_SHAPE_BOX:
    case eATTACK_SHAPE_BOX_SIZES: {
      const f32 h[3] = {shape.kind == eATTACK_SHAPE_BOX ? shape.previous.x : shape.sizes[0],
                        shape.kind == eATTACK_SHAPE_BOX ? shape.previous.y : 2.0f * shape.sizes[1],
                        shape.kind == eATTACK_SHAPE_BOX ? shape.previous.z : 2.0f * shape.sizes[2]};
      u32 k = 0;
      if (h[1] > h[k]) k = 1;
      if (h[2] > h[k]) k = 2;
      // The longest side becomes the sweep's length and the other two its radius and height band.
      // Sides 2, 5 and 3 give k = 1: the sweep runs 5 along axes[1] from the centre, with radius 3
      // and band 2. On a tie the lower index wins.
      const f32 a = h[(k + 1) % 3], b = h[(k + 2) % 3];
      const V4& axis = shape.axes[k];
      s.end = {shape.centre.x + axis.x * h[k], shape.centre.y + axis.y * h[k], shape.centre.z + axis.z * h[k],
               shape.centre.w + axis.w * h[k]};
      s.radius = std::fmax(a, b);
      s.heightBand = std::fmin(a, b);
      break;
    }
    default:  // segments, and kinds past 3
      // Runs from the previous position to the centre, which s.end already holds.
      s.start = shape.previous;
      s.radius = shape.radius;
      s.heightBand = shape.radius;
      break;
  }
  return s;
}

void CollideAttackShape(const CStage* stage, const SAttackShapeQuery* query, S_ATTACK_SHAPE* shape) {
  if (!query->enable || !shape->enable) return;
  const SAttackShapeSweep sweep = MakeAttackShapeSweep(*shape);
  bool hit = false;
  // A radius near zero skips the sweep, but the ground test below still runs.
  if (sweep.radius > orgl::kMathsEpsilon) {
    V4 start = sweep.start, end = sweep.end;
    CStageSweep s;
    s.InitForShape(&start, &end, sweep.radius, sweep.heightBand, shape);
    s.SolveShape(shape->owner ? 1 : 0);
    if (s.m_flags & kSweepBlocked) {
      hit = true;
      shape->resultFlags |= kAttackShapeTouched;
      const V4& n = s.m_normal;
      // Going back one radius against the normal turns the resolved centre into the point on the
      // surface: y = 30 with an upward normal and radius 10 gives 20.
      shape->contact = {s.m_resolved.x - n.x * sweep.radius, s.m_resolved.y - n.y * sweep.radius,
                        s.m_resolved.z - n.z * sweep.radius, s.m_resolved.w + n.w};
      shape->contactNormal = n;
      // For a plain wall the object fields are not written and keep their earlier values, so they
      // mean something only after a hit that sets them.
      if (s.m_flags & (kSweepStep | kSweepObjectHit)) {
        shape->hitObject = s.m_firstHit;
        shape->hitPart = s.m_hitPart;
      }
      if (s.m_flags & kSweepHalfCell) shape->resultFlags |= kAttackShapeHalfCell;
    }
  }
  // The ground is tried only when the sweep hit nothing, and only for a shape with an owner that
  // does not opt out.
  if (hit || !shape->owner || (shape->ownerFlags & kAttackOwnerNoGround)) return;
  V4 groundNormal = kGroundUp;
  const f32 height = GetGroundHeight(stage, sweep.end, 0.0f, &groundNormal, 1);
  // The vertical gap times the normal's y is the distance to the plane of the sloping ground: 5
  // above it with y = 0.8 is 4.
  const f32 d = (sweep.end.y - height) * groundNormal.y;
  // A shape below the ground has a negative d and counts as touching, while NaN is turned away by
  // the negated test.
  if (!(d <= 5.0f)) return;
  shape->resultFlags |= kAttackShapeTouched;
  shape->contact = {sweep.end.x - groundNormal.x * d, sweep.end.y - groundNormal.y * d,
                    sweep.end.z - groundNormal.z * d, sweep.end.w - groundNormal.w * d};
  shape->contactNormal = groundNormal;
}
