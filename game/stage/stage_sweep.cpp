/*
 * Finds where a straight move first meets a wall of the stage's cell grid. An init call resets the
 * record, GatherCells lists the cells that the widened path touches, and TestCellWalls runs edge
 * and corner tests on them. A test that meets a wall passes its fraction of the move to RecordHit,
 * which sets m_fraction, m_resolved and m_normal. Since m_fraction carries over between tests, a
 * farther wall cannot replace a nearer one. The grids come from one shared global, which a
 * separate point query for blocked cells also reads.
 */
#include "game/stage/stage_sweep.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

SStageSweepGrids g_stageSweepGrids;

constexpr f32 kSweepDiagonal = 0.70710677f;
// Size and scale must stay reciprocal (500 * 0.002 = 1): the scale picks a cell, the size turns
// its index back into world units.
constexpr f32 kSweepCellSize = 500.0f;
constexpr f32 kSweepCellScale = 0.002f;

// trunc(v) clamped to 0 .. limit - 1 (limit > 0); NaN reads as 0.
u32 SweepCellCoord(f32 v, u32 limit) {
  const f32 t = std::trunc(v);
  if (!(t > 0.0f)) return 0;
  // The range check comes before the cast, because converting a float too large for u32 is
  // undefined. With limit 4, 7.9 gives 3 and -2.5 gives 0.
  if (t >= static_cast<f32>(limit - 1)) return limit - 1;
  return static_cast<u32>(t);
}

}  // namespace

// Copies raw pointers into the global without a lock, so it must not run beside a sweep, and what
// they point to must outlive their use here.
void SetStageSweepGrids(const SStageSweepGrids& grids) { g_stageSweepGrids = grids; }
const SStageSweepGrids& GetStageSweepGrids() { return g_stageSweepGrids; }

// Indexed by wall bit: even bits are axis-aligned faces, odd bits diagonals. RecordHit relies on
// unit length to turn its 0.1 gap into a fraction.
const orgl::S_FLOAT_VECTOR4 CStageSweep::kWallNormals[8] = {
    {1.0f, 0.0f, 0.0f, 0.0f},  {kSweepDiagonal, 0.0f, -kSweepDiagonal, 0.0f},
    {0.0f, 0.0f, -1.0f, 0.0f}, {-kSweepDiagonal, 0.0f, -kSweepDiagonal, 0.0f},
    {-1.0f, 0.0f, 0.0f, 0.0f}, {-kSweepDiagonal, 0.0f, kSweepDiagonal, 0.0f},
    {0.0f, 0.0f, 1.0f, 0.0f},  {kSweepDiagonal, 0.0f, kSweepDiagonal, 0.0f},
};
// Same order as kCornerMasks and kCornerTests; the three tables must change together.
const orgl::S_FLOAT_VECTOR4 CStageSweep::kCornerNormals[4] = {
    {kSweepDiagonal, 0.0f, -kSweepDiagonal, 0.0f},
    {-kSweepDiagonal, 0.0f, -kSweepDiagonal, 0.0f},
    {-kSweepDiagonal, 0.0f, kSweepDiagonal, 0.0f},
    {kSweepDiagonal, 0.0f, kSweepDiagonal, 0.0f},
};
const CStageSweep::EdgeTest CStageSweep::kEdgeTests[8] = {
    &CStageSweep::TestEdge0, &CStageSweep::TestEdge1, &CStageSweep::TestEdge2, &CStageSweep::TestEdge3,
    &CStageSweep::TestEdge4, &CStageSweep::TestEdge5, &CStageSweep::TestEdge6, &CStageSweep::TestEdge7,
};
const CStageSweep::EdgeTest CStageSweep::kCornerTests[4] = {&CStageSweep::TestCorner05, &CStageSweep::TestCorner14,
                                                            &CStageSweep::TestCorner50, &CStageSweep::TestCorner41};

// Clears the whole record first, so gathered cells, flags and options of an earlier sweep are
// lost. With no hit the result stays at the target with fraction 1.
void CStageSweep::Reset(orgl::S_FLOAT_VECTOR4* start, orgl::S_FLOAT_VECTOR4* target, f32 radius, f32 height) {
  assert(start && target);
  *this = CStageSweep{};
  m_start = *start;
  m_target = *target;
  m_callerStart = start;
  m_callerTarget = target;
  m_radius = radius;
  m_heightBand = height;
  m_side = 255;
  m_resolved = *target;
  UpdateDelta();
}

void CStageSweep::InitForShape(orgl::S_FLOAT_VECTOR4* start, orgl::S_FLOAT_VECTOR4* target, f32 radius, f32 height,
                               const S_ATTACK_SHAPE* shape) {
  Reset(start, target, radius, height);
  // Must follow Reset, which would wipe it.
  m_shape = shape;
}

void CStageSweep::InitForCharacter(orgl::S_FLOAT_VECTOR4* start, orgl::S_FLOAT_VECTOR4* target, f32 radius, f32 height,
                                   SStageMover* mover) {
  Reset(start, target, radius, height);
  m_mover = mover;
}

void CStageSweep::Init(orgl::S_FLOAT_VECTOR4* start, orgl::S_FLOAT_VECTOR4* target, f32 radius, CStageObject* ignore) {
  Reset(start, target, radius, radius);
  m_ignore = ignore;
}

// Has to run again after m_start or m_target changes, since the wall tests read m_delta. Height is
// left out of the length, so a purely vertical move counts as short.
void CStageSweep::UpdateDelta() {
  m_delta = {m_target.x - m_start.x, m_target.y - m_start.y, m_target.z - m_start.z, m_target.w - m_start.w};
  m_lengthSquared = m_delta.x * m_delta.x + m_delta.z * m_delta.z;
  if (m_lengthSquared < kSweepMinMoveSquared)
    m_options |= kSweepOptionShortMove;
  else
    m_options &= ~kSweepOptionShortMove;
}

// ---- Cells.

bool CStageSweep::CharacterIgnoresCellWalls(u8 cellKind, const SStageMover* mover) {
  if (!mover || (cellKind != 2 && cellKind != 3)) return false;
  // All conditions must hold together; one that fails keeps the walls solid for this mover.
  return (mover->kindFlags & kMoverKindPlayer) == 0 && (mover->statsFlags & (kMoverStatsFigure | kMoverStatsHeld)) == 0 &&
         (mover->flagsA & kMoverStateAMoveWhileHeld) == 0 && (mover->flagsA & kMoverStateADefeated) != 0 &&
         (mover->flagsC & kMoverStateCAirborne) != 0 &&
         (mover->actionCode == 7 || mover->actionCode == 8) && mover->mount < 2 && mover->unitClass == 4;
}

void CStageSweep::GatherCells() {
  m_cellCount = 0;
  const CStageCollisionMap* walls = g_stageSweepGrids.walls;
  if (!walls || walls->GetWidth() == 0 || walls->GetHeight() == 0) return;
  const u32 width = walls->GetWidth(), height = walls->GetHeight();
  // Start 480, target 510 and radius 20 span 457 to 533, so columns 0 and 1 are gathered. Paths
  // outside the grid clamp to its border cells.
  const f32 widen = m_radius + 3.0f;
  const u32 x0 = SweepCellCoord((std::min(m_start.x, m_target.x) - widen) * kSweepCellScale, width);
  const u32 x1 = SweepCellCoord((std::max(m_start.x, m_target.x) + widen) * kSweepCellScale, width);
  const u32 z0 = SweepCellCoord((std::min(m_start.z, m_target.z) - widen) * kSweepCellScale, height);
  const u32 z1 = SweepCellCoord((std::max(m_start.z, m_target.z) + widen) * kSweepCellScale, height);
  m_firstCellX = static_cast<u8>(x0);
  m_firstCellZ = static_cast<u8>(z0);
  m_lastCellX = static_cast<u8>(x1);
  m_lastCellZ = static_cast<u8>(z1);
  for (u32 z = z0; z <= z1 && m_cellCount < kSweepMaxCells; ++z) {
    for (u32 x = x0; x <= x1; ++x) {
      const u8* cell = walls->GetCell(x, z);
      if (!cell) return;
      if ((cell[4] | cell[5] | cell[6] | cell[7]) == 0) continue;
      if (m_cellCount >= kSweepMaxCells) break;
      SStageSweepCell& e = m_cells[m_cellCount++];
      e = {{cell[4], cell[5], cell[6], cell[7]}, static_cast<u8>(x), static_cast<u8>(z), cell[1]};
      // The cell stays listed, but zeroed wall bytes select no edge or corner test. Byte 3 is
      // kept.
      if (m_mover && CharacterIgnoresCellWalls(cell[3], m_mover)) e.walls[0] = e.walls[1] = e.walls[2] = 0;
    }
  }
}

// Tests one wall byte of the gathered cells, so GatherCells must have run. The radius is widened
// only for this pass and restored at the end.
u32 CStageSweep::TestCellWalls(u32 wallByte) {
  if (wallByte > 3) return 0;
  const f32 keptRadius = m_radius;
  m_radius = keptRadius + 3.1f;
  // The cell's 500 units plus 0.1 at each end, so a path cannot slip through the seam between
  // neighbouring cells.
  m_lengthX = m_lengthZ = 500.2f;
  u32 result = 0;
  StageCollisionBox inner, outer;
  m_inner = &inner;
  m_outer = &outer;
  for (u32 i = 0; i < m_cellCount; ++i) {
    const SStageSweepCell& e = m_cells[i];
    const f32 x = kSweepCellSize * e.x, z = kSweepCellSize * e.z;
    inner = {{x, 0.0f, z, 0.0f}, {x + kSweepCellSize, 0.0f, z + kSweepCellSize, 0.0f}};
    outer = {{x - m_radius, 0.0f, z - m_radius, 0.0f},
             {x + kSweepCellSize + m_radius, 0.0f, z + kSweepCellSize + m_radius, 0.0f}};
    const u8 bits = e.walls[wallByte];
    u32 hit = 0;
    for (u32 b = 0; b < 8; ++b)
      if (bits & (1u << b)) hit |= (this->*kEdgeTests[b])();
    // Where two adjoining faces are both present, a diagonal closes the gap between their
    // radius-widened ends.
    for (u32 c = 0; c < 4; ++c)
      if ((bits & kCornerMasks[c]) == kCornerMasks[c]) hit |= (this->*kCornerTests[c])();
    if (hit && (e.flags & kSweepCellFlagged)) m_flags |= kSweepFlaggedCell;
    result |= hit;
  }
  // The boxes are locals of this call, so the pointers must not outlive it.
  m_inner = m_outer = nullptr;
  m_radius = keptRadius;
  return result;
}

// Stops the move 0.1 in front of the wall, measured along its normal. Callers check beforehand
// that t is not beyond the nearest hit so far.
void CStageSweep::RecordHit(f32 t, const orgl::S_FLOAT_VECTOR4& normal) {
  m_flags |= kSweepHit;
  m_normal = normal;
  if (!(m_lengthSquared > kSweepMinMoveSquared)) m_lengthSquared = 1.0f;
  const f32 dn = m_delta.x * normal.x + m_delta.y * normal.y + m_delta.z * normal.z;
  if (dn < -kSweepEpsilon) {
    // dn is negative, so this backs off. From x 600 to 500 against a face at 550, t is 0.5 and dn
    // is -100, giving 0.499 and a stop at 550.1.
    const f32 stop = t + 0.1f / dn;
    if (stop > 0.0f) {
      m_fraction = std::min(stop, 1.0f);
      m_resolved = {m_start.x + m_delta.x * m_fraction, m_start.y + m_delta.y * m_fraction,
                    m_start.z + m_delta.z * m_fraction, m_start.w};
      // Keeps rounding from carrying the result outside the span of the move.
      m_resolved.x = std::clamp(m_resolved.x, std::min(m_start.x, m_target.x), std::max(m_start.x, m_target.x));
      m_resolved.z = std::clamp(m_resolved.z, std::min(m_start.z, m_target.z), std::max(m_start.z, m_target.z));
      return;
    }
  }
  // Reached when the move does not head into the wall or already starts within the 0.1 gap: the
  // mover stays at its start.
  m_fraction = 0.0f;
  m_resolved = m_start;
}

// ---- Edge and corner tests.

// Side walls: bit 0 (+x face at outer max x), 2 (-z face at outer min z),
// 4 (-x face at outer min x), 6 (+z face at outer max z).
u32 CStageSweep::SideTest(u32 bit) {
  // The box pointers exist only while a caller has set them up, so the edge tests cannot run on
  // their own.
  assert(m_inner && m_outer);
  const f32 sx = m_start.x, sz = m_start.z, dx = m_delta.x, dz = m_delta.z, r = m_radius;
  f32 gap, d, along, length;
  bool behind;
  switch (bit) {
    case 0:
      if (!(dx < 0.0f)) return 0;
      // Signed distance from the start to the widened face, negative while the start is still
      // outside it. The 0.1 slack below also catches moves that end just short of the face.
      gap = m_outer->max[0] - sx;
      if (gap < dx - 0.1f) return 0;
      d = dx;
      // More than a radius past the widened face means the start is already beyond the real wall.
      behind = gap > r;
      break;
    case 2:
      if (!(dz > 0.0f)) return 0;
      gap = m_outer->min[2] - sz;
      if (gap > dz + 0.1f) return 0;
      d = dz;
      behind = gap < -r;
      break;
    case 4:
      if (!(dx > 0.0f)) return 0;
      gap = m_outer->min[0] - sx;
      if (gap > dx + 0.1f) return 0;
      d = dx;
      behind = gap < -r;
      break;
    default:
      if (!(dz < 0.0f)) return 0;
      gap = m_outer->max[2] - sz;
      if (gap < dz - 0.1f) return 0;
      d = dz;
      behind = gap > r;
      break;
  }
  // A start between the widened and the real face gives a negative quotient; clamping to 0 blocks
  // the move at once.
  const f32 t = std::max(gap / d, 0.0f);
  if (bit == 0 || bit == 4) {
    along = sz + t * dz - (m_inner->min[2] - 0.1f);
    length = m_lengthZ;
  } else {
    along = sx + t * dx - (m_inner->min[0] - 0.1f);
    length = m_lengthX;
  }
  if (!(along >= 0.0f && along <= length)) return 0;
  // Only flagged, not stopped, so a mover already past the wall is not held there.
  if (behind) {
    m_flags |= kSweepBehindFace;
    return 0;
  }
  // The slack allows t slightly above 1, which is accepted only while nothing has shortened the
  // move. At equal distance the later wall wins.
  if (t > m_fraction && m_fraction < 1.0f) return 0;
  RecordHit(t, kWallNormals[bit]);
  return 1;
}

// Shared diagonal test: approach is the closing speed towards the line and gap the distance left,
// both on the same unnormalised scale, so their quotient is the fraction. along and limit are both
// multiplied by approach, which avoids a division.
u32 CStageSweep::SlantTest(f32 approach, f32 gap, f32 along, f32 limit, const orgl::S_FLOAT_VECTOR4& normal) {
  if (!(approach > 0.0f)) return 0;
  const f32 t = gap / approach;
  if (!(t <= 1.0f) || !(along >= 0.0f) || along > limit) return 0;
  // Starts up to 0.2 past the line still count as hits; deeper ones only raise the flag.
  if (gap < -0.2f) {
    m_flags |= kSweepBehindFace;
    return 0;
  }
  if (t > m_fraction) return 0;
  RecordHit(t, normal);
  return 1;
}

u32 CStageSweep::TestEdge0() { return SideTest(0); }
u32 CStageSweep::TestEdge2() { return SideTest(2); }
u32 CStageSweep::TestEdge4() { return SideTest(4); }
u32 CStageSweep::TestEdge6() { return SideTest(6); }

// The line is the cell's diagonal moved out by the radius along one axis. The 0.1 offsets shift
// its origin along the line, not off it, so they only lengthen the end. Edges 3, 5 and 7 mirror
// this.
u32 CStageSweep::TestEdge1() {
  const f32 dx = m_delta.x, dz = m_delta.z, a = dz - dx;
  const f32 px = m_start.x - m_inner->min[0] + 0.1f, pz = m_start.z - m_outer->min[2] + 0.1f;
  return SlantTest(a, px - pz, dz * px - dx * pz, (m_lengthX + m_radius) * a, kWallNormals[1]);
}

u32 CStageSweep::TestEdge3() {
  const f32 dx = m_delta.x, dz = m_delta.z, a = dx + dz;
  const f32 px = m_start.x - m_outer->min[0] + 0.1f, pz = m_start.z - m_inner->max[2] - 0.1f;
  return SlantTest(a, -px - pz, dz * px - dx * pz, (m_lengthX + m_radius) * a, kWallNormals[3]);
}

u32 CStageSweep::TestEdge5() {
  const f32 dx = m_delta.x, dz = m_delta.z, a = dx - dz;
  const f32 px = m_start.x - m_inner->max[0] - 0.1f, pz = m_start.z - m_outer->max[2] - 0.1f;
  return SlantTest(a, pz - px, dz * px - dx * pz, (m_lengthX + m_radius) * a, kWallNormals[5]);
}

u32 CStageSweep::TestEdge7() {
  const f32 dx = m_delta.x, dz = m_delta.z, a = -dx - dz;
  const f32 px = m_start.x - m_outer->max[0] - 0.1f, pz = m_start.z - m_inner->min[2] + 0.1f;
  return SlantTest(a, pz + px, dz * px - dx * pz, (m_lengthX + m_radius) * a, kWallNormals[7]);
}

// The line joins the ends of the two widened faces, from inner max x on the -z side to outer max
// x, hence the limit of one radius. The other corners mirror it.
u32 CStageSweep::TestCorner05() {
  const f32 dx = m_delta.x, dz = m_delta.z, a = dz - dx;
  const f32 px = m_start.x - m_inner->max[0], pz = m_start.z - m_outer->min[2];
  return SlantTest(a, px - pz, dz * px - dx * pz, m_radius * a, kCornerNormals[0]);
}

u32 CStageSweep::TestCorner14() {
  const f32 dx = m_delta.x, dz = m_delta.z, a = dx + dz;
  const f32 px = m_start.x - m_outer->min[0], pz = m_start.z - m_inner->min[2];
  return SlantTest(a, -px - pz, dz * px - dx * pz, m_radius * a, kCornerNormals[1]);
}

u32 CStageSweep::TestCorner50() {
  const f32 dx = m_delta.x, dz = m_delta.z, a = dx - dz;
  const f32 px = m_start.x - m_inner->min[0], pz = m_start.z - m_outer->max[2];
  return SlantTest(a, pz - px, dz * px - dx * pz, m_radius * a, kCornerNormals[2]);
}

u32 CStageSweep::TestCorner41() {
  const f32 dx = m_delta.x, dz = m_delta.z, a = -dx - dz;
  const f32 px = m_start.x - m_outer->max[0], pz = m_start.z - m_inner->max[2];
  return SlantTest(a, pz + px, dz * px - dx * pz, m_radius * a, kCornerNormals[3]);
}

// ---- Half cells.

bool IsPointInBlockedHalfCell(const orgl::S_FLOAT_VECTOR4& point) {
  const CStageCollisionMap* walls = g_stageSweepGrids.walls;
  if (!walls) return false;
  const f32 fx = std::floor(point.x * kSweepCellScale), fz = std::floor(point.z * kSweepCellScale);
  // Cells beyond the grid (or beyond any index) read as the first cell.
  const bool inside =
      fx >= 0.0f && fz >= 0.0f && fx < static_cast<f32>(walls->GetWidth()) && fz < static_cast<f32>(walls->GetHeight());
  const u8* cell = inside ? walls->GetCell(static_cast<u32>(fx), static_cast<u32>(fz)) : walls->GetCell(0xFFFFFFFFu, 0);
  if (!cell || cell[3] != 2) return false;
  // Position within the cell, 0 to 1 on each axis. Point (600, 900) lies in cell (1, 1) at u 0.2,
  // v 0.8, so wall byte 0x02 blocks it.
  const f32 u = point.x / kSweepCellSize - fx, v = point.z / kSweepCellSize - fz;
  const u8 b = cell[4];
  // 0xAA selects the diagonal wall bits; without one, the whole cell is blocked.
  if ((b & 0xAA) == 0) return true;
  // Matches the full byte, so a diagonal combined with any other wall bit falls to the default and
  // blocks the whole cell. Each half lies on the side its wall normal points away from.
  switch (b) {
    case 0x02:
      return u <= v;
    case 0x08:
      return u + v >= 1.0f;
    case 0x20:
      return u >= v;
    case 0x80:
      return u + v <= 1.0f;
    default:
      return true;
  }
}
