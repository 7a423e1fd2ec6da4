// The battle result screen's entries for the growth, skill and material
// pages: what the battle state and the battle-start copies give them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/adapters/menu.h"
#include "game/battle/rules/battle_start_copies.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_services.h"
#include "game/data/roster_data.h"
#include "game/data/war_records.h"
#include "game/menu/menu_battle_results.h"
#include "game/menu/menu_services.h"

namespace {

class MenuResultsAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    g_BattleGlobals = SBattleGlobals();
    g_RosterData.m_growth[12].m_level = 10;
    TakeBattleStartCopies();
    results = adapters::MenuServices().battleResults();
    ASSERT_NE(results, nullptr);
  }
  void TearDown() override {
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
  g.m_charaId = 70;
  std::memcpy(g_BattleGlobals.forceUnitRecords[2].growth, &g, sizeof g);
  CCharaGrowth out{};
  ASSERT_TRUE(results->GrowthRecord(1, out));
  EXPECT_EQ(out.m_level, 33u);
  EXPECT_FALSE(results->GrowthRecord(2, out)) << "no chara";
  EXPECT_FALSE(results->GrowthRecord(4, out)) << "past the party";

  // The roster changes after the battle began; the copy keeps the old level.
  const u32 level = g_RosterData.m_growth[12].m_level;
  g_RosterData.m_growth[12].m_level = level + 5;
  ASSERT_TRUE(results->RosterRecordBefore(12, out));
  EXPECT_EQ(out.m_level, level);
  EXPECT_FALSE(results->RosterRecordBefore(69, out));
}

TEST_F(MenuResultsAdapter, ObtainedSkillsAndGains) {
  SMenuObtainedSkill list[IMenuBattleResults::kObtainedSkills];
  EXPECT_EQ(results->ObtainedSkillList(list), 0u) << "no force table";
  auto table = std::make_unique<CForceTable>();
  table->rewardCount = 40;
  table->skillIds[0] = 7;
  table->skillLevels[0] = 3;
  table->skillIds[1] = -1;
  g_pForceTable = table.get();
  ASSERT_EQ(results->ObtainedSkillList(list), 16u) << "cut at the list's size";
  EXPECT_EQ(list[0].skill, 7u);
  EXPECT_EQ(list[0].level, 3u);
  EXPECT_GE(list[1].skill, 50u) << "a negative id is no skill";
  SMenuObtainedSkill extra;
  EXPECT_FALSE(results->ExtraSkill(extra)) << "not game mode 3";
  g_BattleGlobals.rewardTotal = 1200;
  g_BattleGlobals.saleTotal = 300;
  EXPECT_EQ(results->MoneyGain(), 1200u);
  EXPECT_EQ(results->SkillCompensation(), 300u);
}

}  // namespace

namespace {

// The grade page's count of best grades: grade 0 counts the wars cleared
// with the best grade (state 4 or more, best-grade byte 0) and the war just
// finished, reporting achievements 5 (one) and 6 (ten); other grades ask
// nothing.
TEST_F(MenuResultsAdapter, ABestGradeCountsTheBestGradeWarsTowardsTheirAchievements) {
  CFakeAchievements achievements;
  ICampaignAchievements* const saved = g_CampaignServices.achievements;
  g_CampaignServices.achievements = &achievements;
  const CWarRecordData records = g_WarRecordData;
  struct Case {
    u32 bestWars;  // earlier wars cleared with grade 0
    u32 grade;
    std::vector<u32> requested;
  };
  constexpr u32 kFinished = 40;
  for (const Case& c : {Case{0, 0, {5}}, Case{1, 0, {5}}, Case{9, 0, {5, 6}}, Case{10, 0, {5, 6}}, Case{10, 1, {}}}) {
    SCOPED_TRACE(testing::Message() << c.bestWars << " best wars, grade " << c.grade);
    g_WarRecordData.Reset();
    for (u32 w = 0; w < c.bestWars; ++w) {
      g_WarRecordData.m_wars[w].state = eWAR_WON;
      g_WarRecordData.m_wars[w].byte16 = 0;
    }
    g_WarRecordData.m_wars[20].state = eWAR_WON;  // cleared, best grade 2: not counted
    g_WarRecordData.m_wars[20].byte16 = 2;
    achievements.requested.clear();
    results->CountBestGradeAchievements(kFinished, c.grade);
    EXPECT_EQ(achievements.requested, c.requested);
  }
  g_WarRecordData = records;
  g_CampaignServices.achievements = saved;
}

}  // namespace
