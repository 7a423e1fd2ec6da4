/*
 * Resolves a person id to an image description or a name, replacing ids that stand for a player
 * slot or for the player-made character. Ordinary persons go through their appearance record to an
 * image number. The player-made character is read from the slot's unit record in g_BattleGlobals,
 * and its portrait may come from a holder of the battle main object once that is filled. Missing
 * records and image numbers out of range fall back to a default image, so callers get an answer
 * without checking first.
 */
#include "game/battle/rules/person_portraits.h"

#include <cstring>

#include "game/battle/state/battle_state.h"
#include "game/data/names.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"

namespace {

constexpr u32 kPlayerSlots = 4;
// Behind the growth copy of a unit record lies its look record.
constexpr u32 kPortraitLookOffset = sizeof(SForceUnitRecord::growth);
constexpr u32 kPortraitKindByte = 537;
constexpr u32 kSexByte = kPortraitLookOffset + CCharaLookRecord::kBodyType;  // 580
constexpr u32 kCustomFlagByte = 462;
constexpr u8 kCustomFlagBit = 1u << 6;
constexpr u32 kMaxSubstitutions = 8;  // slots naming slots cannot go round for ever

// Does not check the slot; callers clamp it or reject it before they come here.
const u8* PortraitUnitBytes(u32 slot) { return reinterpret_cast<const u8*>(&g_BattleGlobals.forceUnitRecords[slot]); }

const S_APPEARANCE_RECORD* AppearanceOf(u32 person) {
  const S_PERSON_RECORD* record = g_PersonTable.GetRecord(person);
  return record ? g_PersonTable.GetAppearance(record->appearance) : nullptr;
}

// The portrait group holds the loaded portraits in game modes 1-3; game mode
// 0 loads each from the image bank on demand.
SPersonImage PortraitOf(u32 person) {
  const S_APPEARANCE_RECORD* appearance = AppearanceOf(person);
  // A missing appearance or a portrait number of 130 or more selects image 16196; the last valid
  // number, 129, gives 16325.
  const u32 index = appearance && appearance->portrait < kPortraitImages ? appearance->portrait : 0;
  const EPersonImageSource source =
      g_BattleGlobals.gameMode == 0 ? EPersonImageSource::kImageBank : EPersonImageSource::kPortraitGroup;
  return {source, 16196 + index, 0, 0};
}

SPersonImage IconOf(u32 person) {
  const S_APPEARANCE_RECORD* appearance = AppearanceOf(person);
  u32 image = 8982 + (appearance ? appearance->asset : 0);
  // Asset 479 gives 9461, the last icon; 480 would reach the limit and falls back to 8982.
  if (image >= kIconImageLimit) image = 8982;
  return {EPersonImageSource::kImageBank, image, 0, 0};
}

bool IsSlotPerson(u32 person) { return person >= kFirstCustomPerson && person < kFirstCustomPerson + kPlayerSlots; }

void CopyText(const char* text, char* out, u32 outSize) {
  if (!out || outSize == 0) return;
  // One byte is reserved for the terminator: with outSize 5 at most 4 bytes are copied.
  const size_t n = strnlen(text, outSize - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// The player-made character's name: its look record's, or the roster's.
void WriteCustomName(const CCharaLookRecord* look, char* out, u32 outSize) {
  if (!look) return GetPersonName(kBattleCustomChara, out, outSize, false, 0);
  // The extra zero byte ends the string even when the name fills its whole field in the record.
  char name[CCharaLookRecord::kNameSize + 1] = {};
  std::memcpy(name, look->bytes + CCharaLookRecord::kNameOffset, CCharaLookRecord::kNameSize);
  CopyText(name, out, outSize);
}

}  // namespace

// 69 itself turns into the generic person here, so a caller that wants the custom portrait must
// test for it first.
u32 PlayableToPersonId(u32 id) { return id < kBattleCustomChara ? id : kGenericPerson; }

u32 GetCustomModelId(u32 bodyType, bool variant) {
  // The variant flag matters only for 59 and 60. The mapping is applied once: 59 with the variant
  // gives 62, which must not be passed in again, since 62 maps to 65.
  switch (bodyType) {
    case 59: return variant ? 62 : 59;
    case 60: return variant ? 63 : 60;
    case 61: return 64;
    case 62: return 65;
    case 63: return 66;
    default: return bodyType;
  }
}

bool IsCustomCharacter(const CCharaGrowth& growth) { return growth.m_charaId == kBattleCustomChara; }

bool HasCustomFlag(const CCharaGrowth& growth) {
  return (reinterpret_cast<const u8*>(&growth)[kCustomFlagByte] & kCustomFlagBit) != 0;
}

u32 GetCustomStockImage(u32 slot) {
  if (slot >= kPlayerSlots) slot = 0;
  const u32 kind = PortraitUnitBytes(slot)[kPortraitKindByte];
  const u32 sex = PortraitUnitBytes(slot)[kSexByte] == 1 ? 1 : 0;
  // Both ranges end in the same two images: kind 1 and sex 0 give 9051, kind 2 and sex 1 give
  // 9052.
  return kind == 1 || kind == 2 ? kCustomPortraitImage + kind : kCustomSexImage + sex;
}

SPersonImage GetCustomPortrait(u32 slot) {
  if (slot >= kPlayerSlots) slot = 0;
  const u32 kind = PortraitUnitBytes(slot)[kPortraitKindByte];
  const CBattleMain* main = g_pBattleMain;
  // Holders are used for slots 0 and 1 only; slots 2 and 3 get the stock image.
  const bool holderSlot = slot < 2;
  // Kind 0 asks the loader's holder and kinds from 3 up the custom one. Kinds 1 and 2, or a holder
  // not yet filled, drop through to the stock image.
  if (kind == 0 && main && holderSlot && main->m_loaderPortraits[slot].IsFilled())
    return {EPersonImageSource::kLoaderHolder, 0, slot, 3};
  if (kind >= 3 && main && holderSlot && main->m_customPortraits[slot].IsFilled())
    return {EPersonImageSource::kCustomHolder, 0, slot, 2};
  return {EPersonImageSource::kImageBank, GetCustomStockImage(slot), slot, 1};
}

u32 GetCustomPortraitValue(u32 slot) {
  // An out-of-range slot gives 0 here and is not read as slot 0.
  if (slot >= kPlayerSlots || g_BattleGlobals.playerCharacterIds[slot] != kBattleCustomChara) return 0;
  return PortraitUnitBytes(slot)[kPortraitKindByte];
}

SPersonImage GetCharacterPortrait(u32 person, u32* kind, u32 slot) {
  if (person == kBattleCustomChara) {
    if (kind) *kind = 1;
    return GetCustomPortrait(slot);
  }
  if (kind) *kind = 0;
  return PortraitOf(PlayableToPersonId(person));
}

SPersonImage GetPersonPortrait(u32 person) { return PortraitOf(person); }

SPersonImage GetPersonIcon(u32 person, u32 slot) {
  // With character 12 in slot 1, person 1930 becomes 12 in the first round and yields its icon in
  // the second. If the slot holds 69, the second round returns the custom portrait of slot 1,
  // since `slot` was replaced along the way.
  for (u32 round = 0; round < kMaxSubstitutions; ++round) {
    if (person == kBattleCustomChara) return GetCustomPortrait(slot);
    // A slot without a character (70) reads as the generic person; person
    // ids past the characters are kept, so the slot persons reach step 3.
    if (person == kBattleCharaNone) person = kGenericPerson;
    if (person == kCustomPersonShown) person = kFirstCustomPerson;
    if (!IsSlotPerson(person)) return IconOf(person);
    slot = person - kFirstCustomPerson;
    person = g_BattleGlobals.playerCharacterIds[slot];
  }
  return IconOf(kGenericPerson);
}

// Follows a slot just once: anything but a character id below 69 or the player-made one becomes
// the generic person. Person 69 passed in directly gets its table icon, not the custom portrait.
SPersonImage GetPersonIconImage(u32 person) {
  if (person == kCustomPersonShown) person = kFirstCustomPerson;
  if (!IsSlotPerson(person)) return IconOf(person);
  const u32 slot = person - kFirstCustomPerson;
  const u32 chara = g_BattleGlobals.playerCharacterIds[slot];
  if (chara == kBattleCustomChara) return GetPersonIcon(chara, slot);
  return IconOf(PlayableToPersonId(chara));
}

void GetCharacterFamilyName(const CCharaGrowth& growth, const CCharaLookRecord* look, char* out, u32 outSize,
                            bool variant) {
  // A player-made character has one undivided name, so the family, given and display name calls
  // all return the same text for it.
  if (IsCustomCharacter(growth)) return WriteCustomName(look, out, outSize);
  GetPersonFamilyName(growth.m_charaId, out, outSize, variant, 0);
}

void GetCharacterGivenName(const CCharaGrowth& growth, const CCharaLookRecord* look, char* out, u32 outSize) {
  if (IsCustomCharacter(growth)) return WriteCustomName(look, out, outSize);
  GetPersonGivenName(growth.m_charaId, out, outSize, 0);
}

void GetCharacterDisplayName(const CCharaGrowth& growth, const CCharaLookRecord* look, char* out, u32 outSize,
                             bool variant) {
  if (IsCustomCharacter(growth)) return WriteCustomName(look, out, outSize);
  GetPersonName(growth.m_charaId, out, outSize, variant, 0);
}
