#pragma once
// The restricted cells the battle events set: a 32 x 32 grid of route cells
// (two bits a cell, one per side) that pushes units out for a few sweeps and
// is then cleared, and the stage map's marked-cell list (the kind-5 and
// kind-6 flags of cells closed to a side). Both live in the running battle's
// stage map; without one nothing is restricted or marked.
#include "platform/types.h"

constexpr u32 kRestrictionGrid = 32;
constexpr u32 kRestrictionSweeps = 3;  // sweeps a restriction lives after it was set
constexpr u32 kRestrictionEitherSide = 2;

// Side 0 or 1, or kRestrictionEitherSide for either bit. Cells off the grid
// are never restricted.
[[nodiscard]] bool IsCellRestricted(i32 x, i32 z, u32 side);
// The route cell of a world position (x, z).
[[nodiscard]] bool IsPositionRestricted(f32 x, f32 z, u32 side);
// Sets the side's bit (side 0 or 1); a cell off the grid is skipped.
void RestrictCell(i32 x, i32 z, u32 side);
// The sweep counter starts over (kRestrictionSweeps).
void StartRestrictionSweeps();
u32 GetRestrictionSweepsLeft();

// The marked-cell list: `flag` 5 or 6. Setting takes the cell's entry or the
// first free one (a full list takes nothing); clearing frees an entry left
// with neither flag. A cell off the grid is skipped.
void SetCellMark(i32 x, i32 z, u32 flag, bool on);
[[nodiscard]] bool IsCellMarked(i32 x, i32 z, u32 flag);

// The open, walkable route cell without an area that is neither restricted
// nor marked (flag 5 for side 0, else 6) for the side, nearest to (x, z) by
// its centre; rows z 0-31, x 0-31 in each, the first wins a tie. False when
// there is none.
[[nodiscard]] bool FindFreeCoarseCell(f32 x, f32 z, u32 side, i32* outX, i32* outZ);

// Once a frame while sweeps are left: units standing in cells restricted for
// their side are pushed out (computer troops lose their members, player
// officers and spawn groups are warped to the nearest free cell), the world
// flags its objects, and the grid is cleared after the last sweep.
void SweepRestrictedCells();
