/*
 * Runs spawning, folding back, life changes, network moves, member losses and force leader queries
 * on the global troop, officer and command tables, with a fake unit manager handing out the
 * characters. Tests build a dormant officer's troop with LeaderTroop, turn it into commands with
 * SpawnTroop, then read the result from the troop record, its command list and the command table.
 * The spawn lambda captures nothing and reaches the running test through g_fixture and the two
 * counters, so SetUp has to fill these before the first spawn.
 */
#include "game/ai/ai_troop_spawn.h"

#include "game/ai/ai_state.h"
#include "game/ai/ai_test_support.h"
#include "game/battle/rules/rules_services.h"

namespace {

u32 g_spawnLimit = 0;  // characters the fake unit manager hands out
u32 g_spawned = 0;

class TroopSpawn : public ::test::AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    g_fixture = this;
    g_spawnLimit = 1000;
    g_spawned = 0;
    g_AiServices.spawnCharacter = [](CAiCommand*, u32, u32) -> CCharacter* {
      if (g_spawned >= g_spawnLimit) return nullptr;
      ++g_spawned;
      CCharacter* c = g_fixture->characters.emplace_back(std::make_unique<CCharacter>()).get();
      c->m_stats.maxLife = c->m_stats.life = 400;
      return c;
    };
    // Takes the rules' despawn service to the function under test, so RemoveTroop and
    // TroopDefeated release real commands here.
    troopsFake.despawnTroop = [](CTroop* t, bool notify, u32 a, u32 b) { DespawnTroop(t, notify, a, b); };
  }
  void TearDown() override {
    troopsFake.despawnTroop = nullptr;
    g_fixture = nullptr;
    AiTest::TearDown();
  }
  // Rows are 44 bytes long: person 500 starts at byte 22000, so its life lies at 22008, its member
  // person at 22022 and its size byte at 22033. The rows go into the source file, so they must be
  // written before LoadData reads it.
  void PersonRow(u32 person, u16 life, u16 member, u8 size) {
    std::vector<u8>& file = env.source.Get(kPersonFile);
    PutField<u16>(file, 44 * person + 8, life);
    PutField<u16>(file, 44 * person + 22, member);
    PutField<u8>(file, 44 * person + 33, size);
  }
  // An officer of person 500 whose own troop has byte 33 = 8 (12 members of 13).
  CTroop* LeaderTroop(u32 gameMode, u32 subordinates = 0) {
    PersonRow(500, 300, 1700, 8);
    PersonRow(1339, 120, 1700, 2);
    PersonRow(1700, 40, 0, 0);
    LoadData();
    g_BattleGlobals.gameMode = gameMode;
    COfficer* o = Officer(3, 1);
    o->person = 500;
    o->rank = 1;
    o->troopCount = subordinates;
    o->troopKind = 6;
    o->direction = 6;
    o->moveMode = 0;
    EXPECT_TRUE(CreateOfficerTroops(g_pTroopTable, o));
    return o->firstTroop;
  }
  // Walks the troop's own list, while CommandsInUse scans the whole table; a command unlinked but
  // still in use would show up only in the second count.
  static u32 CommandsOf(const CTroop* t) {
    u32 n = 0;
    for (const CAiCommand* c = t->firstCommand; c; c = c->next) ++n;
    return n;
  }
  static u32 CommandsInUse() {
    u32 n = 0;
    for (const CAiCommand& c : g_pAiCommandTable->commands) n += c.inUse;
    return n;
  }

  static inline TroopSpawn* g_fixture = nullptr;
};

TEST_F(TroopSpawn, EveryMemberGetsACommandAndStoryBattlesOnlyTheLeader) {
  struct Case {
    u32 gameMode;
    u32 commands;
  };
  for (const Case& k : {Case{1, 13}, Case{0, 1}}) {
    SCOPED_TRACE(k.gameMode);
    // Both cases take officer 3 and compare the table's count with one troop's commands, so
    // nothing may be left from the pass before.
    ResetTroopTable(g_pTroopTable);
    ResetOfficerTable(g_pOfficerTable);
    ResetAiCommandTable(g_pAiCommandTable);
    CTroop* t = LeaderTroop(k.gameMode);
    ASSERT_NE(t, nullptr);
    t->flags |= eTF_APPEARS;
    ASSERT_TRUE(SpawnTroop(t, false, false));
    EXPECT_TRUE(t->IsSpawned());
    EXPECT_FALSE(t->Has(eTF_APPEARS));
    EXPECT_EQ(CommandsOf(t), k.commands);
    EXPECT_EQ(g_pAiCommandTable->ordinaryCount, k.commands);
    EXPECT_TRUE(t->firstCommand->IsLeader());
    EXPECT_FALSE(SpawnTroop(t, false, false)) << "spawned once";
  }
}

TEST_F(TroopSpawn, ARefusedMemberRollsTheWholeSpawnBack) {
  CTroop* t = LeaderTroop(1);
  g_spawnLimit = 4;  // the fifth character is refused
  const u32 cursor = g_pAiCommandTable->ordinaryCursor;
  EXPECT_FALSE(SpawnTroop(t, false, false));
  EXPECT_FALSE(t->IsSpawned());
  EXPECT_EQ(t->firstCommand, nullptr);
  EXPECT_EQ(g_pAiCommandTable->ordinaryCount, 0u);
  EXPECT_EQ(CommandsInUse(), 0u);
  EXPECT_EQ(ai.removed.size(), 4u) << "every character taken so far goes back";
  // The cursor is not part of the rollback: the counts return to zero, but it stays moved.
  EXPECT_NE(g_pAiCommandTable->ordinaryCursor, cursor);

  // Refused up front: no room in the budget.
  g_spawnLimit = 1000;
  // One slot short of the 13 commands; allowExtra raises the room to 12 + 10 = 22.
  g_pAiCommandTable->budget = 12;
  EXPECT_FALSE(SpawnTroop(t, false, false));
  EXPECT_TRUE(SpawnTroop(t, true, false)) << "the ten extra slots make room";
}

TEST_F(TroopSpawn, DespawnFoldsTheCharactersBackInTens) {
  CTroop* t = LeaderTroop(1);
  ASSERT_TRUE(SpawnTroop(t, false, false));
  CAiCommand* leader = t->firstCommand;
  leader->character->m_stats.life = 5;
  leader->character->m_stats.gauge2 = {600.0f, 900.0f};  // value above its maximum folds to it
  // The pairs hold the maximum first: 1500 lies below its maximum of 2000 and is kept, unlike 900
  // against 600 above.
  leader->character->m_stats.gauge1 = {2000.0f, 1500.0f};
  leader->character->m_groundPosition = {12345.0f, 0.0f, 6789.0f, 1.0f};
  u32 members = 0;
  // The first member is down to 0 life and folds to 1; the other eleven fold 2345 to 234, which
  // with the leader's 1 makes 1 + 1 + 2574 = 2576.
  for (CAiCommand* c = leader->next; c; c = c->next, ++members) c->character->m_stats.life = members == 0 ? 0 : 2345;
  DespawnTroop(t, false, 0, 1);

  EXPECT_FALSE(t->IsSpawned());
  EXPECT_EQ(t->firstCommand, nullptr);
  EXPECT_EQ(t->leaderLife, 1u) << "max(1, 5 x 0.1)";
  EXPECT_EQ(t->lifeSum, 1u + 1u + 11u * 234u) << "every character at least 1";
  EXPECT_EQ(t->gaugeBMax, 600.0f);
  EXPECT_EQ(t->gaugeB, 600.0f);
  EXPECT_EQ(t->gaugeA, 1500.0f);
  EXPECT_EQ(t->storedX, 12345.0f);
  EXPECT_EQ(t->routeCell[0], 2u);
  EXPECT_EQ(CommandsInUse(), 0u);
  EXPECT_EQ(g_pAiCommandTable->ordinaryCount, 0u);
  EXPECT_EQ(ai.removed.size(), 13u);
  EXPECT_TRUE(t->Has(eTF_DIRTY));

  // A fallen leader keeps no life; a NaN position is not taken.
  ASSERT_TRUE(SpawnTroop(t, false, false));
  // The flag overrides the minimum of 1, and the leader's gauge maximum folds to 0 as well.
  t->flags |= eTF_LEADER_FELL;
  // The stored position must then stay at 12345 from the first despawn.
  t->firstCommand->character->m_groundPosition.x = std::nanf("");
  DespawnTroop(t, false, 0, 1);
  EXPECT_EQ(t->leaderLife, 0u);
  EXPECT_EQ(t->gaugeBMax, 0.0f);
  EXPECT_EQ(t->storedX, 12345.0f);
}

TEST_F(TroopSpawn, TheRulesDespawnASpawnedTroopTheyTakeOff) {
  CTroop* lead = LeaderTroop(1, 1);
  CTroop* sub = lead->next;
  ASSERT_NE(sub, nullptr);
  ASSERT_TRUE(SpawnTroop(sub, false, false));
  const u32 inUse = g_pTroopTable->m_inUseCount;
  (void)RemoveTroop(g_pTroopTable, sub, true);
  EXPECT_EQ(CommandsInUse(), 0u);
  EXPECT_FALSE(sub->IsInUse()) << "a subordinate troop is released";
  EXPECT_EQ(g_pTroopTable->m_inUseCount, inUse - 1);

  ASSERT_TRUE(SpawnTroop(lead, false, false));
  TroopDefeated(g_pTroopTable, lead);
  EXPECT_EQ(CommandsInUse(), 0u);
  EXPECT_TRUE(lead->Has(eTF_LOST | eTF_LEADER_FELL));
  EXPECT_FALSE(lead->IsSpawned());
}

TEST_F(TroopSpawn, DespawnAllKeepsPlayersAndNonPriorityTroopsOutsideStoryBattles) {
  CTroop* lead = LeaderTroop(1, 1);
  CTroop* sub = lead->next;
  ASSERT_TRUE(SpawnTroop(sub, false, false));
  // The subordinate belongs to no player and has no priority, so the game mode alone decides; the
  // result stays false when nothing was folded back.
  EXPECT_FALSE(DespawnAllTroops(g_pTroopTable)) << "game mode 1 keeps a non-priority troop";
  EXPECT_TRUE(sub->IsSpawned());
  g_BattleGlobals.gameMode = 0;
  EXPECT_TRUE(DespawnAllTroops(g_pTroopTable));
  EXPECT_FALSE(sub->IsSpawned());
}

TEST_F(TroopSpawn, ASpawnedTroopsLifeChangeReachesItsCharacters) {
  // SetUp links only the despawn service; without this one ChangeTroopLife would not reach the
  // characters.
  troopsFake.changeSpawnedTroopLife = &ChangeSpawnedTroopLife;
  CTroop* t = LeaderTroop(1);
  ASSERT_TRUE(SpawnTroop(t, false, false));
  const u32 lifeSum = t->lifeSum;
  CCharacter* leader = t->firstCommand->character;
  leader->m_stats.maxLife = 3000;
  leader->m_stats.life = 1000;
  // Percent of the maximum, not of the current life: 1000 + 50 % of 3000 = 2500. The next steps
  // give 2500 - 3000, raised to 1, and 1 + 15000, cut to 3000.
  ChangeTroopLife(t, 50);
  EXPECT_EQ(leader->m_stats.life, 2500);
  EXPECT_EQ(leader->m_stats.shownLife, 2500);
  ChangeTroopLife(t, -100);
  EXPECT_EQ(leader->m_stats.life, 1) << "never below 1";
  ChangeTroopLife(t, 500);
  EXPECT_EQ(leader->m_stats.life, 3000) << "nor above the maximum";
  ChangeTroopLife(t, -50, true);
  EXPECT_EQ(leader->m_stats.life, 3000) << "skipped";
  EXPECT_EQ(t->lifeSum, lifeSum) << "the dormant record is not touched";
  troopsFake.changeSpawnedTroopLife = nullptr;
}

TEST_F(TroopSpawn, ANetworkMoveResetsNearTroopsAndWalksFarOnes) {
  CTroop* t = LeaderTroop(1);
  ASSERT_TRUE(SpawnTroop(t, false, false));
  const f32 x = t->liveX, z = t->liveZ;
  CAiCommand* leader = t->firstCommand;
  // Cleared by hand so that the checks below see the flag only if a move sets it.
  leader->flags &= ~ai_bits::kReplan;
  const f32 destX = t->destX;
  MoveTroopFromNetwork(t, x + 300.0f, z);
  EXPECT_EQ(t->destX, destX) << "within 500 nothing changes";
  EXPECT_FALSE(leader->Has(ai_bits::kReplan));

  // About 2236 away: past the 500 that is ignored, yet near enough for a reset instead of a walk.
  MoveTroopFromNetwork(t, x + 2000.0f, z + 1000.0f);
  EXPECT_FLOAT_EQ(t->destX, x + 2000.0f);
  EXPECT_FLOAT_EQ(leader->work.destination[0], x + 2000.0f) << "the reset order takes the troop's point";

  // Far away: every standing member walks there.
  leader->work.destination[0] = 0.0f;
  MoveTroopFromNetwork(t, x + 20000.0f, z + 1000.0f);
  for (const CAiCommand* c = t->firstCommand; c; c = c->next) {
    EXPECT_FLOAT_EQ(c->work.destination[0], x + 20000.0f);
    EXPECT_TRUE(c->Has(ai_bits::kReplan));
  }
  EXPECT_EQ(t->target, nullptr);
}

TEST_F(TroopSpawn, ATroopWithoutPersonRowsStillSpawns) {
  CTroop* t = LeaderTroop(1);
  t->personRecord = t->memberRecord = nullptr;  // a restored record whose rows are gone
  ASSERT_TRUE(SpawnTroop(t, false, false));
  EXPECT_EQ(CommandsOf(t), 13u);
  DespawnTroop(t, false, 0, 1);
  EXPECT_EQ(CommandsInUse(), 0u);
}

TEST_F(TroopSpawn, AFallenLeaderHandsTheTroopToItsNextMember) {
  CTroop* t = LeaderTroop(1);
  ASSERT_TRUE(SpawnTroop(t, false, false));
  t->officer->state |= eOS_NO_RETREAT;  // no merging into another troop
  CAiCommand* leader = t->firstCommand;
  // Read before the loss, since the call takes the leader off the front of the list.
  CAiCommand* heir = leader->next;
  OnTroopMemberLost(t, leader, nullptr, false);
  EXPECT_TRUE(t->Has(eTF_LEADER_FELL));
  EXPECT_EQ(t->firstCommand, heir);
  EXPECT_TRUE(heir->IsLeader());
  // memberCount leaves the leader out: the heir stops being a member, so 12 becomes 11 though the
  // leader is the one who fell.
  EXPECT_EQ(t->memberCount, 11u);

  CAiCommand* member = heir->next;
  OnTroopMemberLost(t, member, nullptr, false);
  EXPECT_EQ(t->memberCount, 10u);
}

TEST_F(TroopSpawn, APlayersKillMarksTheFallenCommand) {
  CTroop* t = LeaderTroop(1);
  ASSERT_TRUE(SpawnTroop(t, false, false));
  CAiCommand killer;
  killer.flags = eACF_PLAYER2;
  killer.forceIndex = kAiForceNone;
  CAiCommand* member = t->firstCommand->next;
  OnTroopMemberLost(t, member, &killer, false);
  EXPECT_TRUE(member->Has(eACF_BY_PLAYER2));
  EXPECT_TRUE(member->Has(eACF_DROP_PENDING));
}

TEST_F(TroopSpawn, ForceLeaderLifeAndCompanion) {
  CTroop* t = LeaderTroop(1);
  CForce* force = g_pForceTable->Get(0);
  ResetForceRecord(force, 0);
  force->leaderTroop = t;
  force->flags |= kForceFlagActive;
  // The active flag, the player bit and the force index tie troop and force together by hand;
  // GetForceLife reports 0 without a usable troop.
  t->flags |= eTF_PLAYER1;
  t->force = 0;
  u32 life, maxLife;
  GetForceLife(force, &life, &maxLife);
  EXPECT_EQ(life, 300u);
  EXPECT_EQ(maxLife, 300u);
  EXPECT_EQ(GetForceCompanionPerson(force), 1479u) << "not spawned";

  ASSERT_TRUE(SpawnForceLeader(force, true, false, false));
  ASSERT_NE(force->leaderCommand, nullptr);
  EXPECT_EQ(force->character, force->leaderCommand->character);
  EXPECT_EQ(force->leaderCommand->forceIndex, 0u);
  force->character->m_stats.life = 777;
  GetForceLife(force, &life, &maxLife);
  EXPECT_EQ(life, 777u);

  // The command keeps a pointer to this local row, so the row has to live until the despawn below.
  S_PERSON_RECORD row{};
  force->leaderCommand->person = &row;
  struct Case {
    u8 mount;
    u32 person;
  };
  // The byte is added to 1479 up to 39, which gives 1518; from 40 on the result falls back to
  // 1479.
  for (const Case& k : {Case{0, 1479}, Case{39, 1518}, Case{40, 1479}, Case{255, 1479}}) {
    PersonByte(&row, 32, k.mount);
    EXPECT_EQ(GetForceCompanionPerson(force), k.person) << int{k.mount};
  }

  DespawnTroop(t, false, 0, 1);
  EXPECT_EQ(force->leaderCommand, nullptr) << "the force lets its leader command go";
  EXPECT_EQ(force->character, nullptr);
}

}  // namespace
