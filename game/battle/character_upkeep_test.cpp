/*
 * Builds characters, figures, models and a projectile by hand, calls one upkeep method at a time
 * and checks the pointers, counts and aim data left behind. Most cases share a fixture with one
 * owner and four figures, whose models record a release request as a bit in a render block.
 * Entries are placed in the owner's two arrays by each test, since the fixture only links the
 * figures back to the owner. The lock and engaged-target cases need no figures and run without the
 * fixture.
 */
#include <gtest/gtest.h>

#include <memory>

#include "game/battle/state/battle_state.h"
#include "game/battle/character.h"
#include "game/battle/character_behaviour.h"
#include "game/battle/projectile.h"
#include "game/battle/shot_param.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_services.h"

namespace {

// An owner with figures in both arrays; each figure has a model so that a
// release request shows.
struct UpkeepFixture : ::testing::Test {
  // Each figure starts out passing the ownership test: in battle, of the right kind and linked to
  // the owner. A test then breaks one condition at a time. The globals are reset before and after,
  // because display flags left set would hold back releases in later tests.
  void SetUp() override {
    owner.m_stats.flags = kCharaStatsInBattle;
    for (u32 i = 0; i < 4; ++i) {
      figures[i].m_stats.flags = kCharaStatsInBattle;
      figures[i].m_kindFlags = kCharaKindNoGroundStep;
      figures[i].m_link.owner = &owner;
      // Ordinals run from 100 to 103, so figure 1 answers to 101.
      figures[i].m_ordinal = 100 + i;
      figures[i].m_bodyVisual.modelSet = &models[i];
    }
    g_BattleGlobals = SBattleGlobals{};
  }
  void TearDown() override { g_BattleGlobals = SBattleGlobals{}; }
  bool Released(u32 i) const {
    const CCharaModelSet& m = models[i];
    // Both halves are checked, so the answer does not depend on which half was current when the
    // request was made.
    return (m.blocks[0].state | m.blocks[1].state) & kModelRenderBlockRelease;
  }

  CCharacter owner;
  CCharacter figures[4];
  CCharaModelSet models[4];
};

TEST_F(UpkeepFixture, BookkeepingDropsFiguresThatAreGoneOrNotOurs) {
  CCharacter other;
  owner.m_linkedFigures[0][0] = &figures[0];
  owner.m_linkedFigures[0][1] = &figures[1];
  owner.m_linkedFigures[0][2] = &figures[2];
  owner.m_linkedFigures[0][3] = &figures[3];
  owner.m_linkedFigures[1][5] = &figures[0];
  owner.m_linkedFigures[1][6] = &figures[1];
  figures[1].m_link.owner = &other;             // now another's: dropped, not released
  figures[2].m_stats.flags = 0;                 // out of battle: dropped
  figures[3].m_kindFlags |= kCharaKindLinked4;  // kept but not counted
  owner.UpdateBookkeeping();
  EXPECT_EQ(owner.m_linkedFigures[0][0], &figures[0]);
  EXPECT_EQ(owner.m_linkedFigures[0][1], nullptr);
  EXPECT_EQ(owner.m_linkedFigures[0][2], nullptr);
  EXPECT_EQ(owner.m_linkedFigures[0][3], &figures[3]);
  EXPECT_EQ(owner.m_linkedFigures[1][5], &figures[0]);
  EXPECT_EQ(owner.m_linkedFigures[1][6], nullptr);
  // Figures 0 and 3 remain in the first array, but figure 3 has the kCharaKindLinked4 bit, and
  // figure 0's second entry adds nothing: the count is 1.
  EXPECT_EQ(owner.m_figureCount, 1);
  for (u32 i = 0; i < 4; ++i) EXPECT_FALSE(Released(i)) << i;
}

TEST_F(UpkeepFixture, AFigureAskingToGoIsReleasedUnlessHeld) {
  owner.m_linkedFigures[0][0] = &figures[0];
  // The bits are written as numbers, so the test also fails if the constants behind these checks
  // move to other positions.
  figures[0].m_stateB = u64{1} << 14;
  g_BattleGlobals.displayFlags = 1u << 27;
  owner.UpdateBookkeeping();
  EXPECT_FALSE(Released(0));
  g_BattleGlobals.displayFlags = 0;
  // The second hold sits on the owner, not on the figure or the globals. Each hold is tried alone,
  // and the release comes only with both gone.
  owner.m_stats.flags |= u64{1} << 56;
  owner.UpdateBookkeeping();
  EXPECT_FALSE(Released(0));
  owner.m_stats.flags &= ~(u64{1} << 56);
  owner.UpdateBookkeeping();
  EXPECT_TRUE(Released(0));
  EXPECT_EQ(owner.m_linkedFigures[0][0], &figures[0]);  // the entry waits for the figure to go
  EXPECT_EQ(owner.m_figureCount, 0);
}

TEST_F(UpkeepFixture, ReleaseFiguresSkipsKeptAndKind14OnesOfTheFirstArray) {
  CCharacter other;
  owner.m_linkedFigures[0][0] = &figures[0];
  owner.m_linkedFigures[0][1] = &figures[1];
  owner.m_linkedFigures[0][2] = &figures[2];
  owner.m_linkedFigures[1][0] = &figures[3];
  figures[1].m_kindFlags |= kCharaKindLinked4;
  figures[2].m_bodyVisual.commonFlags = 0x10000;
  figures[3].m_kindFlags |= kCharaKindLinked4;  // the second array ignores kind 14
  figures[3].m_link.owner = &other;             // cleared but not released
  owner.ReleaseFigures(0, false);
  EXPECT_TRUE(Released(0));
  EXPECT_FALSE(Released(1));
  EXPECT_FALSE(Released(2));
  EXPECT_FALSE(Released(3));
  EXPECT_EQ(owner.m_linkedFigures[0][0], nullptr);
  EXPECT_EQ(owner.m_linkedFigures[0][1], &figures[1]);
  EXPECT_EQ(owner.m_linkedFigures[0][2], &figures[2]);
  EXPECT_EQ(owner.m_linkedFigures[1][0], nullptr);
  // Passing true lifts the kCharaKindLinked4 exception, so figure 1 goes now. Figure 2 would still
  // stay, because its kept bit is tested first.
  owner.ReleaseFigures(0, true);
  EXPECT_TRUE(Released(1));
}

TEST_F(UpkeepFixture, TheRequestPassDropsFiguresOnlyWithBothBits) {
  // The two tables are read in step: k = 1 sets only the B bit, k = 2 only the C bit, and k = 3
  // both.
  const u64 bitsB[] = {0, kCharaStateBTargetRange, 0, kCharaStateBTargetRange};
  const u64 bitsC[] = {0, 0, kCharaStateCDropFigures, kCharaStateCDropFigures};
  for (u32 k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    // Release bits stay in the models once set, so they are wiped before each round.
    for (CCharaModelSet& m : models) m.blocks[0].state = m.blocks[1].state = 0;
    owner.m_linkedFigures[0][0] = &figures[0];
    owner.m_linkedFigures[0][1] = &figures[1];
    figures[1].m_kindFlags = kCharaKindNoGroundStep | kCharaKindLinked4;  // kept in the first array
    owner.m_stateB = bitsB[k];
    owner.m_stateC = bitsC[k];
    ProcessRequests(&owner, 0.0f);
    const bool drop = k == 3;
    EXPECT_EQ(Released(0), drop);
    EXPECT_EQ(owner.m_linkedFigures[0][0], drop ? nullptr : &figures[0]);
    EXPECT_FALSE(Released(1));
    EXPECT_EQ(owner.m_linkedFigures[0][1], &figures[1]);
  }
}

TEST_F(UpkeepFixture, ReleaseByLinkAndOrdinal) {
  owner.m_linkedFigures[0][0] = &figures[0];
  // Figure 0 is listed in both arrays; a single match on its link value must clear both entries.
  owner.m_linkedFigures[1][3] = &figures[0];
  owner.m_linkedFigures[0][1] = &figures[1];
  owner.m_linkedFigures[1][1] = &figures[2];
  figures[0].m_link.value2 = 0x55;
  figures[2].m_link.value2 = 0x55;
  figures[2].m_stateA = kCharaStateANoGroundStep;  // held back unless defeated
  owner.ReleaseFiguresOfLink(0x55);
  EXPECT_TRUE(Released(0));
  EXPECT_FALSE(Released(1));
  EXPECT_FALSE(Released(2));
  EXPECT_EQ(owner.m_linkedFigures[0][0], nullptr);
  EXPECT_EQ(owner.m_linkedFigures[1][3], nullptr);
  EXPECT_EQ(owner.m_linkedFigures[1][1], nullptr);  // cleared all the same
  EXPECT_EQ(owner.m_linkedFigures[0][1], &figures[1]);
  owner.ReleaseFigureByOrdinal(101);
  EXPECT_TRUE(Released(1));
}

TEST_F(UpkeepFixture, TargetsGiveAimDataAndDropAReleasedLock) {
  CCharacter& target = figures[0];
  // The two positions differ only in height. The aim position must take 99 from the first, and the
  // direction comes from the second: (30, 0, 40) over its length 50 gives (0.6, 0, 0.8).
  target.m_position = {30.0f, 99.0f, 40.0f, 1.0f};
  target.m_groundPosition = {30.0f, 0.0f, 40.0f, 1.0f};
  owner.m_lockOnTarget = &target;
  owner.UpdateTargets();
  EXPECT_EQ(owner.m_action.targetPosition.y, 99.0f);
  EXPECT_FLOAT_EQ(owner.m_action.targetDirection.x, 0.6f);
  EXPECT_FLOAT_EQ(owner.m_action.targetDirection.z, 0.8f);

  // Released: the lock goes and the engaged target aims instead; on top of
  // it the facing is the direction.
  target.m_stateA = kCharaStateAActive;
  // The lock drops only when the target is active and the release bit is in its current half, so
  // both are set.
  models[0].blocks[models[0].CurrentHalf()].state = kModelRenderBlockRelease;
  // This target stands where the owner does, so the squared distance is under the limit and the
  // facing is used.
  CCharacter engaged;
  owner.m_engagedTarget = &engaged;
  owner.m_facing = {0.0f, 0.0f, -1.0f, 0.0f};
  owner.UpdateTargets();
  EXPECT_EQ(owner.m_lockOnTarget, nullptr);
  EXPECT_EQ(owner.m_action.targetDirection.z, -1.0f);
}

TEST_F(UpkeepFixture, FigureAnchorAndHoldingProjectile) {
  CCharacter& figure = figures[0];
  owner.m_position = {1.0f, 2.0f, 3.0f, 1.0f};
  figure.UpdateTargets();
  EXPECT_EQ(figure.m_ownerAnchor.z, 3.0f);

  ShotParam shot;
  CProjectile hold;
  hold.shot = &shot;
  hold.owner = &owner;
  hold.flags = kProjectileInUse;
  hold.volumeRadius = 100.0f;
  // The limit is 100 + 300 = 400, so 399 still holds.
  hold.SetPosition({399.0f, 0.0f, 0.0f, 1.0f});
  owner.m_holdingProjectile = &hold;
  owner.m_position = {0.0f, 0.0f, 0.0f, 1.0f};
  owner.UpdateTargets();
  EXPECT_EQ(owner.m_holdingProjectile, &hold);
  EXPECT_EQ(owner.m_holdPoint.x, 399.0f);
  EXPECT_EQ(owner.m_holdRadius, 100.0f);
  hold.SetPosition({401.0f, 0.0f, 0.0f, 1.0f});  // beyond its radius + 300
  owner.UpdateTargets();
  EXPECT_EQ(owner.m_holdingProjectile, nullptr);
  owner.m_holdingProjectile = &hold;
  // Back at distance 0, only the flag can end the hold; 0x2 is one of the two bits in the 0x6
  // mask.
  hold.SetPosition({0.0f, 0.0f, 0.0f, 1.0f});
  hold.flags |= 0x2;  // released
  owner.UpdateTargets();
  EXPECT_EQ(owner.m_holdingProjectile, nullptr);
}

TEST(CharacterLockTest, ActionLockByPhaseOrLockTime) {
  CCharacter chara;
  ActionRecord record{};
  chara.m_action.actionSlots[0].record = &record;
  // These four phases answer before the record is looked at.
  for (u16 phase : {0, 1, 4, 11}) {
    chara.m_reactionPhase = phase;
    EXPECT_TRUE(chara.IsInActionLock()) << phase;
  }
  chara.m_reactionPhase = 2;
  EXPECT_FALSE(chara.IsInActionLock());
  EXPECT_FALSE(chara.IsInActionLock()) << "no record places a lock time";

  // A second request before the first is taken up moves id 7 to the previous slot and makes 9 the
  // pending one, with its own option word.
  chara.m_action.RequestAction(&record, 7, 3);
  chara.m_action.RequestAction(&record, 9, 4);
  EXPECT_EQ(chara.m_action.pendingId, 9);
  EXPECT_EQ(chara.m_action.previousPendingId, 7);
  EXPECT_EQ(chara.m_action.optionWord, 4);
  EXPECT_EQ(chara.m_action.requestedRecord, &record);
}

TEST(CharacterLockTest, EngagedTargetStaysWithAPlayerInGameMode0) {
  CFakeBattleHost host;
  // The fake host lives on this stack frame, so the saved pointer has to go back before the test
  // ends. The checks are EXPECT ones, which do not return early and skip that.
  IBattleHost* saved = g_CampaignServices.battle;
  g_CampaignServices.battle = &host;
  CCharacter chara, target;
  chara.m_kindFlags = kCharaKindPlayer;
  chara.m_engagedTarget = &target;
  chara.m_stats.flags = kCharaStatsEngaged;
  host.summary.gameMode = 0;
  chara.ClearEngagedTarget();
  EXPECT_EQ(chara.m_engagedTarget, &target);
  host.summary.gameMode = 2;
  chara.ClearEngagedTarget();
  EXPECT_EQ(chara.m_engagedTarget, nullptr);
  EXPECT_EQ(chara.m_stats.flags, 0u);
  g_CampaignServices.battle = saved;
}

}  // namespace
