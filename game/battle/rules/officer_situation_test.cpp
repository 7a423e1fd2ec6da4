// Officer situation checks: danger, help, encounters, low life, objectives
// and the night ambush, each announced once through the recording seam.
#include "game/battle/rules/officer_situation.h"

#include <gtest/gtest.h>

#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

// The fakes' side of a test: the captureless lambdas installed in SetUp read their answers from
// here through g_world, so a test steers a check by changing one of these fields.
struct SituationWorld {
  bool objectiveActive[5] = {};
  SBattleObjectiveSlot objectives[5] = {};
  // Cell (99, 99) lies far from where the tests place officers, so areaHoldsCell answers false
  // until a test moves it.
  u32 areaCell[2] = {99, 99};
  u32 cellValues[2] = {0, 1};
  // 40 of 100 is below half, so a leader counts as low on life unless a test raises this value.
  u32 forceLifeValue = 40;
  u32 forceMaxLife = 100;
  f32 ambushTimer = 0.0f;
  bool hasHud = true;
  std::vector<u32> notices;
};
// Set for the length of one test: SetUp points it at the fixture's world and TearDown clears it
// after the managers are gone.
SituationWorld* g_world = nullptr;

class OfficerSituation : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    ASSERT_TRUE(::test::InstallBattleManagers(&heap));
    g_world = &world;
    // The larger of the two axis distances. Each one subtracts the smaller value from the larger
    // because u32 would wrap otherwise; (2, 2) to (40, 40) gives 38.
    stageMapFake.routeCellDistance = [](u32 ax, u32 az, u32 bx, u32 bz) {
      const u32 dx = ax > bx ? ax - bx : bx - ax;
      const u32 dz = az > bz ? az - bz : bz - az;
      return std::max(dx, dz);
    };
    // An inactive or out-of-range slot answers false and leaves `out` untouched.
    frameEventsFake.objectiveSlot = [](u32 j, SBattleObjectiveSlot* out) {
      if (j >= 5 || !g_world->objectiveActive[j]) return false;
      *out = g_world->objectives[j];
      return true;
    };
    // The area index is ignored, so one cell stands for the area of whichever objective is asked
    // about.
    stageMapFake.areaHoldsCell = [](u32, u32 x, u32 z) { return x == g_world->areaCell[0] && z == g_world->areaCell[1]; };
    stageMapFake.stageCellValue = [](u32 kind, u32, u32) { return g_world->cellValues[kind & 1]; };
    forcesFake.forceLife = [](const CForce*, u32* life, u32* maxLife) {
      *life = g_world->forceLifeValue;
      *maxLife = g_world->forceMaxLife;
      return true;
    };
    // Hands out the address of the world's timer, so a value written by the check can be read back
    // by the test.
    frameEventsFake.ambushTimer = [] { return g_world->hasHud ? &g_world->ambushTimer : nullptr; };
    frameEventsFake.showAmbushNotice = [](u32 officer) { g_world->notices.push_back(officer); };
    g_BattleGlobals.gameMode = 1;
    g_BattleGlobals.playerCount = 1;
    g_BattleGlobals.forceOfPlayer[0] = 0;
    // Eight matches the size of troops_, so an index below 8 names both an officer and its troop.
    g_pOfficerTable->SetCount(8);
  }
  void TearDown() override {
    ::test::RemoveBattleManagers();
    g_world = nullptr;
    RulesTest::TearDown();
  }
  // Officer i with its own troop (troops_[i]) at (x, z).
  COfficer* Officer(u32 i, u32 side, u32 rank, f32 x, f32 z, bool spawned = false) {
    COfficer* o = g_pOfficerTable->Get(i);
    *o = COfficer();
    o->state = eOS_IN_USE;
    o->side = side;
    o->rank = rank;
    CTroop& t = troops_[i];
    t = CTroop();
    // Both arms are u64 so that the flag word is built in its full width. The leader bit makes
    // this the officer's own troop.
    t.flags = eTF_IN_USE | eTF_LEADER | (spawned ? u64{eTF_SPAWNED} : u64{0});
    t.officer = o;
    t.side = side;
    t.rank = rank;
    // Live and stored positions start equal; a test that moves a troop must write the live pair
    // for a spawned troop and the stored pair for one that is not.
    t.storedX = t.liveX = x;
    t.storedZ = t.liveZ = z;
    // With a maximum of 100, lifeSum reads directly as a percentage.
    t.lifeSum = t.maxLifeSum = 100;
    o->firstTroop = &t;
    return o;
  }
  // An attacker troop of officer `by` aimed at `target`'s own troop.
  CTroop* Attack(COfficer* by, COfficer* target, u32 rank, u32 life) {
    // The pointer difference recovers the officer's index, so `by` must be one of the first eight
    // table records. Rank and life change on the troop alone; the officer keeps its own rank.
    CTroop& t = troops_[by - g_pOfficerTable->Get(0)];
    t.target = target->firstTroop;
    t.rank = rank;
    t.lifeSum = life;
    return &t;
  }
  // Makes `leader` the head of force i. The leader gets eOS_PLAYER1 whatever i is, so in the
  // two-force test both leaders carry that bit.
  CForce* PlayerForce(u32 i, COfficer* leader) {
    CForce* f = &g_pForceTable->forces[i];
    f->flags = kForceFlagActive;
    f->leader = leader;
    leader->state |= eOS_PLAYER1;
    return f;
  }

  CTestHeap heap;
  SituationWorld world;
  CTroop troops_[8];
};

// Own strength is 4.5 per life point and the attacker's is 4. At 24 % that is 108 against 80, so
// low life alone raises the danger; at 10 % it is 45 against 800, and both reasons hold. At 40 %
// the officer is in danger against 800 but not against 160, since it has 180 itself. At 60 % even
// 2,000 does not count.
TEST_F(OfficerSituation, DangerByLifeAndStrength) {
  struct Case {
    const char* name;
    u32 lifePercent;
    u32 attackerLife;  // rank-3 attacker: strength x 4
    bool danger;
    u32 rate;
  };
  // Own strength: life x 6 x 0.75 (rank 2), the life sum out of 100.
  const Case cases[] = {
      {"49 %, no attackers", 49, 0, false, 2},
      {"24 %, strong enough", 24, 20, true, 1},
      {"10 %, outmatched", 10, 200, true, 0},
      {"40 %, outmatched", 40, 200, true, 1},
      {"40 %, strong enough", 40, 40, false, 2},
      {"60 % never", 60, 500, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COfficer* o = Officer(0, 0, 2, 1000, 1000);
    o->firstTroop->lifeSum = c.lifePercent;
    o->firstTroop->maxLifeSum = 100;
    COfficer* enemy = Officer(1, 1, 3, 1500, 1000);
    // An attacker life of 0 leaves the enemy standing 500 units away without a target, which must
    // not count as an attack.
    if (c.attackerLife) Attack(enemy, o, 3, c.attackerLife);
    EXPECT_EQ(IsOfficerInDanger(o, false), c.danger);
    EXPECT_EQ(RateOfficerDanger(o, false, false), c.rate);
    // With the cool-down running, even the 10 % row must read as no danger and rate 2.
    o->alertCoolDown = 1.0f;
    EXPECT_FALSE(IsOfficerInDanger(o, false)) << "the cool-down silences";
    EXPECT_EQ(RateOfficerDanger(o, true, false), 2u);
  }
}

TEST_F(OfficerSituation, CommanderIgnoresLesserAttackersAndDistanceCounts) {
  COfficer* o = Officer(0, 0, 2, 1000, 1000);
  o->firstTroop->lifeSum = 40;
  COfficer* enemy = Officer(1, 1, 4, 1500, 1000);
  // A rank-4 attacker with 5,000 life far outweighs the officer's 180, so the commander bit alone
  // turns the next answer to false.
  Attack(enemy, o, 4, 5000);
  EXPECT_TRUE(IsOfficerInDanger(o, false));
  o->state |= eOS_COMMANDER;
  EXPECT_FALSE(IsOfficerInDanger(o, false));
  o->state &= ~eOS_COMMANDER;
  // The stored position is the one to move because this troop is not spawned. At 9,000 units the
  // attacker still counts unless the caller asks for the 3,000 limit.
  enemy->firstTroop->storedX = 10000.0f;  // 9,000 away
  EXPECT_TRUE(IsOfficerInDanger(o, false));
  EXPECT_FALSE(IsOfficerInDanger(o, true));
}

// An expected event lists the arguments of PostOfficerEvent in order: kind, queue, then four
// values. {0, 2, 0, ...} is kind 0 in queue 2 for officer 0, and ~0u fills the values that are not
// used.
TEST_F(OfficerSituation, DangerIsAnnouncedOnceWithItsQueue) {
  struct Case {
    const char* name;
    u64 officerBits;
    u64 troopBits;
    bool objective4;
    std::vector<::test::PostedEvent> events;
  };
  const Case cases[] = {
      {"ordinary", 0, 0, false, {{0, 2, 0, ~0u, ~0u, ~0u}}},
      {"commander", eOS_COMMANDER, 0, false, {{0, 4, 0, ~0u, ~0u, ~0u}}},
      {"urgent", eOS_URGENT, 0, false, {{0, 4, 0, ~0u, ~0u, ~0u}}},
      {"quiet troop", 0, eTF_NO_DANGER_MESSAGE, false, {}},
      {"objective 4 instead", 0, 0, true, {{14, 9, 4, 0, ~0u, ~0u}}},
      {"a player's troop", 0, eTF_PLAYER1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record.events.clear();
    world.objectiveActive[4] = c.objective4;
    // The slot's first value returns as the queue of the event: {9, 0} gives {14, 9, 4, 0}, which
    // is queue 9, objective 4, officer 0.
    world.objectives[4] = {9, 0};
    // Officer() rewrites the whole record, so the danger mark of the previous row is gone.
    COfficer* o = Officer(0, 0, 2, 1000, 1000);
    o->state |= c.officerBits;
    o->firstTroop->flags |= c.troopBits;
    o->firstTroop->lifeSum = 10;
    Attack(Officer(1, 1, 3, 1200, 1000), o, 3, 100);
    CheckOfficerInDanger(o);
    // The second call must add nothing, since the first one left its mark on the officer.
    CheckOfficerInDanger(o);
    EXPECT_EQ(record.events, c.events);
    // The mark is set even where the message is held back; just the player's own troop stays
    // unmarked.
    EXPECT_EQ(o->Has(eOS_DANGER), c.troopBits != eTF_PLAYER1);
  }
}

TEST_F(OfficerSituation, HelpNeedsDangerAndAPlayerForceNearby) {
  COfficer* o = Officer(0, 0, 2, 1000, 1000, true);
  COfficer* leader = Officer(2, 0, 0, 1500, 1000, true);
  PlayerForce(0, leader);
  CheckOfficerNeedsHelp(o);
  EXPECT_TRUE(record.events.empty()) << "not in danger";
  // Setting the bit by hand stands in for CheckOfficerInDanger, so the troop can keep its full
  // life.
  o->state |= eOS_DANGER;
  CheckOfficerNeedsHelp(o);
  CheckOfficerNeedsHelp(o);
  EXPECT_EQ(record.events, (std::vector<::test::PostedEvent>{{5, 1, 0, 0, ~0u, ~0u}}));
  EXPECT_TRUE(o->Has(eOS_HELP));
}

TEST_F(OfficerSituation, EncounterOncePerForceAndAlwaysKeepsFindingIt) {
  COfficer* leader0 = Officer(2, 0, 0, 1000, 1000, true);
  COfficer* leader1 = Officer(3, 0, 0, 1200, 1000, true);
  PlayerForce(0, leader0);
  PlayerForce(1, leader1);
  COfficer* enemy = Officer(1, 1, 2, 1100, 1000, true);
  // Force 1 is asked for by index, then kForceCount asks for whichever force is left. Force 1 is
  // marked by then, so the third call finds force 0 and the fourth finds none.
  CheckPlayerEncounter(enemy, 1);
  CheckPlayerEncounter(enemy, 1);
  CheckPlayerEncounter(enemy, kForceCount);
  CheckPlayerEncounter(enemy, kForceCount);
  EXPECT_EQ(record.events, (std::vector<::test::PostedEvent>{{7, 3, 1, 1, ~0u, ~0u}, {7, 3, 1, 0, ~0u, ~0u}}));
  // kForceCount as a result means no force. Passing `always` looks past the mark and finds force 1
  // again.
  EXPECT_EQ(FindEncounterForce(enemy, 1, false), kForceCount);
  EXPECT_EQ(FindEncounterForce(enemy, 1, true), 1u);
  COfficer* friendly = Officer(4, 0, 2, 900, 1000, true);
  CheckPlayerEncounter(friendly, kForceCount);
  // A side-0 officer posts kind 6 in queue 1 where the enemy posted kind 7 in queue 3.
  EXPECT_EQ(record.events.back(), (::test::PostedEvent{6, 1, 4, 0, ~0u, ~0u}));
  // Far apart, a rank above 2 or a dormant troop meet nobody.
  enemy->firstTroop->liveX = 50000.0f;
  // The live position was moved because the troop is spawned. `always` is passed so that distance,
  // not the earlier marks, explains the result.
  EXPECT_EQ(FindAnyEncounterForce(enemy, true), kForceCount);
  friendly->rank = 3;
  EXPECT_EQ(FindAnyEncounterForce(friendly, true), kForceCount);
}

TEST_F(OfficerSituation, LowLifeLeaderWarnedOnce) {
  COfficer* leader = Officer(2, 0, 0, 1000, 1000, true);
  PlayerForce(0, leader);
  COfficer* enemy = Officer(1, 1, 2, 1100, 1000, true);
  world.forceLifeValue = 50;
  CheckPlayerLowLife(enemy);
  EXPECT_TRUE(record.events.empty()) << "half life is not below half";
  world.cellValues[0] = 1;
  world.forceLifeValue = 40;
  CheckPlayerLowLife(enemy);
  EXPECT_TRUE(record.events.empty()) << "the stage cell value of kind 0 holds it";
  world.cellValues[0] = 0;
  CheckPlayerLowLife(enemy);
  CheckPlayerLowLife(enemy);
  EXPECT_EQ(record.events, (std::vector<::test::PostedEvent>{{13, 3, 1, 0, ~0u, ~0u}}));
  // The mark goes on the leader, not on the enemy that noticed the low life. With skipWarned off
  // the force is still found.
  EXPECT_TRUE(leader->Has(eOS_LOW_LIFE));
  EXPECT_EQ(FindLowLifePlayerForce(enemy, kForceCount, false), 0u);
}

TEST_F(OfficerSituation, EnemyReachesObjectives) {
  COfficer* enemy = Officer(1, 1, 2, 10000, 10000, true);  // cell (2, 2)
  // Stands 500 units from the enemy, in the same route cell, so it satisfies objectives 1 and 2,
  // which name officer 5. Objective 0 is met through the area cell instead.
  COfficer* guarded = Officer(5, 0, 3, 10500, 10000, true);
  for (u32 j = 0; j < 3; ++j) {
    world.objectiveActive[j] = true;
    world.objectives[j] = {6 + j, j == 0 ? 77u : 5u};
  }
  world.areaCell[0] = world.areaCell[1] = 2;
  CheckObjectiveApproach(enemy);
  CheckObjectiveApproach(enemy);
  EXPECT_EQ(record.events, (std::vector<::test::PostedEvent>{
                               {14, 6, 0, 1, ~0u, ~0u}, {14, 7, 1, 1, ~0u, ~0u}, {14, 8, 2, 1, ~0u, ~0u}}));
  // The objective officer not in use: neither near nor engaged.
  record.events.clear();
  // Dropping the enemy's marks makes sure that the silence below comes from the moved area and the
  // unused officer, not from the earlier announcements.
  enemy->state = eOS_IN_USE;
  guarded->state = 0;
  world.areaCell[0] = 50;
  CheckObjectiveApproach(enemy);
  EXPECT_TRUE(record.events.empty());
  // Side 0 officers never approach these objectives.
  COfficer* friendly = Officer(4, 0, 2, 10000, 10000, true);
  // The area covers cell (2, 2) again, so side 0 is what keeps this officer from being announced.
  world.areaCell[0] = 2;
  CheckObjectiveApproach(friendly);
  EXPECT_TRUE(record.events.empty());
}

TEST_F(OfficerSituation, NightAmbushOncePerTimerInChosenBattles) {
  COfficer* leader = Officer(2, 0, 0, 20000, 30000, true);
  leader->firstTroop->heading = 1.5f;
  PlayerForce(0, leader);
  COfficer* ambusher = Officer(6, 1, 2, 0, 0);
  ambusher->state = eOS_IN_USE | eOS_AMBUSHER | eOS_WITHDRAWN;
  // The clock counts seconds of the day: 80,000 is 22 hours and 13 minutes, and the day row's
  // 43,200 is noon.
  g_BattleGlobals.clock = 80000.0f;  // 22:13

  struct Case {
    const char* name;
    u32 mode;
    f32 clock;
    f32 timer;
    u32 hudFlags;
    bool ambush;
  };
  const Case cases[] = {
      {"day", 1, 43200.0f, 0.0f, 0, false},
      {"game mode 0", 0, 80000.0f, 0.0f, 0, false},
      {"game mode 3", 3, 80000.0f, 0.0f, 0, false},
      {"timer running", 2, 80000.0f, 5.0f, 0, false},
      {"suppressed", 2, 80000.0f, 0.0f, 1u << 5, false},
      {"night", 2, 80000.0f, 0.0f, 0, true},
  };
  // The rows share one ambusher and one notice list, so the row that does start the ambush has to
  // come last.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_BattleGlobals.gameMode = c.mode;
    g_BattleGlobals.clock = c.clock;
    world.ambushTimer = c.timer;
    const u32 flags = c.hudFlags;
    // Static so that the captureless lambda can read the row's value.
    static u32 s_flags;
    s_flags = flags;
    frameEventsFake.eventHudFlags = [] { return s_flags; };
    CheckNightAmbush(g_pOfficerTable, g_pTroopTable);
    EXPECT_EQ(world.notices.size(), c.ambush ? 1u : 0u);
  }
  EXPECT_EQ(world.ambushTimer, 30.0f);
  EXPECT_EQ(world.notices, std::vector<u32>{6});
  EXPECT_TRUE(ambusher->Has(eOS_HIDDEN));
  EXPECT_EQ(ambusher->firstTroop->behaviour, 2u);
  EXPECT_TRUE(ambusher->firstTroop->Has(eTF_APPEARS));
  // The ambusher's troop started at x 0 and now stands at the leader's x.
  EXPECT_FLOAT_EQ(ambusher->firstTroop->storedX, 20000.0f);
  CheckNightAmbush(g_pOfficerTable, g_pTroopTable);
  EXPECT_EQ(world.notices.size(), 1u) << "the timer holds the next one";
}

TEST_F(OfficerSituation, ReinforcePrefersAnOfficerWithoutTroops) {
  // Cell (2, 2) covers x and z from 10,000 up to 15,000, so a and c are in it and b is one cell
  // away.
  const u32 cell[2] = {2, 2};
  COfficer* a = Officer(0, 1, 2, 10000, 10000);
  a->troopCapacity = 10;
  a->troopCount = 2;  // ratio 5
  COfficer* b = Officer(1, 1, 2, 15000, 10000);
  b->troopCapacity = 4;
  b->troopCount = 0;  // infinite
  COfficer* c = Officer(2, 1, 2, 10000, 10000);
  c->troopCapacity = 10;
  c->troopCount = 1;  // ratio 10, after the infinite one: not above it
  EXPECT_EQ(FindOfficerToReinforce(g_pOfficerTable, 1, 48, cell), b);
  // A capacity of 0 with 0 troops leaves no room, so b drops out and c's ratio of 10 beats a's 5.
  b->troopCapacity = 0;  // full
  EXPECT_EQ(FindOfficerToReinforce(g_pOfficerTable, 1, 48, cell), c);
  const u32 far[2] = {40, 40};
  EXPECT_EQ(FindOfficerToReinforce(g_pOfficerTable, 1, 48, far), nullptr);
  // b is still full, so a and c are the candidates left, and army 12 does not answer a search for
  // army 7.
  a->army = c->army = 12;
  EXPECT_EQ(FindOfficerToReinforce(g_pOfficerTable, 1, 7, cell), nullptr);
}

// The character has joined when its join chapter is at or below the current one: 3 and 12 pass at
// chapter 12, 13 does not. Flag bit 4 withdraws the proxy regardless, and game mode 1 ignores
// both.
TEST_F(OfficerSituation, ProxyLeavesOnceItsCharacterJoinsInStoryBattles) {
  struct Case {
    const char* name;
    u32 gameMode;
    u32 joinChapter;
    u32 chapter;
    u32 chapterFlags;
    bool withdrawn;
  };
  const Case cases[] = {
      {"joins at the current chapter", 0, 12, 12, 0, true},
      {"joined earlier", 0, 3, 12, 0, true},
      {"joins later", 0, 13, 12, 0, false},
      {"the chapter sends it away", 0, 13, 12, 1u << 4, true},
      {"other chapter flags", 0, 13, 12, 1u << 3, false},
      {"not in chosen battles", 1, 12, 12, 0, false},
  };
  static u32 join, chapter, flags;
  personsFake.charaJoinChapter = [](u32 chara) { return chara == 21 ? join : 255u; };
  chapterFake.currentChapter = [] { return chapter; };
  chapterFake.chapterFlagWord = [] { return flags; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_BattleGlobals.gameMode = 0;
    COfficer* proxy = Officer(3, 0, 4, 1000, 1000);
    proxy->person = 21;
    // This bit is what FindProxyOfficer looks for; the officer's index plays no part.
    proxy->extraBits = kOfficerExtraProxy;
    proxy->firstTroop = nullptr;  // withdrawn without troops of the table
    g_BattleGlobals.gameMode = c.gameMode;
    join = c.joinChapter;
    chapter = c.chapter;
    flags = c.chapterFlags;
    CheckProxyLeaves(g_pOfficerTable, g_pTroopTable);
    EXPECT_EQ(proxy->Has(eOS_WITHDRAWN), c.withdrawn);
  }
  // A person that is no playable character never joins.
  g_BattleGlobals.gameMode = 0;
  COfficer* proxy = Officer(3, 0, 4, 1000, 1000);
  proxy->person = 1600;
  proxy->extraBits = kOfficerExtraProxy;
  proxy->firstTroop = nullptr;
  // A join chapter of 0 would withdraw character 21 at once, so the person id is what keeps this
  // proxy in place.
  join = 0;
  flags = 0;
  CheckProxyLeaves(g_pOfficerTable, g_pTroopTable);
  EXPECT_FALSE(proxy->Has(eOS_WITHDRAWN));
}

TEST_F(OfficerSituation, OfficerNeedingTroopsIsTheOneNearestAPlayer) {
  static bool targetsPlayer[8];
  troopsFake.commandTargetsPlayer = [](const CTroop* t) {
    return t->officer && targetsPlayer[t->officer - g_pOfficerTable->Get(0)];
  };
  for (bool& b : targetsPlayer) b = true;
  COfficer* a = Officer(0, 1, 2, 10000, 10000, true);
  COfficer* b = Officer(1, 1, 2, 12000, 10000, true);
  COfficer* c = Officer(2, 1, 2, 14000, 10000, true);
  for (COfficer* o : {a, b, c}) {
    o->troopCapacity = 4;
    o->troopCount = 4;
  }
  // playerDistance holds a squared distance: 9.0e6 is 3,000 units and 4.0e6 is 2,000, so b and c
  // tie ahead of a.
  a->firstTroop->playerDistance = 9.0e6f;
  b->firstTroop->playerDistance = 4.0e6f;
  c->firstTroop->playerDistance = 4.0e6f;
  EXPECT_EQ(FindOfficerNeedingTroops(g_pOfficerTable, 1), nullptr) << "every officer at full troops";
  a->troopCount = b->troopCount = c->troopCount = 1;
  EXPECT_EQ(FindOfficerNeedingTroops(g_pOfficerTable, 1), c) << "a later officer wins the tie";
  // From here one condition at a time is taken from the current winner: c no longer fights a
  // player, b is no longer spawned, and a becomes an area holder.
  targetsPlayer[2] = false;
  EXPECT_EQ(FindOfficerNeedingTroops(g_pOfficerTable, 1), b);
  b->firstTroop->flags &= ~u64{eTF_SPAWNED};
  EXPECT_EQ(FindOfficerNeedingTroops(g_pOfficerTable, 1), a);
  EXPECT_EQ(FindOfficerNeedingTroops(g_pOfficerTable, 0), nullptr) << "another side";
  a->state |= eOS_AREA_HOLDER;
  EXPECT_EQ(FindOfficerNeedingTroops(g_pOfficerTable, 1), nullptr);
}

}  // namespace
