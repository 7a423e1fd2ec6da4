/*
 * Turns an offered item into produced items at a world site, and answers smaller questions about
 * site stock, the clock, voice lines and officer group flags. The three production functions share
 * one path: reset the site, compare the item's grade with parameter thresholds, let
 * CSiteProduction draw rewards into the site's slots, then take the item from the roster or raise
 * the site. Results go straight into the live record in g_WorldStateData, so the reset has to come
 * before the first pick. Voice and group functions reach the battle through the g_CampaignServices
 * pointers and do nothing when a needed one is null.
 */
#include "game/data/world_sites.h"

#include <algorithm>

#include "game/battle/state/officer_record.h"
#include "game/data/campaign_services.h"
#include "game/data/game_data_table.h"
#include "game/data/item_data.h"
#include "game/data/item_rules.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/world_state.h"

namespace {

// S_OFFICER_VIEW::groupFlags is byte 3 of the officer's state word.
constexpr u8 kGroupFlagEvent25 = static_cast<u8>(eOS_EVENT_25 >> 24);
constexpr u8 kMaxFirstState = 100;
constexpr u8 kEmptySlotItem = 255;
constexpr u8 kMaxSlotCount = 255;
constexpr u32 kVoiceLineSets = 19;
constexpr u32 kSituations = 6;
constexpr u32 kMaxVoiceId = 861;
constexpr u32 kVoiceEventTable = 3;
// Thresholds of the general parameter words, compared with item grades.
constexpr u32 kWordLevel1Single = 9;
constexpr u32 kWordLevel2Single = 10;
constexpr u32 kWordLevel1 = 11;
constexpr u32 kWordLevel2 = 12;
constexpr u32 kWordTripleLevel1 = 14;

// Widened to 64 bits so that the "threshold + 1" comparisons in ProduceAtSite cannot wrap at 32
// bits.
u64 Threshold(u32 word) { return g_GeneralParamTable.GetWord(word); }

// Item record byte +5; 0 for an unknown item (an empty pick included).
u32 GradeOf(u32 item) {
  const S_ITEM_RECORD* record = g_ItemTable.GetItem(item);
  return record ? record->grade : 0;
}

u32 SiteIconKind(u32 site) {
  const S_WORLD_SITE_RECORD* record = g_WorldSiteTable.GetSite(site);
  // All ones marks a site without a record, which keeps it apart from icon kind 0.
  return record ? record->iconKind : 0xFFFFFFFFu;
}

void RaiseFirstState(S_WORLD_SITE& site) {
  // The sum is formed in 32 bits before the cap, so even a stored 255 becomes 100 instead of
  // wrapping to 0.
  site.firstState = static_cast<u8>(std::min<u32>(site.firstState + 1u, kMaxFirstState));
}

// The produced items of one site, picked into its three slots in order.
class CSiteProduction {
 public:
  CSiteProduction(u32 site, S_WORLD_SITE& record) : m_site(site), m_record(record) {}

  // Fills the next slot from the level's reward set and answers the item's
  // cost (grade + 1)^2 x m.
  u64 Pick(u32 level, u32 m) {
    const i32 item = PickSiteReward(m_site, level);
    // The full id is kept beside the slot's byte, so an item too large for the byte still counts
    // with its real grade in the cost and in Finish.
    m_items[m_count] = item;
    // Ids that do not fit the slot's byte leave it empty rather than name another item.
    m_record.slots[m_count][0] = item >= 0 && item < kEmptySlotItem ? static_cast<u8>(item) : kEmptySlotItem;
    // A provisional count: Finish replaces it, while ProduceAtSiteSingle never calls Finish and so
    // keeps the 1.
    m_record.slots[m_count][1] = 1;
    ++m_count;
    const u64 grade = GradeOf(static_cast<u32>(item));
    // A grade 4 item at m = 2 costs 5 x 5 x 2 = 50. An empty pick has grade 0 and still costs m.
    return (grade + 1) * (grade + 1) * m;
  }
  bool IsFull() const { return m_count >= kSiteSlotCount; }

  // Counts from base = (g + 1) x m: slot k gets base / (its grade + 1) / {1, 5, 10}[k],
  // at least 1 and saturating at the byte's top; the level from the highest grade.
  void Finish(u32 grade, u32 m) {
    // With grade 9 and m = 1 the base is 10. Picked grades 0, 0 and 4 then give 10 / 1 / 1 = 10,
    // 10 / 1 / 5 = 2 and 10 / 5 / 10 = 0.2, which is raised to 1.
    static constexpr f32 kDivisors[kSiteSlotCount] = {1.0f, 5.0f, 10.0f};
    const f32 base = static_cast<f32>((u64{grade} + 1) * m);
    u32 highest = 0;
    for (u32 k = 0; k < kSiteSlotCount; ++k) {
      const u32 itemGrade = GradeOf(static_cast<u32>(m_items[k]));
      highest = std::max(highest, itemGrade);
      const f32 quotient = base / static_cast<f32>(itemGrade + 1) / kDivisors[k];
      // The top is tested before the cast because converting a float beyond the byte's range is
      // undefined. Fractions are cut off, so 12.2 becomes 12.
      m_record.slots[k][1] = quotient >= kMaxSlotCount ? kMaxSlotCount : static_cast<u8>(std::max(1.0f, quotient));
    }
    m_record.level = highest >= Threshold(kWordLevel2) ? 2 : highest < Threshold(kWordLevel1) ? 0 : 1;
  }

 private:
  u32 m_site;
  S_WORLD_SITE& m_record;
  i32 m_items[kSiteSlotCount] = {-1, -1, -1};
  u32 m_count = 0;
};

// The group lists the officer number.
bool Lists(const S_OFFICER_GROUP& group, u32 officer) {
  for (u8 number : group.officers) {
    if (number == kOfficerGroupEnd) return false;
    if (number == officer) return true;
  }
  return false;
}

// Groups of kind 0 are the counting ones; other kinds never hold an officer's flag.
bool IsListedByOtherCountingGroup(IBattleEvents& events, u32 group, u32 officer) {
  const u32 count = events.GetGroupCount();
  for (u32 g = 0; g < count; ++g) {
    if (g == group) continue;
    const S_OFFICER_GROUP other = events.GetGroup(g);
    if (other.kind == 0 && Lists(other, officer)) return true;
  }
  return false;
}

}  // namespace

void ProduceAtSiteSingle(u32 site, u32 item) {
  S_WORLD_SITE* record = g_WorldStateData.GetSite(site);
  if (!record) return;
  // The 0 keeps the site's first state, which item 102 builds up over several calls.
  ResetSite(site, 0);
  const u32 grade = GradeOf(item);
  u32 level = grade >= Threshold(kWordLevel1Single) ? 1 : 0;
  // Level 2 needs both the higher grade and the site's own icon; a strong item with another icon
  // stays at the level found above.
  if (grade >= Threshold(kWordLevel2Single) && GetItemIconKind(item) == SiteIconKind(site)) level = 2;
  CSiteProduction(site, *record).Pick(level, 1);
  // The level is the reward set that was drawn from, not one derived from the picked item's grade
  // as in Finish.
  record->level = static_cast<u8>(level);
  if (item == kItemConsumedOnlyBySingle) {
    RaiseFirstState(*record);
  } else {
    g_RosterData.RemoveItem(item, 1);
  }
}

void ProduceAtSite(u32 site, u32 item, u32 m) {
  S_WORLD_SITE* record = g_WorldStateData.GetSite(site);
  if (!record) return;
  // The 1 clears the first state too, so the raise at the end leaves exactly 1, which marks a
  // producing site as pending until RefreshSites.
  ResetSite(site, 1);
  const u32 grade = GradeOf(item);
  const u64 level1 = Threshold(kWordLevel1);
  const u64 level2 = Threshold(kWordLevel2);
  // The budget starts at grade + 1 and pays for each pick. With thresholds 4 and 8, a grade 9 item
  // starts at 10: level-2 picks go on while at least 9 is left, then level-1 picks while at least
  // 5 is left, and level 0 fills the rest.
  u64 budget = u64{grade} + 1;
  CSiteProduction production(site, *record);
  auto pick = [&](u32 level) {
    const u64 cost = production.Pick(level, m);
    // Held at 0, since an unsigned budget would wrap to a huge value and keep the upper reward
    // sets open.
    budget = budget > cost ? budget - cost : 0;
  };
  if (grade >= level2 && GetItemIconKind(item) == SiteIconKind(site)) {
    // With m = 0 a pick costs nothing and the budget never falls, so IsFull is what ends the loop.
    do pick(2);
    while (budget >= level2 + 1 && !production.IsFull());
  }
  // The slots may already be full: the level-1 picks only fill what is left.
  if (!production.IsFull() && budget >= level1 + 1 && grade >= level1) {
    do pick(1);
    while (!production.IsFull() && budget >= level1 + 1);
  }
  while (!production.IsFull()) pick(0);
  production.Finish(grade, m);
  g_RosterData.RemoveItem(item, 1);
  RaiseFirstState(*record);
}

void ProduceAtSiteTriple(u32 site, u32 item, u32 m) {
  S_WORLD_SITE* record = g_WorldStateData.GetSite(site);
  if (!record) return;
  ResetSite(site, 1);
  const u32 grade = GradeOf(item);
  CSiteProduction production(site, *record);
  production.Pick(0, m);
  production.Pick(0, m);
  // The costs are ignored here: the two cheap picks are fixed, and the item's grade decides just
  // the third.
  production.Pick(Threshold(kWordTripleLevel1) > grade ? 1 : 2, m);
  production.Finish(grade, m);
  g_RosterData.RemoveItem(item, 1);
  RaiseFirstState(*record);
}

u32 GetSiteLevel(u32 site) {
  const S_WORLD_SITE* record = g_WorldStateData.GetSite(site);
  return record ? record->level : 0;
}

bool SiteAcceptsStock(u32 site) {
  const S_WORLD_SITE_RECORD* record = g_WorldSiteTable.GetSite(site);
  // A missing record reads as kind 0 and accepts; kinds 1 and 2 are the ones that depend on stock.
  const u32 kind = record ? record->productionKind : 0;
  if (kind == 0 || kind > 2) return true;
  return HasStockForSiteKind(kind);
}

bool HasStockForSiteKind(u32 kind) {
  // siteKinds is tested as eight bits, kind 1 being 0x02, so larger kinds have no bit to match.
  if (kind >= 8) return false;
  for (u32 id = 0; id < kItemCount; ++id) {
    const S_ITEM_RECORD* item = g_ItemTable.GetItem(id);
    if (item && (item->siteKinds & (1u << kind)) && g_RosterData.GetItemCount(id) > 0) return true;
  }
  return false;
}

bool IsNightClockTime(f32 seconds) {
  // Converting a negative, unordered or huge float to an integer is undefined.
  const u32 whole = seconds >= 0.0f ? static_cast<u32>(std::min(seconds, 4294967040.0f)) : 0;
  return IsNightPeriod(GetClockPeriod(whole));
}

u32 MapSettingToBand(u32 value) {
  switch (value) {
    case 1: return 1;
    case 2:
    case 3: return 2;
    default: return 0;
  }
}

const S_CHAPTER_STEP_RECORD* GetCurrentChapterStep() { return g_ProgressData.GetChapterRecord(); }

// Follows a chain: set and situation give a voice id, the id finds a voice entry, the entry gives
// a person and a kind, and the battle's event entry turns those into the number to play. A break
// anywhere in the chain ends in silence.
void PlayCharaVoiceLine(u32 set, u32 situation) {
  if (GetGameMode() != 0 || set >= kVoiceLineSets || situation >= kSituations) return;
  const S_VOICE_LINE_SET* lines = g_PersonIndexTable.GetVoiceLineSet(set);
  // A missing set becomes an id just above the maximum, so the next check covers both cases.
  const u32 voice = lines ? lines->voices[situation] : kMaxVoiceId + 1;
  if (voice > kMaxVoiceId) return;
  const i32 n = g_PersonIndexTable.GetFile().FindElement<S_VOICE_ENTRY>(
      CPersonIndexTable::kVoiceEntryOffset, CPersonIndexTable::kVoiceEntryCount,
      [&](const S_VOICE_ENTRY& entry) { return entry.voice == voice; });
  const S_VOICE_ENTRY* entry = n < 0 ? nullptr : g_PersonIndexTable.GetVoiceEntry(static_cast<u32>(n));
  if (!entry) return;
  const u32 person = g_PersonIndexTable.GetPersonId(entry->personIndex);
  if (person == kGenericPerson || entry->voiceKind == 0) return;
  IBattleEvents* events = g_CampaignServices.battleEvents;
  // Starts negative so that an event entry that runs without giving a number is treated as no
  // voice.
  i32 number = -1;
  if (!events || !events->RunPersonKindEventEntry(kVoiceEventTable, entry->voiceKind, person, &number) || number < 0) {
    return;
  }
  if (IVoicePlayer* player = g_CampaignServices.voicePlayer) {
    // Reached once a new number is known, so a failed lookup leaves a voice already playing alone.
    player->Cancel();
    player->PlayVoice(static_cast<u32>(number), 1, 1.0f, 0.0f, 0.0f);
  }
}

void SetOfficerGroupFlag(bool enable, u32 group) {
  IBattleEvents* events = g_CampaignServices.battleEvents;
  IOfficerTable* officers = g_CampaignServices.officers;
  if (!events || !officers || !events->HasGroupTable() || group >= events->GetGroupCount()) return;
  const S_OFFICER_GROUP listed = events->GetGroup(group);
  // The smaller of the two counts bounds the walk, so i stays below kOfficerCapacity whatever the
  // table reports.
  const u32 count = std::min(officers->GetOfficerCount(), kOfficerCapacity);
  for (u32 i = 0; i < count; ++i) {
    const S_OFFICER_VIEW officer = officers->GetOfficer(i);
    const u64 state = officer.StateBits();
    const bool active = (state & eOS_IN_USE) && !(state & (eOS_ELIMINATED | eOS_WITHDRAWN | eOS_HIDDEN));
    // An officer out of battle is passed over when held by eOS_STAYS_UNTIL_ATTACK; other inactive
    // officers are still updated.
    if (!active && (state & eOS_STAYS_UNTIL_ATTACK)) continue;
    if (officer.side != 0 || !Lists(listed, i)) continue;
    u8 flags = officer.groupFlags;
    if (enable) {
      flags |= kGroupFlagEvent25;
    } else if (!IsListedByOtherCountingGroup(*events, group, i)) {
      flags &= static_cast<u8>(~kGroupFlagEvent25);
    }
    // The view is a local copy, so the byte has to be written back. This also happens when the
    // flag was kept and nothing changed.
    officers->WriteGroupFlags(i, flags);
  }
}
