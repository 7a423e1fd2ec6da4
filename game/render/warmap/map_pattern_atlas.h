#pragma once
// The ground's pattern atlas: 64 x 64 cells in 28 regions, one per pattern
// kind, the UV tables over it and over the 16 transition tiles that mask the
// overlay layers.
#include "game/render/warmap/map_block_grid.h"

inline constexpr u32 kMapAtlasRegionCount = 28;
inline constexpr u32 kMapAtlasCells = 64;

extern const SMapBlockRect g_atlasRegions[kMapAtlasRegionCount];
extern const u32 g_atlasRegionSizes[kMapAtlasRegionCount];
extern const u32 g_atlasRegionShifts[kMapAtlasRegionCount];

// Index row x 64 + column of an atlas cell.
extern SMapUvRect g_atlasUvA[kMapAtlasCells * kMapAtlasCells];
extern SMapUvRect g_atlasUvB[kMapAtlasCells * kMapAtlasCells];
// Index row x 4 + column of a tile in the 4 x 4 sheet.
extern SMapUvRect g_transitionTileUvs[16];

// Fill the two atlas tables; each entry spans `step` cells (clamped per region).
void BuildAtlasUvTableA(CMapBlockGrid* grid, u32 step);
void BuildAtlasUvTableB(CMapBlockGrid* grid, u32 step);
void BuildTransitionTileUvs();
inline const SMapUvRect& GetAtlasUvB(u32 cell) { return g_atlasUvB[cell & 4095]; }

// Atlas cell of sample (x, z) in the region of pattern kind `region`.
[[nodiscard]] u16 AtlasCellOf(u32 region, u32 x, u32 z);
