// The object passes of a sweep: which objects and parts take part, which
// box test each part's flags select, and the box tests themselves.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "game/stage/stage_map.h"
#include "game/stage/stage_object.h"
#include "game/stage/stage_sweep.h"

namespace {

// The same bits are used on an object and on its parts. For an object with the multi flag most
// passes let each part's own flags choose the test; otherwise the object's flags choose it for
// part 0.
constexpr u16 kFlagWalls = 0x0001;
constexpr u16 kFlagShape = 0x0002;
constexpr u16 kFlagQuery = 0x0004;
// Selects the tests that look at the height range, or the slope tests for a multi object's box
// with a code below 4. It takes precedence over the faces flag.
constexpr u16 kFlagByShape = 0x0010;
constexpr u16 kFlagFaces = 0x0020;
// Lets a step test leave a target alone that is already well inside the box instead of pushing it
// out.
constexpr u16 kFlagKeepDeep = 0x0040;
// Covers the by-shape and keep-deep bits (0x0010 and 0x0040) as well as 0x0100, so clearing it
// moves an object from the height-limited and slope tests to the plainer ones.
constexpr u16 kFlagRouteStepBits = 0x0150;
constexpr u16 kFlagPushOut = 0x2000;
// Admits an object to the shape, walls, steps and line passes, but not to the query or push-out
// pass.
constexpr u16 kFlagAny = 0x4000;
// With it a pass goes through all parts, and walls, steps, push-out and shape through all their
// boxes. Without it these four stop at the first box of part 0.
constexpr u16 kFlagMulti = 0x8000;

// The masks have 32 bits, so part 32 shares the bit of part 0; the wrap keeps the shift in range.
u32 SweepPartBit(u32 part) { return 1u << (part & 31); }

StageCollisionBox SweepWidened(const StageCollisionBox& b, f32 xz, f32 y) {
  return {{b.min[0] - xz, b.min[1] - y, b.min[2] - xz, b.min[3]},
          {b.max[0] + xz, b.max[1] + y, b.max[2] + xz, b.max[3]}};
}

// Boxes of one part as the sweep tests them.
struct SweepPartBoxes {
  // Borrowed, not owned. For a moving part these are the shape set's boxes in the part's own
  // frame, for any other part a run of the object's placed boxes in world space.
  const StageCollisionBox* boxes = nullptr;
  const u8* codes = nullptr;
  u32 count = 0;
  bool moving = false;
  SStageSweepPart part;
};

// The shape set's header (signed count, then one code per box) and own
// boxes; null for no set, a table above 1 or a set beyond the table.
const StageShapeTableEntry* SweepShapeSet(u8 table, u16 id) {
  const CStageCollisionMap* walls = GetStageSweepGrids().walls;
  if (!walls || table > 1 || id == 0xFFFF) return nullptr;
  const StageShapeTableEntry* e = walls->GetShape(table, id);
  return e && e->header ? e : nullptr;
}

// A signed count: negative counts test nothing.
u32 SweepBoxCount(const StageShapeTableEntry* e) {
  // A count byte of 130 reads as -126 and gives 0, so 127 is the largest usable count.
  const i8 n = e ? static_cast<i8>(e->header[0]) : 0;
  return n > 0 ? static_cast<u32>(n) : 0;
}

// False when the part is disabled or has no boxes.
bool GetSweepPartBoxes(const IStageSweepObjects* objects, const SStageSweepObject& o, u32 index, u32 p,
                       SweepPartBoxes* out) {
  *out = SweepPartBoxes{};
  if (!objects->GetPart(index, p, &out->part)) return false;
  const SStageSweepPart& part = out->part;
  // The table is checked first because it then indexes the two-entry enable mask.
  if (part.table > 1 || !(o.enableMask[part.table] & SweepPartBit(p))) return false;
  out->moving = (o.movingMask & SweepPartBit(p)) != 0;
  if (out->moving) {
    const StageShapeTableEntry* e = SweepShapeSet(part.table, part.stateShapeSetId);
    out->count = SweepBoxCount(e);
    // A moving part needs its matrix, since its boxes mean nothing to the sweep until start and
    // target are brought into the part's frame.
    if (!out->count || !e->boxes || !part.world) return false;
    out->boxes = e->boxes;
    out->codes = e->header + 1;
    return true;
  }
  const StageShapeTableEntry* e = SweepShapeSet(part.table, part.shapeSetId);
  out->count = SweepBoxCount(e);
  const StageCollisionBox* placed = o.placedBoxes[part.table];
  if (!out->count || !placed) return false;
  // The part's run: after the earlier parts' boxes in the same table.
  u64 offset = 0;
  // Sums the box counts of all earlier parts' shape sets, looked up in this part's table, whether
  // or not those parts are enabled. With earlier counts of 2 and 3, part 2 starts at box 5.
  for (u32 q = 0; q < p; ++q) {
    SStageSweepPart other;
    if (objects->GetPart(index, q, &other)) offset += SweepBoxCount(SweepShapeSet(part.table, other.shapeSetId));
  }
  // A run that does not fit wholly is refused: offset 5 and count 2 need 7 boxes, so 6 placed ones
  // are too few. The 64-bit sum cannot wrap past the check.
  if (offset + out->count > o.placedBoxCount[part.table]) return false;
  out->boxes = placed + offset;
  out->codes = e->header + 1;
  return true;
}

// Turns a box's slope code by the object's rotation, two rotation steps to a quarter turn.
// Rotation 6 with code 3 gives 3 + 3 = 6, so direction 2; rotation -2 with code 0 gives -1, lifted
// to 3. A moving part is tested in its own frame, so its code is used unturned.
u32 SweepSlopeDirection(const SStageSweepObject& o, u8 code, bool moving) {
  if (moving) return code & 3u;
  const i32 d = (o.rotation / 2 + code) % 4;
  return static_cast<u32>(d < 0 ? d + 4 : d);
}

enum class SweepPassKind { Query, Shape, Walls, Steps, Line, PushOut };

}  // namespace

// ---- Walking the gathered cells.

template <typename Test>
u32 CStageSweep::ForEachGatheredObject(Test test) {
  // Calls the test once for each listing of an object in a gathered cell, so an object listed in
  // several cells is tested several times. A hit does not end the walk; the results are joined.
  const SStageSweepGrids& g = GetStageSweepGrids();
  if (!g.objects || !g.cellStarts) return 0;
  const u32 count = g.objects->GetCount();
  u32 result = 0;
  for (u32 i = 0; i < m_cellCount; ++i) {
    const SStageSweepCell& e = m_cells[i];
    // Such a cell's object list is not looked at, so an object listed there has to be met through
    // another cell.
    if (!e.walls[3]) continue;
    // Rows are a power of two long: with a row shift of 3, cell x 5, z 2 is 2 * 8 + 5 = 21. The
    // sum is 64 bits wide so that a large z cannot wrap back under the cell count.
    const u64 c = (u64{e.z} << (g.rowShift & 31)) + e.x;
    if (c >= g.cellCount) continue;
    const u16* begin = g.cellStarts[c];
    // A cell's list ends where the next one starts, so the table needs one entry more than there
    // are cells.
    const u16* end = g.cellStarts[c + 1];
    for (const u16* it = begin; begin && it < end; ++it) {
      // Indices at or beyond the object count name nothing.
      if (*it >= count) continue;
      SStageSweepObject o;
      if (!g.objects->GetObject(*it, &o)) continue;
      if (m_ignore && o.object == m_ignore) continue;
      result |= test(o, *it);
    }
  }
  return result;
}

u32 CStageSweep::TestObjectsQuery() {
  return ForEachGatheredObject([this](const SStageSweepObject& o, u32 i) { return TestObjectQuery(o, i); });
}
u32 CStageSweep::TestObjectsShape() {
  return ForEachGatheredObject([this](const SStageSweepObject& o, u32 i) { return TestObjectShape(o, i); });
}
u32 CStageSweep::TestObjectsWalls() {
  return ForEachGatheredObject([this](const SStageSweepObject& o, u32 i) { return TestObjectWalls(o, i); });
}
u32 CStageSweep::TestObjectsSteps() {
  return ForEachGatheredObject([this](const SStageSweepObject& o, u32 i) { return TestObjectSteps(o, i); });
}
u32 CStageSweep::TestObjectsLine() {
  return ForEachGatheredObject([this](const SStageSweepObject& o, u32 i) { return TestObjectLine(o, i); });
}
u32 CStageSweep::TestObjectsPushOut() {
  return ForEachGatheredObject([this](const SStageSweepObject& o, u32 i) { return TestObjectPushOut(o, i); });
}

// ---- The common frame of the per-object tests.

namespace {

struct SweepObjectFrame {
  u16 flags;  // F, with the route-step bits cleared where they apply
  bool routeStep;
};

// Null frame (false) when the object does not take part in the pass.
bool OpenSweepObject(const CStageSweep& s, const SStageSweepObject& o, SweepPassKind pass, SweepObjectFrame* frame) {
  // Needs a mover: without one, or for a mover of the route-stepper type, the object keeps its
  // flags unchanged.
  frame->routeStep = o.kind == kSweepKindRouteStep && s.m_mover && s.m_mover->typeCode != kSweepTypeCodeRouteStepper;
  frame->flags = frame->routeStep ? static_cast<u16>(o.flags & ~kFlagRouteStepBits) : o.flags;
  const u16 f = frame->flags;
  // The shape pass accepts either enable bit, the other passes just the general one.
  const bool enabled = pass == SweepPassKind::Shape ? (o.enable & (kSweepEnableAll | kSweepEnableShape)) != 0
                                                        : (o.enable & kSweepEnableAll) != 0;
  if (!enabled) return false;
  switch (pass) {
    case SweepPassKind::Query:
      if (!(f & kFlagQuery)) return false;
      break;
    case SweepPassKind::Shape:
      if (!(f & (kFlagAny | kFlagShape))) return false;
      break;
    case SweepPassKind::Walls:
    case SweepPassKind::Steps:
    case SweepPassKind::Line:
      if (!(f & (kFlagAny | kFlagWalls))) return false;
      break;
    case SweepPassKind::PushOut:
      // State word 2 opens this pass even without the flag; the parts are then filtered one by one
      // in TestObjectPushOut.
      if (!(f & kFlagPushOut) && o.stateWord != 2) return false;
      break;
  }
  return (o.enableMask[0] || o.enableMask[1]) && o.partCount != 0;
}

}  // namespace

// Runs test(box, code, P, boxIndex) on a part's boxes, in the part's frame
// for a moving part; a part whose matrix has no inverse is skipped.
template <typename Test>
static u32 RunSweepPart(CStageSweep* s, const SweepPartBoxes& pb, u32 boxLimit, Test test) {
  const u32 n = std::min(pb.count, boxLimit);
  if (!pb.moving) {
    u32 hit = 0;
    for (u32 k = 0; k < n; ++k) hit |= test(pb.boxes[k], pb.codes[k]);
    return hit;
  }
  orgl::S_FLOAT_MATRIX44 inverse;
  // Checked before the sweep is transformed, so a skipped part leaves start, target and result
  // untouched.
  if (!MatrixInverseIfRegular(&inverse, pb.part.world)) return 0;
  s->TransformToPart(inverse, false);
  u32 hit = 0;
  // All boxes run even after a hit, because a later one may give a nearer result.
  for (u32 k = 0; k < n; ++k) hit |= test(pb.boxes[k], pb.codes[k]);
  // Has to run on a miss as well: otherwise the next part would be tested with start and target
  // still in this part's frame.
  s->TransformToPart(*pb.part.world, true);
  return hit;
}

static void AfterSweepObjectHit(CStageSweep* s, const SStageSweepObject& o) {
  if (s->m_flags & kSweepObjectBits) s->m_lastHit = o.object;
}

// Tests the first box of each part taken. The part's flags just decide whether it takes part; the
// object's flags choose the box test, unlike in the walls and steps passes.
u32 CStageSweep::TestObjectQuery(const SStageSweepObject& o, u32 index) {
  SweepObjectFrame frame;
  if (!OpenSweepObject(*this, o, SweepPassKind::Query, &frame)) return 0;
  const u16 f = frame.flags;
  const auto test = [this, f](const StageCollisionBox& box, u8) -> u32 {
    if (f & kFlagByShape) return TestBoxFullInHeight(box);
    if (f & kFlagFaces) return TestBoxFacesBelow(box);
    return TestBoxFull(box);
  };
  const IStageSweepObjects* objects = GetStageSweepGrids().objects;
  const bool multi = (f & kFlagMulti) != 0;
  u32 hit = 0;
  for (u32 p = 0; p < (multi ? o.partCount : 1u); ++p) {
    SweepPartBoxes pb;
    if (!GetSweepPartBoxes(objects, o, index, p, &pb)) continue;
    const u16 pf = frame.routeStep ? static_cast<u16>(pb.part.flags & ~kFlagRouteStepBits) : pb.part.flags;
    if (multi && !(pf & kFlagQuery)) continue;
    hit |= RunSweepPart(this, pb, 1, test);
  }
  if (hit) {
    AfterSweepObjectHit(this, o);
    if (o.kind == kSweepKindStep) m_flags |= kSweepKind7;
  }
  return hit;
}

// Goes through all parts whether or not the object is multi, with no filter on the parts' flags,
// and tests the first box of each.
u32 CStageSweep::TestObjectLine(const SStageSweepObject& o, u32 index) {
  SweepObjectFrame frame;
  if (!OpenSweepObject(*this, o, SweepPassKind::Line, &frame)) return 0;
  const u16 f = frame.flags;
  const auto test = [this, f](const StageCollisionBox& box, u8) -> u32 {
    return (f & kFlagByShape) ? TestBoxFullInHeight(box) : TestBoxFull(box);
  };
  const IStageSweepObjects* objects = GetStageSweepGrids().objects;
  u32 hit = 0;
  for (u32 p = 0; p < o.partCount; ++p) {
    SweepPartBoxes pb;
    if (GetSweepPartBoxes(objects, o, index, p, &pb)) hit |= RunSweepPart(this, pb, 1, test);
  }
  if (hit) AfterSweepObjectHit(this, o);
  return hit;
}

u32 CStageSweep::TestObjectWalls(const SStageSweepObject& o, u32 index) {
  SweepObjectFrame frame;
  if (!OpenSweepObject(*this, o, SweepPassKind::Walls, &frame)) return 0;
  const u16 f = frame.flags;
  const bool multi = (f & kFlagMulti) != 0;
  // The frame also lets in objects that carry only the catch-all flag. A multi object goes on and
  // leaves the choice to its parts; any other still needs the walls flag itself.
  if (!multi && !(f & kFlagWalls)) return 0;
  const IStageSweepObjects* objects = GetStageSweepGrids().objects;
  u32 hit = 0;
  for (u32 p = 0; p < (multi ? o.partCount : 1u); ++p) {
    SweepPartBoxes pb;
    if (!GetSweepPartBoxes(objects, o, index, p, &pb)) continue;
    const u16 pf = frame.routeStep ? static_cast<u16>(pb.part.flags & ~kFlagRouteStepBits) : pb.part.flags;
    if (multi && !(pf & kFlagWalls)) continue;
    const u16 sel = multi ? pf : f;
    const bool moving = pb.moving;
    const auto test = [this, &o, sel, multi, moving](const StageCollisionBox& box, u8 code) -> u32 {
      if (sel & kFlagByShape) {
        // Codes below 4 are slope directions, honoured for multi objects only; a single-part
        // object's box counts as a full box whatever its code.
        if (multi && code < 4) return TestSlopeBox(box, SweepSlopeDirection(o, code, moving));
        return TestBoxFullInHeight(box);
      }
      if (sel & kFlagFaces) return TestBoxFacesBelow(box);
      return TestBoxFull(box);
    };
    const u32 partHit = RunSweepPart(this, pb, multi ? pb.count : 1u, test);
    // A part in state 7 reports the hit to its object. This waits until RunSweepPart has returned,
    // when the resolved point and normal are back in world space.
    if (partHit && pb.part.state == 7 && o.object) o.object->OnHit(p, nullptr, m_resolved, m_normal);
    hit |= partHit;
  }
  if (hit) {
    AfterSweepObjectHit(this, o);
    m_flags &= ~kSweepWallsObject;
  }
  return hit;
}

u32 CStageSweep::TestObjectSteps(const SStageSweepObject& o, u32 index) {
  SweepObjectFrame frame;
  if (!OpenSweepObject(*this, o, SweepPassKind::Steps, &frame)) return 0;
  const u16 f = frame.flags;
  const bool multi = (f & kFlagMulti) != 0;
  const IStageSweepObjects* objects = GetStageSweepGrids().objects;
  u32 hit = 0;
  for (u32 p = 0; p < (multi ? o.partCount : 1u); ++p) {
    SweepPartBoxes pb;
    if (!GetSweepPartBoxes(objects, o, index, p, &pb)) continue;
    const u16 pf = frame.routeStep ? static_cast<u16>(pb.part.flags & ~kFlagRouteStepBits) : pb.part.flags;
    const u16 sel = multi ? pf : f;
    // A mover that is not airborne and starts above the box's top is marked here, which leads to
    // StepToRouteCell after the loop. The first box exists, because a part without boxes was
    // refused above.
    if (!multi && frame.routeStep && (f & kFlagWalls) && m_mover && !(m_mover->flagsC & kMoverStateCAirborne) &&
        m_start.y > pb.boxes[0].max[1])
      m_flags |= kSweepBehindFace;
    const bool moving = pb.moving;
    const auto test = [this, &o, sel, multi, moving](const StageCollisionBox& box, u8 code) -> u32 {
      if (sel & kFlagByShape) {
        if (multi && code < 4) return TestSlopeStepBox(box, SweepSlopeDirection(o, code, moving));
        return TestStepBoxInHeight(box, (sel & kFlagKeepDeep) != 0);
      }
      if (sel & kFlagFaces) {
        const u32 r = TestStandOnTop(box);
        // The on-top mark is withdrawn for a part that also pushes out, but the hit still counts
        // and the height stays stored.
        if (sel & kFlagPushOut) m_flags &= ~kSweepOnTop;
        return r;
      }
      return 0;
    };
    hit |= RunSweepPart(this, pb, multi ? pb.count : 1u, test);
  }
  if (hit) AfterSweepObjectHit(this, o);
  // Depends on the sweep's flags and not on this object's hits, so it can run when no box was hit.
  // A sweep already blocked or stopped is not moved.
  if (frame.routeStep && (m_flags & kSweepBehindFace) && !(m_flags & (kSweepBlocked | kSweepStop))) StepToRouteCell();
  return hit;
}

u32 CStageSweep::TestObjectPushOut(const SStageSweepObject& o, u32 index) {
  SweepObjectFrame frame;
  if (!OpenSweepObject(*this, o, SweepPassKind::PushOut, &frame)) return 0;
  const u16 f = frame.flags;
  // State word 2 makes the object count as multi, so all its parts are looked at even if its flags
  // ask for part 0 alone.
  const bool multi = (f & kFlagMulti) != 0 || o.stateWord == 2;
  const IStageSweepObjects* objects = GetStageSweepGrids().objects;
  u32 hit = 0;
  for (u32 p = 0; p < (multi ? o.partCount : 1u); ++p) {
    SweepPartBoxes pb;
    if (!GetSweepPartBoxes(objects, o, index, p, &pb)) continue;
    const u16 pf = frame.routeStep ? static_cast<u16>(pb.part.flags & ~kFlagRouteStepBits) : pb.part.flags;
    // A part joins by its own push-out flag, or by being in state 5 when the object's flag byte
    // allows that.
    if (multi && !(pf & kFlagPushOut) && !((o.flagByte & kSweepObjectState5PushOut) && pb.part.state == 5)) continue;
    const u16 sel = multi ? pf : f;
    const bool moving = pb.moving;
    const auto test = [this, &o, sel, multi, moving](const StageCollisionBox& box, u8 code) -> u32 {
      if (sel & kFlagByShape) {
        if (multi && code < 4) return TestSlopeStepBox(box, SweepSlopeDirection(o, code, moving));
        return TestStepBoxInHeight(box, (sel & kFlagKeepDeep) != 0);
      }
      if (sel & kFlagFaces) return TestStandOnTop(box);
      // With neither selector flag the box pushes out without the deep-target exception.
      return TestStepBox(box, false);
    };
    const u32 partHit = RunSweepPart(this, pb, multi ? pb.count : 1u, test);
    if (partHit && pb.part.state == 7 && o.object) o.object->OnHit(p, nullptr, m_resolved, m_normal);
    hit |= partHit;
  }
  if (hit) AfterSweepObjectHit(this, o);
  return hit;
}

u32 CStageSweep::TestObjectShape(const SStageSweepObject& o, u32 index) {
  SweepObjectFrame frame;
  if (!OpenSweepObject(*this, o, SweepPassKind::Shape, &frame)) return 0;
  const bool owner = (m_options & kSweepOptionOwner) != 0;
  const bool marked = (o.flagByte & kSweepObjectOwnRadius) != 0;
  if (!owner && !marked) return 0;
  const f32 keptRadius = m_radius, keptBand = m_heightBand;
  // The box tests read these members, so an object without its own-radius mark is tested as if the
  // sweep were 5 wide with no height band. The values are put back at the end; a return added
  // between would leave the sweep changed.
  if (!marked) m_radius = 5.0f, m_heightBand = 0.0f;
  const u16 f = frame.flags;
  const bool multi = (f & kFlagMulti) != 0;
  const IStageSweepObjects* objects = GetStageSweepGrids().objects;
  u32 hit = 0;
  bool done = false;
  // Multi: parts of sides 1 and 2 first, then the others.
  for (u32 round = 0; round < (multi ? 2u : 1u) && !done; ++round) {
    for (u32 p = 0; p < (multi ? o.partCount : 1u) && !done; ++p) {
      SweepPartBoxes pb;
      if (!GetSweepPartBoxes(objects, o, index, p, &pb)) continue;
      const u16 pf = frame.routeStep ? static_cast<u16>(pb.part.flags & ~kFlagRouteStepBits) : pb.part.flags;
      if (multi) {
        if (!(pf & (kFlagAny | kFlagShape))) continue;
        // A part with side 0 takes the side of its object.
        const u8 side = pb.part.side ? pb.part.side : o.defaultSide;
        const bool early = side == 1 || side == 2;
        // Round 0 takes sides 1 and 2, round 1 the rest, so each part is tested in one round at
        // most.
        if (early != (round == 0)) continue;
      }
      const u16 sel = multi ? pf : f;
      const bool moving = pb.moving;
      const auto test = [this, &o, sel, multi, moving](const StageCollisionBox& box, u8 code) -> u32 {
        if ((sel & kFlagByShape) && multi && code < 4)
          return TestSlopeBoxInHeight(box, SweepSlopeDirection(o, code, moving));
        u32 r = 0;
        // A short move skips the face tests and asks just whether the start lies in the box;
        // otherwise the target is looked at as well.
        if (!(m_options & kSweepOptionShortMove)) r = TestBoxFaces(box);
        // A fallback for when no object hit is flagged yet, as when a move stays within the box
        // and crosses no face.
        if (!(m_flags & kSweepObjectBits)) r |= TestInsideBox(box, (m_options & kSweepOptionShortMove) != 0);
        return r;
      };
      const u32 partHit = RunSweepPart(this, pb, multi ? pb.count : 1u, test);
      hit |= partHit;
      if (partHit && (m_flags & kSweepObjectBits)) {
        // The first hit's object and part number are kept; hits on later objects do not replace
        // them here.
        if (!(m_flags & kSweepObjectHit)) {
          m_flags |= kSweepObjectHit;
          m_firstHit = o.object;
          m_lastHit = o.object;
          m_hitPart = p;
          m_flags &= ~kSweepStep;
          if (marked && (m_options & kSweepOptionSolving)) m_flags |= kSweepStep;
        }
        // A multi object stops at its first hitting part, which is why the order of the rounds
        // decides which part is reported.
        if (multi) done = true;
      }
    }
  }
  m_radius = keptRadius;
  m_heightBand = keptBand;
  return hit;
}

// ---- Box tests.

// All twelve run: a test records only a hit no farther than the nearest so
// far, so the nearest face wins whatever the order (stopping at the first
// hit would let a diagonal met first stop the mover inside the box).
u32 CStageSweep::RunBoxEdges() {
  u32 hit = 0;
  for (u32 b = 0; b < 8; ++b) hit |= (this->*kEdgeTests[b])();
  for (u32 c = 0; c < 4; ++c) hit |= (this->*kCornerTests[c])();
  return hit;
}

// The edge tests take their box from members: the true box, the box widened by the radius, and
// side lengths with 0.1 spare at both ends, so a 100-unit side counts as 100.2.
u32 CStageSweep::TestBoxFull(const StageCollisionBox& box) {
  const StageCollisionBox outer = SweepWidened(box, m_radius, 0.0f);
  m_inner = &box;
  m_outer = &outer;
  m_lengthX = box.max[0] - box.min[0] + 0.2f;
  m_lengthZ = box.max[2] - box.min[2] + 0.2f;
  const u32 hit = RunBoxEdges();
  // The outer box is a local, so the pointers must not outlive this call.
  m_inner = m_outer = nullptr;
  if (hit) m_flags |= kSweepBoxHit;
  return hit;
}

// Skips a box just when both ends of the move lie above it or both lie more than the radius below
// it. For heights 0 to 100 and radius 5, a move from -6 to -7 is skipped, one from -6 to 50 is
// tested.
u32 CStageSweep::TestBoxFullInHeight(const StageCollisionBox& box) {
  if (m_start.y > box.max[1] && m_target.y > box.max[1]) return 0;
  const f32 low = box.min[1] - m_radius;
  if (m_start.y < low && m_target.y < low) return 0;
  return TestBoxFull(box);
}

u32 CStageSweep::TestBoxFaces(const StageCollisionBox& box) {
  const f32 h = m_heightBand;
  if (m_start.y < box.min[1] - h && m_target.y < box.min[1] - h) return 0;
  if (m_start.y > box.max[1] + h && m_target.y > box.max[1] + h) return 0;
  return TestBoxFacesBelow(box);
}

// Looks at the target's height alone, and just at the lower limit: a target above the box is still
// tested.
u32 CStageSweep::TestBoxFacesBelow(const StageCollisionBox& box) {
  if (m_target.y < box.min[1] - m_heightBand) return 0;
  const StageCollisionBox widened = SweepWidened(box, m_radius, 0.0f);
  // Inner and outer are the same widened box here, so the corners stay square. With radius 5, a
  // 100-unit side becomes 110.2 long.
  m_inner = m_outer = &widened;
  m_lengthX = box.max[0] - box.min[0] + 2.0f * (m_radius + 0.1f);
  m_lengthZ = box.max[2] - box.min[2] + 2.0f * (m_radius + 0.1f);
  u32 hit = 0;
  // Even indices are the four straight sides; the diagonals between them are left out.
  for (u32 b = 0; b < 8; b += 2) hit |= SideTest(b);
  m_inner = m_outer = nullptr;
  if (hit) m_flags |= kSweepBoxHit;
  return hit;
}

u32 CStageSweep::RunSlope(const StageCollisionBox& box, u32 direction, f32 heightWidening) {
  const u32 face = GetSlopeBlockingFace(box, direction);
  if (face >= 8) return 0;
  const StageCollisionBox outer = SweepWidened(box, m_radius, heightWidening);
  m_inner = &box;
  m_outer = &outer;
  m_lengthX = box.max[0] - box.min[0] + 0.2f;
  m_lengthZ = box.max[2] - box.min[2] + 0.2f;
  const u32 keptBehind = m_flags & kSweepBehindFace;
  // Cleared so that the next side test alone decides whether the start is already past the widened
  // face. The earlier value is merged back afterwards, so a mark from another box is not lost.
  m_flags &= ~kSweepBehindFace;
  (void)SideTest(face);
  const bool behind = (m_flags & kSweepBehindFace) != 0;
  m_flags |= keptBehind;
  u32 hit = 0;
  if (behind) {
    // Already past the widened face: try the box itself (0.1 slack).
    const StageCollisionBox tight = SweepWidened(box, 0.1f, 0.0f);
    // The first side test's return value is dropped; a hit is reported just from this second test
    // against the nearly unwidened box.
    m_inner = m_outer = &tight;
    hit = SideTest(face);
  }
  m_inner = m_outer = nullptr;
  if (hit) m_flags |= kSweepBoxHit;
  return hit;
}

u32 CStageSweep::TestSlopeBox(const StageCollisionBox& box, u32 direction) { return RunSlope(box, direction, 0.0f); }
u32 CStageSweep::TestSlopeBoxInHeight(const StageCollisionBox& box, u32 direction) {
  return RunSlope(box, direction, m_heightBand);
}

// Gives the side that blocks a move onto a sloped box: 0 is +x, 2 is -z, 4 is -x, 6 is +z, and 8
// means none. Directions 0 and 2 slope along x, 1 and 3 along z; 1 and 2 rise towards the larger
// coordinate, 0 and 3 towards the smaller.
u32 CStageSweep::GetSlopeBlockingFace(const StageCollisionBox& box, u32 c) const {
  c &= 3;
  const bool odd = (c & 1) != 0;
  const u32 a = odd ? 0 : 2, b = odd ? 2 : 0;
  const f32 sA = (&m_start.x)[a], tA = (&m_target.x)[a], sB = (&m_start.x)[b], tB = (&m_target.x)[b];
  const f32 extentB = box.max[b] - box.min[b], rise = box.max[1] - box.min[1];
  // A zero divisor blocks rather than giving NaN heights.
  const auto tiny = [](f32 v) { return !(std::fabs(v) >= kSweepEpsilon); };
  if (sA < box.min[a] || sA > box.max[a]) {
    const bool before = sA < box.min[a];
    const u32 face = before ? (odd ? 4u : 2u) : (odd ? 0u : 6u);
    const f32 move = tA - sA;
    if (tiny(move) || tiny(extentB)) return face;
    const f32 f = before ? (box.min[a] - sA) / move : (sA - box.max[a]) / move;
    const f32 u = sB * (1.0f - f) + tB * f;
    // The share of the rise reached where the path meets the side. For a slope 200 long and 100
    // high, 50 units from its smaller end, directions 1 and 2 give 0.25 and height 25, directions
    // 0 and 3 give 0.75 and height 75.
    const f32 g = (c == 1 || c == 2) ? (u - box.min[b]) / extentB : (box.max[b] - u) / extentB;
    const f32 height = g * rise + box.min[1];
    // Both ends of the move must be above the surface to pass; if one is at or below it, the side
    // blocks.
    return m_start.y > height && m_target.y > height ? 8u : face;
  }
  if (sB < box.min[b]) {
    // Directions 1 and 2 have their low end here, and a mover may walk onto that freely.
    if (c != 0 && c != 3) return 8;
    const u32 face = odd ? 2u : 4u;
    if (m_start.y < box.min[1] || tiny(extentB)) return face;
    const f32 height = (tB - box.min[b]) * rise / extentB + box.min[1];
    return m_target.y > height ? 8u : face;
  }
  if (sB > box.max[b]) {
    if (c != 1 && c != 2) return 8;
    const u32 face = odd ? 6u : 0u;
    if (m_start.y < box.min[1] || tiny(extentB)) return face;
    const f32 height = (box.max[b] - tB) * rise / extentB + box.min[1];
    return m_target.y > height ? 8u : face;
  }
  // A start within the footprint is already on or under the slope, so no side blocks it.
  return 8;
}

// The start takes precedence: if it is inside, the sweep resolves to the start itself and the
// normal points away from the box's centre. If just the target is inside, the normal points back
// along the move. A point exactly on the widened surface counts as outside.
u32 CStageSweep::TestInsideBox(const StageCollisionBox& box, bool skipTarget) {
  const StageCollisionBox w = SweepWidened(box, m_radius, m_heightBand);
  const auto inside = [&w](const orgl::S_FLOAT_VECTOR4& p) {
    return p.x > w.min[0] && p.x < w.max[0] && p.y > w.min[1] && p.y < w.max[1] && p.z > w.min[2] && p.z < w.max[2];
  };
  const auto normalise = [](orgl::S_FLOAT_VECTOR4 v, orgl::S_FLOAT_VECTOR4* out) {
    const f32 length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
    // Covers a start exactly at the centre, where there is no direction to take; the negated
    // comparison also catches NaN. Straight up is used instead.
    if (!(length >= kSweepEpsilon)) {
      *out = {0.0f, 1.0f, 0.0f, 0.0f};
      return;
    }
    *out = {v.x / length, v.y / length, v.z / length, v.w / length};
  };
  if (inside(m_start)) {
    m_flags |= kSweepBoxHit;
    m_resolved = m_start;
    const f32 cx = (box.min[0] + box.max[0]) * 0.5f, cy = (box.min[1] + box.max[1]) * 0.5f,
              cz = (box.min[2] + box.max[2]) * 0.5f;
    normalise({m_start.x - cx, m_start.y - cy, m_start.z - cz, m_start.w - 1.0f}, &m_normal);
    return 1;
  }
  if (!skipTarget && inside(m_target)) {
    m_flags |= kSweepBoxHit;
    m_resolved = m_target;
    normalise({m_start.x - m_target.x, m_start.y - m_target.y, m_start.z - m_target.z, m_start.w - m_target.w},
              &m_normal);
    return 1;
  }
  return 0;
}

u32 CStageSweep::TestStandOnTop(const StageCollisionBox& box) {
  // Uses the place where the mover will end up as far as the sweep knows: the start if stopped,
  // the resolved point if blocked, else the target.
  const orgl::S_FLOAT_VECTOR4& p = (m_flags & kSweepStop) ? m_start : (m_flags & kSweepBlocked) ? m_resolved : m_target;
  if (box.min[1] - m_heightBand > p.y) return 0;
  // The footprint grows by 0.1 less than the radius: radius 5 gives 4.9.
  const f32 reach = m_radius - 0.2f + 0.1f;
  if (!(p.x > box.min[0] - reach && p.x < box.max[0] + reach && p.z > box.min[2] - reach && p.z < box.max[2] + reach))
    return 0;
  // The stored height is the box's lower side less the band, so a lower side at 100 with a band of
  // 20 gives 80.
  m_topHeight = box.min[1] - m_heightBand;
  m_flags |= kSweepOnTop;
  return 1;
}

u32 CStageSweep::TestStepBoxInHeight(const StageCollisionBox& box, bool keepDeep) {
  if (m_start.y > box.max[1] && m_target.y > box.max[1]) return 0;
  if (m_start.y < box.min[1] && m_target.y < box.min[1]) return 0;
  return TestStepBox(box, keepDeep);
}

namespace {

// Steps 2-4 shared by the step and slope-step tests.
u32 SweepStepInto(CStageSweep* s, const StageCollisionBox& box, bool keepDeep) {
  const f32 r = s->m_radius;
  const orgl::S_FLOAT_VECTOR4& t = s->m_target;
  // Just the target's place matters from here on; the path that led to it is not looked at.
  const f32 slack = r + 0.1f;
  if (!(t.x >= box.min[0] - slack && t.x <= box.max[0] + slack && t.z >= box.min[2] - slack &&
        t.z <= box.max[2] + slack))
    return 0;
  // Deep means more than 1.9 units in from all four sides and below the top: for a box from 0 to
  // 100, between 1.9 and 98.1 on both axes.
  if (keepDeep && t.x > box.min[0] + 2.0f - 0.1f && t.x < box.max[0] - 2.0f + 0.1f && t.z > box.min[2] + 2.0f - 0.1f &&
      t.z < box.max[2] - 2.0f + 0.1f && t.y < box.max[1])
    return 0;
  const StageCollisionBox outer = SweepWidened(box, r, 0.0f);
  s->m_inner = &box;
  s->m_outer = &outer;
  s->m_lengthX = box.max[0] - box.min[0] + 0.2f;
  s->m_lengthZ = box.max[2] - box.min[2] + 0.2f;
  const u32 hit = s->PushOutOfBox();
  s->m_inner = s->m_outer = nullptr;
  return hit;
}

// If any of these bits is set in the sweep's flags, neither step test pushes it.
constexpr u32 kSweepStepRefused = 0xA077;

}  // namespace

u32 CStageSweep::TestStepBox(const StageCollisionBox& box, bool keepDeep) {
  if (m_radius < 0.1f || (m_flags & kSweepStepRefused)) return 0;
  return SweepStepInto(this, box, keepDeep);
}

u32 CStageSweep::TestSlopeStepBox(const StageCollisionBox& box, u32 direction) {
  if (m_radius < 0.1f || (m_flags & kSweepStepRefused)) return 0;
  // A slope pushes out just where it blocks; a mover that can walk onto it is left alone.
  if (GetSlopeBlockingFace(box, direction) >= 8) return 0;
  return SweepStepInto(this, box, m_solveMode != 0);
}

u32 CStageSweep::PushOutOfBox() {
  assert(m_inner && m_outer);
  const StageCollisionBox& b = *m_inner;
  const StageCollisionBox& w = *m_outer;
  const f32 tx = m_target.x, ty = m_target.y, tz = m_target.z, r = m_radius;
  // The 0.1 floor keeps the divisor from reaching zero when the target is at or above the top.
  // With heights 0 to 100, a target at 0 and radius 5, this is 150 / 100 * 6 = 9, which the next
  // line cuts to 5.
  f32 push = ((w.max[1] - ty + 50.0f) / std::max(w.max[1] - std::max(ty, w.min[1]), 0.1f)) * (r * 1.2f);
  push = std::min(push, r);
  // At a corner both axes move by this much, so the diagonal push has the full length: 5 becomes
  // about 3.54 on each axis.
  const f32 slant = push * 0.70710677f;
  const bool side = (m_options & kSweepOptionPushSide) != 0, towardZ = (m_options & kSweepOptionPushZ) != 0;
  const bool left = tx<b.min[0] + 0.1f, right = tx> b.max[0] - 0.1f;
  const bool below = tz<b.min[2] + 0.1f, above = tz> b.max[2] - 0.1f;
  f32 x = tx, z = tz;
  u32 face;
  if (left || right) {
    const f32 outX = left ? b.min[0] - tx : tx - b.max[0];
    const u32 sideFace = left ? 4u : 0u;
    // Taking the farther of the two keeps a target that is already beyond the push distance from
    // being pulled back towards the box.
    const f32 sideX = left ? std::min(b.min[0] - push, tx) : std::max(b.max[0] + push, tx);
    const f32 slantX = left ? std::min(b.min[0] - slant, tx) : std::max(b.max[0] + slant, tx);
    if (below || above) {
      const f32 outZ = below ? b.min[2] - tz : tz - b.max[2];
      // With radius 5, a target 2 units out on both axes sums to 4 and is pushed; 3 units out on
      // both sums to 6 and is left alone.
      if (!(outX + outZ < r)) return 0;  // corner region beyond the chamfer
      if (side) {
        face = sideFace, x = sideX;
      } else if (towardZ) {
        face = below ? 2u : 6u;
        z = below ? std::min(b.min[2] - push, tz) : std::max(b.max[2] + push, tz);
      } else {
        face = left ? (below ? 3u : 5u) : (below ? 1u : 7u);
        x = slantX;
        z = below ? std::min(b.min[2] - slant, tz) : std::max(b.max[2] + slant, tz);
      }
    } else {
      face = sideFace, x = sideX;
    }
  } else if (below) {
    face = 2, z = std::min(b.min[2] - push, tz);
  } else if (above) {
    face = 6, z = std::max(b.max[2] + push, tz);
  } else if (!side && (towardZ || b.max[0] - b.min[0] > b.max[2] - b.min[2])) {
    // A target inside the footprint leaves across the shorter dimension, through the nearer of the
    // two sides: a box 200 wide in x and 100 deep in z is left along z. The side and z options
    // override that choice.
    const bool lower = tz < (b.min[2] + b.max[2]) * 0.5f;
    face = lower ? 2u : 6u;
    z = lower ? b.min[2] - push : b.max[2] + push;
  } else {
    const bool lower = tx < (b.min[0] + b.max[0]) * 0.5f;
    face = lower ? 4u : 0u;
    x = lower ? b.min[0] - push : b.max[0] + push;
  }
  // Snap away from the box onto whole units.
  const auto up = [](f32 v) { return std::trunc(v + 2.0f) + 0.1f; };
  // Examples: up turns 105 into 107.1 and down turns 95 into 92.9. Truncation goes towards zero,
  // but the 2 units added first outweigh it, so the point still moves away from the box.
  const auto down = [](f32 v) { return std::trunc(v - 2.0f) - 0.1f; };
  switch (face) {
    case 0:
      x = up(x);
      break;
    case 1:
    case 3:
      x = up(x), z = down(z);
      break;
    case 2:
      z = down(z);
      break;
    case 4:
      x = down(x);
      break;
    case 5:
      x = down(x), z = up(z);
      break;
    case 6:
      z = up(z);
      break;
    default:
      x = up(x), z = up(z);
      break;
  }
  // The push is horizontal; the target keeps its height.
  m_resolved = {x, ty, z, 1.0f};
  m_normal = kWallNormals[face];
  m_flags |= kSweepPushedOut;
  return 1;
}

// Start and target are derived from the caller's points each time, so going back restores them
// exactly, with no rounding left from the inverse. Anything a test wrote to them in the part's
// frame is dropped. The caller's pointers must be set and still valid.
void CStageSweep::TransformToPart(const orgl::S_FLOAT_MATRIX44& m, bool back) {
  assert(m_callerStart && m_callerTarget);
  if (back) {
    m_start = *m_callerStart;
    m_target = *m_callerTarget;
  } else {
    Vec4Transform(&m_start, &m, m_callerStart);
    Vec4Transform(&m_target, &m, m_callerTarget);
    m_start.w = m_target.w = 1.0f;
  }
  // The stored move has to follow the new start and target before a box test runs.
  UpdateDelta();
  orgl::S_FLOAT_VECTOR4 p = m_resolved;
  p.w = 1.0f;
  // The result goes through both transforms, so an earlier hit can be compared in the part's frame
  // and a new one comes out in world space. The copy keeps input and output apart.
  Vec4Transform(&m_resolved, &m, &p);
  m_resolved.w = 1.0f;
  const orgl::S_FLOAT_VECTOR4 n = m_normal;
  Vec3TransformNormal(&m_normal, &m, &n);
}

// Moves the start to the centre of the nearest open neighbour of the target's route cell and marks
// the sweep stopped. Height and target stay as they are.
void CStageSweep::StepToRouteCell() {
  const CStageMap* map = GetStageSweepGrids().map;
  // Cells are 1000 units wide: x 2300 falls in cell 2, whose centre is 2500.
  const f32 cx = std::trunc(m_target.x * 0.001f), cz = std::trunc(m_target.z * 0.001f);
  // Keeps the casts to integer below in range; written as a negation, it also turns away NaN.
  if (!(std::fabs(cx) < 1.0e6f && std::fabs(cz) < 1.0e6f)) return;
  const auto centre = [](f32 c) { return c * 1000.0f + 500.0f; };
  const f32 ox = centre(cx) - m_target.x, oz = centre(cz) - m_target.z;
  // Acts just near the middle of a cell: with z at the centre, x 2300 is 200 off and goes on, x
  // 2100 is 400 off and returns.
  if (!(ox * ox + oz * oz < 350.0f * 350.0f)) return;
  f32 bestX = cx, bestZ = cz, best = 0.0f;
  bool found = false;
  for (i32 dx = -1; dx <= 1; ++dx) {
    for (i32 dz = -1; dz <= 1; ++dz) {
      if (dx == 0 && dz == 0) continue;
      const i32 x = static_cast<i32>(cx) + dx, z = static_cast<i32>(cz) + dz;
      if (!map || !map->IsSubCellOpen(x, z)) continue;
      const f32 ex = centre(static_cast<f32>(x)) - m_target.x, ez = centre(static_cast<f32>(z)) - m_target.z;
      const f32 d = ex * ex + ez * ez;
      // The strict comparison keeps the first neighbour found when two are equally near.
      if (!found || d < best) found = true, best = d, bestX = static_cast<f32>(x), bestZ = static_cast<f32>(z);
    }
  }
  // If no neighbour is open, or there is no map, the best cell is still the target's own, so the
  // start goes to that centre.
  m_start.x = centre(bestX);
  m_start.z = centre(bestZ);
  m_flags |= kSweepStop;
}
