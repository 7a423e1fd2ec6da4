/*
 * Checks the switch host against the game's real globals: tests without battle managers cover the
 * clock and the answers for no battle, and CreateBattleManagers sets up the force and officer
 * tables for the others. The host is one shared object without state, so only the globals carry
 * anything from test to test.
 */
#include "app/adapters/battle_switch.h"

#include <gtest/gtest.h>

#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"

namespace {

class BattleSwitchHost : public test::RulesTest {
 protected:
  void TearDown() override {
    // The managers are made on the environment's main heap, so they go before the base class takes
    // its set-up down.
    DestroyBattleManagers();
    test::RulesTest::TearDown();
  }
  IBattleSwitchHost* host_ = adapters::BattleSwitchHost();
};

TEST_F(BattleSwitchHost, TheTimeCodesSetTheClockToTheirHourOfTheDay) {
  // A code counts steps of 7200 s: 7 x 7200 = 50400 s is 14:00, and 10 x 7200 = 72000 s is 20:00.
  host_->SetBattleClock(7);
  EXPECT_EQ(g_BattleGlobals.clock, 50400.0f);
  host_->SetBattleClock(10);
  EXPECT_EQ(g_BattleGlobals.clock, 72000.0f);
}

TEST_F(BattleSwitchHost, WithoutABattleThereIsNothingToSwitchOrWaitFor) {
  EXPECT_EQ(host_->SwitchTargetForce(), IBattleSwitchHost::kNoForce);
  EXPECT_FALSE(host_->ForceHasCharacter(0));
  EXPECT_FALSE(host_->IsForceLeaderReady(0));
  EXPECT_EQ(host_->ChangePlayerCharacter(3, false), IBattleSwitchHost::kNoForce);
  EXPECT_FALSE(host_->BeginOfficerChange(3));
  EXPECT_FALSE(host_->SpawnOfficerTroop());
  EXPECT_FALSE(host_->IsOfficerTroopReady());
  EXPECT_FALSE(host_->HasLoadCommand());
}

TEST_F(BattleSwitchHost, TheSwitchTargetIsTheForceTablesAndAForceOutsideItHasNoLeader) {
  ASSERT_TRUE(CreateBattleManagers(&env.mainHeap));
  g_pForceTable->switchTarget = 1;
  EXPECT_EQ(host_->SwitchTargetForce(), 1u);
  // A valid target says nothing about a leader; the force record exists, but its character is
  // still null.
  EXPECT_FALSE(host_->ForceHasCharacter(1)) << "nothing spawned";
  EXPECT_FALSE(host_->IsForceLeaderReady(1));
  // ForceAt gives null for a number outside the table, so the answer is false and no record is
  // read.
  EXPECT_FALSE(host_->IsForceLeaderReady(9));
  host_->SpawnForceLeader(9);  // refused quietly
}

// The player's officer is the story battle's proxy officer; without one,
// or outside game mode 0, the change has nobody to change.
TEST_F(BattleSwitchHost, TheOfficerChangeFindsTheStoryBattlesProxyOfficer) {
  ASSERT_TRUE(CreateBattleManagers(&env.mainHeap));
  g_pOfficerTable->SetCount(4);
  g_BattleGlobals.gameMode = 0;
  EXPECT_FALSE(host_->BeginOfficerChange(3)) << "no proxy officer";
  g_pOfficerTable->Get(2)->extraBits |= kOfficerExtraProxy;
  g_BattleGlobals.gameMode = 1;
  EXPECT_FALSE(host_->BeginOfficerChange(3)) << "only story battles have one";
  g_BattleGlobals.gameMode = 0;
  EXPECT_TRUE(host_->BeginOfficerChange(3));
  EXPECT_FALSE(host_->SpawnOfficerTroop()) << "an officer without a troop spawns nothing";
  EXPECT_FALSE(host_->IsOfficerTroopReady());
  host_->BindEscortToOfficer();
}

}  // namespace
