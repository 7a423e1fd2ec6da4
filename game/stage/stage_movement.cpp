/*
 * Sweeps a character's finished move against the stage and rewrites its position, ground position
 * and contact fields. MoveCharacterAgainstStage clears the contact, runs MoveAgainstStage if stage
 * collision is on, and lets SlideDownSlope act on the position that leaves. MoveAgainstStage
 * pushes the mover out, sweeps from the previous to the new position and, when blocked, tries a
 * second sweep along the obstacle. ApplySweepContact turns the flags of one of these sweeps into a
 * contact state.
 */
#include "game/stage/stage_movement.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

using V4 = orgl::S_FLOAT_VECTOR4;

constexpr f32 kMoveLift = 50.0f;
constexpr f32 kMoveMaxRadius = 200.0f;
constexpr f32 kMoveSlideFactor = 1.05f;
constexpr f32 kSlideStep = 250.0f;
constexpr f32 kSlideMax = 200.0f;
constexpr f32 kSlideHeightSlack = 10.0f;
constexpr u64 kFlagADown = kMoverStateAGone | kMoverStateAMovementGate;
constexpr u64 kFlagAIgnore = kMoverStateANoGroundStep | kMoverStateANoGroundStep2;

// Two calls in one move keep both results: a wall contact followed by a blocked block leaves state
// 4 with previous state 1.
void SetContactState(SStageMover* m, u32 state) {
  m->previousContactState = m->contactState;
  m->contactState = state;
}

f32 Dot3(const V4& a, const V4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

f32 TerrainOfStage(const void* context, f32 x, f32 z) {
  return GetStageTerrainHeightAt(static_cast<const CStage*>(context), x, z);
}

// One sweep of the move: the contact solve, then the box pass when on.
struct MoveSweep {
  V4 start, target;
  CStageSweep sweep;
  MoveSweep(const V4& s, const V4& t, f32 radius, SStageMover* mover, bool boxPass) : start(s), target(t) {
    sweep.InitForCharacter(&start, &target, radius, mover->sweepHeight, mover);
    sweep.m_side = mover->side;
    sweep.Solve(0, 0, 0);
    if (boxPass) (void)sweep.TestBoxCollision();
  }
  MoveSweep(const MoveSweep&) = delete;
  MoveSweep& operator=(const MoveSweep&) = delete;
  u32 flags() const { return sweep.m_flags; }
  bool blocked() const { return (sweep.m_flags & kSweepBlocked) != 0; }
  bool stopped() const { return (sweep.m_flags & kSweepStop) != 0; }
};

void MoveAgainstStage(const SStageMoveWorld& world, SStageMover* c, f32 r) {
  // Both sweep ends take the current ground height plus 50, so the sweep runs level. The final
  // heights are carried in y0 and y1.
  f32 y0 = c->position.y, y1 = c->groundPosition.y;
  const V4 p{c->previousPosition[0], y1 + kMoveLift, c->previousPosition[1], 1.0f};
  V4 n{c->position.x, y1 + kMoveLift, c->position.z, 1.0f};

  // Out of anything that pushes the mover at its previous position.
  {
    // Start and end are the same point; the radius grows to the length of the move when that is
    // larger.
    V4 s = p, t = p;
    const f32 hx = n.x - p.x, hz = n.z - p.z;
    CStageSweep push;
    push.InitForCharacter(&s, &t, std::max(r, std::sqrt(hx * hx + hz * hz)), c->sweepHeight, c);
    push.m_side = c->side;
    V4 d{};
    if (push.QueryPushOut(&d)) {
      for (V4* v : {&n, &c->position, &c->groundPosition}) v->x += d.x, v->y += d.y, v->z += d.z, v->w += d.w;
    }
  }
  // Such movers still get the push-out above, but no sweep, and their blockedTime stays as it was.
  if (MoverIgnoresStageCollision(*c)) return;

  const bool boxPass = (world.flags & kStageMoveWorldBoxPass) != 0;
  auto onTop = [&](const CStageSweep& s) {
    if (!(s.m_flags & kSweepOnTop)) return;
    // Keeps the height above ground, so y0 must be worked out before y1 changes. With y0 120, y1
    // 100 and a top of 180, y1 becomes 130 and y0 150.
    y0 = y0 - y1 + (s.m_topHeight - kMoveLift);
    y1 = s.m_topHeight - kMoveLift;
  };
  // The position moves to `to` in x and z (the ground position with it); the
  // heights are the ones worked out.
  auto moveTo = [&](const V4& to) {
    // The deltas have to be taken before the position is overwritten, as the ground position moves
    // by them.
    const f32 dx = to.x - c->position.x, dy = to.y - c->position.y, dz = to.z - c->position.z;
    c->position.x = to.x, c->position.y = to.y, c->position.z = to.z;
    c->groundPosition.x += dx, c->groundPosition.y += dy, c->groundPosition.z += dz;
    c->position.y = y0;
    c->groundPosition.y = y1;
  };

  MoveSweep b(p, n, r, c, boxPass);
  onTop(b.sweep);
  // Adds up over successive blocked moves; the first sweep that is not blocked resets it.
  c->blockedTime = b.blocked() ? c->blockedTime + world.stepTime : 0.0f;
  if (b.stopped()) {
    moveTo(b.sweep.m_start);
    ApplySweepContact(c, b.sweep);
    return;
  }
  if (!b.blocked()) {
    c->position.y = y0;
    c->groundPosition.y = y1;
    return;
  }

  // Slide along the contact's plane.
  const V4 contact = b.sweep.m_resolved, normal = b.sweep.m_normal, target = b.sweep.m_target;
  // Moves the target out along the normal to 5% past the contact plane. With normal (1, 0, 0),
  // contact x 100 and target x 80, t is 21 and the slide ends at x 101.
  const f32 t = kMoveSlideFactor * (Dot3(normal, contact) - Dot3(normal, target)) / Dot3(normal, normal);
  V4 slide{target.x + normal.x * t, target.y + normal.y * t, target.z + normal.z * t, 1.0f};
  // A zero normal divides zero by zero above, so the slide falls back to the sweep's start.
  if (std::isnan(slide.x) || std::isnan(slide.y) || std::isnan(slide.z))
    slide = {b.sweep.m_start.x, b.sweep.m_start.y, b.sweep.m_start.z, 1.0f};
  c->lastWallNormal = normal;
  MoveSweep cs({contact.x, contact.y, contact.z, 1.0f}, slide, r, c, boxPass);
  onTop(cs.sweep);

  if (boxPass && !cs.stopped()) {
    // The slide was swept from the contact only; this tests the straight way from the previous
    // position, and a block there puts the character back.
    MoveSweep d(p, slide, r, c, true);
    if (d.blocked()) {
      moveTo(b.sweep.m_start);
      ApplySweepContact(c, b.sweep);
      return;
    }
  }
  if (!cs.stopped() && cs.blocked()) {
    moveTo(cs.sweep.m_resolved);
    c->moveFlags |= kStageMoveSlid;
    ApplySweepContact(c, cs.sweep);
    return;
  }
  moveTo(cs.stopped() ? cs.sweep.m_start : slide);
  ApplySweepContact(c, b.sweep);
}

}  // namespace

void InitMoveResultFromWorld(SMoveResult* result, const SStageMoveWorld* world) {
  assert(result && world);
  InitMoveResult(result, world->characterMoveBlock);
}

f32 StageMoveRadius(f32 sweepRadius) { return std::min(sweepRadius + kMoveLift, kMoveMaxRadius); }

bool MoverIgnoresStageCollision(const SStageMover& m) {
  return (m.flagsA & kFlagAIgnore) || (m.kindFlags & kMoverKindNoGroundStep) || (m.flagsC & kMoverStateCNoGroundStep);
}

void ApplySweepContact(SStageMover* mover, const CStageSweep& sweep) {
  assert(mover);
  const u32 f = sweep.m_flags;
  // A step of a walls object is no wall contact unless the cell is flagged as well.
  if ((f & kSweepBlocked) && (((f & kSweepWallsObject) && !(f & kSweepStep)) || (f & kSweepFlaggedCell))) {
    mover->contactNormal = sweep.m_normal;
    mover->contactValue = 0.0f;
    SetContactState(mover, kStageContactWall);
  }
  if (sweep.m_blockedBlock)
    SetContactState(mover, kStageContactBlockedBlock);
  else if (sweep.m_forbiddenBlock)
    SetContactState(mover, kStageContactForbiddenBlock);
}

void MoveCharacterAgainstStage(SStageMoveWorld* world, SStageMover* mover) {
  assert(world && mover);
  mover->contactState = mover->previousContactState = kStageContactNone;
  mover->contactValue = 0.0f;
  mover->contactNormal = {};
  if (world->stageCollisionEnable) MoveAgainstStage(*world, mover, StageMoveRadius(mover->sweepRadius));
  SMoveResult result;
  InitMoveResultFromWorld(&result, world);
  SlideDownSlope(&result, mover);
}

void MoveCharacterAgainstStageThunk(SStageMoveWorld* world, SStageMover* mover) {
  MoveCharacterAgainstStage(world, mover);
}

void SlideDownSlope(SMoveResult* result, SStageMover* mover) {
  (void)result;  // handed on, not read
  SlideDownSlopeOver(mover, &TerrainOfStage, GetStageSweepGrids().stage);
}

void SlideDownSlopeOver(SStageMover* c, StageTerrainHeightFn terrain, const void* context) {
  assert(c && terrain);
  // The class is read as signed, so a byte of 128 or more counts as negative and fails.
  if (static_cast<i8>(c->unitClass) < 3 || !(c->flagsA & (kMoverStateADefeated | kFlagADown))) return;
  const f32 px = c->previousPosition[0], pz = c->previousPosition[1];
  if (!IsPointInBlockedHalfCell(c->groundPosition) || !IsPointInBlockedHalfCell({px, 0.0f, pz, 1.0f})) return;
  const f32 h0 = terrain(context, px, pz);
  if (!(c->groundPosition.y - h0 <= kSlideHeightSlack)) return;
  auto drop = [&](f32 dx, f32 dz) { return std::max(h0 - terrain(context, px + dx, pz + dz), 0.0f); };
  const f32 s = kSlideStep;
  // Averages the drops of the three samples on each side and subtracts. A plane falling 100 per
  // 250 toward +x gives gx 100 and gz 0, as climbs count as 0.
  f32 gx = (drop(s, -s) + drop(s, 0) + drop(s, s) - drop(-s, 0) - drop(-s, -s) - drop(-s, s)) / 3.0f;
  f32 gz = (drop(-s, s) + drop(0, s) + drop(s, s) - drop(0, -s) - drop(-s, -s) - drop(s, -s)) / 3.0f;
  const f32 length = std::sqrt(gx * gx + gz * gz);
  // Shortens the slide but keeps its direction: (300, 400) has length 500 and becomes (120, 160).
  if (length > kSlideMax) {
    gx *= kSlideMax / length;
    gz *= kSlideMax / length;
  }
  const f32 h = terrain(context, c->groundPosition.x + gx, c->groundPosition.z + gz);
  if (!(c->groundPosition.y > h)) return;
  c->position.x += gx;
  c->position.z += gz;
  c->groundPosition.x += gx;
  c->groundPosition.z += gz;
  c->groundPosition.y = h;
}
