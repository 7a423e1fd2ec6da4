#pragma once
// Whether a troop may enter a route cell, the entry zones in front of a stage
// entry, and the small position operations the troop AI and the states
// share. The cell counters and positions themselves are the troop table's
// (game/battle/rules/troop_cells.h).
#include "game/battle/rules/troop_cells.h"
#include "platform/types.h"

namespace orgl {
struct S_FLOAT_VECTOR4;
}

// The running battle's route grid; null without a stage map or grid.
inline CRouteGrid* GetAiRouteGrid() { return GetBattleRouteGrid(); }

// ---- tests
bool CanEnterCell(const RouteCell* cell, u32 side);
bool CanCellTakeUnits(const RouteCell* cell, u32 side, u32 n);
bool CanTroopEnterCell(const RouteCell* cell, const CTroop* troop);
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
// The two points' x-z distance is at most sqrt(limitSq).
[[nodiscard]] bool IsWithinGroundDistance(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 limitSq);
// The point becomes the ground point of the centre of a usable fine cell
// of its route cell; unchanged when the route cell has none, lies off the
// grid or the point is not a number.
void SnapPointToRoute(orgl::S_FLOAT_VECTOR4* point);
