/*
 * Validates and reads counted binary tables, and drives model updates for a scene.
 * CTalkPersonTable binds tables checked by ReadTableCount; FindPersonRecord turns an id into a
 * record through RemapPersonId, and the height, placement and motion queries build on that lookup.
 * CTalkLayoutFiles loads up to two files, registers persons with an ITalkCast, and later spawns
 * props whose variants come from the person table. Both classes keep pointers into the file bytes,
 * so a record pointer is good only until its table or file is released. The model update cycle
 * runs its Begin half before its End half.
 */
#include "game/event/scene/talk_tables.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/core/model_update_system.h"
#include "engine/core/pose.h"
#include "game/data/game_data_files.h"
#include "game/data/roster_data.h"
#include "game/render/render_system.h"
#include "game/render/scene_root.h"

namespace {

constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kPiF = 3.1415927f;
constexpr f32 kTalkDegreesToRadians = kPiF / 180.0f;
constexpr u32 kPersonStates = 4;
constexpr u32 kFirstSpecialPerson = 6000;

// The record count in a table's first word, when the records it counts fit `size`.
bool ReadTableCount(const u8* data, u64 size, u32 recordSize, u32* count) {
  // On a refusal `count` is left unwritten, so callers start it at 0.
  if (!data || size < kTalkTableHeaderSize) return false;
  u32 n = 0;
  std::memcpy(&n, data, sizeof n);
  // Dividing the space left avoids a product that could overflow: 68 bytes leave 52, room for one
  // 52-byte record, so a count of 2 is refused. A record size of 0 skips the check, which also
  // keeps the division defined.
  if (recordSize && u64{n} > (size - kTalkTableHeaderSize) / recordSize) return false;
  *count = n;
  return true;
}

// Degrees to radians in (-pi, pi].
f32 WrappedYaw(f32 degrees) {
  // fmod keeps the sign of its input, so the result lies within one turn either side of 0 and a
  // single correction is enough: 270 degrees becomes -90, and -450 is -90 already.
  f32 r = std::fmod(degrees * kTalkDegreesToRadians, kTwoPi);
  if (r > kPiF) r -= kTwoPi;
  else if (r <= -kPiF) r += kTwoPi;
  return r;
}

// Yaw 0 faces +z and yaw 90 faces +x.
orgl::S_FLOAT_VECTOR4 FacingOfYaw(f32 degrees) {
  const f32 yaw = WrappedYaw(degrees);
  return {std::sin(yaw), 0.0f, std::cos(yaw), 0.0f};
}

}  // namespace

// ---- the person table --------------------------------------------------------------

bool CTalkPersonTable::BindTable(u32 table, const u8* data, u64 size) {
  if (table >= eTABLE_COUNT) return false;
  // Cleared before the check, so a refused table reads as empty instead of keeping its former
  // bytes.
  m_tables[table] = {};
  u32 count = 0;
  if (!ReadTableCount(data, size, kRecordSizes[table], &count)) return false;
  m_tables[table] = {data, count};
  return true;
}

bool CTalkPersonTable::Load(orgl::IMemoryAllocator* allocator) {
  // Must come before m_allocator changes, because the old blocks go back to the allocator that
  // supplied them.
  ReleaseTables();
  m_allocator = allocator ? allocator : GetGameDataMainHeap();
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source || !m_allocator) return false;
  for (u32 slot = 0; slot < eTABLE_COUNT; ++slot) {
    u32 size = 0;
    u8* data = static_cast<u8*>(source->LoadLinkDataFile(kFileIds[slot], m_allocator, &size, false));
    if (!data) return false;
    // Recorded before binding, so that a file BindTable refuses is still freed by ReleaseTables.
    m_loaded[slot] = data;
    if (!BindTable(slot, data, size)) return false;
  }
  return true;
}

void CTalkPersonTable::ReleaseTables() {
  for (u32 slot = eTABLE_COUNT; slot-- > 0;) {
    // Tables bound from a caller's bytes are dropped here too, but only blocks in m_loaded are
    // freed.
    m_tables[slot] = {};
    if (m_loaded[slot] && m_allocator) m_allocator->Free(m_loaded[slot]);
    m_loaded[slot] = nullptr;
  }
}

void CTalkPersonTable::Unload() {
  ReleaseTables();
  m_allocator = nullptr;
}

void CTalkPersonTable::UnbindTables() {
  // Blocks that Load obtained stay in m_loaded, still owned, until ReleaseTables.
  for (STable& t : m_tables) t = {};
}

const u8* CTalkPersonTable::GetRecord(u32 table, u32 index) const {
  if (table >= eTABLE_COUNT || !kRecordSizes[table]) return nullptr;
  const STable& t = m_tables[table];
  // The index is widened so the byte offset cannot wrap at 32 bits. Record 1 of the person table
  // starts at byte 16 + 52 = 68.
  return t.data && index < t.count ? t.data + kTalkTableHeaderSize + u64{index} * kRecordSizes[table] : nullptr;
}

f32 CTalkPersonTable::GetHeightOffset(u32 person) const {
  const STalkPersonRecord* record = FindPersonRecord(*this, person);
  if (!record || m_noPlace) return 0.0f;
  // State 1 and values past 3 share the ordinary height with state 0.
  switch (m_states ? m_states->GetPersonState(person) : 0) {
    case 2: return record->heights[1];
    case 3: return record->heights[2];
    default: return record->heights[0];
  }
}

bool CTalkPersonTable::GetPlacement(u32 person, u32 k, orgl::S_FLOAT_VECTOR4* position,
                                    orgl::S_FLOAT_VECTOR4* direction) const {
  const u8* bytes = GetRecord(eLAYOUT_ENTRIES, k);
  // Both lookups come before the first write, which keeps the outputs untouched on failure. The
  // person supplies only the height; entry k is not tied to it.
  if (!FindPersonRecord(*this, person) || !bytes) return false;
  STalkLayoutEntry entry;
  std::memcpy(&entry, bytes, sizeof entry);
  *position = {static_cast<f32>(entry.x), static_cast<f32>(entry.y) + GetHeightOffset(person),
               static_cast<f32>(entry.z), 0.0f};
  *direction = FacingOfYaw(static_cast<f32>(entry.yaw));
  return true;
}

const STalkPersonRecord* FindPersonRecord(const CTalkPersonTable& table, u32 person) {
  const i32 remapped = RemapPersonId(person);
  const u32 key = remapped < 0 ? person : static_cast<u32>(remapped);
  const u32 count = table.GetRecordCount(CTalkPersonTable::ePERSONS);
  for (u32 i = 0; i < count; ++i) {
    // The record structs are packed to one byte, so the cast asks no alignment of the file bytes.
    const auto* record = reinterpret_cast<const STalkPersonRecord*>(table.GetRecord(CTalkPersonTable::ePERSONS, i));
    if (record->person == key) return record;
  }
  return nullptr;
}

const STalkMotionEntry* FindPersonMotion(const CTalkPersonTable& table, u32 person, u32 k) {
  const STalkPersonRecord* record = FindPersonRecord(table, person);
  // The bound on k keeps the read inside stances[4].
  if (!record || k >= kPersonStates) return nullptr;
  // A stance past the pool names nothing.
  return reinterpret_cast<const STalkMotionEntry*>(table.GetRecord(CTalkPersonTable::eMOTION_POOL, record->stances[k]));
}

// ---- person ids ---------------------------------------------------------------------

i32 RemapPersonId(u32 id) {
  u32 base = 0;
  if (id >= 3464 && id <= 3534) base = 3464;
  else if (id >= 3540 && id <= 3610) base = 3540;
  else return -1;
  // Both id ranges hold 71 ids and give the same indices. The result skips 32, 60-99 and 105-199:
  // offset 59 becomes 60, then 100; offset 64 becomes 65, then 105, then 200; the last offset, 70,
  // ends at 206.
  u32 r = id - base;
  if (r >= 32) ++r;
  if (r < 60) return static_cast<i32>(r);
  r += 40;
  if (r >= 105) r += 95;
  return static_cast<i32>(r);
}

bool IsSpecialPersonId(u32 id) {
  static constexpr u16 kSpecial[] = {6011, 6024, 6041, 6108, 6109, 6111};
  return std::find(std::begin(kSpecial), std::end(kSpecial), id) != std::end(kSpecial);
}

bool UsesModelOption(u32 id) {
  static constexpr u16 kOption[] = {5,  9,  11, 14, 15, 16, 17, 21, 22, 28, 29,
                                    35, 39, 46, 49, 51, 52, 54, 57, 59, 104, 203};
  // The id is compared as given, without RemapPersonId: 5 matches, while 3469, whose index is 5,
  // does not.
  return std::find(std::begin(kOption), std::end(kOption), id) != std::end(kOption);
}

bool LoadSpecialModelData(const CCharaLookRecord** slot, u32 id) {
  // This check also keeps the subtraction below from wrapping, as each listed id is above 6000.
  if (!IsSpecialPersonId(id)) return false;
  *slot = GetGenericLookRecord(id - kFirstSpecialPerson);
  return true;
}

i32 MapPersonGroup(u32 value) {
  static constexpr u8 kGroups[15] = {0, 1, 2, 3, 3, 3, 3, 6, 8, 8, 9, 9, 9, 10, 0};
  // No entry of the table is 7, so that result marks a value outside it.
  return value < std::size(kGroups) ? kGroups[value] : 7;
}

// ---- layout files -------------------------------------------------------------------

bool CTalkLayoutFiles::Load(orgl::IMemoryAllocator* allocator, ITalkCast* cast, const CTalkPersonTable* persons,
                            const u32 ids[2]) {
  // Frees through the previous allocator, so it has to run before the members are replaced.
  Release();
  m_allocator = allocator;
  m_cast = cast;
  m_persons = persons;
  IGameDataFileSource* source = GetGameDataFileSource();
  for (u32 slot = 0; slot < 2; ++slot) {
    if (ids[slot] >= kNoLayout) continue;
    SFile& f = m_files[slot];
    u32 size = 0;
    u8* data = source && allocator
                   ? static_cast<u8*>(source->LoadLinkDataFile(kFileBase + ids[slot], allocator, &size, false))
                   : nullptr;
    if (!data) return false;
    f.id = static_cast<i32>(ids[slot]);
    // Stored before the count is checked, so Release frees a refused file as well. Such a slot
    // keeps its id with a count of 0.
    f.data = data;
    u32 count = 0;
    if (!ReadTableCount(data, size, sizeof(STalkLayoutRecord), &count)) return false;
    f.first = reinterpret_cast<const STalkLayoutRecord*>(data + kTalkTableHeaderSize);
    f.count = count;
  }
  // Registration waits until both files have loaded, so a failed load registers nobody. The list
  // spans both files: a person in each is registered once.
  u32 registered[kMaxPersons];
  u32 n = 0;
  for (const SFile& f : m_files) {
    for (u32 i = 0; i < f.count && n < kMaxPersons; ++i) {
      const STalkLayoutRecord& r = f.first[i];
      if (r.kind != STalkLayoutRecord::kKindProp) continue;
      if (std::find(registered, registered + n, r.person) != registered + n) continue;
      registered[n++] = r.person;
      if (m_cast) m_cast->AddCharacter(r.person);
    }
  }
  return true;
}

void CTalkLayoutFiles::SpawnAll(u32 layout) {
  for (const SFile& f : m_files) {
    // The sign test keeps an empty slot's -1 from matching a layout of 0xFFFFFFFF after the cast.
    if (f.id < 0 || static_cast<u32>(f.id) != layout) continue;
    for (u32 i = 0; i < f.count; ++i) {
      if (f.first[i].kind == STalkLayoutRecord::kKindProp) SpawnProp(f.first[i]);
    }
    // Stopping at the first match spawns the props once even when both slots hold the same id.
    return;
  }
}

void CTalkLayoutFiles::SpawnProp(const STalkLayoutRecord& record) {
  // The record's y is used as it stands; the person's height offset is not added, unlike in
  // GetPlacement.
  const orgl::S_FLOAT_VECTOR4 position{static_cast<f32>(record.x), static_cast<f32>(record.y),
                                       static_cast<f32>(record.z), 0.0f};
  const STalkPersonRecord* person = m_persons ? FindPersonRecord(*m_persons, record.person) : nullptr;
  const u16 variant = person ? person->propVariant : STalkPersonRecord::kNoVariant;
  if (m_cast) {
    m_cast->AddProp(record.person, variant == STalkPersonRecord::kNoVariant ? 0 : variant, position,
                    FacingOfYaw(static_cast<f32>(record.yaw)), m_persons);
  }
}

void CTalkLayoutFiles::Release() {
  for (SFile& f : m_files) {
    if (f.data) {
      assert(m_allocator);
      m_allocator->Free(f.data);
    }
    // Resetting the slot clears its pointers and returns its id to -1, so another Release finds
    // nothing to free.
    f = SFile{};
  }
}

void CTalkLayoutFiles::RemoveProps() {
  if (m_cast) m_cast->RemoveAllProps();
}

// ---- model update and packed layouts ------------------------------------------------

void BeginModelUpdateCycle(f32 step) {
  orgl::CModelUpdateSystem* system = orgl::g_pModelUpdateSystem;
  if (!system || !system->IsInitialized()) return;
  // The buffer is emptied before UpdateModels; doing it afterwards would discard what that call
  // had queued.
  if (orgl::S_FRAME_BUFFER* current = orgl::CurrentFrameBuffer(system->GetBuffers())) current->used = 0;
  system->UpdateModels(step);
  system->Sync();
  // Flipping toggles the buffer index too.
  system->FlipBuffers();
}

void EndModelUpdateCycle(f32 step, bool flipAgain) {
  orgl::CModelUpdateSystem* system = orgl::g_pModelUpdateSystem;
  if (system && system->IsInitialized()) {
    if (flipAgain) system->FlipBuffers();
    system->Sync();
  }
  // Outside the check above, so the step reaches the render system even when the update system is
  // absent or not initialised.
  if (g_pSceneRoot && g_pSceneRoot->renderSystem) g_pSceneRoot->renderSystem->SetSceneFloatParam(step);
}

void StepModelUpdateCycle(f32 step) {
  BeginModelUpdateCycle(step);
  EndModelUpdateCycle(step, false);
}

const u8* GetLayoutTailBlock(const SPackedBlockLayout& layout) {
  const u32 w = layout.word;
  if (!(w & 0x8000u)) return nullptr;
  const u32 a = w & 0xF, b = w >> 4 & 0xF, c = w >> 8 & 0xF, d = w >> 12 & 0x7;
  // The doubled counts stand for the 64 and 96-byte blocks. With A 3, B 2, C 1 and D 0 the offset
  // is 7 * 32 + 1 * 48 = 272.
  return layout.blocks + (a + 2 * b) * 32 + (c + 2 * d) * 48;
}
