/*
 * Carries out timeline actions on a stage's objects, map points and flag words, and on the global
 * world target. Most group actions go through ForGroup, which waits for the placement pass, takes
 * the object set's hit lock and visits the group's objects that have a record. Point actions
 * compare ids and flag words go by index. CStage::ApplyStageWorldTable reads a stage's record and
 * hands its times and vectors to the target that SetStageWorldTarget installed last. Without a
 * stage, object set, map or target the actions have no effect.
 */
#include "game/stage/stage_timeline_target.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "game/stage/stage_load.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_records.h"

namespace {

std::atomic<IStageWorldTarget*> g_worldTarget{nullptr};

// Parts of an object are drawn (timeline actions 0 and 6) through their
// drawn byte.
void SetPartsDrawn(CStageObject* object, u32 value) {
  StagePartRecord* parts = object->Parts();
  for (u32 p = 0; parts && p < object->PartCount(); ++p) parts[p].effectFlag = static_cast<u8>(value ? 1 : 0);
}

}  // namespace

// The release store pairs with the acquire load below, so a thread that sees the pointer also sees
// the target as it was built. The pointer is not owned: the installer clears it before the target
// dies.
void SetStageWorldTarget(IStageWorldTarget* target) { g_worldTarget.store(target, std::memory_order_release); }
IStageWorldTarget* GetStageWorldTarget() { return g_worldTarget.load(std::memory_order_acquire); }

CStageObjectSet* CStageTimelineTarget::Set() const { return m_stage ? m_stage->GetActiveObjectSet() : nullptr; }

// A visit may count on a non-null object and record. It runs with the hit lock held, and as the
// mutex is recursive it may take that lock again on the same thread.
template <typename Visit>
void CStageTimelineTarget::ForGroup(u8 group, Visit visit) {
  CStageObjectSet* set = Set();
  if (!set) return;
  // The placement pass and the hits write the same records.
  m_stage->WaitPlacementPass();
  std::lock_guard<std::recursive_mutex> lock(set->GetHitLock());
  for (u32 i = 0; i < set->GetObjectCount(); ++i)
    if (CStageObject* object = set->GetObject(i); object && object->m_groupId == group && object->Record()) visit(object);
}

void CStageTimelineTarget::SetGroupDrawn(u8 group, u32 value) {
  ForGroup(group, [&](CStageObject* object) {
    constexpr u32 kDrawnBits = kStageStateVisible | kStageStateCollision;
    StageObjectRecord* r = object->Record();
    // Visibility and collision switch together, so a hidden group does not keep its collision bit.
    // The other state bits stay as they are.
    r->stateFlags = value ? r->stateFlags | kDrawnBits : r->stateFlags & ~kDrawnBits;
    SetPartsDrawn(object, value);
  });
}

void CStageTimelineTarget::SetGroupRecordBit1(u8 group, u32 value) {
  ForGroup(group, [&](CStageObject* object) {
    StageObjectRecord* r = object->Record();
    r->stateFlags = value ? r->stateFlags | kStageStateUpdate : r->stateFlags & ~kStageStateUpdate;
  });
}

void CStageTimelineTarget::SetGroupShown(u8 group, u32 value) {
  // The objects keep no shown byte of their own (their drawn state is action 0's).
  (void)group, (void)value;
}

void CStageTimelineTarget::OffsetGroupHeight(u8 group, f32 offset) {
  ForGroup(group, [&](CStageObject* object) {
    orgl::S_FLOAT_MATRIX44 world = object->Record()->world;
    // The height is counted from the base height and not from the current one, so repeated calls
    // do not add up: base 10 with offset 2 gives 12 each time.
    world.m[3][1] = object->m_baseHeight + offset;
    object->SetWorldMatrix(world);
  });
}

void CStageTimelineTarget::AnimateGroup(u8 group, bool reverse) {
  ForGroup(group, [&](CStageObject* object) {
    object->Notify(reverse ? 0 : 3, 8, 0, 0);
    SetPartsDrawn(object, reverse ? 0 : 1);
  });
}

// A stage point matches an entry by its id (the entry's value); the stage
// map's points carry no match byte or side of their own.
void CStageTimelineTarget::SetPointPassage(i16 value, u8 match, u8 side, u32 state) {
  (void)match, (void)side;
  CStageMap* map = m_stage ? m_stage->m_stageMap : nullptr;
  // The loop does not stop at the first match: points that share an id all change.
  for (u32 p = 0; map && p < map->GetPointCount(); ++p)
    if (const StagePoint* point = map->GetPoint(p); point && static_cast<i32>(point->id) == value)
      map->SetPointPassage(p, state, 0);
}

void CStageTimelineTarget::SetPointFlag(i16 value, u8 match, u8 side, u32 flag) {
  (void)match, (void)side;
  CStageMap* map = m_stage ? m_stage->m_stageMap : nullptr;
  for (u32 p = 0; map && p < map->GetPointCount(); ++p)
    if (const StagePoint* point = map->GetPoint(p); point && static_cast<i32>(point->id) == value)
      map->SetPointFlagWord(p, flag);
}

void CStageTimelineTarget::SetStageFlag(u32 number, u32 value) {
  if (m_stage && number < kStageTimelineFlagWords) m_stage->m_flagWords[number] = value;
}

void CStageTimelineTarget::SetWorldCountdowns(u32 value) {
  if (IStageWorldTarget* world = GetStageWorldTarget()) world->SetListCountdown(value != 0);
}

u32 CStageTimelineTarget::ListGroupBoxes(u8 group, StageGroupBox* out, u32 capacity) {
  u32 n = 0;
  ForGroup(group, [&](CStageObject* object) {
    // Once the array is full, further objects are still visited but leave no box, so the returned
    // count never exceeds the capacity.
    if (n >= capacity) return;
    const StageObjectRecord& r = *object->Record();
    orgl::S_FLOAT_VECTOR4 c, e;
    const orgl::S_FLOAT_VECTOR4 centre{r.centre.x, r.centre.y, r.centre.z, 1.0f};
    // With w at 0 the world matrix turns and scales the extent but does not move it; the centre
    // has w at 1 and is moved.
    const orgl::S_FLOAT_VECTOR4 half{r.halfExtent.x, r.halfExtent.y, r.halfExtent.z, 0.0f};
    Vec4Transform(&c, &r.world, &centre);
    Vec4Transform(&e, &r.world, &half);
    StageGroupBox& box = out[n++];
    box.listPosition = static_cast<u16>(object->m_recordIndex);
    box.objectByte = group;
    // A turned extent can come out negative, so both ends are compared: centre 10 with extent -3
    // gives 13 and 7, stored as 7 to 13.
    box.minX = std::min(c.x - e.x, c.x + e.x), box.maxX = std::max(c.x - e.x, c.x + e.x);
    box.minZ = std::min(c.z - e.z, c.z + e.z), box.maxZ = std::max(c.z - e.z, c.z + e.z);
  });
  return n;
}

bool CStageTimelineTarget::IsGroupAnimating(u8 group) {
  (void)group;
  return false;  // the object model keeps no animation word: every group is settled
}

// No match gives 0, the same answer as a group whose first object is at index 0.
u16 CStageTimelineTarget::FindGroupObject(u8 group) {
  CStageObjectSet* set = Set();
  for (u32 i = 0; set && i < set->GetObjectCount(); ++i)
    if (const CStageObject* object = set->GetObject(i); object && object->m_groupId == group)
      return static_cast<u16>(i);
  return 0;
}

// ---- The stage's world table.

namespace {
constexpr u32 kWorldRecordBytes = 152;
constexpr u32 kWorldGroups = 3;
constexpr u32 kWorldGroupBytes = 48;  // four vectors of three f32
constexpr f32 kMillisecondsToFrames = 0.06f;

u32 PhaseFrames(const u8* record, u32 field) {
  i16 ms;
  std::memcpy(&ms, record + 2 * field, sizeof ms);
  // The product is truncated: 110 ms is 6.6 frames and gives 6. Zero and negative times give 0.
  return ms > 0 ? static_cast<u32>(static_cast<f32>(ms) * kMillisecondsToFrames) : 0;
}
}  // namespace

u32 CStage::ApplyStageWorldTable() {
  if (m_stageNumber >= 60 || !m_infoTables) return 0;
  const u8* record = m_infoTables->GetStageWorldRecord(m_stageNumber);
  if (!record) return 0;
  static_assert(8 + kWorldGroups * kWorldGroupBytes == kWorldRecordBytes);
  IStageWorldTarget* world = GetStageWorldTarget();
  if (world) world->StartTransition(PhaseFrames(record, 1), PhaseFrames(record, 2), PhaseFrames(record, 3));
  // The count is a signed byte: 0xFF reads as -1 and becomes 0, and 5 becomes 3, which keeps the
  // reads inside the record.
  const i32 groups = std::clamp<i32>(static_cast<i8>(record[1]), 0, kWorldGroups);
  for (i32 g = 0; world && g < groups; ++g) {
    orgl::S_FLOAT_VECTOR4 vectors[4];
    for (u32 v = 0; v < 4; ++v) {
      f32 xyz[3];
      // The last read, group 2 and vector 3, starts at 8 + 96 + 36 = 140 and ends at 152, the
      // record's size.
      std::memcpy(xyz, record + 8 + g * kWorldGroupBytes + 12 * v, sizeof xyz);
      vectors[v] = {xyz[0], xyz[1], xyz[2], 1.0f};
    }
    world->SetTransitionVectors(static_cast<u32>(g), vectors);
  }
  // 1 means that the stage has a record, even when no target was there to receive it.
  return 1;
}
