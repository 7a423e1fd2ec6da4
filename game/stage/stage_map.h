#pragma once
// The battle's map of the stage at route-cell level (5000 units): the route
// grid, the stage points (up to 32 strongholds held by up to five officers),
// the gates (up to 64 passages between two cells that open and close, each
// shown by a class-kind-2 stage object), the HUD's 32 x 32 map markers, the
// route stops of battle events, the mid-battle snapshot block, and the
// players' environment effects (stage_map_effects.cpp).
//
// One map a battle, behind a global pointer. Everything runs on the battle's
// update and load threads, one at a time; the map is not locked.
//
// Battle data (the battle events' first event data): u32 gate-link limit,
// u32 point count, u32 gate count, 56-byte point records, 40-byte gate
// records, then a 128-byte 32 x 32 cell bit set for each point below 32.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_cell_map.h"
#include "game/stage/stage_effects.h"
#include "platform/types.h"

class CStage;
class CStageObject;

inline constexpr u32 kStageMapGates = 64;
inline constexpr u32 kStageMapPoints = 32;
inline constexpr u32 kStageMapGrid = 32;  // markers and point cells: 32 x 32
inline constexpr u32 kStageMapRouteStops = 81;
inline constexpr u32 kStageMapOfficers = 144;
inline constexpr u32 kStageMapSnapshotBytes = 4096;
inline constexpr u32 kStageMapSnapshotFixedBytes = 1010;
inline constexpr u8 kStageGateUnused = 255;  // kind of a record that failed validation
inline constexpr u8 kStageGateSlotEmpty = 255;  // an officer slot of a stronghold holding nobody
inline constexpr u32 kStagePointRecordBytes = 56;
inline constexpr u32 kStageGateRecordBytes = 40;
inline constexpr u32 kStagePointCellBytes = 128;
inline constexpr u32 kStageEnvironmentBits = 13;
// Environment bits (a tile attribute's first word; bit b plays effect b of
// the per-bit table) that the caller's mode changes.
inline constexpr u32 kStageEnvSplash = 1u << 0;
inline constexpr u32 kStageEnvLargeSplash = 1u << 1;
inline constexpr u32 kStageEnvUnknownBit5 = 1u << 5;   // plays nothing; mode 1 adds it
inline constexpr u32 kStageEnvUnknownBit11 = 1u << 11;  // effect 592; mode 3 adds it
// A gate record's data flag word: non-zero closes the gate at set-up; bit 2
// only decides StageGate::stateWord, which nothing reads beyond the snapshot.
inline constexpr u32 kStageGateDataUnknownBit2 = 1u << 2;
// A gate's flag byte (`StageGate::flags`): closed; a strong point whose byte
// also has the standing bit holds until it falls, which clears that bit.
inline constexpr u8 kStageGateClosed = 1u << 0;
inline constexpr u8 kStageGateStanding = 1u << 1;
inline constexpr u8 kStageGateStandingPoint = kStageGateClosed | kStageGateStanding;

struct StageGate {
  u32 id;
  u8 cellX, cellY;
  u8 dataByte;
  u8 links[4];
  u8 kind;   // 0 east (slot 1), else toward +z (slot 7); kStageGateUnused
  u8 flags;  // kStageGateClosed, kStageGateStanding
  f32 worldX, worldZ;
  u32 stateWord;  // 1 without kStageGateDataUnknownBit2
};

// A 5000-unit block that a side may not enter (block x, z as the route
// grid's cells hold them).
struct StageBlockPermission {
  u8 x, z;
  u8 forbidden[2];  // non-zero: side 0 / side 1 may not enter
};
inline constexpr u32 kStageMapPermissions = 256;

// A node of a point's cell list (y outer, x inner as the set-up lists them).
struct StagePointCell {
  u8 x, y;
  StagePointCell* previous;
  StagePointCell* next;
};

struct StagePoint {
  u32 id;
  u8 type;  // 1-2 side 1, 3-4 side 2, 5-6 side 0; odd level 1, even level 2
  u8 links[4];
  u8 active;
  u8 cellX, cellY;
  f32 centreX, centreZ;
  u32 officers[5];  // 144 or more: empty
  u16 assigned, present, fit;
  f32 factor;
};

// What the map asks of the battle. Installed by the battle; without it the
// map has no battle data, no officers and no gate objects.
class IStageMapServices {
 public:
  virtual ~IStageMapServices() = default;
  // The battle events' first event data; null when the battle has none.
  virtual const u8* GetBattleData(u64* size) = 0;
  virtual u32 GetStageNumber() = 0;
  // The officer record (at least 84 bytes), null when there is none.
  virtual const u8* GetOfficer(u32 index) = 0;
  virtual u32 GetSideStrengthClass(u32 side) = 0;
  virtual void RefreshSideTroops(u32 side) = 0;
  // The battle clock is in night time.
  virtual bool IsNightClockTime() = 0;
  // The first object of the class kind in the object set's 500-unit bucket.
  virtual CStageObject* FindBucketObject(u32 column, u32 row, u32 classKind) = 0;
  // ---- Environment effects
  virtual u32 GetBattleFlags() = 0;
  virtual void SetEnvironmentFlag(u32 value) = 0;
  virtual u32 GetCurrentPlayerIndex() = 0;
  // Attaches the effect to the map's effect anchor (which follows the
  // matrix) at the attach index.
  virtual void AttachEffectToAnchor(EffectHandle handle, const orgl::S_FLOAT_MATRIX44* matrix, u32 index) = 0;
};

// A player character as the environment effects see it.
class IStageMapCharacter {
 public:
  virtual ~IStageMapCharacter() = default;
  virtual orgl::S_FLOAT_VECTOR4 GetPosition() = 0;
  // Joint 1's matrix of the model holder; false without holder or joint.
  virtual bool GetJoint1Matrix(orgl::S_FLOAT_MATRIX44* out) = 0;
  virtual void AttachEffect(EffectHandle handle, u32 attachIndex) = 0;
};

// The zone query's output.
struct StageZoneInfo {
  u8 a, b, c;
  u16 id;  // d + 500; 65535 when d is negative
  u8 e;
};

class CStageMap {
 public:
  // A new map for an owner that puts it in g_pStageMap and then refreshes
  // the exploration maps (the battle session, for the battle and the event
  // scenes; tests use stage_map_slot_test_support.h); null when the
  // allocation fails.
  [[nodiscard]] static CStageMap* Make(orgl::IMemoryAllocator* allocator);
  // Frees a map that is out of g_pStageMap, `allocator` its Make's.
  static void Free(orgl::IMemoryAllocator* allocator, CStageMap* map);
  static CStageMap* Get();

  void SetServices(IStageMapServices* services) { m_services = services; }
  void SetStage(const CStage* stage) { m_stage = stage; }
  // Creates and loads the grid over the route data (kept, not copied).
  u32 CreateRouteGrid(const u8* block, u64 size, u32 stageNumber);
  u32 SetStageCellMap(const StageCellMap* cells) {
    m_cellMap = cells;
    return 1;
  }
  CRouteGrid* GetRouteGrid() const { return m_grid; }
  const StageCellMap* GetStageCellMap() const { return m_cellMap; }

  // ---- Points
  void SetUpPoints();
  void UpdatePoints(bool notify);
  void ClearPointEvents() { m_pointEvents = 0; }
  void RebuildMarkers();
  u32 GetMapCellMarker(u32 side, u32 x, u32 y, u32* officerFlag) const;
  u32 GetStagePointState(u32 side, u32 point, u32* officerFlag) const;
  u32 GetPointSideClass(u32 side, u32 point, u32* officerFlag) const;
  f32 GetPointFactor(u32 use, u32 point) const;
  bool IsPointValid(u32 point) const { return point < m_pointCount && m_points[point].type > 0; }
  bool PointHasCell(u32 point, u32 x, u32 y) const;
  // The point's cells in list order (y outer, x inner); false past the end.
  bool GetPointCell(u32 point, u32 n, u8* x, u8* y) const;
  // The node of the point's cell list at (x, y); null when it has none there.
  [[nodiscard]] const StagePointCell* FindPointCell(u32 point, u32 x, u32 y) const;
  const StagePointCell* GetPointCellHead(u32 point) const { return point < kStageMapPoints ? m_cellHeads[point] : nullptr; }
  // Frees every point's cell list (the set-up and the map's end).
  void FreePointCellLists();
  // Each point's passage state (timeline action 5, the stage's map point
  // words) and flag word (action 8); 0 after the set-up. A point out of
  // range changes nothing and reads 0.
  void SetPointPassage(u32 point, u32 state, u32 unused);
  void SetPointFlagWord(u32 point, u32 flag);
  [[nodiscard]] bool GetPointWords(u32 point, u32* passage, u32* flag) const;
  static bool AnyOfficerAssigned(const StagePoint& point);
  // The battle side 0 or 1 of a point's type (types 1-2 and 3-4); -1 for the
  // side-0 types 5-6 and type 0, which belong to no battle side.
  [[nodiscard]] static i32 PointBattleSide(const StagePoint& point);
  // The point's cell is off the grid, missing or not walkable, or lacks the
  // side passage of the point's battle side (neither of the side's two
  // side-passage bits, CRouteGrid::GetSidePassage answering 2); true for a
  // point or grid that does not exist.
  [[nodiscard]] bool IsPointCellBlocked(u32 point) const;
  const StagePoint* GetPoint(u32 point) const { return point < kStageMapPoints ? &m_points[point] : nullptr; }
  u32 GetPointCount() const { return m_pointCount; }
  u8 GetCellPointId332(u32 x, u32 y) const { return x < 32 && y < 32 ? m_cellPointId332[y * 32 + x] : 32; }
  bool IsPointId377Cell(u32 x, u32 y) const { return x < 32 && y < 32 && (m_pointId377Cells[y * 4 + x / 8] >> (x & 7) & 1); }
  i32 GetPointId333() const { return m_pointId333; }
  i32 GetPointId374() const { return m_pointId374; }
  u32 GetPointId334Count() const { return m_pointId334Count; }
  i32 GetPointId334(u32 n) const { return n < kStageMapPoints ? m_pointsId334[n] : -1; }
  u32 GetPointEvents() const { return m_pointEvents; }
  u32 GetFallenPoints() const { return m_fallenPoints; }
  void ForcePoint(u32 point) { if (point < 32) m_pointForceMask |= 1u << point; }
  void SuppressPoint(u32 point) { if (point < 32) m_pointSuppressMask |= 1u << point; }
  u16 GetMarker(u32 x, u32 y) const { return x < 32 && y < 32 ? m_markers[y * 32 + x] : 0; }

  // ---- Gates
  void SetUpGates();
  bool ComputeGatePosition(StageGate* gate) const;
  bool IsGateClosed(u32 gate) const;
  void SetGateState(u32 gate, bool closed, bool atOnce);
  void ApplyAllGateStates();
  const StageGate* GetGate(u32 gate) const { return gate < kStageMapGates ? &m_gates[gate] : nullptr; }
  // Where the HUD marks a gate: at its stage object when it has one, else in
  // the middle of its 5000-unit block's east (kind 0) or +z edge. False for
  // an unused record or one past the 64.
  bool GetGatePlace(u32 gate, f32* x, f32* z) const;
  // The battle rules place a stronghold's guards in its gate's links.
  void SetGateLink(u32 gate, u32 k, u8 value) {
    if (gate < kStageMapGates && k < 4) m_gates[gate].links[k] = value;
  }
  void ClearGateFlags(u32 gate, u8 bits) {
    if (gate < kStageMapGates) m_gates[gate].flags = static_cast<u8>(m_gates[gate].flags & ~bits);
  }
  u32 GetGateCount() const { return m_gateCount; }
  i32 GetSpecialGate() const { return m_specialGate; }

  // ---- Block permissions (copied; past kStageMapPermissions dropped)
  void SetBlockPermissions(const StageBlockPermission* list, u32 count);
  u32 GetBlockPermissionCount() const { return m_permissionCount; }
  // The first record of the block, or null when it is not listed.
  const StageBlockPermission* FindBlockPermission(i32 x, i32 z) const;

  // ---- Cells and route stops
  const u8* GetStageCellMapCell(f32 x, f32 z) const;
  [[nodiscard]] bool PickRandomOpenSubCell(i32 cellX, i32 cellY, i32* subX, i32* subY) const;
  bool IsSubCellOpenAt(f32 x, f32 z) const;
  bool IsSubCellOpen(i32 subX, i32 subY) const;
  void UpdateRouteTableBuild();
  void StopRouteTableBuild() {
    if (m_grid) m_grid->StopTableBuild();
  }
  void FlagObjectRectCells();
  bool IsObjectRectCell(u32 x, u32 y) const { return x < 32 && y < 32 && (m_objectRectCells[y * 4 + x / 8] >> (x & 7) & 1); }
  RouteStop* GetRouteStops() { return m_routeStops; }
  u16 GetRouteStopCount() const { return m_routeStopCount; }
  void SetRouteStopCount(u16 count) { m_routeStopCount = count; }
  u8* GetEventCellFlags() { return m_eventCellFlags; }
  u32 GetEventCountdown() const { return m_eventCountdown; }
  void SetEventCountdown(u32 value) { m_eventCountdown = value; }

  // ---- Snapshot: both return the cursor 4,096 bytes further.
  u8* SaveSnapshot(u8* cursor, bool skip) const;
  // A block that does not check out is ignored (nothing changes); *applied
  // tells which.
  const u8* RestoreSnapshot(const u8* cursor, bool* applied = nullptr);

  // ---- Environment effects (stage_map_effects.cpp)
  void UpdatePlayerEffects(f32 step, u32 player, IStageMapCharacter* character, u32 mode);
  u32 UpdateCameraEffect(f32 step, const orgl::S_FLOAT_VECTOR4& position, u32 mode);
  void ReleaseCameraEffect();
  void ReleasePlayerEffects();
  f32 GetSoundTimer() const { return m_soundTimer; }
  bool IsPlayerReady(u32 player) const { return player < 2 && m_playerReady[player] != 0; }

 private:
  explicit CStageMap(orgl::IMemoryAllocator* allocator);
  ~CStageMap() = default;
  void ReleaseGrid();
  void CountOfficers(StagePoint* point, bool assigned);
  u32 OfficerSide(const StagePoint& point) const;
  [[nodiscard]] bool GateCells(const StageGate& gate, RouteCell** cell, RouteCell** next, u32* passage) const;
  void SetGatePassages(RouteCell* cell, RouteCell* next, u32 passage, bool closed);
  CStageObject* FindGateObject(const StageGate& gate) const;
  u32 SnapshotBase() const;
  [[nodiscard]] bool CheckSnapshot(const u8* block) const;
  u32 EnvironmentBits(f32 x, f32 z, u32 mode) const;
  bool IsEffectBitDisabled(u32 bit) const;
  f32 GroundHeight(const orgl::S_FLOAT_VECTOR4& position) const;
  void ReleaseSplashEffects();
  void ReleaseAnchorEffects();  // splash and zone 1-4 effects, before the anchor goes
  void EnterZone(u32 slot);
  void LeaveZone(u32 slot);

  orgl::IMemoryAllocator* m_allocator;
  IStageMapServices* m_services = nullptr;
  const CStage* m_stage = nullptr;
  CRouteGrid* m_grid = nullptr;
  const StageCellMap* m_cellMap = nullptr;
  StageGate m_gates[kStageMapGates];
  i32 m_specialGate = -1;
  StageBlockPermission m_permissions[kStageMapPermissions] = {};
  u32 m_permissionCount = 0;
  u32 m_gateDataCount = 0;  // gate records of the battle data (at most 64)
  u32 m_gateLinkLimit = 0;
  StagePoint m_points[kStageMapPoints];
  StagePointCell* m_cellHeads[kStageMapPoints] = {};
  StagePointCell* m_cellTails[kStageMapPoints] = {};
  u32 m_pointPassage[kStageMapPoints] = {};
  u32 m_pointFlags[kStageMapPoints] = {};
  i32 m_pointId333 = -1, m_pointId374 = -1;
  i32 m_pointsId334[kStageMapPoints];
  u32 m_pointId334Count = 0;
  u16 m_cellMapWidth = 0, m_cellMapHeight = 0;
  // Environment effects.
  EffectHandle m_perBitEffects[kStageEnvironmentBits][2];
  EffectHandle m_cameraEffect = kInvalidEffectHandle;
  u32 m_cameraEffectId = 0;
  EffectHandle m_splashEffects[3];
  EffectHandle m_zoneEffects[2][2];
  EffectHandle m_zone1to4Effects[2];
  orgl::S_FLOAT_MATRIX44 m_effectMatrix = orgl::kIdentityMatrix;
  f32 m_soundTimer = 0.0f;
  u32 m_playerReady[2] = {};
  u32 m_inZone[2] = {};
  u32 m_zoneSound = 0;
  u32 m_gateCount = 0;
  u32 m_pointCount = 0;
  u8 m_pointCellBits[kStageMapPoints][kStagePointCellBytes] = {};
  u16 m_markers[kStageMapGrid * kStageMapGrid] = {};
  u8 m_cellPointId332[kStageMapGrid * kStageMapGrid];
  RouteStop m_routeStops[kStageMapRouteStops];
  u16 m_routeStopCount = 0;
  u32 m_pointEvents = 0;
  u32 m_fallenPoints = 0;
  u32 m_pointForceMask = 0;
  u32 m_pointSuppressMask = 0;
  u8 m_objectRectCells[128] = {};
  u8 m_eventCellFlags[256] = {};
  u32 m_eventCountdown = 0;
  u8 m_pointId377Cells[128] = {};
};

class CStageObjectSet;
// The first object of the class kind in the set's 500-unit bucket (static
// objects first, then the dynamic chain); what the battle's
// FindBucketObject answers with.
CStageObject* FindStageObjectInBucket(const CStageObjectSet* set, u32 column, u32 row, u32 classKind);
// The map CStageMap::Get answers with: the battle session's (the battle's
// or an event scene's) or a test's.
extern CStageMap* g_pStageMap;
// Offers the area and stage maps to the exploration goals
// (g_CampaignServices.exploration) while both exist, withdraws them after;
// the area map's Create and Destroy call it, and the maps' owners after
// setting or clearing the slots.
void RefreshStageExplorationMaps();

// ---- Zones of the stage's 500-unit cell map (byte 5: zone in bits 2-5,
// default value in bits 0-1; zone records for zones 0-7 through the map).
i32 GetStageZoneValue(const StageCellMap* map, f32 x, f32 z);
i32 GetStageZoneValueAt(const StageCellMap* map, i32 cellX, i32 cellZ);
u32 IsInStageZone5to8(const StageCellMap* map, const CStage* stage, f32 x, f32 z, StageZoneInfo* out);
u32 IsInStageZone5to8At(const StageCellMap* map, const CStage* stage, i32 cellX, i32 cellZ, StageZoneInfo* out);
u32 IsInStageZone1to4(const StageCellMap* map, const CStage* stage, f32 x, f32 z, StageZoneInfo* out);
u32 IsInStageZone1to4At(const StageCellMap* map, const CStage* stage, i32 cellX, i32 cellZ, StageZoneInfo* out);

// The two 16-byte halves of a 32-byte box record.
void SplitBoxRecord(const u8* record, u8* first, u8* second);
