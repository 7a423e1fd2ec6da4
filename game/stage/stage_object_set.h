#pragma once
// The stage objects of a loaded stage: created from the placement list of
// the object section, with their object and part records, a static
// two-level cell grid (fine cells of 500 units, coarse ones of 10 x 10),
// per-frame chains of the dynamic objects, four filtered lists, the
// placement reset, the two update passes (worker and main thread) and the
// state save and load.
//
// Placement list: u32 version (3 or 4), u32 offsets of the u16 object
// count, of the u16 type index list, of the transform block ([u32][28-byte
// records: position, quaternion]) and (version 4) of the scale block ([u32
// count][12-byte scales]).
#include <mutex>

#include "engine/core/memory.h"
#include "game/stage/stage_object.h"

struct StageObjectLinkNode {
  StageObjectLinkNode* next;
  u16 object;
};
static_assert(sizeof(StageObjectLinkNode) == 16);

inline constexpr u32 kStageNodesPerDynamicObject = 128;
inline constexpr u32 kStageCellsPerCoarseCell = 10;

// What the ground queries read of the grids.
struct StageObjectGridInfo {
  const u16* finePool;
  u16* const* fineStarts;
  u32 finePoolSize;
  const u16* coarsePool;
  u16* const* coarseStarts;
  u32 coarsePoolSize;
  const StageObjectLinkNode* largeChain;
  StageObjectLinkNode* const* coarseHeads;
  StageObjectLinkNode* const* fineHeads;
  const StageObjectLinkNode* nodePool;
  u32 nodeCapacity;
  u8 coarseWidth, coarseHeight;
  u8 coarseShift, fineShift;
};

struct StageObjectSetSource {
  u8* section = nullptr;  // the object section (entry 1 is the placement list)
  u64 size = 0;
  CStage* stage = nullptr;
  const CStageObjectData* data = nullptr;
  const CStageObjectTables* tables = nullptr;
  CStageCollisionMap* collision = nullptr;  // null: no cell flags
  StagePlacementTable* placements = nullptr;  // null: none
  StageTypeByClassLookup findType;  // for the run-time placements
  u16 gridWidth = 0;  // fine cells
  u16 gridHeight = 0;
  bool loadingVariant = false;
  u32 flowState = 0;  // the flow manager's current state at the build
  // The kind table (kStageKindCount entries); null: the built-in one. The
  // later kinds come in through it.
  const StageObjectKind* kinds = nullptr;
};

class CStageObjectSet {
 public:
  // Null when the build is refused; the global set pointer is written first.
  [[nodiscard]] static CStageObjectSet* Create(const StageObjectSetSource& source, orgl::IMemoryAllocator* allocator);
  static void Destroy(CStageObjectSet* set);

  void ResetPlacements();
  void NotifyObjectsBuilt();
  void SetFadeLevel(f32 level);
  // Worker pass: list 0 without the main-thread objects, then the dynamic
  // cells.
  void Update(f32 step);
  void UpdateMainThreadObjects(f32 step);
  void SettleRunTimePlacements();
  void RebuildDynamicCells();
  // Bytes SaveStates writes.
  u64 GetStatesSize() const;
  u8* SaveStates(u8* out) const;
  // The caller gives GetStatesSize() bytes.
  const u8* LoadStates(const u8* in);
  void GetGridInfo(StageObjectGridInfo* out) const;
  // The collision boxes every object's buffers take (nothing changed).
  u32 CountCollisionBoxes() const;

  // True for the objects the main-thread pass takes.
  bool IsMainThreadObject(u32 index) const;

  // The 16-bit counter kept for each object (0 after the build); an index
  // out of range reads 0 and changes nothing.
  u16 GetObjectCounter(u32 i) const { return m_counters && i < m_count ? m_counters[i] : 0; }
  void SetObjectCounter(u32 i, u16 value) {
    if (m_counters && i < m_count) m_counters[i] = value;
  }

  u32 GetObjectCount() const { return m_count; }
  CStageObject* GetObject(u32 i) const { return i < m_count ? m_objects[i] : nullptr; }
  StageObjectRecord* GetRecord(u32 i) const { return m_records && i < m_count ? &m_records[i] : nullptr; }
  StagePartRecord* GetPartRecords() const { return m_parts; }
  u32 GetPartCount() const { return m_partCount; }
  // Filtered list k (0-3): [begin, end).
  const u16* ListBegin(u32 k) const { return k < 4 ? m_lists[k].begin : nullptr; }
  const u16* ListEnd(u32 k) const { return k < 4 ? m_lists[k].end : nullptr; }
  u32 ListSize(u32 k) const { return k < 4 ? static_cast<u32>(m_lists[k].end - m_lists[k].begin) : 0; }
  // Static objects of a fine or coarse cell.
  u32 GetFineCell(u32 x, u32 z, const u16** begin) const;
  u32 GetCoarseCell(u32 x, u32 z, const u16** begin) const;
  const StageObjectLinkNode* GetFineHead(u32 x, u32 z) const;
  const StageObjectLinkNode* GetCoarseHead(u32 x, u32 z) const;
  const StageObjectLinkNode* GetLargeChain() const { return m_largeChain; }
  u32 GetDynamicCount() const { return m_dynamicCount; }
  u16 GetGridWidth() const { return m_width; }
  u16 GetGridHeight() const { return m_height; }
  f32 GetLowestY() const { return m_lowestY; }
  f32 GetHighestY() const { return m_highestY; }
  PlacementMotionTable* GetMotionTable() const { return m_motions; }
  const CStageObjectData* GetData() const { return m_data; }
  const CStageObjectTables* GetTables() const { return m_tables; }
  CStage* GetStage() const { return m_stage; }
  CStageCollisionMap* GetCollisionMap() const { return m_collision; }
  StagePlacementTable* GetPlacements() const { return m_placements; }
  // Serialises the hits, breaks, debris spawns and effect requests of the
  // set's objects: characters hit them from several workers. Recursive: a
  // hit breaks parts under the same lock.
  std::recursive_mutex& GetHitLock() const { return m_hitLock.mutex; }
  u8* GetScratchBytes() const { return m_scratch; }
  f32 GetCountdown() const { return m_countdown; }
  void SetCountdown(f32 value) { m_countdown = value; }

 private:
  // Not copied: Release resets the set by assignment.
  struct HitLock {
    HitLock() = default;
    HitLock(const HitLock&) {}
    HitLock& operator=(const HitLock&) { return *this; }
    mutable std::recursive_mutex mutex;
  };
  struct List {
    u16* begin;
    u16* end;
  };
  explicit CStageObjectSet(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}
  ~CStageObjectSet() = default;
  [[nodiscard]] bool Build(const StageObjectSetSource& source);
  void Release();
  void* Alloc(u64 bytes, u64 align = 16);
  void Free(void* p);
  [[nodiscard]] bool ReadTransform(u32 i, bool canonical, StageObjectTransform* out) const;
  void FillRecords(u32 i, u32 firstPart, u32 flowState);
  void ClampRect(i32 r[4]) const;
  void PushNode(StageObjectLinkNode** head, u16 object);
  void RunPass(f32 step, bool mainThread);

  orgl::IMemoryAllocator* m_allocator;
  CStageObject** m_objects = nullptr;
  u16* m_counters = nullptr;
  u16* m_objectList = nullptr;
  u16* m_dynamicList = nullptr;
  StageObjectLinkNode* m_nodes = nullptr;
  u32 m_nodeCapacity = 0;
  u32 m_nodesUsed = 0;
  StageObjectLinkNode* m_largeChain = nullptr;
  StageObjectLinkNode** m_coarseHeads = nullptr;
  StageObjectLinkNode** m_fineHeads = nullptr;
  u16* m_finePool = nullptr;
  u16** m_fineStarts = nullptr;
  u32 m_fineCount = 0;
  u32 m_finePoolSize = 0;
  u16* m_coarsePool = nullptr;
  u16** m_coarseStarts = nullptr;
  u32 m_coarseCount = 0;
  u32 m_coarsePoolSize = 0;
  u8* m_scratch = nullptr;
  u8 m_coarseWidth = 0, m_coarseHeight = 0;
  u8 m_coarseShift = 0, m_fineShift = 0;
  u16 m_width = 0, m_height = 0;
  u32 m_count = 0;
  u32 m_dynamicCount = 0;
  List m_lists[4] = {};
  f32 m_lowestY = 0, m_highestY = 0, m_staticLowestY = 0, m_staticHighestY = 0;
  StageObjectRecord* m_records = nullptr;
  u32 m_partCount = 0;
  StagePartRecord* m_parts = nullptr;
  CStage* m_stage = nullptr;
  const CStageObjectData* m_data = nullptr;
  const CStageObjectTables* m_tables = nullptr;
  CStageCollisionMap* m_collision = nullptr;
  StagePlacementTable* m_placements = nullptr;
  const u8* m_list = nullptr;  // placement list
  u64 m_listSize = 0;
  u32 m_version = 0;
  u32 m_transformOffset = 0;
  u32 m_scaleOffset = 0;
  u32 m_scaleCount = 0;
  f32 m_countdown = 0.0f;
  u16 m_frameWord = 0;
  PlacementMotionTable* m_motions = nullptr;
  bool m_ownsBoxPool = false;
  HitLock m_hitLock;
};

// The battle stage's default set, which the field events' markers read: the
// battle session puts it here once the stage's start made it and takes it
// out before the stage goes. No stage sets it.
extern CStageObjectSet* g_pStageObjectSet;
