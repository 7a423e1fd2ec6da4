/*
 * Serves lookups over stage data that stays in the caller's buffers, grid cells and collision
 * boxes, and hands out boxes from a separately allocated pool. SetCells comes first, because it
 * drops the shape tables and the pool fields. Loading walks the section once to check it and again
 * to fill the tables, and only then edits the boxes in place, so a refused section stays
 * unchanged. Destroy does not free the pool, so ReleaseBoxPool has to run before it.
 */
#include "game/stage/stage_collision_map.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <new>

#include "engine/core/byte_order.h"

namespace {

constexpr orgl::S_ALLOCATION_INFO kCollisionMapInfo = orgl::AllocInfo(orgl::kAllocTagGame);

// Boxes of one resource: none, a bare box, or a 16-byte header and boxes.
struct ShapeLayout {
  bool ok;
  u32 boxCount;
};

// The size alone picks the form, so 32 bytes are read as a bare box. Larger data counts its boxes
// in the first byte: 80 bytes hold a count of 2 (16 + 64), while a count of 3 needs 112 and fails.
ShapeLayout MeasureShape(const u8* data, u64 offset, u64 size) {
  if (size == 0) return {true, 0};
  if (size == sizeof(StageCollisionBox)) return {offset % 16 == 0, 1};
  if (size < 16 || offset % 16 != 0) return {false, 0};
  const u32 count = data[0];
  return {16 + u64{sizeof(StageCollisionBox)} * count <= size, count};
}

// Walks a look block; calls visit(resource, data offset, size, layout) for
// each resource. False at the first thing that does not fit.
template <typename Visit>
bool WalkLook(const u8* section, u64 sectionSize, u32 look, Visit&& visit) {
  // The sums are 64-bit so that file values cannot wrap past the checks: a count of 0x40000000
  // times 4 would be 0 in 32 bits.
  const u64 block = orgl::LoadLe32(section + 4 + 4 * look);
  if (block + 4 > sectionSize) return false;
  const u64 count = orgl::LoadLe32(section + block);
  if (block + 4 + 4 * count > sectionSize) return false;
  // Data starts at the next multiple of 16 after the size list: a block at 16 with 2 sizes ends at
  // 28, and its data starts at 32.
  u64 data = (block + 4 + 4 * count + 15) & ~u64{15};
  for (u64 j = 0; j < count; ++j) {
    const u64 size = orgl::LoadLe32(section + block + 4 + 4 * j);
    if (data + size > sectionSize) return false;
    const ShapeLayout layout = MeasureShape(section + data, data, size);
    if (!layout.ok) return false;
    visit(static_cast<u32>(j), data, size, layout);
    // Nothing is rounded between resources, so a size that is no multiple of 16 makes a non-empty
    // resource right after it fail its alignment check.
    data += size;
  }
  return true;
}

// Half a turn about x: y and z change sign and swap their bounds.
void TurnBoxAboutX(StageCollisionBox* box) {
  const f32 minY = box->min[1], minZ = box->min[2];
  box->min[1] = -box->max[1];
  box->max[1] = -minY;
  box->min[2] = -box->max[2];
  box->max[2] = -minZ;
}

}  // namespace

CStageCollisionMap* CStageCollisionMap::Create(orgl::IMemoryAllocator* allocator) {
  void* memory = allocator->AllocAligned(sizeof(CStageCollisionMap), alignof(CStageCollisionMap), &kCollisionMapInfo);
  return memory ? new (memory) CStageCollisionMap(allocator) : nullptr;
}

void CStageCollisionMap::Destroy(CStageCollisionMap* map) {
  if (!map) return;
  map->FreeShapeTables();
  // Read before the destructor ends the member's life.
  orgl::IMemoryAllocator* allocator = map->m_allocator;
  map->~CStageCollisionMap();
  allocator->Free(map);
}

void CStageCollisionMap::FreeShapeTables() {
  for (u32 look = 0; look < 2; ++look) {
    if (m_shapeTables[look]) m_allocator->Free(m_shapeTables[look]);
    m_shapeTables[look] = nullptr;
    m_shapeCounts[look] = 0;
    m_builtInHeaders[look] = nullptr;
  }
}

bool CStageCollisionMap::SetCells(u8* block, u64 size) {
  FreeShapeTables();
  // The pool is forgotten here, not freed, so its owner has to release it before setting new
  // cells.
  m_boxPool = nullptr;
  m_boxesTaken = 0;
  m_boxCapacity = 0;
  m_cells = nullptr;
  m_width = 0;
  m_height = 0;
  if (!block || size < 6) return false;
  const u64 offset = orgl::LoadLe32(block);
  const u16 extent = orgl::LoadLe16(block + 4);
  const u64 width = extent & 0xFF, height = extent >> 8;
  // The last cell inside the grid, or cell 0 alone for an empty grid.
  const u64 cells = width && height ? width + (width + 1) * (height - 1) : 1;
  // A grid of 3 by 2 needs 3 + 4 * 1 = 7 cells, 56 bytes from the offset; the spare column of the
  // last row may be absent.
  if (offset + kStageCollisionCellSize * cells > size) return false;
  m_cells = block + offset;
  m_width = static_cast<u8>(width);
  m_height = static_cast<u8>(height);
  return true;
}

u8* CStageCollisionMap::GetCell(u32 x, u32 z) const {
  if (!m_cells) return nullptr;
  const u32 index = x < m_width && z < m_height ? x + (m_width + 1u) * z : 0;
  return m_cells + kStageCollisionCellSize * index;
}

bool CStageCollisionMap::LoadShapeTables(u8* section, u64 size, orgl::IMemoryAllocator* allocator) {
  FreeShapeTables();
  if (!section || !allocator) return true;
  // The two look offsets end at byte 12. The base must be aligned for the offset checks in
  // MeasureShape to hold for addresses.
  if (size < 12 || reinterpret_cast<uintptr_t>(section) % 16 != 0) return false;
  const auto ignore = [](u32, u64, u64, ShapeLayout) {};
  // The unchecked reads of offset and count below rely on both walks having passed.
  if (!WalkLook(section, size, 0, ignore) || !WalkLook(section, size, 1, ignore)) return false;

  for (u32 look = 0; look < 2; ++look) {
    const u32 count = orgl::LoadLe32(section + orgl::LoadLe32(section + 4 + 4 * look));
    if (count == 0) continue;
    auto* table = static_cast<StageShapeTableEntry*>(
        allocator->AllocZeroed(u64{sizeof(StageShapeTableEntry)} * count, &kCollisionMapInfo));
    if (!table) {
      // Tables free through the map's allocator; keep the two in step.
      FreeShapeTables();
      return false;
    }
    m_shapeTables[look] = table;
    m_shapeCounts[look] = count;
  }
  m_builtInHeaders[0] = m_noShapeHeader;
  m_builtInHeaders[1] = m_oneBoxHeader;
  // Fill both tables before turning anything: look blocks may overlap boxes.
  for (u32 look = 0; look < 2; ++look) {
    StageShapeTableEntry* table = m_shapeTables[look];
    // Entries of empty and bare resources borrow headers stored in the map, so they die with it.
    const bool walked = WalkLook(section, size, look, [&](u32 j, u64 data, u64 bytes, ShapeLayout) {
      if (bytes == 0)
        table[j] = {m_noShapeHeader, nullptr};
      else if (bytes == sizeof(StageCollisionBox))
        table[j] = {m_oneBoxHeader, reinterpret_cast<StageCollisionBox*>(section + data)};
      else
        table[j] = {section + data, reinterpret_cast<StageCollisionBox*>(section + data + 16)};
    });
    assert(walked);
    (void)walked;
  }
  // Turning rewrites bytes 4-11 of each 16 only, so the shape counts (at
  // multiples of 16) stay as checked.
  for (u32 look = 0; look < 2; ++look)
    for (u32 j = 0; j < m_shapeCounts[look]; ++j) {
      const StageShapeTableEntry& entry = m_shapeTables[look][j];
      for (u32 k = 0; entry.boxes && k < entry.header[0]; ++k) TurnBoxAboutX(&entry.boxes[k]);
    }
  return true;
}

const StageShapeTableEntry* CStageCollisionMap::GetShape(u32 look, u32 resource) const {
  if (look >= 2 || resource >= m_shapeCounts[look]) return nullptr;
  return &m_shapeTables[look][resource];
}

bool CStageCollisionMap::CreateBoxPool(orgl::IMemoryAllocator* allocator, u32 capacity) {
  assert(!m_boxPool);
  m_boxesTaken = 0;
  m_boxCapacity = 0;
  // Asking for no boxes succeeds without a pool; TakeBoxes then returns null even for 0 boxes.
  if (capacity == 0) return true;
  m_boxPool = static_cast<StageCollisionBox*>(
      allocator->AllocAlignedZeroed(u64{sizeof(StageCollisionBox)} * capacity, 16, &kCollisionMapInfo));
  if (!m_boxPool) return false;
  m_boxCapacity = capacity;
  return true;
}

StageCollisionBox* CStageCollisionMap::TakeBoxes(u32 n) {
  // Subtracting avoids the overflow that m_boxesTaken + n could have; the taken count never
  // exceeds the capacity.
  if (!m_boxPool || n > m_boxCapacity - m_boxesTaken) return nullptr;
  StageCollisionBox* boxes = m_boxPool + m_boxesTaken;
  m_boxesTaken += n;
  return boxes;
}

// Ends the life of all boxes handed out, and needs the allocator that CreateBoxPool used.
void CStageCollisionMap::ReleaseBoxPool(orgl::IMemoryAllocator* allocator) {
  if (m_boxPool) allocator->Free(m_boxPool);
  m_boxPool = nullptr;
  m_boxesTaken = 0;
  m_boxCapacity = 0;
}

void TransformBoxByMatrix(StageCollisionBox* out, const orgl::S_FLOAT_MATRIX44& m, const StageCollisionBox& in) {
  // Centre and extents are copied out before out is written, so out and in may be the same box.
  f32 c[4], e[4];
  for (u32 i = 0; i < 4; ++i) {
    c[i] = (in.min[i] + in.max[i]) * 0.5f;
    e[i] = in.max[i] - in.min[i];
  }
  for (u32 j = 0; j < 4; ++j) {
    const f32 centre = c[0] * m.m[0][j] + c[1] * m.m[1][j] + c[2] * m.m[2][j] + c[3] * m.m[3][j];
    const f32 half =
        (std::fabs(e[0] * m.m[0][j]) + std::fabs(e[1] * m.m[1][j]) + std::fabs(e[2] * m.m[2][j])) * 0.5f;
    out->min[j] = centre - half;
    out->max[j] = centre + half;
  }
}
