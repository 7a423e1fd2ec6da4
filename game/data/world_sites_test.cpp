/*
 * Tests the clock, site production, stock checks, voice lines and group flags against small
 * hand-built data files. Each fixture writes its records as raw bytes in SetUp, a test may add or
 * overwrite some, and LoadAndSetUp then makes them the live tables. Roster stock and site state
 * are set after that call, directly in the globals. The expected slot counts follow from the
 * thresholds, grades and reward items chosen in WorldSites::SetUp, so changing one of those shifts
 * many results.
 */
#include "game/data/world_sites.h"

#include <cmath>

#include "engine/core/maths.h"
#include "game/data/campaign_test_support.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"
#include "game/data/rules_fakes.h"
#include "game/data/world_state.h"

namespace {

constexpr u32 kGeneralFile = 7486;
constexpr u32 kSitesFile = 7488;
constexpr u32 kSite = 4;

TEST(Clock, PeriodsOfTwoHours) {
  // Both sides of each edge: 86,399 is the day's last second, 86,400 wraps to period 0, and 93,600
  // is 7,200 seconds into the next day.
  const std::pair<u32, u32> periods[] = {{0, 0}, {7199, 0}, {7200, 1}, {79200, 11}, {86399, 11}, {86400, 0}, {93600, 1}};
  for (const auto& [seconds, period] : periods) EXPECT_EQ(GetClockPeriod(seconds), period) << seconds;
  // The 12 periods added inside the function are a whole day and cancel out, so period 11 gives 11
  // x 7,200 = 79,200 and period 12 is midnight again.
  const std::pair<u32, u32> times[] = {{0, 0}, {1, 7200}, {11, 79200}, {12, 0}};
  for (const auto& [period, seconds] : times) EXPECT_EQ(PeriodToClockTime(period), seconds) << period;
  for (u32 p = 0; p < 12; ++p) EXPECT_EQ(IsNightPeriod(p), p <= 3 || p >= 10) << p;
  EXPECT_TRUE(IsNightClockTime(72000.0f)) << "20:00";
  EXPECT_FALSE(IsNightClockTime(28800.0f)) << "08:00";
  EXPECT_FALSE(IsNightClockTime(71999.9f)) << "truncated to 19:59:59";
  // Negative and NaN times are read as 0, which lies in period 0 and is therefore night.
  EXPECT_TRUE(IsNightClockTime(-5.0f));
  EXPECT_TRUE(IsNightClockTime(std::nanf("")));
  // Capped at 4,294,967,040, which leaves 23,040 seconds after whole days: period 3, still night.
  EXPECT_TRUE(IsNightClockTime(1e30f));
  const std::pair<u32, u32> bands[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 0}, {255, 0}};
  for (const auto& [value, band] : bands) EXPECT_EQ(MapSettingToBand(value), band) << value;
}

class WorldSites : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    // Thresholds T9 = 3, T10 = 6, T11 = 4, T12 = 8, T14 = 5.
    const std::pair<u32, u32> words[] = {{9, 3}, {10, 6}, {11, 4}, {12, 8}, {14, 5}};
    for (const auto& [word, value] : words) PutField<u32>(File(kGeneralFile), 4 * word, value);
    // Site records are 8 bytes each and start at byte 72 of the file.
    u8* site = &File(kSitesFile)[72 + 8 * kSite];
    site[2] = 1;  // production kind
    site[3] = 0;  // reward sets 267, 268, 269 for levels 0-2
    site[4] = 1;
    site[5] = 2;
    site[6] = 5;  // icon kind
    SetRewardSet(0, 10);
    SetRewardSet(1, 11);
    SetRewardSet(2, 12);
    // Item number 10 + n is what level n produces, so a slot's item id shows which reward set was
    // used. The grades 0, 4 and 9 fall below T11, on T11 and above T12.
    SetItem(10, 0, 0);  // a level-0 item of grade 0
    SetItem(11, 0, 4);
    SetItem(12, 0, 9);
  }
  // Grade and site kinds sit in the 8-byte item record, while the icon lives in a separate table
  // that covers just the ids below kMaterialCount.
  void SetItem(u32 id, u8 category, u8 grade, u8 icon = 0, u8 siteKinds = 0) {
    File(kItemFile)[8 * id + 4] = category;
    File(kItemFile)[8 * id + 5] = grade;
    File(kItemFile)[8 * id + 6] = siteKinds;
    if (id < kMaterialCount) File(kItemFile)[CItemTable::kMaterialOffset + 4 * id] = icon;
  }
  void SetRewardSet(u32 n, u16 item) {
    const u32 at = CItemTable::kRewardSetOffset + 20 * (267 + n);
    // The test file may end before these sets, so it is grown with zeros before PutField writes
    // into it.
    if (File(kItemFile).size() < at + 20) File(kItemFile).resize(at + 20, 0);
    // One of the ten words names the item and the rest hold 286; the tests count on every pick
    // from the set giving that item.
    for (u32 i = 0; i < 10; ++i) PutField<u16>(File(kItemFile), at + 2 * i, i == 0 ? item : 286);
  }
  // Returns the live record, so a test can both prepare it and read the result through it.
  S_WORLD_SITE& Site() { return g_WorldStateData.m_sites[kSite]; }
  std::vector<std::pair<u32, u32>> Slots() {
    std::vector<std::pair<u32, u32>> slots;
    for (const auto& slot : Site().slots) slots.push_back({slot[0], slot[1]});
    return slots;
  }
};

TEST_F(WorldSites, SingleProductionByGradeAndIcon) {
  // Grades are chosen around T9 = 3 and T10 = 6: item 30 is below both, 31 has the right icon but
  // too low a grade for level 2, 32 has the grade but the wrong icon, and 33 has both.
  SetItem(30, 0, 2, 5);
  SetItem(31, 0, 3, 5);
  SetItem(32, 0, 6, 1);
  SetItem(33, 0, 6, 5);
  LoadAndSetUp();
  const std::pair<u32, u32> levels[] = {{30, 0}, {31, 1}, {32, 1}, {33, 2}};
  for (const auto& [item, level] : levels) {
    g_RosterData.m_materialStock[item] = 2;
    Site().firstState = 7;
    ProduceAtSiteSingle(kSite, item);
    EXPECT_EQ(Site().level, level) << item;
    EXPECT_EQ(Slots(), (std::vector<std::pair<u32, u32>>{{10 + level, 1}, {255, 0}, {255, 0}})) << item;
    EXPECT_EQ(Site().firstState, 7) << "kept";
    EXPECT_EQ(g_RosterData.m_materialStock[item], 1) << "one used up";
  }
}

TEST_F(WorldSites, Item102RaisesTheSiteInstead) {
  SetItem(102, 0, 0);
  LoadAndSetUp();
  g_RosterData.m_materialStock[102] = 5;
  Site().firstState = 98;
  // Three raises from 98 give 99, 100 and 100.
  for (u32 n = 0; n < 3; ++n) ProduceAtSiteSingle(kSite, 102);
  EXPECT_EQ(g_RosterData.m_materialStock[102], 5) << "not consumed";
  EXPECT_EQ(Site().firstState, 100) << "stops at 100";
}

TEST_F(WorldSites, ProductionAlwaysFillsThreeSlots) {
  SetItem(40, 0, 0);
  LoadAndSetUp();
  g_RosterData.m_materialStock[40] = 3;
  Site().firstState = 55;
  // The budget is 0 + 1 = 1, below the 5 that a level-1 pick needs, so all three slots come from
  // level 0.
  ProduceAtSite(kSite, 40, 1);
  EXPECT_EQ(Slots(), (std::vector<std::pair<u32, u32>>{{10, 1}, {10, 1}, {10, 1}})) << "grade 0, m 1: counts of 1";
  EXPECT_EQ(Site().level, 0);
  EXPECT_EQ(Site().firstState, 1) << "reset, then raised";
  EXPECT_EQ(g_RosterData.m_materialStock[40], 2);

  ProduceAtSite(kSite, 40, 30);
  EXPECT_EQ(Slots(), (std::vector<std::pair<u32, u32>>{{10, 30}, {10, 6}, {10, 3}})) << "30, 30 / 5, 30 / 10";
  // The base is 1,000, so slot 0 would get 1,000 and is held at 255.
  ProduceAtSite(kSite, 40, 1000);
  EXPECT_EQ(Slots()[0].second, 255u) << "a count saturates in its byte";
}

TEST_F(WorldSites, HighGradesReachTheUpperRewardSets) {
  SetItem(50, 0, 9, 5);   // level-2 picks: grade 9 at the site's icon
  SetItem(51, 0, 9, 1);   // another icon: level-1 picks
  SetItem(52, 0, 60, 5);  // a budget that would pick past the third slot
  // Overrides the grade 9 from SetUp, so level-2 picks become cheap and the loop can be seen to
  // run more than once.
  SetItem(12, 0, 0);      // level-2 items of grade 0 cost 1 each
  LoadAndSetUp();
  for (u32 item : {50u, 51u, 52u}) g_RosterData.m_materialStock[item] = 5;

  ProduceAtSite(kSite, 50, 1);  // budget 10: a level-2 pick (cost 1) leaves 9, another leaves 8 < 9
  // The 8 left over still reaches T11 + 1 = 5, so the third slot is a level-1 item. Its count is
  // 10 / 5 / 10 = 0.2, raised to 1.
  EXPECT_EQ(Slots(), (std::vector<std::pair<u32, u32>>{{12, 10}, {12, 2}, {11, 1}}));
  EXPECT_EQ(Site().level, 1) << "highest grade 4: between T11 and T12";

  ProduceAtSite(kSite, 51, 1);  // budget 10: level-1 picks of cost 25 leave 0
  // One level-1 pick uses up the budget and level 0 fills the other two. The first count is 10 / 5
  // = 2 because the picked item has grade 4.
  EXPECT_EQ(Slots(), (std::vector<std::pair<u32, u32>>{{11, 2}, {10, 2}, {10, 1}}));

  // Each pick costs 1 of a budget of 61, so without the slot limit the loop would go on far past
  // three.
  ProduceAtSite(kSite, 52, 1);
  EXPECT_EQ(Slots(), (std::vector<std::pair<u32, u32>>{{12, 61}, {12, 12}, {12, 6}})) << "three level-2 picks, no fourth";
  // The site's level follows the grades of the picked items, here all 0, and not the level of the
  // reward sets.
  EXPECT_EQ(Site().level, 0);
}

TEST_F(WorldSites, TripleProduction) {
  SetItem(60, 0, 4);
  SetItem(61, 0, 5);
  LoadAndSetUp();
  Site().firstState = 9;
  ProduceAtSiteTriple(kSite, 60, 2);  // T14 5 above grade 4: level 1
  // The base is (4 + 1) x 2 = 10: 10 / 1, 10 / 5, and 10 / 5 / 10 raised to 1.
  EXPECT_EQ(Slots(), (std::vector<std::pair<u32, u32>>{{10, 10}, {10, 2}, {11, 1}}));
  EXPECT_EQ(Site().level, 1);
  EXPECT_EQ(Site().firstState, 1);
  // Grade 5 equals T14, and the threshold has to be above the grade for level 1, so this draws
  // from level 2.
  ProduceAtSiteTriple(kSite, 61, 2);
  EXPECT_EQ(Slots()[2].first, 12u);
  EXPECT_EQ(Site().level, 2);
  EXPECT_EQ(GetSiteLevel(kSite), 2u);
  EXPECT_EQ(GetSiteLevel(72), 0u);
}

TEST_F(WorldSites, SitesAcceptStockOfTheirKind) {
  // Sites 5 and 6 get production kinds 0 and 3, which accept without any stock.
  File(kSitesFile)[72 + 8 * 5 + 2] = 0;
  File(kSitesFile)[72 + 8 * 6 + 2] = 3;
  SetItem(70, 0, 0, 0, 0x02);  // kind 1
  SetItem(71, 0, 0, 0, 0x04);  // kind 2
  LoadAndSetUp();
  EXPECT_TRUE(SiteAcceptsStock(5));
  EXPECT_TRUE(SiteAcceptsStock(6));
  EXPECT_FALSE(SiteAcceptsStock(kSite));
  // Stock of a kind 2 item does not help a kind 1 site.
  g_RosterData.m_materialStock[71] = 1;
  EXPECT_FALSE(SiteAcceptsStock(kSite));
  g_RosterData.m_materialStock[70] = 1;
  EXPECT_TRUE(SiteAcceptsStock(kSite));
}

class VoiceLines : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    std::vector<u8>& file = File(kPersonIndexFile);
    PutField<u16>(file, 48 * 7 + 2, 33);  // record 7: person 33
    PutField<u16>(file, 48 * 8 + 2, 1934);
    for (u32 n = 0; n < CPersonIndexTable::kVoiceEntryCount; ++n) {
      // 900 is above the highest playable voice id, so entries not set below can never match a
      // request.
      PutField<u16>(file, CPersonIndexTable::kVoiceEntryOffset + 12 * n, 900);
    }
    SetEntry(3, 500, 7, 2);
    SetEntry(4, 500, 8, 2);  // a later entry of the same voice is never reached
    SetEntry(5, 501, 8, 2);
    SetEntry(6, 502, 7, 0);
    // One voice per situation: 500 plays, 501 leads to the generic person, 502 to an entry of kind
    // 0, 503 to no entry, 862 is out of range, and situation 5 repeats 500 for the later cases.
    const u16 voices[6] = {500, 501, 502, 503, 862, 500};
    for (u32 s = 0; s < 6; ++s) PutField<u16>(file, CPersonIndexTable::kVoiceLineSetOffset + 12 * 18 + 2 * s, voices[s]);
    g_CampaignServices.battleEvents = &events;
    g_CampaignServices.voicePlayer = &voices_;
    events.voiceNumber = 77;
  }
  void SetEntry(u32 n, u16 voice, u16 personIndex, u8 kind) {
    PutField<u16>(File(kPersonIndexFile), CPersonIndexTable::kVoiceEntryOffset + 12 * n, voice);
    PutField<u16>(File(kPersonIndexFile), CPersonIndexTable::kVoiceEntryOffset + 12 * n + 2, personIndex);
    File(kPersonIndexFile)[CPersonIndexTable::kVoiceEntryOffset + 12 * n + 5] = kind;
  }
  CFakeBattleEvents events;
  CFakeVoicePlayer voices_;
};

TEST_F(VoiceLines, PlayTheSetsVoiceForTheSituation) {
  LoadAndSetUp();
  PlayCharaVoiceLine(18, 0);
  ASSERT_EQ(events.requests.size(), 1u);
  // Event table 3, voice kind 2 and person 33, the last found through person record 7.
  EXPECT_EQ(events.requests[0], (std::array<u32, 3>{3, 2, 33}));
  EXPECT_EQ(voices_.cancels, 1u);
  EXPECT_EQ(voices_.played, (std::vector<u32>{77}));
  EXPECT_EQ(voices_.args, (std::array<f32, 4>{1.0f, 1.0f, 0.0f, 0.0f}));

  struct S_CASE {
    u32 set;
    u32 situation;
    const char* why;
  };
  const S_CASE silent[] = {
      {19, 0, "no such set"}, {18, 6, "no such situation"}, {18, 1, "the generic person"},
      {18, 2, "a silent entry"}, {18, 3, "no entry with the voice"}, {18, 4, "a voice id above 861"},
  };
  for (const S_CASE& c : silent) {
    PlayCharaVoiceLine(c.set, c.situation);
    EXPECT_EQ(voices_.played.size(), 1u) << c.why;
  }
  // Still the first request: each silent case stops before the battle event is run.
  EXPECT_EQ(events.requests.size(), 1u);

  events.voiceNumber = -1;
  PlayCharaVoiceLine(18, 5);
  events.voiceNumber = 5;
  events.runs = false;
  PlayCharaVoiceLine(18, 5);
  EXPECT_EQ(voices_.played.size(), 1u) << "no voice number, or the entry did not run";
  // No cancel was added, so a lookup that fails leaves the current voice playing.
  EXPECT_EQ(voices_.cancels, 1u);

  events.runs = true;
  CFakeBattleHost battle;
  battle.summary.gameMode = 2;
  g_CampaignServices.battle = &battle;
  PlayCharaVoiceLine(18, 5);
  EXPECT_EQ(voices_.played.size(), 1u) << "only in the campaign mode";
  battle.summary.gameMode = 0;
  PlayCharaVoiceLine(18, 5);
  EXPECT_EQ(voices_.played, (std::vector<u32>{77, 5}));
}

TEST_F(VoiceLines, GroupFlagsOfListedOfficers) {
  LoadAndSetUp();
  CFakeOfficers officers;
  g_CampaignServices.officers = &officers;
  for (u32 n = 0; n < 5; ++n) officers.Add(100 + n);
  officers.officers[2].side = 1;                               // another side
  officers.officers[3].state = 0;                              // out of battle and held
  // With this bit officer 3 is skipped; officer 4, with state 0 but without the bit, still gets
  // the flag.
  officers.officers[3].flags3 = 0x01;
  officers.officers[4].state = 0;                              // out of battle only
  events.AddGroup(0, {0, 1, 2, 3, 4});
  events.AddGroup(0, {1});
  events.AddGroup(1, {0});  // not a counting group

  SetOfficerGroupFlag(true, 0);
  // 0x02 is event bit 25 of the state word seen in its top byte: 25 - 24 = bit 1.
  const u8 expectedOn[] = {0x02, 0x02, 0, 0, 0x02};
  for (u32 n = 0; n < 5; ++n) EXPECT_EQ(officers.officers[n].groupFlags, expectedOn[n]) << n;
  EXPECT_EQ(officers.dirty, (std::vector<u8>{1, 1, 0, 0, 1}));

  SetOfficerGroupFlag(false, 0);
  EXPECT_EQ(officers.officers[0].groupFlags, 0) << "a non-counting group keeps nothing";
  EXPECT_EQ(officers.officers[1].groupFlags, 0x02) << "group 1 still lists it";
  EXPECT_EQ(officers.officers[4].groupFlags, 0);

  officers.dirty.assign(5, 0);
  // Three groups were added, so number 3 is the first one out of range.
  SetOfficerGroupFlag(true, 3);
  events.hasTable = false;
  SetOfficerGroupFlag(true, 0);
  EXPECT_EQ(officers.dirty, (std::vector<u8>(5, 0))) << "no such group, no group table";
}

}  // namespace
