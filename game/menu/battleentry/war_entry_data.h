#pragma once
// What the battle-entry pages read of the war table, the scenario records,
// the war progress and the selection, every index checked before a record
// is touched, and the battle-entry state the pages share with the sequence
// that drives them (g_BattleEntryState). Main thread only.
#include "game/data/campaign_data.h"
#include "game/data/game_data_table.h"
#include "game/data/item_data.h"
#include "game/data/war_records.h"

class CUiResourceGroup;

constexpr u32 kWarRewardSlots = 4;
constexpr u32 kRewardRecordCount = kJoinRecordCount;  // 170; ids below it are rewards
constexpr u16 kNoRewardSlot = 0xFFFF;
constexpr u32 kUnlockListEntries = 8;
constexpr u32 kGoalRows = 32;
constexpr u32 kStartPeriodNone = 12;
constexpr u32 kChapterNone = 13;

enum EWarRewardState : u8 { eREWARD_NONE = 0, eREWARD_EARNED = 1, eREWARD_SHOWN = 2 };

// The war's record; null for wars outside 0-61 (negative too).
const S_WAR_RECORD* GetEntryWarRecord(i32 war);
// The war's scenario record; null without one.
const S_SCENARIO_RECORD* GetEntryScenarioRecord(i32 war);
// Byte n (below 60) of the war's scenario record; 0 without one.
u8 GetEntryScenarioByte(i32 war, u32 n);
// Side wars have scenario byte 36 equal to 1.
inline bool IsSideWar(i32 war) { return GetEntryScenarioByte(war, 36) == 1; }
// Scenario byte 37; 12 (none) without a scenario.
u32 GetWarStartPeriod(i32 war);
// The war's map place (u16 at record byte 4); -1 without a record.
i32 GetWarPlace(i32 war);
// The war's second text (u16 at record byte 6, menu list 4); 0 without a record.
u32 GetWarSecondText(i32 war);
// Reward id of slot k (the stage-clear reward at record byte 66 + 4k);
// 0xFFFF without a record or slot.
u16 GetWarRewardId(i32 war, u32 k);
// u16 word n (0-7) of reward record `id`; 0 for ids of 170 or more.
u16 GetRewardWord(u32 id, u32 n);
// Whether some reward record's u16 1 names `id`.
bool IsRewardCondition(u32 id);
// The war's progress (null outside the wars) and its parts.
const S_WAR_PROGRESS* GetEntryWarProgress(i32 war);
u8 GetEntryWarState(i32 war);
// Reward state of slot k; 0 outside.
u8 GetWarRewardState(i32 war, u32 k);
void SetWarRewardState(i32 war, u32 k, u8 state);
// Grade 0-4; 5 (none) without a record or for larger values.
u32 GetWarGrade(i32 war);
// Whether the war's condition k was met: its reward was earned.
bool IsWarConditionMet(i32 war, u32 k);
// Whether the last battle of the war earned its stage-clear reward k: the
// progress record's earned byte k (bytes 4-7, beside the reward states),
// which the grading reads to add the reward's value.
bool IsStageRewardEarned(i32 war, u32 k);

// The chapter list cursor of chapter c (0-12); null outside.
const S_CHAPTER_LIST_CURSOR* GetChapterCursor(i32 chapter);
// The campaign's current chapter (0-12) and setting it; 13 when none.
u32 GetCurrentEntryChapter();
void SetCurrentEntryChapter(u32 chapter);

// The battle-entry state the pages read and write. The sequence's host
// fills the data the pages show at its Load and clears it at its Leave; the
// pages leave their choices in the rest for the driver.
struct SBattleEntryState {
  static constexpr i32 kNone = -1;
  // The war map's place table (file 7493); null while no map is loaded.
  const S_MAP_POINT_RECORD* mapPlaces = nullptr;
  u32 mapPlaceCount = 0;
  // The pending entry (0-7) a page may leave through, and the one asked for.
  i32 pendingUnlockEntry = kNone;
  i32 requestedUnlockEntry = kNone;
  // The current selection: an unlock entry (0-7) and the chara for its portrait.
  i32 selectionEntry = kNone;
  u32 selectionChara = 70;
  // The battle set-up: the chosen war and its two set-up words.
  i32 selectedWar = kNone;
  u32 setupWords[2] = {0, 0};
  // The sequence parameter a page leaves for the driver (70: none).
  u32 sequenceParameter = 70;
  // The screen's title banner; null skips it.
  void (*setTitleImage)(u32 kind, u32 index) = nullptr;
  // Per goal row: its progress row is opened (0: not yet).
  u8 goalOpened[kGoalRows] = {};
  // The open-entry byte: bit e for unlock-list entry e.
  u8 unlockOpenBits = 0;
  // The goal reward table: per goal 20 rows of ten material ids (65535:
  // none), `goalRewardGoals` goals; null while no data is loaded.
  const u16* goalRewards = nullptr;
  u32 goalRewardGoals = 0;
  // The materials' sort keys (130; null: all 0) and grades (the item
  // records' grade bytes).
  const u8* materialSortKeys = nullptr;
  u8 materialGrades[kMaterialCount] = {};
  // The group of the sequence's face pictures: sheet 16066 + a person's
  // portrait offset is its face; null (no faces drawn) while none is loaded.
  const CUiResourceGroup* faceGroup = nullptr;
};

extern SBattleEntryState g_BattleEntryState;

// What the pages show, filled by the battle-entry sequence at its Load from
// the loaded game data and the campaign: the war map's place table (file
// 7493, also handed to the map as g_pMapPlaceTable), the goal rows' opened
// bytes (progress byte 120 of each goal row), the open unlock-list entries
// (the world flags of the chapter: bit e for entry e), the pending unlock
// entry `pendingEntry` (0-7, else none) as the current selection with its
// chara (70 or more: none) and the materials' grades (item byte 5). No data
// gives the goal reward table or the materials' sort keys: they stay none.
void FillShownBattleEntryData(i32 pendingEntry, u32 pendingChara);
// Back to none at Leave, the map's place table too; the driver's words
// (the chosen war, its set-up words, the sequence parameter) stay.
void ClearShownBattleEntryData();

// Goal g's map place is place record 150 + g, unlock-list entry e's record e.
constexpr u32 kGoalPlaceBase = 150;
constexpr u32 kPageClassCount = 7;       // 0-4 goals and unlock entries, 5 and 6 wars
constexpr u32 kPlaceDisplayGroups = 32;  // the goal list's order

// The record of a map place; null outside the place table. A row keeps the
// place its data names; every reader of the record checks it here.
const S_MAP_POINT_RECORD* GetMapPlaceRecord(i32 place);
// Page class and display group of a map place; -1 without its record, and
// for a class of 7 or more (on no page) or a group of 32 or more (in no
// group of the goal list).
i32 GetPlacePageClass(i32 place);
i32 GetPlaceDisplayGroup(i32 place);
// The place of goal row g (0-31) and of unlock-list entry e (0-7); -1 for
// others.
i32 GetGoalPlace(i32 goal);
i32 GetUnlockEntryPlace(i32 entry);

// The title banner's picture `kind`, `index`; nothing without a banner.
void ShowEntryTitle(u32 kind, u32 index);

// Goal `goal` (0-31) becomes the campaign's current selection (kind goal):
// its set-up record, the request's chara pair and a reset battle state; the
// unlock-entry selection goes. Goals outside the table change nothing.
void SelectEntryGoal(i32 goal);
