/*
 * Answers whether a route cell has room for a troop or units of one side, and works out the three
 * bands lying in front of a stage entry. The cell tests read the counters and flags of a cell and
 * compare them with limits that depend on side and width; they change nothing, so the caller does
 * the counting. The point test tries the bands one by one through the rectangle function. Snapping
 * replaces a point with a random open spot of its own route cell.
 */
#include "game/ai/ai_troop_cells.h"

#include <algorithm>
#include <cmath>

#include "engine/core/maths.h"
#include "game/battle/state/troop_record.h"
#include "game/stage/route_grid.h"

namespace {

constexpr f32 kCellsEpsilon = 1.1920929e-5f;
constexpr f32 kEntryZoneDistance[kEntryZoneCount + 1] = {0.0f, 300.0f, 450.0f, 700.0f};

struct SCellLimits {
  u32 troops, units, both;  // both: all units stay below it
};
// Sides above 1 would be taken for side 1 here, so the callers refuse them first.
SCellLimits CellLimits(const RouteCell* cell, u32 side) {
  const bool narrow = (cell->flags & kCellFlagNarrow) != 0;
  if (narrow) return side == 0 ? SCellLimits{3, 15, 36} : SCellLimits{6, 30, 36};
  return side == 0 ? SCellLimits{6, 30, 61} : SCellLimits{8, 40, 61};
}

}  // namespace

bool CanEnterCell(const RouteCell* cell, u32 side) {
  if (!cell || !cell->walkable || side > 1) return false;
  const SCellLimits limits = CellLimits(cell, side);
  return cell->troopCounts[side] < limits.troops && cell->unitCounts[side] < limits.units &&
         u32{cell->unitCounts[0]} + cell->unitCounts[1] < limits.both;
}

// The side's own limit may be reached exactly, but the sum of both sides must stay below its
// limit. In a wide cell side 0 with 19 units can take 11 (30 in all), not 12.
bool CanCellTakeUnits(const RouteCell* cell, u32 side, u32 n) {
  if (!cell || !cell->walkable || side > 1) return false;
  const SCellLimits limits = CellLimits(cell, side);
  return cell->unitCounts[side] + n <= limits.units && u32{cell->unitCounts[0]} + cell->unitCounts[1] + n < limits.both;
}

bool CanTroopEnterCell(const RouteCell* cell, const CTroop* troop) {
  if (!cell || !cell->walkable) return false;
  if (troop->Has(kTroopPlayerBits) && (cell->flags & kCellFlagArea)) return false;
  if (troop->rank < 3) return true;
  if (troop->side > 1) return false;
  const u32 troopLimit = troop->side == 0 ? 6 : 8;
  // The leader needs room besides the members, hence the extra unit.
  return cell->troopCounts[troop->side] < troopLimit && CanCellTakeUnits(cell, troop->side, troop->memberCount + 1);
}

bool HasPendingRouteWork(const CRouteGrid* grid) { return grid && grid->IsTableBuildPending(); }

u32 GetEntryZoneRect(const SEntryRect* entry, f32 a[2], f32 b[2], u32 zone) {
  if (!entry || zone >= kEntryZoneCount) return kEntryZoneNone;
  // The rectangle is clamped to the fine cell of its centre.
  const f32 cx = std::floor((entry->x1 + entry->x2) * 0.5f * 0.001f) * 1000.0f + 500.0f;
  const f32 cz = std::floor((entry->z1 + entry->z2) * 0.5f * 0.001f) * 1000.0f + 500.0f;
  const f32 x1 = std::max(entry->x1, cx - 500.0f), z1 = std::max(entry->z1, cz - 500.0f);
  const f32 x2 = std::min(entry->x2, cx + 500.0f - kCellsEpsilon);
  const f32 z2 = std::min(entry->z2, cz + 500.0f - kCellsEpsilon);
  const f32 d0 = kEntryZoneDistance[zone], d1 = kEntryZoneDistance[zone + 1];
  // The bands leave through a long side of the clamped rectangle, on the side facing the cell's
  // centre. With x2 = 10200 and x1 left of the centre, zone 1 spans x 10500 to 10650.
  if (z2 - z1 > x2 - x1) {
    a[1] = z1;
    b[1] = z2;
    if (x1 > cx) {
      a[0] = x1 - d1;
      b[0] = x1 - d0;
      return 2;
    }
    a[0] = x2 + d0;
    b[0] = x2 + d1;
    return 0;
  }
  a[0] = x1;
  b[0] = x2;
  if (z1 > cz) {
    a[1] = z1 - d1;
    b[1] = z1 - d0;
    return 1;
  }
  a[1] = z2 + d0;
  b[1] = z2 + d1;
  return 3;
}

bool IsPointInEntryZone(const SEntryRect* entry, f32 x, f32 z) {
  for (u32 zone = 0; zone < kEntryZoneCount; ++zone) {
    f32 a[2], b[2];
    if (GetEntryZoneRect(entry, a, b, zone) == kEntryZoneNone) return false;
    if (x >= a[0] && x <= b[0] && z >= a[1] && z <= b[1]) return true;
  }
  return false;
}

bool IsWithinGroundDistance(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 limitSq) {
  return GroundDistanceSq(a.x, a.z, b.x, b.z) <= limitSq;
}

void SnapPointToRoute(orgl::S_FLOAT_VECTOR4* point) {
  const CRouteGrid* grid = GetBattleRouteGrid();
  if (!grid) return;
  const i32 x = RouteCellOf(point->x), z = RouteCellOf(point->z);
  // FindRoute's cell must lie on the grid; NaN gives no cell at all.
  if (!grid->GetCell(x, z)) return;
  i32 fineX, fineZ;
  if (!grid->PickRandomOpenSubCell(x, z, &fineX, &fineZ)) return;
  grid->GetGroundPoint(static_cast<f32>(fineX) * 1000.0f + 500.0f, static_cast<f32>(fineZ) * 1000.0f + 500.0f, point);
}
