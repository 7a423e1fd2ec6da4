/*
 * Answers questions about charas, weapons, equip items, points and levels by testing the loaded
 * parameter tables against the roster, the progress data and the game flags. The lookups turn a
 * missing record into a fixed fallback, so callers can pass ids without checking them first. Link
 * groups tie many rules together: growth copying, café visits and selection compare charas through
 * IsSameChara or GetCharaGroup. Roster state changes in SetEquipItemLevel, SyncLinkedCharaGrowth,
 * RecruitChara and SpendPoints, and the last two both end in AddConchUses.
 */
#include "game/data/chara_rules.h"

#include <algorithm>

#include "game/battle/state/officer_record.h"
#include "game/data/campaign_services.h"
#include "game/data/game_flags.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"

namespace {

constexpr u32 kFlagWeaponNew = 6595;  // + weapon id
constexpr u32 kSpecialNewWeapon = 112;  // new while progress bit 28 is set
constexpr u32 kProgressBitSpecialWeapon = 28;
// Fits in 16 bits, so the cast in AddConchUses cannot cut the value.
constexpr u32 kMaxConchUses = 10000;
// Lies above each asset range in GetPersonAssetFileId, so a person without an appearance gets the
// first file there.
constexpr u16 kNoAppearance = 65535;

// Two steps: the person record holds an index into the appearance table. Null means no appearance
// was found, and callers must test for it.
const S_APPEARANCE_RECORD* GetAppearanceOfPerson(u32 person) {
  const S_PERSON_RECORD* record = g_PersonTable.GetRecord(person);
  return record ? g_PersonTable.GetAppearance(record->appearance) : nullptr;
}

void AddConchUses(u32 n) {
  CRosterData& roster = g_RosterData;
  // n is capped before the addition because a value near the top of u32 would wrap the sum to a
  // small count. The outer cap then holds the total: 9,990 + 20 is stored as 10,000.
  roster.m_conchUses = static_cast<u16>(std::min<u32>(u32{roster.m_conchUses} + std::min(n, kMaxConchUses), kMaxConchUses));
  CheckConchAchievements();
}

}  // namespace

// ---- Ids and links ----------------------------------------------------------------

u32 GetCharaGroup(u32 chara) {
  // Follows one link and stops. If 4 linked to 9 and 9 to 12, their groups would be 9 and 12 and
  // they would not match, so the members of a group must all resolve to the same id.
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  return record && record->linkedChara < kCharaNone ? record->linkedChara : chara;
}

bool IsSameChara(u32 a, u32 b) {
  // This also makes kCharaNone unequal to itself, so an empty pair slot matches no chara.
  if (a > kCustomChara || b > kCustomChara) return false;
  return GetCharaGroup(a) == GetCharaGroup(b);
}

u32 GetCharaOrder(u32 chara) {
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  return record ? record->title : 0;
}

u32 GetCharaFlags(u32 chara) {
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  return record ? record->flags : 0;
}

u32 FindCharaByWeaponOwner(u32 owner) {
  for (u32 c = 0; c < kCustomChara; ++c) {
    if (g_CharaParamTable.GetWeaponOwner(c) == owner) return c;
  }
  return kCharaNone;
}

u32 GetRecruitCost(u32 chara) {
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  return record ? record->recruitCost : 0;
}

u32 GetCharaParamWord(u32 n) { return g_CharaParamTable.GetValueWord(n); }

bool IsSpecialCharaId(u32 n) {
  static constexpr u8 kSpecial[] = {6, 7, 8, 12, 18, 24, 26, 31, 37, 41, 44, 52, 54, 63, 64, 65, 66, 77};
  return std::find(std::begin(kSpecial), std::end(kSpecial), n) != std::end(kSpecial);
}

bool IsPlayablePersonIndex(u32 n) {
  const S_PERSON_INDEX_RECORD* record = g_PersonIndexTable.GetRecord(n);
  return record && record->person < kCustomChara;
}

i32 FindPersonIndexByPerson(u32 person) { return g_PersonIndexTable.FindByPerson(person); }

u32 GetAppearanceAsset(u32 chara, bool follow) {
  // The id from GetRecordId serves as a person number, so the look comes from the person table.
  const S_APPEARANCE_RECORD* appearance = GetAppearanceOfPerson(g_CharaParamTable.GetRecordId(chara, follow));
  return appearance ? appearance->asset : kNoAppearance;
}

u32 GetPersonAppearanceField(u32 chara, bool follow) {
  const S_APPEARANCE_RECORD* appearance = GetAppearanceOfPerson(g_CharaParamTable.GetRecordId(chara, follow));
  return appearance ? appearance->portrait : kNoAppearance;
}

u32 GetPersonPortraitField(u32 person) {
  const S_APPEARANCE_RECORD* appearance = GetAppearanceOfPerson(person);
  return appearance ? appearance->portrait : kNoAppearance;
}

u32 GetPersonAssetFileId(u32 person, u32 variant) {
  constexpr u32 kFirstFile = 7764;
  constexpr u32 kLastFile = 8619;
  const S_APPEARANCE_RECORD* appearance = GetAppearanceOfPerson(person);
  const u32 a = appearance ? appearance->asset : kNoAppearance;
  const u32 v = std::min(variant, 5u);
  // The four blocks lie end to end. Asset 68 with variant 4 gives 7764 + 340 + 4 = 8108 and asset
  // 69 gives 8109; asset 414 gives 8454 and asset 415 starts at 5 * 1691 = 8455. Assets 69-414 and
  // 440-479 have one file each and ignore the variant.
  u32 file = kFirstFile;
  if (a <= 68) {
    file = kFirstFile + 5 * a + v;
  } else if (a <= 414) {
    file = a + 8040;
  } else if (a <= 439) {
    file = 5 * (a + 1276) + v;
  } else if (a <= 479) {
    file = a + 8140;
  }
  return file <= kLastFile ? file : kFirstFile;
}

u32 MapSoundSetId(u32 k) {
  // The result does not identify k: 6 and 86 both give 376.
  if (k < 59) return k + 370;
  if (k <= 66) return k + 290;
  if (k <= 85) return k + 362;
  return k + 290;
}

u32 FindParamRecord(u32 key) {
  for (u32 n = 0; n < CCharaParamTable::kKeyedCount; ++n) {
    const S_CHARA_KEYED_RECORD* record = g_CharaParamTable.GetKeyedRecord(n);
    if (record && record->key == key) return n;
  }
  return CCharaParamTable::kKeyedCount;
}

void SyncLinkedCharaGrowth(const CCharaGrowth& growth) {
  const u32 chara = growth.m_charaId;
  if (chara > kCustomChara) return;
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    CCharaGrowth& linked = g_RosterData.m_growth[c];
    // The id test leaves the chara's own roster entry alone even when growth is a copy held
    // elsewhere; the address test stops an entry from being copied onto itself. Just the receiving
    // chara must be recruitable, the source is not checked for it.
    if (c == chara || &linked == &growth || !(GetCharaFlags(c) & kCharaFlagRecruitable) || !IsSameChara(c, chara)) {
      continue;
    }
    linked.CopyGrowthFrom(growth);
  }
}

void SortCharasByKey(u32* list, u32 n) {
  if (!list || n > kCustomChara) return;
  auto key = [](u32 chara) {
    const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
    // A key byte is at most 255, so 256 puts ids without a record behind all others.
    return record ? u32{record->sortKey} : 256u;
  };
  for (u32 i = 1; i < n; ++i) {
    const u32 chara = list[i];
    u32 j = i;
    // Insertion sort in place. The strict comparison stops at an equal key; with >= equal charas
    // would swap their order.
    for (; j > 0 && key(list[j - 1]) > key(chara); --j) list[j] = list[j - 1];
    list[j] = chara;
  }
}

// ---- Weapons ----------------------------------------------------------------------

u32 GetWeaponSlotIndex(u32 owner, u32 slot) { return slot < 2 ? 2 * owner + slot : 3 * owner + 160 + slot; }

u32 GetWeaponElement(u32 weapon) {
  const S_WEAPON_RECORD* record = g_CharaParamTable.GetWeapon(weapon);
  // Both tests are needed: a flagged weapon below 162 would wrap the unsigned subtraction, and an
  // unflagged one above it uses the odd/even rule. Weapon 166 with the flag gives 2 + 4 % 3 = 3.
  if (record && (record->flags & kWeaponFlagAddOn) && weapon >= kFirstAddOnWeapon) {
    return 2 + (weapon - kFirstAddOnWeapon) % 3;
  }
  return weapon % 2;
}

bool IsWeaponNew(u32 owner, u32 slot) {
  // Must come before the id is computed. Owner 0xFFFFFFFF with slot 4 would wrap to 3 * owner +
  // 164 = 161, an ordinary weapon id.
  if (owner >= kWeaponIdCount || slot >= kWeaponSlotCount) return false;  // far past every weapon id
  const u32 weapon = GetWeaponSlotIndex(owner, slot);
  // An owner that passed the first test can still map past the last id, since the slot formula
  // doubles or triples it. Ownership is tested before the new marks, so an owned weapon is not new
  // whatever its marks say.
  if (weapon >= kWeaponIdCount || !g_CharaParamTable.IsWeaponPresent(weapon) || IsGameFlagSet(eFLAG_WEAPON + weapon)) {
    return false;
  }
  if (IsGameFlagSet(kFlagWeaponNew + weapon)) return true;
  // Weapon 112 is owner 56, slot 0.
  return weapon == kSpecialNewWeapon && g_ProgressData.IsBitSet(kProgressBitSpecialWeapon);
}

bool HasNewWeapon(u32 chara) {
  const u32 owner = GetWeaponOwnerOf(chara);
  for (u32 slot = 0; slot < 5; ++slot) {
    if (IsWeaponNew(owner, slot)) return true;
  }
  return false;
}

bool HasAnyNewWeapon() {
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    if ((g_RosterData.m_growth[c].m_flags464 & kGrowthParty) && HasNewWeapon(c)) return true;
  }
  return false;
}

// ---- Equip items ------------------------------------------------------------------

void SetEquipItemLevel(u32 item, u32 level) {
  if (item >= kEquipItemCount) return;
  S_EQUIP_ITEM_STATE& state = g_RosterData.m_equipItems[item];
  state.index = static_cast<u8>(item);
  // The level is rebuilt by replaying level-ups from zero, so the old state must go first: an item
  // at level 9 set to 5 ends at 5, not 14. With level 0 the loop does not run and the item no
  // longer counts as obtained.
  state.level = state.pending = state.byte0 = state.flags = 0;
  // Past level 20 a level-up changes nothing: the loop stops there.
  for (u32 n = 0; n < std::min(level, kMaxEquipItemLevel); ++n) {
    PrepareLevelUp(item);
    ApplyLevelUp(item);
    // Cleared after each step so that a replay does not leave the mark of a fresh level-up.
    state.flags &= static_cast<u8>(~kEquipItemLevelChanged);
  }
}

bool HasAnyEquipItem() {
  for (const S_EQUIP_ITEM_STATE& state : g_RosterData.m_equipItems) {
    if (state.flags & kEquipItemObtained) return true;
  }
  return false;
}

// ---- Recruitment ------------------------------------------------------------------

bool IsCharaOffered(u32 chara) {
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  // The custom chara has no growth entry, so the range must be tested before m_growth is indexed.
  if (!record || chara >= kRosterCharaCount) return false;
  if (g_RosterData.m_growth[chara].m_flags462 & (eGROWTH_JOINED | eGROWTH_MET)) return true;
  return record->recruitChapter <= g_ProgressData.m_chapter;
}

bool CanRecruit(u32 chara) {
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  if (!record || chara >= kRosterCharaCount) return false;
  const u8 flags = g_RosterData.m_growth[chara].m_flags462;
  if (!(flags & (eGROWTH_JOINED | eGROWTH_MET)) && g_ProgressData.m_chapter < record->recruitChapter) return false;
  // Having joined lifts the chapter test above, so it needs this refusal of its own.
  if (flags & eGROWTH_JOINED) return false;
  return g_RosterData.m_points >= record->recruitCost;
}

void RecruitChara(u32 chara) {
  // A refused call changes nothing and reports nothing. Passing the test also guarantees that the
  // record below is not null.
  if (!CanRecruit(chara)) return;
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  CCharaGrowth& growth = g_RosterData.m_growth[chara];
  if (record->flags & kCharaFlagRecruitable) growth.SetJoinedFlags();
  if (!(record->flags & kCharaFlagNoTraining)) growth.m_flags464 |= kGrowthParty;
  // Paid here and not through SpendPoints, so recruiting counts conch uses but adds no experience.
  g_RosterData.m_points -= std::min<u32>(g_RosterData.m_points, record->recruitCost);
  AddConchUses(record->recruitCost);
}

void SpendPoints(u32 n) {
  CRosterData& roster = g_RosterData;
  // All or nothing: a short balance is not spent in part, and the caller is not told.
  if (roster.m_points < n) return;
  roster.m_points -= n;
  // The product is formed in 64 bits and capped, as 2,000 points at 4,000,000 each would overflow
  // 32 bits.
  roster.AddTotal(static_cast<u32>(std::min<u64>(u64{n} * GetCharaParamWord(1), 0xFFFFFFFFu)));
  AddConchUses(n);
}

u32 GetExchangeMax() {
  const u32 perPoint = GetCharaParamWord(1);
  if (perPoint == 0) return 0;
  // Capped so that the subtraction below cannot wrap when the stock is above the limit.
  const u32 stock = std::min(g_RosterData.GetExpStock(), kMaxTotal);
  // The division rounds down, so a point is offered when its whole experience fits: room for 4,500
  // at 1,000 a point allows 4.
  return std::min({(kMaxTotal - stock) / perPoint, g_RosterData.m_points, 99u});
}

bool ExchangePoints(u32 count) {
  // The maximum never exceeds the points held, so SpendPoints cannot refuse silently and true
  // means the points were spent.
  if (count == 0 || count > GetExchangeMax()) return false;
  SpendPoints(count);
  return true;
}

// ---- Café visits ------------------------------------------------------------------

bool IsCharaVisitable(u32 slot) {
  const S_CHARA_RECORD* record = slot < kRosterCharaCount ? g_CharaParamTable.GetRecord(slot) : nullptr;
  // This and the two group checks below stand before the post-game test, so the post-game flag
  // does not lift them.
  if (!record || record->firstChapter == 255) return false;
  if (IsSameChara(slot, GetSceneQueueChara())) return false;
  for (u32 k = 0; k < 2; ++k)
    if (IsSameChara(slot, g_SelectionState.pair[k])) return false;
  if (IsGameFlagSet(eFLAG_POST_GAME)) return true;
  const u32 chapter = g_ProgressData.m_chapter;
  // The last chapter is excluded: a window of 2 to 10 covers chapters 2 to 9.
  if (record->firstChapter > chapter || record->lastChapter <= chapter) return false;
  // Progress bits are tested against the slot itself, not its link group, so a linked variant is
  // not held back with it.
  if ((slot == 0 || slot == 61 || slot == 65) && g_ProgressData.IsBitSet(100)) return false;
  if ((slot == 57 || slot == 63) && g_ProgressData.IsBitSet(101)) return false;
  return !(slot == 58 && g_ProgressData.IsBitSet(102));
}

u32 GetVisitableRepresentative(u32 slot) {
  if (!IsCharaVisitable(slot)) return kCharaNone;
  if (IsGameFlagSet(eFLAG_POST_GAME)) return slot;
  const u32 group = GetCharaGroup(slot);
  u32 best = kCharaNone, bestOrder = 0;
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    // The slot passes both tests itself, so the loop finds at least one chara.
    if (GetCharaGroup(c) != group || !IsCharaVisitable(c)) continue;
    const u32 order = GetCharaOrder(c);
    // The test for kCharaNone lets a chara with order 0 be taken first; the strict comparison
    // keeps the lower id on a tie.
    if (best == kCharaNone || order > bestOrder) {
      best = c;
      bestOrder = order;
    }
  }
  return best;
}

// ---- Growth gates -----------------------------------------------------------------

u32 GetThreeStepAllowance(u32 level) {
  if (level < g_CharaParamTable.GetThreshold(eTHRESHOLD_THREE_STEP, 0)) return 1;
  if (level < g_CharaParamTable.GetThreshold(eTHRESHOLD_THREE_STEP, 1)) return 2;
  return 3;
}

u32 GetFiveStepAllowance(u32 level) {
  // Searches from the top, so the highest threshold reached gives the answer. It equals the count
  // when the thresholds rise with k.
  for (u32 k = 5; k > 0; --k) {
    if (level >= g_CharaParamTable.GetThreshold(eTHRESHOLD_FIVE_STEP, k - 1)) return k;
  }
  return 0;
}

u32 GetRankDCap(u32 chara, u32 level) {
  u32 cap = 0;
  for (u32 k = 0; k < 10; ++k) {
    // No early exit: a later threshold that is reached counts even if an earlier one is not.
    if (g_CharaParamTable.GetThreshold(eTHRESHOLD_RANK_D, k) <= level) cap = k + 1;
  }
  return std::min(cap, chara == kCharaLinkedCap ? 10u : 7u);
}

f32 GetAttributeValue(u32 kind, u32 level) {
  const S_ATTRIBUTE_CURVE* curve = g_CharaParamTable.GetAttributeCurve(kind);
  if (!curve) return 0.0f;
  const u32 top = curve->curveKind == 1 || curve->curveKind == 2 ? 20 : 99;
  // Returns the stored value directly, free of rounding from the interpolation.
  if (level == top) return curve->topValue;
  // Signed arithmetic lets level 0 give a small negative t, a value just below the first one;
  // unsigned, it would wrap and read as the top. Levels above the top are held at t = 1.
  const f32 t = std::min(1.0f, static_cast<f32>(static_cast<i64>(level) - 1) / static_cast<f32>(top - 1));
  return curve->firstValue + (static_cast<f32>(curve->topValue) - curve->firstValue) * t;
}

f32 GetAttributeValueScaled(u32 kind, u32 x) {
  const S_ATTRIBUTE_CURVE* curve = g_CharaParamTable.GetAttributeCurve(kind);
  if (!curve) return 0.0f;
  const f64 scale = curve->curveKind == 0 ? 99.0 : curve->curveKind <= 2 ? 20.0 : 1.0;
  // x / 4 drops the remainder, so 4 to 7 give the same level. The cap comes before the cast
  // because converting an out-of-range floating value to u32 is undefined.
  const f64 level = std::min(static_cast<f64>(x / 4) * scale, 4294967295.0);
  return GetAttributeValue(kind, static_cast<u32>(level));
}

bool IsCharaSelectable(u32 chara) {
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  if (!record || record->firstChapter == 255) return false;
  if (IsSameChara(chara, GetSceneQueueChara())) return false;
  // Without an officer service this check is skipped and the other rules still apply.
  if (IOfficerTable* officers = g_CampaignServices.officers) {
    const u32 count = std::min(officers->GetOfficerCount(), kOfficerCapacity);
    for (u32 i = 0; i < count; ++i) {
      const S_OFFICER_VIEW officer = officers->GetOfficer(i);
      if (officer.person > 99 && officer.person != kCustomPersonShown) continue;
      // A withdrawn officer of kind 3 frees its chara unless the extra status bit is set.
      if ((officer.StateBits() & eOS_WITHDRAWN) && !(officer.status & kOfficerExtraUnknownBit1) && officer.kind == 3) continue;
      if (IsSameChara(chara, g_PersonIndexTable.GetCharaId(officer.personIndex))) return false;
    }
  }
  const u32 chapter = g_ProgressData.m_chapter;
  // Post-game lifts both ends of the chapter window here but not the progress bits below, unlike
  // in IsCharaVisitable.
  const bool postGame = IsGameFlagSet(eFLAG_POST_GAME);
  if (record->lastChapter <= chapter && !postGame) return false;
  // Progress bits that hold charas back.
  if ((chara == 0 || chara == 61 || chara == 65) && g_ProgressData.IsBitSet(100)) return false;
  if ((chara == 57 || chara == 63) && g_ProgressData.IsBitSet(101)) return false;
  if (chara == 58 && g_ProgressData.IsBitSet(102)) return false;
  return record->firstChapter <= chapter || postGame;
}
