/*
 * Holds the campaign's world state and the rules that change it: friendship, production sites,
 * per-category sequence records, world flags and the choice among variants of a chara. A site is
 * pending when its first state is set and its second is not; RefreshSites sets the second and
 * makes it complete, and ResetSite starts it over. Friendship feeds the variant choice:
 * AddFriendship sets the friend and party flags that the Resolve functions later read. Lookups
 * answer null for what they cannot find, and callers check that before touching a record.
 */
#include "game/data/world_state.h"

#include <algorithm>
#include <cstring>

#include "game/data/campaign_data.h"
#include "game/data/chara_rules.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"

CWorldStateData g_WorldStateData = {};

namespace {

u8 GetSiteKind(u32 site) {
  const S_WORLD_SITE_RECORD* record = g_WorldSiteTable.GetSite(site);
  return record ? record->productionKind : 0;
}

bool IsProducingKind(u8 kind) { return kind == 1 || kind == 2; }

void EmptySiteSlots(S_WORLD_SITE& site) {
  for (auto& slot : site.slots) {
    // 255 means no item. Zero would not do, because 0 is itself an item id.
    slot[0] = 255;
    slot[1] = 0;
  }
}

}  // namespace

void CWorldStateData::Reset() {
  // Clears the whole object bytewise, so the class must stay plain data without virtual functions
  // or owning members. Defaults other than zero have to be written after this.
  std::memset(this, 0, sizeof(*this));
  for (S_WORLD_SITE& site : m_sites) EmptySiteSlots(site);
  for (u32 k = 0; k < kRecordCount; ++k) {
    S_WORLD_RECORD& record = m_records[k];
    record.word0 = kScenarioNone;
    const S_UNLOCK_CATEGORY_HEADER* header = g_UnlockListTable.GetCategoryHeader(k);
    record.flags = header ? header->flags & kUnlockCategoryWorldFlags : 0;
    // The high bytes are what GetStoredChapterBytes returns: 3072 is 0x0C00 and gives 12, 65284 is
    // 0xFF04 and gives 255.
    record.word4 = 3072;
    record.word6 = 65284;
  }
  m_word20224 = -186;
}

void CWorldStateData::SanitizeLoaded() {
  for (S_WORLD_PERSON& person : m_persons) {
    // AddFriendship tests for equality with the maximum, so a loaded value must not stay above it.
    if (person.friendship > kMaxFriendship) person.friendship = kMaxFriendship;
  }
}

void AddFriendship(u32 n, u32 amount) {
  S_WORLD_PERSON* person = g_WorldStateData.GetPerson(n);
  if (!person) return;
  // The amount is capped before the addition, so even 0xFFFFFFFF cannot overflow the sum.
  const u32 total = u32{person->friendship} + std::min<u32>(amount, CWorldStateData::kMaxFriendship);
  person->friendship = static_cast<u16>(std::min<u32>(total, CWorldStateData::kMaxFriendship));
  const u32 chara = g_PersonIndexTable.GetCharaId(n);
  const u32 charaFlags = GetCharaFlags(chara);
  // The bound also protects the m_growth index below.
  if (chara < kCustomChara && (charaFlags & kCharaFlagRecruitable)) {
    if (!(person->flags & eWORLD_PERSON_FRIEND) && person->friendship >= g_CharaParamTable.GetFriendshipThreshold()) {
      person->flags |= eWORLD_PERSON_FRIEND;
    }
    CCharaGrowth& growth = g_RosterData.m_growth[chara];
    // Set at any gain for a recruitable chara, even below the friend threshold; the party flag
    // waits for the friend flag.
    growth.SetUnlockedFlag();
    if (!(charaFlags & kCharaFlagNoTraining) && (person->flags & eWORLD_PERSON_FRIEND)) growth.m_flags464 |= kGrowthParty;
  }
  // Runs on each call that ends at the maximum, including when friendship was already there.
  if (person->friendship == CWorldStateData::kMaxFriendship) CheckFriendshipAchievements();
}

// Setting the flag also clears the world-person notice; clearing the flag leaves the notice as it
// is.
void SetPersonFlag10(u32 n, u32 on) {
  S_WORLD_PERSON* person = g_WorldStateData.GetPerson(n);
  if (!person) return;
  if (on) {
    person->flags |= eWORLD_PERSON_FLAGGED;
    g_ProgressData.SetBit(eNOTICE_WORLD_PERSON, false);
  } else {
    person->flags &= static_cast<u8>(~eWORLD_PERSON_FLAGGED);
  }
}

// Empties the slots and the second state; the first state goes too if both is nonzero. The site's
// level is left alone.
void ResetSite(u32 s, u32 both) {
  S_WORLD_SITE* site = g_WorldStateData.GetSite(s);
  if (!site) return;
  site->secondState = 0;
  if (both) site->firstState = 0;
  EmptySiteSlots(*site);
}

bool IsWorldSiteComplete(u32 s) {
  const S_WORLD_SITE* site = g_WorldStateData.GetSite(s);
  return site && IsProducingKind(GetSiteKind(s)) && site->firstState && site->secondState;
}

bool IsWorldSitePending(u32 s) {
  const S_WORLD_SITE* site = g_WorldStateData.GetSite(s);
  return site && IsProducingKind(GetSiteKind(s)) && site->firstState && !site->secondState;
}

// Moves pending sites on to complete and wipes sites of production kind 0. A nonzero only3 limits
// this to sites of class 3. Sites of other kinds, and those already complete or idle, stay
// unchanged.
void RefreshSites(u32 only3) {
  for (u32 s = 0; s < CWorldStateData::kSiteCount; ++s) {
    const S_WORLD_SITE_RECORD* record = g_WorldSiteTable.GetSite(s);
    if (!record || (only3 && record->siteClass != 3)) continue;
    if (record->productionKind == 0) {
      ResetSite(s, 1);
    } else if (IsWorldSitePending(s)) {
      g_WorldStateData.m_sites[s].secondState = 1;
    }
  }
}

namespace {
// The story category's (sequence's) record; null outside the eight.
S_WORLD_RECORD* SequenceRecord(i32 category) {
  // Categories are signed and may be negative, so both ends are checked before indexing.
  if (category < 0 || category >= static_cast<i32>(CWorldStateData::kRecordCount)) return nullptr;
  return &g_WorldStateData.m_records[category];
}
// Replaces the upper byte and keeps the lower: 0x0C05 with 3 becomes 0x0305.
u16 WithHighByte(u16 word, u8 high) { return static_cast<u16>((word & 0x00FFu) | (u32{high} << 8)); }
}  // namespace

bool GetStoredChapterBytes(i32 category, u8* first, u8* second) {
  const S_WORLD_RECORD* record = SequenceRecord(category);
  // On failure neither output is written, so callers must test the result before using them.
  if (!record) return false;
  *first = static_cast<u8>(record->word4 >> 8);
  *second = static_cast<u8>(record->word6 >> 8);
  return true;
}

void StoreChapterBytes(i32 category, u8 first, u8 second) {
  S_WORLD_RECORD* record = SequenceRecord(category);
  if (!record) return;
  record->word4 = WithHighByte(record->word4, first);
  record->word6 = WithHighByte(record->word6, second);
}

bool RecordHoldsSequence(i32 category, u32 id) {
  // Stricter than the other accessors: categories from kSnapshotCount up never match, even if they
  // have a record. Negative ones are refused by SequenceRecord.
  const S_WORLD_RECORD* record = category < static_cast<i32>(kSnapshotCount) ? SequenceRecord(category) : nullptr;
  return record && record->word0 == id;
}

void StoreSequenceRecord(i32 category, u32 id) {
  if (S_WORLD_RECORD* record = SequenceRecord(category)) record->word0 = static_cast<u16>(id);
}

// Also sets the byte that GetStoredChapterBytes returns second; the first one, in word4, is kept.
void StoreSequenceRecord(i32 category, u32 id, u8 chapter) {
  S_WORLD_RECORD* record = SequenceRecord(category);
  if (!record) return;
  record->word0 = static_cast<u16>(id);
  record->word6 = WithHighByte(record->word6, chapter);
}

// Rebuilds the flags from the current chapter's record instead of adding to them: values 1 and 3
// give 0x0A, and no record gives 0. Values of 8 and above have no bit and are skipped. The result
// tells whether anything changed.
bool RefreshWorldFlags() {
  u8 flags = 0;
  if (const S_UNLOCK_CHAPTER_RECORD* record = g_UnlockListTable.GetChapterRecord(g_ProgressData.m_chapter)) {
    for (u8 value : record->values) {
      if (value < 8) flags |= static_cast<u8>(1u << value);
    }
  }
  const bool changed = flags != g_WorldStateData.m_worldFlags;
  g_WorldStateData.m_worldFlags = flags;
  return changed;
}

// ---- Variants -----------------------------------------------------------------

u32 GetVariantClass(u32 chara) {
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

u32 GetVariantClassOfRecord(u32 personIndex) { return GetVariantClass(g_PersonIndexTable.GetCharaId(personIndex)); }

namespace {

// Of the charas 0-68 for which `qualifies` holds, in ascending order, the
// first whose order word is strictly above the current choice's; `choice` first.
template <typename Qualifies>
u32 PickHighestOrder(u32 choice, Qualifies qualifies) {
  for (u32 c = 0; c < kCustomChara; ++c) {
    // On equal order words the earlier choice stays, so the caller's chara wins a tie with any
    // other, and otherwise the lowest number does. The starting choice is not tested by qualifies,
    // so callers check it first.
    if (qualifies(c) && GetCharaOrder(c) > GetCharaOrder(choice)) choice = c;
  }
  return choice;
}

bool IsPartyVariant(u32 chara) {
  // The range test must stay first, as m_growth is indexed right after it.
  return chara < kCustomChara && (g_RosterData.m_growth[chara].m_flags464 & kGrowthParty) &&
         !(GetCharaFlags(chara) & kCharaFlagNoTraining);
}

}  // namespace

bool IsFriendChara(u32 chara) {
  const i32 index = g_PersonIndexTable.FindByChara(chara);
  const S_WORLD_PERSON* person = index < 0 ? nullptr : g_WorldStateData.GetPerson(static_cast<u32>(index));
  return person && (person->flags & eWORLD_PERSON_FRIEND);
}

u32 ResolveAvailableVariant(u32 chara) {
  if (!IsCharaSelectable(chara)) return kCharaNone;
  // Before the post-game flag is set, a selectable chara stands for itself and no other variant is
  // looked for.
  if (!IsGameFlagSet(eFLAG_POST_GAME)) return chara;
  const u32 group = GetCharaGroup(chara);
  return PickHighestOrder(chara, [&](u32 c) { return GetCharaGroup(c) == group && IsCharaSelectable(c); });
}

u32 ResolveFriendVariant(u32 chara, u32 keep) {
  auto qualifies = [&](u32 c) {
    // keep counts as a friend without the flag but must still be recruitable.
    return (IsFriendChara(c) || c == keep) && (GetCharaFlags(c) & kCharaFlagRecruitable);
  };
  if (g_PersonIndexTable.FindByChara(chara) < 0 || !qualifies(chara)) return kCharaNone;
  // Matches by IsSameChara, not by GetCharaGroup as the other two Resolve functions do.
  return PickHighestOrder(chara, [&](u32 c) { return IsSameChara(c, chara) && qualifies(c); });
}

u32 ResolveRosterVariant(u32 chara) {
  // The given chara must itself be in the party; another member of its group does not stand in for
  // it.
  if (!IsPartyVariant(chara)) return kCharaNone;
  const u32 group = GetCharaGroup(chara);
  return PickHighestOrder(chara, [&](u32 c) { return GetCharaGroup(c) == group && IsPartyVariant(c); });
}
