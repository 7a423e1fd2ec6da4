#pragma once
// The rules over the playable charas: ids and links, appearance and
// portraits, weapon ids and their new state, equip items, recruitment and
// whether a chara may be chosen. The camp upgrades are in chara_upgrades.h,
// the selection sets in chara_selection.h.
#include "platform/types.h"

class CCharaGrowth;

// ---- Ids and links ----------------------------------------------------------------

// The one chara whose rank D goes to 10 (and whose growth runs to 11).
inline constexpr u32 kCharaLinkedCap = 65;

// False when either is above 69; else whether their links (or themselves) match.
bool IsSameChara(u32 a, u32 b);
// The chara's link group: its link when below 70, else the chara itself.
u32 GetCharaGroup(u32 chara);
// Order word of a link group's variants (the chara record's title word); 0 without a record.
u32 GetCharaOrder(u32 chara);
// Chara record flag bits (byte 42); 0 without a record.
u32 GetCharaFlags(u32 chara);

// The first chara 0-68 whose weapon owner is `owner`; 70 when none.
u32 FindCharaByWeaponOwner(u32 owner);
// Points a recruitment costs (byte 35); 0 without a record.
u32 GetRecruitCost(u32 chara);
// The chara parameter file's value word n; 0 for n = 0.
u32 GetCharaParamWord(u32 n);
bool IsSpecialCharaId(u32 n);
// Whether person-index record n names a playable chara's person (below 69).
bool IsPlayablePersonIndex(u32 n);
// The first person-index record naming the person; -1 when none.
i32 FindPersonIndexByPerson(u32 person);

// Fields +0 (asset) and +2 (portrait) of the appearance record of the
// chara's person (its linked chara's with `follow`); 65535 without one.
u32 GetAppearanceAsset(u32 chara, bool follow);
u32 GetPersonAppearanceField(u32 chara, bool follow);
inline u32 GetPortraitImageId(u32 chara, bool follow) { return GetPersonAppearanceField(chara, follow) + 16196; }
// Field +2 (portrait) of the person's own appearance record; 65535 without one.
u32 GetPersonPortraitField(u32 person);
// The data file of a person's model by its appearance asset and a variant
// (0-5); 7,764 for assets outside the known ranges.
u32 GetPersonAssetFileId(u32 person, u32 variant);
// The sound-effect set of sound set k.
u32 MapSoundSetId(u32 k);
// The first weapon-set record whose key is `key`; 268 when none.
u32 FindParamRecord(u32 key);
// Copies the record's growth into every other recruitable chara of its link group.
void SyncLinkedCharaGrowth(const CCharaGrowth& growth);
// Re-orders the first n chara ids by their sort key (byte 39), keeping the
// order of equal keys; nothing for n above 69. Ids without a record go last.
void SortCharasByKey(u32* list, u32 n);

// ---- Weapons ----------------------------------------------------------------------

// Slots 0-1: 2 x owner + slot; 2 or more: 3 x owner + 160 + slot.
u32 GetWeaponSlotIndex(u32 owner, u32 slot);
constexpr u32 kFirstAddOnWeapon = 162;
constexpr u32 kFirstAddOnEquipItem = 30;
inline u32 AddOnIndexToWeaponId(u32 n) { return n + kFirstAddOnWeapon; }
// w - 162, or -1 below 162.
inline i32 WeaponIdToAddOnIndex(u32 weapon) {
  return weapon >= kFirstAddOnWeapon ? static_cast<i32>(weapon - kFirstAddOnWeapon) : -1;
}
inline u32 AddOnIndexToEquipItemId(u32 n) { return n + kFirstAddOnEquipItem; }
inline i32 EquipItemIdToAddOnIndex(u32 item) {
  return item >= kFirstAddOnEquipItem ? static_cast<i32>(item - kFirstAddOnEquipItem) : -1;
}
// Add-on weapons: 2 + (w - 162) mod 3; others w mod 2.
u32 GetWeaponElement(u32 weapon);
// The owner's weapon in the slot is neither owned nor absent and is marked new
// (weapon 112 also while progress bit 28 is set).
bool IsWeaponNew(u32 owner, u32 slot);
// Slots 0-4 of the chara's weapon owner.
bool HasNewWeapon(u32 chara);
// A party member has a new weapon.
bool HasAnyNewWeapon();

// ---- Equip items ------------------------------------------------------------------

// Restarts equip item e at level 0 and raises it `level` times (to at most 20).
void SetEquipItemLevel(u32 item, u32 level);
bool HasAnyEquipItem();

// ---- Recruitment ------------------------------------------------------------------

// Joined or met, or its recruit chapter is reached.
bool IsCharaOffered(u32 chara);
// Offered, not yet recruited, and the points pay for it.
bool CanRecruit(u32 chara);
// What a chara list's cost column shows: not joined (growth flag 4), joined
// or met (flag 16) or its recruit chapter reached, and the points reach its
// cost. The recruit rule itself: CanRecruit.
inline bool IsCharaAffordable(u32 chara) { return CanRecruit(chara); }
void RecruitChara(u32 chara);
// When the points reach n: spends them, counts conch uses and adds to the second counter.
void SpendPoints(u32 n);
// Most points one exchange may turn into experience: the points, the room
// left in the experience stock in whole points, and 99, whichever is least;
// 0 when the data give no experience per point.
u32 GetExchangeMax();
// Exchanges `count` points for experience when 1 <= count <= GetExchangeMax().
[[nodiscard]] bool ExchangePoints(u32 count);

// ---- Growth gates -----------------------------------------------------------------

// 1 below the first three-step threshold, 2 below the second, else 3.
u32 GetThreeStepAllowance(u32 level);
// How many of the five five-step thresholds the level reaches (0-5).
u32 GetFiveStepAllowance(u32 level);
// The position (1-10) of the last rank-D threshold the level reaches (0 when
// none), at most 7 (10 for chara 65).
u32 GetRankDCap(u32 chara, u32 level);
// The attribute's value at a level from its value curve (top level 20 for
// curve kinds 1 and 2, else 99).
f32 GetAttributeValue(u32 kind, u32 level);
// The same at the level (x / 4) x the curve's scale (99, 20, or 1 for other curve kinds).
f32 GetAttributeValueScaled(u32 kind, u32 x);

// Whether the chara may be chosen now: chapter gates (lifted by game flag
// 14,151), the current sequence's chara, the battle's officers and the
// progress bits that hold charas back.
bool IsCharaSelectable(u32 chara);

// ---- Café visits ------------------------------------------------------------------

// Whether roster slot `slot` can be offered on the café screen: its chapter
// window (bytes 37 and 38) holds the current chapter and the progress bits
// that hold charas back are clear (game flag 14,151 lifts both), and its
// link group is neither the current scene's chara nor a chara of the pair.
bool IsCharaVisitable(u32 slot);
// The chara offered for the slot: 70 when it is not visitable; the slot
// itself while game flag 14,151 is set; else the visitable chara of its link
// group with the highest order word (the first on a tie).
u32 GetVisitableRepresentative(u32 slot);
