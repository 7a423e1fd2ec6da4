// Look records: the custom chara's and the generic persons'.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "game/data/campaign_services.h"
#include "game/data/game_data_files.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"

namespace {

constexpr u32 kGenericFileRecordSize = 76;  // parts and words, as in bytes 0-75 of a look record
// Appearance numbers from here on index the generic table, so appearance 401 means generic record
// 2.
constexpr u32 kFirstGenericLook = 399;
constexpr u32 kUnknownPart = 65535;
constexpr char kDefaultLookName[] = "";

// The file is held only while the table is being built; the records are copies and outlive it.
struct S_GENERIC_LOOK_TABLE {
  CDataFile file;
  CCharaLookRecord records[kGenericLookCount];
};

S_GENERIC_LOOK_TABLE s_generic;

// {value byte, second byte (-1: none, read as 0)} of part kinds 0-16; kind 7's value is a u16.
constexpr i8 kPartBytes[][2] = {
    {0, -1},  {1, 2},   {3, -1},  {4, -1},  {9, -1},  {10, -1}, {11, -1}, {60, 64}, {48, 49},
    {50, 51}, {54, 55}, {52, 53}, {56, 57}, {12, -1}, {13, -1}, {7, 8},   {66, 70},
};

// Kinds whose second byte GetLookPart hands out and ValidateLookRecord checks.
bool HasSecondByte(u32 kind) { return kind == 1 || kind == 6 || (kind >= 8 && kind <= 12) || kind == 15 || kind == 16; }

}  // namespace

// Clears the whole record first, so the default name and weapon owner have to be written after the
// memset. The name copy includes its terminator.
void ResetNameRecord(CCharaLookRecord& record) {
  std::memset(record.bytes, 0, sizeof(record.bytes));
  std::memcpy(record.bytes + CCharaLookRecord::kNameOffset, kDefaultLookName, sizeof(kDefaultLookName));
  record.bytes[CCharaLookRecord::kWeaponOwner] = CCharaLookRecord::kDefaultOwner;
}

// Drops a file still held and resets each record, so a rebuild keeps nothing from an earlier one.
void CreateGenericLookTable() {
  s_generic.file.Free();
  for (CCharaLookRecord& record : s_generic.records) ResetNameRecord(record);
}

void BuildGenericLookRecords() {
  CreateGenericLookTable();
  // When loading fails the table stays usable, with its records as just reset.
  if (!s_generic.file.LoadToFileHeap(kGenericLookFile)) return;
  // Whole records only, and no more than the table holds: a 200-byte file gives 200 / 76 = 2
  // records and its last 48 bytes are ignored.
  const u32 count = std::min(kGenericLookCount, s_generic.file.GetSize() / kGenericFileRecordSize);
  for (u32 n = 0; n < count; ++n) {
    CCharaLookRecord& record = s_generic.records[n];
    // Overwrites bytes 0-75 only; the bytes after them keep what ResetNameRecord put there.
    std::memcpy(record.bytes, s_generic.file.GetData() + kGenericFileRecordSize * n, kGenericFileRecordSize);
    record.bytes[CCharaLookRecord::kFlags] |= CCharaLookRecord::kFlagActive;
  }
  FreeGenericLookFile();
}

void FreeGenericLookFile() { s_generic.file.Free(); }

const CCharaLookRecord* GetGenericLookRecord(u32 n) { return n < kGenericLookCount ? &s_generic.records[n] : nullptr; }

// Null for an unknown person and for appearances below 399. GetGenericLookRecord checks the upper
// end.
const CCharaLookRecord* GetLookRecordOfPerson(u32 person) {
  const S_PERSON_RECORD* record = g_PersonTable.GetRecord(person);
  if (!record || record->appearance < kFirstGenericLook) return nullptr;
  return GetGenericLookRecord(record->appearance - kFirstGenericLook);
}

// Returns the part's value and, for a non-zero mode, may also write a second value to out. For
// kinds without one, out is left as it was, so callers should initialise it, as ValidateLookRecord
// does.
u32 GetLookPart(const CCharaLookRecord& record, u32 kind, u32* out, u32 mode) {
  if (kind >= std::size(kPartBytes)) return kUnknownPart;
  const u8* bytes = record.bytes;
  if (out && mode) {
    // Kind 3 has a second value only in mode 2 and up, a little-endian u16: bytes 0x34, 0x12 give
    // 0x1234.
    if (kind == 3 && mode >= 2) {
      *out = bytes[5] | u32{bytes[6]} << 8;
    } else if (HasSecondByte(kind)) {
      *out = kPartBytes[kind][1] < 0 ? 0 : bytes[kPartBytes[kind][1]];
    }
  }
  if (kind == 7) return bytes[60] | u32{bytes[61]} << 8;
  return bytes[kPartBytes[kind][0]];
}

// Stops at the first part that fails. With the parts service present, the record is then
// overwritten with preset 0's parts, so false can also mean that the record has changed.
bool ValidateLookRecord(CCharaLookRecord& record) {
  static constexpr u8 kCheckedKinds[] = {1, 2, 4, 5, 13, 14, 8, 9, 11, 10, 12, 7};
  ILookParts* parts = g_CampaignServices.lookParts;
  for (u8 kind : kCheckedKinds) {
    u32 second = 0;
    const u32 value = GetLookPart(record, kind, &second, 1);
    const S_PARAM_ENTRY* entry = g_ParamEntryTable.Find(kind, value);
    // Without the parts service, an entry in the parameter table is enough to pass.
    bool available = entry != nullptr;
    if (available && parts) {
      // The second byte is passed on only if the kind has one and the entry allows a colour;
      // otherwise -1 stands for none.
      const bool withSecond = HasSecondByte(kind) && !(entry->flags & kParamEntryNoColour);
      available = parts->IsPartTextureAvailable(kind, value, withSecond ? static_cast<i32>(second) : -1);
    }
    if (available) continue;
    if (parts) parts->ApplyLookPresetParts(record.bytes, 0);
    return false;
  }
  return true;
}
