/*
 * Gives typed access to four data files. Lookups check the index and return pointers straight into
 * the loaded bytes, or null, while the getters for single values fall back to a fixed default. The
 * Setup methods of the person and chara tables patch those bytes in place, so later lookups see
 * the patched values. Some lookups cross tables: FindByChara takes the person id from the chara
 * table and then searches the index table for it. Returned pointers are good only while their file
 * stays loaded.
 */
#include "game/data/person_data.h"

#include "engine/core/byte_order.h"

CPersonTable g_PersonTable;
CCharaParamTable g_CharaParamTable;
CPersonIndexTable g_PersonIndexTable;
CCharaByteTable g_CharaByteTable;

// ---- CPersonTable -------------------------------------------------------------

bool CPersonTable::Setup() {
  u8* data = GetMutableData();
  // Having no data isn't a failure: there is nothing to patch, and the lookups return null or
  // their defaults.
  if (!data) return true;
  for (u32 i = 0; i < kPersonCount; ++i) data[i * sizeof(S_PERSON_RECORD) + offsetof(S_PERSON_RECORD, setupCleared)] = 0;
  // These are offsets from the start of the file, not from a record.
  for (u32 offset : kSetupByteOffsets) data[offset] = 20;
  return true;
}

const S_PERSON_RECORD* CPersonTable::GetRecord(u32 person) const {
  return GetFile().Element<S_PERSON_RECORD>(0, person, kPersonCount);
}

// Writes through this pointer change the loaded file data, so each later reader of the record sees
// them.
S_PERSON_RECORD* CPersonTable::GetMutableRecord(u32 person) {
  return const_cast<S_PERSON_RECORD*>(GetRecord(person));
}

const S_APPEARANCE_RECORD* CPersonTable::GetAppearance(u32 index) const {
  return GetFile().Element<S_APPEARANCE_RECORD>(kAppearanceOffset, index, kAppearanceCount);
}

const S_CHAPTER_STEP_RECORD* CPersonTable::GetChapterStep(u32 chapter) const {
  return GetFile().Element<S_CHAPTER_STEP_RECORD>(kChapterStepOffset, chapter, kChapterCount);
}

// Reads the fields by byte offset as little-endian values; scene k is at byte 8 + 2 * k, so scene
// 1 is at byte 10. When it returns false, out is left untouched.
bool GetStoryStepRecord(u32 step, S_STORY_STEP* out) {
  const S_CHAPTER_STEP_RECORD* record = g_PersonTable.GetChapterStep(step);
  if (!record || !out) return false;
  const auto* bytes = reinterpret_cast<const u8*>(record);
  for (u32 k = 0; k < kStorySceneCount; ++k) out->scenes[k] = orgl::LoadLe16(bytes + 8 + 2 * k);
  out->value = orgl::LoadLe16(bytes + 16);
  out->kind = bytes[18];
  out->flags = orgl::LoadLe16(bytes + 24);
  return true;
}

const S_COLLECTION_ENTRY* CPersonTable::GetCollectionEntry(u32 n) const {
  return GetFile().Element<S_COLLECTION_ENTRY>(kCollectionOffset, n, kCollectionCount);
}

// Folding merges three ranges into one kind each: 76 becomes 59, 80 becomes 60, 84 becomes 61, and
// 85 stays 85. The record must not be null.
u8 CPersonTable::GetFoldedKind(const S_PERSON_RECORD* record, bool fold) {
  const u8 kind = record->kind;
  if (!fold) return kind;
  if (kind >= 75 && kind <= 78) return 59;
  if (kind >= 79 && kind <= 82) return 60;
  if (kind >= 83 && kind <= 84) return 61;
  return kind;
}

// Turns a pointer into the table back into a person id. With 44-byte records, a pointer 440 bytes
// past the first is person 10. Null, foreign pointers and an unloaded table give -1.
i32 CPersonTable::IndexOf(const S_PERSON_RECORD* record) const {
  // Compares integers because the pointer may come from outside the table, where ordering raw
  // pointers isn't defined.
  const auto first = reinterpret_cast<uptr>(GetRecord(0));
  const auto at = reinterpret_cast<uptr>(record);
  if (!first || at < first || at >= first + kPersonCount * sizeof(S_PERSON_RECORD)) return -1;
  return static_cast<i32>((at - first) / sizeof(S_PERSON_RECORD));
}

// ---- CCharaParamTable ---------------------------------------------------------

bool CCharaParamTable::Setup() {
  u8* data = GetMutableData();
  if (!data) return true;
  // {from, to}, applied in this order: linked charas start at one level.
  static constexpr u8 kCopies[][2] = {{61, 65}, {61, 0}, {64, 56}, {19, 66}, {60, 68}, {46, 67}};
  constexpr u32 kByte = offsetof(S_CHARA_RECORD, startLevel);
  // Chara 61's start level goes to 65 and 0, for example. No chara is both a source and a target,
  // so no copy feeds another.
  for (const auto& copy : kCopies) {
    data[copy[1] * sizeof(S_CHARA_RECORD) + kByte] = data[copy[0] * sizeof(S_CHARA_RECORD) + kByte];
  }
  return true;
}

const S_CHARA_RECORD* CCharaParamTable::GetRecord(u32 chara) const {
  return GetFile().Element<S_CHARA_RECORD>(0, chara, kCharaRecordCount);
}

const S_WEAPON_RECORD* CCharaParamTable::GetWeapon(u32 weapon) const {
  return GetFile().Element<S_WEAPON_RECORD>(kWeaponOffset, weapon, kWeaponCount);
}

// A weapon can be within range and still count as absent when its word holds the absent mark.
bool CCharaParamTable::IsWeaponPresent(u32 weapon) const {
  const S_WEAPON_RECORD* record = GetWeapon(weapon);
  return record && record->word != kWeaponAbsent;
}

const S_CHARA_KEYED_RECORD* CCharaParamTable::GetKeyedRecord(u32 n) const {
  return GetFile().Element<S_CHARA_KEYED_RECORD>(kKeyedOffset, n, kKeyedCount);
}

const S_SLOT_KIND_DESCRIPTOR* CCharaParamTable::GetSlotKind(u32 kind) const {
  return GetFile().Element<S_SLOT_KIND_DESCRIPTOR>(kSlotKindOffset, kind, kSlotKindCount);
}

const S_ATTRIBUTE_CURVE* CCharaParamTable::GetAttributeCurve(u32 kind) const {
  return GetFile().Element<S_ATTRIBUTE_CURVE>(kAttributeOffset, kind, kAttributeKindCount);
}

const S_CHARA_STAGE_RECORD* CCharaParamTable::GetStageRecord(u32 n) const {
  return GetFile().Element<S_CHARA_STAGE_RECORD>(kStageOffset, n, kStageCount);
}

namespace {

// A scale's value for index k lies at base + stride * k, for k first..last.
struct S_SCALE {
  // Where index 0 would lie, even when the scale starts at a higher index.
  u32 base;
  u32 stride;
  u32 first;
  u32 last;
};

// The rows are picked by enum value, so they must stay in the enum's order. Rank A, level 2 reads
// byte 28060 + 4 * 2 = 28068.
constexpr S_SCALE kCostScales[] = {
    {28060, 4, 2, 3},   // eCOST_RANK_A
    {28092, 4, 1, 5},   // eCOST_RANK_B
    {28544, 4, 1, 6},   // eCOST_RANK_C
    {28024, 4, 1, 11},  // eCOST_RANK_D
    {28116, 8, 1, 2},   // eCOST_FACILITY
};

// Rank D's thresholds share four-byte entries with its costs: the level 1 cost is at 28028 and
// threshold 0 at 28030. That is why both step by 4 though they read different sizes.
constexpr S_SCALE kThresholdScales[] = {
    {28030, 4, 0, 9},  // eTHRESHOLD_RANK_D
    {28070, 4, 0, 1},  // eTHRESHOLD_THREE_STEP
    {28098, 4, 0, 4},  // eTHRESHOLD_FIVE_STEP
};

template <typename T, u32 N>
T ReadScale(const CDataFile& file, const S_SCALE (&scales)[N], u32 scale, u32 k) {
  // The scale is checked first because the other two tests index the table with it.
  if (scale >= N || k < scales[scale].first || k > scales[scale].last) return 0;
  const T* value = file.At<T>(scales[scale].base + scales[scale].stride * k);
  return value ? *value : 0;
}

}  // namespace

u16 CCharaParamTable::GetCost(ECharaCostScale scale, u32 level) const {
  return ReadScale<u16>(GetFile(), kCostScales, scale, level);
}

u8 CCharaParamTable::GetThreshold(ECharaThresholdScale scale, u32 k) const {
  return ReadScale<u8>(GetFile(), kThresholdScales, scale, k);
}

u32 CCharaParamTable::GetValueWord(u32 n) const {
  // Index 0 means no value here, while GetFieldWord reads the same array and does return its word
  // 0.
  if (n == 0) return 0;
  // The 64-bit product keeps a huge n from wrapping round to a valid offset.
  const u32* value = GetFile().At<u32>(kValueWordOffset + 4ull * n);
  return value ? *value : 0;
}

u32 CCharaParamTable::GetFieldWord(u32 n) const {
  const u32* value = GetFile().At<u32>(kValueWordOffset + 4ull * n);
  return value ? *value : 0;
}

u32 CCharaParamTable::GetRecordId(u32 chara, bool follow) const {
  const S_CHARA_RECORD* record = GetRecord(chara);
  // Follows one link only; a link in the linked record is ignored. Charas from kCustomChara up
  // keep their own person even when follow is set.
  if (record && follow && chara < kCustomChara && record->linkedChara < kCharaNone) {
    record = GetRecord(record->linkedChara);
  }
  return record ? record->person : kGenericPerson;
}

u8 CCharaParamTable::GetWeaponOwner(u32 chara) const {
  const S_CHARA_RECORD* record = GetRecord(chara);
  return record ? record->weaponOwner : 255;
}

namespace {

// Treats a value outside the file as 0, so callers can't tell it from a stored 0.
template <typename T>
T ReadOr0(const CDataFile& file, u64 offset) {
  const T* value = file.At<T>(offset);
  return value ? *value : 0;
}

}  // namespace

u32 CCharaParamTable::GetLevelExp(u32 level) const {
  if (level < 1 || level > kMaxLevel) return 0;
  // Levels count from 1 but the words from 0: level 3 is read 8 bytes into the list.
  return ReadOr0<u32>(GetFile(), kLevelExpOffset + 4ull * (level - 1));
}

u8 CCharaParamTable::GetWeaponGrade(u32 weaponClass, u32 rank) const {
  // Both indexes are checked because a rank too high would read the next class's row.
  if (weaponClass >= kWeaponGradeClasses || rank >= kWeaponGradeRanks) return 0;
  return ReadOr0<u8>(GetFile(), kWeaponGradeOffset + weaponClass * kWeaponGradeRanks + rank);
}

u8 CCharaParamTable::GetTypeMinimum(u32 type, u32 k) const {
  if (type >= kCharaTypeCount || k >= 4) return 0;
  return ReadOr0<u8>(GetFile(), kTypeMinimumOffset + 4 * type + k);
}

u16 CCharaParamTable::GetCustomStat(u32 type, bool max, u32 k) const {
  if (type >= kCharaTypeCount || k >= kStatCount) return 0;
  // Each type has 20 bytes, with the minimums in the first 10 and the maximums in the last 10.
  // Type 2's maximum for stat 3 is at 40 + 10 + 6 = 56 from the start.
  return ReadOr0<u16>(GetFile(), kCustomStatOffset + 20 * type + (max ? 10 : 0) + 2 * k);
}

u16 CCharaParamTable::GetFriendshipThreshold() const { return ReadOr0<u16>(GetFile(), kFriendshipThresholdOffset); }

u8 CCharaParamTable::GetLimitChapter() const { return ReadOr0<u8>(GetFile(), kLimitChapterOffset); }

u16 CCharaParamTable::GetCharaVoice(u32 chara, u32 n) const {
  if (chara >= kCustomChara || n >= kCharaVoiceCount) return kNoVoice;
  const u16* voice = GetFile().At<u16>(kCharaVoiceOffset + 2ull * (u64{chara} * kCharaVoiceCount + n));
  // Falls back to kNoVoice and not to 0, so ReadOr0 doesn't fit here.
  return voice ? *voice : kNoVoice;
}

// ---- CPersonIndexTable --------------------------------------------------------

const S_PERSON_INDEX_RECORD* CPersonIndexTable::GetRecord(u32 n) const {
  return GetFile().Element<S_PERSON_INDEX_RECORD>(0, n, kRecordCount);
}

u32 CPersonIndexTable::GetPersonId(u32 n) const {
  const S_PERSON_INDEX_RECORD* record = GetRecord(n);
  return record ? record->person : kGenericPerson;
}

// Person ids below kCustomChara serve as chara ids unchanged; the rest, the generic person of a
// bad index among them, give kCharaNone.
u32 CPersonIndexTable::GetCharaId(u32 n) const {
  const u32 person = GetPersonId(n);
  return person < kCustomChara ? person : kCharaNone;
}

// Charas listed on one line share a class, and unlisted ids fall into class 6.
u32 GetCharaStoryClass(u32 chara) {
  switch (chara) {
    case 0: case 61: case 65: return 0;
    case 8: return 1;
    case 46: case 62: case 67: return 2;
    case 56: case 64: return 3;
    case 57: case 63: return 4;
    case 58: return 5;
    default: return 6;
  }
}

u32 GetPersonIndexStoryClass(u32 n) { return GetCharaStoryClass(g_PersonIndexTable.GetCharaId(n)); }

i32 CPersonIndexTable::FindByChara(u32 chara) const {
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  if (!record) return -1;
  const u32 person = record->person;
  // Only persons 0-99 and kCustomPersonShown are searched for; a chara with another person gets -1
  // without a search.
  if (person > 99 && person != kCustomPersonShown) return -1;
  return FindByPerson(person);
}

i32 CPersonIndexTable::FindByPerson(u32 person) const {
  return GetFile().FindElement<S_PERSON_INDEX_RECORD>(
      0, kRecordCount, [&](const S_PERSON_INDEX_RECORD& record) { return record.person == person; });
}

const S_VOICE_LINE_SET* CPersonIndexTable::GetVoiceLineSet(u32 n) const {
  return GetFile().Element<S_VOICE_LINE_SET>(kVoiceLineSetOffset, n, kVoiceLineSetCount);
}

const S_VOICE_ENTRY* CPersonIndexTable::GetVoiceEntry(u32 n) const {
  return GetFile().Element<S_VOICE_ENTRY>(kVoiceEntryOffset, n, kVoiceEntryCount);
}

// ---- CCharaByteTable ----------------------------------------------------------

u8 CCharaByteTable::GetByte(u32 chara, u32 m) const {
  constexpr u8 kNone = 111;
  if (chara >= kCharaRecordCount || m >= kRecordSize) return kNone;
  const u8* value = GetFile().At<u8>(chara * kRecordSize + m);
  return value && *value != 255 ? *value : kNone;
}

u8 GetCharaTableByte(u32 chara, u32 m) { return g_CharaByteTable.GetByte(chara, m); }

// Packs the used ids to the front and returns how many there are: bytes 7, 255, 9 give 7, 9.
// Entries from the returned count on aren't written, so callers must not read them.
u32 GetMountPartIds(u32 mount, u32 (&out)[kMountPartSlots]) {
  constexpr u32 kFirstPartByte = 3;
  constexpr u8 kNoPart = 255;
  // Keeps the last slot inside the mount's row; beyond it the loop would read the next row's
  // bytes.
  static_assert(kFirstPartByte + kMountPartSlots <= CCharaByteTable::kRecordSize);
  if (mount >= kMountRowCount) return 0;
  u32 count = 0;
  for (u32 i = 0; i < kMountPartSlots; ++i) {
    const u8* id = g_CharaByteTable.GetFile().At<u8>(mount * CCharaByteTable::kRecordSize + kFirstPartByte + i);
    // A row cut short by the file's end counts as having no parts, though out may already hold
    // some ids.
    if (!id) return 0;
    if (*id != kNoPart) out[count++] = *id;
  }
  return count;
}
