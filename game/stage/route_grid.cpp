// Route grid: loading the route data block, cell look-ups, areas, side
// passages and the cell states of battle snapshots.
#include "game/stage/route_grid.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/core/maths.h"
#include "engine/core/utility.h"

namespace {

constexpr orgl::S_ALLOCATION_INFO kRouteGridInfo = orgl::AllocInfo(orgl::kAllocTagGame);
constexpr u8 kNoTileAttributes[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};

// The smallest s with 2^s >= n: 20 gives 5, while 0 and 1 give 0. n must not exceed 2^31, beyond
// which the shift would leave 32 bits; the callers pass at most 1024.
u8 SmallestShift(u32 n) {
  u8 s = 0;
  while ((1u << s) < n) ++s;
  return s;
}

// The cell a slot of (x, y) names, from the offsets or the warp flags; false
// for slot 0..10 values that name no cell.
bool SlotTarget(u32 x, u32 y, u32 flags, u32 slot, i32* outX, i32* outY) {
  if (slot <= 8) {
    *outX = static_cast<i32>(x) + kRouteSlotDx[slot];
    *outY = static_cast<i32>(y) + kRouteSlotDy[slot];
    return true;
  }
  // Each warp target is two 5-bit fields in the flags, x then y, so it can name cells 0 to 31 in
  // both directions. Without its flag bit the slot names no cell.
  if (slot == 9 && (flags & kCellFlagWarp9)) {
    *outX = static_cast<i32>(flags >> 10 & 31);
    *outY = static_cast<i32>(flags >> 15 & 31);
    return true;
  }
  if (slot == 10 && (flags & kCellFlagWarp10)) {
    *outX = static_cast<i32>(flags >> 20 & 31);
    *outY = static_cast<i32>(flags >> 25 & 31);
    return true;
  }
  return false;
}

// Slice budget on the shared timeout timer slot 0.
class CTimeoutTimerSliceClock final : public IRouteSliceClock {
 public:
  void Start(u64 limitMicroseconds) override { StartTimeoutTimer(0, limitMicroseconds); }
  bool Expired() override { return PollTimeoutTimer(0); }
  void Reset() override { ResetTimeoutTimer(0); }
};

}  // namespace

IRouteSliceClock* GetTimeoutTimerSliceClock() {
  static CTimeoutTimerSliceClock clock;
  return &clock;
}

// Adds the two offsets and looks the sum up again: slot 1 (1,0) then step 3 (0,-1) gives (1,-1),
// slot 2, while slot 1 then step 1 gives (2,0) and leaves the neighbourhood. Warp cells have no
// fixed offset from the centre, so from slots 9 and 10 only step 0 has an answer.
u8 RouteSlotTransition(u8 from, u8 step) {
  if (from == 0) return step <= 10 ? step : kRouteNoSlot;
  if (from <= 8) {
    if (step > 8) return kRouteNoSlot;
    return RouteSlotOfOffset(kRouteSlotDx[from] + kRouteSlotDx[step], kRouteSlotDy[from] + kRouteSlotDy[step]);
  }
  if (from <= 10 && step == 0) return from;
  return kRouteNoSlot;
}

// ---- RouteCell --------------------------------------------------------------------

u32 RouteCell::RecordFlags() const { return orgl::LoadLe32(record + 4); }

// Layer 1 records follow those of layer 0: with 3 nodes in layer 0, node 2 of layer 1 is record 5.
// Null until the searches are attached to the cell.
RouteNodeSearch* RouteCell::GetNodeSearch(u32 layer, u32 node) const {
  if (!nodeSearches || layer >= kRouteLayerCount || node >= NodeCount(layer)) return nullptr;
  return nodeSearches + (layer == 1 ? NodeCount(0) : 0) + node;
}

void RouteCell::Clear() {
  std::memset(record, 0, sizeof record);
  flags = 0;
  std::memset(passages, 0, sizeof passages);
  walkable = 0;
  area = 255;
  sidePassages = 0;
  nodeSearches = nullptr;
  unitCounts[0] = unitCounts[1] = 0;
  troopCounts[0] = troopCounts[1] = 0;
}

void RouteCell::InitFromRecord(const u8* source) {
  std::memcpy(record, source, sizeof record);
  flags = RecordFlags();
  std::memcpy(passages, record + 8, sizeof passages);
  walkable = 1;
  area = 255;
  sidePassages = 0;
  nodeSearches = nullptr;
  unitCounts[0] = unitCounts[1] = 0;
  troopCounts[0] = troopCounts[1] = 0;
}

// Writes 4 + 8 + 1 + 1 = 14 bytes, and RestoreState must read the same layout. memcpy lets the
// cursor be unaligned. The record, walkable and the unit and troop counters are not saved.
u8* RouteCell::SaveState(u8* cursor) const {
  std::memcpy(cursor, &flags, 4);
  std::memcpy(cursor + 4, passages, 8);
  cursor[12] = area;
  cursor[13] = sidePassages;
  return cursor + kStateBytes;
}

const u8* RouteCell::RestoreState(const u8* cursor) {
  std::memcpy(&flags, cursor, 4);
  std::memcpy(passages, cursor + 4, 8);
  area = cursor[12];
  sidePassages = cursor[13];
  return cursor + kStateBytes;
}

// ---- Load and release -------------------------------------------------------------

CRouteGrid::CRouteGrid(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {
  assert(allocator);
  // Needed on top of the zeroed member: area must be 255, as 0 would name the first area.
  m_emptyCell.Clear();
}

CRouteGrid::~CRouteGrid() {
  Release();
  ReleaseCellValues();
}

void CRouteGrid::FreeBuffer(void** pointer) {
  if (*pointer) m_allocator->Free(*pointer);
  *pointer = nullptr;
}

// Frees the grid's buffers except m_cellValues, for which the destructor and a failed Load call
// ReleaseCellValues as well. The pointers are nulled, so a second call frees nothing, and the
// zeroed sizes make the cell look-ups answer as if outside the grid.
void CRouteGrid::Release() {
  FreeBuffer(reinterpret_cast<void**>(&m_nodeSearches));
  FreeBuffer(reinterpret_cast<void**>(&m_nodeCostBuffer));
  for (u32*& table : m_routeTables) FreeBuffer(reinterpret_cast<void**>(&table));
  FreeBuffer(reinterpret_cast<void**>(&m_cells));
  FreeBuffer(reinterpret_cast<void**>(&m_stepTargets));
  FreeBuffer(reinterpret_cast<void**>(&m_stepCosts));
  FreeBuffer(reinterpret_cast<void**>(&m_heap));
  FreeBuffer(reinterpret_cast<void**>(&m_heapPos));
  FreeBuffer(reinterpret_cast<void**>(&m_cellPointers));
  m_nodeSearchCount = 0;
  m_cellCount = 0;
  m_areaCount = 0;
  m_width = m_height = 0;
  m_tableDirty = 0;
  m_buildCursor = kRouteBuildComplete;
}

void CRouteGrid::ReleaseCellValues() { FreeBuffer(reinterpret_cast<void**>(&m_cellValues)); }

// Everything the grid later reads of the block, checked once.
bool CRouteGrid::CheckBlock(const u8* block, u64 size) const {
  if (!block || size < 4 + 4 * kRouteBlockOffsetCount) return false;
  if (orgl::LoadLe32(block) < kRouteBlockOffsetCount) return false;
  // Held in 64 bits so that adding sizes to an offset near 2^32 cannot wrap and pass the checks
  // below.
  u64 offsets[kRouteBlockOffsetCount];
  for (u32 i = 0; i < kRouteBlockOffsetCount; ++i) offsets[i] = orgl::LoadLe32(block + 4 + 4 * i);
  const u64 header = offsets[0];
  if (header + 8 > size) return false;
  const u32 cellCount = orgl::LoadLe32(block + header);
  const u8 x0 = block[header + 4], y0 = block[header + 5], x1 = block[header + 6], y1 = block[header + 7];
  // The upper bounds are exclusive. Equal bounds pass here with a width or height of 0, but then
  // no cell record can lie inside and the loop below refuses the block.
  if (cellCount == 0 || cellCount > kRouteMaxCells || x1 < x0 || y1 < y0) return false;
  const u64 width = x1 - x0, height = y1 - y0;
  if (offsets[1] + u64{kRouteCellRecordSize} * cellCount > size) return false;
  if (offsets[2] > size || offsets[3] > size || offsets[5] > size) return false;
  if (offsets[4] != 0 && offsets[4] + 8 * width * height > size) return false;
  if (offsets[6] != 0 && offsets[6] + 2 * width * height > size) return false;
  // Upper limits, not real counts: as many records as fit between the offset and the end of the
  // block.
  const u64 nodeTotal = (size - offsets[2]) / kRouteNodeRecordSize;
  const u64 linkTotal = (size - offsets[3]) / kRouteLinkRecordSize;
  for (u32 c = 0; c < cellCount; ++c) {
    const u8* record = block + offsets[1] + u64{kRouteCellRecordSize} * c;
    // Cell positions are relative to the origin. This check keeps the write to the pointer table
    // in LoadChecked in bounds.
    if (record[0] >= width || record[1] >= height) return false;
    for (u32 layer = 0; layer < kRouteLayerCount; ++layer) {
      const u32 count = record[22 + layer] == 255 ? 0 : record[22 + layer];
      const u64 first = orgl::LoadLe16(record + 24 + 2 * layer);
      if (first + count > nodeTotal) return false;
      for (u64 n = first; n < first + count; ++n) {
        const u8* node = block + offsets[2] + n * kRouteNodeRecordSize;
        const u64 firstLink = orgl::LoadLe16(node + 4);
        const u64 linkCount = orgl::LoadLe16(node + 6);
        if (firstLink + linkCount > linkTotal) return false;
        for (u64 l = firstLink; l < firstLink + linkCount; ++l)
          if (block[offsets[3] + l * kRouteLinkRecordSize] > 10) return false;
      }
    }
  }
  return true;
}

bool CRouteGrid::Load(const u8* block, u64 size, u32 stageNumber) {
  assert(!m_cells && "Load once; Release first");
  if (LoadChecked(block, size, stageNumber)) return true;
  // A grid that failed to load answers like an empty one.
  Release();
  ReleaseCellValues();
  return false;
}

// May return false halfway, leaving the buffers made so far for Load to free. The steps build on
// each other: the link check needs the complete cell pointers, and the area sub-cells need the
// areas and passages.
bool CRouteGrid::LoadChecked(const u8* block, u64 size, u32 stageNumber) {
  if (!CheckBlock(block, size)) return false;
  u32 offsets[kRouteBlockOffsetCount];
  for (u32 i = 0; i < kRouteBlockOffsetCount; ++i) offsets[i] = orgl::LoadLe32(block + 4 + 4 * i);
  const u8* header = block + offsets[0];
  m_nodes = block + offsets[2];
  m_links = block + offsets[3];
  m_nodeTotal = static_cast<u32>((size - offsets[2]) / kRouteNodeRecordSize);
  m_linkTotal = static_cast<u32>((size - offsets[3]) / kRouteLinkRecordSize);
  m_tileAttributes = offsets[4] ? block + offsets[4] : nullptr;
  m_table6 = offsets[5] ? block + offsets[5] : nullptr;
  const u32 cellCount = orgl::LoadLe32(header);
  m_originX = header[4];
  m_width = static_cast<u8>(header[6] - header[4]);
  m_originY = header[5];
  m_height = static_cast<u8>(header[7] - header[5]);
  // Rows are padded to a power of two so a cell is found with a shift. A width of 20 gives shift 5
  // and rows of 32 slots; cell (3, 2) sits at (2 << 5) + 3 = 67.
  m_rowShift = SmallestShift(m_width);
  m_cellShift = SmallestShift(cellCount);

  const u32 slots = static_cast<u32>(m_height) << m_rowShift;
  m_cellPointers = static_cast<RouteCell**>(m_allocator->Alloc(sizeof(RouteCell*) * slots, &kRouteGridInfo));
  m_cells = static_cast<RouteCell*>(m_allocator->Alloc(sizeof(RouteCell) * cellCount, &kRouteGridInfo));
  if (!m_cellPointers || !m_cells) return false;
  // Gaps point to the one empty cell, so GetCell has a usable pointer everywhere inside the
  // bounds. The grid must not move in memory, since these pointers lead into the object itself.
  for (u32 i = 0; i < slots; ++i) m_cellPointers[i] = &m_emptyCell;
  m_cellCount = cellCount;
  m_areaCount = 0;
  for (u32 c = 0; c < cellCount; ++c) {
    RouteCell& cell = m_cells[c];
    cell.InitFromRecord(block + offsets[1] + kRouteCellRecordSize * c);
    // Past 32 area cells the rest get no area: the table holds 32.
    if ((cell.flags & kCellFlagArea) && m_areaCount < kRouteMaxAreas) {
      cell.area = m_areaCount;
      m_areas[m_areaCount].cell = &cell;
      ++m_areaCount;
    }
    m_cellPointers[(static_cast<u32>(cell.Y()) << m_rowShift) + cell.X()] = &cell;
  }
  // Link targets inside a present cell must name one of its nodes.
  for (u32 c = 0; c < cellCount; ++c) {
    // A second pass, because a link may lead to a cell whose record comes later. Links to gaps or
    // off the grid are accepted.
    const RouteCell& cell = m_cells[c];
    for (u32 layer = 0; layer < kRouteLayerCount; ++layer) {
      for (u32 n = 0; n < cell.NodeCount(layer); ++n) {
        const RouteNode node = GetNode(cell.FirstNode(layer) + n);
        for (u32 l = 0; l < node.linkCount; ++l) {
          const RouteLink link = GetLink(node.firstLink + l);
          const RouteCell* target = GetNeighbourCell(&cell, link.slot);
          if (target && target->walkable && link.node >= target->NodeCount(layer)) return false;
        }
      }
    }
  }

  m_cellValues = static_cast<u16*>(m_allocator->AllocAligned(2u * slots, 2, &kRouteGridInfo));
  if (!m_cellValues) return false;
  std::memset(m_cellValues, 0, 2u * slots);
  // From stage 70 on, or without the table, the values stay 0. The block packs its rows tightly,
  // unlike m_cellValues: with width 20, cell (3, 2) is entry 43 there and 67 here.
  if (stageNumber < 70 && offsets[6] != 0) {
    for (u32 y = 0; y < m_height; ++y)
      for (u32 x = 0; x < m_width; ++x)
        m_cellValues[(y << m_rowShift) + x] = orgl::LoadLe16(block + offsets[6] + 2 * (y * m_width + x));
  }

  m_sideAreaCount[0] = m_sideAreaCount[1] = 0;
  m_heap = static_cast<u16*>(m_allocator->Alloc(2u * cellCount, &kRouteGridInfo));
  m_heapPos = static_cast<u16*>(m_allocator->Alloc(2u * cellCount, &kRouteGridInfo));
  if (!m_heap || !m_heapPos) return false;
  AssignAreaSubCells();
  if (!AllocateRouteTables()) return false;
  SizeNodeSearches();
  return BuildNodeSearches();
}

void CRouteGrid::AssignAreaSubCells() {
  constexpr u8 kStraight[4] = {1, 3, 5, 7};
  for (u32 k = 0; k < m_areaCount; ++k) {
    RouteArea& area = m_areas[k];
    area.index = static_cast<u8>(k);
    area.side = 2;
    const RouteCell* cell = area.cell;
    // Without an open straight exit the cell's own middle sub-cell.
    u32 subX = 5u * cell->X() + 2, subY = 5u * cell->Y() + 2;
    for (u8 slot : kStraight) {
      if (!(cell->passages[slot - 1] & kPassageOpen)) continue;
      const u32 nx = static_cast<u32>(cell->X() + kRouteSlotDx[slot]);
      const u32 ny = static_cast<u32>(cell->Y() + kRouteSlotDy[slot]);
      // Picks the middle sub-cell of the neighbour's edge that touches this cell. From cell (4, 3)
      // through slot 1 the neighbour is (5, 3) and the sub-cell (25, 17); through slot 3 they are
      // (4, 2) and (22, 14). The first open exit in kStraight order wins.
      switch (slot) {
        case 1:
          subX = 5 * nx, subY = 5 * ny + 2;
          break;
        case 3:
          subX = 5 * nx + 2, subY = 5 * ny + 4;
          break;
        case 5:
          subX = 5 * nx + 4, subY = 5 * ny + 2;
          break;
        default:
          subX = 5 * nx + 2, subY = 5 * ny;
          break;
      }
      break;
    }
    area.subX = static_cast<u8>(subX);
    area.subY = static_cast<u8>(subY);
  }
}

// ---- Queries ------------------------------------------------------------------------

RouteNode CRouteGrid::GetNode(u32 index) const {
  assert(index < m_nodeTotal);
  const u8* p = m_nodes + u64{index} * kRouteNodeRecordSize;
  return RouteNode{static_cast<i16>(orgl::LoadLe16(p)), static_cast<i16>(orgl::LoadLe16(p + 2)), orgl::LoadLe16(p + 4),
                   orgl::LoadLe16(p + 6)};
}

RouteLink CRouteGrid::GetLink(u32 index) const {
  assert(index < m_linkTotal);
  const u8* p = m_links + u64{index} * kRouteLinkRecordSize;
  return RouteLink{p[0], p[1]};
}

// Null means off the grid or not loaded. A gap inside the grid gives the shared empty cell, so
// callers must test walkable as well.
const RouteCell* CRouteGrid::GetCell(i32 x, i32 y) const {
  if (!m_cellPointers || x < 0 || y < 0 || x >= m_width || y >= m_height) return nullptr;
  return m_cellPointers[(static_cast<u32>(y) << m_rowShift) + static_cast<u32>(x)];
}

// May hand out the shared empty cell for writing. The setters test walkable first, since a write
// there would show up in every gap.
RouteCell* CRouteGrid::GetCell(i32 x, i32 y) {
  return const_cast<RouteCell*>(static_cast<const CRouteGrid*>(this)->GetCell(x, y));
}

// 0.0002 is one over the cell size of 5000, so 12500 lies in cell 2. Returns 0, or -1 outside the
// grid with the outputs untouched.
i32 CRouteGrid::GetCellOfPosition(f32 x, f32 z, i32* outX, i32* outY) const {
  // Truncation toward zero: -0.5 would land in cell 0, so test the sign first.
  const f32 fx = x * 0.0002f, fz = z * 0.0002f;
  // Written as negated comparisons so that NaN is refused too.
  if (!(fx >= 0.0f) || !(fz >= 0.0f) || fx >= m_width || fz >= m_height) return -1;
  *outX = static_cast<i32>(fx);
  *outY = static_cast<i32>(fz);
  return 0;
}

const RouteCell* CRouteGrid::GetCellAtPosition(f32 x, f32 z) const {
  i32 cx, cy;
  if (GetCellOfPosition(x, z, &cx, &cy) != 0) return nullptr;
  return GetCell(cx, cy);
}

void CRouteGrid::GetBounds(u32 out[4]) const {
  out[0] = m_originX;
  out[1] = m_originY;
  out[2] = u32{m_originX} + m_width;
  out[3] = u32{m_originY} + m_height;
}

const u8* CRouteGrid::GetTileAttributes(f32 x, f32 z) const {
  // Release leaves m_tileAttributes set but zeroes the size, so the size test covers a released
  // grid. It also keeps the lower clamp limits below from exceeding the upper ones.
  if (!m_tileAttributes || m_width == 0 || m_height == 0) return kNoTileAttributes;
  // Positions outside the grid read the nearest edge tile. With origin 2 and width 10, columns
  // clamp to 2..11 and index as 0..9.
  const f32 fx = std::floor(x * 0.0002f), fz = std::floor(z * 0.0002f);
  const f32 cx = std::clamp(fx, static_cast<f32>(m_originX), static_cast<f32>(m_originX + m_width - 1));
  const f32 cz = std::clamp(fz, static_cast<f32>(m_originY), static_cast<f32>(m_originY + m_height - 1));
  const u32 index = (static_cast<u32>(cz) - m_originY) * m_width + (static_cast<u32>(cx) - m_originX);
  return m_tileAttributes + 8u * index;
}

const RouteArea* CRouteGrid::GetCellArea(u8 x, u8 y) const {
  const RouteCell* cell = GetCell(x, y);
  if (!cell || !cell->walkable || cell->area >= m_areaCount) return nullptr;
  return &m_areas[cell->area];
}

// Keeps m_sideAreaCount in step: the old side is taken off before the new one is added, so setting
// the same side again changes nothing. A side of 2 or more is in neither count.
void CRouteGrid::SetAreaSide(u8 area, u8 side) {
  if (area >= m_areaCount) return;
  RouteArea& record = m_areas[area];
  if (record.side < 2) --m_sideAreaCount[record.side];
  if (side < 2) ++m_sideAreaCount[side];
  record.side = side;
}

void CRouteGrid::SetSidePassage(u32 bit, bool set, u8 x, u8 y) {
  RouteCell* cell = GetCell(x, y);
  if (!cell || !cell->walkable || bit >= 8) return;
  if (set)
    cell->sidePassages = static_cast<u8>(cell->sidePassages | 1u << bit);
  else
    cell->sidePassages = static_cast<u8>(cell->sidePassages & ~(1u << bit));
}

// Reads two bits per side: 1 and 2 for side 0, 3 and 4 for side 1, 5 and 6 for side 2. The lower
// bit wins and gives 0, the upper gives 1, neither gives 2. A value of 0x08 thus gives 0 for side
// 1.
u32 CRouteGrid::GetSidePassage(u8 x, u8 y, u32 side) const {
  const RouteCell* cell = GetCell(x, y);
  if (!cell || !cell->walkable || side > 2) return 2;
  if (cell->sidePassages >> (2 * side + 1) & 1) return 0;
  if (cell->sidePassages >> (2 * side + 2) & 1) return 1;
  return 2;
}

const RouteCell* CRouteGrid::GetNeighbourCell(const RouteCell* cell, u32 slot) const {
  if (!cell) return nullptr;
  if (slot == 0) return cell;
  i32 x, y;
  if (slot > 10 || !SlotTarget(cell->X(), cell->Y(), cell->flags, slot, &x, &y)) return nullptr;
  return GetCell(x, y);
}

// Works on the cell codes alone: from (4, 3) to (5, 2) is (1,-1), slot 2. Cells further apart give
// 11 even when a warp joins them.
u8 CRouteGrid::GetSlotBetween(u16 a, u16 b) const {
  return RouteSlotOfOffset(static_cast<i32>(b & 0xFF) - static_cast<i32>(a & 0xFF),
                           static_cast<i32>(b >> 8) - static_cast<i32>(a >> 8));
}

u32 CRouteGrid::CountNeighbourhoodNodes(u32 layer, const RouteCell* cell) const {
  u32 total = 0;
  for (u32 slot = 0; slot < kRouteSlotCount; ++slot) {
    const RouteCell* neighbour = GetNeighbourCell(cell, slot);
    if (neighbour && neighbour->walkable) total += neighbour->NodeCount(layer);
  }
  return total;
}

bool CRouteGrid::IsSubCellOpen(i32 subX, i32 subY) const {
  // Division truncates toward zero, so -1 / 5 would name cell 0; negatives must be refused before
  // it.
  if (subX < 0 || subY < 0) return false;
  const RouteCell* cell = GetCell(subX / 5, subY / 5);
  return cell && cell->walkable && !cell->IsSubCellBlocked(static_cast<u32>(subX % 5), static_cast<u32>(subY % 5));
}

u16 CRouteGrid::GetCellValue(u32 x, u32 y) const {
  if (!m_cellValues || x >= m_width || y >= m_height) return 0;
  return m_cellValues[(y << m_rowShift) + x];
}

// The states follow in m_cells order with no count stored, so RestoreCellStates needs a grid with
// the same cells. The buffer must hold SaveStateBytes.
u8* CRouteGrid::SaveCellStates(u8* cursor) const {
  for (u32 c = 0; c < m_cellCount; ++c) cursor = m_cells[c].SaveState(cursor);
  return cursor;
}

const u8* CRouteGrid::RestoreCellStates(const u8* cursor) {
  for (u32 c = 0; c < m_cellCount; ++c) cursor = m_cells[c].RestoreState(cursor);
  return cursor;
}

// Stores the byte and no more. The dirty count behind IsTableBuildPending is raised separately
// with MarkTablesDirty.
void CRouteGrid::SetPassage(u8 x, u8 y, u32 slot, u8 value) {
  RouteCell* cell = GetCell(x, y);
  if (!cell || !cell->walkable || slot < 1 || slot > 8) return;
  cell->passages[slot - 1] = value;
}
