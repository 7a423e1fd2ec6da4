#include "game/session/battle_session.h"

#include <gtest/gtest.h>

#include "game/ai/ai_test_support.h"
#include "game/ai/ai_troop_spawn.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

class BattleSwitchHost : public test::RulesTest {
 protected:
  void TearDown() override {
    ::test::RemoveBattleManagers();
    test::RulesTest::TearDown();
  }
  IBattleSwitchHost* host_ = &CBattleSession::Program();
};

TEST_F(BattleSwitchHost, TheTimeCodesSetTheClockToTheirHourOfTheDay) {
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
  ASSERT_TRUE(::test::InstallBattleManagers(&env.mainHeap));
  g_pForceTable->switchTarget = 1;
  EXPECT_EQ(host_->SwitchTargetForce(), 1u);
  EXPECT_FALSE(host_->ForceHasCharacter(1)) << "nothing spawned";
  EXPECT_FALSE(host_->IsForceLeaderReady(1));
  EXPECT_FALSE(host_->IsForceLeaderReady(9));
  EXPECT_FALSE(host_->SpawnForceLeader(9)) << "no such force";
}

// The player's officer is the story battle's proxy officer; without one,
// or outside game mode 0, the change has nobody to change.
TEST_F(BattleSwitchHost, TheOfficerChangeFindsTheStoryBattlesProxyOfficer) {
  ASSERT_TRUE(::test::InstallBattleManagers(&env.mainHeap));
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

namespace {

// Three forces over the AI's tables: player 1 leads force 0, forces 1 and 2
// are partners; 0 and 2 stand on the field.
class BattleSwitchForces : public ::test::AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    g_fixture = this;
    ::test::FakeAiTroops().spawnCharacter = [](CAiCommand*, u32, u32) -> CCharacter* {
      return g_fixture->characters.emplace_back(std::make_unique<CCharacter>()).get();
    };
    ResetForceTable(g_pForceTable);
    g_BattleGlobals.playerCount = 1;
    g_BattleGlobals.playerForceCount = 3;
    for (u32 f = 0; f < 3; ++f) {
      COfficer* o = Officer(f, 0);
      o->state |= f == 0 ? eOS_PLAYER1 : eOS_PLAYABLE;
      CTroop* t = Troop(f, o, 0, f == 0 ? eTF_PLAYER1 : eTF_PLAYABLE);
      t->flags &= ~eTF_SPAWNED;
      t->force = f;
      ASSERT_TRUE(AttachForceLeader(Force(f), f, o, true));
    }
    SetPlayerForce(0, 0);
    ASSERT_TRUE(SpawnForceLeader(Force(0), false, false, true));
    ASSERT_TRUE(SpawnForceLeader(Force(2), false, false, true));
  }
  void TearDown() override {
    g_fixture = nullptr;
    AiTest::TearDown();
  }
  CForce* Force(u32 f) { return g_pForceTable->Get(f); }

  IBattleSwitchHost* host_ = &CBattleSession::Program();
  static inline BattleSwitchForces* g_fixture = nullptr;
};

// Mode 1: the old leader's character is let go and the force's troop comes
// back with a new one, still player 1's; the slot keeps the new id.
TEST_F(BattleSwitchForces, ANewCharacterRespawnsPlayerOnesForceLeader) {
  CCharacter* old = Force(0)->character;
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(host_->ChangePlayerCharacter(7, false), 0u);
  ASSERT_NE(Force(0)->character, nullptr);
  EXPECT_NE(Force(0)->character, old);
  EXPECT_EQ(ai.removed, std::vector<CCharacter*>{old});
  EXPECT_TRUE(Force(0)->leaderCommand->Has(eACF_PLAYER1));
  EXPECT_EQ(g_BattleGlobals.playerCharacterIds[0], 7u);
  EXPECT_EQ(Force(2)->character != nullptr, true) << "the partners are not touched";

  // Player 1 on force 2: the change follows the force.
  SetPlayerForce(0, 2);
  EXPECT_EQ(host_->ChangePlayerCharacter(8, false), 2u);
  EXPECT_EQ(g_BattleGlobals.playerCharacterIds[2], 8u);
  // In the field, player 1's slot is 0 or 1.
  g_BattleGlobals.gameMode = 3;
  EXPECT_EQ(host_->ChangePlayerCharacter(8, true), 1u);
  EXPECT_EQ(host_->ChangePlayerCharacter(70, false), IBattleSwitchHost::kNoForce) << "past the characters";
}

// A leader that could not be spawned at the change is asked again while the
// switch waits for it.
TEST_F(BattleSwitchForces, TheWaitSpawnsALeaderThatIsNotOut) {
  ASSERT_EQ(Force(1)->character, nullptr);
  (void)host_->IsForceLeaderReady(1);
  EXPECT_NE(Force(1)->character, nullptr);
}

// Mode 0: the partners that are neither the target nor player 1's go.
TEST_F(BattleSwitchForces, TheSwapDespawnsOnlyTheOtherPartners) {
  g_pForceTable->switchTarget = 1;
  CCharacter* partner = Force(2)->character;
  host_->DespawnInactiveTroops();
  EXPECT_EQ(Force(2)->character, nullptr);
  EXPECT_EQ(ai.removed, std::vector<CCharacter*>{partner});
  EXPECT_NE(Force(0)->character, nullptr) << "player 1 keeps its character until the switch";

  g_pForceTable->switchTarget = 2;
  ASSERT_TRUE(SpawnForceLeader(Force(2), false, false, true));
  host_->DespawnInactiveTroops();
  EXPECT_NE(Force(2)->character, nullptr) << "the target stays";
}

}  // namespace
