/*
 * Loads the battle's numbered parameter files, converts their times and angles in place, and
 * serves records from them by id. MakeBattleParamTables creates the tables and runs Load, which
 * checks each file, converts it and decodes two extra sets of arrays; the lookups then point
 * straight into the loaded blocks, so their results are valid only until Release. The second half
 * turns person and chara records into model descriptors and unit requests, and asks whether the
 * models they name are loaded.
 */
#include "game/battle/battle_param_tables.h"

#include <cassert>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>

#include "game/battle/action_record_info.h"
#include "game/battle/attachment_list.h"
#include "game/data/game_data_files.h"
#include "game/data/resources/game_resource_manager.h"

// MakeBattleParamTables does not fill this slot; it returns the tables to its caller. The slot
// must no longer hold them when they are freed.
CBattleParamTables* g_pBattleParamTables = nullptr;
// Kept outside the tables because they are deleted when loading fails, and the caller still needs
// to learn which file it was.
static u32 s_failedFileId = 0;

namespace {

constexpr f32 kFramesPerSecond = 60.0f;
constexpr f32 kDegreesToRadians = 0.017453292f;
constexpr f32 kNoTimeFrames = 999.0f;
constexpr f32 kNoAngleValue = 65534.0f;

struct SParamFileSpec {
  u32 id;
  u32 recordSize;  // 0: the records are read by other subsystems
};
// Indexed by EFile, so the rows must keep the enum's order. Record size 0 means that only the
// header's presence is checked. The last row has id 0, which LoadFile refuses.
constexpr SParamFileSpec kParamFileSpecs[CBattleParamTables::eFILE_COUNT] = {
    {9468, 0},   {9485, sizeof(ModelSetParams)},     {9469, 0},    {9470, sizeof(ShotParam)},
    {9472, sizeof(ShotParam)}, {9471, sizeof(ShotTimeline)}, {9473, sizeof(ShotTimeline)},
    {9474, ActionParamRecord::kSize}, {9475, sizeof(ModelEntry)}, {9476, 0}, {9483, sizeof(EffectOffsetRecord)},
    {9477, 0},   {9479, 0},  {9480, 0},  {9481, 0},  {9478, 0},  {0, 0}};

f32 ParamFramesToSeconds(f32 frames) { return frames / kFramesPerSecond; }
// 999 frames or more mean none (-1).
f32 OptionalParamFramesToSeconds(f32 frames) { return frames >= kNoTimeFrames ? -1.0f : frames / kFramesPerSecond; }

// Copied through memcpy because the value sits at a byte offset in a raw record, where a cast
// pointer could break alignment or aliasing rules.
f32 ReadRecordF32(const u8* at) {
  f32 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
void WriteRecordF32(u8* at, f32 v) { std::memcpy(at, &v, sizeof v); }

// Works in place, so it may run only once per loaded file: a second pass would divide the times by
// 60 again.
void ConvertShots(ShotParam* shots, u32 count, bool second) {
  for (u32 i = 0; i < count; ++i) {
    ShotParam& s = shots[i];
    s.activeFrom = ParamFramesToSeconds(s.activeFrom);
    s.activeUntil = ParamFramesToSeconds(s.activeUntil);
    s.timeC = OptionalParamFramesToSeconds(s.timeC);
    for (f32* t : {&s.timeD, &s.timeE, &s.timeF, &s.timeG, &s.lifetime}) *t = ParamFramesToSeconds(*t);
    for (f32* a : {&s.yaw, &s.pitch, &s.roll}) *a *= kDegreesToRadians;
    // The spread is an angle only for patterns 1 to 3; for other patterns the number is kept as it
    // is.
    if (s.spreadPattern >= 1 && s.spreadPattern <= 3) s.spread *= kDegreesToRadians;
    s.shotId = (second ? kSecondShotTableBase : 0) + i;
    // Ids inside the second file count from 0 there, so they are moved up by the table base to
    // become ids GetShotParam understands. An id of none is left alone.
    if (second && s.followUpShotId < kBattleNoId) s.followUpShotId = static_cast<u16>(s.followUpShotId + kSecondShotTableBase);
  }
}

void ConvertTimelines(ShotTimeline* timelines, u32 count, bool second) {
  for (u32 i = 0; i < count; ++i) {
    for (ShotTimelineSlot& slot : timelines[i].slots) {
      slot.start = ParamFramesToSeconds(slot.start);
      slot.interval = OptionalParamFramesToSeconds(slot.interval);
      // Whatever the file holds here is overwritten with none, since AppendShotTimeline reads the
      // field to see whether something was already appended.
      slot.appendedId = kBattleNoId;
      if (second && slot.shotId < kBattleNoId) slot.shotId = static_cast<u16>(slot.shotId + kSecondShotTableBase);
    }
  }
}

void ConvertActionParams(ActionParamRecord* records, u32 count) {
  // Byte offsets of the floats to convert; the record has no named fields for them.
  static constexpr u32 kAngles[] = {8, 12, 16, 32, 40, 44, 48, 64};
  static constexpr u32 kTimes[] = {72, 76, 80};
  for (u32 i = 0; i < count; ++i) {
    u8* r = records[i].bytes;
    for (u32 at : kAngles) {
      const f32 v = ReadRecordF32(r + at);
      // Values from 65534 up stand for none and must stay recognisable, so they are not scaled: 90
      // becomes about 1.5708, 65535 stays 65535.
      if (!(v >= kNoAngleValue)) WriteRecordF32(r + at, v * kDegreesToRadians);
    }
    for (u32 at : kTimes) WriteRecordF32(r + at, ParamFramesToSeconds(ReadRecordF32(r + at)));
  }
}

void ConvertEffectOffsets(EffectOffsetRecord* records, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    EffectOffsetRecord& r = records[i];
    for (f32& a : r.rotation) a *= kDegreesToRadians;
    // A record with scale 1, rotation 0 and translation 0 on all three axes gets hasTransform 0.
    // Testing after the conversion is fine, as 0 degrees is 0 radians.
    bool identity = true;
    for (u32 k = 0; k < 3; ++k)
      identity = identity && r.scale[k] == 1.0f && r.rotation[k] == 0.0f && r.translation[k] == 0.0f;
    r.hasTransform = identity ? 0 : 1;
    // One negative value among the four is enough to mark the parameters as not set.
    r.paramsSet = r.params[0] >= 0.0f && r.params[1] >= 0.0f && r.params[2] >= 0.0f && r.param4 >= 0.0f ? 1 : 0;
  }
}

}  // namespace

// The offset is in bytes and must leave room for a whole float. Angles and times at the converted
// offsets come back in radians and seconds.
f32 ActionParamRecord::GetF32(u32 offset) const {
  assert(offset <= kSize - sizeof(f32));
  return ReadRecordF32(bytes + offset);
}

// Returns null when the object cannot be allocated or a file fails. Only the second case leaves a
// file id for GetBattleParamTablesFailure; after the first it reads 0.
CBattleParamTables* MakeBattleParamTables(orgl::IMemoryAllocator* allocator, orgl::IMemoryAllocator* fileAllocator,
                                          orgl::IMemoryAllocator* fileHeap) {
  s_failedFileId = 0;
  CBattleParamTables* tables = orgl::NewObject<CBattleParamTables>(allocator, orgl::kAllocTagGame);
  if (!tables) return nullptr;
  (void)tables->Init(fileAllocator, fileHeap);
  if (!tables->Load()) {
    // Has to be read before the tables are deleted.
    s_failedFileId = tables->GetFailedFileId();
    orgl::DeleteObject(allocator, tables);
    return nullptr;
  }
  return tables;
}

void FreeBattleParamTables(orgl::IMemoryAllocator* allocator, CBattleParamTables* tables) {
  assert((!tables || tables != g_pBattleParamTables) && "take the tables out of their slot before freeing them");
  if (tables) orgl::DeleteObject(allocator, tables);
}

u32 CBattleParamTables::GetFileId(EFile file) { return file < eFILE_COUNT ? kParamFileSpecs[file].id : 0; }

u32 CBattleParamTables::Init(orgl::IMemoryAllocator* fileAllocator, orgl::IMemoryAllocator* fileHeap) {
  m_fileAllocator = fileAllocator;
  m_fileHeap = fileHeap;
  return 1;
}

// Fails without a file source, for an id of 0, or when the contents do not fit. A refused block is
// freed here, so m_files holds only checked files.
bool CBattleParamTables::LoadFile(EFile file) {
  IGameDataFileSource* source = GetGameDataFileSource();
  const SParamFileSpec& spec = kParamFileSpecs[file];
  if (!source || spec.id == 0) return false;
  orgl::IMemoryAllocator* into = m_fileAllocator ? m_fileAllocator : m_fileHeap;
  // When neither allocator was given, the source is handed null and its own file heap is taken as
  // the block's owner. The block must go back to the heap it came from, here and in Release.
  orgl::IMemoryAllocator* heap = into ? into : source->GetFileHeap();
  u32 size = 0;
  auto* data = static_cast<u8*>(source->LoadLinkDataFile(spec.id, into, &size, false));
  if (!data) return false;
  u32 count = 0;
  // The header is checked first so that size - kHeaderSize cannot wrap below zero. The product is
  // taken in 64 bits, as a large count times the record size could wrap in 32 and seem to fit.
  bool fits = size >= kHeaderSize;
  if (fits) {
    std::memcpy(&count, data, sizeof count);
    fits = spec.recordSize == 0 || u64{count} * spec.recordSize <= size - kHeaderSize;
  }
  // Second-table ids are 16-bit and 65535 means none.
  if (fits && (file == eSHOTS_2 || file == eTIMELINES_2)) fits = count < kBattleNoId - kSecondShotTableBase;
  if (!fits) {
    heap->Free(data);
    return false;
  }
  // One heap is remembered for all files and decoded arrays, so every file of a load has to
  // resolve to the same one.
  m_loadedInto = heap;
  m_files[file] = {data, size, count};
  u8* records = data + kHeaderSize;
  // Other files keep their raw values, so their readers get the units of the file.
  switch (file) {
    case eSHOTS:
    case eSHOTS_2: ConvertShots(reinterpret_cast<ShotParam*>(records), count, file == eSHOTS_2); break;
    case eTIMELINES:
    case eTIMELINES_2:
      ConvertTimelines(reinterpret_cast<ShotTimeline*>(records), count, file == eTIMELINES_2);
      break;
    case eACTION_PARAMS: ConvertActionParams(reinterpret_cast<ActionParamRecord*>(records), count); break;
    case eEFFECT_OFFSETS: ConvertEffectOffsets(reinterpret_cast<EffectOffsetRecord*>(records), count); break;
    default: break;
  }
  return true;
}

// Decodes the model entries into a second array with the same indices, so entry i here belongs to
// raw record i. An empty file succeeds and leaves the array null, which CollectAttachmentEntries
// allows for.
bool CBattleParamTables::DecodeAttachmentEntries(orgl::IMemoryAllocator* heap) {
  const SFile& f = m_files[eMODEL_ENTRIES];
  if (f.count == 0) return true;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* block = heap->AllocAligned(u64{f.count} * sizeof(AttachmentEntry), alignof(AttachmentEntry), &info);
  if (!block) return false;
  // AllocAligned gives raw memory; the loop constructs each element in place.
  m_attachmentEntries = static_cast<AttachmentEntry*>(block);
  for (u32 i = 0; i < f.count; ++i) {
    const std::span<const u8> bytes(f.data + kHeaderSize + u64{i} * sizeof(ModelEntry), sizeof(ModelEntry));
    // The loaded size was checked against the count, so every record reads.
    new (&m_attachmentEntries[i]) AttachmentEntry(ReadAttachmentEntry(bytes).value());
  }
  return true;
}

// Builds one timing per shot, in arrays parallel to the two shot tables. It reads the records
// after ConvertShots, so the timings are based on seconds, not frames.
bool CBattleParamTables::DecodeShotHitTimings(orgl::IMemoryAllocator* heap) {
  for (u32 t = 0; t < 2; ++t) {
    const EFile file = t == 0 ? eSHOTS : eSHOTS_2;
    const u32 count = m_files[file].count;
    if (count == 0) continue;
    const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
    void* block = heap->AllocAligned(u64{count} * sizeof(AttackData), alignof(AttackData), &info);
    if (!block) return false;
    m_shotHitTimings[t] = static_cast<AttackData*>(block);
    for (u32 i = 0; i < count; ++i) new (&m_shotHitTimings[t][i]) AttackData(DecodeShotHitTiming(*Record<ShotParam>(file, i)));
  }
  return true;
}

// Finds the timing from the record's address alone: its distance from the table's first record,
// divided by the record size, is the index. A shot that lies in neither table, such as one built
// by hand, gets null.
const AttackData* CBattleParamTables::GetShotHitTiming(const ShotParam* shot) const {
  for (u32 t = 0; t < 2 && shot; ++t) {
    const SFile& f = m_files[t == 0 ? eSHOTS : eSHOTS_2];
    if (!m_shotHitTimings[t] || !f.data) continue;
    const uintptr_t base = reinterpret_cast<uintptr_t>(f.data + kHeaderSize), at = reinterpret_cast<uintptr_t>(shot);
    // The order matters: at - base is unsigned and would wrap for an address below the table. The
    // remainder test refuses pointers into the middle of a record.
    if (at < base || (at - base) % sizeof(ShotParam) != 0 || (at - base) / sizeof(ShotParam) >= f.count) continue;
    return &m_shotHitTimings[t][(at - base) / sizeof(ShotParam)];
  }
  return nullptr;
}

// Drops what was loaded before, then stops at the first file that fails. Files loaded up to then
// stay in place until Release or the next Load.
bool CBattleParamTables::Load() {
  Release();
  m_failedFileId = 0;
  for (u32 f = 0; f < eSPARE; ++f) {
    const EFile file = static_cast<EFile>(f);
    // Each decoding follows directly on the file it needs. The hit timings wait for the second
    // shot table because they cover both; a first table loaded later would count 0 records here
    // and be skipped.
    if (!LoadFile(file) || (file == eMODEL_ENTRIES && !DecodeAttachmentEntries(m_loadedInto)) ||
        (file == eSHOTS_2 && !DecodeShotHitTimings(m_loadedInto))) {
      m_failedFileId = GetFileId(file);
      return false;
    }
  }
  return true;
}

u32 GetBattleParamTablesFailure() { return s_failedFileId; }

// Frees everything through the one remembered heap and resets the pointers, so a repeated call
// finds nothing to free.
void CBattleParamTables::Release() {
  // The elements are freed without running destructors, which is correct only while the type has
  // nothing to destroy.
  static_assert(std::is_trivially_destructible_v<AttachmentEntry>);
  if (m_attachmentEntries) m_loadedInto->Free(m_attachmentEntries);
  m_attachmentEntries = nullptr;
  static_assert(std::is_trivially_destructible_v<AttackData>);
  for (AttackData*& timings : m_shotHitTimings) {
    if (timings) m_loadedInto->Free(timings);
    timings = nullptr;
  }
  for (SFile& f : m_files) {
    if (f.data) m_loadedInto->Free(f.data);
    f = {};
  }
}

// Gives the whole file with its header. For a file not loaded the result is null and the size 0;
// for a value past the enum the size is not written.
const u8* CBattleParamTables::GetFileData(EFile file, u32* size) const {
  if (file >= eFILE_COUNT) return nullptr;
  if (size) *size = m_files[file].size;
  return m_files[file].data;
}

const ShotParam* CBattleParamTables::GetShotParam(u32 shotId) const {
  return shotId < kSecondShotTableBase ? Record<ShotParam>(eSHOTS, shotId)
                                       : Record<ShotParam>(eSHOTS_2, shotId - kSecondShotTableBase);
}

// Changes the loaded record itself, so every later reader sees it until the tables are loaded
// again. The yaw is in radians, like the converted ones.
void CBattleParamTables::SetShotYaw(u32 shotId, f32 yaw) {
  ShotParam* record = shotId < kSecondShotTableBase ? Record<ShotParam>(eSHOTS, shotId)
                                                    : Record<ShotParam>(eSHOTS_2, shotId - kSecondShotTableBase);
  if (record) record->yaw = yaw;
}

// Ids past the end of the second table read as its last record: with 10 records, base + 12 gives
// number 9. The first table has no such clamp.
ShotTimeline* CBattleParamTables::GetShotTimeline(u32 id) {
  if (id < kSecondShotTableBase) return Record<ShotTimeline>(eTIMELINES, id);
  const u32 count = m_files[eTIMELINES_2].count;
  if (count == 0) return nullptr;
  const u32 index = id - kSecondShotTableBase;
  return Record<ShotTimeline>(eTIMELINES_2, index < count ? index : count - 1);
}

const ShotTimeline* CBattleParamTables::GetShotTimeline(u32 id) const {
  // The cast is sound because the other overload only reads; it returns a mutable pointer, which
  // becomes const again here.
  return const_cast<CBattleParamTables*>(this)->GetShotTimeline(id);
}

// Adds the shots of one timeline behind those of another, in the loaded record. Nothing happens
// for equal or none ids, for a missing timeline, or for a target whose first slot already names an
// appended one.
void CBattleParamTables::AppendShotTimeline(u32 id, u32 extra) {
  if (id == extra || id == kBattleNoId || extra == kBattleNoId) return;
  ShotTimeline* target = GetShotTimeline(id);
  const ShotTimeline* source = GetShotTimeline(extra);
  if (!target || !source || target->slots[0].appendedId < kBattleNoId) return;
  target->slots[0].appendedId = static_cast<u16>(extra);
  // Finds the first slot without a shot; with none free it ends at kSlots and the copy loop does
  // not run.
  u32 first = 0;
  while (first < ShotTimeline::kSlots && target->slots[first].shotId != kBattleNoId) ++first;
  // A timeline past the second table's end reads as its last one: both may
  // be the same record, so copy through a snapshot of the source.
  ShotTimeline copy;
  std::memcpy(&copy, source, sizeof copy);
  // Slot k goes to first + k: with three slots in use, source slot 0 lands in slot 3 and slot 1 in
  // slot 4. Empty source slots are passed over without closing the gap, and those past the last
  // target slot are dropped.
  for (u32 k = 0; first + k < ShotTimeline::kSlots; ++k)
    if (copy.slots[k].shotId != kBattleNoId) target->slots[first + k] = copy.slots[k];
}

// The common file is treated as one record, everything after the header. A file with nothing
// behind its header gives null.
const u8* CBattleParamTables::GetCommonRecord(u32* size) const {
  const SFile& f = m_files[eCOMMON];
  if (!f.data || f.size <= kHeaderSize) return nullptr;
  if (size) *size = f.size - kHeaderSize;
  return f.data + kHeaderSize;
}

const ModelSetParams* CBattleParamTables::GetModelSetParams(u32 n) const { return Record<ModelSetParams>(eMODEL_SETS, n); }
const ActionParamRecord* CBattleParamTables::GetActionParams(u32 n) const {
  return Record<ActionParamRecord>(eACTION_PARAMS, n);
}
const EffectOffsetRecord* CBattleParamTables::GetEffectOffset(u32 n) const {
  return Record<EffectOffsetRecord>(eEFFECT_OFFSETS, n);
}
std::span<const EffectOffsetRecord> CBattleParamTables::GetEffectOffsets() const {
  const EffectOffsetRecord* first = Record<EffectOffsetRecord>(eEFFECT_OFFSETS, 0);
  return first ? std::span<const EffectOffsetRecord>(first, m_files[eEFFECT_OFFSETS].count) : std::span<const EffectOffsetRecord>();
}

// The caller must keep i below the entry count, as the record is used unchecked. The id is widened
// through i32, so a negative one turns into a large u32: -1 matches only 0xFFFFFFFF.
bool CBattleParamTables::IsCollected(u32 i, u32 entryId) const {
  const ModelEntry* e = Record<ModelEntry>(eMODEL_ENTRIES, i);
  return static_cast<u32>(static_cast<i32>(e->entryId)) == entryId && !(e->flags & ModelEntry::kFlagDisabled) &&
         e->models[0] >= 0;
}

// Keeps file order and stops at kMaxCollectedEntries; later matches are dropped. Pointers past the
// returned count are not written.
u32 CBattleParamTables::CollectModelEntries(u32 entryId, const ModelEntry* out[kMaxCollectedEntries]) const {
  u32 n = 0;
  for (u32 i = 0; i < m_files[eMODEL_ENTRIES].count && n < kMaxCollectedEntries; ++i)
    if (IsCollected(i, entryId)) out[n++] = Record<ModelEntry>(eMODEL_ENTRIES, i);
  return n;
}

// Uses the same filter and order as CollectModelEntries, so when the decoded array exists,
// position n in both results refers to the same entry.
u32 CBattleParamTables::CollectAttachmentEntries(u32 entryId,
                                                 const AttachmentEntry* out[kMaxCollectedEntries]) const {
  u32 n = 0;
  if (!m_attachmentEntries) return 0;
  for (u32 i = 0; i < m_files[eMODEL_ENTRIES].count && n < kMaxCollectedEntries; ++i)
    if (IsCollected(i, entryId)) out[n++] = &m_attachmentEntries[i];
  return n;
}

i32 GetModelEntryModelId(u32 slot, u32 variant,
                         const ModelEntry* const entries[CBattleParamTables::kMaxCollectedEntries]) {
  assert(slot < CBattleParamTables::kMaxCollectedEntries && entries[slot]);
  const ModelEntry& e = *entries[slot];
  // Variant 5 and the none values (65533-65535) take variant 0; so does any
  // other value past the five, which has no model of its own.
  if (variant >= ModelEntry::kVariants) return e.models[0];
  const i32 model = e.models[variant];
  // These two models are exchanged only on this path. An entry holding 1437 gives 1438 for variant
  // 0, but 1437 for variant 5, which returned above.
  if (model == 1437) return 1438;
  if (model == 1438) return 1437;
  return model;
}

// True only when every collected entry's model is loaded, and so also when no entry matches the
// motion set.
bool AreModelEntriesLoaded(const CBattleParamTables& tables, const ModelDescriptor& descriptor,
                           IModelLoadQueries& queries) {
  const ModelEntry* entries[CBattleParamTables::kMaxCollectedEntries] = {};
  const u32 count = tables.CollectModelEntries(descriptor.motionSet, entries);
  // The negative variants of a descriptor turn into large values here: -3 becomes 65533, which
  // GetModelEntryModelId answers with variant 0.
  const u32 variant = static_cast<u16>(descriptor.variant);
  for (u32 i = 0; i < count; ++i) {
    const i32 model = GetModelEntryModelId(i, variant, entries);
    if (!queries.IsModelLoaded(static_cast<u32>(model), variant)) return false;
  }
  return true;
}

bool IsModelDescriptorLoaded(const ModelDescriptor& d, IModelLoadQueries& queries) {
  switch (d.sourceKind) {
    case ModelDescriptor::eSOURCE_MODEL_ID: return queries.IsModelLoaded(d.modelId, d.colour);
    case ModelDescriptor::eSOURCE_MODEL_INFO: return queries.AreModelPartsLoaded(d.group, d.modelId, d.colour, d.customIndex);
    // Its model-info record is all it loads: without one it waits for
    // nothing, never for a built-in record.
    case ModelDescriptor::eSOURCE_MODEL_INFO_RECORD: return !d.record || queries.RequestCharacter(d.record, 0);
    case ModelDescriptor::eSOURCE_CUSTOM:
      // Without a record the custom index is a person id counted from 69, so 69 asks for built-in
      // character 0. BuildPersonModelDescriptor stores it that way.
      return queries.RequestCharacter(d.record, d.record ? 0 : static_cast<u32>(d.customIndex - 69));
    default: return false;
  }
}

namespace {

constexpr u32 kCustomPerson = 69;
constexpr u32 kModelInfoWithRecord = 0x20000;

}  // namespace

// Writes only the fields its chara kind calls for, so the caller must pass a descriptor with
// sensible values already in it. An unknown person or chara returns false before anything is
// written.
bool BuildModelDescriptor(ModelDescriptor* d, const void* personRecord, u32 tableIndex, u32 playerSlot,
                          IModelDescriptorSources& sources) {
  SPersonModelFacts person;
  if (!sources.GetPersonFacts(personRecord, &person)) return false;
  const SModelCharaRecord* chara = sources.GetCharaRecord(person.charaId);
  if (!chara) return false;
  const u32 c = person.charaId;
  d->bodyClass = person.bodyClass;
  d->personFlag = person.personFlag ? 1 : 0;
  if (playerSlot < 2) d->playerSlot = static_cast<u16>(playerSlot);
  // Called only where a colour is wanted, so kinds without one do not query the sources for it.
  auto colour = [&] { return sources.GetTableColour(tableIndex); };
  switch (chara->kind) {
    case SModelCharaRecord::eKIND_MODEL: {
      u32 model = chara->models[0];
      if (sources.IsAltModelMode()) {
        // In this mode ids below 59 ask for the model under their own number and 64 to 70 under a
        // number 3 lower, so 64 asks for 61 and 70 for 67. Ids 59 to 63 and those above 70 keep
        // the model from the chara record.
        if (c < 59) model = sources.GetCharaModelId(c);
        else if (c >= 64 && c <= 70) model = sources.GetCharaModelId(c - 3);
      }
      d->sourceKind = ModelDescriptor::eSOURCE_MODEL_ID;
      d->modelId = static_cast<u16>(model);
      d->motionSet = person.motionSet;
      d->variant = 0;
      d->group = 0;
      d->colour = sources.GetModelSetFlags(model) & ModelSetParams::kFlagColourVariant ? colour() : 0;
      d->customIndex = 0;
      break;
    }
    // Leaves source kind and model as the caller had them and still returns true; BuildUnitRequest
    // detects this by the kind.
    case SModelCharaRecord::eKIND_NONE: break;
    case SModelCharaRecord::eKIND_MODEL_INFO: {
      // A choice past the record's models falls back to model 0.
      const u32 model = person.modelChoice < SModelCharaRecord::kModels ? chara->models[person.modelChoice] : 0;
      if (sources.ModelInfoHasFlags(model, kModelInfoWithRecord)) {
        d->sourceKind = ModelDescriptor::eSOURCE_MODEL_INFO_RECORD;
        d->record = sources.GetPersonModelInfo(personRecord);
      } else {
        d->sourceKind = ModelDescriptor::eSOURCE_MODEL_INFO;
      }
      d->modelId = static_cast<u16>(model);
      d->motionSet = person.motionSet;
      d->variant = 0;
      d->group = 5;
      d->colour = colour();
      d->customIndex = 0;
      d->tableIndex = static_cast<u8>(tableIndex);
      break;
    }
    case SModelCharaRecord::eKIND_SPECIAL:
      d->sourceKind = ModelDescriptor::eSOURCE_SPECIAL;
      // These models are numbered from chara 371, so 385 becomes 14.
      d->modelId = static_cast<u16>(c - 371);
      d->motionSet = c == 385 || c == 394 || c == 395 ? 99 : person.motionSet;
      d->variant = 0;
      d->group = d->colour = d->customIndex = d->tableIndex = 0;
      break;
    case SModelCharaRecord::eKIND_FIXED:
      // Fixed charas are told apart by id, and each sets a different part of the descriptor. An id
      // not listed here sets none.
      if (c == 59) {
        d->sourceKind = ModelDescriptor::eSOURCE_MODEL_ID;
        d->modelId = sources.GetFixedModelId(0);
        d->motionSet = person.motionSet;
      } else if (c == 398) {
        d->sourceKind = ModelDescriptor::eSOURCE_MODEL_INFO;
        d->modelId = sources.GetFixedModelId(1);
        d->colour = colour();
        d->customIndex = 0;
      } else if (c == 397 || c == 764) {
        d->sourceKind = ModelDescriptor::eSOURCE_MODEL_ID;
        d->modelId = 0;
        d->motionSet = 0;
        d->variant = 0;
        d->colour = d->customIndex = d->tableIndex = 0;
      }
      break;
    default: return false;
  }
  // Runs after the switch because it overrides the variant set there.
  if (d->motionSet == 92 && person.personIndex == 1437) d->variant = 0;
  if (d->motionSet == 89 && (person.personIndex == 1355 || person.personIndex == 1772)) d->variant = -3;
  return true;
}

namespace {

// The descriptor table the resource manager's unit requests are built with.
constexpr u32 kUnitRequestDescriptorTable = 1934;
// Player slots from 2 on are not stored: a unit request belongs to no player.
constexpr u32 kNoPlayerSlot = 2;

// The kinds are carried between descriptor and request by a plain cast, so the two enums must
// agree in value; a change to one that breaks this stops the build.
constexpr bool SameKind(u8 source, EUnitRequestKind request) { return source == static_cast<u8>(request); }
static_assert(SameKind(ModelDescriptor::eSOURCE_MODEL_ID, eUNIT_CHARACTER) &&
                  SameKind(ModelDescriptor::eSOURCE_MODEL_INFO, eUNIT_MODEL_INFO) &&
                  SameKind(ModelDescriptor::eSOURCE_MODEL_INFO_RECORD, eUNIT_APPEARANCE) &&
                  SameKind(ModelDescriptor::eSOURCE_CUSTOM, eUNIT_BUILT_IN_APPEARANCE) &&
                  SameKind(ModelDescriptor::eSOURCE_SPECIAL, eUNIT_SPECIAL_MODEL_SET),
              "a descriptor's source kind is its unit request's kind");

// The fields the two layouts share, field for field: model id, motion set
// (the battle id), variant, body class (the motion-pack offset), source kind,
// group and colour (the two sub-selectors), custom index (the appearance
// index) and the record. `copy(a, b)` is called with each pair.
template <class TDescriptor, class TRequest, class TCopy>
void ForEachSharedField(TDescriptor& d, TRequest& r, TCopy copy) {
  copy(d.modelId, r.id);
  copy(d.motionSet, r.battleId);
  copy(d.variant, r.variant);
  copy(d.bodyClass, r.packOffset);
  copy(d.sourceKind, r.kind);
  copy(d.group, r.firstSub);
  copy(d.colour, r.secondSub);
  copy(d.customIndex, r.appearanceIndex);
  copy(d.record, r.record);
}

template <class TTo, class TFrom>
void CastInto(TTo& to, const TFrom& from) {
  // The target type is deduced per field, since paired fields may differ in type; a value too wide
  // for its target would be cut.
  to = static_cast<TTo>(from);
}

// Fields outside the shared list, such as playerSlot and tableIndex, keep the descriptor's
// defaults.
ModelDescriptor DescriptorOf(const S_UNIT_REQUEST& r) {
  ModelDescriptor d;
  ForEachSharedField(d, r, [](auto& to, const auto& from) { CastInto(to, from); });
  return d;
}

S_UNIT_REQUEST UnitRequestOf(const ModelDescriptor& d) {
  S_UNIT_REQUEST r = MakeEmptyUnitRequest();
  ForEachSharedField(d, r, [](const auto& from, auto& to) { CastInto(to, from); });
  return r;
}

}  // namespace

// Writes out only on success, so a caller's request survives a failure unchanged.
bool BuildUnitRequest(S_UNIT_REQUEST* out, const void* unitRecord, IModelDescriptorSources& sources) {
  assert(out);
  // Built over an empty request: the fields a chara kind does not set stay
  // empty, and a kind that sets none leaves no request.
  ModelDescriptor d = DescriptorOf(MakeEmptyUnitRequest());
  if (!BuildModelDescriptor(&d, unitRecord, kUnitRequestDescriptorTable, kNoPlayerSlot, sources)) return false;
  const S_UNIT_REQUEST r = UnitRequestOf(d);
  if (r.kind == eUNIT_NONE) return false;
  *out = r;
  return true;
}

// Fills the descriptor from a person id and returns 1 in every case. An unknown person still gets
// a model id, with body class 0 and, if no weapon class is equipped, motion set 0.
u32 BuildPersonModelDescriptor(ModelDescriptor* d, u32 unit, u32 personId, i16 variant, bool custom,
                               IModelDescriptorSources& sources) {
  d->variant = variant;
  if (personId != kCustomPerson) {
    SPersonModelFacts person;
    const bool known = sources.GetPersonFactsById(personId, &person);
    d->sourceKind = ModelDescriptor::eSOURCE_MODEL_ID;
    d->modelId = sources.GetCharaModelId(personId);
    u16 equipped = 0;
    // An equipped weapon class takes precedence over the person's own.
    d->motionSet = sources.TakeEquippedWeaponClass(&equipped) ? equipped : (known ? person.weaponClass : 0);
    d->colour = d->customIndex = d->tableIndex = 0;
    d->bodyClass = known ? person.bodyClass : 0;
  } else {
    d->sourceKind = ModelDescriptor::eSOURCE_CUSTOM;
    d->motionSet = sources.GetCustomWeaponKind(unit, custom);
    // A custom unit is indexed by its unit number and brings its record. Otherwise the index is
    // person 69 itself with a null record, which IsModelDescriptorLoaded turns into built-in
    // character 0.
    d->customIndex = static_cast<u8>(custom ? unit : personId);
    d->group = 0;
    d->modelId = 0;
    d->record = custom ? sources.GetUnitCustomRecord(unit) : nullptr;
    d->bodyClass = 2;
  }
  d->filled = 1;
  return 1;
}
