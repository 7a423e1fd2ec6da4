/*
 * Gives the battle-entry pages range-checked reads of war, scenario, reward and progress data, and
 * fills and clears the state they share. A bad index yields null or a neutral value, so callers
 * need no checks of their own. War and scenario reads pass through GetEntryWarRecord, and progress
 * reads through GetEntryWarProgress. Map place lookups work only between FillShownBattleEntryData
 * and ClearShownBattleEntryData, because they use the table pointer held in g_BattleEntryState.
 */
#include "game/menu/battleentry/war_entry_data.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "game/data/progress_data.h"
#include "game/data/suspend_data.h"
#include "game/data/world_state.h"
#include "game/render/map_renderer.h"

SBattleEntryState g_BattleEntryState;

namespace {

// Must match the default of selectionChara in SBattleEntryState; real charas are 0 to 69.
constexpr u32 kNoSelectionChara = 70;

// Returns 0 for a missing record, the same as a stored 0; a caller that must tell them apart tests
// the record itself, as GetWarPlace does. The copy avoids an unaligned read.
u16 ReadWarU16(i32 war, u32 offset) {
  const S_WAR_RECORD* record = GetEntryWarRecord(war);
  if (!record || offset + 2 > sizeof(S_WAR_RECORD)) return 0;
  u16 v = 0;
  std::memcpy(&v, reinterpret_cast<const u8*>(record) + offset, sizeof v);
  return v;
}

}  // namespace

const S_WAR_RECORD* GetEntryWarRecord(i32 war) {
  if (war < 0 || static_cast<u32>(war) >= kWarCount) return nullptr;
  return g_WarTable.GetRecord(static_cast<u32>(war));
}

const S_SCENARIO_RECORD* GetEntryScenarioRecord(i32 war) {
  if (!GetEntryWarRecord(war)) return nullptr;
  return g_WarTable.GetScenarioRecord(static_cast<u32>(war));
}

u8 GetEntryScenarioByte(i32 war, u32 n) {
  const S_SCENARIO_RECORD* record = GetEntryScenarioRecord(war);
  if (!record || n >= sizeof(S_SCENARIO_RECORD)) return 0;
  return reinterpret_cast<const u8*>(record)[n];
}

// The record is tested first because GetEntryScenarioByte would give 0, which looks like a stored
// period. A stored byte is passed on unclamped.
u32 GetWarStartPeriod(i32 war) {
  return GetEntryScenarioRecord(war) ? GetEntryScenarioByte(war, 37) : kStartPeriodNone;
}

i32 GetWarPlace(i32 war) { return GetEntryWarRecord(war) ? ReadWarU16(war, 4) : -1; }

u32 GetWarSecondText(i32 war) { return ReadWarU16(war, 6); }

// The key is returned as stored and may be no valid reward id; GetRewardWord does that check.
u16 GetWarRewardId(i32 war, u32 k) {
  const S_WAR_RECORD* record = GetEntryWarRecord(war);
  return record && k < kWarRewardSlots ? record->subSlots[k].key : kNoRewardSlot;
}

// n counts words, not bytes: n = 1 reads bytes 2 and 3.
u16 GetRewardWord(u32 id, u32 n) {
  const S_JOIN_RECORD* record = id < kRewardRecordCount ? g_WarTable.GetJoinRecord(id) : nullptr;
  if (!record || n >= sizeof(S_JOIN_RECORD) / 2) return 0;
  u16 v = 0;
  std::memcpy(&v, reinterpret_cast<const u8*>(record) + 2 * n, sizeof v);
  return v;
}

bool IsRewardCondition(u32 id) {
  // Without the record test, a missing record would read as word 0 and wrongly match id 0.
  for (u32 r = 0; r < kRewardRecordCount; ++r)
    if (g_WarTable.GetJoinRecord(r) && GetRewardWord(r, 1) == id) return true;
  return false;
}

// Only negatives are refused here; the upper bound is left to GetWar, and callers test the result
// for null.
const S_WAR_PROGRESS* GetEntryWarProgress(i32 war) {
  return war < 0 ? nullptr : g_WarRecordData.GetWar(static_cast<u32>(war));
}

u8 GetEntryWarState(i32 war) {
  const S_WAR_PROGRESS* p = GetEntryWarProgress(war);
  return p ? p->state : 0;
}

u8 GetWarRewardState(i32 war, u32 k) {
  const S_WAR_PROGRESS* p = GetEntryWarProgress(war);
  return p && k < kWarRewardSlots ? p->subSlots[k] : 0;
}

// Writes straight into the campaign's progress and accepts any state, a lower one included.
void SetWarRewardState(i32 war, u32 k, u8 state) {
  if (war < 0 || k >= kWarRewardSlots) return;
  if (S_WAR_PROGRESS* p = g_WarRecordData.GetWar(static_cast<u32>(war))) p->subSlots[k] = state;
}

u32 GetWarGrade(i32 war) {
  const S_WAR_PROGRESS* p = GetEntryWarProgress(war);
  return p && p->byte16 < 5 ? p->byte16 : 5;
}

// At or above, not equal: a reward already shown (2) still counts as earned.
bool IsWarConditionMet(i32 war, u32 k) { return GetWarRewardState(war, k) >= eREWARD_EARNED; }

// Reads byte k of the counter field, apart from the reward states in subSlots; k below 4 keeps the
// read within bytes 4 to 7 of the record.
bool IsStageRewardEarned(i32 war, u32 k) {
  const S_WAR_PROGRESS* p = GetEntryWarProgress(war);
  return p && k < kWarRewardSlots && reinterpret_cast<const u8*>(&p->counter)[k] != 0;
}

const S_CHAPTER_LIST_CURSOR* GetChapterCursor(i32 chapter) {
  if (chapter < 0 || static_cast<u32>(chapter) >= CWarRecordData::kListCount) return nullptr;
  return &g_WarRecordData.m_cursors[chapter];
}

u32 GetCurrentEntryChapter() {
  const i32 c = g_WarRecordData.m_lastOpenedList;
  return c >= 0 && static_cast<u32>(c) < CWarRecordData::kListCount ? static_cast<u32>(c) : kChapterNone;
}

// kChapterNone is ignored, so this cannot clear the current chapter; the previous one stays.
void SetCurrentEntryChapter(u32 chapter) {
  if (chapter < CWarRecordData::kListCount) g_WarRecordData.m_lastOpenedList = static_cast<i32>(chapter);
}

void ShowEntryTitle(u32 kind, u32 index) {
  if (g_BattleEntryState.setTitleImage) g_BattleEntryState.setTitleImage(kind, index);
}

// Clears first, so nothing from an earlier sequence survives. Goal rewards, sort keys and the face
// group are reset too and not refilled, so they have to be set after this call. The opened bytes
// and grades are snapshots; later progress shows only after another fill.
void FillShownBattleEntryData(i32 pendingEntry, u32 pendingChara) {
  ClearShownBattleEntryData();
  SBattleEntryState& st = g_BattleEntryState;
  const u32 places = g_MapPointTable.GetRecordCount();
  // The pointer is borrowed from g_MapPointTable, which must stay loaded until the clear. The
  // count drops to 0 when the pointer is null, so the two agree.
  st.mapPlaces = places ? g_MapPointTable.GetRecord(0) : nullptr;
  st.mapPlaceCount = st.mapPlaces ? places : 0;
  SetMapPlaceTable(st.mapPlaces, st.mapPlaceCount);
  for (u32 g = 0; g < kGoalRows; ++g) {
    const S_GOAL_ROW_PROGRESS* row = g_ProgressData.GetRow(g);
    st.goalOpened[g] = row && row->opened != 0 ? 1 : 0;
  }
  st.unlockOpenBits = g_WorldStateData.m_worldFlags;
  if (pendingEntry >= 0 && static_cast<u32>(pendingEntry) < kUnlockListEntries) {
    st.pendingUnlockEntry = st.selectionEntry = pendingEntry;
    // 69 is kept, while 70 or 200 both become 70.
    st.selectionChara = pendingChara < kNoSelectionChara ? pendingChara : kNoSelectionChara;
  }
  for (u32 m = 0; m < kMaterialCount; ++m) {
    const S_ITEM_RECORD* item = g_ItemTable.GetItem(m);
    st.materialGrades[m] = item ? item->grade : 0;
  }
}

void ClearShownBattleEntryData() {
  SBattleEntryState& st = g_BattleEntryState;
  st.mapPlaces = nullptr;
  st.mapPlaceCount = 0;
  // The map holds the same borrowed pointer, so it has to let go of it before the place table is
  // unloaded.
  SetMapPlaceTable(nullptr, 0);
  st.pendingUnlockEntry = st.requestedUnlockEntry = st.selectionEntry = SBattleEntryState::kNone;
  st.selectionChara = kNoSelectionChara;
  std::fill(std::begin(st.goalOpened), std::end(st.goalOpened), u8{0});
  st.unlockOpenBits = 0;
  st.goalRewards = nullptr;
  st.goalRewardGoals = 0;
  st.materialSortKeys = nullptr;
  std::fill(std::begin(st.materialGrades), std::end(st.materialGrades), u8{0});
  st.faceGroup = nullptr;
}

const S_MAP_POINT_RECORD* GetMapPlaceRecord(i32 place) {
  const SBattleEntryState& st = g_BattleEntryState;
  if (!st.mapPlaces || place < 0 || static_cast<u32>(place) >= st.mapPlaceCount) return nullptr;
  return &st.mapPlaces[place];
}

// A stored class 6 is returned, a 7 gives -1.
i32 GetPlacePageClass(i32 place) {
  const S_MAP_POINT_RECORD* record = GetMapPlaceRecord(place);
  return record && record->pageClass < kPageClassCount ? record->pageClass : -1;
}

i32 GetPlaceDisplayGroup(i32 place) {
  const S_MAP_POINT_RECORD* record = GetMapPlaceRecord(place);
  return record && record->displayGroup < kPlaceDisplayGroups ? record->displayGroup : -1;
}

// Goal 3 gives 153 and goal 31 gives 181. The place table is not consulted, so the place may have
// no record.
i32 GetGoalPlace(i32 goal) {
  if (goal < 0 || static_cast<u32>(goal) >= kGoalRows) return -1;
  return static_cast<i32>(kGoalPlaceBase) + goal;
}

i32 GetUnlockEntryPlace(i32 entry) {
  if (entry < 0 || static_cast<u32>(entry) >= kUnlockListEntries) return -1;
  return entry;
}

// An invalid goal returns before either selection is touched, so the unlock entry stays selected.
void SelectEntryGoal(i32 goal) {
  if (goal < 0 || static_cast<u32>(goal) >= kGoalRows) return;
  SetCurrentSelection(static_cast<u32>(goal));
  g_BattleEntryState.selectionEntry = SBattleEntryState::kNone;
}
