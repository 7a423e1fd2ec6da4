/*
 * Keeps the state of a stage's capture points and gates on top of a route grid of 5000-unit cells,
 * and answers queries about them by cell or world position. CreateRouteGrid comes first, because
 * SetUpGates reads the grid and writes passage bits into it; SetUpPoints and SetUpGates then fill
 * fixed arrays from one battle data block. UpdatePoints later recounts officers and drops points
 * that no longer stand, while gate changes go to both the grid passages and the gate's stage
 * object. The snapshot methods save this state in a block of fixed size and check it before
 * restoring it.
 */
#include "game/stage/stage_map.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "game/battle/state/officer_record.h"
#include "game/stage/stage.h"
#include "game/stage/stage_object.h"

CStageMap* g_pStageMap = nullptr;

namespace {

// Copies the bytes instead of casting the pointer, so a field may sit at an unaligned address. The
// value is read in the host's byte order.
u32 LoadU32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

// The battle data, checked to hold every list its header counts.
struct BattleDataView {
  u32 linkLimit = 0;
  u32 pointCount = 0;  // records in the data
  u32 gateCount = 0;
  const u8* points = nullptr;
  const u8* gates = nullptr;
  const u8* cellBits = nullptr;  // one set for each point below 32
};

// The block is a 12-byte header (link limit, point count, gate count), then the point records, the
// gate records and the cell bit sets. On failure out is left untouched, and on success its
// pointers point into the services' block rather than a copy.
bool ReadBattleData(IStageMapServices* services, BattleDataView* out) {
  if (!services) return false;
  u64 size = 0;
  const u8* data = services->GetBattleData(&size);
  if (!data || size < 12) return false;
  // The counts are widened to 64 bits so that the size sum below cannot wrap for a huge 32-bit
  // count and slip past the size test.
  const u64 points = LoadU32(data + 4), gates = LoadU32(data + 8);
  const u64 sets = points < kStageMapPoints ? points : kStageMapPoints;
  const u64 need = 12 + points * kStagePointRecordBytes + gates * kStageGateRecordBytes + sets * kStagePointCellBytes;
  if (need > size) return false;  // a short block counts as none
  out->linkLimit = LoadU32(data);
  out->pointCount = static_cast<u32>(points);
  out->gateCount = static_cast<u32>(gates);
  out->points = data + 12;
  out->gates = out->points + points * kStagePointRecordBytes;
  out->cellBits = out->gates + gates * kStageGateRecordBytes;
  return true;
}

// Neighbour slot a gate looks through, indexed by kind != 0. Slots count from 1 while the passages
// array counts from 0, so kind 0 uses passage 0 and other kinds use passage 6.
constexpr u32 kSlotForGate[2] = {1, 7};

bool OfficerPresent(const u8* officer) { return officer && !OfficerStateBytesHave(officer, eOS_DEFEATED); }
bool OfficerFit(const u8* officer) {
  return OfficerPresent(officer) && OfficerStateBytesHave(officer, eOS_IN_USE) &&
         !OfficerStateBytesHave(officer, eOS_ELIMINATED | eOS_WITHDRAWN | eOS_HIDDEN);
}

}  // namespace

// ---- Life ---------------------------------------------------------------------------

CStageMap::CStageMap(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {
  // Link value 255, point index -1 and the invalid effect handle all mean "none", since zero would
  // be a valid index. The cell table uses 32 for the same purpose, one past the last point index.
  std::memset(m_gates, 0, sizeof(m_gates));
  for (StageGate& g : m_gates) {
    g.kind = kStageGateUnused;
    for (u8& l : g.links) l = 255;
  }
  std::memset(m_points, 0, sizeof(m_points));
  for (i32& p : m_pointsId334) p = -1;
  for (auto& pair : m_perBitEffects) pair[0] = pair[1] = kInvalidEffectHandle;
  for (EffectHandle& h : m_splashEffects) h = kInvalidEffectHandle;
  for (auto& pair : m_zoneEffects) pair[0] = pair[1] = kInvalidEffectHandle;
  for (EffectHandle& h : m_zone1to4Effects) h = kInvalidEffectHandle;
  // Starts the timer at a random fraction of its range: a draw of 90 gives 90 / 10 / 3 = 3
  // seconds' worth of count.
  m_soundTimer = static_cast<f32>(RandomBelow(150)) / 10.0f / 3.0f;
  std::memset(m_cellPointId332, 32, sizeof(m_cellPointId332));
  for (RouteStop& s : m_routeStops) s = {255, 255, 0, 0};
}

CStageMap* CStageMap::Make(orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  void* memory = allocator->AllocAligned(sizeof(CStageMap), alignof(CStageMap), &orgl::kAllocInfoGame);
  return memory ? new (memory) CStageMap(allocator) : nullptr;
}

// Undoes Make by hand: placement new needs an explicit destructor call before the memory goes
// back. The releases run first because they still use the map's members and its allocator.
void CStageMap::Free(orgl::IMemoryAllocator* allocator, CStageMap* map) {
  if (!map) return;
  assert(map != g_pStageMap && "the global's map is freed with it");
  map->ReleaseGrid();
  // The cell map is only borrowed, so the pointer is dropped and nothing is freed through it.
  map->m_cellMap = nullptr;
  map->ReleasePlayerEffects();
  map->ReleaseCameraEffect();
  map->ReleaseAnchorEffects();
  map->FreePointCellLists();
  map->~CStageMap();
  allocator->Free(map);
}

CStageMap* CStageMap::Get() { return g_pStageMap; }

// Setting m_grid to null at the end makes a second call harmless, so CreateRouteGrid and Free can
// both call this without knowing whether a grid exists.
void CStageMap::ReleaseGrid() {
  if (!m_grid) return;
  m_grid->Release();
  m_grid->ReleaseCellValues();
  m_grid->~CRouteGrid();
  m_allocator->Free(m_grid);
  m_grid = nullptr;
}

// Replaces any earlier grid and resets the stops, counts and event state tied to it. The result is
// 1 even when no memory was found; m_grid is then null, which the other methods test for.
u32 CStageMap::CreateRouteGrid(const u8* block, u64 size, u32 stageNumber) {
  ReleaseGrid();
  void* memory = m_allocator->AllocAligned(sizeof(CRouteGrid), alignof(CRouteGrid), &orgl::kAllocInfoGame);
  if (memory) {
    m_grid = new (memory) CRouteGrid(m_allocator);
    (void)m_grid->Load(block, size, stageNumber);  // an empty grid answers every query
    // The grid is given the array itself, and the loop below resets the same entries afterwards.
    m_grid->SetRouteStops(m_routeStops, kStageMapRouteStops);
    // Ten cell map cells span one grid cell (500 against 5000 units), so a grid 32 wide gives 320.
    m_cellMapWidth = static_cast<u16>(10 * m_grid->Width());
    m_cellMapHeight = static_cast<u16>(10 * m_grid->Height());
  }
  for (RouteStop& s : m_routeStops) s = {255, 255, 0, 0};
  m_routeStopCount = 0;
  m_gateCount = 0;
  m_gateDataCount = 0;
  m_pointCount = 0;
  m_playerReady[0] = m_playerReady[1] = 0;
  std::memset(m_eventCellFlags, 0, sizeof(m_eventCellFlags));
  m_eventCountdown = 0;
  return 1;
}

// ---- Points -------------------------------------------------------------------------

bool CStageMap::PointHasCell(u32 point, u32 x, u32 y) const {
  if (point >= kStageMapPoints || x >= 32 || y >= 32) return false;
  // Bits run row by row, lowest bit first. Cell x 5, y 2 is bit 69, which is bit 5 of byte 8.
  const u32 bit = y * 32 + x;
  return (m_pointCellBits[point][bit >> 3] >> (bit & 7) & 1) != 0;
}

// Finds the n-th cell, counting from 0, by walking the list from its head, so the cost grows with
// n. x and y are written only on success, and false marks the end for a caller that steps n
// upward.
bool CStageMap::GetPointCell(u32 point, u32 n, u8* x, u8* y) const {
  for (const StagePointCell* c = GetPointCellHead(point); c; c = c->next) {
    if (n-- != 0) continue;
    *x = c->x;
    *y = c->y;
    return true;
  }
  return false;
}

const StagePointCell* CStageMap::FindPointCell(u32 point, u32 x, u32 y) const {
  for (const StagePointCell* c = GetPointCellHead(point); c; c = c->next)
    if (c->x == x && c->y == y) return c;
  return nullptr;
}

void CStageMap::FreePointCellLists() {
  for (u32 p = 0; p < kStageMapPoints; ++p) {
    for (StagePointCell* c = m_cellHeads[p]; c;) {
      // The link is read before the node is freed, as the node's memory may not be touched
      // afterwards.
      StagePointCell* next = c->next;
      m_allocator->Free(c);
      c = next;
    }
    m_cellHeads[p] = m_cellTails[p] = nullptr;
  }
}

void CStageMap::SetPointPassage(u32 point, u32 state, u32 unused) {
  (void)unused;
  if (point < kStageMapPoints) m_pointPassage[point] = state;
}

void CStageMap::SetPointFlagWord(u32 point, u32 flag) {
  if (point < kStageMapPoints) m_pointFlags[point] = flag;
}

// Either output may be null. A point out of range yields zeros as well as false, so the outputs
// are defined in both cases.
bool CStageMap::GetPointWords(u32 point, u32* passage, u32* flag) const {
  const bool in = point < kStageMapPoints;
  if (passage) *passage = in ? m_pointPassage[point] : 0;
  if (flag) *flag = in ? m_pointFlags[point] : 0;
  return in;
}

bool CStageMap::AnyOfficerAssigned(const StagePoint& point) {
  for (u32 o : point.officers)
    if (o < kStageMapOfficers) return true;
  return false;
}

// With assigned true no officer record is read and every assigned officer counts as present, while
// fit stays 0. With false, present and fit come from the officers' current state. Ids from
// kStageMapOfficers up are empty places, and a point of type 0 keeps all three counts at zero.
void CStageMap::CountOfficers(StagePoint* point, bool assigned) {
  point->assigned = point->present = point->fit = 0;
  if (point->type == 0) return;
  for (u32 o : point->officers) {
    if (o >= kStageMapOfficers) continue;
    ++point->assigned;
    if (!assigned) {
      const u8* officer = m_services ? m_services->GetOfficer(o) : nullptr;
      if (OfficerPresent(officer)) ++point->present;
      if (OfficerFit(officer)) ++point->fit;
    }
  }
  if (assigned) point->present = point->assigned;
}

// Works in two passes: the first copies the records, the second reads the cell sets to build the
// cell lists, the bit sets and the centres. The markers are rebuilt last because they depend on
// both, and also when there is no data, so that old marks vanish.
void CStageMap::SetUpPoints() {
  std::memset(m_pointId377Cells, 0, sizeof(m_pointId377Cells));
  std::memset(m_cellPointId332, 32, sizeof(m_cellPointId332));
  m_pointId333 = m_pointId374 = -1;
  for (i32& p : m_pointsId334) p = -1;
  m_pointId334Count = 0;
  std::memset(m_pointCellBits, 0, sizeof(m_pointCellBits));
  BattleDataView data;
  if (!ReadBattleData(m_services, &data)) {
    m_pointCount = 0;
    RebuildMarkers();
    return;
  }
  FreePointCellLists();
  std::memset(m_points, 0, sizeof(m_points));
  std::memset(m_pointPassage, 0, sizeof(m_pointPassage));
  std::memset(m_pointFlags, 0, sizeof(m_pointFlags));
  u32 count = 0;
  for (u32 k = 0; k < data.pointCount && count < kStageMapPoints; ++k) {
    const u8* r = data.points + k * kStagePointRecordBytes;
    StagePoint& p = m_points[count];
    p.id = LoadU32(r);
    p.type = static_cast<u8>(LoadU32(r + 4));
    for (u32 i = 0; i < 4; ++i) {
      const u32 link = LoadU32(r + 8 + 4 * i);
      p.links[i] = link == 0xFFFFFFFFu ? 255 : static_cast<u8>(link);
    }
    p.active = static_cast<u8>(LoadU32(r + 24));
    p.cellX = static_cast<u8>(LoadU32(r + 28));
    p.cellY = static_cast<u8>(LoadU32(r + 32));
    // A first centre taken from the record's own cell: cellX 3 gives 17500. It stays in force if
    // the point's cell set turns out to be empty.
    p.centreX = 5000.0f * p.cellX + 2500.0f;
    p.centreZ = 5000.0f * p.cellY + 2500.0f;
    for (u32 i = 0; i < 5; ++i) p.officers[i] = LoadU32(r + 36 + 4 * i);
    p.factor = 1.0f;
    CountOfficers(&p, true);
    if (p.id == 333) m_pointId333 = static_cast<i32>(count);
    if (p.id == 374) m_pointId374 = static_cast<i32>(count);
    if (p.id == 334) m_pointsId334[m_pointId334Count++] = static_cast<i32>(count);
    ++count;
  }
  m_pointCount = count;

  for (u32 k = 0; k < m_pointCount; ++k) {
    StagePoint& p = m_points[k];
    const u8* bits = data.cellBits + k * kStagePointCellBytes;
    f32 sumX = 0.0f, sumZ = 0.0f;
    u32 cells = 0;
    for (u32 bit = 0; bit < 1024; ++bit) {
      if ((bits[bit >> 3] >> (bit & 7) & 1) == 0) continue;
      // A node the heap cannot give leaves the cell out of the list (its bit stays).
      if (auto* node = static_cast<StagePointCell*>(m_allocator->Alloc(sizeof(StagePointCell), &orgl::kAllocInfoGame))) {
        *node = {static_cast<u8>(bit & 31), static_cast<u8>(bit >> 5), m_cellTails[k], nullptr};
        (m_cellTails[k] ? m_cellTails[k]->next : m_cellHeads[k]) = node;
        m_cellTails[k] = node;
      }
      m_pointCellBits[k][bit >> 3] |= static_cast<u8>(1u << (bit & 7));
      // If several points with id 332 cover a cell, the one with the highest index is kept,
      // because later points overwrite earlier ones.
      if (p.id == 332) m_cellPointId332[bit] = static_cast<u8>(k);
      if (p.id == 377) m_pointId377Cells[bit >> 3] |= static_cast<u8>(1u << (bit & 7));
      sumX += 5000.0f * static_cast<f32>(bit & 31) + 2500.0f;
      sumZ += 5000.0f * static_cast<f32>(bit >> 5) + 2500.0f;
      ++cells;
    }
    if (cells == 0) continue;
    const f32 meanX = sumX / static_cast<f32>(cells), meanZ = sumZ / static_cast<f32>(cells);
    // The mean serves as centre only if it lands in one of the point's own cells, which a bent or
    // split shape can miss. The factor 0.0002 turns world units into cells, 1 / 5000.
    if (PointHasCell(k, static_cast<u32>(meanX * 0.0002f), static_cast<u32>(meanZ * 0.0002f))) {
      p.centreX = meanX;
      p.centreZ = meanZ;
      continue;
    }
    // Otherwise the centre of the listed cell nearest the mean is used. With cells (0,0) and (2,0)
    // the mean x is 7500, in cell 1, which the point lacks; both distances are equal, and the
    // strict comparison keeps the first, x 2500.
    f32 best = 0.0f;
    bool found = false;
    u8 x, y;
    for (u32 n = 0; GetPointCell(k, n, &x, &y); ++n) {
      const f32 cx = 5000.0f * x + 2500.0f, cz = 5000.0f * y + 2500.0f;
      const f32 d = (cx - meanX) * (cx - meanX) + (cz - meanZ) * (cz - meanZ);
      if (!found || d < best) {
        best = d;
        found = true;
        p.centreX = cx;
        p.centreZ = cz;
      }
    }
  }
  RebuildMarkers();
}

// Gives sides as 0 and 1, whereas GetStagePointState numbers the same types as sides 1 and 2. The
// two numberings must not be mixed.
i32 CStageMap::PointBattleSide(const StagePoint& point) {
  if (point.type == 1 || point.type == 2) return 0;
  if (point.type == 3 || point.type == 4) return 1;
  return -1;
}

// An unknown point or an absent grid counts as blocked. A walkable cell can still be blocked for
// the side the point belongs to; types without a side skip that last test.
bool CStageMap::IsPointCellBlocked(u32 point) const {
  const StagePoint* p = point < m_pointCount ? GetPoint(point) : nullptr;
  const CRouteGrid* grid = GetRouteGrid();
  if (!p || !grid) return true;
  const RouteCell* cell = grid->GetCell(p->cellX, p->cellY);
  if (!cell || !cell->walkable) return true;
  const i32 side = PointBattleSide(*p);
  return side >= 0 && grid->GetSidePassage(p->cellX, p->cellY, static_cast<u32>(side)) == 2;
}

// Returns the point's type as a level when it is active and belongs to the side, otherwise 0.
// officerFlag may be null and is cleared first, so every early return leaves it at 0.
u32 CStageMap::GetStagePointState(u32 side, u32 point, u32* officerFlag) const {
  if (officerFlag) *officerFlag = 0;
  if (point >= m_pointCount) return 0;
  const StagePoint& p = m_points[point];
  if (p.type == 0 || p.type > 6 || !p.active) return 0;
  static constexpr u32 kSideOfType[7] = {3, 1, 1, 2, 2, 0, 0};
  if (kSideOfType[p.type] != side) return 0;
  const u32 strength = m_services ? m_services->GetSideStrengthClass(side) : 2;
  u32 level = p.type;
  if (strength == 0) return 0;
  // At strength class 1 the odd types disappear and the even ones drop by one: type 4 becomes 3,
  // while type 3 gives 0.
  if (strength == 1) {
    if (level & 1) return 0;
    --level;
  }
  if (officerFlag && level >= 1) *officerFlag = AnyOfficerAssigned(p) ? 1 : 0;
  return level;
}

u32 CStageMap::GetPointSideClass(u32 side, u32 point, u32* officerFlag) const {
  const u32 level = GetStagePointState(side, point, officerFlag);
  if (level == 0 || level > 6) return 0;
  return (level & 1) ? 1 : 2;
}

// Points that are out of range or of type 0 get the neutral factor 1, as does any call with use 0.
f32 CStageMap::GetPointFactor(u32 use, u32 point) const {
  if (use == 0 || point >= m_pointCount || m_points[point].type == 0) return 1.0f;
  return m_points[point].factor;
}

// Markers hold four bits for a side: two for the class and one for an assigned officer. They are a
// cache, so a change to a point's active byte shows here only after the next rebuild.
void CStageMap::RebuildMarkers() {
  std::memset(m_markers, 0, sizeof(m_markers));
  for (u32 k = 0; k < m_pointCount; ++k) {
    const StagePoint& p = m_points[k];
    if (p.type == 0 || !p.active) continue;
    u16 value = 0;
    for (u32 s = 0; s < 2; ++s) {
      const u32 level = GetStagePointState(s, k, nullptr);
      // Level 0 leaves the side's nibble empty.
      const u32 cls = level == 0 ? 0 : (level & 1) ? 1 : 2;
      value = static_cast<u16>(value | cls << 4 * s);
      // For side 1 at level 2 with an officer, class 2 gives 0x20 and the flag adds 0x40, so the
      // point contributes 0x60. Points that share a cell are merged by OR.
      if (level != 0 && AnyOfficerAssigned(p)) value = static_cast<u16>(value | 4u << 4 * s);
    }
    for (u32 bit = 0; bit < 1024; ++bit)
      if (m_pointCellBits[k][bit >> 3] >> (bit & 7) & 1) m_markers[bit] |= value;
  }
}

// Reads the cache instead of walking the points. The officer flag comes back as 4 rather than 1,
// so callers should test it for nonzero.
u32 CStageMap::GetMapCellMarker(u32 side, u32 x, u32 y, u32* officerFlag) const {
  if (officerFlag) *officerFlag = 0;
  if (x >= 32 || y >= 32 || side > 2) return 0;
  // Side 0 is still answered at night; the others report nothing then.
  if (side >= 1 && m_services && m_services->IsNightClockTime()) return 0;
  const u32 v = m_markers[y * 32 + x] >> 4 * side & 15;
  const u32 cls = v & 3;
  if (cls == 0) return 0;
  if (officerFlag) *officerFlag = v & 4;
  // Turns a side and class back into the numbering of point types: side 1 gives 1 and 2, side 2
  // gives 3 and 4, side 0 gives 5 and 6.
  static constexpr u32 kLevelBase[3] = {4, 0, 2};
  return cls + kLevelBase[side];
}

// When officers of different sides are assigned, the last one with a record decides. Without a
// record the result is 1.
u32 CStageMap::OfficerSide(const StagePoint& point) const {
  u32 side = 1;
  for (u32 o : point.officers) {
    if (o >= kStageMapOfficers) continue;
    const u8* officer = m_services ? m_services->GetOfficer(o) : nullptr;
    if (officer) side = LoadU32(officer + 80);
  }
  // Side 2 counts as 1; so does a side the rules do not know.
  return side == 0 ? 0 : 1;
}

// The force and suppress masks carry one bit for a point and last for one call. Force beats
// suppress and can revive an inactive point; without it an inactive point is skipped and stays
// down.
void CStageMap::UpdatePoints(bool notify) {
  for (u32 k = 0; k < m_pointCount; ++k) {
    StagePoint& p = m_points[k];
    if (p.type == 0) continue;
    const u32 b = 1u << k;
    const bool forced = (m_pointForceMask & b) != 0;
    if (!p.active && !forced) continue;
    const u16 before = p.present;
    CountOfficers(&p, false);
    const u32 s = OfficerSide(p);
    // A point with no assigned officers stands by itself; one with officers needs at least one of
    // them present.
    const bool stands = p.active && (p.assigned == 0 || p.present >= 1) && (m_pointSuppressMask & b) == 0;
    if (stands || forced) {
      p.active = 1;
      // Scales from 0.8 with one officer present to 1.0 with all of them: 2 of 3 gives 0.8 + 0.2 *
      // 1 / 2 = 0.9. The signed cast matters for a forced point with none present, where the term
      // is -1 and 3 assigned give 0.7.
      p.factor = p.assigned > 1 ? 0.8f + 0.2f * static_cast<f32>(static_cast<i32>(p.present) - 1) /
                                            static_cast<f32>(p.assigned - 1)
                                : 1.0f;
      if (notify && (p.present != before || forced)) m_pointEvents |= 1u << s;
      m_fallenPoints &= ~b;
    } else {
      // The class has to be read before active is cleared, since GetStagePointState answers 0 for
      // an inactive point and the fall would go unrecorded.
      const u32 cls = GetPointSideClass(s, k, nullptr);
      p.active = 0;
      p.factor = 1.0f;
      if (cls >= 1) {
        m_fallenPoints |= b;
        // 17 sets two bits four apart, the side's change bit and its fall bit: side 1 sets bits 1
        // and 5.
        if (notify) m_pointEvents |= 17u << s;
      }
    }
  }
  m_pointForceMask = 0;
  m_pointSuppressMask = 0;
}

// ---- Gates --------------------------------------------------------------------------

bool CStageMap::GateCells(const StageGate& gate, RouteCell** cell, RouteCell** next, u32* passage) const {
  // Finds the two cells a gate joins and the passage index in the first. Both must exist and be
  // walkable; on false the outputs are not written, so callers must not read them.
  if (!m_grid || gate.kind == kStageGateUnused) return false;
  const u32 slot = kSlotForGate[gate.kind != 0];
  RouteCell* c = m_grid->GetCell(gate.cellX, gate.cellY);
  if (!c || !c->walkable) return false;
  const RouteCell* n = m_grid->GetNeighbourCell(c, slot);
  if (!n || !n->walkable || n == m_grid->EmptyCell()) return false;
  *cell = c;
  *next = const_cast<RouteCell*>(n);
  *passage = slot - 1;
  return true;
}

// A passage is stored in both cells, so both ends change together; updating one alone would leave
// the gate open from one side. The opposite direction is four steps round the eight: passage 0
// pairs with 4, and 6 with 2.
void CStageMap::SetGatePassages(RouteCell* cell, RouteCell* next, u32 passage, bool closed) {
  const u32 back = (passage + 4) & 7;
  if (closed) {
    cell->passages[passage] = static_cast<u8>(cell->passages[passage] & ~(kPassageOpen | kPassageOpenPair));
    next->passages[back] = static_cast<u8>(next->passages[back] & ~(kPassageOpen | kPassageOpenPair));
  } else {
    cell->passages[passage] = static_cast<u8>(cell->passages[passage] | kPassageOpen | kPassageOpenPair);
    next->passages[back] = static_cast<u8>(next->passages[back] | kPassageOpen | kPassageOpenPair);
  }
}

void CStageMap::SetUpGates() {
  const u32 stage = m_services ? m_services->GetStageNumber() : 0;
  // Returns before anything is reset, so the gate array keeps what it held before the call.
  if (stage >= 70 && stage <= 74) return;
  // In these stages every passage marked as a gate in the first 12 by 12 cells is opened. The
  // records are still read afterwards and can close some again.
  if (stage >= 60 && stage <= 69 && m_grid) {
    for (i32 y = 0; y < 12; ++y)
      for (i32 x = 0; x < 12; ++x) {
        RouteCell* c = m_grid->GetCell(x, y);
        if (!c || !c->walkable) continue;
        for (u32 d = 1; d <= 8; ++d) {
          if ((c->passages[d - 1] & kPassageGate) == 0) continue;
          c->passages[d - 1] = static_cast<u8>(c->passages[d - 1] | kPassageOpen | kPassageOpenPair);
          RouteCell* n = const_cast<RouteCell*>(m_grid->GetNeighbourCell(c, d));
          // The grid's empty cell is no real neighbour, so no passage bits may be written into it.
          if (n && n != m_grid->EmptyCell()) {
            const u32 back = kRouteOppositeSlot[d] - 1;
            n->passages[back] = static_cast<u8>(n->passages[back] | kPassageOpen | kPassageOpenPair);
          }
        }
      }
  }
  m_specialGate = -1;
  for (StageGate& g : m_gates) {
    std::memset(&g, 0, sizeof(g));
    g.kind = kStageGateUnused;
    for (u8& l : g.links) l = 255;
  }
  m_gateCount = 0;
  m_gateDataCount = 0;
  m_gateLinkLimit = 0;
  BattleDataView data;
  if (!ReadBattleData(m_services, &data) || !m_grid) return;
  m_gateLinkLimit = data.linkLimit;
  // This is the range of indices to loop over, while m_gateCount further down counts just the
  // records that were accepted.
  m_gateDataCount = data.gateCount < kStageMapGates ? data.gateCount : kStageMapGates;
  u32 count = 0;
  for (u32 k = 0; k < m_gateDataCount; ++k) {
    const u8* r = data.gates + k * kStageGateRecordBytes;
    const u32 kind = LoadU32(r + 32);
    if (kind == 0xFFFFFFFFu) continue;
    const i32 x = static_cast<i32>(LoadU32(r + 4)), y = static_cast<i32>(LoadU32(r + 8));
    // Cells outside the grid (or past the u8 cell range) are skipped.
    if (x < 0 || y < 0 || x > 255 || y > 255) continue;
    // A temporary gate lets GateCells test the record first, so a rejected one leaves its entry in
    // m_gates unused.
    StageGate probe{};
    probe.cellX = static_cast<u8>(x);
    probe.cellY = static_cast<u8>(y);
    probe.kind = kind > 0 ? 1 : 0;
    RouteCell *cell, *next;
    u32 passage;
    if (!GateCells(probe, &cell, &next, &passage)) continue;
    const u32 flags = LoadU32(r + 36);
    // Any nonzero flag word closes the passage here, whereas ApplyAllGateStates looks at the
    // kStageGateClosed bit alone.
    if (cell->passages[passage] & kPassageGate) SetGatePassages(cell, next, passage, flags != 0);
    // The entry is stored at the record's own index, not packed, so gate numbers match the data
    // even when earlier records were skipped.
    StageGate& g = m_gates[k];
    g.id = LoadU32(r);
    g.cellX = probe.cellX;
    g.cellY = probe.cellY;
    g.dataByte = static_cast<u8>(LoadU32(r + 12));
    for (u32 i = 0; i < 4; ++i) {
      const u32 link = LoadU32(r + 16 + 4 * i);
      // Links at or past the limit become 255, the rule CheckSnapshot applies to saved links.
      g.links[i] = link == 0xFFFFFFFFu || link >= data.linkLimit ? 255 : static_cast<u8>(link);
    }
    g.kind = static_cast<u8>(kind);
    if (g.kind == kStageGateUnused) g.kind = 1;  // keep 255 for invalid records
    g.flags = static_cast<u8>(flags);
    g.stateWord = (flags & kStageGateDataUnknownBit2) == 0 ? 1 : 0;
    ComputeGatePosition(&g);
    if (g.id == 987) m_specialGate = static_cast<i32>(k);
    ++count;
  }
  m_gateCount = count;
  // The passages changed above, so the route tables are out of date; setup finishes the rebuild
  // here instead of leaving it to UpdateRouteTableBuild.
  m_grid->MarkTablesDirty();
  m_grid->FinishTableBuild();
}

// The entries are copied, so the caller's list need not outlive the call. Entries beyond
// kStageMapPermissions are dropped, and a null list empties the table.
void CStageMap::SetBlockPermissions(const StageBlockPermission* list, u32 count) {
  m_permissionCount = list ? std::min(count, kStageMapPermissions) : 0;
  for (u32 i = 0; i < m_permissionCount; ++i) m_permissions[i] = list[i];
}

const StageBlockPermission* CStageMap::FindBlockPermission(i32 x, i32 z) const {
  for (u32 i = 0; i < m_permissionCount; ++i)
    if (m_permissions[i].x == x && m_permissions[i].z == z) return &m_permissions[i];
  return nullptr;
}

// Searches the two lines of cell map cells along the gate's edge for a cell with code 11 that has
// a like neighbour along that edge. Without a match the stored position is left as it was.
bool CStageMap::ComputeGatePosition(StageGate* gate) const {
  if (!m_cellMap || !m_cellMap->cells || gate->kind > 1) return false;
  const u32 w = m_cellMap->width, h = m_cellMap->height;
  // Signed 64-bit indices let the search step to -1 at the map's border, where the code reads as 0
  // instead of wrapping round.
  auto code = [&](i64 col, i64 row) -> u8 {
    if (col < 0 || row < 0 || col >= w || row >= h) return 0;
    return m_cellMap->cells[(static_cast<u64>(row) * w + static_cast<u64>(col)) * kStageCellBytes + 10];
  };
  bool found = false;
  const i64 x = gate->cellX, y = gate->cellY;
  for (i64 o = 0; o < 2; ++o)
    for (i64 t = 0; t < 10; ++t) {
      i64 col, row;
      bool pair;
      if (gate->kind == 0) {
        col = 10 * (x + 1) - o;
        row = 10 * y + t;
        pair = code(col, row - 1) == 11 || code(col, row + 1) == 11;
      } else {
        col = 10 * x + t;
        row = 10 * (y + 1) - o;
        pair = code(col - 1, row) == 11 || code(col + 1, row) == 11;
      }
      // The search does not stop at a match, so the last one wins. For a kind 0 gate in cell
      // (2,3), a lone pair in column 30 at rows 34 and 35 ends as x 15000, z 17500.
      if (code(col, row) == 11 && pair) {
        gate->worldX = 500.0f * static_cast<f32>(col);
        gate->worldZ = 500.0f * static_cast<f32>(row);
        found = true;
      }
    }
  return found;
}

// Anything that cannot be resolved counts as closed: a bad index, an unused gate, no grid or a
// cell that is not walkable. Otherwise the grid's passage bit decides, not the gate's flags.
bool CStageMap::IsGateClosed(u32 gate) const {
  if (gate >= kStageMapGates || !m_grid) return true;
  const StageGate& g = m_gates[gate];
  const RouteCell* c = m_grid->GetCell(g.cellX, g.cellY);
  if (!c || !c->walkable || g.kind == kStageGateUnused) return true;
  return (c->passages[kSlotForGate[g.kind != 0] - 1] & kPassageOpen) == 0;
}

// The stage object's position is preferred. Failing that, the middle of the cell's edge is used:
// kind 0 in cell (2,3) gives x 15000, z 17500.
bool CStageMap::GetGatePlace(u32 gate, f32* x, f32* z) const {
  const StageGate* g = GetGate(gate);
  if (!g || g->kind > 1) return false;
  const CStageObject* object = FindGateObject(*g);
  if (const orgl::S_FLOAT_VECTOR4* p = object ? object->GetPosition() : nullptr) {
    *x = p->x;
    *z = p->z;
    return true;
  }
  *x = static_cast<f32>(g->cellX) * 5000.0f + (g->kind == 0 ? 5000.0f : 2500.0f);
  *z = static_cast<f32>(g->cellY) * 5000.0f + (g->kind == 0 ? 2500.0f : 5000.0f);
  return true;
}

CStageObject* CStageMap::FindGateObject(const StageGate& gate) const {
  if (!m_services || gate.kind > 1) return nullptr;
  // Starts near the middle of the edge and works outward. The first object found is returned, so
  // this order decides when several lie along the edge.
  static constexpr u32 kRowOrder[8] = {5, 3, 6, 2, 7, 1, 8, 0};
  const u32 x = gate.cellX, y = gate.cellY;
  if (gate.kind == 0) {
    for (u32 o = 0; o < 2; ++o)
      for (u32 t : kRowOrder)
        if (CStageObject* obj = m_services->FindBucketObject(10 * (x + 1) - o, 10 * y + t, 2)) return obj;
  } else {
    for (u32 t : kRowOrder)
      for (u32 o = 0; o < 2; ++o)
        if (CStageObject* obj = m_services->FindBucketObject(10 * x + t, 10 * (y + 1) - o, 2)) return obj;
  }
  return nullptr;
}

// The passages change immediately whatever atOnce says; it only selects the object's command: 0
// opens, 1 closes, 2 opens at once, 3 closes at once. The grid tables are marked dirty, not
// rebuilt here.
void CStageMap::SetGateState(u32 gate, bool closed, bool atOnce) {
  if (gate >= kStageMapGates) return;
  StageGate& g = m_gates[gate];
  RouteCell *cell, *next;
  u32 passage;
  if (!GateCells(g, &cell, &next, &passage)) return;
  // A passage without the gate bit keeps its state and the flags stay as they are, but the object
  // still gets its command below.
  if (cell->passages[passage] & kPassageGate) {
    SetGatePassages(cell, next, passage, closed);
    g.flags = static_cast<u8>(closed ? g.flags | kStageGateClosed : g.flags & ~kStageGateClosed);
    m_grid->MarkTablesDirty();
  }
  if (CStageObject* obj = FindGateObject(g)) obj->ApplyCommand(closed ? (atOnce ? 3 : 1) : (atOnce ? 2 : 0));
}

// Pushes the stored flags out to the grid and the objects, which is needed after RestoreSnapshot
// because that sets only the flags. The at-once commands are used.
void CStageMap::ApplyAllGateStates() {
  for (u32 k = 0; k < m_gateDataCount; ++k) {
    const StageGate& g = m_gates[k];
    RouteCell *cell, *next;
    u32 passage;
    if (!GateCells(g, &cell, &next, &passage)) continue;
    const bool closed = (g.flags & kStageGateClosed) != 0;
    if (cell->passages[passage] & kPassageGate) {
      SetGatePassages(cell, next, passage, closed);
      m_grid->MarkTablesDirty();
    }
    if (CStageObject* obj = FindGateObject(g)) obj->ApplyCommand(closed ? 3 : 2);
  }
}

// ---- Cells --------------------------------------------------------------------------

const u8* CStageMap::GetStageCellMapCell(f32 x, f32 z) const {
  // Null comes back only when there is no cell map. A position outside the map or the grid gets
  // the first cell, so callers cannot tell it from a real hit there.
  if (!m_cellMap || !m_cellMap->cells) return nullptr;
  // 0.002 is 1 / 500: x 1250, z 600 falls in column 2 of row 1, so the index is the width plus 2.
  const f32 fx = x * 0.002f, fz = z * 0.002f;
  const bool inside = fx >= 0.0f && fz >= 0.0f && fx < m_cellMap->width && fz < m_cellMap->height &&
                      (!m_grid || m_grid->GetCellAtPosition(x, z));
  if (!inside) return m_cellMap->cells;
  const u64 index = static_cast<u64>(static_cast<u32>(fz)) * m_cellMap->width + static_cast<u32>(fx);
  return m_cellMap->cells + index * kStageCellBytes;
}

bool CStageMap::PickRandomOpenSubCell(i32 cellX, i32 cellY, i32* subX, i32* subY) const {
  return m_grid && m_grid->PickRandomOpenSubCell(cellX, cellY, subX, subY);
}

bool CStageMap::IsSubCellOpenAt(f32 x, f32 z) const {
  // Converting a float beyond the i32 range is undefined in C++, so such values are refused first.
  // Written as a negated range test, it refuses NaN too.
  if (!(x > -2.0e9f && x < 2.0e9f && z > -2.0e9f && z < 2.0e9f)) return false;
  return IsSubCellOpen(static_cast<i32>(x * 0.001f), static_cast<i32>(z * 0.001f));
}

bool CStageMap::IsSubCellOpen(i32 subX, i32 subY) const { return m_grid && m_grid->IsSubCellOpen(subX, subY); }

void CStageMap::UpdateRouteTableBuild() {
  if (m_grid) m_grid->UpdateTableBuild();
}

void CStageMap::FlagObjectRectCells() {
  std::memset(m_objectRectCells, 0, sizeof(m_objectRectCells));
  if (!m_stage) return;
  f32 min[2], max[2];
  for (u32 n = 0; n < m_stage->GetObjectRectCount() && m_stage->GetObjectRect(n, min, max); ++n) {
    // A rectangle flags just the cell holding its max corner. A corner at (12000, 6000) is cell
    // (2,1), bit 34, so bit 2 of byte 4.
    const f32 fx = max[0] * 0.0002f, fz = max[1] * 0.0002f;
    if (!(fx >= 0.0f && fz >= 0.0f && fx < 32.0f && fz < 32.0f)) continue;
    const u32 bit = static_cast<u32>(fz) * 32 + static_cast<u32>(fx);
    m_objectRectCells[bit >> 3] |= static_cast<u8>(1u << (bit & 7));
  }
}

// ---- Snapshot -----------------------------------------------------------------------

// Cell states only when they fit beside the fixed fields; a larger grid
// saves none and its passages come back from the gate flags.
u32 CStageMap::SnapshotBase() const {
  // The size follows from the grid alone, so saving, checking and restoring agree on the layout as
  // long as the same grid is loaded.
  const u32 cells = m_grid ? m_grid->SaveStateBytes() : 0;
  return cells + kStageMapSnapshotFixedBytes <= kStageMapSnapshotBytes ? cells : 0;
}

// The cursor moves by the full block size whether or not anything is written; skip reserves the
// room without touching it. The block is zeroed first so that unused bytes have a fixed value.
u8* CStageMap::SaveSnapshot(u8* cursor, bool skip) const {
  if (skip) return cursor + kStageMapSnapshotBytes;
  std::memset(cursor, 0, kStageMapSnapshotBytes);
  const u32 base = SnapshotBase();
  if (base) m_grid->SaveCellStates(cursor);
  u8* p = cursor + base;
  for (u32 k = 0; k < kStageMapPoints; ++k) p[k] = m_points[k].active;
  p += 32;
  for (const StageGate& g : m_gates) {
    p[0] = g.flags;
    p[1] = g.stateWord != 0;
    std::memcpy(p + 2, g.links, 4);
    p += 6;
  }
  for (const RouteStop& s : m_routeStops) {
    p[0] = s.x, p[1] = s.y, p[2] = s.firstFlag, p[3] = s.secondFlag;
    p += 4;
  }
  // The tail takes 270 bytes: 2 for the count, 4 and 4 for the masks, 256 for the cell flags and 4
  // for the countdown. Memcpy is used as these offsets need not be aligned.
  std::memcpy(p, &m_routeStopCount, 2);
  std::memcpy(p + 2, &m_pointEvents, 4);
  std::memcpy(p + 6, &m_fallenPoints, 4);
  std::memcpy(p + 10, m_eventCellFlags, 256);
  std::memcpy(p + 266, &m_eventCountdown, 4);
  return cursor + kStageMapSnapshotBytes;
}

// Reads the block without changing the map, so a refused snapshot leaves everything as it was.
// SetUpGates must have run already, because the link limit and the gate kinds tested here come
// from it.
bool CStageMap::CheckSnapshot(const u8* block) const {
  const u32 base = SnapshotBase();
  if (base) {
    const u32 areas = m_grid->GetAreaCount();
    for (u32 i = 0; i < m_grid->CellCount(); ++i) {
      // A cell's area index must exist in the loaded grid; 255 stands for none and passes.
      const u8 area = block[i * RouteCell::kStateBytes + 12];
      if (area != 255 && area >= areas) return false;
    }
  }
  const u8* gates = block + base + 32;
  for (u32 k = 0; k < kStageMapGates; ++k) {
    const u8* g = gates + 6 * k;
    if (g[1] > 1) return false;
    for (u32 i = 0; i < 4; ++i)
      if (g[2 + i] != 255 && g[2 + i] >= m_gateLinkLimit) return false;
    // A record that failed validation saves as it was set up.
    if (m_gates[k].kind == kStageGateUnused && (g[0] != 0 || g[1] != 0)) return false;
  }
  const u8* stops = gates + 6 * kStageMapGates;
  for (u32 i = 0; i < kStageMapRouteStops; ++i) {
    const u8* s = stops + 4 * i;
    // A stop is empty only when both coordinates are 255; one of them alone fails the range test.
    const bool empty = s[0] == 255 && s[1] == 255;
    if (!empty && (s[0] >= 32 || s[1] >= 32)) return false;
  }
  u16 count;
  std::memcpy(&count, stops + 4 * kStageMapRouteStops, 2);
  return count <= kStageMapRouteStops;
}

// The returned cursor is past the block even when the block was refused, so later data can still
// be read; applied, which may be null, tells the two cases apart.
const u8* CStageMap::RestoreSnapshot(const u8* cursor, bool* applied) {
  if (applied) *applied = false;
  if (!CheckSnapshot(cursor)) return cursor + kStageMapSnapshotBytes;
  const u32 base = SnapshotBase();
  if (base) (void)m_grid->RestoreCellStates(cursor);
  const u8* p = cursor + base;
  for (u32 k = 0; k < kStageMapPoints; ++k) m_points[k].active = p[k];
  p += 32;
  for (StageGate& g : m_gates) {
    g.flags = p[0];
    g.stateWord = p[1];
    std::memcpy(g.links, p + 2, 4);
    p += 6;
  }
  for (RouteStop& s : m_routeStops) {
    s = {p[0], p[1], p[2], p[3]};
    p += 4;
  }
  std::memcpy(&m_routeStopCount, p, 2);
  std::memcpy(&m_pointEvents, p + 2, 4);
  std::memcpy(&m_fallenPoints, p + 6, 4);
  std::memcpy(m_eventCellFlags, p + 10, 256);
  std::memcpy(&m_eventCountdown, p + 266, 4);
  // Officer counts and factors are not in the snapshot. The counts are taken afresh so that
  // UpdatePoints compares against current values, and the factor stays at 1 until it runs.
  for (u32 k = 0; k < m_pointCount; ++k) {
    m_points[k].factor = 1.0f;
    CountOfficers(&m_points[k], false);
  }
  // The markers depend on the active bytes just restored, so they are rebuilt after them.
  RebuildMarkers();
  if (m_services) m_services->RefreshSideTroops(1);
  // The caller re-applies the gates (ApplyAllGateStates).
  if (applied) *applied = true;
  return cursor + kStageMapSnapshotBytes;
}

// Reads 32 bytes and writes 16 to each output. Neither output may overlap the part copied into it,
// as memcpy does not allow that.
void SplitBoxRecord(const u8* record, u8* first, u8* second) {
  std::memcpy(first, record, 16);
  std::memcpy(second, record + 16, 16);
}
