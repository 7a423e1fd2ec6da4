#pragma once
// Who stands in each route cell (troops and units per side), whether a troop
// may enter a cell, the entry zones in front of a stage entry, and the small
// position operations the troop AI and the states share.
#include "platform/saturate.h"
#include "platform/types.h"

class CRouteGrid;
class CStageMap;
class CTroop;
struct COfficer;
struct RouteCell;

// The running battle's route grid; null without a stage map or grid.
CRouteGrid* GetAiRouteGrid();
// The route cell (5,000-unit cells) of a world coordinate, truncated toward zero.
inline i32 RouteCellOf(f32 v) { return SaturateToInt<i32>(v * 0.0002f); }
// The fine cell (1,000-unit cells) of a world coordinate, truncated toward zero.
inline i32 FineCellOf(f32 v) { return SaturateToInt<i32>(v * 0.001f); }

// ---- counters; a missing cell or a side other than 0 and 1 does nothing
void AddTroopToCell(CRouteGrid* grid, i32 x, i32 y, u32 side, u32 troops, u32 units);
void AddUnitsToCell(CRouteGrid* grid, i32 x, i32 y, u32 side, u32 n);
// Counts never go below 0.
void RemoveTroopFromCell(CRouteGrid* grid, i32 x, i32 y, u32 side, u32 troops, u32 units);
void RemoveUnitsFromCell(CRouteGrid* grid, i32 x, i32 y, u32 side, u32 n);
// One troop and its units at the troop's route cell, for a troop in use and
// counted (none of the exclusion or spawn-kind flags).
void AddTroopToItsCell(CRouteGrid* grid, const CTroop* troop);
void RemoveTroopFromItsCell(CRouteGrid* grid, const CTroop* troop);
// Moves the troop's counts to the cell of its live position when that
// differs from its stored route cell (the troop table updates the latter).
void UpdateTroopCell(CRouteGrid* grid, const CTroop* troop);

// ---- tests
bool CanEnterCell(const RouteCell* cell, u32 side);
bool CanCellTakeUnits(const RouteCell* cell, u32 side, u32 n);
bool CanTroopEnterCell(const RouteCell* cell, const CTroop* troop);
bool IsNarrowCell(const CRouteGrid* grid, f32 x, f32 z);
const RouteCell* GetRouteCell(const CRouteGrid* grid, i32 x, i32 y);
bool HasPendingRouteWork(const CRouteGrid* grid);

// ---- entry zones: three bands in front of a stage entry's rectangle
struct SEntryRect {
  f32 x1, z1, x2, z2;  // two corners
};
constexpr u32 kEntryZoneCount = 3;
constexpr u32 kEntryZoneNone = 4;
// The facing toward the entry for each side code 0-3 (x, z).
inline constexpr f32 kEntryZoneFacing[4][2] = {{-1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}};
// The band of `zone` (0-2) as two corners and its side code 0-3; 4 (and the
// corners untouched) for an entry without data (null) or a zone past 2.
u32 GetEntryZoneRect(const SEntryRect* entry, f32 a[2], f32 b[2], u32 zone);
bool IsPointInEntryZone(const SEntryRect* entry, f32 x, f32 z);

// ---- positions (x and z only)
inline f32 GroundDistanceSq(f32 ax, f32 az, f32 bx, f32 bz) {
  return (ax - bx) * (ax - bx) + (az - bz) * (az - bz);
}
bool HasDestinationPoint(const CTroop* troop);
// The live position while the troop is spawned, else the stored one.
void GetTroopPosition(const CTroop* troop, f32* x, f32* z);
// The same for the officer's first troop; false (outputs untouched) without one.
bool GetOfficerTroopPosition(const COfficer* officer, f32* x, f32* z);
// The map's cell marker reduced to its owner: 1 for 1, 3, 5; 2 for 2, 4, 6; else 0.
u32 GetMapCellMarkerOwner(const CStageMap* map, u32 kind, u32 x, u32 y, u32* flag);
