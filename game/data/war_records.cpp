/*
 * Holds the progress of each war and the chapter list cursors, and applies the rules that change
 * them. Reset fills g_WarRecordData from the war table, so that table has to be loaded first. A
 * sub-slot starts empty, is filled by JoinWarPersons when its join record allows it, and ends as
 * settled through WinWar or SettleWarPersons. Opening a chapter list also leaves a notice in the
 * progress data.
 */
#include "game/data/war_records.h"
#include "game/data/war_notices.h"

#include <cstring>

#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"

CWarRecordData g_WarRecordData = {};

namespace {

// Join numbers from the count upward mean none; the same limit is used for a join record's
// prerequisite key.
constexpr u32 kNoJoin = kJoinRecordCount;

// The join record of the war's sub-slot; null when it names none.
const S_JOIN_RECORD* GetSubSlotJoin(const S_WAR_RECORD& record, u32 j) {
  return record.joinRecords[j] < kNoJoin ? g_WarTable.GetJoinRecord(record.joinRecords[j]) : nullptr;
}

}  // namespace

void CWarRecordData::Reset() {
  const i32 sceneListIndex = m_sceneListIndex;  // the reset leaves it
  // Clearing the whole object at once works because it is plain data without virtual functions or
  // owning members.
  std::memset(this, 0, sizeof(*this));
  m_sceneListIndex = sceneListIndex;
  for (S_CHAPTER_LIST_CURSOR& cursor : m_cursors) {
    cursor.currentWar = 255;
    cursor.introductionEvent = kNoIntroductionEvent;
  }
  // The defaults are written before the record is looked up, so a war without a record still gets
  // them.
  for (u32 w = 0; w < kWarCount; ++w) {
    S_WAR_PROGRESS& war = m_wars[w];
    war.bytes9[0] = war.bytes9[1] = 12;
    war.byte11 = 4;
    std::memset(war.charas, static_cast<int>(kCharaNone), sizeof(war.charas));
    war.byte16 = 5;
    const S_WAR_RECORD* record = g_WarTable.GetRecord(w);
    if (!record) continue;
    if (record->chapter < kWarChapterCount && record->scenario < kScenarioCount && (record->flags & kWarFlagListRoot)) {
      war.charas[0] = static_cast<u8>(record->charas[0]);
      const u16 chara = record->charas[1];
      // The partner is kept only when the number is a real chara and the record does not forbid
      // one. Testing it as 16 bits first means that a large number cannot turn into a valid chara
      // when cut to a byte.
      war.charas[1] = static_cast<u8>(chara < kCharaNone && !(record->flags & kWarFlagNoPartner) ? chara : kCharaNone);
    }
    for (u32 j = 0; j < 4; ++j) {
      const S_JOIN_RECORD* join = GetSubSlotJoin(*record, j);
      // With neither a prerequisite key nor a progress entry there is nothing to wait for.
      // JoinWarPersons would never fill such a slot, so it is settled here.
      if (join && join->chara >= kNoJoin && join->entry >= kEntryCount) war.subSlots[j] = eSUB_SLOT_SETTLED;
    }
  }
  // The clearing above left 0 here, which would name list 0.
  m_lastOpenedList = -1;
}

void CWarRecordData::SanitizeLoaded() {
  for (S_CHAPTER_LIST_CURSOR& cursor : m_cursors) {
    // The none value, 255, is itself out of range, so a cursor without a war stays as it was.
    if (cursor.currentWar >= kWarCount) cursor.currentWar = 255;
  }
}

bool JoinWarPersons(u32 settle) {
  bool changed = false;
  for (u32 w = 0; w < CWarRecordData::kWarCount; ++w) {
    const S_WAR_RECORD* record = g_WarTable.GetRecord(w);
    if (!record) continue;
    S_WAR_PROGRESS& war = g_WarRecordData.m_wars[w];
    for (u32 j = 0; j < 4; ++j) {
      const S_JOIN_RECORD* join = GetSubSlotJoin(*record, j);
      if (war.subSlots[j] != eSUB_SLOT_NONE || !join) continue;
      // A valid key decides alone; the progress entry is looked at only when there is no key, and
      // its state has to equal the required one, not just reach it.
      const bool joins = join->chara < kNoJoin ? g_WarTable.IsKeyJoined(join->chara)
                                               : join->entry < kEntryCount &&
                                                     g_ProgressData.GetEntryState(join->entry) == join->requiredState;
      if (!joins) continue;
      war.subSlots[j] = settle ? eSUB_SLOT_SETTLED : eSUB_SLOT_JOINED;
      changed = true;
    }
  }
  return changed;
}

void WinWar(u32 w) {
  S_WAR_PROGRESS* war = g_WarRecordData.GetWar(w);
  if (!war) return;
  war->state = eWAR_WON;
  if (const S_WAR_RECORD* record = g_WarTable.GetRecord(w)) {
    if (record->flagValue < 49) SetGameFlag(eFLAG_WAR_VALUE + record->flagValue);
    for (u16 entry : record->galleryEntries) {
      if (entry < kGalleryCount) g_GameFlags.SetFlagFrom307(entry, 1);
    }
  }
  for (u8& slot : war->subSlots) {
    // Empty slots settle even without a join record. Slots in state 1 or 2 are left as they are.
    if (slot == eSUB_SLOT_NONE) slot = eSUB_SLOT_SETTLED;
  }
}

void SettleWarPersons(u32 w) {
  S_WAR_PROGRESS* war = g_WarRecordData.GetWar(w);
  const S_WAR_RECORD* record = g_WarTable.GetRecord(w);
  if (!war || !record) return;
  for (u32 j = 0; j < 4; ++j) {
    if (war->subSlots[j] == 2 && record->joinRecords[j] < kNoJoin) war->subSlots[j] = eSUB_SLOT_SETTLED;
  }
}

void ClearWarCounter(u32 w) {
  if (S_WAR_PROGRESS* war = g_WarRecordData.GetWar(w)) war->counter = 0;
}

bool IsWarResultHigh(u32 scenario) {
  const S_SCENARIO_RECORD* record = g_ScenarioTable.GetRecord(scenario);
  if (!record || record->result >= 2) return false;
  const i32 war = g_WarTable.FindByScenario(scenario);
  // The search gives a negative number when no war has the scenario, so the sign is tested before
  // the cast.
  return war >= 0 && g_WarRecordData.GetWarState(static_cast<u32>(war)) >= eWAR_WON;
}

void OpenChapterList(u32 list) {
  // A list that is already open is left alone, so a state of 3 is not set back to 1 and the last
  // opened list does not change.
  if (list >= CWarRecordData::kListCount || g_WarRecordData.m_cursors[list].state != 0) return;
  g_WarRecordData.m_cursors[list].state = 1;
  g_WarRecordData.m_lastOpenedList = static_cast<i32>(list);
  NoteChapterListUnlocked(list);
}

void AddWarCounter(u32 n) {
  // Added in 64 bits so that a large n cannot wrap round below the limit. From 5990, adding 20
  // gives 6010 and is stored as 6000.
  const u64 total = u64{g_WarRecordData.m_warCounter} + n;
  g_WarRecordData.m_warCounter = total < CWarRecordData::kMaxWarCounter ? static_cast<u32>(total)
                                                                         : CWarRecordData::kMaxWarCounter;
}

// Every number other than 0 gives 10.
u32 GetModeValue(u32 n) { return n == 0 ? 7 : 10; }
