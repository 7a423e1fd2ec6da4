// The contact solve: walls and objects first, then the 5000-unit blocks of
// the stage map (areas, closed gates, blocks a side may not enter), then a
// retry that confirms a push-out. Also the attack-shape solve with its
// half-cell push-out, the push-out query and the box-collision pass.
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "game/stage/route_grid.h"
#include "game/stage/stage.h"
#include "game/stage/stage_box_collision.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_sweep.h"
#include "platform/saturate.h"

namespace {

using V4 = orgl::S_FLOAT_VECTOR4;

// Edge length of a block. It holds 5 x 5 of the 1000-unit sub-cells in which areas give their
// home.
constexpr f32 kSolveBlockSize = 5000.0f;
// How far inside the border a mover lands when it is put back into its area's block.
constexpr f32 kSolveAreaInset = 250.0f;
constexpr f32 kSolveDiagonal = 0.70710677f;
constexpr u32 kSolveBlockCellFlag = 0x08;  // block cell flag for kind-17 characters
constexpr f32 kSolveBoxHeightBand = 200.0f;
constexpr f32 kSolveBoxPushOut = 10.0f;

// Probe offsets: -x, +x, -z, +z.
constexpr f32 kSolveProbe[4][2] = {{-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {0.0f, 1.0f}};

// A block found on the route grid, or none when the cell is null. SameBlock compares coordinates
// alone, so two empty results count as equal; test for none first.
struct SolveBlock {
  const RouteCell* cell = nullptr;
  i32 x = 0, z = 0;
  explicit operator bool() const { return cell != nullptr; }
  bool SameBlock(const SolveBlock& o) const { return x == o.x && z == o.z; }
};

const CStageMap* SolveMap() { return GetStageSweepGrids().map; }

const CRouteGrid* SolveGrid() {
  const CStageMap* map = SolveMap();
  return map ? map->GetRouteGrid() : nullptr;
}

// The block cell of (x, z); none outside the grid, where no cell is, or for
// a non-finite point.
SolveBlock SolveBlockAt(const CRouteGrid* grid, f32 x, f32 z) {
  SolveBlock b;
  if (!grid || !std::isfinite(x) || !std::isfinite(z)) return b;
  const RouteCell* cell = grid->GetCellAtPosition(x, z);
  if (!cell || cell == grid->EmptyCell()) return b;
  b.cell = cell;
  b.x = cell->X();
  b.z = cell->Y();
  return b;
}

// The cell's area. An area whose home cell has no block cell (or lies
// outside the grid) counts as none, so nobody is pushed toward it.
const RouteArea* SolveAreaOf(const CRouteGrid* grid, const SolveBlock& b) {
  // Area number 255 marks a block without an area.
  if (!grid || !b || b.cell->area == 255) return nullptr;
  const RouteArea* area = grid->GetArea(b.cell->area);
  if (!area) return nullptr;
  // Sub-cells are 1000 units and blocks 5000, hence the division: a home at sub-cell 12 lies in
  // block 2.
  const RouteCell* home = grid->GetCell(area->subX / 5, area->subY / 5);
  return home && home != grid->EmptyCell() ? area : nullptr;
}

// Sub-cell 12 gives 12500, the middle of 12000 to 13000.
V4 SolveHomeCentre(const RouteArea& area, f32 y) {
  return {area.subX * 1000.0f + 500.0f, y, area.subY * 1000.0f + 500.0f, 1.0f};
}

// The 1000-unit column or row of a coordinate, as the block data keeps it.
i32 SolveSubCell(f32 v) { return static_cast<u8>(SaturateToInt<i32>(v * 0.001f)); }

// Movers that are held to their area: players, and movers in the mount-busy state. A null mover is
// not held.
bool SolveKeepsToArea(const SStageMover* m) {
  return m && ((m->kindFlags & kMoverKindPlayer) || (m->flagsA & kMoverStateAMountBusy));
}

// The lower edge of a block, so block 3 begins at 15000 and its upper edge is SolveBorder(4).
f32 SolveBorder(i32 block) { return static_cast<f32>(block) * kSolveBlockSize; }

// Every closed gate of the map: (block x, block z, direction 0 or 1).
template <typename Visit>
void ForEachClosedGate(Visit visit) {
  const CStageMap* map = SolveMap();
  if (!map) return;
  for (u32 i = 0; i < kStageMapGates; ++i) {
    const StageGate* g = map->GetGate(i);
    if (!g || g->kind == kStageGateUnused || !(g->flags & kStageGateClosed)) continue;
    // Direction 0 is a gate between its cell and the next one in x, direction 1 between its cell
    // and the next one in z. Any kind other than 0 gives direction 1.
    visit(static_cast<i32>(g->cellX), static_cast<i32>(g->cellY), g->kind == 0 ? 0u : 1u);
  }
}

// A missing permission entry or a side above 1 forbids nothing.
bool SolveForbidden(const StageBlockPermission* p, u8 side) { return p && side < 2 && p->forbidden[side] != 0; }

// After the resolved position changed: no change stops the mover, else the
// change is the push-out normal.
void NoteResolvedChange(CStageSweep* s) {
  const f32 dx = s->m_resolved.x - s->m_start.x, dy = s->m_resolved.y - s->m_start.y,
            dz = s->m_resolved.z - s->m_start.z;
  // Returning here also keeps the division below away from a length of zero. A change of (3, 0, 4)
  // has length 5 and gives the normal (0.6, 0, 0.8).
  if (std::fabs(dx) < kSweepEpsilon && std::fabs(dy) < kSweepEpsilon && std::fabs(dz) < kSweepEpsilon) {
    s->m_flags |= kSweepStop;
    return;
  }
  const f32 length = std::sqrt(dx * dx + dy * dy + dz * dz);
  s->m_normal = {dx / length, dy / length, dz / length, 1.0f};
  s->m_flags |= kSweepPushedOut;
}

// Clears what an earlier solve left in the sweep; fraction 1 stands for a move that met nothing.
// The resolved position and the normal are not touched here.
void ResetSolveResult(CStageSweep* s) {
  s->m_flags = 0;
  s->m_topHeight = 0.0f;
  s->m_fraction = 1.0f;
  s->m_firstHit = nullptr;
  s->m_hitPart = 0;
}

bool SweepFree(const CStageSweep& s) { return (s.m_flags & (kSweepBlocked | kSweepStop)) == 0; }

}  // namespace

// Runs a full contact solve. Flags are cleared first because every later step adds to them, and
// noRetry becomes an option bit so that RetryAfterPushOut can see it.
void CStageSweep::Solve(u32 noRetry, u32 solveMode, u32 options) {
  ResetSolveResult(this);
  m_options = options | (noRetry ? kSweepOptionNoRetry : 0u);
  UpdateDelta();
  m_solveMode = solveMode;
  SolveContacts();
}

// Results build up in m_flags, m_resolved and m_start. Walls and objects come first, then the
// start's block is settled, then the four points one radius around the target are checked against
// the neighbouring blocks. The push-out retry is last, as it needs the final resolved position.
void CStageSweep::SolveContacts() {
  m_options |= kSweepOptionSolving;
  const CRouteGrid* grid = SolveGrid();
  const bool keepsToArea = SolveKeepsToArea(m_mover);
  const f32 r = m_radius;
  const f32 mdx = m_target.x - m_start.x, mdz = m_target.z - m_start.z;

  // Written as a negated comparison so that a NaN distance also takes the standing branch.
  if (!(mdx * mdx + mdz * mdz >= kSweepMinMoveSquared)) {
    // A standing mover: walls and steps, then back into its area's block.
    GatherCells();
    (void)TestCellWalls(0);
    (void)TestObjectsSteps();
    if (m_flags & kSweepPushedOut) RetryAfterPushOut();
    const SolveBlock a = SolveBlockAt(grid, m_start.x, m_start.z);
    const RouteArea* area = SolveAreaOf(grid, a);
    if (!area || !keepsToArea) return;
    const V4 home = SolveHomeCentre(*area, m_start.y);
    const SolveBlock f = SolveBlockAt(grid, home.x, home.z);
    // x is compared before z, so a mover that is off in both is corrected along x and set to the
    // home's z. With the home in block 3, a mover from block 2 lands at 15000 + 250 = 15250, one
    // from block 4 at 20000 - 250 = 19750.
    if (a.x != f.x) {
      m_start.z = home.z;
      m_start.x = a.x < f.x ? SolveBorder(f.x) + kSolveAreaInset : SolveBorder(a.x) - kSolveAreaInset;
    } else if (a.z != f.z) {
      m_start.z = a.z < f.z ? SolveBorder(f.z) + kSolveAreaInset : SolveBorder(a.z) - kSolveAreaInset;
      m_start.x = home.x;
    }
    // Set even when the mover already stands in the home block and was not moved.
    m_flags |= kSweepStop;
    return;
  }

  // Walls and objects.
  GatherCells();
  // Wall pass 2 runs after the objects and is remembered in its own flag. Without gathered cells
  // there are no walls to test, but objects still are.
  if (m_cellCount) {
    (void)TestCellWalls(0);
    (void)TestObjectsWalls();
    if (TestCellWalls(2)) m_flags |= kSweepSecondPass;
  } else {
    (void)TestObjectsWalls();
  }
  (void)TestObjectsSteps();

  // The block of the start, or the neighbouring block whose area lies next
  // to the start.
  const SolveBlock a = SolveBlockAt(grid, m_start.x, m_start.z);
  // c is the block the mover counts as coming from. It starts as the start's own block and may
  // become a neighbour's below; the gate and permission checks then compare against it.
  SolveBlock c = a;
  bool forbidden = false;
  if (a) {
    bool matched = false;
    for (u32 i = 0; i < 4 && !matched; ++i) {
      const f32 qx = m_start.x + kSolveProbe[i][0] * r, qz = m_start.z + kSolveProbe[i][1] * r;
      const SolveBlock q = SolveBlockAt(grid, qx, qz);
      const RouteArea* area = SolveAreaOf(grid, q);
      if (!area) continue;
      // Distance in sub-cells from the probe to the area's home. With the home at (12, 7), an x
      // probe at (11400, 7300) falls in sub-cell (11, 7), giving dc = -1 and dr = 0, a match. The
      // z probes need the same along z.
      const i32 dc = SolveSubCell(qx) - area->subX, dr = SolveSubCell(qz) - area->subY;
      if (i < 2 ? (std::abs(dc) == 1 && dr == 0) : (dc == 0 && std::abs(dr) == 1)) {
        c = q;
        matched = true;
      }
    }
    if (!matched) {
      const i32 sc = SolveSubCell(m_start.x), sr = SolveSubCell(m_start.z);
      for (const auto& o : kSolveProbe) {
        const RouteArea* area = SolveAreaOf(grid, SolveBlockAt(grid, m_target.x + o[0] * r, m_target.z + o[1] * r));
        // The start lies in the home sub-cell of an area that the target still touches. A mover
        // held to its area is then treated as facing a forbidden block.
        if (area && area->subX == sc && area->subY == sr && keepsToArea) {
          m_blockedBlock = 1;
          forbidden = true;
        }
      }
    } else if (keepsToArea) {
      const RouteArea* area = SolveAreaOf(grid, c);
      assert(area);
      const V4 home = SolveHomeCentre(*area, m_start.y);
      const SolveBlock f = SolveBlockAt(grid, home.x, home.z);
      const bool startHasArea = SolveAreaOf(grid, a) != nullptr;
      // A start whose block has an area is put 250 inside the home block, and its other coordinate
      // goes to the home centre. Otherwise it goes just over the border: with radius 60, moving up
      // into block 2 gives 10000 + 61 = 10061.
      const f32 m = startHasArea ? kSolveAreaInset : r + 1.0f;
      if (c.x == f.x) {
        if (c.z != f.z) {
          m_start.z = c.z < f.z ? SolveBorder(f.z) + m : SolveBorder(c.z) - m;
          if (startHasArea) m_start.x = home.x;
        }
      } else {
        m_start.x = c.x < f.x ? SolveBorder(f.x) + m : SolveBorder(c.x) - m;
        if (startHasArea) m_start.z = home.z;
      }
      // Also set when c already is the home block and the start stays where it is.
      m_flags |= kSweepStop;
    }
  }

  // The blocks around the target: gates, permissions, flagged cells.
  const f32 m = r + 1.0f;
  const CStageMap* map = SolveMap();
  const u32 kind = m_mover ? m_mover->kindFlags : 0u;
  const u64 flagsA = m_mover ? m_mover->flagsA : 0u;
  // The forbidden mark is not cleared between probes, so once set it also applies to the later
  // ones. Each probe may overwrite the resolved position of the one before.
  for (const auto& o : kSolveProbe) {
    const SolveBlock b = SolveBlockAt(grid, m_target.x + o[0] * r, m_target.z + o[1] * r);
    // Probes off the grid or in the mover's own block cross no border. A start without a block
    // skips them all.
    if (!c || !b || c.SameBlock(b)) continue;
    // a. A closed gate on the border between them.
    ForEachClosedGate([&](i32 gx, i32 gz, u32 direction) {
      // A gate is stored at the lower of the two blocks it separates, so both orders are tested:
      // gate (2, 5) with direction 0 stops a move from block 2 to 3 and one from 3 to 2.
      const bool atStart = gx == c.x && gz == c.z, atProbe = gx == b.x && gz == b.z;
      const bool alongX = (atStart && b.x == c.x + 1 && b.z == c.z) || (atProbe && c.x == b.x + 1 && c.z == b.z);
      const bool alongZ = (atStart && b.z == c.z + 1 && b.x == c.x) || (atProbe && c.z == b.z + 1 && c.x == b.x);
      // Only the coordinate across the gate goes back to the start; the other keeps the target's
      // value, so the mover slides along the gate.
      if (direction == 0 && alongX)
        m_resolved = {m_start.x, m_start.y, m_target.z, 1.0f};
      else if (direction == 1 && alongZ)
        m_resolved = {m_target.x, m_start.y, m_start.z, 1.0f};
      else
        return;
      NoteResolvedChange(this);
    });
    // b. A block the side may not enter, from one it may.
    if (!keepsToArea && (!(kind & kMoverKindSpecial) || (flagsA & kMoverStateATakesMountHits)) && map) {
      // Only entering counts: a mover already in a block forbidden to its side may go on to
      // another such block.
      if (SolveForbidden(map->FindBlockPermission(b.x, b.z), m_side) &&
          !SolveForbidden(map->FindBlockPermission(c.x, c.z), m_side))
        forbidden = true;
    }
    // c. A flagged block cell.
    if ((kind & kMoverKindSpecial) && (b.cell->flags & kSolveBlockCellFlag)) {
      forbidden = true;
      m_forbiddenBlock = 1;
    }
    // d. Keep the resolved position on its side of closed gates. Its block
    // is taken now: one taken before a gate or a forbidden block moved the
    // position would carry it back across that gate.
    const SolveBlock resolvedBlock = SolveBlockAt(grid, m_resolved.x, m_resolved.z);
    // Without flags nothing has been hit or moved, so there is no resolved position to correct.
    if (m_flags && resolvedBlock) {
      const SolveBlock r4[4] = {
          SolveBlockAt(grid, m_resolved.x - r, m_resolved.z), SolveBlockAt(grid, m_resolved.x + r, m_resolved.z),
          SolveBlockAt(grid, m_resolved.x, m_resolved.z - r), SolveBlockAt(grid, m_resolved.x, m_resolved.z + r)};
      const SolveBlock& rb = resolvedBlock;
      for (const SolveBlock& x : r4) {
        if (!x || x.SameBlock(rb)) continue;
        ForEachClosedGate([&](i32 gx, i32 gz, u32 direction) {
          if (gx == rb.x && gz == rb.z) {
            // The resolved position is on the gate's lower side and is held radius + 1 before the
            // border: with radius 60 and the border at 15000 that is 14939. The case for the upper
            // side gives 15061.
            if (direction == 0 && x.x == rb.x + 1 && x.z == rb.z) m_resolved.x = SolveBorder(x.x) - m;
            if (direction == 1 && x.z == rb.z + 1 && x.x == rb.x) m_resolved.z = SolveBorder(x.z) - m;
          }
          if (gx == x.x && gz == x.z) {
            if (direction == 0 && rb.x == x.x + 1 && rb.z == x.z) m_resolved.x = SolveBorder(rb.x) + m;
            if (direction == 1 && rb.z == x.z + 1 && rb.x == x.x) m_resolved.z = SolveBorder(rb.z) + m;
          }
        });
      }
    }
    // e. Stop before a forbidden block.
    if (forbidden) {
      // Blocks in the same column are separated along z. Every other pair, a diagonal one
      // included, is stopped along x and keeps the target's z.
      if (c.x == b.x)
        m_resolved = {m_target.x, m_start.y, c.z < b.z ? SolveBorder(b.z) - m : SolveBorder(c.z) + m, 1.0f};
      else
        m_resolved = {c.x < b.x ? SolveBorder(b.x) - m : SolveBorder(c.x) + m, m_start.y, m_target.z, 1.0f};
      NoteResolvedChange(this);
    }
  }
  if (m_flags & kSweepPushedOut) RetryAfterPushOut();
}

// Checks that the pushed-out position can be reached from the start, using fresh sweeps. If it
// can't, two push options are tried in turn, and the first candidate with a free sweep replaces
// the resolved position and normal. If both fail, the mover is stopped.
void CStageSweep::RetryAfterPushOut() {
  if ((m_options & kSweepOptionNoRetry) || std::isnan(m_normal.x) || std::isnan(m_normal.y) ||
      std::isnan(m_normal.z)) {
    m_flags |= kSweepStop;
    return;
  }
  // Each inner sweep is solved with noRetry set, which ends the recursion after one level. An
  // inner sweep that gets pushed out therefore comes back with kSweepStop and does not pass
  // SweepFree.
  auto solve = [this](const V4& to, u32 mode, u32 options, CStageSweep* out) {
    V4 start = m_start, target = to;
    out->InitForCharacter(&start, &target, m_radius, m_heightBand, m_mover);
    out->m_side = m_side;
    out->Solve(1, mode, options);
    // The sweep's caller vectors die here.
    out->m_callerStart = out->m_callerTarget = nullptr;
  };
  CStageSweep first;
  solve(m_resolved, 0, 0, &first);
  // Nothing blocks the way to the resolved position, so it is kept; a stop found on the way is
  // passed on.
  if (!(first.m_flags & kSweepBlocked)) {
    m_flags |= first.m_flags & kSweepStop;
    return;
  }
  for (u32 option : {kSweepOptionPushSide, kSweepOptionPushZ}) {
    V4 candidate = first.m_resolved, normal = first.m_normal;
    CStageSweep pushed, confirm;
    solve(candidate, m_solveMode, option, &pushed);
    // A blocked attempt supplies a new candidate, its own push-out. A free one leaves the first
    // sweep's position in place.
    if (pushed.m_flags & kSweepBlocked) {
      candidate = pushed.m_resolved;
      normal = pushed.m_normal;
    }
    solve(candidate, m_solveMode, 0, &confirm);
    if (SweepFree(pushed) || SweepFree(confirm)) {
      m_resolved = candidate;
      m_normal = normal;
      return;
    }
  }
  m_flags |= kSweepStop;
}

// ---- Attack shapes ---------------------------------------------------------------------------------

void CStageSweep::SolveShape(u32 hasOwner) {
  ResetSolveResult(this);
  // Set before UpdateDelta, which may add to the options; assigning afterwards would erase what it
  // added.
  m_options = hasOwner ? kSweepOptionOwner : 0u;
  UpdateDelta();
  if (hasOwner) {
    SolveShapeWithOwner();
    return;
  }
  // The options were 0 before UpdateDelta, so a short-move bit can only have come from there; it
  // is kept while the rest is set anew.
  m_options = kSweepOptionSolving | (m_options & kSweepOptionShortMove);
  GatherCells();
  (void)TestObjectsShape();
}

void CStageSweep::SolveShapeWithOwner() {
  m_options |= kSweepOptionSolving;
  GatherCells();
  // The half-cell test comes before the objects and does not replace them: they are tested in
  // either case.
  if (m_shape && PushOutOfHalfCell(m_shape->direction)) m_flags |= kSweepHalfCell | kSweepHit;
  (void)TestObjectsShape();
}

// Moves (u, v) along the direction's line to the polygon side that faces against the direction,
// and returns that side's index. Normals point outwards, so t is negative for an inner point and
// the largest t is the nearest side behind it. In the unit square, (0.3, 0.5) with direction (1,
// 0, 0) gives t = -0.3 and leaves at u = 0. With no such side the result is -1 and the point
// stays.
i32 ExitConvexPolygon(const V4& direction, const V4* planes, u32 count, f32* u, f32* v) {
  assert(planes && u && v);
  i32 best = -1;
  f32 bestT = 0.0f;
  for (u32 i = 0; i < count; ++i) {
    const V4& p = planes[i];
    const f32 dn = direction.x * p.x + direction.y * p.y + direction.z * p.z;
    if (!(dn < -kSweepEpsilon)) continue;
    const f32 t = -(p.x * *u + p.z * *v + p.w) / dn;
    if (best < 0 || t > bestT) {
      best = static_cast<i32>(i);
      bestT = t;
    }
  }
  if (best >= 0) {
    *u += bestT * direction.x;
    *v += bestT * direction.z;
  }
  return best;
}

bool CStageSweep::PushOutOfHalfCell(const V4& direction) {
  // A direction with next to no horizontal part can't lead out of a cell sideways.
  if (!(direction.x * direction.x + direction.z * direction.z > kSweepEpsilon)) return false;
  const SStageSweepCell* cell = nullptr;
  f32 u = 0.0f, v = 0.0f;
  for (u32 i = 0; i < m_cellCount; ++i) {
    // Cells are 500 units wide, so 0.002 turns a position into cell units and u, v run from 0 to
    // 1: x = 12150 in cell 24 gives u = 0.3. Both borders are included, so a point on a shared
    // edge takes the first gathered cell that has it.
    u = m_target.x * 0.002f - m_cells[i].x;
    v = m_target.z * 0.002f - m_cells[i].z;
    if (u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f) {
      cell = &m_cells[i];
      break;
    }
  }
  if (!cell) return false;
  static constexpr f32 kD = kSolveDiagonal;
  // Sides as outward normal in x and z with the offset in w; a point is inside while all sums are
  // at most 0. The number in each name is the wall bit that selects the triangle.
  static const V4 kTriangle02[3] = {{-1, 0, 0, 0}, {0, 0, 1, -1}, {kD, 0, -kD, 0}};
  static const V4 kTriangle08[3] = {{1, 0, 0, -1}, {0, 0, 1, -1}, {-kD, 0, -kD, kD}};
  static const V4 kTriangle20[3] = {{1, 0, 0, -1}, {0, 0, -1, 0}, {-kD, 0, kD, 0}};
  static const V4 kTriangle80[3] = {{-1, 0, 0, 0}, {0, 0, -1, 0}, {kD, 0, kD, -kD}};
  static const V4 kSquare[4] = {{-1, 0, 0, 0}, {0, 0, -1, 0}, {1, 0, 0, -1}, {0, 0, 1, -1}};
  const u8 walls = cell->walls[0];
  // Masks out bits 0, 2, 4 and 6. The switch matches when exactly one of the other bits is set;
  // two or more fall to the default case.
  const u8 diagonal = static_cast<u8>(walls & ~0x55u);
  const V4* planes = nullptr;
  u32 count = 3;
  switch (diagonal) {
    case 0x02:
      // The target must lie in the solid half. In the open half planes stays null and there is no
      // push-out.
      if (v >= u) planes = kTriangle02;
      break;
    case 0x08:
      if (u + v >= 1.0f) planes = kTriangle08;
      break;
    case 0x20:
      if (u >= v) planes = kTriangle20;
      break;
    case 0x80:
      if (u + v <= 1.0f) planes = kTriangle80;
      break;
    default:
      // Any of the four masked bits makes the whole cell solid.
      if (walls & 0x55u) planes = kSquare, count = 4;
      break;
  }
  if (!planes) return false;
  const i32 k = ExitConvexPolygon(direction, planes, count, &u, &v);
  if (k >= 0) {
    // Back to world units: u = 0 in cell 24 gives x = 12000. The height is the start's.
    m_resolved = {(u + cell->x) * 500.0f, m_start.y, (v + cell->z) * 500.0f, 1.0f};
    m_normal = {planes[k].x, planes[k].y, planes[k].z, 0.0f};
  } else {
    // No side faces against the direction, so the shape goes back to its start and the reversed
    // direction serves as normal.
    m_resolved = m_start;
    m_normal = {-direction.x, -direction.y, -direction.z, -direction.w};
  }
  return true;
}

// ---- Push-out query and box collision ---------------------------------------------------------------

u32 CStageSweep::QueryPushOut(V4* out) {
  assert(out);
  m_flags = 0;
  m_topHeight = 0.0f;
  m_solveMode = 0;
  // A zero move, so the objects are tested at one place rather than along a path.
  m_delta = {};
  m_lengthSquared = 0.0f;
  m_options = 0;
  m_fraction = 1.0f;
  GatherCells();
  (void)TestObjectsPushOut();
  // The output is left untouched when nothing pushes the mover out.
  if (!(m_flags & kSweepPushedOut)) return 0;
  *out = {m_resolved.x - m_start.x, m_resolved.y - m_start.y, m_resolved.z - m_start.z, m_resolved.w - m_start.w};
  return 1;
}

// Adds to the flags of an earlier solve instead of clearing them. A negative result moves the
// start 10 units along the normal and stops the mover; a positive one just records the hit, with
// the position, normal and fraction that SweepCircle wrote.
u32 CStageSweep::TestBoxCollision() {
  const CStage* stage = GetStageSweepGrids().stage;
  if (!stage || !stage->m_boxCollision || !m_mover) return 0;
  const i32 crossed = stage->m_boxCollision->SweepCircle(m_target, m_start, m_radius, kSolveBoxHeightBand,
                                                         &m_resolved, &m_normal, &m_fraction);
  if (crossed < 0) {
    m_flags |= kSweepBoxCollision | kSweepStop | kSweepHit;
    m_start.x += m_normal.x * kSolveBoxPushOut;
    m_start.y += m_normal.y * kSolveBoxPushOut;
    m_start.z += m_normal.z * kSolveBoxPushOut;
    return 1;
  }
  if (crossed > 0) {
    m_flags |= kSweepBoxCollision | kSweepHit;
    return 1;
  }
  return 0;
}

// ---- The wall query of the stage's segment test -------------------------------------------------------

u32 QueryStageWalls(V4* hit, V4* normal, const V4& end, const V4& start, f32 radius) {
  assert(hit && normal);
  // Init takes pointers to changeable vectors, so the constant arguments are copied first.
  V4 s = start, t = end;
  CStageSweep sweep;
  sweep.Init(&s, &t, radius, nullptr);
  sweep.m_heightBand = 0.0f;
  sweep.GatherCells();
  // Without gathered cells the objects are not tested either, and the query reports no hit.
  if (sweep.m_cellCount) {
    (void)sweep.TestCellWalls(0);
    (void)sweep.TestObjectsQuery();
  }
  // The result is the masked flag bits, so callers should test for non-zero, not for 1. Hit and
  // normal are written only in that case.
  const u32 blocked = sweep.m_flags & kSweepBlocked;
  if (blocked) {
    *hit = sweep.m_resolved;
    *normal = sweep.m_normal;
  }
  return blocked;
}
