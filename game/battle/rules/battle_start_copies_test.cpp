// Battle-start copies and the commit of picked-up skills and rewards.
#include "game/battle/rules/battle_start_copies.h"

#include <gtest/gtest.h>

#include "game/battle/rules/rules_test_support.h"
#include "game/data/item_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/war_records.h"

namespace {

class BattleStartCopies : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    std::vector<u8>& items = env.source.Get(7485);
    if (items.size() < CItemTable::kRandomSetOffset) items.resize(CItemTable::kRandomSetOffset);
    for (u32 id = 0; id < 50; ++id) ::PutField<u16>(items, 8 * id + 2, static_cast<u16>(100 + id));
    LoadData();
    savedRoster = std::make_unique<CRosterData>(g_RosterData);
    for (S_EQUIP_ITEM_STATE& s : g_RosterData.m_equipItems) s = {};
    g_RosterData.m_money = 0;
    g_RosterData.m_points = 0;
  }
  void TearDown() override {
    g_RosterData = *savedRoster;
    RulesTest::TearDown();
  }
  std::unique_ptr<CRosterData> savedRoster;
};

TEST_F(BattleStartCopies, RestoreUndoesTheBattle) {
  g_RosterData.m_money = 500;
  g_RosterData.m_equipItems[3].level = 4;
  g_RosterData.m_equipItems[3].pending = 9;
  g_RosterData.m_materialStock[7] = 2;
  TakeBattleStartCopies();
  EXPECT_EQ(g_RosterData.m_equipItems[3].pending, 4) << "the working level starts at the committed one";
  EXPECT_FALSE(HasNewAcquisitions());
  g_RosterData.m_money = 900;
  g_RosterData.m_materialStock[7] = 3;
  EXPECT_TRUE(HasNewAcquisitions());
  RestoreBattleStartCopies();
  EXPECT_EQ(g_RosterData.m_money, 500u);
  EXPECT_EQ(g_RosterData.m_materialStock[7], 2);
  EXPECT_FALSE(HasNewAcquisitions());
}

TEST_F(BattleStartCopies, PickupsCommitRaisedSkillsAndSellTheRest) {
  S_EQUIP_ITEM_STATE* skills = g_RosterData.m_equipItems;
  skills[2] = {};
  skills[2].flags = kEquipItemObtained;
  skills[2].level = 3;
  skills[2].pending = 5;  // raised, owned before
  skills[4].pending = 22;  // raised, new; commits at 20
  skills[6].flags = kEquipItemObtained;
  skills[6].level = 2;
  skills[6].pending = 2;  // not raised

  CForceTable table;
  const i32 ids[] = {2, 4, 4, 6, 2};
  const u32 levels[] = {5, 20, 20, 2, 1};
  for (u32 e = 0; e < 5; ++e) {
    table.skillIds[e] = ids[e];
    table.skillLevels[e] = levels[e];
  }
  table.rewardCount = 5;
  EXPECT_TRUE(HasPickups(&table));
  u32 results[kForceSkillRewards];
  CommitPickups(&table, results);
  EXPECT_EQ(skills[2].level, 5);
  EXPECT_EQ(skills[2].flags, kEquipItemObtained | kEquipItemLevelChanged);
  EXPECT_EQ(skills[4].level, 20);
  EXPECT_EQ(skills[4].flags, kEquipItemObtained | kEquipItemFlag2 | kEquipItemLevelChanged);
  EXPECT_EQ(skills[6].flags, kEquipItemObtained);
  const u32 expected[] = {kPickupResultKeptOld, kPickupResultKeptNew, kPickupResultSold, kPickupResultSold,
                          kPickupResultSold};
  for (u32 e = 0; e < 5; ++e) EXPECT_EQ(results[e], expected[e]) << e;
  // The second pick-up of skill 4, skill 6 and skill 2 below its level are sold.
  EXPECT_EQ(g_BattleGlobals.saleTotal, 104u + 106u + 102u);

  g_BattleGlobals.rewardTotal = 1000;
  g_BattleGlobals.bonusTotal = 30;
  CommitBattleRewards();
  EXPECT_EQ(g_RosterData.m_money, 1000u + 312u);
  EXPECT_EQ(g_RosterData.m_points, 30u);
  CForceTable empty;
  EXPECT_FALSE(HasPickups(&empty));
}

}  // namespace
