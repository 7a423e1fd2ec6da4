#pragma once
// CProgressData: where the campaign stands (128 progress entries, the
// current chapter, goal progress of 34 rows with the exploration grids, a
// ring of the last 50 log records, progress and notice bits); one of the save
// block's sections, saved as its memory image. Also the passes that move the
// campaign forward and the progress achievements.
#include <cstddef>

#include "game/data/bit_array.h"
#include "game/data/campaign_data.h"
#include "game/data/person_data.h"

// Progress bits with a meaning here; 56-95 are notice bits.
enum EProgressBit : u32 {
  eNOTICE_SLOT_RECORD_A = 60,  // cleared when a roster slot record is added
  eNOTICE_SLOT_RECORD_B = 62,
  eNOTICE_CATEGORY1 = 63,      // an item of category 1 obtained
  eNOTICE_EQUIP_ITEM = 64,     // an equip item changed
  eNOTICE_MATERIAL = 65,       // a material obtained
  eNOTICE_ENTRY = 66,          // an entry reached state 2 or more
  eNOTICE_WORLD_PERSON = 67,   // a world-state person flagged
  eNOTICE_SELECTION_A = 70,    // a selection applied
  eNOTICE_SELECTION_B = 71,
  eNOTICE_LIMIT_CHAPTER = 84,  // the chapter reached the chara table's limit chapter
  eNOTICE_AFTER_LOAD = 90,     // cleared after every load
};

// MenuLockBits: three bytes of the progress bits whose set bits hide menu
// entries (and tabs and buttons) until the story opens their features.
enum EMenuLockByte : u32 { eMENU_LOCK_A = 13, eMENU_LOCK_B = 14, eMENU_LOCK_C = 15 };

// Bits of the progress data's flag byte and of its second story flag byte.
constexpr u8 kStoryScenesPending = 0x01;  // m_chapterFlags: the story step has scenes to play
constexpr u8 kStoryFurtherMode = 0x04;    // m_storyFlags2

enum EEntryState : u8 { eENTRY_LOCKED = 0, eENTRY_OPEN = 1 };

constexpr u32 kGoalRowCount = 34;
constexpr u32 kExplorationRowCount = 32;  // rows with exploration grids
constexpr u32 kGridSize = 50;
constexpr u32 kCollectionBits = 130;
constexpr u32 kLogCount = 50;
constexpr u32 kLogRecordSize = 264;
constexpr u32 kLogEmpty = 255;  // byte 4 of an empty log slot
constexpr u32 kStoryFieldCount = 8;  // the story sequences' unlock categories
constexpr u32 kFieldBoxBits = 32;
constexpr u8 kNoLastEntry = 255;

#pragma pack(push, 1)

struct S_GOAL_PROGRESS {
  u8 level;  // 0 to the goal's level count
  u8 reserved1[3];
  u8 data[20];  // counter goals: u32 counter; collection goals: bits 0-129
};
static_assert(sizeof(S_GOAL_PROGRESS) == 24);

struct S_GOAL_ROW_PROGRESS {
  S_GOAL_PROGRESS goals[kGoalsPerRow];
  u8 opened;  // set by the state-2 hook
  u8 byte121;
  u8 grid[313];  // bit z x 50 + x set: cell (x, z) unexplored
  u8 reserved435[69];
};
static_assert(sizeof(S_GOAL_ROW_PROGRESS) == 504);
static_assert(offsetof(S_GOAL_ROW_PROGRESS, opened) == 120 && offsetof(S_GOAL_ROW_PROGRESS, grid) == 122);

struct S_LOG_RECORD {
  u8 bytes[kLogRecordSize];  // byte 4: 255 while the slot is empty; the rest is the pushers'
};

class CProgressData {
 public:
  // New game.
  void Reset();
  void ClearLog();
  // Phase 5 and selected-row word -1.
  void ResetBattleState();
  // Range checks of a loaded copy: false (refuse) for a chapter past 189 or a
  // log index past 49; a selected row outside the rows becomes none.
  bool SanitizeLoaded();
  // After every load: clears notice bit 90.
  void OnLoaded() { SetBit(eNOTICE_AFTER_LOAD, false); }

  u8 GetEntryState(u32 n) const { return n < kEntryCount ? m_entries[n][0] : 0; }
  // State 2 runs the state-2 hook; states 2 and above clear notice bit 66.
  void SetEntryState(u32 n, u32 state);

  // Stores the chapter, refreshes the world flags and sets chapter flag bit 0.
  void SetChapter(u32 chapter);
  // The current chapter's record; null outside the chapters.
  const S_CHAPTER_STEP_RECORD* GetChapterRecord() const;
  u8 GetChapterByte(u32 n) const;  // bytes 0-4 of the current chapter's record; 0 without one
  u16 GetChapterFlagWord() const;
  bool IsAchievementLockedChapter() const;

  // Box `box` (below 32) of story field `field` (below 8); false outside them.
  bool IsFieldBoxOpened(u32 field, u32 box) const {
    return field < kStoryFieldCount && box < kFieldBoxBits && TestBit(m_openedBoxes[field], box);
  }
  void SetFieldBoxOpened(u32 field, u32 box) {
    if (field < kStoryFieldCount && box < kFieldBoxBits) WriteBit(m_openedBoxes[field], box, true);
  }
  // The stage menus' battle entry: chapter and war (255 for one outside a
  // byte), the game mode; bits 6 and 7 of the entry byte cleared on asking.
  void StoreLastEntry(i32 chapter, u32 mode, i32 war, bool clearEntryBits);

  bool IsBitSet(u32 b) const { return b < 128 && TestBit(m_bits, b); }
  // Bit 0-7 of a menu lock byte.
  bool IsMenuLocked(EMenuLockByte byte, u32 bit) const { return bit < 8 && IsBitSet(8 * byte + bit); }
  // A value of the camp screens' numbered menu lock bytes (menu lock byte n
  // is progress byte n, bits 8n to 8n + 7) is set.
  bool IsMenuLockValueSet(u32 byte, u8 value) const { return byte < sizeof m_bits && (m_bits[byte] & value) != 0; }
  void SetBit(u32 b, bool on) {
    if (b < 128) WriteBit(m_bits, b, on);
  }
  void SetAllNoticeBits();
  // The event counter byte: one step up, never past 255.
  void CountUpEvent() {
    if (m_eventCounter < 255) ++m_eventCounter;
  }

  // Copies the record into the slot at the ring index, advancing the index
  // first when that slot is in use.
  void PushLogEntry(const u8 (&record)[kLogRecordSize]);

  S_GOAL_ROW_PROGRESS* GetRow(u32 row) { return row < kGoalRowCount ? &m_rows[row] : nullptr; }
  const S_GOAL_ROW_PROGRESS* GetRow(u32 row) const { return row < kGoalRowCount ? &m_rows[row] : nullptr; }
  u8 GetGoalLevel(u32 row, u32 goal) const;
  // Counter goals: the counter; collection goals: the set bits; else 0.
  u32 GetGoalValue(u32 row, u32 goal) const;
  // 0.0-1.0 toward the next threshold.
  f32 GetGoalRatio(u32 row, u32 goal) const;
  // Value over the goal's cap, 0.0-1.0.
  f32 GetGoalCompletion(u32 row, u32 goal) const;
  // Goals 0-3 always; goal 4 once goals 0-3 reached their level counts and
  // game flag 14,151 is set.
  bool IsGoalOpen(u32 row, u32 goal) const;
  // Event counters of the event and collection bits (events below 130) of the
  // row's open goals. 1 when a collection goal took a new bit with `notify`.
  u32 AddGoalProgress(u32 row, u32 event, u32 amount, u32 notify);
  // One step on the row's plain counters of the event.
  void AddCounterGoalStep(u32 row, u32 event);
  void UpdateExplorationGoals(u32 row);
  // Cells outside the 50 x 50 grid read as unexplored and are not written.
  bool IsCellExplored(u32 row, u32 x, u32 z) const;
  void SetCellUnexplored(u32 row, u32 x, u32 z, bool on);

  u8 m_entries[kEntryCount][2];  // byte 0: EEntryState or 2-4
  S_GOAL_ROW_PROGRESS m_rows[kGoalRowCount];
  // The story fields' opened boxes, 32 bits per field (the sequence's
  // unlock category), and the last battle entry of the stage menus.
  u8 m_openedBoxes[kStoryFieldCount][4];
  u8 m_lastEntryMode;     // 1 or 2; 0 before any entry
  u8 m_entryByte;         // bits 6 and 7 cleared by an entry of two characters
  u8 m_lastEntryChapter;  // 255: none
  u8 m_lastEntryWar;      // 255: none
  u8 m_reserved17428[316];
  S_LOG_RECORD m_log[kLogCount];
  u32 m_chapter;  // 0-189
  u8 m_logIndex;  // 0-49
  u8 m_settingByte;  // passed to and written back by the battle set-up
  u8 m_phase;        // 5 after reset, 3 after a selection
  u8 m_reserved30951;
  u16 m_selectedRow;      // 65535: none
  u16 m_selectedRowNext;  // 65535 after a reset or a selection
  u8 m_bits[16];          // progress bits 0-127
  u8 m_chapterFlags;      // bit 0: set at reset and whenever the chapter is set
  u8 m_storyFlags2;       // kStoryFurtherMode: the campaign began in the title's further mode
  u8 m_bonusFlags;        // the one-time bonuses asked for (kBonusRequestBits)
  u8 m_eventCounter;      // raised by battle events, stops at 255; 0 at a new game
  u8 m_reserved30976[128];

 private:
  void RaiseGoalLevel(S_GOAL_PROGRESS& progress, const S_GOAL_DEFINITION& goal, u32 value);
};

#pragma pack(pop)

static_assert(sizeof(CProgressData) == 31104);
static_assert(offsetof(CProgressData, m_openedBoxes) == 17392 && offsetof(CProgressData, m_reserved17428) == 17428);
static_assert(offsetof(CProgressData, m_rows) == 256 && offsetof(CProgressData, m_log) == 17744);
static_assert(offsetof(CProgressData, m_chapter) == 30944 && offsetof(CProgressData, m_logIndex) == 30948);
static_assert(offsetof(CProgressData, m_selectedRow) == 30952 && offsetof(CProgressData, m_bits) == 30956);
static_assert(offsetof(CProgressData, m_chapterFlags) == 30972 && offsetof(CProgressData, m_storyFlags2) == 30973);
static_assert(offsetof(CProgressData, m_bonusFlags) == 30974 && offsetof(CProgressData, m_eventCounter) == 30975);

extern CProgressData g_ProgressData;

inline void ClearProgressRecord() { g_ProgressData.Reset(); }
// Old name of ResetBattleState.
inline void ClearCurrentEntry() { g_ProgressData.ResetBattleState(); }

// The 8-byte record of level 1-3; null outside.
const u8* GetGoalLevelRecord(u32 row, u32 goal, u32 level);

// Entries in state 0 whose condition record is met go to state 1. True when any changed.
bool EvaluateEntryConditions();
// Locked wars of the chapter lists whose requirements hold become available
// and open their chapter list. True when any opened.
bool UnlockWarsByProgress();
// Both passes until neither changes anything, then the world flags.
bool UpdateProgressUnlocks();
// Byte 5 of each chapter-list cursor: its first available war, else the
// stage-result state's current stage index.
void RefreshChapterCursors();
// Moves to the next chapter step whose condition holds; answers chapter flag bit 0.
bool AdvanceChapter();
inline bool AdvanceStoryStep() { return AdvanceChapter(); }
// Unlocks every tip whose chapter is at most c.
void UnlockRecordsForChapter(u32 chapter);
// Follows the tip chain from n while its chapters are reached; the last tip.
u32 ResolveChainForChapter(u32 n);
// Opens the goal rows of entries in state 2 or more. True when any opened.
bool OpenRowsOfEntries();
// With system flag bit 0x20: every gallery entry of category 17 opens.
void UnlockGalleryByFlag();

// The first override of the row whose progress entry is in state 2; -1 when none.
i32 FindActiveOverride(u32 row);
// The override's set-up record, else the row's own; -1 without a row.
i32 GetRowSetupRecord(u32 row);
// The scenario of set-up record r; 365 without one.
u32 GetSetupRecordValue(i32 record);

// Progress achievements: each asks only while the achievement manager exists
// and the chapter does not lock achievements.
void CheckEquipItemAchievements();
void CheckConchAchievements();
void CheckFriendshipAchievements();
void CheckMaterialAchievements();
void CheckTipAchievements();
void CheckWarResultAchievements(u32 war, u32 skip);
void CheckDungeonAchievements();
