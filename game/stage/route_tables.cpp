// Route tables: per layer, for every ordered pair of cells, the distance and
// the first-step slots of the shortest cell routes. Rows come from a Dijkstra
// over cells with a binary heap; after a gate change they are rebuilt a few
// source cells per frame, and every lookup answers unreachable meanwhile.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "engine/core/maths.h"
#include "game/stage/route_grid.h"

namespace {

constexpr orgl::S_ALLOCATION_INFO kRouteTableInfo = orgl::AllocInfo(orgl::kAllocTagGame);
constexpr u16 kNotInHeap = 0xFFFF;

// The cost of leaving a cell through `slot` on `layer`; 0 when no step.
u32 RouteStepCost(const RouteCell& cell, u32 layer, u32 slot) {
  // Each real step costs at least 2, which leaves 0 free to mean no step in m_stepCosts.
  if (slot == 9) return (cell.flags & kCellFlagWarp9) ? 2 : 0;
  if (slot == 10) return (cell.flags & kCellFlagWarp10) ? 2 : 0;
  const u8 passage = cell.passages[slot - 1];
  // Odd slots are the straight steps and even slots the diagonals.
  const u32 base = (slot & 1) ? 2 : 3;
  if (passage & kRoutePassageMask[layer]) return base;
  // A layer-1 passage seen from layer 0 is priced high rather than cut, as is a closed gate below.
  // The route through it still exists in the table, and lookups can recognise it by its distance.
  if (layer == 0 && (passage & kPassageLayer1)) return base + kRouteGatePenalty;
  if (passage & kPassageGate) return base + kRouteGatePenalty;
  return 0;
}

}  // namespace

bool CRouteGrid::AllocateRouteTables() {
  // Each row takes 1 << m_cellShift entries, so a lookup shifts instead of multiplying. That
  // stride must be at least m_cellCount, or rows would overlap. With a shift of 8, 256 cells take
  // 262144 bytes per layer; the sum is done in 64 bits so that it cannot overflow.
  const u64 bytes = 4ull * (u64{m_cellCount} << m_cellShift);
  for (u32*& table : m_routeTables) {
    table = static_cast<u32*>(m_allocator->AllocAligned(bytes, 2, &kRouteTableInfo));
    if (!table) return false;
  }
  m_stepTargets = static_cast<u16*>(m_allocator->Alloc(2ull * 10 * m_cellCount, &kRouteTableInfo));
  m_stepCosts = static_cast<u16*>(m_allocator->Alloc(2ull * 2 * 10 * m_cellCount, &kRouteTableInfo));
  if (!m_stepTargets || !m_stepCosts) return false;
  // ComputeTableRow reads only the flattened step arrays, so they must be filled before the first
  // row.
  PrepareTableBuild();
  for (u32 layer = 0; layer < kRouteLayerCount; ++layer)
    for (u32 c = 0; c < m_cellCount; ++c) ComputeTableRow(layer, static_cast<u16>(c));
  m_tableDirty = 0;
  m_buildCursor = kRouteBuildComplete;
  return true;
}

void CRouteGrid::PrepareTableBuild() {
  for (u32 c = 0; c < m_cellCount; ++c) {
    for (u32 slot = 1; slot < kRouteSlotCount; ++slot) {
      const u32 i = c * 10 + slot - 1;
      const RouteCell* target = GetNeighbourCell(&m_cells[c], slot);
      const bool reachable = target && target->walkable;
      // An unusable target gets cost 0 on both layers. ComputeTableRow skips zero costs before it
      // reads the target, so 0xFFFF is never used as an index.
      m_stepTargets[i] = reachable ? static_cast<u16>(CellIndex(target)) : 0xFFFF;
      for (u32 layer = 0; layer < kRouteLayerCount; ++layer)
        m_stepCosts[layer * 10 * m_cellCount + i] =
            reachable ? static_cast<u16>(RouteStepCost(m_cells[c], layer, slot)) : 0;
    }
  }
}

// Fills one row: the distance from source in the high 16 bits of each entry, and in the low 16
// bits one bit for each first slot that starts a shortest route. m_heap and m_heapPos are scratch
// space shared by all calls, so two rows cannot be built at the same time.
void CRouteGrid::ComputeTableRow(u32 layer, u16 source) {
  assert(layer < kRouteLayerCount && source < m_cellCount && m_routeTables[layer] && m_stepTargets);
  u32* row = m_routeTables[layer] + (u32{source} << m_cellShift);
  // Unreached cells keep distance 0xFFFF, which any real distance undercuts. The same fill sets
  // each heap position to kNotInHeap.
  std::memset(row, 0xFF, 4u * m_cellCount);
  std::memset(m_heapPos, 0xFF, 2u * m_cellCount);
  const auto distance = [row](u32 cell) { return RouteEntryDistance(row[cell]); };
  // Distance 0 with bit 0 set: slot 0 stands for staying in place.
  row[source] = 0x0001;
  m_heap[0] = source;
  m_heapPos[source] = 0;
  u32 heapSize = 1;

  while (heapSize > 0) {
    const u16 c = m_heap[0];
    // Costs are positive, so a popped cell already has its final distance and does not enter the
    // heap again. The heap therefore holds at most m_cellCount cells.
    m_heapPos[c] = kNotInHeap;
    if (--heapSize > 0) {
      const u16 moved = m_heap[heapSize];
      const u16 movedDistance = distance(moved);
      // The last heap entry refills the root: smaller children move up into the gap until it fits.
      // m_heapPos follows each move, because the relaxation below finds cells through it.
      u32 i = 0;
      for (;;) {
        u32 child = 2 * i + 1;
        if (child >= heapSize) break;
        if (child + 1 < heapSize && distance(m_heap[child + 1]) < distance(m_heap[child])) ++child;
        if (!(distance(m_heap[child]) < movedDistance)) break;
        m_heap[i] = m_heap[child];
        m_heapPos[m_heap[i]] = static_cast<u16>(i);
        i = child;
      }
      m_heap[i] = moved;
      m_heapPos[moved] = static_cast<u16>(i);
    }

    const u32 cellDistance = distance(c);
    const u16* targets = m_stepTargets + c * 10u;
    const u16* costs = m_stepCosts + (layer * m_cellCount + c) * 10u;
    for (u32 slot = 1; slot < kRouteSlotCount; ++slot) {
      const u32 cost = costs[slot - 1];
      if (cost == 0) continue;
      const u16 t = targets[slot - 1];
      // Saturate: a wrapped distance would look short.
      const u16 d = static_cast<u16>(cellDistance + cost < kRouteMaxDistance ? cellDistance + cost : kRouteMaxDistance);
      // Steps out of the source start a route, so they set their own slot bit. Later cells pass on
      // the first steps of the cell they are reached from.
      const u32 mask = c == source ? 1u << slot : RouteEntryMask(row[c]);
      if (d < distance(t)) {
        // A shorter route replaces the whole entry, which also drops the first steps of the longer
        // ones.
        row[t] = u32{d} << 16 | mask;
        u32 i = m_heapPos[t];
        // A cell already in the heap moves up from its present position instead of being added
        // twice.
        if (i == kNotInHeap) i = heapSize++;
        while (i > 0) {
          const u32 parent = (i - 1) / 2;
          if (distance(m_heap[parent]) < d) break;
          m_heap[i] = m_heap[parent];
          m_heapPos[m_heap[i]] = static_cast<u16>(i);
          i = parent;
        }
        m_heap[i] = t;
        m_heapPos[t] = static_cast<u16>(i);
      } else if (d == distance(t)) {
        // A tie keeps both first steps. On an open grid, (0,0) to (2,1) costs 2 + 3 through slot 1
        // and 3 + 2 through slot 8, so the mask ends as 0x102.
        row[t] |= mask;
      }
    }
  }
}

void CRouteGrid::UpdateTableBuild() {
  if (IsTableBuildPending()) ContinueTableBuild();
}

void CRouteGrid::ContinueTableBuild() {
  if (!m_routeTables[0] || !m_routeTables[1] || m_cellCount == 0) return;
  if (m_tableDirty) {
    // Clearing the flag here lets a change made between slices set it again, which restarts the
    // build from cell 0 with fresh step arrays.
    m_tableDirty = 0;
    m_buildCursor = 0;
    PrepareTableBuild();
  }
  if (m_buildCursor == kRouteBuildComplete) return;
  IRouteSliceClock* clock = m_clock ? m_clock : GetTimeoutTimerSliceClock();
  clock->Start(kRouteSliceMicroseconds);
  const u32 first = m_buildCursor;
  while (m_buildCursor < m_cellCount) {
    // At least one cell a slice, however late the slice starts.
    if (m_buildCursor != first && clock->Expired()) {
      // Both ways out of the loop reset the clock, so each Start has its Reset.
      clock->Reset();
      return;
    }
    // Both layers are built before the cursor moves, so a row index below the cursor is current in
    // both tables.
    ComputeTableRow(0, static_cast<u16>(m_buildCursor));
    ComputeTableRow(1, static_cast<u16>(m_buildCursor));
    ++m_buildCursor;
  }
  m_buildCursor = kRouteBuildComplete;
  clock->Reset();
}

void CRouteGrid::FinishTableBuild() {
  // ContinueTableBuild returns without progress under these same conditions, so the loop below
  // would never end without this check.
  if (!m_routeTables[0] || !m_routeTables[1] || m_cellCount == 0) return;
  while (IsTableBuildPending()) ContinueTableBuild();
}

void CRouteGrid::LookupEntry(RouteLookup* out, const RouteCell* from, const RouteCell* to, u32 layer,
                             bool force) const {
  out->grid = this;
  out->from = from;
  out->to = to;
  out->layer = static_cast<u16>(layer);
  out->slot = 0;
  // Each refusal below leaves this entry, so callers can test the result without knowing the
  // reason.
  out->entry = kRouteEntryUnusable;
  if (!from || !to || !from->walkable || !to->walkable || layer >= kRouteLayerCount || !m_routeTables[layer]) return;
  // With force, the entry may come from a row that has not been rebuilt yet.
  if (IsTableBuildPending() && !force) return;
  out->entry = m_routeTables[layer][(CellIndex(from) << m_cellShift) + CellIndex(to)];
}

bool CRouteGrid::IsRouteReady(const RouteLookup& lookup) const {
  // The entry is a copy, but the pending state is read now, so a lookup taken before a gate change
  // stops being ready. An unreached entry has a full mask and is rejected by its distance.
  return RouteEntryMask(lookup.entry) != 0 && !IsTableBuildPending() && m_routeTables[0] &&
         RouteEntryDistance(lookup.entry) < kRouteUnreachable;
}

void CRouteGrid::StepAlongTable(RouteLookup* lookup, u32 step) const {
  const RouteCell* next = GetNeighbourCell(lookup->from, step);
  lookup->slot = static_cast<u8>(step);
  if (!next) {
    lookup->entry = kRouteEntryUnusable;
    return;
  }
  LookupEntry(lookup, next, lookup->to, lookup->layer, false);
  // LookupEntry cleared the slot, so it is stored again.
  lookup->slot = static_cast<u8>(step);
}

u16 CRouteGrid::GetCellDistance(i32 x1, i32 y1, i32 x2, i32 y2, u32 layer) const {
  const RouteCell* a = GetCell(x1, y1);
  const RouteCell* b = GetCell(x2, y2);
  if (!a || !b || !a->walkable || !b->walkable) return kRouteUnreachable;
  // Answered before the table is read, so it also holds during a rebuild.
  if (a == b) return 0;
  RouteLookup lookup;
  LookupEntry(&lookup, a, b, layer, false);
  return IsRouteReady(lookup) ? RouteEntryDistance(lookup.entry) : kRouteUnreachable;
}

void CRouteGrid::GetNextRouteCell(i32* outX, i32* outY, i32 startX, i32 startY, i32 goalX, i32 goalY, u32 layer,
                                  u32 stopKind, bool ignoreStops) const {
  *outX = startX;
  *outY = startY;
  const RouteCell* start = GetCell(startX, startY);
  const RouteCell* goal = GetCell(goalX, goalY);
  if (!start || !goal || !start->walkable || !goal->walkable) return;
  RouteLookup lookup;
  LookupEntry(&lookup, start, goal, layer, false);
  const u16 mask = RouteEntryMask(lookup.entry);
  // A mask of 0x0001 means start and goal are the same cell, and the outputs already hold the
  // start.
  if (!IsRouteReady(lookup) || mask == 0x0001) return;
  for (u32 slot = 1; slot < kRouteSlotCount; ++slot) {
    // The mask can name a slot behind a closed gate, since the table prices those. Such a slot is
    // not walked through; the next shortest first step is tried, and if none is left the outputs
    // stay at the start.
    if (!(mask >> slot & 1) || !IsSlotOpen(start, layer, slot)) continue;
    if (!ignoreStops && !IsSlotCellFree(start, layer, slot, stopKind)) continue;
    const RouteCell* next = GetNeighbourCell(start, slot);
    if (!next) continue;
    *outX = next->X();
    *outY = next->Y();
    return;
  }
}

bool CRouteGrid::IsSlotOpen(const RouteCell* cell, u32 layer, u32 slot) const {
  if (!cell || layer >= kRouteLayerCount) return false;
  if (slot == 0) return true;
  if (slot <= 8) return (cell->passages[slot - 1] & kRoutePassageMask[layer]) != 0;
  if (slot == 9) return (cell->flags & kCellFlagWarp9) != 0;
  if (slot == 10) return (cell->flags & kCellFlagWarp10) != 0;
  return false;
}

bool CRouteGrid::IsCellStepOpen(i32 x, i32 y, i32 x2, i32 y2, u32 layer) const {
  const u8 slot = RouteSlotOfOffset(x2 - x, y2 - y);
  // An offset that matches no slot is answered true before any cell is looked at.
  if (slot == kRouteNoSlot) return true;
  const RouteCell* cell = GetCell(x, y);
  if (!cell || !cell->walkable) return false;
  return IsSlotOpen(cell, layer, slot);
}

// A negative side accepts all areas. Reverse measures from the area to the cell, which can differ
// because warps may be one-way.
const RouteArea* CRouteGrid::FindNearestAreaOfSide(i32 x, i32 y, i32 side, bool reverse) const {
  if (IsTableBuildPending() || !m_routeTables[0]) return nullptr;
  const RouteCell* cell = GetCell(x, y);
  if (!cell || !cell->walkable) return nullptr;
  const RouteArea* best = nullptr;
  u16 bestDistance = kRouteUnreachable;
  for (u32 k = 0; k < m_areaCount; ++k) {
    const RouteArea& area = m_areas[k];
    if (side >= 0 && area.side != side) continue;
    RouteLookup lookup;
    if (reverse)
      LookupEntry(&lookup, area.cell, cell, 0, false);
    else
      LookupEntry(&lookup, cell, area.cell, 0, false);
    const u16 d = RouteEntryDistance(lookup.entry);
    // Any route through a closed gate costs at least the penalty and is dropped here. So is an
    // open route that long: with a penalty of 256, that is 128 straight steps.
    if (RouteEntryMask(lookup.entry) == 0 || d >= kRouteGatePenalty) continue;
    // The strict comparison lets the lower index win a tie.
    if (!best || d < bestDistance) {
      best = &area;
      bestDistance = d;
    }
  }
  return best;
}

bool CRouteGrid::PickRandomOpenSubCell(i32 cellX, i32 cellY, i32* subX, i32* subY) const {
  // An avoided sub-cell far outside every cell keeps every candidate.
  return PickRandomOpenSubCellAway(cellX, cellY, subX, subY, -1000, -1000);
}

bool CRouteGrid::PickRandomOpenSubCellAway(i32 cellX, i32 cellY, i32* subX, i32* subY, i32 avoidX, i32 avoidY) const {
  *subX = 5 * cellX;
  *subY = 5 * cellY;
  const RouteCell* cell = GetCell(cellX, cellY);
  if (!cell || !cell->walkable) return false;
  i32 candidates[25][2];
  u32 count = 0;
  for (i32 x = 5 * cellX; x < 5 * cellX + 5; ++x) {
    for (i32 y = 5 * cellY; y < 5 * cellY + 5; ++y) {
      // The larger of the two axis distances, so the avoided sub-cell and its eight neighbours
      // drop out.
      const i32 away = std::max(std::abs(x - avoidX), std::abs(y - avoidY));
      if (away <= 1 || !IsSubCellOpen(x, y)) continue;
      candidates[count][0] = x;
      candidates[count][1] = y;
      ++count;
    }
  }
  if (count == 0) return false;
  // A lone candidate is taken without drawing a random number.
  const u32 pick = count == 1 ? 0 : RandomBelow(count);
  *subX = candidates[pick][0];
  *subY = candidates[pick][1];
  return true;
}
