#pragma once
// The running battle's route grid as the troop table and the AI count on
// it: who stands in each route cell (troops and units per side), the cell
// and fine-cell coordinates of positions, the narrow-cell and cell-marker
// tests and the troops' positions. The AI's entry tests build on these
// (game/ai/ai_troop_cells.h).
#include "platform/saturate.h"
#include "platform/types.h"

class CRouteGrid;
class CStageMap;
class CTroop;
struct COfficer;
struct RouteCell;

// The running battle's stage map and route grid; null without them.
CStageMap* GetBattleStageMap();
CRouteGrid* GetBattleRouteGrid();
// The route cell (5,000-unit cells) of a world coordinate, truncated toward
// zero; -1 (no cell) for NaN, which comes from outside data only.
inline i32 RouteCellOf(f32 v) { return SaturateToInt<i32>(v * 0.0002f, -1); }
// The fine cell (1,000-unit cells) of a world coordinate, the same way.
inline i32 FineCellOf(f32 v) { return SaturateToInt<i32>(v * 0.001f, -1); }

// ---- counters; a missing cell or a side other than 0 and 1 does nothing
void AddTroopToCell(CRouteGrid* grid, i32 x, i32 y, u32 side, u32 troops, u32 units);
void AddUnitsToCell(CRouteGrid* grid, i32 x, i32 y, u32 side, u32 n);
// Counts never go below 0.
void RemoveTroopFromCell(CRouteGrid* grid, i32 x, i32 y, u32 side, u32 troops, u32 units);
void RemoveUnitsFromCell(CRouteGrid* grid, i32 x, i32 y, u32 side, u32 n);
// Whether the troop counts in its cell: in use, without the exclusion bits
// and the spawn-kind bits.
[[nodiscard]] bool IsTroopCounted(const CTroop* troop);
// One troop and its units at the troop's route cell, for a counted troop.
void AddTroopToItsCell(CRouteGrid* grid, const CTroop* troop);
void RemoveTroopFromItsCell(CRouteGrid* grid, const CTroop* troop);
// Moves the troop's counts to the cell of its live position when that
// differs from its stored route cell (the troop table updates the latter);
// nothing for a live position outside the grid or not a number.
void UpdateTroopCell(CRouteGrid* grid, const CTroop* troop);

// ---- cells
const RouteCell* GetRouteCell(const CRouteGrid* grid, i32 x, i32 y);
// The route cell under the position exists and is narrow; false without a grid.
[[nodiscard]] bool IsNarrowCell(const CRouteGrid* grid, f32 x, f32 z);
// The map's cell marker reduced to its owner: 1 for 1, 3, 5; 2 for 2, 4, 6; else 0.
u32 GetMapCellMarkerOwner(const CStageMap* map, u32 kind, u32 x, u32 y, u32* flag);

// ---- positions (x and z only)
inline f32 GroundDistanceSq(f32 ax, f32 az, f32 bx, f32 bz) {
  return (ax - bx) * (ax - bx) + (az - bz) * (az - bz);
}
[[nodiscard]] bool HasDestinationPoint(const CTroop* troop);
// The live position while the troop is spawned, else the stored one.
void GetTroopPosition(const CTroop* troop, f32* x, f32* z);
// The same for the officer's first troop; false (outputs untouched) without one.
bool GetOfficerTroopPosition(const COfficer* officer, f32* x, f32* z);
