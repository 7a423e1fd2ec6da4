#include "game/ai/ai_troop_cells.h"

#include <algorithm>
#include <cmath>

#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_map.h"

namespace {

constexpr u64 kCellsUncountedTroop = kTroopExclusionMask | 0x70000;
constexpr f32 kCellsEpsilon = 1.1920929e-5f;
constexpr f32 kEntryZoneDistance[kEntryZoneCount + 1] = {0.0f, 300.0f, 450.0f, 700.0f};

struct SCellLimits {
  u32 troops, units, both;  // both: all units stay below it
};
SCellLimits CellLimits(const RouteCell* cell, u32 side) {
  const bool narrow = (cell->flags & kCellFlagNarrow) != 0;
  if (narrow) return side == 0 ? SCellLimits{3, 15, 36} : SCellLimits{6, 30, 36};
  return side == 0 ? SCellLimits{6, 30, 61} : SCellLimits{8, 40, 61};
}

u16 CellsAddClamped(u16 count, u32 n) { return static_cast<u16>(std::min<u32>(0xFFFFu, count + n)); }
u16 CellsSubClamped(u16 count, u32 n) { return static_cast<u16>(count - std::min<u32>(count, n)); }

bool CellsCounted(const CTroop* troop) { return troop->IsInUse() && !troop->Has(kCellsUncountedTroop); }
u32 CellsUnitsOf(const CTroop* troop) { return troop->memberCount - 1 + 1; }

}  // namespace

CRouteGrid* GetAiRouteGrid() {
  CStageMap* map = CStageMap::Get();
  return map ? map->GetRouteGrid() : nullptr;
}

void AddTroopToCell(CRouteGrid* grid, i32 x, i32 y, u32 side, u32 troops, u32 units) {
  RouteCell* cell = grid ? grid->GetCell(x, y) : nullptr;
  if (!cell || side > 1) return;
  cell->troopCounts[side] = CellsAddClamped(cell->troopCounts[side], troops);
  cell->unitCounts[side] = CellsAddClamped(cell->unitCounts[side], units);
}

void AddUnitsToCell(CRouteGrid* grid, i32 x, i32 y, u32 side, u32 n) { AddTroopToCell(grid, x, y, side, 0, n); }

void RemoveTroopFromCell(CRouteGrid* grid, i32 x, i32 y, u32 side, u32 troops, u32 units) {
  RouteCell* cell = grid ? grid->GetCell(x, y) : nullptr;
  if (!cell || side > 1) return;
  cell->troopCounts[side] = CellsSubClamped(cell->troopCounts[side], troops);
  cell->unitCounts[side] = CellsSubClamped(cell->unitCounts[side], units);
}

void RemoveUnitsFromCell(CRouteGrid* grid, i32 x, i32 y, u32 side, u32 n) {
  RemoveTroopFromCell(grid, x, y, side, 0, n);
}

void AddTroopToItsCell(CRouteGrid* grid, const CTroop* troop) {
  if (!troop || !CellsCounted(troop)) return;
  AddTroopToCell(grid, static_cast<i32>(troop->routeCell[0]), static_cast<i32>(troop->routeCell[1]), troop->side, 1,
                 CellsUnitsOf(troop));
}

void RemoveTroopFromItsCell(CRouteGrid* grid, const CTroop* troop) {
  if (!troop || !CellsCounted(troop)) return;
  RemoveTroopFromCell(grid, static_cast<i32>(troop->routeCell[0]), static_cast<i32>(troop->routeCell[1]), troop->side,
                      1, CellsUnitsOf(troop));
}

void UpdateTroopCell(CRouteGrid* grid, const CTroop* troop) {
  const i32 x = RouteCellOf(troop->liveX), y = RouteCellOf(troop->liveZ);
  const i32 oldX = static_cast<i32>(troop->routeCell[0]), oldY = static_cast<i32>(troop->routeCell[1]);
  if (x == oldX && y == oldY) return;
  const u32 units = CellsUnitsOf(troop);
  RemoveTroopFromCell(grid, oldX, oldY, troop->side, 1, units);
  AddTroopToCell(grid, x, y, troop->side, 1, units);
}

bool CanEnterCell(const RouteCell* cell, u32 side) {
  if (!cell || !cell->walkable || side > 1) return false;
  const SCellLimits limits = CellLimits(cell, side);
  return cell->troopCounts[side] < limits.troops && cell->unitCounts[side] < limits.units &&
         u32{cell->unitCounts[0]} + cell->unitCounts[1] < limits.both;
}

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
  return cell->troopCounts[troop->side] < troopLimit && CanCellTakeUnits(cell, troop->side, troop->memberCount + 1);
}

bool IsNarrowCell(const CRouteGrid* grid, f32 x, f32 z) {
  const RouteCell* cell = GetRouteCell(grid, RouteCellOf(x), RouteCellOf(z));
  return cell && (cell->flags & kCellFlagNarrow) != 0;
}

const RouteCell* GetRouteCell(const CRouteGrid* grid, i32 x, i32 y) { return grid ? grid->GetCell(x, y) : nullptr; }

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

bool HasDestinationPoint(const CTroop* troop) {
  return std::fabs(troop->destX) >= kCellsEpsilon && std::fabs(troop->destZ) >= kCellsEpsilon;
}

void GetTroopPosition(const CTroop* troop, f32* x, f32* z) {
  const bool live = troop->IsSpawned();
  *x = live ? troop->liveX : troop->storedX;
  *z = live ? troop->liveZ : troop->storedZ;
}

bool GetOfficerTroopPosition(const COfficer* officer, f32* x, f32* z) {
  if (!officer || !officer->firstTroop) return false;
  GetTroopPosition(officer->firstTroop, x, z);
  return true;
}

u32 GetMapCellMarkerOwner(const CStageMap* map, u32 kind, u32 x, u32 y, u32* flag) {
  if (!map) return 0;
  switch (map->GetMapCellMarker(kind, x, y, flag)) {
    case 1:
    case 3:
    case 5:
      return 1;
    case 2:
    case 4:
    case 6:
      return 2;
    default:
      return 0;
  }
}
