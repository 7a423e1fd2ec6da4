/*
 * Keeps a running count of the troops and units of each side in every route cell, adding when a
 * troop arrives and subtracting when it leaves. The troop-level calls check IsTroopCounted and
 * hand the troop's stored route cell to the plain cell counters, while UpdateTroopCell moves a
 * troop from that cell to the one under its live position. Nothing is recounted here, so an
 * addition needs a matching removal with the same cell, side and member count, or the counts
 * drift.
 */
#include "game/battle/rules/troop_cells.h"

#include <algorithm>
#include <cmath>

#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_map.h"

namespace {

constexpr u64 kCellsUncountedTroop = kTroopExclusionMask | 0x70000;
constexpr f32 kCellsTinyCoordinate = 1.1920929e-5f;

// Sticks at the 16-bit limit instead of wrapping: 65530 + 10 gives 65535.
u16 CellCountAdd(u16 count, u32 n) { return static_cast<u16>(std::min<u32>(0xFFFFu, count + n)); }
// Takes away at most what is there, so 3 - 5 gives 0 and not 65534.
u16 CellCountSub(u16 count, u32 n) { return static_cast<u16>(count - std::min<u32>(count, n)); }
// The leader and its members: (member count - 1) + 1.
u32 CellUnitsOf(const CTroop* troop) { return troop->memberCount; }

}  // namespace

CStageMap* GetBattleStageMap() { return CStageMap::Get(); }

CRouteGrid* GetBattleRouteGrid() {
  CStageMap* map = CStageMap::Get();
  return map ? map->GetRouteGrid() : nullptr;
}

void AddTroopToCell(CRouteGrid* grid, i32 x, i32 y, u32 side, u32 troops, u32 units) {
  RouteCell* cell = grid ? grid->GetCell(x, y) : nullptr;
  if (!cell || side > 1) return;
  cell->troopCounts[side] = CellCountAdd(cell->troopCounts[side], troops);
  cell->unitCounts[side] = CellCountAdd(cell->unitCounts[side], units);
}

void AddUnitsToCell(CRouteGrid* grid, i32 x, i32 y, u32 side, u32 n) { AddTroopToCell(grid, x, y, side, 0, n); }

void RemoveTroopFromCell(CRouteGrid* grid, i32 x, i32 y, u32 side, u32 troops, u32 units) {
  RouteCell* cell = grid ? grid->GetCell(x, y) : nullptr;
  if (!cell || side > 1) return;
  cell->troopCounts[side] = CellCountSub(cell->troopCounts[side], troops);
  cell->unitCounts[side] = CellCountSub(cell->unitCounts[side], units);
}

void RemoveUnitsFromCell(CRouteGrid* grid, i32 x, i32 y, u32 side, u32 n) {
  RemoveTroopFromCell(grid, x, y, side, 0, n);
}

bool IsTroopCounted(const CTroop* troop) { return troop && troop->IsInUse() && !troop->Has(kCellsUncountedTroop); }

void AddTroopToItsCell(CRouteGrid* grid, const CTroop* troop) {
  if (!IsTroopCounted(troop)) return;
  AddTroopToCell(grid, static_cast<i32>(troop->routeCell[0]), static_cast<i32>(troop->routeCell[1]), troop->side, 1,
                 CellUnitsOf(troop));
}

void RemoveTroopFromItsCell(CRouteGrid* grid, const CTroop* troop) {
  if (!IsTroopCounted(troop)) return;
  RemoveTroopFromCell(grid, static_cast<i32>(troop->routeCell[0]), static_cast<i32>(troop->routeCell[1]), troop->side,
                      1, CellUnitsOf(troop));
}

// The troop must not be null and must already be counted in its stored cell; neither is tested
// here. The caller stores the new cell afterwards, or the next call would move the same counts
// again.
void UpdateTroopCell(CRouteGrid* grid, const CTroop* troop) {
  const i32 x = RouteCellOf(troop->liveX), y = RouteCellOf(troop->liveZ);
  // A troop that stood in no cell has 0xFFFFFFFF stored, which becomes -1 here. The removal below
  // then finds no cell and only the addition takes effect.
  const i32 oldX = static_cast<i32>(troop->routeCell[0]), oldY = static_cast<i32>(troop->routeCell[1]);
  if (x == oldX && y == oldY) return;
  // A position off the grid (or not a number) keeps the counts where they are.
  if (!grid || !grid->GetCell(x, y)) return;
  const u32 units = CellUnitsOf(troop);
  RemoveTroopFromCell(grid, oldX, oldY, troop->side, 1, units);
  AddTroopToCell(grid, x, y, troop->side, 1, units);
}

const RouteCell* GetRouteCell(const CRouteGrid* grid, i32 x, i32 y) { return grid ? grid->GetCell(x, y) : nullptr; }

bool IsNarrowCell(const CRouteGrid* grid, f32 x, f32 z) {
  // A NaN position becomes cell -1, finds nothing and so reads as not narrow.
  const RouteCell* cell = GetRouteCell(grid, RouteCellOf(x), RouteCellOf(z));
  return cell && (cell->flags & kCellFlagNarrow) != 0;
}

u32 GetMapCellMarkerOwner(const CStageMap* map, u32 kind, u32 x, u32 y, u32* flag) {
  // Without a map `flag` is not written, so the caller sets it beforehand if it reads it.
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

bool HasDestinationPoint(const CTroop* troop) {
  // Both axes must be away from zero: a point at x = 0, z = 5000 counts as no destination. NaN
  // fails the comparison and counts as none too.
  return std::fabs(troop->destX) >= kCellsTinyCoordinate && std::fabs(troop->destZ) >= kCellsTinyCoordinate;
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
