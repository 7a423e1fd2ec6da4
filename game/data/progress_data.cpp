/*
 * Keeps the campaign's progress in one global object and moves it forward. Game events feed
 * counters, collection bits and exploration grids, and RaiseGoalLevel turns the new values into
 * goal levels. The unlock passes compare that state with the static tables and repeat, because one
 * opened entry can meet the condition of another that was already passed. AdvanceChapter takes the
 * story one step on, then updates the tips, sites and flags that follow from the chapter. The
 * unlock and achievement functions work on g_ProgressData itself, and notices, achievements and
 * map lookups are skipped while their service pointer is null.
 */
#include "game/data/progress_data.h"
#include "game/data/war_notices.h"

#include <algorithm>
#include <cstring>

#include "game/data/campaign_services.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/system_data.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"

CProgressData g_ProgressData = {};

namespace {

constexpr u32 kNoSelectedRow = 65535;
constexpr u32 kPhaseReset = 5;
constexpr u32 kChapterSet = 0x01;
constexpr u32 kGridCells = kGridSize * kGridSize;
constexpr u32 kNoChapter = kChapterCount;  // chapter bytes from 190 set no condition

const S_GOAL_DEFINITION* GetGoalDefinition(u32 row, u32 goal) {
  return row < kGoalRowCount ? g_GoalTable.GetGoal(row, goal) : nullptr;
}

u32 LevelCountOf(const S_GOAL_DEFINITION& goal) { return std::min<u32>(goal.levelCount, kGoalMaxLevels); }

// The last threshold is the most a counter may hold: thresholds 5 and 10 give 10. A goal without
// levels gives 0, which pins its counter at 0.
u32 CapOf(const S_GOAL_DEFINITION& goal) {
  const u32 levels = LevelCountOf(goal);
  return levels ? goal.thresholds[levels - 1] : 0;
}

// Copied bytewise because the counter sits in a plain byte array of a packed record. The same four
// bytes are bits 0-31 of a collection goal, so the definition's kind must decide how they are
// read.
u32 ReadCounter(const S_GOAL_PROGRESS& progress) {
  u32 counter;
  std::memcpy(&counter, progress.data, sizeof(counter));
  return counter;
}

void WriteCounter(S_GOAL_PROGRESS& progress, u32 counter) { std::memcpy(progress.data, &counter, sizeof(counter)); }

u32 CountCollectionBits(const S_GOAL_PROGRESS& progress) {
  u32 count = 0;
  for (u32 n = 0; n < kCollectionBits; ++n) count += TestBit(progress.data, n);
  return count;
}

void QueueGoalNotice(u32 row, u32 goal) {
  if (g_CampaignServices.goalNotices) g_CampaignServices.goalNotices->QueueGoalNotice(row, goal);
}

void RequestProgressAchievement(u32 id) {
  if (g_CampaignServices.achievements && !g_ProgressData.IsAchievementLockedChapter()) RequestAchievement(id);
}

// Requests `ids[k]` for every threshold `at[k]` the count reaches.
template <u32 N>
void RequestByCount(u32 count, const u32 (&at)[N], const u32 (&ids)[N]) {
  // A count of 30 against 1, 30 and 100 asks for the first two ids. Ids already asked for are
  // asked for again on the next check.
  for (u32 k = 0; k < N; ++k) {
    if (count >= at[k]) RequestProgressAchievement(ids[k]);
  }
}

}  // namespace

// ---- Reset and plain fields ---------------------------------------------------

void CProgressData::Reset() {
  // Zeroes the whole object, so the fields whose empty value is not 0 must be set afterwards: the
  // last entry, the selected rows, the grids and the log marks.
  std::memset(this, 0, sizeof(*this));
  m_settingByte = 1;
  m_lastEntryChapter = m_lastEntryWar = kNoLastEntry;
  ResetBattleState();
  m_chapterFlags |= kChapterSet;
  for (u32 n = 0; n < kEntryCount; ++n) {
    const S_ENTRY_CONDITION_RECORD* record = g_EntryConditionTable.GetRecord(n);
    constexpr u32 kOpen = eENTRY_HAS_CONDITION | eENTRY_OPEN_AT_NEW_GAME;
    // Both bits are needed; one alone leaves the entry locked.
    if (record && (record->conditionFlags & kOpen) == kOpen) m_entries[n][0] = eENTRY_OPEN;
  }
  // A set bit means unexplored, so the zeroed grids would read as fully explored without this
  // loop. Rows 32 and 33 are left at zero.
  for (u32 row = 0; row < kExplorationRowCount; ++row) {
    for (u32 cell = 0; cell < kGridCells; ++cell) WriteBit(m_rows[row].grid, cell, true);
  }
  ClearLog();
}

void CProgressData::StoreLastEntry(i32 chapter, u32 mode, i32 war, bool clearEntryBits) {
  // 254 is the largest value stored as it is; 255 is the mark for none, so -1, 255 and 300 end up
  // as 255.
  const auto asByte = [](i32 v) { return v >= 0 && v < kNoLastEntry ? static_cast<u8>(v) : kNoLastEntry; };
  m_lastEntryChapter = asByte(chapter);
  m_lastEntryWar = asByte(war);
  m_lastEntryMode = static_cast<u8>(std::min<u32>(mode, 0xFF));
  if (clearEntryBits) m_entryByte &= static_cast<u8>(~0xC0u);
}

void CProgressData::ClearLog() {
  std::memset(m_log, 0, sizeof(m_log));
  for (S_LOG_RECORD& record : m_log) record.bytes[4] = kLogEmpty;
  m_logIndex = 0;
}

void CProgressData::ResetBattleState() {
  m_phase = kPhaseReset;
  m_selectedRow = kNoSelectedRow;
  m_selectedRowNext = kNoSelectedRow;
}

bool CProgressData::SanitizeLoaded() {
  // A refused copy is left unchanged. The row is repaired instead of refused because 65535 is a
  // valid state for it.
  if (m_chapter >= kChapterCount || m_logIndex >= kLogCount) return false;
  if (m_selectedRow >= kGoalRowCount) m_selectedRow = kNoSelectedRow;
  return true;
}

void CProgressData::SetEntryState(u32 n, u32 state) {
  if (n >= kEntryCount) return;
  // Stored before the hook runs, since OpenRowsOfEntries reads the state back to find the rows to
  // open. Setting 3 or 4 directly skips the hook, but the next entry to reach 2 also opens those
  // rows, because the pass accepts 2 and above.
  m_entries[n][0] = static_cast<u8>(state);
  if (state == 2) OpenRowsOfEntries();
  if (state >= 2) SetBit(eNOTICE_ENTRY, false);
}

void CProgressData::SetChapter(u32 chapter) {
  // Not range-checked here; AdvanceChapter passes a chapter below kChapterCount. The flag bit set
  // at the end makes AdvanceChapter answer true without moving until the bit is cleared.
  m_chapter = chapter;
  RefreshWorldFlags();
  m_chapterFlags |= kChapterSet;
}

const S_CHAPTER_STEP_RECORD* CProgressData::GetChapterRecord() const { return g_PersonTable.GetChapterStep(m_chapter); }

u8 CProgressData::GetChapterByte(u32 n) const {
  const S_CHAPTER_STEP_RECORD* record = GetChapterRecord();
  return record && n < sizeof(record->head) ? record->head[n] : 0;
}

u16 CProgressData::GetChapterFlagWord() const {
  const S_CHAPTER_STEP_RECORD* record = GetChapterRecord();
  return record ? record->chapterFlags : 0;
}

bool CProgressData::IsAchievementLockedChapter() const {
  return (GetChapterFlagWord() & eCHAPTER_ACHIEVEMENTS_LOCKED) != 0;
}

void CProgressData::SetAllNoticeBits() {
  static constexpr u8 kBits[] = {60, 61, 63, 64, 65, 66, 67, 68, 70, 71, 72, 73, 75, 78, 79, 81, 82, 83, 84, 85};
  for (u8 b : kBits) SetBit(b, true);
}

void CProgressData::PushLogEntry(const u8 (&record)[kLogRecordSize]) {
  if (m_logIndex >= kLogCount) m_logIndex = 0;
  // The index names the newest record, not the next free slot. After a reset slot 0 is empty, so
  // the first push stays there, the second goes to 1 and the 51st wraps from 49 to 0. A record
  // whose own byte 4 is 255 leaves its slot looking empty, and the next push overwrites it.
  if (m_log[m_logIndex].bytes[4] < kLogEmpty) m_logIndex = static_cast<u8>((m_logIndex + 1) % kLogCount);
  std::memcpy(m_log[m_logIndex].bytes, record, kLogRecordSize);
}

// ---- Goals --------------------------------------------------------------------

const u8* GetGoalLevelRecord(u32 row, u32 goal, u32 level) {
  const S_GOAL_DEFINITION* definition = GetGoalDefinition(row, goal);
  return definition && level >= 1 && level <= 3 ? definition->levelRecords[level - 1] : nullptr;
}

u8 CProgressData::GetGoalLevel(u32 row, u32 goal) const {
  return row < kGoalRowCount && goal < kGoalsPerRow ? m_rows[row].goals[goal].level : 0;
}

u32 CProgressData::GetGoalValue(u32 row, u32 goal) const {
  const S_GOAL_DEFINITION* definition = GetGoalDefinition(row, goal);
  if (!definition || goal >= kGoalsPerRow) return 0;
  const S_GOAL_PROGRESS& progress = m_rows[row].goals[goal];
  switch (definition->kind) {
    case eGOAL_COUNTER:
    case eGOAL_EVENT_COUNTER:
    case eGOAL_EXPLORATION: return ReadCounter(progress);
    case eGOAL_COLLECTION: return CountCollectionBits(progress);
    default: return 0;
  }
}

f32 CProgressData::GetGoalRatio(u32 row, u32 goal) const {
  const S_GOAL_DEFINITION* definition = GetGoalDefinition(row, goal);
  if (!definition) return 0.0f;
  const u32 levels = LevelCountOf(*definition);
  if (levels == 0) return 0.0f;
  const f32 value = static_cast<f32>(GetGoalValue(row, goal));
  f32 low = 0.0f;
  f32 high = definition->thresholds[0];
  // The ratio restarts at each level. With thresholds 5 and 10 a value of 7 is at level 1 and
  // gives (7 - 5) / (10 - 5) = 0.4. A goal with a single level is measured from 0 to its
  // threshold, without looking at the stored level.
  if (levels > 1) {
    const u32 level = GetGoalLevel(row, goal);
    if (level >= levels) return 1.0f;
    low = level == 0 ? 0.0f : definition->thresholds[level - 1];
    high = definition->thresholds[level];
  }
  // Equal or falling thresholds would make the divisor zero or negative.
  if (high <= low) return value >= high ? 1.0f : 0.0f;
  return std::clamp((value - low) / (high - low), 0.0f, 1.0f);
}

f32 CProgressData::GetGoalCompletion(u32 row, u32 goal) const {
  const S_GOAL_DEFINITION* definition = GetGoalDefinition(row, goal);
  if (!definition || LevelCountOf(*definition) == 0) return 0.0f;
  const u32 cap = CapOf(*definition);
  if (cap == 0) return 1.0f;
  return std::clamp(static_cast<f32>(GetGoalValue(row, goal)) / static_cast<f32>(cap), 0.0f, 1.0f);
}

bool CProgressData::IsGoalOpen(u32 row, u32 goal) const {
  if (goal < 4) return true;
  // Worked out on each call and never stored, so clearing the flag closes goal 4 again while its
  // progress stays.
  if (goal != 4 || !IsGameFlagSet(eFLAG_POST_GAME)) return false;
  for (u32 g = 0; g < 4; ++g) {
    if (GetGoalLevel(row, g) < g_GoalTable.GetLevelCount(row, g)) return false;
  }
  return true;
}

void CProgressData::RaiseGoalLevel(S_GOAL_PROGRESS& progress, const S_GOAL_DEFINITION& goal, u32 value) {
  const u32 levels = LevelCountOf(goal);
  // Searches from the top, so one large step can pass several levels at once: with thresholds 5
  // and 10 a value of 12 gives level 2 directly. The max keeps a level already reached from
  // dropping.
  for (u32 i = levels; i > 0; --i) {
    if (goal.thresholds[i - 1] <= value) {
      progress.level = static_cast<u8>(std::max<u32>(progress.level, i));
      return;
    }
  }
}

u32 CProgressData::AddGoalProgress(u32 row, u32 event, u32 amount, u32 notify) {
  // Events 34 and 35 move nothing here, not even collection goals, although both are below
  // kCollectionBits.
  if (event == 34 || event == 35 || row >= kGoalRowCount) return 0;
  u32 result = 0;
  for (u32 g = 0; g < kGoalsPerRow; ++g) {
    const S_GOAL_DEFINITION* goal = GetGoalDefinition(row, g);
    // Checked again for each goal in rising order, so an event that completes the last of goals
    // 0-3 can already count for goal 4 in the same call.
    if (!goal || !IsGoalOpen(row, g)) continue;
    S_GOAL_PROGRESS& progress = m_rows[row].goals[g];
    if (goal->kind == eGOAL_EVENT_COUNTER && goal->event == event) {
      // Added in 64 bits so that a huge amount reaches the cap instead of wrapping round to a
      // small counter.
      const u32 counter = static_cast<u32>(std::min<u64>(u64{ReadCounter(progress)} + amount, CapOf(*goal)));
      WriteCounter(progress, counter);
      // Tested before the level is raised, so the add that completes the goal still queues a
      // notice and later ones do not. `notify` has no say here; it governs collection goals.
      if (progress.level < LevelCountOf(*goal)) QueueGoalNotice(row, g);
      RaiseGoalLevel(progress, *goal, counter);
    } else if (goal->kind == eGOAL_COLLECTION && event < kCollectionBits && !TestBit(progress.data, event)) {
      WriteBit(progress.data, event, true);
      RaiseGoalLevel(progress, *goal, CountCollectionBits(progress));
      if (notify) {
        QueueGoalNotice(row, g);
        result = 1;
      }
    }
  }
  return result;
}

void CProgressData::AddCounterGoalStep(u32 row, u32 event) {
  if (row >= kGoalRowCount) return;
  for (u32 g = 0; g < kGoalsPerRow; ++g) {
    const S_GOAL_DEFINITION* goal = GetGoalDefinition(row, g);
    // Plain counters are a separate kind from event counters, so AddGoalProgress leaves them alone
    // and this method leaves event counters alone.
    if (!goal || !IsGoalOpen(row, g) || goal->kind != eGOAL_COUNTER || goal->event != event) continue;
    S_GOAL_PROGRESS& progress = m_rows[row].goals[g];
    const u32 counter = static_cast<u32>(std::min<u64>(u64{ReadCounter(progress)} + 1, CapOf(*goal)));
    WriteCounter(progress, counter);
    if (progress.level < LevelCountOf(*goal)) QueueGoalNotice(row, g);
    RaiseGoalLevel(progress, *goal, counter);
  }
}

bool CProgressData::IsCellExplored(u32 row, u32 x, u32 z) const {
  return row < kGoalRowCount && x < kGridSize && z < kGridSize && !TestBit(m_rows[row].grid, z * kGridSize + x);
}

void CProgressData::SetCellUnexplored(u32 row, u32 x, u32 z, bool on) {
  if (row < kGoalRowCount && x < kGridSize && z < kGridSize) WriteBit(m_rows[row].grid, z * kGridSize + x, on);
}

void CProgressData::UpdateExplorationGoals(u32 row) {
  IExplorationMaps* maps = g_CampaignServices.exploration;
  if (!maps || row >= kGoalRowCount) return;
  constexpr u32 kRegions = 32;
  u32 counted[kRegions] = {};
  u32 explored[kRegions] = {};
  bool measured = false;
  for (u32 g = 0; g < kGoalsPerRow; ++g) {
    const S_GOAL_DEFINITION* goal = GetGoalDefinition(row, g);
    if (!goal || goal->kind != eGOAL_EXPLORATION || !IsGoalOpen(row, g)) continue;
    // The 2,500 cells are measured at most once per call, and only if the row has an open
    // exploration goal. Further exploration goals of the row reuse the counts.
    if (!measured) {
      measured = true;
      for (u32 z = 0; z < kGridSize; ++z) {
        for (u32 x = 0; x < kGridSize; ++x) {
          // The centre of the cell: column 0 lies at 5,500 and column 49 at 54,500.
          const f32 cx = 5500.0f + 1000.0f * x;
          const f32 cz = 5500.0f + 1000.0f * z;
          const i32 region = maps->GetAreaRegion(cx, cz);
          if (region < 0 || region >= static_cast<i32>(kRegions)) continue;
          f32 wx = 0.0f;
          f32 wz = 0.0f;
          maps->AreaMapToWorld(cx, cz, &wx, &wz);
          // Cells outside the stage map enter neither count, so they cannot hold a region below
          // its share.
          if (!maps->IsStageCellSet(wx * 0.001f, wz * 0.001f)) continue;
          ++counted[region];
          explored[region] += IsCellExplored(row, x, z);
        }
      }
    }
    u32 regions = 0;
    for (u32 r = 0; r < kRegions; ++r) {
      // A region counts from 90 percent: 113 of 125 cells is 0.904 and passes, 112 is 0.896 and
      // does not. Regions without cells are left out, which also avoids dividing by zero.
      if (counted[r] && static_cast<f32>(explored[r]) / static_cast<f32>(counted[r]) >= 0.9f) ++regions;
    }
    S_GOAL_PROGRESS& progress = m_rows[row].goals[g];
    // The counter keeps the best number of regions so far, so a notice goes out only when that
    // number grows.
    if (regions <= ReadCounter(progress)) continue;
    QueueGoalNotice(row, g);
    WriteCounter(progress, regions);
    RaiseGoalLevel(progress, *goal, regions);
  }
}

// ---- Unlock passes ------------------------------------------------------------

bool EvaluateEntryConditions() {
  bool changed = false;
  for (u32 n = 0; n < kEntryCount; ++n) {
    const S_ENTRY_CONDITION_RECORD* record = g_EntryConditionTable.GetRecord(n);
    if (!record || g_ProgressData.GetEntryState(n) != eENTRY_LOCKED) continue;
    if (!(record->conditionFlags & eENTRY_HAS_CONDITION)) continue;
    // Fields out of range are unused and count neither for nor against. Mode 0 needs each used
    // field to hold, other modes need one. Without `inRange > 0` a mode 0 record with no used
    // field would open at once.
    u32 inRange = 0;
    u32 held = 0;
    auto field = [&](bool valid, bool holds) {
      if (!valid) return;
      ++inRange;
      held += holds;
    };
    // The states must match exactly: a condition on state 1 no longer holds once that entry has
    // moved on to 2.
    field(record->firstEntry < kEntryCount, g_ProgressData.GetEntryState(record->firstEntry) == record->firstState);
    field(record->secondEntry < kEntryCount, g_ProgressData.GetEntryState(record->secondEntry) == record->secondState);
    for (u16 gallery : record->flags) field(gallery < kGalleryCount, IsGameFlagSet(eFLAG_GALLERY + gallery));
    field(record->war < kWarCount, g_WarRecordData.GetWarState(record->war) >= eWAR_WON);
    field(record->progressBit < 128, g_ProgressData.IsBitSet(record->progressBit));
    const bool met = record->mode == 0 ? inRange > 0 && held == inRange : held > 0;
    if (!met) continue;
    g_ProgressData.SetEntryState(n, eENTRY_OPEN);
    changed = true;
  }
  return changed;
}

bool UnlockWarsByProgress() {
  bool changed = false;
  for (u32 list = 0; list < kWarChapterCount; ++list) {
    for (u32 k = 0; k < g_WarTable.GetChapterListCount(list); ++k) {
      const S_WAR_RECORD* record = g_WarTable.GetRecordInChapter(list, k);
      S_WAR_PROGRESS* war = g_WarRecordData.GetWar(static_cast<u32>(g_WarTable.GetWarInChapter(list, k)));
      if (!record || !war || war->state != eWAR_LOCKED) continue;
      // A required war or entry out of range is no requirement, so a war with neither opens on the
      // first pass.
      if (record->requiredWar < kWarCount && g_WarRecordData.GetWarState(record->requiredWar) < eWAR_WON) continue;
      if (record->requiredEntry < kEntryCount &&
          g_ProgressData.GetEntryState(record->requiredEntry) != record->requiredState) {
        continue;
      }
      war->state = eWAR_AVAILABLE;
      NoteWarUnlocked(static_cast<u32>(g_WarTable.GetWarInChapter(list, k)));
      OpenChapterList(record->chapter);
      changed = true;
    }
  }
  return changed;
}

bool UpdateProgressUnlocks() {
  bool entries = EvaluateEntryConditions();
  bool wars = UnlockWarsByProgress();
  bool any = entries || wars;
  // Both passes run in each round, entries first so that wars see the new states. The loop ends
  // because the passes only move things out of the locked state and never back.
  while (entries || wars) {
    RefreshChapterCursors();
    entries = EvaluateEntryConditions();
    wars = UnlockWarsByProgress();
  }
  // The call stands first so that `any` cannot short-circuit it away.
  return RefreshWorldFlags() || any;
}

void RefreshChapterCursors() {
  const i32 stage = g_CampaignServices.stageResult ? g_CampaignServices.stageResult->GetCurrentStageIndex() : -1;
  for (u32 list = 0; list < kWarChapterCount; ++list) {
    // Without a stage result the index is -1, which becomes 255 in the byte.
    u8 current = static_cast<u8>(stage);
    for (u32 k = 0; k < g_WarTable.GetChapterListCount(list); ++k) {
      const i32 war = g_WarTable.GetWarInChapter(list, k);
      if (g_WarRecordData.GetWarState(static_cast<u32>(war)) == eWAR_AVAILABLE) {
        current = static_cast<u8>(war);
        break;
      }
    }
    g_WarRecordData.m_cursors[list].currentWar = current;
  }
}

namespace {

bool IsChapterStepMet(const S_CHAPTER_STEP_RECORD& record) {
  switch (record.stepKind) {
    case 0: return IsGameFlagSet(eFLAG_GALLERY + record.value);
    case 1: return record.value < kEntryCount && g_ProgressData.GetEntryState(record.value) != eENTRY_LOCKED;
    // A value outside the entries reads as state 0, so this step and the next kind fail for it.
    case 2: return g_ProgressData.GetEntryState(record.value) >= 3;
    case 3: return g_ProgressData.GetEntryState(record.value) >= 4;
    case 4: return g_WarRecordData.GetWarState(record.value) >= eWAR_WON;
    default: return true;
  }
}

}  // namespace

bool AdvanceChapter() {
  CProgressData& progress = g_ProgressData;
  if (progress.m_chapterFlags & kChapterSet) return true;
  if (progress.GetChapterFlagWord() & eCHAPTER_STOP) return false;
  for (u32 chapter = progress.m_chapter + 1; chapter < kChapterCount; ++chapter) {
    const S_CHAPTER_STEP_RECORD* record = g_PersonTable.GetChapterStep(chapter);
    if (!record || !(record->chapterFlags & eCHAPTER_STEP)) continue;
    // The first step record ahead decides alone. When its condition fails, the search ends here
    // and later steps are not tried, even if theirs would hold.
    if (!IsChapterStepMet(*record)) return false;
    progress.SetChapter(chapter);
    if (record->chapterFlags & eCHAPTER_REFRESH_SITES) RefreshSites(0);
    UnlockRecordsForChapter(chapter);
    if (progress.IsBitSet(eNOTICE_LIMIT_CHAPTER) && chapter >= g_CharaParamTable.GetLimitChapter()) {
      progress.SetBit(eNOTICE_LIMIT_CHAPTER, false);
    }
    if (g_CampaignServices.battle) g_CampaignServices.battle->RefreshOfficerData();
    // SetChapter has refreshed the flags once already; this pass runs after the sites, tips and
    // officer data were updated.
    RefreshWorldFlags();
    return true;
  }
  return false;
}

void UnlockRecordsForChapter(u32 chapter) {
  for (u32 r = 0; r < kTipCount; ++r) {
    const S_TIP_RECORD* tip = g_TipTable.GetRecord(r);
    if (!tip || IsGameFlagSet(eFLAG_TIP_UNLOCKED + r)) continue;
    // Compared with "at most", so a jump from chapter 1 to 3 also unlocks the tips of chapter 2.
    if (tip->unlockChapter < kNoChapter && tip->unlockChapter <= chapter) SetGameFlag(eFLAG_TIP_UNLOCKED + r);
  }
}

u32 ResolveChainForChapter(u32 n) {
  u32 tip = n;
  // The step limit ends chains that lead back to themselves.
  for (u32 step = 0; step < kChapterCount; ++step) {
    const S_TIP_RECORD* record = g_TipTable.GetRecord(tip);
    if (!record || record->chainChapter >= kNoChapter || record->chainChapter > g_ProgressData.m_chapter ||
        record->nextTip >= kTipCount) {
      break;
    }
    tip = record->nextTip;
  }
  return tip;
}

bool OpenRowsOfEntries() {
  bool opened = false;
  for (u32 n = 0; n < CGoalTable::kOverrideCount; ++n) {
    const S_GOAL_OVERRIDE* pair = g_GoalTable.GetOverride(n);
    S_GOAL_ROW_PROGRESS* row = pair ? g_ProgressData.GetRow(pair->row) : nullptr;
    if (!row || row->opened || g_ProgressData.GetEntryState(pair->entry) < 2) continue;
    row->opened = 1;
    opened = true;
  }
  return opened;
}

void UnlockGalleryByFlag() {
  if (!(GetSystemFlagByte() & kSystemFlagGalleryPass) || g_ProgressData.IsAchievementLockedChapter()) return;
  for (u32 n = 0; n < kGalleryCount; ++n) {
    const S_GALLERY_ENTRY* entry = g_GalleryTable.GetEntry(n);
    if (entry && entry->category == 17) g_GameFlags.SetFlagFrom307(n, 1);
  }
}

i32 FindActiveOverride(u32 row) {
  for (u32 n = 0; n < CGoalTable::kOverrideCount; ++n) {
    const S_GOAL_OVERRIDE* entry = g_GoalTable.GetOverride(n);
    // Exactly state 2: once the entry moves on to 3, the row falls back to its own set-up.
    if (entry && entry->row == row && g_ProgressData.GetEntryState(entry->entry) == 2) return static_cast<i32>(n);
  }
  return -1;
}

i32 GetRowSetupRecord(u32 row) {
  const i32 active = FindActiveOverride(row);
  if (active >= 0) return g_GoalTable.GetOverride(static_cast<u32>(active))->setup;
  const S_GOAL_ROW* record = g_GoalTable.GetRow(row);
  return record ? record->setup : -1;
}

u32 GetSetupRecordValue(i32 record) {
  const S_GOAL_SETUP_RECORD* setup = record < 0 ? nullptr : g_GoalTable.GetSetupRecord(static_cast<u32>(record));
  return setup ? setup->value : kScenarioNone;
}

// ---- Achievements -------------------------------------------------------------

void CheckEquipItemAchievements() {
  u32 eligible = 0;
  u32 obtained = 0;
  for (u32 i = 0; i < kEquipItemCount; ++i) {
    const S_EQUIP_ITEM_RECORD* item = g_ItemTable.GetEquipItem(i);
    // Takes items with the counted bit set and the add-on bit clear.
    if (!item || (item->flags & (kEquipItemRecordAddOn | kEquipItemRecordCounted)) != kEquipItemRecordCounted) continue;
    ++eligible;
    obtained += (g_RosterData.m_equipItems[i].flags & kEquipItemObtained) != 0;
  }
  if (obtained >= 1) RequestProgressAchievement(3);
  // Without the `eligible` test an empty table would give 0 == 0 and ask for the achievement.
  if (eligible && obtained == eligible) RequestProgressAchievement(4);
}

void CheckConchAchievements() {
  RequestByCount(g_RosterData.m_conchUses, {1, 30, 100}, {23, 24, 25});
}

void CheckFriendshipAchievements() {
  u32 count = 0;
  for (const S_WORLD_PERSON& person : g_WorldStateData.m_persons) {
    count += person.friendship == CWorldStateData::kMaxFriendship;
  }
  RequestByCount(count, {1, 10}, {10, 11});
}

void CheckMaterialAchievements() {
  u32 count = 0;
  for (u32 n = 0; n < kMaterialCount; ++n) {
    const S_MATERIAL_RECORD* material = g_ItemTable.GetMaterial(n);
    count += material && (material->flags & kMaterialCounted) && IsGameFlagSet(eFLAG_MATERIAL + n);
  }
  RequestByCount(count, {10, 100}, {21, 22});
}

void CheckTipAchievements() {
  u32 eligible = 0;
  u32 read = 0;
  for (u32 r = 0; r < kTipCount; ++r) {
    const S_TIP_RECORD* tip = g_TipTable.GetRecord(r);
    if (!tip || tip->unlockChapter >= kNoChapter) continue;
    ++eligible;
    read += IsGameFlagSet(eFLAG_TIP_READ + r);
  }
  RequestByCount(read, {1, 50}, {13, 14});
  if (eligible && read == eligible) RequestProgressAchievement(15);
}

void CheckWarResultAchievements(u32 war, u32 skip) {
  if (skip) return;
  u32 count = 0;
  for (u32 w = 0; w < CWarRecordData::kWarCount; ++w) {
    const S_WAR_PROGRESS& record = g_WarRecordData.m_wars[w];
    // The war passed in counts even if its record does not show the win yet, and the `||` keeps it
    // from counting twice.
    count += w == war || (record.state >= eWAR_WON && record.byte16 == 0);
  }
  RequestByCount(count, {1, 10}, {5, 6});
}

void CheckDungeonAchievements() {
  const u32 row = g_ProgressData.m_selectedRow;
  if (row >= kExplorationRowCount) return;
  u32 complete = 0;
  // A goal without a definition or levels has ratio 0, so a row with such a goal cannot reach the
  // second achievement.
  for (u32 g = 0; g < kGoalsPerRow; ++g) complete += g_ProgressData.GetGoalRatio(row, g) >= 1.0f;
  RequestByCount(complete, {1, kGoalsPerRow}, {35, 36});
}
