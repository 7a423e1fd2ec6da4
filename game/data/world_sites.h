#pragma once
// The world's sites that turn an offered item into produced items, the
// 24-hour clock in two-hour periods, a chara's voice line for a situation
// and the group flag a battle event switches on a group of officers.
#include "platform/types.h"

constexpr u32 kSiteSlotCount = 3;
constexpr u32 kItemConsumedOnlyBySingle = 102;  // raises the site instead of being used up
constexpr u32 kSecondsPerDay = 86400;
constexpr u32 kSecondsPerPeriod = 7200;

// The site's own item from its level-0-2 reward set by the item's grade; the
// item is used up (item 102 raises the site's first state instead).
void ProduceAtSiteSingle(u32 site, u32 item);
// Three produced items from a budget of the item's grade, taken from the
// highest reward sets the grade and the site's icon kind reach; counts grow
// with m. Uses the item up; the site's first state becomes 1.
void ProduceAtSite(u32 site, u32 item, u32 m);
// Two level-0 items and one level-1 or level-2 item.
void ProduceAtSiteTriple(u32 site, u32 item, u32 m);
u32 GetSiteLevel(u32 site);
// Non-producing sites always; else whether some item for the site's kind is in stock.
bool SiteAcceptsStock(u32 site);
// Whether the roster holds an item whose site-kind bits take `kind` (0-7).
[[nodiscard]] bool HasStockForSiteKind(u32 kind);

// (seconds mod 86,400) / 7,200: periods 0-11.
inline u32 GetClockPeriod(u32 seconds) { return seconds % kSecondsPerDay / kSecondsPerPeriod; }
inline u32 PeriodToClockTime(u32 period) {
  return static_cast<u32>((u64{period} + 12) * kSecondsPerPeriod % kSecondsPerDay);
}
// Periods 0-3 and 10-11 (20:00 to 08:00).
inline bool IsNightPeriod(u32 period) { return period <= 3 || period >= 10; }
// The period of the truncated time; negative and unordered times read as 0.
bool IsNightClockTime(f32 seconds);
// 0 -> 0, 1 -> 1, 2 or 3 -> 2, others -> 0.
u32 MapSettingToBand(u32 value);

struct S_CHAPTER_STEP_RECORD;
// The chapter-step record of the current chapter; null outside the chapters.
const S_CHAPTER_STEP_RECORD* GetCurrentChapterStep();

// Plays the voice that voice-line set `set` (0-18) names for situation 0-5,
// through the battle's person-kind event entry, in the campaign mode only.
void PlayCharaVoiceLine(u32 set, u32 situation);
// Switches the group flag of the side-0 officers that group `group` lists;
// clearing keeps it for officers another counting group also lists.
void SetOfficerGroupFlag(bool enable, u32 group);
