#pragma once
// The battle's objectives: 22 records that the event actions fill (officers,
// stage points and cells that belong to an objective, the forces it applies
// to, timers and a progress counter), the HUD reads and the guidance search
// turns into a target for each player; and the briefing record with its two
// officer groups. Both are stored as they are in the event snapshot.
#include <cstddef>

#include "engine/core/memory.h"
#include "platform/types.h"

struct COfficer;
struct CForce;

constexpr u32 kObjectiveCount = 22;
constexpr u32 kObjectiveOfficerMax = 18;
constexpr u32 kObjectiveOfficerFlagged = 16;  // entries 16 and 17 have no enable bit
constexpr u32 kObjectivePointMax = 8;
constexpr u32 kObjectiveCellMax = 4;
constexpr u32 kObjectiveValueCellMax = 8;
constexpr u32 kObjectiveFirstTimer = 24;
constexpr u8 kObjectiveTimerNone = 46;
constexpr u8 kObjectiveIdNone = 255;
constexpr i32 kObjectiveCellFree = 0x7FFFFFFF;
constexpr u8 kCounterKindNone = 23;
constexpr u32 kObjectiveRecordSize = 216;
constexpr u32 kObjectiveImageSize = kObjectiveCount * kObjectiveRecordSize;  // 4,752
constexpr u32 kBriefingImageSize = 120;

enum EObjectiveState : u8 {
  eOBS_ACTIVE = 0,
  eOBS_WON_ANNOUNCED = 1,
  eOBS_LOST_ANNOUNCED = 2,
  eOBS_SUCCEEDED = 3,
  eOBS_FAILED = 4,
  eOBS_PREPARED = 5,
  eOBS_RESET = 6,
};

enum EObjectiveFlag : u8 {
  eOBF_NEW = 1u << 0,
  eOBF_DONE = 1u << 1,  // hidden, or its reward granted
  eOBF_SUCCESS = 1u << 2,
  eOBF_FAILURE = 1u << 3,
  eOBF_SETTLED = 1u << 4,  // settled at the firing of an event
};

// The progress counter the HUD shows for an objective.
struct SObjectiveCounter {
  u32 side = 2;
  u8 kind = kCounterKindNone;  // 0-22
  u8 counterIndex = 16;        // event counter of the HUD state
  u8 objective = kObjectiveCount;
  u8 byteArgument = 0;
  u16 officers[3] = {255, 255, 255};
  i16 goal = 0;
  u16 base = 0;
  i16 cached = -1;  // the shown value; -1 none
};
static_assert(sizeof(SObjectiveCounter) == 20);

struct SObjectiveCell {
  i32 x = kObjectiveCellFree;
  i32 y = kObjectiveCellFree;
  bool IsFree() const { return x == kObjectiveCellFree || y == kObjectiveCellFree; }
};

// 216 bytes, little-endian; the event snapshot copies the 22 records as they are.
struct SObjective {
  u8 state = eOBS_RESET;
  u8 messageEntry = 255;
  u8 lineEntry = 0;  // the low byte of the line given when it was activated
  u8 flags = 0;
  u32 words[3] = {3, 255, 255};
  SObjectiveCounter counter;
  u8 displayOfficers[3] = {255, 255, 255};
  u8 displayPoints[2] = {255, 255};
  u8 unused41[3] = {};
  i32 owners[2] = {-1, -1};
  u8 ownerMode = 4;
  u8 ownerExtra = 0;
  u16 officerEnabled = 0xFFFF;
  u16 largeEnabled = 0x00FF;
  u16 smallEnabled = 0x00FF;
  u8 officers[kObjectiveOfficerMax];
  u8 largePoints[kObjectivePointMax];
  u8 smallPoints[kObjectivePointMax];
  u8 unused94[2] = {};
  u16 cellValues[kObjectiveValueCellMax];
  SObjectiveCell cells[kObjectiveCellMax];
  SObjectiveCell valueCells[kObjectiveValueCellMax];
  u16 valueA = 0;
  u16 valueB = 65535;
  u8 rewardKind = 0;
  u8 linkedTimer = kObjectiveTimerNone;
  u8 unused214[2] = {};

  SObjective();
};
static_assert(sizeof(SObjective) == kObjectiveRecordSize);
static_assert(offsetof(SObjective, counter) == 16 && offsetof(SObjective, owners) == 44);
static_assert(offsetof(SObjective, officerEnabled) == 54 && offsetof(SObjective, officers) == 60);
static_assert(offsetof(SObjective, cellValues) == 96 && offsetof(SObjective, cells) == 112);
static_assert(offsetof(SObjective, valueCells) == 144 && offsetof(SObjective, valueA) == 208);
static_assert(offsetof(SObjective, linkedTimer) == 213);

// One group of the briefing record (60 bytes, stored).
struct SBriefingGroupRecord {
  i32 entry = -1;  // general battle line of kind 2
  u32 mode = 5;    // 0-3: the first mode + 1 officers count, 4 all
  u32 officers[8] = {255, 255, 255, 255, 255, 255, 255, 255};
  u32 point = 255;  // a large stage point
  u32 unused44 = 0;
  u32 further = 0;
  u32 unused52[2] = {};
};
static_assert(sizeof(SBriefingGroupRecord) == 60);

struct SBriefingRecord {
  orgl::IMemoryAllocator* allocator = nullptr;
  SBriefingGroupRecord groups[2];
};
static_assert(sizeof(SBriefingRecord::groups) == kBriefingImageSize);

class CObjectiveTable {
 public:
  explicit CObjectiveTable(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}
  CObjectiveTable(const CObjectiveTable&) = delete;
  CObjectiveTable& operator=(const CObjectiveTable&) = delete;

  orgl::IMemoryAllocator* GetAllocator() const { return m_allocator; }
  u32 Count() const { return kObjectiveCount; }
  // Null for an index at or past the count: objective ids come from event data.
  SObjective* Get(u32 index) { return index < kObjectiveCount ? &m_records[index] : nullptr; }
  const SObjective* Get(u32 index) const { return index < kObjectiveCount ? &m_records[index] : nullptr; }
  SObjective& Template() { return m_template; }
  void Reset();

 private:
  orgl::IMemoryAllocator* m_allocator;
  SObjective m_template;
  SObjective m_records[kObjectiveCount];
};

[[nodiscard]] CObjectiveTable* CreateObjectiveTable(orgl::IMemoryAllocator* allocator);
void DestroyObjectiveTable(CObjectiveTable* table);
[[nodiscard]] SBriefingRecord* CreateBriefingRecord(orgl::IMemoryAllocator* allocator);
void InitBriefingRecord(SBriefingRecord* record);
void DestroyBriefingRecord(SBriefingRecord* record);

// ---- list editing: each answers whether it changed something; an objective
// past the table changes nothing.
bool AddObjectiveOfficer(CObjectiveTable* table, u32 objective, u32 officer);
bool RemoveObjectiveOfficer(CObjectiveTable* table, u32 objective, u32 officer);
[[nodiscard]] bool HasObjectiveOfficer(const CObjectiveTable* table, u32 objective, u32 officer);
bool SetObjectiveOfficerEnabled(CObjectiveTable* table, u32 objective, u32 officer, bool enable);
bool AddObjectiveLargePoint(CObjectiveTable* table, u32 objective, u32 point);
bool RemoveObjectiveLargePoint(CObjectiveTable* table, u32 objective, u32 point);
bool SetObjectiveLargePointEnabled(CObjectiveTable* table, u32 objective, u32 point, bool enable);
bool AddObjectiveSmallPoint(CObjectiveTable* table, u32 objective, u32 point);
bool RemoveObjectiveSmallPoint(CObjectiveTable* table, u32 objective, u32 point);
bool SetObjectiveSmallPointEnabled(CObjectiveTable* table, u32 objective, u32 point, bool enable);
bool AddObjectiveCell(CObjectiveTable* table, u32 objective, i32 x, i32 y);
bool RemoveObjectiveCell(CObjectiveTable* table, u32 objective, i32 x, i32 y);
bool AddObjectiveValueCell(CObjectiveTable* table, u32 objective, i32 x, i32 y, u16 value);
bool RemoveObjectiveValueCell(CObjectiveTable* table, u32 objective, i32 x, i32 y);
// Whether officer entry i (0-17) takes part where enabling is tested.
[[nodiscard]] bool IsObjectiveOfficerEntryEnabled(const SObjective& objective, u32 entry);

void SetObjectiveValueA(CObjectiveTable* table, u32 objective, u16 value);
u16 GetObjectiveValueA(const CObjectiveTable* table, u32 objective);
void SetObjectiveValueB(CObjectiveTable* table, u32 objective, u16 value);
u16 GetObjectiveValueB(const CObjectiveTable* table, u32 objective);

// The template's owners, mode and following byte copied into the objective.
void SetObjectiveOwners(CObjectiveTable* table, u32 objective);
void SetTemplateOwner(CObjectiveTable* table, u32 index, i32 id);
void SetTemplateOwnerMode(CObjectiveTable* table, u32 mode);
[[nodiscard]] bool ObjectiveAppliesToForce(const CObjectiveTable* table, u32 objective, const CForce* force);

// ---- timers (the event HUD state's): objective k owns timer 24 + k.
u32 GetObjectiveTimerIndex(u32 objective);
[[nodiscard]] bool HasLinkedTimer(const CObjectiveTable* table, u32 objective);
f32 GetLinkedTimerValue(const CObjectiveTable* table, u32 objective);  // -1 without one active
f32 GetLinkedTimerLimit(const CObjectiveTable* table, u32 objective);  // -1 without one active
void StopLinkedTimer(const CObjectiveTable* table, u32 objective);

// ---- the progress counter
i32 GetCounterProgress(const CObjectiveTable* table, const SObjectiveCounter& counter);
i32 GetCounterDisplayValue(const CObjectiveTable* table, const SObjectiveCounter& counter);
i32 GetCounterGoal(const SObjectiveCounter& counter);
u32 GetCounterIconClass(const SObjectiveCounter& counter);
// Stores the counter's display value as its cached value.
void RefreshObjectiveCounter(CObjectiveTable* table, u32 objective);

// ---- guidance
struct SForceGuidanceRecord {
  i32 cellX = 0, cellY = 0;  // 5000-unit block
  f32 x = 0.0f, z = 0.0f;
  u32 force = 4;
  bool found = false;
  bool active = false;
};
constexpr u32 kGuidanceRecordMax = 4;

struct SGuidanceResult {
  i32 index = -1;
  u32 rank = 0xFFFFFFFFu;
  f32 distanceSq = 3.4028235e38f;
  u32 markerClass = 0xFFFFFFFFu;  // officer searches
  i32 blockX = 0, blockY = 0;     // the target's block
};
constexpr u32 kGuidanceRankUnreachable = 256;

// What a player is guided to: an officer {index, kind 0} or a block {x, y, kind 2}.
struct SGuidanceTarget {
  u32 officer = 255;
  i32 blockX = 0, blockY = 0;
  u32 kind = 2;
  bool found = false;
};

// One record for the player's force (player below 4), else one per player force;
// the number of records.
u32 FillForceGuidanceRecords(u32 player, SForceGuidanceRecord (&records)[kGuidanceRecordMax]);
void ResetGuidanceResults(SGuidanceResult* results, u32 count, bool reverse);
// The player's rank on a target: its route distance (256 and above
// unreachable), plus 256 when another of the records is nearer.
u32 RankForce(const SForceGuidanceRecord* records, u32 recordCount, u32 player, i32 targetX, i32 targetY,
              f32 x, f32 z, bool reverse, f32* distanceSq);
// The four target cells of an objective under operator 0-4 (0: lower rank
// wins ... 4: higher rank wins); false when none was usable.
bool FindNearestCell(const CObjectiveTable* table, u32 objective, const SForceGuidanceRecord* records,
                     u32 recordCount, u32 player, u32 op, SGuidanceResult* result);
// The target of player `player` over every active objective; `skip` lists
// officers already chosen for other players (255 entries are free) and takes
// the chosen one.
SGuidanceTarget ComputeGuidance(const CObjectiveTable* table, u32 player, u8 (&skip)[4]);

// ---- briefing
// Whether the officer is the last standing one of the group's counted officers.
[[nodiscard]] bool IsLastOfBriefingGroup(const SBriefingRecord* record, u32 group, u32 officer);

// ---- stored images
void WriteObjectiveImage(const CObjectiveTable* table, u8 (&out)[kObjectiveImageSize]);
void ReadObjectiveImage(CObjectiveTable* table, const u8 (&in)[kObjectiveImageSize]);
void WriteBriefingImage(const SBriefingRecord* record, u8 (&out)[kBriefingImageSize]);
void ReadBriefingImage(SBriefingRecord* record, const u8 (&in)[kBriefingImageSize]);
