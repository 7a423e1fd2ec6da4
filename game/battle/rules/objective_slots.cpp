/*
 * Keeps the battle's mission objectives and reward lists in g_BattleGlobals and answers questions
 * about the current war. The objective setters look up the slot by id and do nothing when no slot
 * holds it. The reward functions take the first free place of a list, mark it with a kind and
 * store the value there, returning the place or kRewardListFull. The war queries find the war by
 * the battle's scenario and give false when there is none.
 */
#include "game/battle/rules/objective_slots.h"

#include <cstring>

#include "game/battle/rules/battle_start_copies.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_data.h"
#include "game/data/war_records.h"

namespace {

constexpr u32 kObjectiveIdFree = 0xFFFFFFFFu;
constexpr u32 kWarRewardEntryCount = 4;
constexpr u32 kWarProgressOffset = 104;  // war w's counter n lies at 104 + 18 w + n
constexpr u32 kWarProgressSize = 18;
constexpr u32 kWarCounterFirst = 4;
constexpr u32 kWarCounterLast = 21;

// The slot holding objective `id`; -1 when none (a free slot's id never matches).
i32 FindHeldObjectiveSlot(u32 id) {
  // Without this check, the free id would match the first empty slot and a setter would write into
  // it.
  if (id == kObjectiveIdFree) return -1;
  for (u32 i = 0; i < kBattleObjectiveSlots; ++i)
    if (g_BattleGlobals.objectiveId[i] == id) return static_cast<i32>(i);
  return -1;
}

}  // namespace

SMissionList GetMissionList() {
  const SBattleGlobals& g = g_BattleGlobals;
  SMissionList list;
  list.count = g.objectiveCount;
  for (u32 i = 0; i < kBattleObjectiveSlots; ++i) {
    list.kinds[i] = g.objectiveState[i];
    list.ids[i] = g.objectiveId[i];
  }
  list.completionMask = g.objectiveResultBits;
  return list;
}

namespace {

template <u64 N>
void CopyCut(char (&field)[N], const char* text) {
  // At most N - 1 characters are taken so the terminator fits: a field of 8 keeps 7. A null text
  // gives an empty field.
  const u64 length = text ? strnlen(text, N - 1) : 0;
  std::memcpy(field, text ? text : "", length);
  field[length] = 0;
}

// The first free place of `list`, taking kind `kind`; kRewardListFull when none.
u32 TakeRewardPlace(u32 list, u8 kind) {
  if (list >= kBattleRewardLists) return kRewardListFull;
  SBattleRewardList& l = g_BattleGlobals.rewardLists[list];
  for (u32 n = 0; n < kBattleRewardEntries; ++n) {
    if (l.kinds[n] != kBattleRewardKindFree) continue;
    // The kind is what marks a place as taken, so it is set here, before the caller stores the
    // value.
    l.kinds[n] = kind;
    return n;
  }
  return kRewardListFull;
}

u32 AddRewardValue(u32 list, u8 kind, u32 value) {
  const u32 n = TakeRewardPlace(list, kind);
  if (n != kRewardListFull) g_BattleGlobals.rewardLists[list].values[n] = value;
  return n;
}

}  // namespace

void SetObjectiveText(u32 id, const char* text) {
  const i32 slot = FindHeldObjectiveSlot(id);
  if (slot >= 0) CopyCut(g_BattleGlobals.objectiveText[slot], text);
}

void SetObjectiveTitle(u32 id, const char* text) {
  const i32 slot = FindHeldObjectiveSlot(id);
  if (slot >= 0) CopyCut(g_BattleGlobals.objectiveTitle[slot], text);
}

void SetObjectiveIcon(u32 id, u8 icon) {
  const i32 slot = FindHeldObjectiveSlot(id);
  if (slot >= 0) g_BattleGlobals.objectiveIcon[slot] = icon;
}

void SetObjectiveRecord(u32 id, const u32 (&record)[kObjectiveRecordWords]) {
  const i32 slot = FindHeldObjectiveSlot(id);
  if (slot >= 0) std::memcpy(g_BattleGlobals.objectiveRecord[slot], record, sizeof record);
}

u32 AddRewardEntry0(u32 list, u32 value) { return AddRewardValue(list, 0, value); }
u32 AddRewardEntry1(u32 list, u32 value) { return AddRewardValue(list, 1, value); }
u32 AddRewardEntry2(u32 list, u32 value) { return AddRewardValue(list, 2, value); }

u32 AddRewardEntry3(u32 list, u16 first, u16 second) {
  const u32 n = TakeRewardPlace(list, 3);
  if (n == kRewardListFull) return n;
  // The word array is used as two runs of u16: the first values, then the second ones. Place 1 has
  // its first value at byte 2 and its second at 2 * (kBattleRewardEntries + 1).
  u8* values = reinterpret_cast<u8*>(g_BattleGlobals.rewardLists[list].values);
  static_assert(sizeof(SBattleRewardList::values) == 2 * kBattleRewardEntries * sizeof(u16));
  std::memcpy(values + 2 * n, &first, sizeof first);
  std::memcpy(values + 2 * (kBattleRewardEntries + n), &second, sizeof second);
  return n;
}

bool IsRewardKindListed(u32 kind) {
  const i32 war = g_WarTable.FindByScenario(g_BattleGlobals.scenarioId);
  const S_WAR_RECORD* record = war >= 0 ? g_WarTable.GetRecord(static_cast<u32>(war)) : nullptr;
  if (!record) return false;
  static_assert(kWarRewardEntryCount == kBattleRewardLists);
  for (u32 i = 0; i < kBattleRewardLists; ++i) {
    if (!g_BattleGlobals.rewardLists[i].used) continue;
    // The war's four join records are its reward entries; a record's u16 at
    // 2 (the menu text it names) is the reward's kind.
    const u32 entry = record->joinRecords[i];
    // An entry past the join records is skipped, and the later lists are still looked at.
    if (entry >= kJoinRecordCount) continue;
    const S_JOIN_RECORD* reward = g_WarTable.GetJoinRecord(entry);
    if (reward && reward->text == kind) return true;
  }
  return false;
}

bool IsWarCounterSet(u32 n) {
  if (n < kWarCounterFirst || n > kWarCounterLast) return false;
  const i32 war = g_WarTable.FindByScenario(g_BattleGlobals.scenarioId);
  if (war < 0 || static_cast<u32>(war) >= CWarRecordData::kWarCount) return false;
  // War 2's counter 5 lies at 104 + 36 + 5 = 145. With n from 4 to 21 the wars' ranges don't
  // overlap: war 0 ends at 125 and war 1 starts at 126.
  const u64 at = kWarProgressOffset + u64{kWarProgressSize} * static_cast<u32>(war) + n;
  return GetBattleStartWarByte(at) >= 1;
}
