/*
 * Answers questions about the player's progress by reading the loaded tables against shared global
 * state (game flags, progress, roster, war records and world data), and changes that state in a
 * few places. The completion functions count set flags against table entries, and their counts are
 * pooled into one overall percentage that the milestone functions compare with fixed steps. The
 * notice functions scan a table or a global array and stop at the first match. The chapter replay
 * is the largest writer: it applies the chapter steps up to a target in order, then refreshes what
 * depends on them.
 */
#include "game/data/progress_queries.h"

#include <cassert>

#include "game/data/campaign_data.h"
#include "game/data/campaign_services.h"
#include "game/data/chara_rules.h"
#include "game/data/chara_upgrades.h"
#include "game/data/game_flags.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"

namespace {

constexpr u16 kNone16 = 65535;
constexpr u32 kNotInGallery = 65535;
constexpr u32 kFirstCollectibleFlagKey = 288;  // flag 3 x (15 x key + 288 + i)
constexpr u32 kFlagHelpTopic = 8047;
constexpr u32 kFlagSlotKindActive = 6569;
constexpr u32 kFlagFirstCampGrant = 14158;
constexpr u32 kFlagMilestone = 14160;  // + 0-3: 10, 25, 50, 75 %; + 4: 100 %
constexpr u32 kChapterSetFlag = 0x01;
constexpr u32 kSteppedRows = 32;  // goal rows 0-31
constexpr u8 kRowOpened = 1;
constexpr u8 kRowSettled = 3;
constexpr u8 kListSettled = 3;
constexpr u32 kCollectibleScenarios = 100;
constexpr u32 kEntryKindSettledByWar = 2;
constexpr u8 kGrowthRecruitNotice = eGROWTH_MET_CLEARS;

// An order of 65535 marks an entry that is left out of the gallery, so it counts in neither found
// nor total.
bool IsListedInGallery(const S_GALLERY_ENTRY& entry) { return entry.order < kNotInGallery; }

// Sums `count` over the gallery entries in the gallery that pass `filter`.
template <typename Filter>
S_COMPLETION CountGallery(Filter filter) {
  S_COMPLETION result = {};
  for (u32 n = 0; n < kGalleryCount; ++n) {
    const S_GALLERY_ENTRY* entry = g_GalleryTable.GetEntry(n);
    // The filter runs last, so one with side effects, such as the new-mark test in
    // GetGalleryCategoryState, sees only entries that exist and are listed.
    if (!entry || !IsListedInGallery(*entry) || !filter(n, *entry)) continue;
    ++result.total;
    result.found += IsGameFlagSet(eFLAG_GALLERY + n);
  }
  result.percent = CompletionPercent(result.found, result.total);
  return result;
}

// Slot kind k is offered at the place now: its chapter reached and its add-on installed.
bool IsKindOfferedAt(u32 kind, u32 place) {
  const S_SLOT_KIND_DESCRIPTOR* descriptor = g_CharaParamTable.GetSlotKind(kind);
  if (!descriptor || descriptor->place != place) return false;
  // A chapter value at or above kChapterCount means the kind has no chapter condition; a smaller
  // one must not lie ahead of the current chapter.
  if (descriptor->chapter < kChapterCount && descriptor->chapter > g_ProgressData.m_chapter) return false;
  return !IsAbsentAddOnSlotKind(kind);
}

// Listed wars of opened lists whose state passes `test`.
template <typename Test>
bool HasListedWar(Test test) {
  for (u32 w = 0; w < kWarCount; ++w) {
    const S_WAR_RECORD* record = g_WarTable.GetRecord(w);
    // The chapter bound has to be tested before the next line, which uses the chapter to index
    // m_cursors.
    if (!record || record->scenario >= kScenarioNone || record->chapter >= kWarChapterCount) continue;
    // The cast turns the top bit of the 16-bit flags into a sign, so a non-negative value means
    // the bit is clear and the war is skipped. Lists in state 0 or 1 are skipped too.
    if (static_cast<i16>(record->flags) >= 0 || g_WarRecordData.m_cursors[record->chapter].state < 2) continue;
    if (test(g_WarRecordData.GetWarState(w))) return true;
  }
  return false;
}

// The test runs only on growth records with the party bit, so a chara outside the party can never
// make the result true.
template <typename Test>
bool AnyPartyMember(Test test) {
  for (const CCharaGrowth& growth : g_RosterData.m_growth) {
    if ((growth.m_flags464 & kGrowthParty) && test(growth)) return true;
  }
  return false;
}

// Flag slots in the records hold 65535 when unused; without this check an empty slot would be
// passed on as a flag number.
void SetFlagUnlessNone(u16 flag) {
  if (flag != kNone16) SetGameFlag(flag);
}

// Kinds 1-3: the entry's state, its linked entries' states, its flags and its war.
void ApplyEntryStep(u32 entry, u32 state) {
  // The entry's own state is written even when it has no condition record. The linked entries
  // follow, so if a link names the same entry, the linked state is the one that stays.
  g_ProgressData.SetEntryState(entry, state);
  const S_ENTRY_CONDITION_RECORD* condition = g_EntryConditionTable.GetRecord(entry);
  if (!condition) return;
  g_ProgressData.SetEntryState(condition->firstEntry, condition->firstState);
  g_ProgressData.SetEntryState(condition->secondEntry, condition->secondState);
  for (u16 flag : condition->flags) SetFlagUnlessNone(flag);
  if (condition->war != kNone16) WinWar(condition->war);
}

// Kind 4: the war is won and its charas met; a war that ends its list settles the list.
void ApplyWarStep(u32 war) {
  // The win is applied before the record is looked up, so it happens even for a war number without
  // a record; the charas and the list need the record.
  WinWar(war);
  const S_WAR_RECORD* record = g_WarTable.GetRecord(war);
  if (!record) return;
  for (u16 chara : record->charas) {
    if (chara >= kRosterCharaCount) continue;  // the custom chara has no growth record
    g_RosterData.m_growth[chara].SetUnlockedFlag();
    g_RosterData.m_growth[chara].SetMetFlags();
  }
  if (!(record->flags & kWarFlagChapterStepWin)) return;
  for (u32 e = 0; e < kEntryCount; ++e) {
    const S_ENTRY_CONDITION_RECORD* condition = g_EntryConditionTable.GetRecord(e);
    // Only entries at exactly state 2 move to 3. Entries not yet there, or already past it, keep
    // their state.
    if (condition && condition->kind == kEntryKindSettledByWar && g_ProgressData.GetEntryState(e) == 2) {
      g_ProgressData.SetEntryState(e, 3);
    }
  }
  if (record->chapter < kWarChapterCount) g_WarRecordData.m_cursors[record->chapter].state = kListSettled;
  // With -1 here, GetCurrentChapterList no longer returns the finished list and goes on to look
  // for one that opens by default.
  g_WarRecordData.m_lastOpenedList = -1;
  g_WarRecordData.m_sceneListIndex = -1;
}

}  // namespace

// ---- Completion ---------------------------------------------------------------------

u32 CompletionPercent(u32 found, u32 total) {
  // The equality test comes first, so 0 of 0 gives 100, and an empty set counts as complete.
  if (found == total) return 100;
  if (found == 0 || total == 0) return 0;
  // The product is widened to 64 bits because found * 100 would overflow 32 bits once found passes
  // 42,949,672.
  const u64 percent = u64{found} * 100 / total;
  // Partial progress stays within 1 to 99: 1 of 300 divides to 0 but gives 1, and 199 of 200 gives
  // 99. Here 100 comes only from the equality test above.
  return percent < 1 ? 1 : percent > 99 ? 99 : static_cast<u32>(percent);
}

S_COMPLETION GetGalleryCompletion() {
  return CountGallery([](u32, const S_GALLERY_ENTRY&) { return true; });
}

// hasNew may be null. It is only ever set to 1 and never cleared, so the caller must zero it first
// to get a meaningful answer for this category.
S_COMPLETION GetGalleryCategoryState(u32 category, u32* hasNew) {
  return CountGallery([&](u32 n, const S_GALLERY_ENTRY& entry) {
    if (entry.category != category) return false;
    if (hasNew && IsGameFlagSet(eFLAG_GALLERY + n) && IsGameFlagSet(eFLAG_GALLERY_NEW + n)) *hasNew = 1;
    return true;
  });
}

S_COMPLETION GetCollectionCompletion() {
  S_COMPLETION result = {};
  for (u32 i = 0; i < CPersonTable::kCollectionCount; ++i) {
    const S_COLLECTION_ENTRY* entry = g_PersonTable.GetCollectionEntry(i);
    if (!entry || entry->collectionId == kNone16) continue;
    ++result.total;
    // The flag number is the position in the table, not the entry's collectionId; the id only
    // decides whether the position counts.
    result.found += IsGameFlagSet(i);
  }
  result.percent = result.found >= result.total ? 100 : CompletionPercent(result.found, result.total);
  return result;
}

S_COMPLETION CountScenarioCollectibles(u32 scenario) {
  S_COMPLETION result = {};
  const S_SCENARIO_RECORD* record = g_ScenarioTable.GetRecord(scenario);
  // A scenario without a record skips the loop and yields 0 of 0. Its own percent is then 100, but
  // it adds nothing to the sums that callers build from found and total.
  for (u32 i = 0; record && i < CStageCollectibleTable::kRecordsPerScenario; ++i) {
    if (!g_StageCollectibleTable.HasEntry(scenario, i)) continue;
    ++result.total;
    // Collectible flags lie three apart, with 15 keys for each resource number. Resource 2 and i 4
    // give 3 * (30 + 288 + 4) = 966.
    result.found += IsGameFlagSet(3 * (15 * u32{record->resource} + kFirstCollectibleFlagKey + i));
  }
  result.percent = CompletionPercent(result.found, result.total);
  return result;
}

// Sums the raw counts instead of averaging percentages, so large scenarios weigh more: 1 of 2 and
// 9 of 98 give 10 of 100, which is 10 percent.
S_COMPLETION GetCollectibleCompletion() {
  S_COMPLETION result = {};
  for (u32 scenario = 0; scenario < kCollectibleScenarios; ++scenario) {
    const S_COMPLETION one = CountScenarioCollectibles(scenario);
    result.found += one.found;
    result.total += one.total;
  }
  result.percent = CompletionPercent(result.found, result.total);
  return result;
}

// Pools the counts of the three parts before dividing, so a part with many entries moves the
// result more than a small one. The parts' own percentages are not used.
u32 GetOverallCompletion() {
  const S_COMPLETION parts[] = {GetCollectionCompletion(), GetGalleryCompletion(), GetCollectibleCompletion()};
  u32 found = 0;
  u32 total = 0;
  for (const S_COMPLETION& part : parts) {
    found += part.found;
    total += part.total;
  }
  return CompletionPercent(found, total);
}

namespace {
constexpr u32 kMilestones[] = {10, 25, 50, 75, 100};
constexpr u32 kMilestoneCount = 5;

// The first milestone whose flag is clear; kMilestoneCount when all are set.
u32 FirstOpenMilestone() {
  u32 k = 0;
  while (k < kMilestoneCount && IsGameFlagSet(kFlagMilestone + k)) ++k;
  return k;
}
}  // namespace

bool HasCompletionMilestone() {
  const u32 k = FirstOpenMilestone();
  // The index test guards the array read and also spares the full count over all tables once every
  // milestone flag is set.
  return k < kMilestoneCount && GetOverallCompletion() >= kMilestones[k];
}

// Takes one milestone per call, lowest first. At 60 percent with no flags set, successive calls
// return 0, 1 and 2, then -1 because 75 is not reached; a caller that wants them all must repeat
// the call.
i32 TakeCompletionMilestone() {
  if (!HasCompletionMilestone()) return -1;
  const u32 k = FirstOpenMilestone();
  SetGameFlag(kFlagMilestone + k);
  return static_cast<i32>(k);
}

// ---- Look-ups -----------------------------------------------------------------------

i32 FindGalleryEntry(u32 category, u32 order) {
  return g_GalleryTable.GetFile().FindElement<S_GALLERY_ENTRY>(0, kGalleryCount, [&](const S_GALLERY_ENTRY& entry) {
    // The listing test makes a search for order 65535 fail instead of matching the first unlisted
    // entry of the category.
    return IsListedInGallery(entry) && entry.order == order && entry.category == category;
  });
}

u32 FindGalleryEntryOfType1(u32 id) { return g_GalleryTable.FindType1(id); }

// Returns the table position whose collectionId equals id, or -1. If two positions share an id,
// the lower one wins.
i32 FindCollectionEntry(u32 id) {
  if (id >= CPersonTable::kCollectionCount) return -1;
  for (u32 i = 0; i < CPersonTable::kCollectionCount; ++i) {
    const S_COLLECTION_ENTRY* entry = g_PersonTable.GetCollectionEntry(i);
    if (entry && entry->collectionId == id) return static_cast<i32>(i);
  }
  return -1;
}

// The position is matched against collectionId, so the returned track is a table index that can
// differ from the position passed in.
i32 GetMusicTrackAt(u32 position) { return position < CPersonTable::kCollectionCount ? FindCollectionEntry(position) : -1; }

bool IsMusicTrackListed(u32 track) {
  const S_COLLECTION_ENTRY* entry = track < CPersonTable::kCollectionCount ? g_PersonTable.GetCollectionEntry(track) : nullptr;
  return entry && (entry->listed & 1);
}

S_COMPLETION GetWarGoalCompletion() {
  S_COMPLETION result = {};
  for (u32 scenario = 0; scenario < kScenarioCount; ++scenario) {
    // Scenario 99 is left out here whatever IsWarGoalScenario says, although
    // GetCollectibleCompletion does count it.
    if (scenario == 99 || !IsWarGoalScenario(scenario)) continue;
    const S_COMPLETION one = CountScenarioCollectibles(scenario);
    result.found += one.found;
    result.total += one.total;
  }
  result.percent = CompletionPercent(result.found, result.total);
  return result;
}

// A chapter without goal scenarios ends at 0 of 0 and so reports 100.
u32 GetWarChapterGoalPercent(u32 chapter) {
  u32 found = 0;
  u32 total = 0;
  for (u32 k = 0; k < g_WarTable.GetChapterListCount(chapter); ++k) {
    const u32 scenario = g_WarTable.GetScenarioId(static_cast<u32>(g_WarTable.GetWarInChapter(chapter, k)));
    if (!IsWarGoalScenario(scenario)) continue;
    const S_COMPLETION one = CountScenarioCollectibles(scenario);
    found += one.found;
    total += one.total;
  }
  return CompletionPercent(found, total);
}

u32 GetUnlockValueForChapter(u32 list) {
  const S_UNLOCK_ENTRY* entry = g_UnlockListTable.FindLatestForChapter(list, g_ProgressData.m_chapter);
  return entry ? entry->value : kScenarioNone;
}

u32 GetUnlockCharaForChapter(u32 list) {
  const S_UNLOCK_ENTRY* entry = g_UnlockListTable.FindLatestForChapter(list, g_ProgressData.m_chapter);
  // Only the first person of the entry is used. The entry stores a person index, which has to be
  // translated to a chara id.
  return entry ? g_PersonIndexTable.GetCharaId(entry->persons[0]) : kCharaNone;
}

i32 FindUnlockCategory(u32 value) {
  // Values outside 150 to 209 are rejected without a search, even if an entry holds one.
  if (value < 150 || value > 209) return -1;
  for (u32 n = 0; n < kUnlockEntryCount; ++n) {
    const S_UNLOCK_ENTRY* entry = g_UnlockListTable.GetEntry(n);
    if (entry && entry->value == value) return entry->category;
  }
  return -1;
}

bool IsPersonInUnlockEntry(u32 chara, u32 chapter, u32 list) {
  const i32 record = g_PersonIndexTable.FindByChara(chara);
  // The entry lists person record numbers, not chara ids, so the chara is converted first. A chara
  // without a record must stop here, before its -1 is compared with the list.
  if (record < 0 || record >= static_cast<i32>(CPersonIndexTable::kRecordCount)) return false;
  const S_UNLOCK_ENTRY* entry = g_UnlockListTable.FindLatestForChapter(list, chapter);
  if (!entry) return false;
  for (u16 person : entry->persons) {
    if (person == record) return true;
  }
  return false;
}

bool IsPersonInCurrentUnlockEntry(u32 chara, u32 list) {
  return IsPersonInUnlockEntry(chara, g_ProgressData.m_chapter, list);
}

bool IsInChapterRecord(u32 value) {
  const S_UNLOCK_CHAPTER_RECORD* record = g_UnlockListTable.GetChapterRecord(g_ProgressData.m_chapter);
  if (!record) return false;
  for (u8 v : record->values) {
    if (v == value) return true;
  }
  return false;
}

u32 GetRowSetupValue(u32 row) { return GetSetupRecordValue(GetRowSetupRecord(row)); }

// Takes the setup number straight from the goal row, where GetRowSetupValue asks GetRowSetupRecord
// for it. A missing row passes -1 on.
u32 GetRowSetupValueNoOverride(u32 row) {
  const S_GOAL_ROW* record = g_GoalTable.GetRow(row);
  return GetSetupRecordValue(record ? record->setup : -1);
}

// Maps two separate ranges: 100-149 become 0-49 and 200-209 become 150-159, so scenario 203 gives
// 153. Results 50-149 never occur, and other ids give -1.
i32 ScenarioIdToEventIndex(u32 scenario) {
  if (scenario >= 100 && scenario <= 149) return static_cast<i32>(scenario - 100);
  if (scenario >= 200 && scenario <= 209) return static_cast<i32>(scenario - 50);
  return -1;
}

// The base depends on the scenario's range and the record's resource is added to it: scenario 150
// with resource 5 gives 17241. Ids 100-149 and 200-209, the ones ScenarioIdToEventIndex accepts,
// give -1 here.
i32 ScenarioIdToFileId(u32 scenario) {
  const S_SCENARIO_RECORD* record = g_ScenarioTable.GetRecord(scenario);
  if (!record) return -1;
  if (scenario <= 99) return record->resource + 17895;
  if (scenario >= 150 && scenario <= 199) return record->resource + 17236;
  if (scenario >= 210 && scenario <= 309) return record->resource + 17944;
  return -1;
}

// Prefers the last opened list, then the lowest list that opens by default and is still in state
// 0. If neither exists, the out-of-range last value is returned, so callers must check the result
// before indexing.
i32 GetCurrentChapterList() {
  const i32 last = g_WarRecordData.m_lastOpenedList;
  if (last >= 0 && last < static_cast<i32>(kWarChapterCount)) return last;
  for (u32 list = 0; list < kWarChapterCount; ++list) {
    const S_WAR_CHAPTER_HEADER* header = g_WarTable.GetChapterHeader(list);
    if (header && (header->flags & kChapterOpensByDefault) && g_WarRecordData.m_cursors[list].state == 0) {
      return static_cast<i32>(list);
    }
  }
  return last;
}

// ---- Notices ------------------------------------------------------------------------

bool HasWorldPersonNotice() {
  for (const S_WORLD_PERSON& person : g_WorldStateData.m_persons) {
    if (person.flags & eWORLD_PERSON_FLAGGED) return true;
  }
  return false;
}

bool HasSlotRecord() {
  for (u32 n = 0; n < kSlotRecordCount; ++n) {
    if (g_RosterData.GetSkillSlotRecord(n, false)->kind != kSlotKindEmpty) return true;
  }
  return false;
}

bool HasEntryNotice() {
  for (u32 e = 0; e < kEntryCount; ++e) {
    const S_ENTRY_CONDITION_RECORD* condition = g_EntryConditionTable.GetRecord(e);
    // notice is a signed field whose negative values mark the entries that can raise this notice;
    // the others are ignored whatever their state.
    if (condition && condition->notice < 0 && g_ProgressData.GetEntryState(e) >= 2) return true;
  }
  return false;
}

bool HasUnlockedTip() {
  for (u32 tip = 0; tip < kTipCount; ++tip) {
    if (IsGameFlagSet(eFLAG_TIP_UNLOCKED + tip)) return true;
  }
  return false;
}

bool HasCampTabNotice() {
  ICampMenu* menu = g_CampaignServices.campMenu;
  // The menu test sits in the loop condition, so without a menu the loop never runs and the answer
  // is false. The same pattern is used for the content check below, which covers five tabs instead
  // of four.
  for (u32 tab = 0; menu && tab < 4; ++tab) {
    if (menu->GetCampTabState(tab) == 2) return true;
  }
  return false;
}

bool HasCampTabContent() {
  ICampMenu* menu = g_CampaignServices.campMenu;
  for (u32 tab = 0; menu && tab < 5; ++tab) {
    if (menu->CampTabHasContent(tab)) return true;
  }
  return false;
}

bool IsPlaceEventOpen(u32 event, u32 place) {
  // The range test must come first, since the number is then used to look up the kind. Open means
  // offered at this place and not yet held by the roster.
  return event < kSlotKindCount && IsKindOfferedAt(event, place) && !g_RosterData.HasSlotKind(event);
}

bool IsSlotKindOffered(u32 place) {
  for (u32 kind = 0; kind < kSlotKindCount; ++kind) {
    if (IsPlaceEventOpen(kind, place)) return true;
  }
  return false;
}

bool HasActiveEventAtPlace(u32 place) {
  if (!IsSlotKindOffered(place)) return false;
  for (u32 kind = 0; kind < kSlotKindCount; ++kind) {
    if (IsKindOfferedAt(kind, place) && IsPlaceEventNew(kind)) return true;
  }
  return false;
}

u32 ListPlaceEvents(u32 place, u32* out, u32 capacity) {
  // A null out is allowed only with capacity 0. The list is cut off at capacity, so the result is
  // the number written, not the number of open events.
  assert(out || capacity == 0);
  u32 count = 0;
  for (u32 event = 0; event < kSlotKindCount && count < capacity; ++event) {
    if (IsPlaceEventOpen(event, place)) out[count++] = event;
  }
  return count;
}

u32 GetPlaceEventPrice(u32 event) {
  const S_SLOT_KIND_DESCRIPTOR* descriptor = g_CharaParamTable.GetSlotKind(event);
  return descriptor ? descriptor->price : 0;
}

bool BuyPlaceEvent(u32 event, u32 place) {
  if (!IsPlaceEventOpen(event, place)) return false;
  const u32 price = GetPlaceEventPrice(event);
  // Having exactly the price is enough. The money test comes before the record is added because
  // nothing here takes the record back.
  if (g_RosterData.m_money < price) return false;
  // Money is spent only after the record was added, so a failed add costs the player nothing.
  if (!g_RosterData.AddSlotRecord(event)) return false;
  g_RosterData.SpendMoney(price);
  return true;
}

bool IsPlaceEventNew(u32 event) { return event < kSlotKindCount && IsGameFlagSet(kFlagSlotKindActive + event); }

void ClearPlaceEventNew(u32 event) {
  if (event < kSlotKindCount) SetGameFlag(kFlagSlotKindActive + event, 0);
}

bool HasOpenWarNotice() {
  // Accepts any state but 0, including those above 3, which HasWarNotice leaves out.
  return HasListedWar([](u8 state) { return state != 0; });
}

bool HasWarNotice() {
  return HasListedWar([](u8 state) { return state >= 1 && state <= 3; });
}

bool HasRecruitNotice() {
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    if (IsCharaOffered(c) && (g_RosterData.m_growth[c].m_flags462 & kGrowthRecruitNotice)) return true;
  }
  return false;
}

bool HasTrainingNotice() {
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    // The upgrade test uses the variant's growth record, not that of c itself; a result outside
    // the roster means there is nothing to test.
    const u32 variant = ResolveRosterVariant(c);
    if (variant < kRosterCharaCount && HasAnyUpgrade(g_RosterData.m_growth[variant])) return true;
  }
  // The facility is asked only when no chara has an upgrade, so either source is enough for the
  // notice.
  return CanUpgradeFacility();
}

// ---- Chapter steps ------------------------------------------------------------------

void ApplyChapterSteps(u32 target) {
  if (target >= kChapterCount) return;  // a chapter past 189 would make the save refuse to load
  CProgressData& progress = g_ProgressData;
  progress.SetChapter(target);
  progress.m_chapterFlags &= static_cast<u8>(~kChapterSetFlag);
  // Replays from chapter 0 rather than from the current one, so a jump ahead also applies the
  // steps in between. Order matters, because a later step may overwrite an entry state set by an
  // earlier one.
  for (u32 i = 0; i <= target; ++i) {
    const S_CHAPTER_STEP_RECORD* step = g_PersonTable.GetChapterStep(i);
    if (!step) continue;
    switch (step->stepKind) {
      case eCHAPTER_STEP_GALLERY: g_GameFlags.SetFlagFrom307(step->value, 1); break;
      case eCHAPTER_STEP_ENTRY_1:
      case eCHAPTER_STEP_ENTRY_2:
      // The state is one above the step kind, so kinds 1, 2 and 3 set states 2, 3 and 4.
      case eCHAPTER_STEP_ENTRY_3: ApplyEntryStep(step->value, step->stepKind + 1u); break;
      case eCHAPTER_STEP_WAR: ApplyWarStep(step->value); break;
      default: break;
    }
    // The target chapter's own flags are held back, as that chapter is only starting: a jump to 5
    // sets the flags of chapters 0 to 4.
    if (i < target) {
      for (u16 flag : step->flags) SetFlagUnlessNone(flag);
    }
  }
  for (u32 row = 0; row < kSteppedRows; ++row) {
    S_GOAL_ROW_PROGRESS& record = progress.m_rows[row];
    // Only rows at exactly 1 are settled; unopened rows and rows with any other value stay as they
    // are.
    if (record.opened != kRowOpened) continue;
    record.opened = kRowSettled;
    record.byte121 |= 0x01;
  }
  // The refresh must come before the two lines below, which read m_worldFlags. They use OR, so
  // bits already set in the two bytes are kept.
  RefreshWorldFlags();
  g_WorldStateData.m_bytes1[0] |= g_WorldStateData.m_worldFlags;  // section bytes 1 and 2
  g_WorldStateData.m_bytes1[1] |= g_WorldStateData.m_worldFlags;
  for (u32 topic = 0; topic < kHelpTopicCount; ++topic) {
    const S_HELP_TOPIC* record = g_HelpTopicTable.GetRecord(topic);
    if (!record || IsGameFlagSet(kFlagHelpTopic + topic)) continue;
    // The comparison is strict, so a topic tied to the target chapter is not set here. Topics with
    // a chapter at or above kChapterCount are skipped as well.
    if (record->chapter < kChapterCount && record->chapter < target) SetGameFlag(kFlagHelpTopic + topic);
  }
  // Both unlock passes until neither changes anything, then the world flags.
  UpdateProgressUnlocks();
}

void RefreshRosterNoticeFlags() {
  struct S_TRAINING_NOTICE {
    u32 bit;
    bool (*can)(const CCharaGrowth&);
  };
  // Pairs each progress bit with its own upgrade test. The bits skip 84 and do not follow the
  // letter order of the ranks, so they cannot be computed from a loop index.
  static constexpr S_TRAINING_NOTICE kNotices[] = {
      {81, CanUpgradeRankD}, {82, CanUpgradeRankA}, {83, CanUpgradeRankB}, {85, CanUpgradeRankC}};
  for (const S_TRAINING_NOTICE& notice : kNotices) {
    // A bit is only ever cleared here, when some party member passes the test. The bit is read
    // first, so the party is not searched when it is already clear.
    if (g_ProgressData.IsBitSet(notice.bit) && AnyPartyMember(notice.can)) g_ProgressData.SetBit(notice.bit, false);
  }
}

void GrantFirstCampItems() {
  // The flag makes the grant happen once; later calls return before touching the items or the
  // battle sets.
  if (IsGameFlagSet(kFlagFirstCampGrant)) return;
  SetGameFlag(kFlagFirstCampGrant);
  g_RosterData.AddCategory1Item(0, 2);
  // The first set starts with the two items just given, and the next battle takes it.
  g_RosterData.m_battleItemSets[0][0] = g_RosterData.m_battleItemSets[0][1] = 0;
  g_RosterData.m_battleItemSet = 0;
}

// ---- The pause menu's entries ----------------------------------------------------------

bool HasStartedProgressEntry() {
  constexpr u8 kStarted = 2;
  for (u32 n = 0; n < kEntryCount; ++n) {
    const S_ENTRY_CONDITION_RECORD* record = g_EntryConditionTable.GetRecord(n);
    if (record && record->notice < 0 && g_ProgressData.GetEntryState(n) >= kStarted) return true;
  }
  return false;
}

bool HasListedPerson() {
  for (u32 n = 0; n < CWorldStateData::kPersonCount; ++n) {
    const S_WORLD_PERSON* person = g_WorldStateData.GetPerson(n);
    // Makes the same flag test as HasWorldPersonNotice, but goes through GetPerson and skips a
    // null result.
    if (person && (person->flags & eWORLD_PERSON_FLAGGED)) return true;
  }
  return false;
}

bool HasRecordFlag() {
  constexpr u32 kRecordFlags = 500;
  // Scans 500 flags from the same base that HasUnlockedTip uses, but with its own fixed length
  // instead of kTipCount.
  for (u32 r = 0; r < kRecordFlags; ++r) {
    if (g_GameFlags.IsSet(eFLAG_TIP_UNLOCKED + r)) return true;
  }
  return false;
}

bool HasFlaggedSkillRecord() {
  for (const S_EQUIP_ITEM_STATE& record : g_RosterData.m_equipItems) {
    if (record.flags & kEquipItemObtained) return true;
  }
  return false;
}
