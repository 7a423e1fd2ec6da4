#pragma once
// The stage's 500-unit cell map: 18-byte cells (nine u16) laid row by row,
// z major, over the cell data of the stage file. Cells carry the ground
// attribute word (four 4-bit attributes, one per side) and two layer codes
// (0 free, 1 blocked, 2-5 a blocked triangular half).
#include "engine/core/memory.h"
#include "platform/types.h"

constexpr u32 kStageCellBytes = 18;
constexpr f32 kStageCellScale = 0.002f;  // 500 world units a cell

struct StageCellMap {
  orgl::IMemoryAllocator* allocator;
  f32 cellScale;
  u16 width;
  u16 height;
  const u8* cells;  // width x height cells, owned by the caller
  void* zones[8];   // set by the stage for its zones
};

// Null when the cells do not fit in `cellBytes` or the allocation fails.
[[nodiscard]] StageCellMap* CreateGroundAttributeGrid(orgl::IMemoryAllocator* allocator, const u8* cells, u64 cellBytes,
                                                      u16 width, u16 height);
void DestroyGroundAttributeGrid(StageCellMap* map);

// The 4-bit attribute of the side of cell (x, z) nearest to the fraction
// point; 0 outside the map.
u32 GetGroundAttribute(const StageCellMap* map, u32 cellX, u32 cellZ, f32 fractionX, f32 fractionZ);
// The same for a world position.
u32 GetGroundAttributeAt(const StageCellMap* map, f32 x, f32 z);

// Non-zero when the cell under (x, z) carries a code of the layer (0 the
// first code byte, else the second) that covers the position: code 1 the
// whole cell; with halves, 2-5 one triangular half, without, any code the
// whole cell. 0 outside the map.
i32 StageGridContains(const StageCellMap* map, f32 x, f32 z, bool halves, u32 layer);
// The two ground cell tests: 1 when the first layer's code covers (x, z),
// else 2 when the second layer's does, else 0; `code` takes the code found.
u32 GetGroundCellKinds(const StageCellMap* map, f32 x, f32 z, u8* code);
