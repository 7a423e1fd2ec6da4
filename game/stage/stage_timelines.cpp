/*
 * Loads the timelines file into one fixed table and plays it: StartTimeline takes a slot, Update
 * moves each running slot's clock and fires the entries its step passes over, and an entry of kind
 * 0 ends the timeline. Kind 1 entries go to the effect and sound services, kind 2 entries to
 * FireAction, which changes the stage directly or through the target. The slots share one reverse
 * flag, set by Update as it visits them, and one pool of effect and sound handles.
 * FireStateEntries and FinishAll apply kind 2 entries without waiting for their time.
 */
#include "game/stage/stage_timelines.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "game/data/game_data_files.h"
#include "game/stage/stage.h"
#include "game/stage/stage_effects.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_services.h"

namespace {

constexpr u32 kTimelineBytes = kStageTimelineEntries * kStageTimelineEntryBytes;  // 3,328
constexpr u32 kAllBytes = kStageTimelineCount * kTimelineBytes;
constexpr u32 kSoundFree = 0xFFFFFFFFu;
constexpr u32 kUnplacedSound = 455;  // plays without a position
constexpr u32 kAction15Sound = 476;
constexpr f32 kRiverRate = 200.0f;

// Entry fields.
f32 EntryF32(const u8* e, u32 offset) {
  // Copied with memcpy because the entry is a raw byte buffer; a cast pointer would break the
  // aliasing rules.
  f32 v;
  std::memcpy(&v, e + offset, 4);
  return v;
}
u32 EntryU32(const u8* e, u32 offset) {
  u32 v;
  std::memcpy(&v, e + offset, 4);
  return v;
}
i16 EntryI16(const u8* e, u32 offset) {
  i16 v;
  std::memcpy(&v, e + offset, 2);
  return v;
}
f32 Time(const u8* e) { return EntryF32(e, 0); }
u8 Kind(const u8* e) { return e[36]; }
u8 Action(const u8* e) { return e[40]; }
u8 Flag(const u8* e) { return e[41]; }
u8 Target(const u8* e) { return e[42]; }
i16 Value(const u8* e) { return EntryI16(e, 44); }
u8 PointMatch(const u8* e) { return e[46]; }
// Only the signed byte 3 selects side 1; every other value, 0xFF included, is side 0.
u8 PointSide(const u8* e) { return static_cast<i8>(e[48]) == 3 ? 1 : 0; }

// A look rotation facing the direction at the position; identity axes for
// a zero or non-finite direction.
orgl::S_FLOAT_MATRIX44 TimelineLookMatrix(const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& direction) {
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  const f32 len = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  if (!std::isfinite(len) || len <= orgl::kMathsEpsilon) {
    m.m[3][0] = position.x, m.m[3][1] = position.y, m.m[3][2] = position.z;
    return m;
  }
  const orgl::S_FLOAT_VECTOR4 forward{direction.x / len, direction.y / len, direction.z / len, 0.0f};
  // When the direction is straight up or down, the y axis is parallel to it and cannot serve as
  // the up vector, so the x axis takes its place.
  const bool vertical = std::fabs(std::fabs(forward.y) - 1.0f) <= orgl::kMathsEpsilon;
  const orgl::S_FLOAT_VECTOR4 up = vertical ? orgl::S_FLOAT_VECTOR4{1, 0, 0, 0} : orgl::S_FLOAT_VECTOR4{0, 1, 0, 0};
  const orgl::S_FLOAT_VECTOR4 at{position.x, position.y, position.z, 1.0f};
  MatrixLookAt(&m, &forward, &up, &at);
  return m;
}

// Tells only whether the handle was ever filled; whether the effect still plays is a separate
// question to IsEffectAlive.
bool Live(EffectHandle h) { return h.index != kInvalidEffectHandle.index; }

}  // namespace

CStageEventTimelines::CStageEventTimelines(orgl::IMemoryAllocator* allocator, CStage* stage,
                                           IStageTimelineTarget* target)
    : m_allocator(allocator), m_stage(stage), m_target(target) {
  // A free slot needs both marks: StartTimeline and FinishAll look at the number, Update looks at
  // the time.
  for (Slot& s : m_slots) s = {0xFFFF, -1.0f, 0};
  for (EffectHandle& h : m_effects) h = kInvalidEffectHandle;
  for (u32& s : m_sounds) s = kSoundFree;
}

CStageEventTimelines* CStageEventTimelines::Create(orgl::IMemoryAllocator* allocator, CStage* stage,
                                                   IStageTimelineTarget* target) {
  void* memory = allocator->Alloc(sizeof(CStageEventTimelines), &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  auto* t = new (memory) CStageEventTimelines(allocator, stage, target);
  t->m_entries = static_cast<u8*>(allocator->Alloc(kAllBytes, &orgl::kAllocInfoGame));
  if (!t->m_entries) {
    // m_entries is still null here, which Destroy allows for.
    Destroy(t);
    return nullptr;
  }
  // 0xFF bytes make an empty entry: its kind is 255, which fires nothing, and its time is a NaN,
  // which fails the comparisons in Update and FinishAll.
  std::memset(t->m_entries, 0xFF, kAllBytes);
  if (IGameDataFileSource* source = GetGameDataFileSource()) {
    u32 size = 0;
    void* file = source->LoadLinkDataFile(kStageTimelineFile, nullptr, &size,
                                          source->IsLinkDataFileCompressed(kStageTimelineFile));
    if (file) {
      t->LoadFile(static_cast<const u8*>(file), size);
      // LoadFile has copied what it needs, so the file buffer goes back to the source's own heap,
      // not to `allocator`.
      source->GetFileHeap()->Free(file);
    }
  }
  return t;
}

void CStageEventTimelines::Destroy(CStageEventTimelines* timelines) {
  if (!timelines) return;
  // Read before the destructor runs, since the allocator pointer lives in the object being
  // destroyed.
  orgl::IMemoryAllocator* allocator = timelines->m_allocator;
  if (timelines->m_entries) allocator->Free(timelines->m_entries);
  timelines->~CStageEventTimelines();
  allocator->Free(timelines);
}

// The file is a u32 count, that many u32 offsets from the start of the file, then the sections. A
// section ends where the next one starts, the last at the end of the file. The table is cleared
// first, so whatever is not copied stays empty.
void CStageEventTimelines::LoadFile(const u8* file, u64 size) {
  std::memset(m_entries, 0xFF, kAllBytes);
  if (size < 4) return;
  u32 count;
  std::memcpy(&count, file, 4);
  // The offsets that fit in the file; sections past 160 are not kept.
  const u64 offsets = (size - 4) / 4 < count ? (size - 4) / 4 : count;
  for (u64 i = 0; i < offsets && i < kStageTimelineCount; ++i) {
    u32 start, end = static_cast<u32>(size > 0xFFFFFFFFull ? 0xFFFFFFFFull : size);
    std::memcpy(&start, file + 4 + 4 * i, 4);
    // Tested against all offsets that fit, not against the 160 kept, so section 159 still ends at
    // offset 160 when the file has more.
    if (i + 1 < offsets) std::memcpy(&end, file + 8 + 4 * i, 4);
    // Offsets outside the file or out of order leave the section empty.
    if (start > size || end > size || end < start) continue;
    // A section of 70 entries is 3,640 bytes and is cut to 3,328, its first 64 entries. A shorter
    // one leaves the rest at 0xFF.
    const u64 length = end - start < kTimelineBytes ? end - start : kTimelineBytes;
    std::memcpy(m_entries + i * kTimelineBytes, file + start, length);
  }
}

// The range is only asserted, so callers check numbers that come from data beforehand.
const u8* CStageEventTimelines::GetEntry(u32 timeline, u32 entry) const {
  assert(timeline < kStageTimelineCount && entry < kStageTimelineEntries);
  return m_entries + timeline * kTimelineBytes + entry * kStageTimelineEntryBytes;
}

// Takes the first free slot and does nothing when the ten are in use. The same number may run in
// several slots at once. A number of 160 or more also takes a slot, but has no end entry and holds
// it until FinishAll.
void CStageEventTimelines::StartTimeline(i16 number, u32 reverse) {
  if (number < 0) return;
  for (Slot& s : m_slots) {
    if (s.number != 0xFFFF) continue;
    s = {static_cast<u16>(number), 0.0f, reverse};
    return;
  }
}

void CStageEventTimelines::Update(f32 step) {
  for (Slot& s : m_slots) {
    // Skips free slots, whose time is -1.
    if (!(s.time >= 0.0f)) continue;
    // Keeps its value after the loop, so a later FireStateEntries uses the direction of the last
    // slot visited here.
    m_reverse = s.reverse;
    // A number past the file's 160 timelines has no entries.
    bool ended = false;
    if (s.number < kStageTimelineCount) {
      for (u32 i = 0; i < kStageTimelineEntries; ++i) {
        const u8* e = GetEntry(s.number, i);
        const f32 t = Time(e);
        // The window includes its start and excludes its end, so an entry on the border fires
        // once: with steps of 1, time 1.0 fires in [1, 2) and not in [0, 1).
        if (!(t >= s.time && t < s.time + step)) continue;
        Fire(e);
        // Overwritten by each entry fired, so the last one in table order decides. An end entry
        // followed in the same step by another entry does not end the timeline.
        ended = Kind(e) == 0;
      }
    }
    // The handle pools belong to no particular slot, so this also ends effects and sounds that
    // other running timelines started.
    if (ended) EndEffectsAndSounds();
    s.time += step;
    // Has to follow the advance above: adding a step of 1 or more to a time of -1 would make the
    // free slot look like a running one.
    if (ended) s = {0xFFFF, -1.0f, 0};
  }
}

// Applies the kind 2 entries in table order whatever their times, without taking a slot; sounds
// and effects are left out.
void CStageEventTimelines::FireStateEntries(i16 number) {
  if (number < 0 || number >= static_cast<i16>(kStageTimelineCount)) return;
  for (u32 i = 0; i < kStageTimelineEntries; ++i) {
    const u8* e = GetEntry(static_cast<u32>(number), i);
    if (Kind(e) == 2) FireAction(e);
  }
}

void CStageEventTimelines::FinishAll() {
  for (Slot& s : m_slots) {
    if (s.number == 0xFFFF) continue;
    if (s.number < kStageTimelineCount) {
      for (u32 i = 0; i < kStageTimelineEntries; ++i) {
        const u8* e = GetEntry(s.number, i);
        // Entries before the slot's time have fired already. With the slot at 1.0, an entry at 0.0
        // is skipped and one at 5.0 fires now.
        if (Kind(e) == 2 && Time(e) >= s.time) FireAction(e);
      }
    }
    s = {0xFFFF, -1.0f, 0};
  }
  EndEffectsAndSounds();
}

// Asks about the group of the last action 6 entry alone. A timeline without such an entry never
// counts as settled; one that has it does when there is no target.
bool CStageEventTimelines::IsTimelineSettled(i16 number) const {
  if (number < 0 || number >= static_cast<i16>(kStageTimelineCount)) return false;
  const u8* last = nullptr;
  for (u32 i = 0; i < kStageTimelineEntries; ++i) {
    const u8* e = GetEntry(static_cast<u32>(number), i);
    if (Kind(e) != 0 && Action(e) == 6) last = e;
  }
  if (!last) return false;
  return !(m_target && m_target->IsGroupAnimating(Target(last)));
}

// The 0 for a bad index or a missing target is also a valid list position, so the answer alone
// does not show failure.
u16 CStageEventTimelines::GetTargetObject(i32 timeline, i32 entry) const {
  if (timeline < 0 || entry < 0 || timeline >= static_cast<i32>(kStageTimelineCount) ||
      entry >= static_cast<i32>(kStageTimelineEntries) || !m_target)
    return 0;
  return m_target->FindGroupObject(Target(GetEntry(static_cast<u32>(timeline), static_cast<u32>(entry))));
}

void CStageEventTimelines::Fire(const u8* entry) {
  if (Kind(entry) == 1) FireSoundAndEffect(entry);
  else if (Kind(entry) == 2) FireAction(entry);
}

void CStageEventTimelines::FireSoundAndEffect(const u8* e) {
  const orgl::S_FLOAT_VECTOR4 position{EntryF32(e, 4), EntryF32(e, 8), EntryF32(e, 12), 1.0f};
  const orgl::S_FLOAT_VECTOR4 direction{EntryF32(e, 16), EntryF32(e, 20), EntryF32(e, 24), 0.0f};
  const i16 effectId = EntryI16(e, 32);
  IStageEffects* effects = GetStageEffects();
  u32 record;
  if (effectId != -1 && effects && GetStageEffectRecord(static_cast<u32>(static_cast<i32>(effectId)), &record)) {
    // Takes the first handle that is unset or whose effect has died. With 64 effects alive the new
    // one is not played.
    for (EffectHandle& h : m_effects) {
      if (Live(h) && effects->IsEffectAlive(h)) continue;
      h = effects->PlayEffect(record);
      if (Live(h)) effects->SetEffectTransform(h, TimelineLookMatrix(position, direction));
      break;
    }
  }
  const i16 soundId = EntryI16(e, 34);
  IStageSounds* sounds = GetStageSounds();
  if (soundId < 0 || !sounds) return;  // -1: none; other negatives name no sound
  for (u32& slot : m_sounds) {
    if (slot != kSoundFree) continue;
    // Ids below 1000 are relative to the stage's sound base, the others are absolute with 1000
    // added: 1476 plays sound 476.
    const u32 id = soundId < 1000 ? static_cast<u32>(soundId) + kStageSoundBase : static_cast<u32>(soundId) - 1000;
    if (id == kUnplacedSound)
      sounds->Play(id, &slot);
    else
      sounds->Play3d(id, position, &slot);
    break;
  }
}

void CStageEventTimelines::EndEffectsAndSounds() {
  if (IStageEffects* effects = GetStageEffects()) {
    // Effects are told to end but their handles stay; a place is reused once IsEffectAlive says
    // no.
    for (EffectHandle& h : m_effects)
      if (Live(h) && effects->IsEffectAlive(h)) effects->NotifyEffectEmitters(h);
  }
  IStageSounds* sounds = GetStageSounds();
  for (u32& slot : m_sounds) {
    if (slot == kSoundFree) continue;
    if (sounds) sounds->StopSe(slot);
    slot = kSoundFree;
  }
}

void CStageEventTimelines::FireAction(const u8* e) {
  const u32 f = m_reverse;
  const u32 flag = Flag(e);
  // Forward, v is the raw flag byte; reversed, it is NOT flag. Flag 1 gives v 1 and w 0 forward, v
  // 0 and w 1 reversed.
  const u32 v = f == 0 ? flag : (flag ? 0u : 1u);
  const u32 w = v ? 0u : 1u;
  const u8 group = Target(e);
  const i16 value = Value(e);
  IStageTimelineTarget* t = m_target;
  switch (Action(e)) {
    case 0:
      if (t) t->SetGroupDrawn(group, v);
      break;
    case 2:
      if (t) t->SetGroupRecordBit1(group, v);
      break;
    case 3:
      if (t) t->SetGroupShown(group, v);
      break;
    case 4: {
      // Raises when exactly one of flag and reverse is set, so playing the entry reversed undoes
      // the forward move.
      const bool raise = (flag != 0) != (f != 0);
      if (t) t->OffsetGroupHeight(group, raise ? value : -value);
      if (!m_stage) break;
      m_stage->m_riverRaised = 1;
      m_stage->m_riverLevelOffset = value;
      if (CStageRiverSet* rivers = m_stage->GetActiveRivers()) {
        // The target level starts from the base level, not the current one, so firing twice does
        // not add up: base 20 and value 30 give 50 or -10.
        for (u32 i = 1; i <= 5 && i < rivers->GetRiverCount(); ++i)
          rivers->SetTargetLevel(i, rivers->GetBaseLevel(i) + (raise ? value : -value), kRiverRate);
      }
      break;
    }
    case 5:
      if (t) t->SetPointPassage(value, PointMatch(e), PointSide(e), w);
      break;
    case 6:
      if (t) t->AnimateGroup(group, f != 0);
      break;
    // The gate follows the direction alone, open forward and closed reversed; the flag byte is not
    // used.
    case 7:
      // Gate numbers come from data: only the stage's sixteen gates.
      if (m_stage && value >= 0 && value < static_cast<i16>(kStageGates))
        m_stage->m_gateOpen[value] = f == 0 ? 1 : 0;
      break;
    case 8:
      if (t) t->SetPointFlag(value, PointMatch(e), PointSide(e), w);
      break;
    case 9: {
      // The low byte is taken as signed: 0x0103 names word 3, while 0x00FF is -1 and is dropped.
      const i8 number = static_cast<i8>(value & 0xFF);
      if (t && number >= 0 && number < static_cast<i8>(kStageTimelineFlagWords)) t->SetStageFlag(number, v);
      break;
    }
    case 12:
      // Bytes 16 to 27 hold whole numbers here and are converted, whereas kind 1 entries read the
      // same bytes as floats.
      if (m_stage)
        m_stage->AddSpot({EntryF32(e, 4), EntryF32(e, 8), EntryF32(e, 12), 0.0f},
                         {static_cast<f32>(EntryU32(e, 16)), static_cast<f32>(EntryU32(e, 20)),
                          static_cast<f32>(EntryU32(e, 24)), 0.0f});
      break;
    case 13:
      if (t) t->SetWorldCountdowns(v);
      break;
    case 14: {
      if (!t || !m_stage) break;
      StageGroupBox boxes[kStageAreaSlots];
      // The boxes are added after the slots already in use: with 8 taken and 4 boxes, the first
      // two go to slots 8 and 9.
      const u32 n = t->ListGroupBoxes(group, boxes, kStageAreaSlots);
      for (u32 i = 0; i < n && i < kStageAreaSlots; ++i) {
        // Ten slots in use: the rest of the group gets none.
        const u32 slot = m_stage->m_slotCount;
        if (slot >= kStageAreaSlots) break;
        m_stage->m_slotIds[slot] = boxes[i].listPosition;
        m_stage->m_slotFlags[slot] = boxes[i].objectByte;
        m_stage->m_slotPairA[slot][0] = boxes[i].minX, m_stage->m_slotPairA[slot][1] = boxes[i].minZ;
        m_stage->m_slotPairB[slot][0] = boxes[i].maxX, m_stage->m_slotPairB[slot][1] = boxes[i].maxZ;
        m_stage->m_slotCount = static_cast<u8>(slot + 1);
      }
      break;
    }
    case 15:
      // Played without a handle, so EndEffectsAndSounds does not stop it.
      if (IStageSounds* sounds = GetStageSounds()) sounds->Play(kAction15Sound, nullptr);
      break;
    default:
      break;  // 1, 10, 11 and unknown actions do nothing
  }
}

// ---- The stage's timeline operations.

u16 CStage::QueryTimeline(u16 value) const {
  // The high byte is the timeline, the low byte the entry: 0x0203 asks for entry 3 of timeline 2.
  return m_timelines ? m_timelines->GetTargetObject(value >> 8, value & 0xFF) : 0;
}

void CStage::StartTimeline(u16 timeline, u32 reverse) {
  // Values from 0x8000 up turn negative in the cast and start nothing.
  if (m_timelines) m_timelines->StartTimeline(static_cast<i16>(timeline), reverse);
}

void CStage::FinishTimelines() {
  if (m_timelines) m_timelines->FinishAll();
}

void CStage::FireInitialTimelines() {
  // Stages from 50 up have no initial timelines here, and a resuming host skips them too.
  if (!m_timelines || !m_infoTables || m_stageNumber >= 50 || (m_host && m_host->IsResuming())) return;
  i8 numbers[6];
  if (!m_infoTables->GetStageTimelines(m_stageNumber, numbers)) return;
  for (i8 n : numbers)
    if (n >= 0) m_timelines->FireStateEntries(n);
}

// Returns 0 when no slot holds the object, the same answer as for slot 0.
u32 CStage::FindSlotByTimeline(u16 value) const {
  const u16 object = QueryTimeline(value);
  for (u32 i = 0; i < m_slotCount && i < kStageAreaSlots; ++i)
    if (m_slotIds[i] == object) return i;
  return 0;
}
