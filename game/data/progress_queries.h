#pragma once
// The small questions the menus ask of the campaign between battles (how
// complete the gallery, collection and stage collectibles are, which goal
// row set-up and unlock entry apply, whether a menu deserves a notice badge)
// and the chapter-step runner that brings a campaign to a chapter.
#include "platform/types.h"

// ---- Completion ---------------------------------------------------------------------

// found == total (also 0 of 0): 100; found 0: 0; else found x 100 / total within 1-99.
u32 CompletionPercent(u32 found, u32 total);

struct S_COMPLETION {
  u32 percent;
  u32 found;
  u32 total;
};

// Over the gallery entries in the gallery (order below 65535): unlocked ones.
S_COMPLETION GetGalleryCompletion();
// The same over one category; `hasNew` is set (never cleared) by an unlocked
// entry that is new.
S_COMPLETION GetGalleryCategoryState(u32 category, u32* hasNew);
// Over the collection entries with an id: collected ones; 100 once they reach the total.
S_COMPLETION GetCollectionCompletion();
// The stage collectibles of one scenario: found ones.
S_COMPLETION CountScenarioCollectibles(u32 scenario);
// Summed over scenarios 0-99.
S_COMPLETION GetCollectibleCompletion();
// Collection, gallery and collectibles together as one percentage.
u32 GetOverallCompletion();
// The first unacknowledged milestone (10, 25, 50, 75, then 100 %) is reached.
bool HasCompletionMilestone();
// The first unacknowledged milestone, when reached, is acknowledged (its game
// flag set) and returned as 0-4 (10, 25, 50, 75, 100 %); -1 otherwise.
i32 TakeCompletionMilestone();

// ---- Look-ups -----------------------------------------------------------------------

// The first gallery entry in the gallery with that order and category; -1.
i32 FindGalleryEntry(u32 category, u32 order);
// The first gallery entry of type 1 with that id; 246 when none.
u32 FindGalleryEntryOfType1(u32 id);
// The first collection entry with that id (below 129); -1.
i32 FindCollectionEntry(u32 id);
// The value of unlock list `list`'s latest entry for the current chapter; 365 when none.
u32 GetUnlockValueForChapter(u32 list);
// The chara of that entry's main person; 70 when none.
u32 GetUnlockCharaForChapter(u32 list);
// For values 150-209: the category of the first unlock entry with the value; -1.
i32 FindUnlockCategory(u32 value);
// Whether the list's latest entry for the chapter names the chara's person-index record.
bool IsPersonInUnlockEntry(u32 chara, u32 chapter, u32 list);
bool IsPersonInCurrentUnlockEntry(u32 chara, u32 list);
// Whether one of the 11 values of the current chapter's unlock record is v.
bool IsInChapterRecord(u32 value);
// The scenario of the row's set-up record, with or without the active override.
u32 GetRowSetupValue(u32 row);
u32 GetRowSetupValueNoOverride(u32 row);
inline bool IsScenarioInSideRange(u32 scenario) { return scenario >= 225 && scenario <= 252; }
// 100-149 -> 0-49; 200-209 -> 150-159; -1 otherwise.
i32 ScenarioIdToEventIndex(u32 scenario);
// The scenario's archive file: resource number + a base for scenarios 0-99,
// 150-199 and 210-309; -1 otherwise.
i32 ScenarioIdToFileId(u32 scenario);
// The last opened chapter list; else the first default list still closed;
// else the stored value.
i32 GetCurrentChapterList();

// ---- The pause menu's entries ----------------------------------------------------------

// A listable progress entry (its condition record's byte 40 has bit 7) in
// state 2 or more.
bool HasStartedProgressEntry();
// A tracked person carries the listed flag (16).
bool HasListedPerson();
// One of the 500 record flags 8145-8644 is set.
bool HasRecordFlag();
// One of the roster's 50 skill records has bit 0 of its flag byte.
bool HasFlaggedSkillRecord();

// ---- The library ------------------------------------------------------------------

// The music records are the collection entries: record j is track j, its id
// the track's display position; track j is unlocked by game flag j.
// The track shown at display position `position`; -1 when none.
i32 GetMusicTrackAt(u32 position);
// Bit 48 of track j's record: listed on the music selection page.
bool IsMusicTrackListed(u32 track);
inline S_COMPLETION GetMusicCompletion() { return GetCollectionCompletion(); }
// The gallery's chapters are its entries' categories.
inline i32 GetChapterGalleryEntry(u32 chapter, u32 order) { return FindGalleryEntry(chapter, order); }
inline S_COMPLETION CountChapterGallery(u32 chapter, u32* hasNew) { return GetGalleryCategoryState(chapter, hasNew); }
// A scenario's goals are its stage collectibles: goal g (15 x block + i) is
// revealed by game flag 3g + 863 and achieved by 3(g + 288).
inline S_COMPLETION GetScenarioGoalCounts(u32 scenario) { return CountScenarioCollectibles(scenario); }
inline u32 GoalRevealedFlag(u32 goal) { return 3 * goal + 863; }
inline u32 GoalAchievedFlag(u32 goal) { return 3 * (goal + 288); }
// The scenarios whose goals the war records count: 0-99, 150-199, 360-364.
inline bool IsWarGoalScenario(u32 scenario) {
  return scenario < 100 || (scenario >= 150 && scenario < 200) || (scenario >= 360 && scenario < 365);
}
// Summed over scenarios 0-98, 150-199 and 360-364.
S_COMPLETION GetWarGoalCompletion();
// A war chapter's goals summed over its wars' counted scenarios; 100 for a
// chapter without any.
u32 GetWarChapterGoalPercent(u32 chapter);

// ---- Notices ------------------------------------------------------------------------

bool HasWorldPersonNotice();
bool HasSlotRecord();
bool HasEntryNotice();
bool HasUnlockedTip();
bool HasCampTabNotice();
bool HasCampTabContent();
// Some slot kind offered at the place (chapter reached, add-on installed) is
// not yet in the roster.
bool IsSlotKindOffered(u32 place);
// That, and some kind offered there is active.
bool HasActiveEventAtPlace(u32 place);

// ---- Place events (the slot kinds a place sells) -----------------------------------

// Some event of the place can still be bought.
inline bool HasPendingPlaceEvent(u32 place) { return IsSlotKindOffered(place); }
// Event e (a slot kind) is offered at the place and not yet taken; false for
// events past the 26 records.
bool IsPlaceEventOpen(u32 event, u32 place);
// Writes the place's open events in ascending order (at most `capacity`) and
// returns how many it wrote.
u32 ListPlaceEvents(u32 place, u32* out, u32 capacity);
// The event's price; 0 past the records.
u32 GetPlaceEventPrice(u32 event);
// Buys event e at the place after checking again that it is open, that the
// money covers its price and that the roster takes it; false buys nothing.
[[nodiscard]] bool BuyPlaceEvent(u32 event, u32 place);
// The event's new flag (game flag 6569 + e); set for new games.
bool IsPlaceEventNew(u32 event);
void ClearPlaceEventNew(u32 event);
// A listed war of an opened list that is no longer locked.
bool HasOpenWarNotice();
// The same for wars in state 1-3.
bool HasWarNotice();
bool HasRecruitNotice();
// A party member with an upgrade, else the facility upgrade.
bool HasTrainingNotice();

// ---- Chapter steps ------------------------------------------------------------------

// Brings a campaign to chapter `target` (0-189) in one go: runs chapter steps
// 0 to target, opens the rows, world flags, help topics and unlocks they
// imply. Targets past the chapters change nothing.
void ApplyChapterSteps(u32 target);
// The story step's name for it: the title's further mode starts at a step.
inline void SetStoryStep(u32 step) { ApplyChapterSteps(step); }
// Clears training notice bits 81 (rank D), 82 (A), 83 (B) and 85 (C) while a
// party member can take that upgrade.
void RefreshRosterNoticeFlags();
// Once per campaign: two of category-1 item 0.
void GrantFirstCampItems();
