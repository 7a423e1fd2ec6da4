/*
 * Answers the equipment screen's questions from the global roster, progress bits, game flags and
 * loaded parameter tables. The small checks on charas, weapons and attributes feed
 * EquipMenuEntryState, which decides whether an entry is hidden, greyed or available.
 * EquipMenuEntryHasNews builds on that state, and the two screen-wide functions at the end combine
 * the entries. Nothing is cached, so each answer follows the current state. The functions only
 * read, except that UnlockAttributeRows sets game flags, and the news queries call it.
 */
#include "game/data/equip_rules.h"

#include <algorithm>

#include "game/data/campaign_services.h"
#include "game/data/chara_rules.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"

namespace er = equip_rules;

namespace {

constexpr u32 kCharaHidden = 0x02;  // chara record flag byte 42

bool HasSpecialWeaponBit() { return g_ProgressData.IsBitSet(er::kProgressBitSpecialWeapon); }

// The pointer is dereferenced unchecked, so callers keep owner below kWeaponOwnerCount and slot
// below kWeaponSlotCount.
const CEquipItem& OwnedWeapon(u32 owner, u32 slot) { return *g_RosterData.GetEquipItem(owner, slot, false); }

}  // namespace

u32 GetRepresentativeChara(u32 slot) {
  if (slot >= kRosterCharaCount || !IsCharaJoined(slot)) return er::kNoChara;
  // Only the slot's own chara is tested for the hidden flag; the loop below compares group members
  // by joined state and rank alone.
  if ((GetCharaFlags(slot) & kCharaHidden) != 0) return er::kNoChara;
  const u32 group = GetCharaGroup(slot);
  u32 best = er::kNoChara, bestRank = 0;
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    if (!IsCharaJoined(c) || GetCharaGroup(c) != group) continue;
    const u32 rank = GetCharaOrder(c);
    // The kNoChara test lets a first candidate of rank 0 in, and the strict comparison keeps the
    // lowest id on ties. The slot's own chara has joined and is in the group, so a candidate is
    // always found.
    if (best == er::kNoChara || rank > bestRank) {
      best = c;
      bestRank = rank;
    }
  }
  return best;
}

bool IsCharaJoined(u32 chara) {
  return chara < kRosterCharaCount && (g_RosterData.m_growth[chara].m_flags464 & kGrowthParty) != 0;
}

bool IsWeaponReadyToMake(u32 owner, u32 k) {
  if (owner >= kWeaponOwnerCount || k >= er::kMakeSlots) return false;
  const u32 weapon = GetWeaponSlotIndex(owner, k);
  // The weapon number is checked before it is added to the flag bases, where a number too large
  // would reach another group's flags.
  if (weapon >= kWeaponIdCount || !g_CharaParamTable.IsWeaponPresent(weapon)) return false;
  // The made flag is tested first, so it overrides both the ready flag and the special weapon's
  // progress bit.
  if (IsGameFlagSet(er::kFlagWeaponMade + weapon)) return false;
  return IsGameFlagSet(er::kFlagWeaponReady + weapon) || (weapon == er::kSpecialWeapon && HasSpecialWeaponBit());
}

// Does not ask whether the chara has joined; HasWeaponToMake adds that condition.
bool CharaHasWeaponToMake(u32 chara) {
  if (chara > kCustomChara) return false;
  const u32 owner = GetWeaponOwnerOf(chara);
  for (u32 k = 0; k < er::kMakeSlots; ++k) {
    if (IsWeaponReadyToMake(owner, k)) return true;
  }
  return false;
}

bool HasWeaponToMake() {
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    if (IsCharaJoined(c) && CharaHasWeaponToMake(c)) return true;
  }
  return false;
}

bool IsAddOnWeaponRecord(u32 weapon) {
  const S_WEAPON_RECORD* record = g_CharaParamTable.GetWeapon(weapon);
  return record && (record->flags & kWeaponFlagAddOn) != 0;
}

bool HasRemovableAttribute() {
  for (u32 owner = 0; owner < kWeaponOwnerCount; ++owner) {
    for (u32 slot = 0; slot < kWeaponSlotCount; ++slot) {
      const CEquipItem& weapon = OwnedWeapon(owner, slot);
      if (weapon.IsEmpty() || weapon.HasElement() || IsAddOnWeaponRecord(weapon.weaponId)) continue;
      // All kinds are scanned, whatever the weapon's rank, unlike the levels in
      // HasHighAttributeLevel.
      if (std::any_of(std::begin(weapon.kinds), std::end(weapon.kinds), [](u8 k) { return k < kAttributeNone; })) {
        return true;
      }
    }
  }
  return false;
}

bool HasHighAttributeLevel() {
  constexpr u8 kHighLevel = 45;
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    if (!IsCharaJoined(c)) continue;
    const u32 owner = GetWeaponOwnerOf(c);
    if (owner >= kWeaponOwnerCount) continue;
    for (u32 slot = 0; slot < kWeaponSlotCount; ++slot) {
      const CEquipItem& weapon = OwnedWeapon(owner, slot);
      if (weapon.IsEmpty()) continue;
      // Levels past the opened slots may hold values but are ignored: at rank 0 four slots are
      // open, so a 46 in levels[4] does not count. The minimum also keeps the loop inside the
      // slots.
      const u32 opened = std::min(weapon.GetRankValue(), kAttributeSlots);
      for (u32 i = 0; i < opened; ++i) {
        if (weapon.levels[i] > kHighLevel) return true;
      }
    }
  }
  return false;
}

u32 GetWeaponStockLimit() {
  u32 limit = 0;
  for (u32 row = 0; row < er::kStockRows; ++row) {
    const u8* chapter = g_CharaParamTable.GetFile().At<u8>(er::kStockTableOffset + er::kStockRowSize * row + 3);
    // Each row is judged by itself, with no stop at the first closed one. Rows opening at chapters
    // 0, 2, 4 and 6 give 3 in chapter 5.
    if (chapter && *chapter <= g_ProgressData.m_chapter) ++limit;
  }
  return limit;
}

u32 GetWeaponStockPrice(u32 plain) {
  if (plain >= er::kStockRows) return er::kNoPrice;
  // The number of copies held is the row index, so an owner with none pays row 0's price.
  const u16* price = g_CharaParamTable.GetFile().At<u16>(er::kStockTableOffset + er::kStockRowSize * plain);
  return price ? *price : er::kNoPrice;
}

u32 CountOwnedWeapons(u32 owner) {
  // An unknown owner counts as full, so a check for a free slot fails; CountPlainWeapons returns 0
  // for the same owner.
  if (owner >= kWeaponOwnerCount) return kWeaponSlotCount;
  u32 n = 0;
  for (u32 slot = 0; slot < kWeaponSlotCount; ++slot) n += OwnedWeapon(owner, slot).IsEmpty() ? 0 : 1;
  return n;
}

u32 CountPlainWeapons(u32 owner) {
  if (owner >= kWeaponOwnerCount) return 0;
  u32 n = 0;
  for (u32 slot = 0; slot < kWeaponSlotCount; ++slot) {
    const CEquipItem& weapon = OwnedWeapon(owner, slot);
    if (!weapon.IsEmpty() && !weapon.HasElement()) ++n;
  }
  return n;
}

u32 GetWeaponPrice(u32 weapon) {
  const S_WEAPON_RECORD* record = g_CharaParamTable.GetWeapon(weapon);
  return record ? record->word : er::kNoPrice;
}

void UnlockAttributeRows() {
  for (u32 j = 0; j < er::kUnlockRows; ++j) {
    const u8* chapter =
        g_ItemTable.GetFile().At<u8>(er::kAttributeRecordOffset + er::kAttributeRecordSize * j + er::kAttributeUnlockByte);
    if (chapter && *chapter <= g_ProgressData.m_chapter) SetGameFlag(er::kFlagAttributeUnlocked + j);
  }
}

u32 EquipMenuEntryState(u32 entry) {
  // Hiding comes before the other conditions. The bound on entry matters because only four hide
  // bits exist, and entry 4 would read the bit after them.
  if (entry < 4 && g_ProgressData.IsBitSet(er::kProgressBitMenuHide + entry)) return 0;
  switch (entry) {
    case 0:
      return g_ProgressData.IsBitSet(er::kProgressBitNoEnhance) ? 1 : 2;
    case 1:
      return HasRemovableAttribute() ? 2 : 1;
    case 2:
      return HasWeaponToMake() ? 2 : 1;
    default:
      return 2;
  }
}

bool EquipMenuEntryHasNews(u32 entry) {
  // Runs for every entry asked about, so even a query that returns false can set unlock flags. It
  // has to precede the loop below, which would otherwise miss kinds the current chapter has just
  // opened.
  UnlockAttributeRows();
  if (entry == 0 && EquipMenuEntryState(0) == 2) {
    for (u32 j = 0; j < er::kUnlockRows; ++j) {
      if (IsGameFlagSet(er::kFlagAttributeNew + j) && IsGameFlagSet(er::kFlagAttributeUnlocked + j)) return true;
    }
    return false;
  }
  if (entry == 2 && EquipMenuEntryState(2) == 2) {
    for (u32 w = 0; w < kWeaponIdCount; ++w) {
      if (IsGameFlagSet(er::kFlagWeaponNew + w) && IsGameFlagSet(er::kFlagWeaponReady + w) &&
          !IsGameFlagSet(er::kFlagWeaponMade + w)) {
        return true;
      }
    }
    // The special weapon's bit is news by itself, without a ready or new flag, as long as the
    // entry is available.
    return HasSpecialWeaponBit();
  }
  return false;
}

bool IsEquipScreenAvailable() {
  // Entry 4 is left out because its state is always 2, which would make the screen available at
  // all times.
  for (u32 entry = 0; entry < 4; ++entry) {
    if (EquipMenuEntryState(entry) == 2) return true;
  }
  return false;
}

bool EquipScreenHasNews() {
  for (u32 entry = 0; entry < 5; ++entry) {
    if (EquipMenuEntryHasNews(entry)) return true;
  }
  return false;
}
