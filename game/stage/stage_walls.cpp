/*
 * Keeps a stage's wall lines and its rectangular regions and answers ground queries on x and z,
 * ignoring height. Setting the lines also fills a bit map with one bit per 5000-unit cell, and the
 * wall query looks there first to avoid testing the lines. Points and lines must therefore be
 * turned into cells by the same truncation. Both Set methods replace the old content, drop
 * unusable entries and return how many were kept.
 */
#include "game/stage/stage_walls.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/maths.h"
#include "platform/saturate.h"

namespace {

constexpr f32 kWallCrossEpsilon = 1.1920929e-5f;
// Must stay the inverse of kStageWallCellScale: cells are found with the scale, and their spans
// are rebuilt from this size.
constexpr f32 kWallCellSize = 5000.0f;
constexpr i32 kWallLastCell = static_cast<i32>(kStageWallCellsPerSide) - 1;

bool IsWallNumber(f32 v) { return std::isfinite(v); }

i32 WallSign(f32 v) {
  // Values this close to zero count as on the line, which lets touching segments pass as crossing.
  if (std::fabs(v) <= kWallCrossEpsilon) return 0;
  return v > 0.0f ? 1 : -1;
}

// (q - p) x (r - p) on the ground.
f32 WallCross(f32 px, f32 pz, f32 qx, f32 qz, f32 rx, f32 rz) { return (qx - px) * (rz - pz) - (qz - pz) * (rx - px); }

// The route cell of a coordinate, truncated toward zero as the route grid's
// own cells are; -1 off the set or for a value that is not a number.
i32 WallCellOf(f32 v) {
  if (!IsWallNumber(v)) return -1;
  const i32 c = SaturateToInt<i32>(v * kStageWallCellScale, -1);
  return c >= 0 && c <= kWallLastCell ? c : -1;
}

// The span of world coordinates whose truncated cell is c: cell 0 also
// takes the values just below zero.
void WallCellSpan(i32 c, f32* lo, f32* hi) {
  *lo = c == 0 ? -kWallCellSize : kWallCellSize * static_cast<f32>(c);
  *hi = kWallCellSize * static_cast<f32>(c + 1);
}

// Liang-Barsky: whether the segment meets the closed box.
bool WallLineMeetsBox(const SStageWallLine& l, f32 x0, f32 z0, f32 x1, f32 z1) {
  // t0 to t1 is the stretch of the segment still inside the box after the axes handled so far.
  f32 t0 = 0.0f, t1 = 1.0f;
  const f32 d[2] = {l.bx - l.ax, l.bz - l.az};
  const f32 p[2] = {l.ax, l.az};
  const f32 lo[2] = {x0, z0};
  const f32 hi[2] = {x1, z1};
  for (u32 axis = 0; axis < 2; ++axis) {
    // Parallel to this axis's sides: dividing would fail, and the position alone decides.
    if (d[axis] == 0.0f) {
      if (p[axis] < lo[axis] || p[axis] > hi[axis]) return false;
      continue;
    }
    f32 ta = (lo[axis] - p[axis]) / d[axis];
    f32 tb = (hi[axis] - p[axis]) / d[axis];
    // A segment running towards smaller coordinates meets the high side first.
    if (ta > tb) std::swap(ta, tb);
    // Running x from 2000 to 12000 against 5000 to 10000 leaves t from 0.3 to 0.8.
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

bool DoGroundSegmentsCross(f32 ax, f32 az, f32 bx, f32 bz, f32 cx, f32 cz, f32 dx, f32 dz) {
  // Separate bounds mean no crossing. This cannot be left out: for two segments on one straight
  // line the cross products below are all zero and would report a crossing however far apart they
  // lie.
  if (std::max(ax, bx) < std::min(cx, dx) || std::max(cx, dx) < std::min(ax, bx)) return false;
  if (std::max(az, bz) < std::min(cz, dz) || std::max(cz, dz) < std::min(az, bz)) return false;
  // A product of 1 puts both ends of c-d on the same side of a-b. With -1 they lie on opposite
  // sides, and with 0 an end is on the line, which counts as meeting it.
  if (WallSign(WallCross(ax, az, bx, bz, cx, cz)) * WallSign(WallCross(ax, az, bx, bz, dx, dz)) >= 1) return false;
  return WallSign(WallCross(cx, cz, dx, dz, ax, az)) * WallSign(WallCross(cx, cz, dx, dz, bx, bz)) < 1;
}

// ---- wall lines

u32 CStageWallLines::Set(const SStageWallLine* lines, u32 count) {
  // Clears the bits as well as the count, or cells of the previous lines would stay marked.
  Clear();
  assert(lines || count == 0);
  for (u32 i = 0; i < count && m_count < kStageWallLineCapacity; ++i) {
    const SStageWallLine& l = lines[i];
    // A skipped line takes up no room, so the stored indexes can differ from the caller's.
    if (!IsWallNumber(l.ax) || !IsWallNumber(l.az) || !IsWallNumber(l.bx) || !IsWallNumber(l.bz)) continue;
    m_lines[m_count++] = l;
    MarkCells(l);
  }
  return m_count;
}

void CStageWallLines::Clear() {
  m_count = 0;
  std::fill(std::begin(m_cells), std::end(m_cells), u8{0});
}

void CStageWallLines::GetLine(u32 index, f32 a[2], f32 b[2]) const {
  // An index past the end yields zeros for both points.
  const SStageWallLine l = index < m_count ? m_lines[index] : SStageWallLine{};
  a[0] = l.ax;
  a[1] = l.az;
  b[0] = l.bx;
  b[1] = l.bz;
}

bool CStageWallLines::IsWallCell(i32 x, i32 z) const {
  if (x < 0 || z < 0 || x > kWallLastCell || z > kWallLastCell) return false;
  const u32 index = static_cast<u32>(x) + kStageWallCellsPerSide * static_cast<u32>(z);
  // Eight cells share a byte: index 13 is bit 5 of byte 1.
  return (m_cells[index >> 3] >> (index & 7) & 1) != 0;
}

void CStageWallLines::MarkCells(const SStageWallLine& l) {
  // Cells of the line's bounding box, then the ones the line really meets.
  const auto range = [](f32 a, f32 b, i32* first, i32* last) {
    const f32 lo = std::min(a, b) * kStageWallCellScale, hi = std::max(a, b) * kStageWallCellScale;
    // Truncated as the points' cells are: cell 0 also covers the values just below zero.
    *first = std::max(SaturateToInt<i32>(lo), 0);
    *last = std::min(SaturateToInt<i32>(hi), kWallLastCell);
  };
  i32 x0, x1, z0, z1;
  // A line wholly off the grid gives a first cell above the last one, and the loops below do not
  // run.
  range(l.ax, l.bx, &x0, &x1);
  range(l.az, l.bz, &z0, &z1);
  for (i32 z = z0; z <= z1; ++z) {
    for (i32 x = x0; x <= x1; ++x) {
      f32 lx, hx, lz, hz;
      WallCellSpan(x, &lx, &hx);
      WallCellSpan(z, &lz, &hz);
      // A diagonal line's bounding box takes in cells that the line itself never enters.
      if (!WallLineMeetsBox(l, lx, lz, hx, hz)) continue;
      const u32 index = static_cast<u32>(x) + kStageWallCellsPerSide * static_cast<u32>(z);
      m_cells[index >> 3] = static_cast<u8>(m_cells[index >> 3] | 1u << (index & 7));
    }
  }
}

bool CStageWallLines::IsWallBetween(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) const {
  // The lines are tested only when at least one end is in a marked cell, so the answer is about
  // walls near an end. An end off the grid has cell -1, which IsWallCell refuses.
  if (!IsWallCell(WallCellOf(a.x), WallCellOf(a.z)) && !IsWallCell(WallCellOf(b.x), WallCellOf(b.z))) return false;
  for (u32 i = 0; i < m_count; ++i) {
    const SStageWallLine& l = m_lines[i];
    if (DoGroundSegmentsCross(a.x, a.z, b.x, b.z, l.ax, l.az, l.bx, l.bz)) return true;
  }
  return false;
}

// ---- regions

u32 CStageRegionList::Set(const SStageRegion* regions, u32 count) {
  m_count = 0;
  assert(regions || count == 0);
  for (u32 i = 0; i < count && m_count < kStageRegionCapacity; ++i) {
    const SStageRegion& r = regions[i];
    if (!IsWallNumber(r.minX) || !IsWallNumber(r.minZ) || !IsWallNumber(r.maxX) || !IsWallNumber(r.maxZ)) continue;
    // A region of zero width or depth is kept; one with swapped bounds is dropped.
    if (r.minX > r.maxX || r.minZ > r.maxZ) continue;
    m_regions[m_count++] = r;
  }
  return m_count;
}

bool CStageRegionList::Contains(f32 x, f32 z, bool skipNegativeIds) const {
  for (u32 i = 0; i < m_count; ++i) {
    const SStageRegion& r = m_regions[i];
    // A skipped region does not end the search, so a later one with an id of 0 or more can still
    // contain the point.
    if (skipNegativeIds && r.id < 0) continue;
    // All four borders belong to the region. A NaN coordinate fails the comparisons and is in
    // none.
    if (x >= r.minX && x <= r.maxX && z >= r.minZ && z <= r.maxZ) return true;
  }
  return false;
}
