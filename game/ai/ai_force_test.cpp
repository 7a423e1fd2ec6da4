/*
 * Checks force switching against fake character and troop services that record sounds and
 * hand-overs. Every test starts with player 0 on force 0, whose leader is spawned, and force 1
 * playable but not spawned. The tests then cover a switch and its return, refusals that must
 * change nothing, the kind of unit being ridden, and the partner force in game mode 3.
 */
#include "game/ai/ai_force.h"

#include <utility>
#include <vector>

#include "game/ai/ai_test_support.h"
#include "game/ai/ai_troop_spawn.h"
#include "game/battle/rules/battle_managers.h"

namespace {

class ForceSwitch : public ::test::AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    // The fakes capture nothing and reach the recorders through this pointer, so it must be set
    // before the first spawn, which already happens at the end of SetUp.
    g_fixture = this;
    ::test::FakeAiTroops().spawnCharacter = [](CAiCommand*, u32, u32) -> CCharacter* {
      return g_fixture->characters.emplace_back(std::make_unique<CCharacter>()).get();
    };
    ::test::FakeAiCharacters().playSoundEffect = [](u32 id) { g_fixture->sounds.push_back(id); };
    ::test::FakeAiCharacters().handToPlayer = [](CCharacter* c, u32 player) {
      g_fixture->handed.emplace_back(c, player);
    };
    ResetForceTable(g_pForceTable);
    g_BattleGlobals.playerCount = 1;
    g_BattleGlobals.playerForceCount = 2;
    for (u32 f = 0; f < 2; ++f) {
      COfficer* o = Officer(f, 0);
      o->state |= f == 0 ? eOS_PLAYER1 : eOS_PLAYABLE;
      CTroop* t = Troop(f, o, 0, f == 0 ? eTF_PLAYER1 : eTF_PLAYABLE);
      // Starts both leaders off the field: force 0 is spawned below, force 1 only by the switch
      // under test. A troop counted as spawned would make ReattachForceLeader return early.
      t->flags &= ~eTF_SPAWNED;
      t->force = f;
      CForce* force = g_pForceTable->Get(f);
      ASSERT_TRUE(AttachForceLeader(force, f, o, true));
    }
    SetPlayerForce(0, 0);
    ASSERT_TRUE(SpawnForceLeader(g_pForceTable->Get(0), false, false, true));
  }
  void TearDown() override {
    // The fakes dereference this pointer unchecked, so they must not be called again until the
    // next SetUp.
    g_fixture = nullptr;
    AiTest::TearDown();
  }
  CForce* Force(u32 f) { return g_pForceTable->Get(f); }

  std::vector<u32> sounds;
  std::vector<std::pair<const CCharacter*, u32>> handed;  // the world's player character changes
  static inline ForceSwitch* g_fixture = nullptr;
};

TEST_F(ForceSwitch, ASwitchAndBackRestoresThePlayersForceAndLeader) {
  // This order lies outside the range that survives a switch, so it has to be gone afterwards.
  Force(1)->order = eFO_DIRECTED;
  ASSERT_TRUE(SwitchPlayerForce(g_pForceTable, 0, 1));
  EXPECT_EQ(g_pForceTable->playerForces[0], Force(1));
  EXPECT_EQ(g_BattleGlobals.forceOfPlayer[0], 1u);
  ASSERT_NE(Force(1)->leaderCommand, nullptr) << "the new leader was spawned";
  EXPECT_TRUE(Force(1)->leaderCommand->Has(eACF_PLAYER1));
  EXPECT_TRUE(Force(1)->leader->Has(eOS_PLAYER1));
  EXPECT_TRUE(Force(1)->leaderTroop->Has(eTF_PLAYER1));
  EXPECT_EQ(Force(1)->order, eFO_NONE) << "a directed order ends";
  EXPECT_TRUE(Force(0)->leader->Has(eOS_PLAYABLE));
  EXPECT_FALSE(Force(0)->leader->Has(eOS_PLAYER1));
  EXPECT_TRUE(Force(0)->leaderCommand->Has(eACF_PLAYER3));
  EXPECT_TRUE(g_BattleGlobals.flags & eBF_FORCE_EVENT);
  EXPECT_EQ(sounds, std::vector<u32>{30});
  using Handed = std::vector<std::pair<const CCharacter*, u32>>;
  EXPECT_EQ(handed, (Handed{{Force(1)->character, 0u}})) << "the world did not hand player 0 the new leader";

  // Force 0's leader stayed spawned while force 1 was played, so the way back reuses its character
  // and command, and the eACF_PLAYER3 mark from the release must disappear.
  ASSERT_TRUE(SwitchPlayerForce(g_pForceTable, 0, 0));
  EXPECT_EQ(g_pForceTable->playerForces[0], Force(0));
  EXPECT_TRUE(Force(0)->leader->Has(eOS_PLAYER1));
  EXPECT_TRUE(Force(0)->leaderTroop->Has(eTF_PLAYER1));
  EXPECT_TRUE(Force(0)->leaderCommand->Has(eACF_PLAYER1));
  EXPECT_FALSE(Force(0)->leaderCommand->Has(eACF_PLAYER3));
  EXPECT_TRUE(Force(1)->leader->Has(eOS_PLAYABLE));
  // Takes the early return in Switch: the result is true, yet the sound count stays at two and no
  // third hand-over is recorded.
  EXPECT_TRUE(SwitchPlayerForce(g_pForceTable, 0, 0)) << "the player already has it";
  EXPECT_EQ(sounds.size(), 2u);
  EXPECT_EQ(handed, (Handed{{Force(1)->character, 0u}, {Force(0)->character, 0u}}));
}

TEST_F(ForceSwitch, AnInactiveOrExcludedForceIsRefusedWithoutChange) {
  Force(1)->flags &= ~kForceFlagActive;
  EXPECT_FALSE(SwitchPlayerForce(g_pForceTable, 0, 1));
  // Made active again so that the next refusal can come only from the lost troop.
  Force(1)->flags |= kForceFlagActive;
  Force(1)->leaderTroop->flags |= eTF_LOST;
  EXPECT_FALSE(SwitchPlayerForce(g_pForceTable, 0, 1));
  // Force 4 was not set up by the fixture.
  EXPECT_FALSE(SwitchPlayerForce(g_pForceTable, 0, 4));
  EXPECT_EQ(g_pForceTable->playerForces[0], Force(0));
  EXPECT_TRUE(Force(0)->leader->Has(eOS_PLAYER1));
  EXPECT_TRUE(sounds.empty());
}

TEST_F(ForceSwitch, TheRiddenUnitsTroopTellsTheGroupKind) {
  CForce* force = Force(0);
  EXPECT_FALSE(IsLeaderRidingGroupUnitA(force));
  COfficer* o = Officer(5, 0);
  CTroop* mountTroop = Troop(5, o, 4, eTF_SPAWN_GROUP);
  CAiCommand* mountCommand = Spawn(mountTroop, 0);
  CCharacter* c = force->character;
  ASSERT_NE(c, nullptr);
  c->m_shot.mount = mountCommand->character;
  // The mount pointer is set but the mounted state bit is not, so the pointer alone must not count
  // as riding.
  EXPECT_FALSE(IsLeaderRidingGroupUnitB(force)) << "not riding";
  c->m_stateA |= kCharaStateAMounted;
  EXPECT_TRUE(IsLeaderRidingGroupUnitB(force));
  EXPECT_FALSE(IsLeaderRidingGroupUnitA(force));
  // The literal bit pins the position of eTF_GROUP_UNIT_A; removing the other kind's bit shows
  // that the two queries are independent.
  mountTroop->flags = (mountTroop->flags & ~eTF_SPAWN_GROUP) | (u64{1} << 18);
  EXPECT_TRUE(IsLeaderRidingGroupUnitA(force));
  c->m_shot.mount = nullptr;
}

TEST_F(ForceSwitch, InFieldBattlesTheOtherForceFollowsTheNewLeader) {
  // Force 0 has no order at this point, which the partner rule requires. A nonzero mode also runs
  // RefreshForceOrders, so the held order must outlast that call.
  g_BattleGlobals.gameMode = 3;
  ASSERT_TRUE(SwitchPlayerForce(g_pForceTable, 0, 1));
  EXPECT_EQ(Force(0)->order, eFO_HELD);
  EXPECT_EQ(Force(0)->leader->target, Force(1)->leader);
  EXPECT_EQ(Force(0)->leader->moveMode, 3u);
}

}  // namespace
