#pragma once
// The stage collision map: the flag grid over the stage (the stage file's
// 8-byte cells), the collision shapes of the model resources in their intact
// (look 0) and broken (look 1) forms, and the pool the objects take their
// collision boxes from. One for the battle while the stage exists.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "platform/types.h"

// An axis-aligned box; w rides along.
struct alignas(16) StageCollisionBox {
  f32 min[4];
  f32 max[4];
};
static_assert(sizeof(StageCollisionBox) == 32);

inline constexpr u32 kStageCollisionCellSize = 8;
inline constexpr u8 kStageShapeTypeBox = 4;

// A resource's collision: header (u8 shape count, then one u8 type per
// shape) and its boxes (null when it has none).
struct StageShapeTableEntry {
  const u8* header;
  StageCollisionBox* boxes;
};

class CStageCollisionMap {
 public:
  // Null when the allocation fails.
  static CStageCollisionMap* Create(orgl::IMemoryAllocator* allocator);
  // Frees the shape tables and the map (the box pool goes with the object
  // set, through ReleaseBoxPool).
  static void Destroy(CStageCollisionMap* map);

  // The cell block: u32 offset of the cells, u16 width (low byte) and
  // height (high byte), cells of 8 bytes at x + (width + 1) z. A block too
  // small for its cells is refused (no cells). Drops the shape tables and
  // the box pool fields. The block must outlive the map's use of it.
  [[nodiscard]] bool SetCells(u8* block, u64 size);
  // Cell (x, z), or cell 0 outside the grid; null without cells.
  u8* GetCell(u32 x, u32 z) const;
  u8 GetWidth() const { return m_width; }
  u8 GetHeight() const { return m_height; }

  // Points the shape tables of both looks into the collision shape section
  // (16-byte aligned; it must outlive the map's use of it) and turns its
  // boxes half a turn about x in place. A section whose counts, sizes or
  // boxes do not fit, or a failed allocation, leaves no tables and fails;
  // nothing is turned then. No section or allocator: no tables, true.
  [[nodiscard]] bool LoadShapeTables(u8* section, u64 size, orgl::IMemoryAllocator* allocator);
  u32 GetResourceCount(u32 look) const { return look < 2 ? m_shapeCounts[look] : 0; }
  // Null for a look other than 0 and 1 or a resource outside its table.
  const StageShapeTableEntry* GetShape(u32 look, u32 resource) const;

  // Zeroed room for `capacity` boxes; false when it cannot be had.
  [[nodiscard]] bool CreateBoxPool(orgl::IMemoryAllocator* allocator, u32 capacity);
  // The next n boxes of the pool, or null (nothing taken) when fewer are left.
  StageCollisionBox* TakeBoxes(u32 n);
  void ReleaseBoxPool(orgl::IMemoryAllocator* allocator);
  u32 GetBoxesTaken() const { return m_boxesTaken; }
  u32 GetBoxCapacity() const { return m_boxCapacity; }

 private:
  explicit CStageCollisionMap(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}
  void FreeShapeTables();

  u8* m_cells = nullptr;
  u8 m_width = 0;
  u8 m_height = 0;
  u8 m_noShapeHeader[2] = {0, kStageShapeTypeBox};
  u8 m_oneBoxHeader[2] = {1, kStageShapeTypeBox};
  StageShapeTableEntry* m_shapeTables[2] = {};
  u32 m_shapeCounts[2] = {};
  const u8* m_builtInHeaders[2] = {};
  StageCollisionBox* m_boxPool = nullptr;
  u32 m_boxesTaken = 0;
  u32 m_boxCapacity = 0;
  orgl::IMemoryAllocator* m_allocator;
};

// The box around the transformed box: centre times the matrix (all four
// rows), half extents from the absolute 3x3 (and the w column).
void TransformBoxByMatrix(StageCollisionBox* out, const orgl::S_FLOAT_MATRIX44& m, const StageCollisionBox& in);
