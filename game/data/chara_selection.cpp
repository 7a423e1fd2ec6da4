/*
 * Works out which charas may be picked for a goal row or a war, as flags indexed by chara id.
 * Every builder clears the caller's set first and then fills it, so a row or war without a record
 * yields an empty set. Row sets depend on whether the set-up fixes its charas; war sets depend on
 * the war's flags, its state and the mode. Empty slots need no check here, because Add drops ids
 * past the last chara.
 */
#include "game/data/chara_selection.h"

#include <cstring>

#include "game/data/campaign_services.h"
#include "game/data/chara_rules.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"

namespace {

constexpr u8 kSetupFixed = 0x01;
constexpr u8 kRosterNoPartner = 0x40;  // in m_flags464
constexpr u32 kWarStateWon = eWAR_WON;
constexpr u32 kWarCharaSlots = 14;

// A negative index means the row has no set-up, which callers see as null.
const S_GOAL_SETUP_RECORD* GetRowSetup(u32 row) {
  const i32 setup = GetRowSetupRecord(row);
  return setup < 0 ? nullptr : g_GoalTable.GetSetupRecord(static_cast<u32>(setup));
}

void BuildRowSet(u32 row, S_CHARA_SET& out, bool second, bool takeSelf) {
  out.Clear();
  const S_GOAL_SETUP_RECORD* setup = GetRowSetup(row);
  if (!setup) return;
  // A fixed row offers one chara at most: an id of 70 is dropped by Add and leaves the set empty.
  if (setup->flags & kSetupFixed) return out.Add(second ? setup->secondChara : setup->firstChara);
  const u32 recorded = GetRecordedSequenceChara();
  out.Add(recorded);
  for (u32 c = 0; c < kCustomChara; ++c) {
    if (!IsFriendChara(c) || !(GetCharaFlags(c) & kCharaFlagRecruitable)) continue;
    // Linked friends can resolve to one variant, and the flag then merges them, so the set may
    // hold fewer charas than there are friends.
    out.Add(takeSelf ? c : ResolveFriendVariant(c, recorded));
  }
}

bool IsRecruited(u32 chara) {
  // The range test comes first because it guards the index into m_growth.
  return chara < kRosterCharaCount && (GetCharaFlags(chara) & kCharaFlagRecruitable) &&
         (g_RosterData.m_growth[chara].m_flags462 & eGROWTH_JOINED);
}

// Every war slot, and in mode 2 every recruited chara, that is not the same chara as `excluded`.
void AddWarCharas(const S_WAR_RECORD& war, S_CHARA_SET& out, u32 mode, u32 excluded) {
  for (u32 i = 0; i < kWarCharaSlots; ++i) {
    // The comparison also removes charas linked to the excluded one: slots {3, 4, 5} without 4
    // give {3} when 5 is the same chara as 4.
    if (!IsSameChara(war.charas[i], excluded)) out.Add(war.charas[i]);
  }
  if (mode != 2) return;
  for (u32 c = 0; c < kCustomChara; ++c) {
    if (IsRecruited(c) && !IsSameChara(c, excluded)) out.Add(c);
  }
}

}  // namespace

void S_CHARA_SET::Clear() { std::memset(flags, 0, sizeof(flags)); }

u32 S_CHARA_SET::Count() const {
  u32 count = 0;
  for (u8 flag : flags) count += flag != 0;
  return count;
}

void BuildRowCharaSet(u32 row, S_CHARA_SET& out) { BuildRowSet(row, out, false, IsGameFlagSet(eFLAG_POST_GAME)); }

void BuildRowPartnerSet(u32 row, S_CHARA_SET& out, bool all) {
  BuildRowSet(row, out, true, IsGameFlagSet(eFLAG_POST_GAME) && !all);
}

bool RowNeedsPartnerChoice(u32 row, u32 slot) {
  if (slot == 0) return true;
  const S_GOAL_SETUP_RECORD* setup = GetRowSetup(row);
  if (setup && (setup->flags & kSetupFixed)) return setup->secondChara < kCharaNone;
  // The set starts uninitialised and relies on the builder's Clear. Passing `all` counts linked
  // friends once, also after the game flag is set.
  S_CHARA_SET partners;
  BuildRowPartnerSet(row, partners, true);
  return partners.Count() >= 2;
}

void BuildWarCharaSet(u32 war, S_CHARA_SET& out, u32 mode) {
  out.Clear();
  const S_WAR_RECORD* record = g_WarTable.GetRecord(war);
  if (!record) return;
  const u16 flags = record->flags;
  const bool unsettled = g_WarRecordData.GetWarState(war) < kWarStateWon;
  if (mode == 0 && unsettled && (flags & kWarFlagFirstSlotOnly)) return out.Add(record->charas[0]);
  u32 excluded = kCharaNone;
  // The first condition lapses once the war is won or the mode is not 0; the second holds in modes
  // 0 and 1 whatever the state.
  if ((mode == 0 && unsettled && (flags & kWarFlagSecondSlotApart)) || (mode <= 1 && (flags & kWarFlagSecondSlotExcluded))) {
    excluded = record->charas[1];
  }
  AddWarCharas(*record, out, mode, excluded);
}

void BuildWarPartnerSet(u32 war, S_CHARA_SET& out, u32 mode) {
  out.Clear();
  const S_WAR_RECORD* record = g_WarTable.GetRecord(war);
  if (!record) return;
  const u16 flags = record->flags;
  if (flags & (kWarFlagNoPartner | kWarFlagSecondSlotExcluded)) return;
  const bool unsettled = g_WarRecordData.GetWarState(war) < kWarStateWon;
  if (mode == 0 && unsettled && (flags & kWarFlagSecondSlotApart)) return out.Add(record->charas[1]);
  // Mirrors the chara set: when that one is the first slot alone, the partners are the other
  // slots.
  const u32 excluded = mode == 0 && unsettled && (flags & kWarFlagFirstSlotOnly) ? record->charas[0] : kCharaNone;
  AddWarCharas(*record, out, mode, excluded);
}

bool IsWarLeader(u32 war, u32 chara) {
  const S_WAR_RECORD* record = g_WarTable.GetRecord(war);
  // Ids above 69 are refused so that 70 cannot match an empty leader slot.
  if (!record || chara > kCustomChara) return false;
  return IsSameChara(chara, record->leaders[0]) || IsSameChara(chara, record->leaders[1]);
}

bool WarAllowsChoice(u32 war, u32 slot, u32 mode) {
  // The mode is checked before the slot, so mode 3 refuses even slot 0.
  if (mode > 2) return false;
  if (slot == 0) return true;
  const S_WAR_RECORD* record = g_WarTable.GetRecord(war);
  return !record || !(record->flags & (kWarFlagNoPartner | kWarFlagSecondSlotExcluded));
}

bool HasSelectableChara() {
  for (u32 c = 0; c < kCustomChara; ++c) {
    if (IsCharaSelectable(c)) return true;
  }
  return false;
}

bool HasSelectablePartner() {
  // Stops one short of the loop above, so chara 68 can be selected but does not count as a
  // partner.
  for (u32 c = 0; c < kCustomChara - 1; ++c) {
    if (IsCharaSelectable(c) && !(g_RosterData.m_growth[c].m_flags464 & kRosterNoPartner)) return true;
  }
  return false;
}
