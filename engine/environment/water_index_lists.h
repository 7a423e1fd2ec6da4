#pragma once
// Level-of-detail index lists of a water tile's vertex grid: one triangle
// strip for every (own level, +x neighbour level, +z neighbour level), packed
// into one index stream, with a table of where each list lies.
#include "platform/types.h"

namespace orgl {

struct S_WATER_INDEX_RANGE {
  u32 first;
  u32 count;
};

// Variant flag: the tile lists carry skirts on all four edges and are
// followed by the quad list; the river lists skirt only the two x edges.
constexpr u32 kWaterIndexTile = 0;
constexpr u32 kWaterIndexRiver = 1;

// Vertices of an nx x nz sample grid with its wrap row, column and skirt.
constexpr u64 WaterGridVertexCount(u32 nx, u32 nz) { return (u64{nx} + 3) * (u64{nz} + 3); }
// 16-bit indices address the whole grid.
constexpr bool WaterGridUses16BitIndices(u32 nx, u32 nz) { return WaterGridVertexCount(nx, nz) < 65536; }

// Indices of list (a, b, c) of the given variant.
u32 CountIndices(u32 nx, u32 nz, u32 a, u32 b, u32 c, u32 variant);
// The tile-variant lists of every entry within level difference d, plus the
// quad list; the stream is sized by this for either variant.
u32 TotalIndexCount(u32 nx, u32 nz, u32 levels, u32 d);
// Grid sizes every list can be built for: powers of two with at least two
// cells at the coarsest level.
bool WaterIndexListsFit(u32 nx, u32 nz, u32 levels);

// Fills table[levels³ + 1] and writes the lists into scratch (16-bit indices
// when the grid allows, else 32-bit). Returns the number of indices written.
// Requires WaterIndexListsFit.
u32 BuildIndexLists(u32 nx, u32 nz, u32 levels, u32 d, u32 variant, S_WATER_INDEX_RANGE* table, void* scratch);

}  // namespace orgl
