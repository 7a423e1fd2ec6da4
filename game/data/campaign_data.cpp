/*
 * Looks up campaign records by number in loaded data files and returns pointers into them, with
 * null for a number out of range. Three tables also build small indexes in Setup: wars by chapter,
 * unlock entries by category, and the first collectible record of a key. Setup reads through the
 * table's own getters, so the file's data must be in place first, and Unload empties the index
 * again. War lookups also reach into the scenario table and, for joined keys, the saved war
 * records.
 */
#include "game/data/campaign_data.h"

#include <algorithm>

#include "game/data/war_records.h"

CScenarioTable g_ScenarioTable;
CWarTable g_WarTable;
CEntryConditionTable g_EntryConditionTable;
CGoalTable g_GoalTable;
CGalleryTable g_GalleryTable;
CHelpTopicTable g_HelpTopicTable;
CLibraryTable g_LibraryTable;
CStageCollectibleTable g_StageCollectibleTable;
CUnlockListTable g_UnlockListTable;
CTipTable g_TipTable;

const S_SCENARIO_RECORD* CScenarioTable::GetRecord(u32 scenario) const {
  return GetFile().Element<S_SCENARIO_RECORD>(0, scenario, kScenarioCount);
}

// ---- CWarTable ----------------------------------------------------------------

bool CWarTable::Setup() {
  // Append does no bounds check, so a second Setup without this clear would add the wars again and
  // run past the list's capacity.
  m_lists.Clear();
  for (u32 war = 0; war < kWarCount; ++war) {
    const S_WAR_RECORD* record = GetRecord(war);
    // A null record ends the pass, yet Setup still succeeds with the lists built so far.
    if (!record) break;
    // The chapter becomes the list index in Append, so 13 or more must be dropped here.
    if (record->scenario >= kScenarioCount || record->chapter >= kWarChapterCount) continue;
    // Bit 15 is the sign bit of the i16: flags 0x8020 read as negative and the war is listed,
    // 0x0020 is not.
    if (static_cast<i16>(record->flags) >= 0) continue;
    m_lists.Append(record->chapter, war);
  }
  return true;
}

void CWarTable::Unload() {
  // The lists live outside the file data, so they are emptied separately; afterwards the chapter
  // counts are 0 and GetWarInChapter gives -1.
  CDataFileTable::Unload();
  m_lists.Clear();
}

const S_WAR_CHAPTER_HEADER* CWarTable::GetChapterHeader(u32 chapter) const {
  return GetFile().Element<S_WAR_CHAPTER_HEADER>(0, chapter, kWarChapterCount);
}

const S_WAR_RECORD* CWarTable::GetRecord(u32 war) const {
  return GetFile().Element<S_WAR_RECORD>(kWarOffset, war, kWarCount);
}

const S_JOIN_RECORD* CWarTable::GetJoinRecord(u32 n) const {
  return GetFile().Element<S_JOIN_RECORD>(kJoinOffset, n, kJoinRecordCount);
}

const S_WAR_RECORD* CWarTable::GetRecordInChapter(u32 chapter, u32 k) const {
  const i32 war = GetWarInChapter(chapter, k);
  // The -1 must be caught before the cast, which would turn it into a huge war number.
  return war < 0 ? nullptr : GetRecord(static_cast<u32>(war));
}

i32 CWarTable::FindByScenario(u32 scenario) const {
  return GetFile().FindElement<S_WAR_RECORD>(kWarOffset, kWarCount,
                                             [&](const S_WAR_RECORD& war) { return war.scenario == scenario; });
}

u32 CWarTable::GetScenarioId(u32 war) const {
  const S_WAR_RECORD* record = GetRecord(war);
  return record ? record->scenario : kScenarioNone;
}

u32 CWarTable::GetChapter(u32 war) const {
  const S_WAR_RECORD* record = GetRecord(war);
  return record ? record->chapter : kWarChapterCount;
}

const S_SCENARIO_RECORD* CWarTable::GetScenarioRecord(u32 war) const {
  // A war without a record yields scenario 365, which the scenario table answers with null, so no
  // separate check is needed.
  return g_ScenarioTable.GetRecord(GetScenarioId(war));
}

bool CWarTable::HasJoinChara(u32 chara) const {
  return GetFile().FindElement<S_JOIN_RECORD>(kJoinOffset, kJoinRecordCount,
                                              [&](const S_JOIN_RECORD& join) { return join.chara == chara; }) >= 0;
}

// Returns the war and, through outSubSlot, the position within it: a key first found in sub-slot 2
// of war 7 gives 7 and 2. On a miss outSubSlot is left untouched, and it may be null.
i32 CWarTable::FindSubSlotKey(u32 key, u32* outSubSlot) const {
  if (key >= kJoinRecordCount) return -1;
  u32 found = 0;
  const i32 war = GetFile().FindElement<S_WAR_RECORD>(kWarOffset, kWarCount, [&](const S_WAR_RECORD& record) {
    // The counter is captured from outside the lambda and restarts for each war tested; the early
    // return leaves it on the matching sub-slot.
    for (found = 0; found < 4; ++found) {
      if (record.subSlots[found].key == key) return true;
    }
    return false;
  });
  if (war >= 0 && outSubSlot) *outSubSlot = found;
  return war;
}

bool CWarTable::IsKeyJoined(u32 key) const {
  u32 subSlot = 0;
  const i32 war = FindSubSlotKey(key, &subSlot);
  // The war test comes first because -1 must not index the saved records. The table supplies only
  // the position; the joined state comes from g_WarRecordData.
  return war >= 0 && g_WarRecordData.m_wars[war].subSlots[subSlot] >= 1;
}

i32 GetWarInChapterList(u32 chapter, u32 k) { return g_WarTable.GetWarInChapter(chapter, k); }

// ---- CEntryConditionTable, CGoalTable -----------------------------------------

const S_ENTRY_CONDITION_RECORD* CEntryConditionTable::GetRecord(u32 entry) const {
  return GetFile().Element<S_ENTRY_CONDITION_RECORD>(0, entry, kEntryCount);
}

const S_GOAL_ROW* CGoalTable::GetRow(u32 row) const {
  // The limit is the room before the set-up records: 1048 / 20 gives 52 rows.
  return GetFile().Element<S_GOAL_ROW>(0, row, kRowCapacity);
}

const S_GOAL_SETUP_RECORD* CGoalTable::GetSetupRecord(u32 n) const {
  return GetFile().Element<S_GOAL_SETUP_RECORD>(kSetupOffset, n, kSetupCount);
}

const S_GOAL_OVERRIDE* CGoalTable::GetOverride(u32 n) const {
  return GetFile().Element<S_GOAL_OVERRIDE>(kOverrideOffset, n, kOverrideCount);
}

const S_GOAL_DEFINITION* CGoalTable::GetGoal(u32 row, u32 goal) const {
  // Without this check goal 5 of row 0 would read goal 0 of row 1.
  if (goal >= kGoalsPerRow) return nullptr;
  // Definitions lie row after row with no stored count, so the file's size is the limit. Row 2,
  // goal 3 is definition 13, at 1764 + 40 * 13 = 2284. The u64 product keeps a large row from
  // wrapping round to a valid offset.
  return GetFile().At<S_GOAL_DEFINITION>(kDefinitionOffset + sizeof(S_GOAL_DEFINITION) * (u64{kGoalsPerRow} * row + goal));
}

u32 CGoalTable::GetLevelCount(u32 row, u32 goal) const {
  const S_GOAL_DEFINITION* definition = GetGoal(row, goal);
  // The cap matches the size of the thresholds array, so a stored count of 6 gives 4 and loops
  // over the levels stay inside it.
  return definition ? std::min<u32>(definition->levelCount, kGoalMaxLevels) : 0;
}

// ---- CUnlockListTable ---------------------------------------------------------

bool CUnlockListTable::Setup() {
  m_lists.Clear();
  for (u32 n = 0; n < kUnlockEntryCount; ++n) {
    const S_UNLOCK_ENTRY* entry = GetEntry(n);
    if (!entry) break;
    // An entry of an unknown category belongs to no list.
    if (entry->category >= kUnlockCategoryCount) continue;
    // File order is kept, and FindLatestForChapter depends on it.
    m_lists.Append(entry->category, n);
  }
  return true;
}

void CUnlockListTable::Unload() {
  CDataFileTable::Unload();
  m_lists.Clear();
}

const S_UNLOCK_CATEGORY_HEADER* CUnlockListTable::GetCategoryHeader(u32 category) const {
  return GetFile().Element<S_UNLOCK_CATEGORY_HEADER>(0, category, kUnlockCategoryCount);
}

const S_UNLOCK_ENTRY* CUnlockListTable::GetEntry(u32 n) const {
  return GetFile().Element<S_UNLOCK_ENTRY>(kEntryOffset, n, kUnlockEntryCount);
}

const S_UNLOCK_CHAPTER_RECORD* CUnlockListTable::GetChapterRecord(u32 chapter) const {
  // The chapter has no fixed upper limit; the file's size decides. Chapter 2 lies at 736 + 12 * 2
  // = 760.
  return GetFile().At<S_UNLOCK_CHAPTER_RECORD>(kChapterRecordOffset + u64{sizeof(S_UNLOCK_CHAPTER_RECORD)} * chapter);
}

const S_UNLOCK_ENTRY* CUnlockListTable::FindLatestForChapter(u32 category, u32 chapter) const {
  // Testing before the decrement lets an empty list end at once without the unsigned k wrapping.
  // List position decides, not the highest chapter: with required chapters 1, 5, 3 and chapter 6,
  // the entry requiring 3 is returned.
  for (u32 k = GetListCount(category); k-- > 0;) {
    const S_UNLOCK_ENTRY* entry = GetEntry(static_cast<u32>(m_lists.Get(category, k)));
    if (entry && entry->requiredChapter <= chapter) return entry;
  }
  return nullptr;
}

// ---- Tips, help topics, library ------------------------------------------------

const S_TIP_RECORD* CTipTable::GetRecord(u32 tip) const {
  return GetFile().Element<S_TIP_RECORD>(0, tip, kTipCount);
}

const S_HELP_TOPIC* CHelpTopicTable::GetRecord(u32 topic) const {
  return GetFile().Element<S_HELP_TOPIC>(0, topic, kHelpTopicCount);
}

const S_LIBRARY_PAIR* CLibraryTable::GetPair(u32 catalogue, u32 n) const {
  // The first catalogue's 70 pairs of 4 bytes end at 280, where the second begins. A catalogue of
  // 2 or more has an entry count of 0, so no n is in range.
  return GetFile().Element<S_LIBRARY_PAIR>(catalogue == 0 ? 0 : kSecondOffset, n, GetEntryCount(catalogue));
}

// ---- CStageCollectibleTable ---------------------------------------------------

void CStageCollectibleTable::ClearIndex() { std::fill(std::begin(m_firstRecord), std::end(m_firstRecord), kNoRecord); }

bool CStageCollectibleTable::IsValid() const {
  // The count comes from the file itself, so it is checked against the real size: 10 records need
  // 8 + 4 * 10 = 48 bytes.
  return kRecordOffset + u64{sizeof(S_COLLECTIBLE_RECORD)} * GetRecordCount() <= GetFile().GetSize();
}

u32 CStageCollectibleTable::GetRecordCount() const {
  const u16* count = GetFile().At<u16>(4);
  return count ? *count : 0;
}

const S_COLLECTIBLE_RECORD* CStageCollectibleTable::GetRecord(u32 n) const {
  return GetFile().Element<S_COLLECTIBLE_RECORD>(kRecordOffset, n, GetRecordCount());
}

bool CStageCollectibleTable::Setup() {
  ClearIndex();
  const u32 count = GetRecordCount();
  for (u32 n = 0; n < count; ++n) {
    const S_COLLECTIBLE_RECORD* record = GetRecord(n);
    if (!record) break;
    // Keys are signed, so negative ones are dropped as well as those of 100 or more before the key
    // indexes the array.
    if (record->key < 0 || record->key >= static_cast<i32>(kCollectibleKeyCount)) continue;
    // Only the first record of a key is kept: keys 7, 7, 3 set index 7 to 0 and index 3 to 2. The
    // count is a u16, so n is at most 65534 and cannot collide with kNoRecord.
    if (m_firstRecord[record->key] == kNoRecord) m_firstRecord[record->key] = static_cast<u16>(n);
  }
  return true;
}

void CStageCollectibleTable::Unload() {
  CDataFileTable::Unload();
  ClearIndex();
}

// ---- CGalleryTable ------------------------------------------------------------

const S_GALLERY_ENTRY* CGalleryTable::GetEntry(u32 n) const {
  return GetFile().Element<S_GALLERY_ENTRY>(0, n, kGalleryCount);
}

u32 CGalleryTable::Find(u32 type, u32 id) const {
  const i32 n = GetFile().FindElement<S_GALLERY_ENTRY>(
      0, kGalleryCount, [&](const S_GALLERY_ENTRY& entry) { return entry.type == type && entry.id == id; });
  // A miss returns 246, one past the last entry, which GetEntry answers with null.
  return n < 0 ? kGalleryCount : static_cast<u32>(n);
}

u32 CGalleryTable::GetIdOfType(u32 type, u32 n) const {
  const S_GALLERY_ENTRY* entry = GetEntry(n);
  // An n of 246 from a failed Find has no entry, so it falls through to the type's default id,
  // such as 35 for a scene.
  if (entry && entry->type == type) return entry->id;
  switch (type) {
    case eGALLERY_SCENE: return 35;
    case eGALLERY_TYPE1: return 180;
    case eGALLERY_EVENT: return 46;
    case eGALLERY_TYPE5: return 20;
    default: return 0xFFFF;
  }
}
