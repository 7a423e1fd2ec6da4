// Stage cell map queries: the ground attribute by nearest side and the
// blocked test with triangular half cells.
#include "game/stage/stage_cell_map.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/byte_order.h"

namespace {

constexpr orgl::S_ALLOCATION_INFO kStageCellMapInfo = orgl::AllocInfo(orgl::kAllocTagGame);

// The caller must have checked x and z against the map, since nothing is checked here. Widening z
// to u64 carries the whole byte offset in 64 bits.
const u8* StageCellAt(const StageCellMap* map, u32 x, u32 z) {
  return map->cells + (u64{z} * map->width + x) * kStageCellBytes;
}

// Floor of a scaled coordinate as a cell number; false outside 0..limit-1.
bool StageCellNumber(f32 v, u32 limit, u32* out, f32* fraction) {
  const f32 scaled = v * kStageCellScale;
  // Written as a negated >= so that NaN is refused along with negatives. Both bounds are tested
  // before the cast, because converting an out-of-range float to u32 is undefined. For example 950
  // scales to 1.9, giving cell 1 and fraction 0.9.
  if (!(scaled >= 0.0f) || scaled >= static_cast<f32>(limit)) return false;
  *out = static_cast<u32>(scaled);
  *fraction = scaled - static_cast<f32>(*out);
  return true;
}

}  // namespace

StageCellMap* CreateGroundAttributeGrid(orgl::IMemoryAllocator* allocator, const u8* cells, u64 cellBytes, u16 width,
                                        u16 height) {
  assert(allocator);
  // Null cells pass only when the map has no cells, that is when width or height is 0.
  if (u64{width} * height * kStageCellBytes > cellBytes || (!cells && width && height)) return nullptr;
  auto* map = static_cast<StageCellMap*>(allocator->Alloc(sizeof(StageCellMap), &kStageCellMapInfo));
  if (!map) return nullptr;
  std::memset(map, 0, sizeof *map);
  map->allocator = allocator;
  map->cellScale = kStageCellScale;
  map->width = width;
  map->height = height;
  // The pointer is kept, not copied, so the cell bytes must outlive the map.
  map->cells = cells;
  return map;
}

void DestroyGroundAttributeGrid(StageCellMap* map) {
  if (map) map->allocator->Free(map);
}

u32 GetGroundAttribute(const StageCellMap* map, u32 cellX, u32 cellZ, f32 fractionX, f32 fractionZ) {
  if (!map || cellX >= map->width || cellZ >= map->height) return 0;
  const f32 dx = fractionX - 0.5f, dz = fractionZ - 0.5f;
  u32 shift;
  // The axis with the larger distance from the centre picks the side; a tie, the exact centre
  // included, goes to z. With the word 0x4321 at (0.9, 0.6), dx 0.4 beats dz 0.1, so shift 8
  // yields 3.
  if (std::fabs(dx) > std::fabs(dz))
    shift = dx > 0.0f ? 8 : 0;
  else
    shift = dz > 0.0f ? 12 : 4;
  return orgl::LoadLe16(StageCellAt(map, cellX, cellZ) + 8) >> shift & 0xF;
}

u32 GetGroundAttributeAt(const StageCellMap* map, f32 x, f32 z) {
  u32 cx, cz;
  f32 fx, fz;
  if (!map || !StageCellNumber(x, map->width, &cx, &fx) || !StageCellNumber(z, map->height, &cz, &fz)) return 0;
  return GetGroundAttribute(map, cx, cz, fx, fz);
}

i32 StageGridContains(const StageCellMap* map, f32 x, f32 z, bool halves, u32 layer) {
  u32 cx, cz;
  f32 fx, fz;
  if (!map || !StageCellNumber(x, map->width, &cx, &fx) || !StageCellNumber(z, map->height, &cz, &fz)) return 0;
  const u8 code = StageCellAt(map, cx, cz)[layer == 0 ? 12 : 13];
  if (code == 0) return 0;
  if (code == 1 || !halves) return 1;
  const f32 lx = fx * 500.0f, lz = fz * 500.0f;
  switch (code) {
    // Points on a diagonal belong to both of its halves. Codes above 5 cover nothing here, yet
    // block the whole cell when halves is false.
    case 2:
      return lz >= lx;
    case 3:
      return lx >= lz;
    case 4:
      return lz <= 500.0f - lx;
    case 5:
      return lz >= 500.0f - lx;
    default:
      return 0;
  }
}

u32 GetGroundCellKinds(const StageCellMap* map, f32 x, f32 z, u8* code) {
  assert(code);
  u32 cx, cz;
  f32 fx, fz;
  if (!map || !StageCellNumber(x, map->width, &cx, &fx) || !StageCellNumber(z, map->height, &cz, &fz)) return 0;
  const u8* cell = StageCellAt(map, cx, cz);
  for (u32 layer = 0; layer < 2; ++layer) {
    // The first layer wins when both cover the point. When neither does, code is left unwritten.
    if (StageGridContains(map, x, z, true, layer)) {
      *code = cell[12 + layer];
      return layer + 1;
    }
  }
  return 0;
}
