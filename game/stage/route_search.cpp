// Node level of the routes: a Dijkstra from every node over its cell's
// eleven slot cells (built once at load), route start from a request and the
// step-by-step advance that hands a unit its next target point, plus target
// clamping for the AI.
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/collision/height_map.h"
#include "engine/core/maths.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_cell_map.h"

namespace {

constexpr orgl::S_ALLOCATION_INFO kRouteSearchInfo = orgl::AllocInfo(orgl::kAllocTagGame);
constexpr u16 kSearchNotInHeap = 0xFFFF;
constexpr f32 kCandidateEpsilon = 1.1920929e-05f;
// Distance for a link that doesn't resolve or that no sweep reaches. It is finite, so such a link
// still becomes a candidate while the list is empty.
constexpr f32 kNoSegmentDistance = 4294967296.0f;
constexpr f32 kPathSweepRadius = 50.0f;

// A candidate list on the stack.
template <u32 N>
struct CandidateBuffer {
  u32 codes[N];
  RouteCandidates list{codes, N, 0, 0.0f};
  CandidateBuffer() = default;
  CandidateBuffer(const CandidateBuffer&) = delete;
  CandidateBuffer& operator=(const CandidateBuffer&) = delete;
};

// Bit 16 is set as a stop, because __builtin_ctz is undefined for 0: mask 0x000A gives 1, an empty
// mask gives 16. Callers treat results over 10 as no slot or take them modulo 11.
u32 LowestRouteSlot(u16 mask) { return static_cast<u32>(__builtin_ctz(mask | 0x10000u)); }

void SetRoutePoint(f32 out[2], f32 x, f32 z) {
  out[0] = x;
  out[1] = z;
}

// Scratch entry i: low half heap element i (slot << 8 | node), high half the
// heap position of neighbourhood node i.
u16 ScratchElement(const u32* scratch, u32 i) { return static_cast<u16>(scratch[i]); }
// Both halves can share one array because a node is in the heap at most once, so the heap can't
// outgrow the neighbourhood.
u16 ScratchPosition(const u32* scratch, u32 i) { return static_cast<u16>(scratch[i] >> 16); }
void SetScratchElement(u32* scratch, u32 i, u16 v) { scratch[i] = (scratch[i] & 0xFFFF0000u) | v; }
void SetScratchPosition(u32* scratch, u32 i, u16 v) { scratch[i] = (scratch[i] & 0xFFFFu) | u32{v} << 16; }

}  // namespace

// ---- Node searches ----------------------------------------------------------------

void CRouteGrid::SizeNodeSearches() {
  // Sizes both buffers for the whole grid: one search record per node and layer, and in each
  // record one cost for each node of the neighbourhood. A cell with 2 nodes in a neighbourhood of
  // 6 adds 2 records and 12 costs. The sums are 64 bits wide, as the cost total grows with the
  // product of two node counts.
  u64 needed = 0, costBytes = 0;
  u32 largest = 0;
  for (u32 c = 0; c < m_cellCount; ++c) {
    for (u32 layer = 0; layer < kRouteLayerCount; ++layer) {
      const u32 count = m_cells[c].NodeCount(layer);
      const u32 neighbourhood = CountNeighbourhoodNodes(layer, &m_cells[c]);
      needed += count;
      costBytes += u64{neighbourhood} * count * sizeof(RouteNodeCost);
      if (neighbourhood > largest) largest = neighbourhood;
    }
  }
  m_nodeSearchNeeded = static_cast<u32>(needed);
  m_maxNeighbourhoodNodes = largest;
  m_nodeCostBytes = costBytes + 1024;
  m_nodeSearchCount = 0;
  if (needed == 0) return;
  m_nodeCostBuffer = static_cast<RouteNodeCost*>(m_allocator->Alloc(m_nodeCostBytes, &kRouteSearchInfo));
  m_nodeSearches =
      static_cast<RouteNodeSearch*>(m_allocator->Alloc(sizeof(RouteNodeSearch) * needed, &kRouteSearchInfo));
  if (!m_nodeCostBuffer || !m_nodeSearches) {
    // Routes then run without node costs; the caller is not told.
    FreeBuffer(reinterpret_cast<void**>(&m_nodeCostBuffer));
    // Both go together, and BuildNodeSearches takes a null m_nodeSearches as nothing to build.
    FreeBuffer(reinterpret_cast<void**>(&m_nodeSearches));
    return;
  }
  m_nodeSearchCount = m_nodeSearchNeeded;
}

// Fills the records cell by cell, then layer by layer, then node by node. A cell keeps just the
// pointer to its first record, so looking one up by layer and node depends on this order. Returns
// true when there is nothing to build, and false only if the scratch buffer can't be allocated.
bool CRouteGrid::BuildNodeSearches() {
  if (!m_nodeSearches || m_maxNeighbourhoodNodes == 0) return true;
  auto* scratch = static_cast<u32*>(m_allocator->Alloc(4ull * m_maxNeighbourhoodNodes, &kRouteSearchInfo));
  if (!scratch) return false;
  RouteNodeCost* costCursor = m_nodeCostBuffer;
  RouteNodeSearch* record = m_nodeSearches;
  for (u32 c = 0; c < m_cellCount; ++c) {
    RouteCell& cell = m_cells[c];
    cell.nodeSearches = record;
    for (u32 layer = 0; layer < kRouteLayerCount; ++layer)
      for (u32 k = 0; k < cell.NodeCount(layer); ++k)
        SearchNeighbourhood(record++, layer, &cell, k, &costCursor, scratch);
  }
  assert(record == m_nodeSearches + m_nodeSearchCount);
  m_allocator->Free(scratch);
  return true;
}

// Dijkstra from one node over its cell and the cells of the other ten slots, on one layer. The
// record ends up with a cost block per slot, null where the slot has no walkable cell with nodes;
// a cost below 0 means unreached. The heap tracks positions, so a node whose cost drops is moved
// up rather than pushed again.
void CRouteGrid::SearchNeighbourhood(RouteNodeSearch* record, u32 layer, const RouteCell* centre, u32 node,
                                     RouteNodeCost** costCursor, u32* scratch) {
  const RouteCell* slotCells[kRouteSlotCount] = {};
  u32 base[kRouteSlotCount] = {};
  u32 running = 0;
  for (u32 slot = 0; slot < kRouteSlotCount; ++slot) {
    record->costs[slot] = nullptr;
    const RouteCell* cell = GetNeighbourCell(centre, slot);
    const u32 count = cell && cell->walkable ? cell->NodeCount(layer) : 0;
    if (count == 0) continue;
    assert(running + count <= m_maxNeighbourhoodNodes);
    slotCells[slot] = cell;
    // base turns a slot and node number into one index: with 3 nodes in slot 0 and 2 in slot 1,
    // node 1 of slot 1 is 3 + 1 = 4.
    base[slot] = running;
    RouteNodeCost* costs = *costCursor;
    *costCursor += count;
    for (u32 n = 0; n < count; ++n) {
      // The start node keeps this 0xFFFF, as no link leads back to it for less than 0; GetNodeStep
      // relies on that to notice it is already at the goal node.
      costs[n] = RouteNodeCost{0xFFFF, 0, -1.0f};
      SetScratchPosition(scratch, running + n, kSearchNotInHeap);
    }
    record->costs[slot] = costs;
    running += count;
  }
  assert(record->costs[0] && node < centre->NodeCount(layer));
  const auto cost = [record](u16 element) { return record->costs[element >> 8][element & 0xFF].cost; };

  record->costs[0][node].cost = 0.0f;
  SetScratchElement(scratch, 0, static_cast<u16>(node));
  SetScratchPosition(scratch, base[0] + node, 0);
  u32 heapSize = 1;
  while (heapSize > 0) {
    const u16 popped = ScratchElement(scratch, 0);
    const u32 s = popped >> 8, n = popped & 0xFF;
    SetScratchPosition(scratch, base[s] + n, kSearchNotInHeap);
    if (--heapSize > 0) {
      // The last element fills the gap at the root and sinks until neither child is cheaper.
      // Positions are rewritten along the way, so that a later cost drop finds its node.
      const u16 moved = ScratchElement(scratch, heapSize);
      const f32 movedCost = cost(moved);
      u32 i = 0;
      for (;;) {
        u32 child = 2 * i + 1;
        if (child >= heapSize) break;
        if (child + 1 < heapSize && cost(ScratchElement(scratch, child + 1)) < cost(ScratchElement(scratch, child)))
          ++child;
        const u16 element = ScratchElement(scratch, child);
        if (!(cost(element) < movedCost)) break;
        SetScratchElement(scratch, i, element);
        SetScratchPosition(scratch, base[element >> 8] + (element & 0xFF), static_cast<u16>(i));
        i = child;
      }
      SetScratchElement(scratch, i, moved);
      SetScratchPosition(scratch, base[moved >> 8] + (moved & 0xFF), static_cast<u16>(i));
    }

    const RouteNode from = GetNode(slotCells[s]->FirstNode(layer) + n);
    const f32 fromCost = record->costs[s][n].cost;
    for (u32 l = 0; l < from.linkCount; ++l) {
      const RouteLink link = GetLink(from.firstLink + l);
      // Turns a link as seen from the cell in slot s into a slot of the centre. Going west (5)
      // from the east neighbour (1) comes back to 0; anything over 10 has left the neighbourhood
      // and is ignored, even if the grid goes on there.
      const u32 t = RouteSlotTransition(static_cast<u8>(s), link.slot);
      if (t > 10 || !record->costs[t] || link.node >= slotCells[t]->NodeCount(layer)) continue;
      const RouteNode to = GetNode(slotCells[t]->FirstNode(layer) + link.node);
      const i32 dx = to.x - from.x, dz = to.z - from.z;
      // Coordinates count hundreds of world units: a link of (3, 4) costs the root of 300 * 300 +
      // 400 * 400, which is 500. A link longer than 99 on either axis costs a flat 2000 instead.
      const f32 edge =
          std::abs(dx) <= 99 && std::abs(dz) <= 99
              ? std::sqrt(static_cast<f32>(100 * dx) * (100 * dx) + static_cast<f32>(100 * dz) * (100 * dz))
              : 2000.0f;
      const f32 newCost = fromCost + edge;
      RouteNodeCost& entry = record->costs[t][link.node];
      // Equal costs don't replace an entry, so the first path found wins. Edges are never
      // negative, so a popped node can't get cheaper and doesn't come back into the heap.
      if (!(entry.cost < 0.0f || entry.cost > newCost)) continue;
      entry.cost = newCost;
      // Remembers the link taken out of the start node, not the last hop: links of the start write
      // their own index and later nodes inherit it. One lookup then gives the next move toward a
      // goal node.
      entry.firstLink = (s == 0 && n == node) ? static_cast<u16>(l) : record->costs[s][n].firstLink;
      const u16 element = static_cast<u16>(t << 8 | link.node);
      u32 i = ScratchPosition(scratch, base[t] + link.node);
      if (i == kSearchNotInHeap) i = heapSize++;
      while (i > 0) {
        const u32 parent = (i - 1) / 2;
        const u16 up = ScratchElement(scratch, parent);
        if (cost(up) < newCost) break;
        SetScratchElement(scratch, i, up);
        SetScratchPosition(scratch, base[up >> 8] + (up & 0xFF), static_cast<u16>(i));
        i = parent;
      }
      SetScratchElement(scratch, i, element);
      SetScratchPosition(scratch, base[t] + link.node, static_cast<u16>(i));
    }
  }
}

// ---- Stage questions ----------------------------------------------------------------

void CRouteGrid::GetGroundPoint(f32 x, f32 z, orgl::S_FLOAT_VECTOR4* out) const {
  const orgl::CHeightMapCollision* map = m_stage ? m_stage->GetActiveHeightMap() : nullptr;
  *out = orgl::S_FLOAT_VECTOR4{x, map ? orgl::HeightMapGetHeight(map, x, z) : 0.0f, z, 1.0f};
}

bool CRouteGrid::IsStraightPathClear(u32 layer, f32 ax, f32 az, f32 bx, f32 bz) const {
  // Layer 1 has no sweep. The callers below pass 0 even for a route on layer 1, so their sweep
  // runs along the ground either way.
  if (layer != 0) return false;
  if (!m_stage) return true;  // no stage collision to hit
  orgl::S_FLOAT_VECTOR4 a, b;
  GetGroundPoint(ax, az, &a);
  GetGroundPoint(bx, bz, &b);
  return m_stage->IsSweepClear(a, b, kPathSweepRadius);
}

bool CRouteGrid::HasRouteStop(const RouteCell* cell) const {
  for (u32 i = 0; i < m_stopCount; ++i)
    if (m_stops[i].x != 255 && m_stops[i].x == cell->X() && m_stops[i].y == cell->Y()) return true;
  return false;
}

// True means no stop stands in the way, not that the step is possible: a slot without a cell also
// gives true. Kind 2 is held up by any stop, kind 0 by one with either flag, kind 1 by one with
// secondFlag. A stop with x = 255 is an unused entry.
bool CRouteGrid::IsSlotCellFree(const RouteCell* cell, u32 /*layer*/, u32 slot, u32 stopKind) const {
  const RouteCell* target = GetNeighbourCell(cell, slot);
  if (!target) return true;
  for (u32 i = 0; i < m_stopCount; ++i) {
    const RouteStop& stop = m_stops[i];
    if (stop.x == 255 || stop.x != target->X() || stop.y != target->Y()) continue;
    if (stopKind == 2) return false;
    if (stopKind == 0 && (stop.firstFlag || stop.secondFlag)) return false;
    if (stopKind == 1 && stop.secondFlag) return false;
  }
  return true;
}

bool CRouteGrid::IsStageCellBlocked(f32 x, f32 z) const {
  const StageCellMap* map = m_stage ? m_stage->GetCellMap() : nullptr;
  return map && StageGridContains(map, x, z, true, 0) != 0;
}

// ---- Segments and candidates --------------------------------------------------------

bool CRouteGrid::ResolveSegment(u32 code, u32 layer, Segment* out) const {
  // Checks the cell, node and link of the code against the grid before using them, so a code held
  // over in a RouteState can simply fail to resolve. out is written only on success.
  const RouteCell* cell = GetCellByCode(NodeCodeCell(code));
  if (!cell || !cell->walkable || layer >= kRouteLayerCount || NodeCodeNode(code) >= cell->NodeCount(layer))
    return false;
  const RouteNode a = GetNode(cell->FirstNode(layer) + NodeCodeNode(code));
  if (NodeCodeLink(code) >= a.linkCount) return false;
  const RouteLink link = GetLink(a.firstLink + NodeCodeLink(code));
  const RouteCell* target = GetNeighbourCell(cell, link.slot);
  if (!target || !target->walkable || link.node >= target->NodeCount(layer)) return false;
  const RouteNode b = GetNode(target->FirstNode(layer) + link.node);
  *out = Segment{a.x * 100.0f, a.z * 100.0f, b.x * 100.0f, b.z * 100.0f, target, link.node};
  return true;
}

// Compares dot products along the link to see whether the point lies before a, after b or between
// them. For a (0, 0), b (1000, 0) and point (500, 300) they are 0, 1000000 and 500000, so it is
// between; with a clear sweep to the midpoint the cross product gives 300000 / 1000 = 300.
f32 CRouteGrid::DistanceToLinkSegment(u32 code, const f32 point[2], u32 layer) const {
  Segment s;
  if (!ResolveSegment(code, layer, &s)) return kNoSegmentDistance;
  const f32 px = point[0], pz = point[1];
  const f32 dx = s.bx - s.ax, dz = s.bz - s.az;
  const f32 dp = dx * px + dz * pz, da = dx * s.ax + dz * s.az, db = dx * s.bx + dz * s.bz;
  if (dp <= da && IsStraightPathClear(0, px, pz, s.ax, s.az)) return std::hypot(px - s.ax, pz - s.az);
  if (dp >= db && IsStraightPathClear(0, px, pz, s.bx, s.bz)) return std::hypot(px - s.bx, pz - s.bz);
  const f32 length = std::hypot(dx, dz);
  if (IsStraightPathClear(0, px, pz, (s.ax + s.bx) * 0.5f, (s.az + s.bz) * 0.5f)) {
    // A link onto its own node has no direction: its distance is the point's.
    if (length == 0.0f) return std::hypot(px - s.ax, pz - s.az);
    return std::abs(dz * px - dx * pz - (dz * s.ax - dx * s.az)) / length;
  }
  return kNoSegmentDistance;
}

// Nearest point of the link, without sweeps. Point (250, 400) against a (0, 0) and b (1000, 0)
// gives t = 0.25 and (250, 0). A link of length 0 returns in the first test, so the division can't
// meet db == da. An unresolved code yields (0, 0).
void CRouteGrid::ProjectOnLinkSegment(u32 code, const f32 point[2], u32 layer, f32 out[2]) const {
  Segment s;
  if (!ResolveSegment(code, layer, &s)) return SetRoutePoint(out, 0.0f, 0.0f);
  const f32 dx = s.bx - s.ax, dz = s.bz - s.az;
  const f32 dp = dx * point[0] + dz * point[1], da = dx * s.ax + dz * s.az, db = dx * s.bx + dz * s.bz;
  if (dp <= da) return SetRoutePoint(out, s.ax, s.az);
  if (dp >= db) return SetRoutePoint(out, s.bx, s.bz);
  const f32 t = (dp - da) / (db - da);
  SetRoutePoint(out, s.ax + dx * t, s.az + dz * t);
}

// Keeps the links nearest to the point whose slot is in slotMask, several if they tie. best stays
// in the list between calls, so a second call for another cell competes with the first: with best
// at 300, a link at 200 clears the list and one at 400 is dropped. Bit 0 of the mask picks links
// inside the cell. A cell with a route stop adds nothing.
void CRouteGrid::CollectNearestNodes(RouteCandidates* list, u16 cellCode, u16 slotMask, const f32 point[2],
                                     u32 layer) const {
  const RouteCell* cell = GetCellByCode(cellCode);
  if (!cell || !cell->walkable || layer >= kRouteLayerCount || HasRouteStop(cell) || list->capacity == 0) return;
  for (u32 k = 0; k < cell->NodeCount(layer); ++k) {
    const RouteNode node = GetNode(cell->FirstNode(layer) + k);
    for (u32 l = 0; l < node.linkCount && l < 256; ++l) {
      if (!(slotMask >> GetLink(node.firstLink + l).slot & 1)) continue;
      const u32 code = RouteNodeCode(cell->X(), cell->Y(), k, l);
      const f32 d = DistanceToLinkSegment(code, point, layer);
      if (list->count == 0 || d < list->best - kCandidateEpsilon) {
        list->codes[0] = code;
        list->count = 1;
        list->best = d;
      } else if (d <= list->best + kCandidateEpsilon && list->count < list->capacity) {
        list->codes[list->count++] = code;
      }
    }
  }
}

// Takes matching links in node order without measuring them, up to the capacity. Unlike
// CollectNearestNodes it leaves best alone and doesn't look at route stops.
void CRouteGrid::CollectNodesBySlotMask(RouteCandidates* list, u16 cellCode, u16 slotMask, u32 layer) const {
  const RouteCell* cell = GetCellByCode(cellCode);
  if (!cell || !cell->walkable || layer >= kRouteLayerCount) return;
  for (u32 k = 0; k < cell->NodeCount(layer); ++k) {
    const RouteNode node = GetNode(cell->FirstNode(layer) + k);
    for (u32 l = 0; l < node.linkCount && l < 256; ++l) {
      if (list->count >= list->capacity) return;
      if (slotMask >> GetLink(node.firstLink + l).slot & 1)
        list->codes[list->count++] = RouteNodeCode(cell->X(), cell->Y(), k, l);
    }
  }
}

// Finds the cheapest way from the end of a link in a to the starting node of a link in b. The cost
// leaves out the links themselves, and ties keep the earlier pair. A code met in both lists ends
// the search at once, as the route is then that single link. On false, first and second are not
// written.
bool CRouteGrid::PickBestNodePair(const RouteCandidates& a, const RouteCandidates& b, u32 layer, u32* first,
                                  u32* second) const {
  f32 best = -1.0f;
  bool found = false;
  for (u32 i = 0; i < a.count; ++i) {
    Segment s;
    if (!ResolveSegment(a.codes[i], layer, &s)) continue;
    const RouteNodeSearch* search = s.targetCell->GetNodeSearch(layer, s.targetNode);
    for (u32 j = 0; j < b.count; ++j) {
      if (b.codes[j] == a.codes[i]) {
        *first = a.codes[i];
        *second = b.codes[j];
        return true;
      }
      const u8 t = GetSlotBetween(s.targetCell->Code(), NodeCodeCell(b.codes[j]));
      if (t >= kRouteNoSlot) continue;
      // Used when there are no node costs, for instance after SizeNodeSearches failed to allocate:
      // such a pair is taken if nothing better turns up.
      f32 cost = FLT_MAX;
      if (search && search->costs[t]) {
        const RouteCell* slotCell = GetNeighbourCell(s.targetCell, t);
        if (!slotCell || NodeCodeNode(b.codes[j]) >= slotCell->NodeCount(layer)) continue;
        cost = search->costs[t][NodeCodeNode(b.codes[j])].cost;
        if (cost < 0.0f) continue;
      }
      if (!found || cost < best) {
        found = true;
        best = cost;
        *first = a.codes[i];
        *second = b.codes[j];
      }
    }
  }
  return found;
}

// Next link from a node toward the goal link. 0: outCode is the link to follow. 1: the goal cell
// is outside the slots. 2: the goal node can't be reached. 3: this is the goal node or there are
// no costs, and outCode is the goal link itself. 1 and 2 leave outCode untouched.
u32 CRouteGrid::GetNodeStep(const RouteCell* cell, u32 node, u32 goalCode, u32 layer, u32* outCode) const {
  const u8 t = GetSlotBetween(cell->Code(), NodeCodeCell(goalCode));
  if (t > 10) return 1;
  const RouteNodeSearch* search = cell->GetNodeSearch(layer, node);
  const RouteCell* slotCell = GetNeighbourCell(cell, t);
  if (search && search->costs[t] && slotCell && NodeCodeNode(goalCode) < slotCell->NodeCount(layer)) {
    const RouteNodeCost& entry = search->costs[t][NodeCodeNode(goalCode)];
    if (entry.cost < 0.0f) return 2;
    if (entry.firstLink < 0xFFFF) {
      *outCode = RouteNodeCode(cell->X(), cell->Y(), node, entry.firstLink);
      return 0;
    }
  }
  *outCode = goalCode;
  return 3;
}

// A cell may have no link for the exact direction, so the slots on either side are tried, wrapping
// within 1 to 8: slot 8 falls back to 1, then 7, and slot 1 to 2, then 8. Slot 0 has no fallback.
bool CRouteGrid::CollectExitRotations(RouteCandidates* list, const RouteCell* cell, u32 slot, u32 layer) const {
  CollectNodesBySlotMask(list, cell->Code(), static_cast<u16>(1u << slot), layer);
  if (list->count == 0 && slot != 0) {
    const u32 up = slot + 1 == 9 ? 1 : slot + 1;
    if (up <= 10) CollectNodesBySlotMask(list, cell->Code(), static_cast<u16>(1u << up), layer);
    if (list->count == 0)
      CollectNodesBySlotMask(list, cell->Code(), static_cast<u16>(1u << (slot == 1 ? 8 : slot - 1)), layer);
  }
  return list->count > 0;
}

// Follows the cell table from a cell toward the goal and collects the links the current leg should
// aim for. If the walk gets to the goal, these are links near the final point and step becomes 2;
// otherwise they leave the last cell reached, and step becomes 1. On false, step is 0 or as it
// was.
bool CRouteGrid::CollectExitNodes(RouteState* state, u16 from, RouteCandidates* list) const {
  const RouteCell* origin = GetCellByCode(from);
  const RouteCell* goal = GetCellByCode(state->goalCell);
  RouteLookup lookup;
  LookupEntry(&lookup, origin, goal, 0, false);
  if (RouteEntryMask(lookup.entry) == 0 || IsTableBuildPending() ||
      RouteEntryDistance(lookup.entry) == kRouteUnreachable)
    return false;
  const RouteCell* current = origin;
  const RouteCell* previous = nullptr;
  // Slot of the current cell as seen from the origin; the walk ends when the next step has no slot
  // there.
  u8 relative = 0;
  u32 lastSlot = 0;
  // A mask of just bit 0 says stay here, which is how the walk knows the goal cell.
  bool arrived = RouteEntryMask(lookup.entry) == 0x0001;
  // The walk stays inside the origin's 3 x 3 block, so it is short.
  for (u32 guard = 0; !arrived && guard < 16; ++guard) {
    const u32 m = LowestRouteSlot(RouteEntryMask(lookup.entry));
    if (m > 10 || !IsSlotOpen(current, state->layer, m)) break;
    const u8 next = RouteSlotTransition(relative, static_cast<u8>(m));
    if (next == kRouteNoSlot || !IsSlotOpen(origin, 0, next)) break;
    const RouteCell* stepped = GetNeighbourCell(current, m);
    if (!stepped) break;
    previous = current;
    current = stepped;
    relative = next;
    lastSlot = m;
    LookupEntry(&lookup, current, goal, 0, false);
    if (RouteEntryMask(lookup.entry) == 0) return false;
    arrived = RouteEntryMask(lookup.entry) == 0x0001;
  }
  if (!arrived) {
    state->step = 1;
    if (!CollectExitRotations(list, current, LowestRouteSlot(RouteEntryMask(lookup.entry)) % 11, state->layer)) {
      state->step = 0;
      return false;
    }
    return true;
  }
  CollectNearestNodes(list, state->goalCell, 0x0001, state->final, state->layer);
  if (lastSlot != 0 && previous)
    CollectNearestNodes(list, previous->Code(), static_cast<u16>(1u << lastSlot), state->final, state->layer);
  state->step = 2;
  return true;
}

// Counterpart of CollectExitNodes for StartFarRoute's retries: it advances the lookup through
// StepAlongTable instead of walking the block itself, and considers only links inside the goal
// cell once it gets there.
bool CRouteGrid::CollectExitNodesFromLookup(RouteState* state, u16 from, RouteCandidates* list) const {
  RouteLookup lookup;
  LookupEntry(&lookup, GetCellByCode(from), GetCellByCode(state->goalCell), 0, false);
  if (RouteEntryMask(lookup.entry) == 0 || IsTableBuildPending() ||
      RouteEntryDistance(lookup.entry) == kRouteUnreachable)
    return false;
  StepAlongTable(&lookup, LowestRouteSlot(RouteEntryMask(lookup.entry)) % 11);
  if (RouteEntryMask(lookup.entry) == 0 || !lookup.from) return false;
  if (lookup.from->Code() != state->goalCell) {
    state->step = 1;
    if (!CollectExitRotations(list, lookup.from, LowestRouteSlot(RouteEntryMask(lookup.entry)) % 11, state->layer)) {
      state->step = 0;
      return false;
    }
    return true;
  }
  CollectNearestNodes(list, state->goalCell, 0x0001, state->final, state->layer);
  state->step = 2;
  return true;
}

// ---- Route start ----------------------------------------------------------------------

bool CRouteGrid::StartRoute(RouteState* state, const RouteRequest& request) const {
  state->step = 0;
  if (request.layer > 1) return false;
  i32 sx, sy, gx, gy;
  if (GetCellOfPosition(request.start[0], request.start[1], &sx, &sy) != 0 ||
      GetCellOfPosition(request.goal[0], request.goal[1], &gx, &gy) != 0)
    return false;
  const RouteCell* start = GetCell(sx, sy);
  const RouteCell* goal = GetCell(gx, gy);
  state->layer = request.layer;
  if (start == goal) {
    // With a clear line the goal itself is the single target, so step stays 0 and the node fields
    // aren't set.
    if (IsStraightPathClear(0, request.start[0], request.start[1], request.goal[0], request.goal[1])) {
      SetRoutePoint(state->target, request.goal[0], request.goal[1]);
      SetRoutePoint(state->final, request.goal[0], request.goal[1]);
      state->goalCell = RouteCellCode(gx, gy);
      return true;
    }
    return StartLocalRoute(state, request, start);
  }
  if (!start->walkable || !goal->walkable) return false;
  RouteLookup lookup;
  LookupEntry(&lookup, start, goal, 0, false);
  if (RouteEntryDistance(lookup.entry) >= kRouteGatePenalty) {
    if (!IsRouteReady(lookup)) return false;
    return StartFarRoute(state, request, start, lookup);
  }
  const u32 slot = LowestRouteSlot(RouteEntryMask(lookup.entry));
  if (slot <= 10 && GetNeighbourCell(start, slot) == goal) {
    if (IsStraightPathClear(0, request.start[0], request.start[1], request.goal[0], request.goal[1])) {
      SetRoutePoint(state->target, request.goal[0], request.goal[1]);
      SetRoutePoint(state->final, request.goal[0], request.goal[1]);
      state->goalCell = goal->Code();
      return true;
    }
    return StartNeighbourRoute(state, request, start, goal, slot);
  }
  return StartFarRoute(state, request, start, lookup);
}

// Start and goal share a cell but have no clear line between them. It returns true in each case
// and falls back by stages: a link pair, then the cell's first node and on to the final point,
// node (25, 25) giving the target (2500, 2500), then straight to the goal.
bool CRouteGrid::StartLocalRoute(RouteState* state, const RouteRequest& request, const RouteCell* cell) const {
  state->goalCell = cell->Code();
  SetRoutePoint(state->final, request.goal[0], request.goal[1]);
  CandidateBuffer<2> a, b;
  CollectNearestNodes(&a.list, cell->Code(), 0x0001, request.start, state->layer);
  CollectNearestNodes(&b.list, cell->Code(), 0x0001, request.goal, state->layer);
  u32 first, second;
  if (PickBestNodePair(a.list, b.list, state->layer, &first, &second)) {
    state->currentNode = first;
    state->goalNode = second;
    ProjectOnLinkSegment(first, request.start, state->layer, state->target);
    state->step = 2;
  } else if (cell->walkable && cell->NodeCount(state->layer) > 0) {
    const RouteNode node = GetNode(cell->FirstNode(state->layer));
    SetRoutePoint(state->target, node.x * 100.0f, node.z * 100.0f);
    state->step = 3;
  } else {
    SetRoutePoint(state->target, request.goal[0], request.goal[1]);
    state->step = 0;
  }
  return true;
}

// Start and goal are adjacent. The start side offers links inside its cell and links into the
// goal, slot 3 giving mask 0x0009. The goal side offers links inside the goal only while the slot
// is open, plus the crossing links, so both lists can name the same one.
bool CRouteGrid::StartNeighbourRoute(RouteState* state, const RouteRequest& request, const RouteCell* start,
                                     const RouteCell* goal, u32 slot) const {
  SetRoutePoint(state->final, request.goal[0], request.goal[1]);
  state->goalCell = goal->Code();
  CandidateBuffer<16> a, b;
  CollectNearestNodes(&a.list, start->Code(), static_cast<u16>(1u | 1u << slot), request.start, state->layer);
  if (IsSlotOpen(start, state->layer, slot))
    CollectNearestNodes(&b.list, goal->Code(), 0x0001, request.goal, state->layer);
  CollectNearestNodes(&b.list, start->Code(), static_cast<u16>(1u << slot), request.goal, state->layer);
  u32 first, second;
  if (!PickBestNodePair(a.list, b.list, state->layer, &first, &second)) {
    state->step = 0;
    return false;
  }
  state->currentNode = first;
  state->goalNode = second;
  ProjectOnLinkSegment(first, request.start, state->layer, state->target);
  state->step = 2;
  return true;
}

// The first pairing uses exits seen from the cell where the nearest start link ends. If no pair
// can be joined, the other neighbours that can be entered are tried in turn, their exits being
// added to the same list. The two exit collectors set step to 1 or 2, so it isn't set here on
// success.
bool CRouteGrid::StartFarRoute(RouteState* state, const RouteRequest& request, const RouteCell* start,
                               const RouteLookup& lookup) const {
  const u32 slot = LowestRouteSlot(RouteEntryMask(lookup.entry)) % 11;
  SetRoutePoint(state->final, request.goal[0], request.goal[1]);
  state->goalCell = lookup.to->Code();
  CandidateBuffer<16> a, b;
  const u16 mask = IsSlotOpen(start, state->layer, slot) ? 0xFFFF : 0x0001;
  CollectNearestNodes(&a.list, start->Code(), mask, request.start, state->layer);
  if (a.list.count == 0) return false;
  Segment s;
  if (!ResolveSegment(a.list.codes[0], state->layer, &s) || s.targetCell->Code() == state->goalCell) return false;
  if (!CollectExitNodes(state, s.targetCell->Code(), &b.list)) return false;
  u32 first, second;
  bool paired = PickBestNodePair(a.list, b.list, state->layer, &first, &second);
  const u8 ownSlot = GetSlotBetween(start->Code(), s.targetCell->Code());
  for (u32 n = 1; n <= 8 && !paired; ++n) {
    if (n == ownSlot) continue;
    const RouteCell* neighbour = GetNeighbourCell(start, n);
    if (!neighbour || !neighbour->walkable) continue;
    if (!IsCellStepOpen(start->X(), start->Y(), neighbour->X(), neighbour->Y(), 0)) continue;
    if (!CollectExitNodesFromLookup(state, neighbour->Code(), &b.list)) continue;
    paired = PickBestNodePair(a.list, b.list, state->layer, &first, &second);
  }
  if (!paired) {
    state->step = 0;
    return false;
  }
  state->currentNode = first;
  state->goalNode = second;
  ProjectOnLinkSegment(first, request.start, state->layer, state->target);
  return true;
}

// ---- Route advance ----------------------------------------------------------------------

bool CRouteGrid::AdvanceRoute(RouteState* state) const {
  // Step 1 is a leg toward an exit, 2 the leg to the goal node, 3 leaves only the final point and
  // 0 has nothing more. True means target holds a new point.
  if (state->layer > 1 || state->step == 0) return false;
  if (state->step == 3) {
    SetRoutePoint(state->target, state->final[0], state->final[1]);
    state->step = 0;
    return true;
  }
  return state->step == 2 ? AdvanceNearLeg(state) : AdvanceFarLeg(state);
}

// On arrival at a node, looks for a link inside the cell to a node that itself has a link back
// toward the cell just left. outCode is written only on a match, which lets AdvanceNearLeg pass
// its own currentNode.
bool CRouteGrid::FindContinuationLink(const RouteCell* cell, u32 node, u32 arrivingSlot, u32 layer,
                                      u32* outCode) const {
  if (arrivingSlot == 0 || arrivingSlot > 10 || node >= cell->NodeCount(layer)) return false;
  const u32 back = kRouteOppositeSlot[arrivingSlot];
  const RouteNode v = GetNode(cell->FirstNode(layer) + node);
  for (u32 l = 0; l < v.linkCount && l < 256; ++l) {
    const RouteLink link = GetLink(v.firstLink + l);
    if (link.slot != 0 || link.node >= cell->NodeCount(layer)) continue;
    const RouteNode w = GetNode(cell->FirstNode(layer) + link.node);
    for (u32 j = 0; j < w.linkCount; ++j) {
      if (GetLink(w.firstLink + j).slot != back) continue;
      *outCode = RouteNodeCode(cell->X(), cell->Y(), node, l);
      return true;
    }
  }
  return false;
}

bool CRouteGrid::AdvanceNearLeg(RouteState* state) const {
  const u32 u = state->currentNode, g = state->goalNode;
  const u8 cx = NodeCodeX(u), cy = NodeCodeY(u);
  Segment s;
  // The cell table is asked again on each advance, because passages can change during the route.
  // These refusals leave the state unchanged, step included, so the return value alone tells the
  // caller that the route is over.
  if (GetCellDistance(cx, cy, state->goalCell & 0xFF, state->goalCell >> 8, 0) == kRouteUnreachable) return false;
  if (!ResolveSegment(u, state->layer, &s)) return false;
  const i32 nx = s.targetCell->X(), ny = s.targetCell->Y();
  if (GetCellDistance(cx, cy, nx, ny, 0) >= kRouteGatePenalty) return false;
  if (!IsCellStepOpen(cx, cy, nx, ny, state->layer)) return false;
  // The goal link is reached: the unit goes to the point of that link nearest to final, and from
  // there to final.
  if (u == g) {
    ProjectOnLinkSegment(u, state->final, state->layer, state->target);
    state->step = 3;
    return true;
  }
  const u32 arriving =
      GetLink(GetNode(GetCellByCode(NodeCodeCell(u))->FirstNode(state->layer) + NodeCodeNode(u)).firstLink +
              NodeCodeLink(u))
          .slot;
  u32 code = 0;
  switch (GetNodeStep(s.targetCell, s.targetNode, g, state->layer, &code)) {
    case 0:
      SetRoutePoint(state->target, s.bx, s.bz);
      state->currentNode = code;
      return true;
    case 1:
      SetRoutePoint(state->target, s.bx, s.bz);
      state->step = 0;
      return true;
    case 3:
      SetRoutePoint(state->target, s.bx, s.bz);
      if (!FindContinuationLink(s.targetCell, s.targetNode, arriving, state->layer, &state->currentNode))
        state->currentNode = g;
      return true;
    default:
      state->step = 0;
      return false;
  }
}

bool CRouteGrid::AdvanceFarLeg(RouteState* state) const {
  const u32 u = state->currentNode, g = state->goalNode;
  const u8 cx = NodeCodeX(u), cy = NodeCodeY(u);
  Segment s;
  if (GetCellDistance(cx, cy, state->goalCell & 0xFF, state->goalCell >> 8, 0) == kRouteUnreachable) return false;
  if (!ResolveSegment(u, state->layer, &s)) return false;
  if (GetCellDistance(cx, cy, s.targetCell->X(), s.targetCell->Y(), 0) >= kRouteGatePenalty) return false;
  SetRoutePoint(state->target, s.bx, s.bz);
  if (u == g) {
    state->step = 0;
    return true;
  }
  const u32 arriving =
      GetLink(GetNode(GetCellByCode(NodeCodeCell(u))->FirstNode(state->layer) + NodeCodeNode(u)).firstLink +
              NodeCodeLink(u))
          .slot;
  u32 code = 0;
  switch (GetNodeStep(s.targetCell, s.targetNode, g, state->layer, &code)) {
    case 0:
      state->currentNode = code;
      break;
    case 1:
      state->step = 0;
      return true;
    case 3:
      if (!FindContinuationLink(s.targetCell, s.targetNode, arriving, state->layer, &code)) {
        state->step = 0;
        return true;
      }
      state->currentNode = code;
      break;
    default:
      state->step = 0;
      return false;
  }
  // Moves inside a cell keep the exit chosen before; only a link into another cell needs a new
  // one.
  if (arriving == 0) return true;

  // Entering the next cell: line up the leg after it.
  Segment next;
  if (!ResolveSegment(state->currentNode, state->layer, &next)) return false;
  // A list of one fixes the start of the pair to the link just chosen, so PickBestNodePair decides
  // the goal link alone.
  CandidateBuffer<1> current;
  current.codes[0] = state->currentNode;
  current.list.count = 1;
  CandidateBuffer<8> exits;
  if (next.targetCell->Code() != state->goalCell) {
    if (!CollectExitNodes(state, next.targetCell->Code(), &exits.list)) return false;
  } else {
    const u32 slot =
        GetLink(GetNode(s.targetCell->FirstNode(state->layer) + NodeCodeNode(state->currentNode)).firstLink +
                NodeCodeLink(state->currentNode))
            .slot;
    CollectNearestNodes(&exits.list, state->goalCell, 0x0001, state->final, state->layer);
    CollectNearestNodes(&exits.list, s.targetCell->Code(), static_cast<u16>(1u << slot), state->final, state->layer);
    state->step = 2;
  }
  u32 first, second;
  if (!PickBestNodePair(current.list, exits.list, state->layer, &first, &second)) return false;
  state->goalNode = second;
  return true;
}

// ---- Target clamping --------------------------------------------------------------------

void CRouteGrid::ClampTargetToStage(f32 target[2], const f32 unit[2]) const {
  const RouteCell* cell = GetCellAtPosition(target[0], target[1]);
  if (cell && cell->walkable && (cell->flags & (kCellFlagArea | kCellFlagAvoid))) {
    // The straight exits are tried in this order, and the target goes 100 units past the border
    // into the neighbour: from cell (1, 1) through slot 7, z is 5000 + 5100 = 10100.
    constexpr u8 kStraight[4] = {1, 3, 5, 7};
    for (u8 slot : kStraight) {
      if (!(cell->passages[slot - 1] & kPassageOpen)) continue;
      const RouteCell* out = GetNeighbourCell(cell, slot);
      if (!out || !out->walkable) break;
      const f32 cx = cell->X() * 5000.0f, cz = cell->Y() * 5000.0f;
      const auto middle = [](f32 v, f32 corner) {
        // Offsets from 2000 to 3000 stay; the others are squeezed into 2000 to 4000, so 1000
        // becomes 2400 and 4000 becomes 3600.
        return v < corner + 2000.0f || v > corner + 3000.0f ? corner + 2000.0f * ((v - corner) / 5000.0f + 1.0f) : v;
      };
      if (slot == 3 || slot == 7) {
        target[0] = middle(target[0], cx);
        target[1] = slot == 3 ? cz - 100.0f : cz + 5100.0f;
      } else {
        target[0] = slot == 5 ? cx - 100.0f : cx + 5100.0f;
        target[1] = middle(target[1], cz);
      }
      break;
    }
  }
  if (!IsStageCellBlocked(target[0], target[1])) return;

  // The target's own cell comes first, then up to two cells to each side; the first free centre is
  // taken, which need not be the nearest.
  constexpr i32 kOrder[5] = {0, -1, 1, -2, 2};
  // 500-unit cell numbers, kept in range for any input.
  const auto cellOf = [](f32 v) {
    f32 c = v * 0.002f;
    // The negated tests also catch NaN, and the bounds keep the cast to i32 defined. A value of
    // 1300 gives cell 2, whose centre is 1250.
    if (!(c > -1.0e6f)) c = -1.0e6f;
    if (!(c < 1.0e6f)) c = 1.0e6f;
    return static_cast<i32>(c);
  };
  const auto centre = [](i32 c) { return (c < 1 ? 0 : c) * 500.0f + 250.0f; };
  const i32 i = cellOf(target[0]), j = cellOf(target[1]);
  for (i32 a : kOrder) {
    for (i32 b : kOrder) {
      const f32 x = centre(i + a), z = centre(j + b);
      if (IsStageCellBlocked(x, z)) continue;
      SetRoutePoint(target, x, z);
      return;
    }
  }
  // No free cell near the target: try the four cells from one lower on each axis up to the unit's
  // own, as long as their centres lie in the unit's route cell.
  const i32 k = cellOf(unit[0]), l = cellOf(unit[1]);
  const RouteCell* unitCell = GetCellAtPosition(unit[0], unit[1]);
  if (unitCell) {
    for (i32 a = -1; a <= 0; ++a) {
      for (i32 b = -1; b <= 0; ++b) {
        const f32 x = centre(k + a), z = centre(l + b);
        if (GetCellAtPosition(x, z) != unitCell || IsStageCellBlocked(x, z)) continue;
        SetRoutePoint(target, x, z);
        return;
      }
    }
  }
  // Last resort, taken without a check for blocking: the centre of the 500-unit cell the unit is
  // in.
  SetRoutePoint(target, centre(k), centre(l));
}
