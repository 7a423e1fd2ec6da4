// The battle result screen's entries for the growth, skill and material
// pages: what the battle state and the battle-start copies give them.
#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/session/adapters/menu.h"
#include "game/battle/rules/battle_start_copies.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/data/campaign_test_support.h"
#include "game/data/roster_data.h"
#include "game/data/war_records.h"
#include "game/menu/menu_battle_results.h"
#include "game/menu/menu_services.h"
#include "game/menu/result/result_pages.h"

namespace {

// Drives the result screen's interface, as handed out by the menu services, by writing the global
// state behind it and comparing what comes back. One fixture starts each test from fresh battle
// globals and a copied roster, and its tests then fill growth records, a force table or objective
// slots directly. The other loads campaign data and puts a recording fake in place of the
// achievement service, so its test checks which achievements are requested. Both refetch the
// interface in their set-up, and everything they share with it is global, so state has to be
// written before the call that reads it.
class MenuResultsAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    g_BattleGlobals = SBattleGlobals();
    g_RosterData.m_growth[12].m_level = 10;
    // Has to follow the level above: the copy taken here is what RosterRecordBefore returns later,
    // so a level set afterwards would not be in it.
    TakeBattleStartCopies();
    results = adapters::MenuServices().battle->BattleResults();
    ASSERT_NE(results, nullptr);
  }
  void TearDown() override {
    // The table belongs to a test body's unique_ptr and is already gone here; the global must not
    // keep pointing at it.
    g_pForceTable = nullptr;
    g_BattleGlobals = SBattleGlobals();
  }
  IMenuBattleResults* results = nullptr;
};

TEST_F(MenuResultsAdapter, GrowthRecordsAndTheRosterBeforeTheBattle) {
  CCharaGrowth g{};
  g.m_charaId = 12;
  g.m_level = 33;
  std::memcpy(g_BattleGlobals.forceUnitRecords[1].growth, &g, sizeof g);
  // Still level 33, so the chara id alone separates the refused record 2 from the accepted record
  // 1.
  g.m_charaId = 70;
  std::memcpy(g_BattleGlobals.forceUnitRecords[2].growth, &g, sizeof g);
  CCharaGrowth out{};
  ASSERT_TRUE(results->GrowthRecord(1, out));
  EXPECT_EQ(out.m_level, 33u);
  EXPECT_FALSE(results->GrowthRecord(2, out)) << "no chara";
  EXPECT_FALSE(results->GrowthRecord(4, out)) << "past the party";

  // The roster changes after the battle began; the copy keeps the old level.
  const u32 level = g_RosterData.m_growth[12].m_level;
  // The live level goes from 10 to 15, while the copy must still answer 10.
  g_RosterData.m_growth[12].m_level = level + 5;
  ASSERT_TRUE(results->RosterRecordBefore(12, out));
  EXPECT_EQ(out.m_level, level);
  EXPECT_FALSE(results->RosterRecordBefore(69, out));
}

TEST_F(MenuResultsAdapter, ObtainedSkillsAndGains) {
  SMenuObtainedSkill list[IMenuBattleResults::kObtainedSkills];
  EXPECT_EQ(results->ObtainedSkillList(list), 0u) << "no force table";
  auto table = std::make_unique<CForceTable>();
  // More rewards than the list has room for: 40 are claimed, 16 come back.
  table->rewardCount = 40;
  table->skillIds[0] = 7;
  table->skillLevels[0] = 3;
  // The entry keeps its place: list[1] is still filled, with a skill number of 50 or more, and the
  // returned count does not shrink.
  table->skillIds[1] = -1;
  g_pForceTable = table.get();
  ASSERT_EQ(results->ObtainedSkillList(list), 16u) << "cut at the list's size";
  EXPECT_EQ(list[0].skill, 7u);
  EXPECT_EQ(list[0].level, 3u);
  EXPECT_GE(list[1].skill, 50u) << "a negative id is no skill";
  SMenuObtainedSkill extra;
  EXPECT_FALSE(results->ExtraSkill(extra)) << "not game mode 3";
  // The two totals stay apart: the gain is 1200, not 1500.
  g_BattleGlobals.rewardTotal = 1200;
  g_BattleGlobals.saleTotal = 300;
  EXPECT_EQ(results->MoneyGain(), 1200u);
  EXPECT_EQ(results->SkillCompensation(), 300u);
}

// The mission tables are the objective slots, each slot's fields in place;
// the count walks every number a slot holds.
TEST_F(MenuResultsAdapter, MissionTablesAreTheObjectiveSlots) {
  struct SSlot {
    u32 id, state;
  };
  struct SCase {
    const char* what;
    std::vector<SSlot> slots;
    // `missions` counts slots with a valid id; `count` is the highest such id plus one. A lone id
    // 2 gives 1 and 3, as numbers 0, 1 and 2 are walked.
    u32 missions, count;
  };
  const std::vector<SSlot> full = [] {
    std::vector<SSlot> slots;
    // Slot 0 gets id 14 and state 1, slot 14 gets id 0 and state 3; the states cycle through 1 to
    // 6.
    for (u32 s = 0; s < kBattleObjectiveSlots; ++s) slots.push_back({kBattleObjectiveSlots - 1 - s, 1 + s % 6});
    return slots;
  }();
  const SCase cases[] = {
      {"no objective", {}, 0, 0},
      {"a hidden mission keeps its state", {{2, 6}}, 1, 3},
      {"an id past the tables is no mission", {{0, 1}, {15, 2}, {0xFFFFFFFFu, 1}}, 1, 1},
      {"15 slots, numbers in reverse", full, 15, 15},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    g_BattleGlobals = SBattleGlobals();
    // Id 0 is a real mission number, so unused slots need an id past the tables or they would
    // count as missions.
    std::fill(std::begin(g_BattleGlobals.objectiveId), std::end(g_BattleGlobals.objectiveId), 0xFFFFFFFFu);
    for (u32 s = 0; s < c.slots.size(); ++s) {
      g_BattleGlobals.objectiveId[s] = c.slots[s].id;
      g_BattleGlobals.objectiveState[s] = c.slots[s].state;
      // Fills the whole title without a terminator, so the adapter has to give up the last byte
      // for one.
      std::memset(g_BattleGlobals.objectiveTitle[s], 'A' + static_cast<char>(s), sizeof g_BattleGlobals.objectiveTitle[s]);
      std::snprintf(g_BattleGlobals.objectiveText[s], sizeof g_BattleGlobals.objectiveText[s], "text %u", s);
      // Word 0 is the kind, words 1 to 6 the ids: slot 3 holds 2, then 31 to 36.
      for (u32 w = 0; w < 7; ++w) g_BattleGlobals.objectiveRecord[s][w] = w == 0 ? 2 : 10 * s + w;
    }
    EXPECT_EQ(results->ScenarioMissionCount(), c.missions);
    SMenuMissionTables tables;
    results->MissionTables(tables);
    EXPECT_EQ(tables.count, c.count);
    for (u32 s = 0; s < c.slots.size(); ++s) {
      const SMenuMission& m = tables.slots[s];
      if (c.slots[s].id >= kBattleObjectiveSlots) {
        EXPECT_EQ(FindMission(tables, m.number), nullptr);
        continue;
      }
      // Comparing addresses shows that missions are not sorted by number: in the reversed case
      // number 14 is found in slot 0.
      EXPECT_EQ(FindMission(tables, c.slots[s].id), &m);
      EXPECT_EQ(m.state, c.slots[s].state);
      EXPECT_EQ(m.kind, 0u);
      EXPECT_EQ(m.listingClass, -1);
      EXPECT_EQ(m.charaKind, 2u);
      EXPECT_EQ(m.charas[0], 10 * s + 1);
      EXPECT_EQ(m.charas[5], 10 * s + 6);
      EXPECT_EQ(std::strlen(m.title), sizeof m.title - 1) << "cut inside its bytes";
      EXPECT_EQ(m.title[0], 'A' + static_cast<char>(s));
      EXPECT_EQ(std::string(m.description), "text " + std::to_string(s));
    }
  }
}

class MenuResultsAchievements : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    LoadAndSetUp();
    g_CampaignServices.achievements = &achievements;
    results = adapters::MenuServices().battle->BattleResults();
    ASSERT_NE(results, nullptr);
  }
  // `wars` won wars stored with grade 0 besides the stage (war 50).
  void StoreBestGrades(u32 wars) {
    // Rewrites every war, so no case inherits another's wins. Wars that are merely available also
    // hold grade 0, and must not be counted for it.
    for (u32 w = 0; w < CWarRecordData::kWarCount; ++w) {
      g_WarRecordData.m_wars[w].state = w < wars ? eWAR_WON : eWAR_AVAILABLE;
      g_WarRecordData.m_wars[w].byte16 = 0;
    }
    // Comes after the loop, which would otherwise overwrite it.
    g_WarRecordData.m_wars[40].state = eWAR_WON;
    g_WarRecordData.m_wars[40].byte16 = 7;  // a grade past 4 is none
  }
  CFakeAchievements achievements;
  IMenuBattleResults* results = nullptr;
};

// The stage's best grade with the won wars stored at grade 0: achievement 5
// at one, 6 at ten; nothing for another grade nor in a locked chapter.
TEST_F(MenuResultsAchievements, BestGradesRequestTheWarResultAchievements) {
  struct SCase {
    const char* what;
    u32 storedWars, grade;
    bool locked;
    std::vector<u32> requested;
  };
  // Nine stored wars plus the stage make ten, which requests 6 as well as 5. With grade 1 the same
  // nine request nothing.
  const SCase cases[] = {
      {"the first best grade", 0, 0, false, {5}},
      {"nine stored and the stage", 9, 0, false, {5, 6}},
      {"grade 1", 9, 1, false, {}},
      {"an achievement-locked chapter", 9, 0, true, {}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The flag goes into the file's bytes, so the table must be loaded again to see it; writing 0
    // clears what an earlier case set.
    PutField<u16>(File(kPersonFile), CPersonTable::kChapterStepOffset + 24, c.locked ? eCHAPTER_ACHIEVEMENTS_LOCKED : 0);
    ASSERT_TRUE(g_PersonTable.Load());
    // The fake's list is emptied so that each case compares its own requests only.
    achievements.requested.clear();
    StoreBestGrades(c.storedWars);
    results->CountBestGradeAchievements(50, c.grade);
    EXPECT_EQ(achievements.requested, c.requested);
  }
  achievements.requested.clear();
  results->CountBestGradeAchievements(62, 0);
  results->CountBestGradeAchievements(-1, 0);
  EXPECT_TRUE(achievements.requested.empty()) << "no such stage";
}

}  // namespace
