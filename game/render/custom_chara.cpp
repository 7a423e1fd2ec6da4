/*
 * Fills and rewrites a character record from data tables, and reads the colours that go with it.
 * The preset functions turn gender group and preset into a table row, then write its values
 * through lists of byte offsets. The overrides of equipped items are a separate step, which works
 * from the parameter entries of the parts already in the record. The preset and palette tables are
 * one shared static object, filled during static initialisation and replaced as a whole, while the
 * tone colours are constant.
 */
#include "game/render/custom_chara.h"

#include <bit>
#include <cassert>
#include <cstring>
#include <iterator>

#include "game/data/campaign_services.h"
#include "game/data/item_data.h"
#include "game/data/resources/resource_lookups.h"
#include "game/data/roster_data.h"

// PartOf converts between the two types with std::bit_cast, which needs equal sizes. This does not
// check that the fields line up.
static_assert(sizeof(SCustomChara) == sizeof(CCharaLookRecord));

namespace {

SCustomCharaTables s_customCharaTables;

// In the order of kLookFields: the 18 at index 2 goes to offset 3, and the 100 at index 6 becomes
// the kind 7 part.
constexpr i32 kTellingLook[16] = {0, 2, 18, 0, 6, 6, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr i32 kTellingFace[26] = {0, 0, 0, 0, 2, 0, 0, 2, 2, -1, -3, 0, -1, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr i32 kTellingEquipVariants[6] = {5, 5, 5, 5, 5, 0};

constexpr f32 kToneTable[kToneRows][3][4] = {
    {{0.72f, 0.51f, 0.33f, 0}, {0.27f, 0.21f, 0.17f, 0}, {1.44f, 1.27f, 1.22f, 0}},
    {{0.63f, 0.41f, 0.27f, 0}, {0.28f, 0.18f, 0.14f, 0}, {1.38f, 1.2f, 1.08f, 0}},
    {{0.55f, 0.33f, 0.22f, 0}, {0.13f, 0.06f, 0.03f, 0}, {1.37f, 1.18f, 1.1f, 0}},
    {{0.65f, 0.59f, 0.53f, 0}, {0.35f, 0.29f, 0.27f, 0}, {1.25f, 1.22f, 1.22f, 0}},
    {{0.67f, 0.44f, 0.36f, 0}, {0.25f, 0.17f, 0.15f, 0}, {1.23f, 1.16f, 1.1f, 0}},
    {{0.65f, 0.35f, 0.26f, 1}, {0.14f, 0.04f, 0.01f, 0}, {1.35f, 1.2f, 1.0f, 0}},
    {{0.26f, 0.17f, 0.11f, 1}, {0.14f, 0.08f, 0.04f, 0}, {1.5f, 1.21f, 1.07f, 0}},
    {{0.21f, 0.09f, 0.03f, 1}, {0.1f, 0.05f, 0.05f, 0}, {1.34f, 1.11f, 0.98f, 0}},
    {{0.07f, 0.03f, 0.0f, 1}, {0.018f, 0.011f, 0.006f, 0}, {0.99f, 0.77f, 0.63f, 0}},
    {{0.26f, 0.1f, 0.09f, 1}, {0.1f, 0.04f, 0.05f, 0}, {1.35f, 1.11f, 0.98f, 0}},
};

constexpr f32 kTellingPalette[2][3][4] = {
    {{0.018f, 0.018f, 0.018f, 0}, {0.02f, 0.015f, 0.015f, 0}, {0.1f, 0.1f, 0.1f, 0}},
    {{0.042f, 0.042f, 0.042f, 0}, {0.042f, 0.042f, 0.042f, 0}, {0.1f, 0.1f, 0.1f, 0}},
};

// Record offsets of the preset tables' values, in each row's order (the
// kind 7 part, a u16, marked by kPart7).
constexpr u8 kPart7 = 0xFF;
// Positions 9 and 10 hold 54 and 52 in that order, because part10 lies behind part11 in the
// record.
constexpr u8 kLookFields[16] = {0, 1, 3, 4, 9, 10, kPart7, 48, 50, 54, 52, 56, 12, 13, 7, 66};
constexpr u8 kExtraFields[7] = {65, 64, 5, 6, 8, 11, 2};
constexpr u8 kEquipVariantFields[6] = {49, 51, 53, 55, 57, 70};
// The look fields that belong to the equipment preset instead.
bool IsEquipmentField(u8 offset) {
  return offset == 48 || offset == 50 || offset == 52 || offset == 54 || offset == 56 || offset == 66;
}

// Paired kind 7 parts: table positions where a kind 8 part picks one of two.
bool IsPairedPosition(u32 p) { return (p >= 398 && p <= 637) || (p >= 1119 && p <= 1158); }

u8* Bytes(SCustomChara& record) { return reinterpret_cast<u8*>(&record); }

void WriteField(SCustomChara& record, u8 offset, i32 value) {
  // The marker 0xFF lies outside the 116-byte record, so it has to be caught before it is used as
  // an offset. Other values keep their low byte: -1 is stored as 255.
  if (offset == kPart7) {
    record.part7 = static_cast<u16>(value);
  } else {
    Bytes(record)[offset] = static_cast<u8>(value);
  }
}

u32 PresetRow(const SCustomChara& record, u32 preset) {
  // The remainder keeps the row inside the 80 rows: group 1 with preset 45 gives 40 + 5 = 45.
  return GetGenderGroup(record) * kCustomCharaPresetsPerGroup + preset % kCustomCharaPresetsPerGroup;
}

u32 PartOf(const SCustomChara& record, u32 kind, u32* variant) {
  return GetLookPart(std::bit_cast<CCharaLookRecord>(record), kind, variant, variant ? 1 : 0);
}

// Kinds whose part comes with a colour variant in the override rule.
constexpr u8 kColourKinds[] = {1, 6, 8, 9, 10, 11, 12, 15};
bool HasColourVariant(u32 kind) {
  for (u8 k : kColourKinds)
    if (k == kind) return true;
  return false;
}

// Override slot -> part field and its variant byte (none: -1).
struct SSlotField {
  u8 offset;
  i8 variant;
};
// Slot i is the field of kind i, which is why slot 10 writes offset 54 and slot 11 offset 52.
constexpr SSlotField kSlotFields[16] = {
    {0, -1},  {1, 2},   {3, -1},  {4, -1},  {9, -1},  {10, -1}, {11, -1}, {kPart7, -1},
    {48, 49}, {50, 51}, {54, 55}, {52, 53}, {56, 57}, {12, -1}, {13, -1}, {7, 8},
};
// Colour kind -> its variant byte (kind 6 has none).
i8 VariantOffsetOfKind(u32 kind) {
  switch (kind) {
    case 1: return 2;
    case 8: return 49;
    case 9: return 51;
    case 10: return 55;
    case 11: return 53;
    case 12: return 57;
    case 15: return 8;
    default: return -1;
  }
}

void FillBuiltInTables(SCustomCharaTables& t) {
  // Zeroed first because the copies below fill just row 0 of three tables and two palette rows;
  // the extra table stays all zero.
  std::memset(&t, 0, sizeof(t));
  std::memcpy(t.look[0], kTellingLook, sizeof(kTellingLook));
  std::memcpy(t.face[0], kTellingFace, sizeof(kTellingFace));
  std::memcpy(t.equipVariants[0], kTellingEquipVariants, sizeof(kTellingEquipVariants));
  std::memcpy(t.palette, kTellingPalette, sizeof(kTellingPalette));
}

// The constructor fills the tables during static initialisation. A static initialiser in another
// source file may run earlier and would then read zeros.
struct SCustomCharaBuiltIn {
  SCustomCharaBuiltIn() { FillBuiltInTables(s_customCharaTables); }
} s_customCharaBuiltIn;

}  // namespace

const SCustomCharaTables& GetCustomCharaTables() { return s_customCharaTables; }
// Copies the whole struct, so the caller's tables need not outlive the call.
void SetCustomCharaTables(const SCustomCharaTables& tables) { s_customCharaTables = tables; }
void ResetCustomCharaTables() { FillBuiltInTables(s_customCharaTables); }

u32 GetGenderGroup(const SCustomChara& record) { return record.genderGroup == 1 ? 1 : 0; }
u32 ClampColourVariant(u32 variant) { return variant < kColourVariants ? variant : 0; }

void SetCustomCharaLookPreset(SCustomChara& record, u32 preset) {
  const u32 row = PresetRow(record, preset);
  for (u32 i = 0; i < std::size(kLookFields); ++i)
    if (!IsEquipmentField(kLookFields[i])) WriteField(record, kLookFields[i], s_customCharaTables.look[row][i]);
  for (u32 i = 0; i < std::size(record.face); ++i) record.face[i] = static_cast<i8>(s_customCharaTables.face[row][i]);
  for (u32 i = 0; i < std::size(kExtraFields); ++i) WriteField(record, kExtraFields[i], s_customCharaTables.extra[row][i]);
  // Has to come after part7 is written; it also reads part8, which this function leaves alone.
  AdjustPairedPart(record);
}

// Does not run AdjustPairedPart, so the kind 7 part follows the new part8 only once that or the
// look preset is called afterwards.
void SetCustomCharaEquipPreset(SCustomChara& record, u32 preset) {
  const u32 row = PresetRow(record, preset);
  for (u32 i = 0; i < std::size(kLookFields); ++i)
    if (IsEquipmentField(kLookFields[i])) WriteField(record, kLookFields[i], s_customCharaTables.look[row][i]);
  for (u32 i = 0; i < std::size(kEquipVariantFields); ++i)
    WriteField(record, kEquipVariantFields[i], s_customCharaTables.equipVariants[row][i]);
}

void AdjustPairedPart(SCustomChara& record) {
  const S_PARAM_ENTRY* a = g_ParamEntryTable.Find(8, record.part8);
  if (!a) a = g_ParamEntryTable.GetEntry(0);
  // Stays 0 when no kind 7 entry has the record's value; position 0 is not paired, so the record
  // then takes the value of entry 0.
  u32 p = 0;
  for (u32 n = 0; n < kParamEntryCount; ++n) {
    const S_PARAM_ENTRY* entry = g_ParamEntryTable.GetEntry(n);
    if (!entry) break;
    if (entry->kind == 7 && entry->value == record.part7) {
      p = n;
      break;
    }
  }
  if (IsPairedPosition(p)) {
    const S_PARAM_ENTRY* at = g_ParamEntryTable.GetEntry(p);
    // An odd value marks the second of a pair, so step back to the first, then forward again if
    // the kind 8 part asks for it. From position 401 with an odd value, p becomes 400; pairing 1
    // leads back to 401, while 0 or 2 stays at 400.
    if (at && (at->value & 1)) --p;
    if (a && a->pairing != 0 && a->pairing != 2) ++p;
  }
  // A table too short for the position leaves the part as it is.
  if (const S_PARAM_ENTRY* entry = g_ParamEntryTable.GetEntry(p)) record.part7 = entry->value;
}

void ApplyEquipmentAppearance(SCustomChara& record) {
  u16 slots[16];
  // Overrides are collected here first and written later, so each kind is looked up in the
  // unchanged record and no override affects another's lookup.
  std::fill(std::begin(slots), std::end(slots), S_PARAM_ENTRY::kNoOverride);
  u8 sharedVariant = 0;
  bool replaced = false;
  for (u32 kind = 0; kind < 16; ++kind) {
    u32 variant = 0;
    const bool colour = HasColourVariant(kind);
    const u32 value = PartOf(record, kind, colour ? &variant : nullptr);
    const S_PARAM_ENTRY* entry = g_ParamEntryTable.Find(kind, value);
    if (!entry) continue;
    for (u32 i = 0; i < 16; ++i) {
      if (entry->overrides[i] == S_PARAM_ENTRY::kNoOverride) continue;
      // Kinds run in ascending order and the last one wins: if kinds 3 and 9 both override slot
      // 13, the value of kind 9 stays.
      slots[i] = entry->overrides[i];
      replaced = true;
      // One variant serves every overridden slot that has a variant byte. If kind 8 with variant 2
      // and kind 9 with variant 1 both override something, all those slots get 1; with no colour
      // kind involved they get 0.
      if (colour) sharedVariant = static_cast<u8>(variant);
    }
  }
  // Without an override the record stays untouched, and the variant reset at the end is skipped
  // too.
  if (!replaced) return;
  for (u32 i = 0; i < 16; ++i) {
    if (slots[i] == S_PARAM_ENTRY::kNoOverride) continue;
    WriteField(record, kSlotFields[i].offset, slots[i]);
    if (kSlotFields[i].variant >= 0) Bytes(record)[kSlotFields[i].variant] = sharedVariant;
  }
  for (u8 kind : kColourKinds) {
    const i8 offset = VariantOffsetOfKind(kind);
    if (offset < 0) continue;
    // Looked up again in the rewritten record, so the flag tested belongs to the part now in
    // place.
    const S_PARAM_ENTRY* entry = g_ParamEntryTable.Find(kind, PartOf(record, kind, nullptr));
    if (entry && (entry->flags & 0x40)) Bytes(record)[offset] = 0;
  }
}

void GetToneColour(u32 row, u32 colour, f32 out[4]) {
  // An index out of range falls back to the first entry, not the nearest: row 12 reads row 0. out
  // must have room for four floats.
  const f32* c = kToneTable[row < kToneRows ? row : 0][colour < 3 ? colour : 0];
  std::memcpy(out, c, 4 * sizeof(f32));
}

void GetPaletteColour(u32 row, u32 colour, f32 out[4]) {
  // Reads the tables in use, so the result can change after SetCustomCharaTables.
  const f32* c = s_customCharaTables.palette[row < kPaletteRows ? row : 0][colour < 3 ? colour : 0];
  std::memcpy(out, c, 4 * sizeof(f32));
}

namespace {

class CLookParts final : public ILookParts {
 public:
  bool IsPartTextureAvailable(u32 kind, u32 value, i32 second) override {
    const S_PARAM_ENTRY* entry = g_ParamEntryTable.Find(kind, value);
    // A part without an entry counts as unavailable, and a negative second is passed as 0. The
    // leading :: is needed to reach the free function, since the plain name finds this method.
    return entry && ::IsPartTextureAvailable(entry->partTexture, second < 0 ? 0u : static_cast<u32>(second));
  }
  void ApplyLookPresetParts(u8* record, u32 preset) override {
    assert(record);
    SCustomChara chara;
    // Works on a local copy, so the caller's bytes need no alignment or type of their own, but
    // there must be 116 of them. The gender group comes from the record itself.
    std::memcpy(&chara, record, sizeof chara);
    SetCustomCharaLookPreset(chara, preset);
    std::memcpy(record, &chara, sizeof chara);
  }
};
CLookParts g_lookParts;

}  // namespace

// Points at a static object, which the caller must not delete.
ILookParts* GetLookParts() { return &g_lookParts; }
