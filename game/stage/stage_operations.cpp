// The stage's small state operations: area slots and their objects, grouped
// objects, spots and pair lists.
#include <cstring>

#include "game/stage/stage.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_object_data.h"
#include "game/stage/stage_object_set.h"

namespace {
// A spot is unused only while all three coordinates are negative; (-1, -1, 0) counts as in use.
bool SpotFree(const f32* spot) { return spot[0] < 0.0f && spot[1] < 0.0f && spot[2] < 0.0f; }

constexpr u16 kNoSlotObject = 65535;
}  // namespace

// Both outputs are zeroed before the checks, so without a map or with n out of range the caller
// reads 0 in each and gets false.
bool CStage::GetStagePointWords(u32 n, u32* a, u32* b) const {
  *a = *b = 0;
  return m_stageMap && n < m_stageMap->GetPointCount() && m_stageMap->GetPointWords(n, a, b);
}

void CStage::SetMapPointWords(u32 a, u32 b) {
  if (m_stageMap) m_stageMap->SetPointPassage(a, b, 0);
}

// Reads 0 for a missing set, a slot out of range and a slot without an object alike, so a caller
// cannot tell these from a counter that has run down. HasAreaEntries rests on this.
u16 CStage::GetSlotCounter(u32 slot) const {
  const CStageObjectSet* set = GetActiveObjectSet();
  if (!set || slot >= kStageAreaSlots || m_slotIds[slot] == kNoSlotObject) return 0;
  return set->GetObjectCounter(m_slotIds[slot]);
}

bool CStage::HasAreaEntries(u32 slot) const { return GetSlotCounter(slot) > 0; }

// Counts the slot's object down by one and notifies it at the end: 2 becomes 1 silently, 1 becomes
// 0 and sends the notice.
void CStage::DecrementSlotCounter(u32 slot) {
  CStageObjectSet* set = GetActiveObjectSet();
  if (!set || slot >= kStageAreaSlots || m_slotIds[slot] == kNoSlotObject) return;
  const u16 id = m_slotIds[slot];
  WaitPlacementPass();  // the pass updates the objects
  CStageObject* object = set->GetObject(id);
  if (!object) return;
  // Worked out in signed 32 bits: a counter already at 0 gives -1 and takes the path that stores
  // 0, where a plain u16 would wrap to 65535.
  const i32 left = i32{set->GetObjectCounter(id)} - 1;
  if (left > 0) {
    set->SetObjectCounter(id, static_cast<u16>(left));
    return;
  }
  set->SetObjectCounter(id, 0);
  object->Notify(0, 8, 0, 0);
}

void CStage::SetGroupedObjectsHidden(bool hide) {
  CStageObjectSet* set = GetActiveObjectSet();
  const CStageObjectData* data = GetCurrentObjectList();
  if (!set || !data) return;
  WaitPlacementPass();  // the pass reads and writes the records
  constexpr u32 kShown = kStageStateVisible | kStageStateCollision;
  for (u32 i = 0; i < set->GetObjectCount(); ++i) {
    CStageObject* object = set->GetObject(i);
    StageObjectRecord* record = set->GetRecord(i);
    // The group test comes first so that the flag lookup below is only asked about a real group.
    if (!object || !record || object->PartCount() == 0 || object->m_groupId == kStageNoGroup) continue;
    if (data->GetGroupFlag(object->m_groupId) == 0) continue;
    // The visible and collision bits change together; the other state bits keep their values.
    record->stateFlags = hide ? record->stateFlags & ~kShown : record->stateFlags | kShown;
  }
}

// Applies state 2 once more to the objects that are already in it; objects in other states are
// left alone.
void CStage::ResetObjectsOfState2() {
  CStageObjectSet* set = GetActiveObjectSet();
  if (!set) return;
  WaitPlacementPass();
  for (u32 i = 0; i < set->GetObjectCount(); ++i)
    if (CStageObject* object = set->GetObject(i); object && object->GetOpenState() == 2) object->SetOpenState(2);
}

// The last matching object of the group decides: with matches at indexes 3 and 9, only the parts
// of 9 are looked at. No match, or a match without parts, reads as not down.
bool CStage::IsObjectGroupDown(i32 group) const {
  constexpr u32 kBombardmentKind = 6;
  const CStageObjectSet* set = GetActiveObjectSet();
  if (!set || group < 0 || group >= i32{kStageNoGroup}) return false;
  const CStageObject* last = nullptr;
  for (u32 i = 0; i < set->GetObjectCount(); ++i) {
    const CStageObject* object = set->GetObject(i);
    if (object && object->m_groupId == group && object->ClassKind() == kBombardmentKind) last = object;
  }
  const StagePartRecord* parts = last ? last->Parts() : nullptr;
  const u32 count = parts ? last->PartCount() : 0;
  if (count == 0) return false;
  for (u32 p = 0; p < count; ++p)
    if (!parts[p].broken) return false;
  return true;
}

void CStage::GetEntryPoints(u32 slot, f32 a[2], f32 b[2]) const {
  if (slot >= kStageAreaSlots) {
    a[0] = a[1] = b[0] = b[1] = 0.0f;
    return;
  }
  std::memcpy(a, m_slotPairA[slot], sizeof(m_slotPairA[slot]));
  std::memcpy(b, m_slotPairB[slot], sizeof(m_slotPairB[slot]));
}

void CStage::SetEntryPoints(u32 slot, const f32 a[2], const f32 b[2]) {
  if (slot >= kStageAreaSlots) return;
  // The sizes are taken from the members because a and b are pointers here, whose sizeof would be
  // that of a pointer.
  std::memcpy(m_slotPairA[slot], a, sizeof(m_slotPairA[slot]));
  std::memcpy(m_slotPairB[slot], b, sizeof(m_slotPairB[slot]));
}

// The range test precedes the narrowing to u16, so a large index is refused and not cut down to
// another object's.
bool CStage::RequestObject(u32 object, u32 value) {
  if (object >= kNoObjectRequest) return false;
  for (SObjectRequest& slot : m_objectRequests) {
    if (slot.object != kNoObjectRequest) continue;
    slot = {static_cast<u16>(object), value};
    return true;
  }
  return false;
}

bool CStage::SetObjectState(u32 object, u32 state) {
  const CStageObjectSet* set = GetActiveObjectSet();
  CStageObject* target = set ? set->GetObject(object) : nullptr;
  if (!target) return false;
  target->SetOpenState(state);
  return true;
}

// Counts the spots in use, not the free ones.
u32 CStage::CountSpots() const {
  u32 n = 0;
  for (const f32* spot : m_spots) n += SpotFree(spot) ? 0 : 1;
  return n;
}

void CStage::GetPair(u32 i, f32 a[2], f32 b[2]) const {
  if (i >= 64) {
    a[0] = a[1] = b[0] = b[1] = 0.0f;
    return;
  }
  std::memcpy(a, m_pairListA[i], sizeof(m_pairListA[i]));
  std::memcpy(b, m_pairListB[i], sizeof(m_pairListB[i]));
}

// A slot is free while its first point is (0, 0); the second point is not looked at. With all 64
// taken the pair is dropped without notice.
void CStage::AddPair(const f32 a[2], const f32 b[2]) {
  for (u32 i = 0; i < 64; ++i) {
    if (m_pairListA[i][0] != 0.0f || m_pairListA[i][1] != 0.0f) continue;
    std::memcpy(m_pairListA[i], a, sizeof(m_pairListA[i]));
    std::memcpy(m_pairListB[i], b, sizeof(m_pairListB[i]));
    return;
  }
}
