#pragma once
// The coarse route map of a battle stage: square cells of 5000 world units
// (5 x 5 sub-cells of 1000), each holding a small graph of way points whose
// links lead into the cell itself or one of its ten neighbour slots. On top
// of it sit the cell-to-cell route tables (route_tables.cpp), rebuilt in
// time slices after gate changes, and the node-level searches with route
// start and advance (route_search.cpp).
//
// Neighbour slots: 0 the cell itself, 1-8 the eight directions (1 east, then
// counter-clockwise in (dx, dy): (1,-1), (0,-1), (-1,-1), west, (-1,1),
// (0,1), (1,1)), 9 and 10 the two warp cells named by the cell's flags.
// Cell codes are u16 (x low byte, y high byte); node codes u32 (cell x, cell
// y, node index in the cell's layer block, link index of that node).
//
// The grid keeps pointers into the route data block: the block must outlive
// it. Every offset, count and index of the block is checked at Load.
#include "engine/core/memory.h"
#include "platform/types.h"

struct StageCellMap;

namespace orgl {
struct S_FLOAT_VECTOR4;
class CHeightMapCollision;
}  // namespace orgl

// ---- Vocabulary -------------------------------------------------------------------

constexpr u32 kRouteSlotCount = 11;
constexpr u8 kRouteNoSlot = 11;
constexpr u32 kRouteLayerCount = 2;
constexpr u32 kRouteMaxCells = 1024;
constexpr u32 kRouteMaxAreas = 32;
constexpr u32 kRouteCellRecordSize = 64;
constexpr u32 kRouteNodeRecordSize = 8;
constexpr u32 kRouteLinkRecordSize = 2;
constexpr u32 kRouteBlockOffsetCount = 7;

constexpr u16 kRouteUnreachable = 65535;
constexpr u16 kRouteMaxDistance = 65534;  // distances saturate here
constexpr u16 kRouteGatePenalty = 256;    // 256 or more: a closed gate or penalty passage is crossed
constexpr u32 kRouteEntryUnusable = 0xFFFF0000u;
constexpr u32 kRouteBuildComplete = 0xFFFFFFFFu;
constexpr u64 kRouteSliceMicroseconds = 17;

// Passage bits (one byte per direction 1-8).
constexpr u8 kPassageOpen = 0x01;
constexpr u8 kPassageOpenPair = 0x02;  // follows 0x01 on gate changes
constexpr u8 kPassageGate = 0x04;
constexpr u8 kPassageLayer1 = 0x08;  // open for layer 1; a penalty passage for layer 0

// Cell flag bits.
constexpr u32 kCellFlagArea = 0x00000002;
constexpr u32 kCellFlagAvoid = 0x00000004;
constexpr u32 kCellFlagBlocked = 0x00000008;  // an obstacle cell: mounts jump it, followers avoid it
constexpr u32 kCellFlagNarrow = 0x00000010;   // tight formations and lower troop limits
constexpr u32 kCellFlagWarp9 = 0x00000100;
constexpr u32 kCellFlagWarp10 = 0x00000200;

inline constexpr u8 kRoutePassageMask[kRouteLayerCount] = {0x01, 0x09};
inline constexpr i8 kRouteSlotDx[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
inline constexpr i8 kRouteSlotDy[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};
inline constexpr u8 kRouteOppositeSlot[kRouteSlotCount] = {0, 5, 6, 7, 8, 1, 2, 3, 4, 10, 9};

// The slot of (dx, dy) seen from a cell; 11 unless both lie in -1..1.
constexpr u8 RouteSlotOfOffset(i32 dx, i32 dy) {
  constexpr u8 kSlots[9] = {4, 3, 2, 5, 0, 1, 6, 7, 8};
  if (dx < -1 || dx > 1 || dy < -1 || dy > 1) return kRouteNoSlot;
  return kSlots[(dy + 1) * 3 + (dx + 1)];
}

// The slot, relative to a centre cell, of the cell reached from the centre's
// slot `from` by direction `step`; 11 when it leaves the neighbourhood.
u8 RouteSlotTransition(u8 from, u8 step);

constexpr u16 RouteCellCode(u32 x, u32 y) { return static_cast<u16>((x & 0xFF) | (y & 0xFF) << 8); }
constexpr u32 RouteNodeCode(u32 x, u32 y, u32 node, u32 link) {
  return (x & 0xFF) | (y & 0xFF) << 8 | (node & 0xFF) << 16 | (link & 0xFF) << 24;
}
constexpr u8 NodeCodeX(u32 code) { return static_cast<u8>(code); }
constexpr u8 NodeCodeY(u32 code) { return static_cast<u8>(code >> 8); }
constexpr u8 NodeCodeNode(u32 code) { return static_cast<u8>(code >> 16); }
constexpr u8 NodeCodeLink(u32 code) { return static_cast<u8>(code >> 24); }
constexpr u16 NodeCodeCell(u32 code) { return static_cast<u16>(code); }

// ---- Records ----------------------------------------------------------------------

// A way point: position in hundreds of world units and its link range.
struct RouteNode {
  i16 x;
  i16 z;
  u16 firstLink;
  u16 linkCount;
};

// slot: the target cell seen from the node's cell; node: index in that
// cell's block of the same layer.
struct RouteLink {
  u8 slot;
  u8 node;
};

// One entry of a node's cost array: the first link of the cheapest route to
// the entry's node (65535 for the searched node itself) and its cost (-1
// while unreached).
struct RouteNodeCost {
  u16 firstLink;
  u16 unused;
  f32 cost;
};
static_assert(sizeof(RouteNodeCost) == 8);

// Costs from one node to every node of its cell's eleven slot cells.
struct RouteNodeSearch {
  RouteNodeCost* costs[kRouteSlotCount];
};

struct RouteCell {
  u8 record[kRouteCellRecordSize];  // the cell record of the route data, unchanged
  u32 flags;
  u8 passages[8];  // directions 1-8
  u8 walkable;
  u8 area;                        // RouteArea index, 255 for none
  u8 sidePassages;                // set by battle events
  RouteNodeSearch* nodeSearches;  // the cell's first record: layer 0 nodes, then layer 1
  // The battle's counters of who stands in the cell, per side (kept by the AI).
  u16 unitCounts[2];
  u16 troopCounts[2];

  u8 X() const { return record[0]; }
  u8 Y() const { return record[1]; }
  u16 Code() const { return RouteCellCode(record[0], record[1]); }
  u32 RecordFlags() const;
  // A stored count of 255 means none.
  u32 NodeCount(u32 layer) const { return record[22 + layer] == 255 ? 0 : record[22 + layer]; }
  u32 FirstNode(u32 layer) const { return static_cast<u32>(record[24 + 2 * layer] | record[25 + 2 * layer] << 8); }
  bool IsSubCellBlocked(u32 column, u32 row) const { return (record[16 + row] >> column & 1) != 0; }
  RouteNodeSearch* GetNodeSearch(u32 layer, u32 node) const;

  void Clear();
  void InitFromRecord(const u8* source);
  static constexpr u32 kStateBytes = 14;
  // 14 bytes: flags, passages, area, side passages; return the cursor after them.
  u8* SaveState(u8* cursor) const;
  const u8* RestoreState(const u8* cursor);
};

struct RouteArea {
  u8 index;
  u8 side;  // 0 or 1; 2 for none
  u8 subX;  // approach sub-cell across the first open straight exit
  u8 subY;
  RouteCell* cell;
};

// A table entry: bits 0-15 first-step mask, 16-31 distance.
constexpr u16 RouteEntryMask(u32 entry) { return static_cast<u16>(entry); }
constexpr u16 RouteEntryDistance(u32 entry) { return static_cast<u16>(entry >> 16); }

class CRouteGrid;

struct RouteLookup {
  const CRouteGrid* grid;
  const RouteCell* from;
  const RouteCell* to;
  u32 entry;
  u16 layer;
  u8 slot;
};

// A route stop of the stage map (x 255: unused).
struct RouteStop {
  u8 x;
  u8 y;
  u8 firstFlag;
  u8 secondFlag;
};

struct RouteState {
  f32 target[2];  // the point (x, z) walked to now
  f32 final[2];   // the route's goal point
  u32 currentNode;
  u32 goalNode;
  u8 layer;
  u8 step;  // 0 walk straight to target, 1 far leg, 2 near leg, 3 final point next
  u16 goalCell;
};

struct RouteRequest {
  f32 start[2];
  f32 goal[2];
  u8 layer;
};

// A bounded list of node codes at equal best distance.
struct RouteCandidates {
  u32* codes;
  u32 capacity;
  u32 count;
  f32 best;
};

// ---- Seams ------------------------------------------------------------------------

// What the route code asks of the battle's stage; the stage object fills it
// when it exists. Without one nothing blocks and the ground is at 0.
class IRouteStageQuery {
 public:
  virtual ~IRouteStageQuery() = default;
  // Sphere sweep against the stage's collision; true when nothing is hit.
  virtual bool IsSweepClear(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 radius) = 0;
  // The height map of the active stage data; null when none (height 0).
  virtual const orgl::CHeightMapCollision* GetActiveHeightMap() = 0;
  // The stage's 500-unit cell map, null when none.
  virtual const StageCellMap* GetCellMap() = 0;
};

// The time budget of one table-build slice. The game's uses timer slot 0.
class IRouteSliceClock {
 public:
  virtual ~IRouteSliceClock() = default;
  virtual void Start(u64 limitMicroseconds) = 0;
  virtual bool Expired() = 0;
  virtual void Reset() = 0;
};
IRouteSliceClock* GetTimeoutTimerSliceClock();

// ---- The grid ---------------------------------------------------------------------

class CRouteGrid {
 public:
  explicit CRouteGrid(orgl::IMemoryAllocator* allocator);
  ~CRouteGrid();
  CRouteGrid(const CRouteGrid&) = delete;
  CRouteGrid& operator=(const CRouteGrid&) = delete;

  // Builds the grid over the block (kept, not copied). False for a block
  // that does not check out or a failed allocation; the grid is then empty.
  [[nodiscard]] bool Load(const u8* block, u64 size, u32 stageNumber);
  void Release();
  void ReleaseCellValues();

  void SetStageQuery(IRouteStageQuery* query) { m_stage = query; }
  void SetSliceClock(IRouteSliceClock* clock) { m_clock = clock; }
  // The stage map's route stops (81 entries); null for none.
  void SetRouteStops(const RouteStop* stops, u32 count) {
    m_stops = stops;
    m_stopCount = count;
  }

  // ---- Cells (route_grid.cpp)
  const RouteCell* GetCell(i32 x, i32 y) const;
  RouteCell* GetCell(i32 x, i32 y);
  const RouteCell* GetCellByCode(u16 code) const { return GetCell(code & 0xFF, code >> 8); }
  const RouteCell* GetCellAtPosition(f32 x, f32 z) const;
  [[nodiscard]] i32 GetCellOfPosition(f32 x, f32 z, i32* outX, i32* outY) const;
  void GetBounds(u32 out[4]) const;
  const u8* GetTileAttributes(f32 x, f32 z) const;
  const RouteArea* GetCellArea(u8 x, u8 y) const;
  const RouteArea* GetArea(u32 index) const { return index < m_areaCount ? &m_areas[index] : nullptr; }
  u32 GetAreaCount() const { return m_areaCount; }
  u32 GetSideAreaCount(u32 side) const { return side < 2 ? m_sideAreaCount[side] : 0; }
  void SetAreaSide(u8 area, u8 side);
  void SetSidePassage(u32 bit, bool set, u8 x, u8 y);
  u32 GetSidePassage(u8 x, u8 y, u32 side) const;
  const RouteCell* GetNeighbourCell(const RouteCell* cell, u32 slot) const;
  u8 GetSlotBetween(u16 a, u16 b) const;
  u32 CountNeighbourhoodNodes(u32 layer, const RouteCell* cell) const;
  bool IsSubCellOpen(i32 subX, i32 subY) const;
  u16 GetCellValue(u32 x, u32 y) const;
  u32 SaveStateBytes() const { return m_cellCount * RouteCell::kStateBytes; }
  u8* SaveCellStates(u8* cursor) const;
  const u8* RestoreCellStates(const u8* cursor);
  // Gate changes go through here: the passage byte of direction `slot` (1-8).
  void SetPassage(u8 x, u8 y, u32 slot, u8 value);
  void MarkTablesDirty() { ++m_tableDirty; }

  u32 CellCount() const { return m_cellCount; }
  u32 Width() const { return m_width; }
  u32 Height() const { return m_height; }
  u32 RowShift() const { return m_rowShift; }
  u32 CellShift() const { return m_cellShift; }
  u32 CellIndex(const RouteCell* cell) const { return static_cast<u32>(cell - m_cells); }
  const RouteCell* CellAt(u32 index) const { return index < m_cellCount ? &m_cells[index] : nullptr; }
  const RouteCell* EmptyCell() const { return &m_emptyCell; }
  RouteNode GetNode(u32 index) const;  // index checked at Load
  RouteLink GetLink(u32 index) const;

  // ---- Tables (route_tables.cpp)
  [[nodiscard]] bool AllocateRouteTables();
  // Refreshes the step targets and costs the row computation reads; runs
  // when a build starts from the first cell.
  void PrepareTableBuild();
  void ComputeTableRow(u32 layer, u16 source);
  void UpdateTableBuild();
  void ContinueTableBuild();
  void FinishTableBuild();
  bool IsTableBuildPending() const { return m_tableDirty != 0 || m_buildCursor != kRouteBuildComplete; }
  // Abandons a build in progress: the next update starts it again from the
  // first cell with fresh step data. A finished table stays as it is.
  void StopTableBuild() {
    if (m_buildCursor != kRouteBuildComplete) MarkTablesDirty();
  }
  u32 BuildCursor() const { return m_buildCursor; }
  u16 GetCellDistance(i32 x1, i32 y1, i32 x2, i32 y2, u32 layer) const;
  void LookupEntry(RouteLookup* out, const RouteCell* from, const RouteCell* to, u32 layer, bool force) const;
  bool IsRouteReady(const RouteLookup& lookup) const;
  void StepAlongTable(RouteLookup* lookup, u32 step) const;
  void GetNextRouteCell(i32* outX, i32* outY, i32 startX, i32 startY, i32 goalX, i32 goalY, u32 layer, u32 stopKind,
                        bool ignoreStops) const;
  bool IsSlotOpen(const RouteCell* cell, u32 layer, u32 slot) const;
  bool IsCellStepOpen(i32 x, i32 y, i32 x2, i32 y2, u32 layer) const;
  const RouteArea* FindNearestArea(i32 x, i32 y) const { return FindNearestAreaOfSide(x, y, -1, false); }
  // side < 0: any side.
  const RouteArea* FindNearestAreaOfSide(i32 x, i32 y, i32 side, bool reverse) const;
  [[nodiscard]] bool PickRandomOpenSubCell(i32 cellX, i32 cellY, i32* subX, i32* subY) const;
  [[nodiscard]] bool PickRandomOpenSubCellAway(i32 cellX, i32 cellY, i32* subX, i32* subY, i32 avoidX,
                                               i32 avoidY) const;

  // ---- Node searches and route following (route_search.cpp)
  void SizeNodeSearches();
  [[nodiscard]] bool BuildNodeSearches();
  void SearchNeighbourhood(RouteNodeSearch* record, u32 layer, const RouteCell* centre, u32 node,
                           RouteNodeCost** costCursor, u32* scratch);
  u32 NodeSearchCount() const { return m_nodeSearchCount; }
  u32 MaxNeighbourhoodNodes() const { return m_maxNeighbourhoodNodes; }

  [[nodiscard]] bool StartRoute(RouteState* state, const RouteRequest& request) const;
  [[nodiscard]] bool AdvanceRoute(RouteState* state) const;
  bool IsStraightPathClear(u32 layer, f32 ax, f32 az, f32 bx, f32 bz) const;
  void GetGroundPoint(f32 x, f32 z, orgl::S_FLOAT_VECTOR4* out) const;
  bool IsSlotCellFree(const RouteCell* cell, u32 layer, u32 slot, u32 stopKind) const;
  bool HasRouteStop(const RouteCell* cell) const;
  void ClampTargetToStage(f32 target[2], const f32 unit[2]) const;

  // Building blocks of route start and advance.
  u32 GetNodeStep(const RouteCell* cell, u32 node, u32 goalCode, u32 layer, u32* outCode) const;
  [[nodiscard]] bool PickBestNodePair(const RouteCandidates& a, const RouteCandidates& b, u32 layer, u32* first,
                                      u32* second) const;
  void CollectNearestNodes(RouteCandidates* list, u16 cellCode, u16 slotMask, const f32 point[2], u32 layer) const;
  void CollectNodesBySlotMask(RouteCandidates* list, u16 cellCode, u16 slotMask, u32 layer) const;
  [[nodiscard]] bool CollectExitNodes(RouteState* state, u16 from, RouteCandidates* list) const;
  [[nodiscard]] bool CollectExitNodesFromLookup(RouteState* state, u16 from, RouteCandidates* list) const;
  f32 DistanceToLinkSegment(u32 code, const f32 point[2], u32 layer) const;
  void ProjectOnLinkSegment(u32 code, const f32 point[2], u32 layer, f32 out[2]) const;

 private:
  struct Segment {
    f32 ax, az, bx, bz;
    const RouteCell* targetCell;
    u32 targetNode;
  };
  [[nodiscard]] bool CheckBlock(const u8* block, u64 size) const;
  [[nodiscard]] bool LoadChecked(const u8* block, u64 size, u32 stageNumber);
  void AssignAreaSubCells();
  bool ResolveSegment(u32 code, u32 layer, Segment* out) const;
  bool StartLocalRoute(RouteState* state, const RouteRequest& request, const RouteCell* cell) const;
  bool StartNeighbourRoute(RouteState* state, const RouteRequest& request, const RouteCell* start,
                           const RouteCell* goal, u32 slot) const;
  bool StartFarRoute(RouteState* state, const RouteRequest& request, const RouteCell* start,
                     const RouteLookup& lookup) const;
  bool AdvanceNearLeg(RouteState* state) const;
  bool AdvanceFarLeg(RouteState* state) const;
  bool FindContinuationLink(const RouteCell* cell, u32 node, u32 arrivingSlot, u32 layer, u32* outCode) const;
  bool CollectExitRotations(RouteCandidates* list, const RouteCell* cell, u32 slot, u32 layer) const;
  bool IsStageCellBlocked(f32 x, f32 z) const;
  void FreeBuffer(void** pointer);

  orgl::IMemoryAllocator* m_allocator;
  IRouteStageQuery* m_stage = nullptr;
  IRouteSliceClock* m_clock = nullptr;
  const RouteStop* m_stops = nullptr;
  u32 m_stopCount = 0;
  const u8* m_nodes = nullptr;
  const u8* m_links = nullptr;
  const u8* m_tileAttributes = nullptr;
  const u8* m_table6 = nullptr;
  u32 m_nodeTotal = 0;  // node records inside the block
  u32 m_linkTotal = 0;
  u32* m_routeTables[kRouteLayerCount] = {};
  RouteCell* m_cells = nullptr;
  RouteCell** m_cellPointers = nullptr;
  u16* m_cellValues = nullptr;
  u16* m_stepTargets = nullptr;  // cellCount x 10 (slots 1-10): cell index, 0xFFFF none
  u16* m_stepCosts = nullptr;    // 2 layers x cellCount x 10: 0 when no step
  u16* m_heap = nullptr;
  u16* m_heapPos = nullptr;
  u32 m_cellCount = 0;
  u32 m_tableDirty = 0;
  u32 m_buildCursor = kRouteBuildComplete;
  RouteCell m_emptyCell{};
  u32 m_nodeSearchCount = 0;
  RouteNodeSearch* m_nodeSearches = nullptr;
  RouteNodeCost* m_nodeCostBuffer = nullptr;
  u32 m_nodeSearchNeeded = 0;
  u64 m_nodeCostBytes = 0;
  u32 m_maxNeighbourhoodNodes = 0;
  RouteArea m_areas[kRouteMaxAreas] = {};
  u8 m_areaCount = 0;
  u8 m_sideAreaCount[2] = {};
  u8 m_originX = 0;
  u8 m_width = 0;
  u8 m_originY = 0;
  u8 m_height = 0;
  u8 m_rowShift = 0;
  u8 m_cellShift = 0;
};
