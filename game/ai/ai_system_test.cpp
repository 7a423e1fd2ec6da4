/*
 * Exercises the AI root from creation through activation, the officer and troop schedulers, the
 * timer step and reinforcements, against faked stage, troop and character services. The fixtures
 * build a small battle with player 1's leader at the origin. The tests then run either the whole
 * pass through UpdateAiSystem or one stage directly, and read the result from the root, the global
 * battle tables or the lists of spawned and despawned troops that the fakes keep. The clock is
 * manual, so officer budgets are spent just when a test moves it. The reinforcement fixture
 * extends the first one with a route grid whose distance tables must be built before any troop is
 * placed.
 */
#include "game/ai/ai_system.h"

#include "game/battle/character.h"

#include <cmath>
#include <memory>

#include "engine/core/system.h"
#include "engine/core/utility.h"
#include "game/ai/ai_state.h"
#include "game/ai/ai_state_set.h"
#include "game/ai/ai_test_support.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_cells.h"
#include "game/stage/route_grid.h"
#include "game/stage/route_test_support.h"
#include "game/stage/stage_map_test_support.h"
#include "platform/time.h"
#include "tools/fixtures/battle_stage.h"

namespace {

// Raises the number of allocations allowed by one per round until creation succeeds, so that
// creation is cut short at each allocation in turn. After a failed round the heap must hold no
// block.
TEST(AiSystemCreate, EveryFailedPartUndoesWhatWasMade) {
  CTestHeap heap;
  u32 needed = 0;
  for (u32 allowed = 0;; ++allowed) {
    heap.FailAfter(allowed);
    CAiSystem* root = CreateAiSystem(&heap);
    // Failures are switched off before the result is looked at, so the limit applies to creation
    // alone.
    heap.SetFailAllocations(false);
    if (root) {
      needed = allowed;
      EXPECT_TRUE(root->officers && root->troops && root->activation);
      EXPECT_EQ(root->activation->capacity, kAiActivationCapacity);
      DestroyAiSystem(&heap, root);
      break;
    }
    EXPECT_EQ(heap.CountUsedBlocks(), 0u) << "after " << allowed << " allocations";
    // The loop has no condition of its own; this bound ends it if creation does not succeed with
    // up to 15 allocations.
    ASSERT_LT(allowed, 16u);
  }
  EXPECT_GT(needed, 3u);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  // A null root must be accepted; TearDown relies on it when SetUp stops before the root exists.
  DestroyAiSystem(&heap, nullptr);
}

// A battle with one player whose force, leader command and troop are already linked. Officer and
// troop index 0 belong to the hero, so tests number their own from 1.
class AiSystem : public ::test::AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    // The officers' time budget runs on a clock that stands still unless a test moves it.
    plat::test::UseManualClock(true);
    // One MiB that backs the DirectX system object. The vector has to keep its storage until
    // TearDown has released that object.
    block.resize(1 << 20);
    system = orgl::CDX11System::Create(block.data(), block.size(), nullptr);
    ASSERT_NE(system, nullptr);
    root = CreateAiSystem(&env.mainHeap);
    ASSERT_NE(root, nullptr);
    // Player 1's force leads from the origin.
    hero = Officer(0, 0);
    heroTroop = Troop(0, hero, 0, eTF_PLAYER1);
    lead = Spawn(heroTroop, 0);
    // With the leader at the origin, a troop at (x, 0) has a squared player distance of simply x *
    // x, which the expectations below use.
    lead->character->m_groundPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    CForce& force = g_pForceTable->forces[0];
    force.flags = kForceFlagActive;
    force.leaderCommand = lead;
    force.leaderTroop = heroTroop;
    g_pForceTable->playerForces[0] = &force;
    g_BattleGlobals.playerCount = 1;
    g_BattleGlobals.forceOfPlayer[0] = 0;
  }
  void TearDown() override {
    DestroyAiSystem(&env.mainHeap, root);
    // SetUp may have stopped at an assertion before the system was made.
    if (system) orgl::ReleaseResourceRef(system);
    plat::test::UseManualClock(false);
    AiTest::TearDown();
  }
  // A troop of its own officer on side 1, dormant at (x, 0) or spawned there.
  CTroop* EnemyAt(u32 index, f32 x, bool spawned, u32 person = 600) {
    // Officer and troop share the index, so a repeated index in one test would reuse both. A
    // dormant troop's place is its stored position; a spawned one's is the ground position of its
    // character.
    CTroop* t = Troop(index, Officer(index, 1), 4, 0, person);
    if (!spawned) {
      t->flags &= ~eTF_SPAWNED;
      t->storedX = x;
    } else {
      CAiCommand* c = Spawn(t, 0);
      c->character->m_groundPosition = {x, 0.0f, 0.0f, 1.0f};
    }
    AddToActiveList(g_pTroopTable, t);
    return t;
  }

  std::vector<u8> block;
  orgl::CDX11System* system = nullptr;
  CAiSystem* root = nullptr;
  COfficer* hero = nullptr;
  CTroop* heroTroop = nullptr;
  CAiCommand* lead = nullptr;
};

// Either cause alone brings the small radius: bit 29 of the leader's troop flags, or game mode 0.
// The bit is cleared before the mode changes, so the last check rests on the mode.
TEST_F(AiSystem, RadiusFollowsTheGameModeAndTheNarrowCell) {
  UpdateAiSystem(root, 0.016f);
  EXPECT_EQ(g_AiActivityRadiusSq, kAiRadiusSqFar);
  heroTroop->flags |= u64{1} << 29;
  UpdateAiSystem(root, 0.016f);
  EXPECT_EQ(g_AiActivityRadiusSq, kAiRadiusSqNear);
  heroTroop->flags &= ~(u64{1} << 29);
  g_BattleGlobals.gameMode = 0;
  UpdateAiSystem(root, 0.016f);
  EXPECT_EQ(g_AiActivityRadiusSq, kAiRadiusSqNear);
}

TEST_F(AiSystem, HoldAndBusyHudStopTheWholePass) {
  EnemyAt(1, 1000.0f, false);
  // Neither of the two real radii equals 1, so a recomputed radius would show.
  g_AiActivityRadiusSq = 1.0f;
  // Both conditions are written in each round, so exactly one of them holds at a time.
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant);
    g_BattleGlobals.flags = variant == 0 ? u64{eBF_AI_HOLD} : u64{0};
    ai.hudBusy = variant == 1;
    UpdateAiSystem(root, 0.5f);
    EXPECT_EQ(g_AiActivityRadiusSq, 1.0f) << "the radius is not updated";
    EXPECT_TRUE(ai.spawned.empty());
    EXPECT_EQ(hero->timeInBattle, 0.0f);
  }
}

// Distances are compared squared: 8,000 gives 64 million, beyond the 56.25 million of the far
// radius, while 2,000 gives 4 million and stays.
TEST_F(AiSystem, ActivationSpawnsNearAndDespawnsFar) {
  CTroop* near = EnemyAt(1, 1000.0f, false);
  // 7,400 squared is 54.76 million: inside 56.25 million, but over 0.96 of that, 54 million. A
  // dormant troop in this band is measured and not listed.
  CTroop* between = EnemyAt(2, 7400.0f, false);  // beyond 0.96 of the radius, inside it
  CTroop* farSpawned = EnemyAt(3, 8000.0f, true);
  CTroop* nearSpawned = EnemyAt(4, 2000.0f, true);
  UpdateAiSystem(root, 0.016f);
  EXPECT_EQ(ai.spawned, std::vector<CTroop*>{near});
  EXPECT_EQ(ai.despawned, std::vector<CTroop*>{farSpawned}) << "beyond the radius, with budget to spare";
  EXPECT_EQ(between->playerDistance, 7400.0f * 7400.0f);
  EXPECT_EQ(nearSpawned->playerDistance, 2000.0f * 2000.0f);
  EXPECT_EQ(root->activation->count, 2u);
  EXPECT_EQ(root->activation->entries[0].pointer, near) << "nearest first";
  EXPECT_EQ(root->activation->entries[1].pointer, nearSpawned);
}

// In game mode 3 a troop also has to share the player's field area, which the fake splits at x =
// 5,000. Distance alone would let the troops at 6,000 and 6,500 in, so area and state bits decide
// here.
TEST_F(AiSystem, OnTheFieldOnlyThePlayersAreaLivesAndHeldMountsStay) {
  // Static, so that the captureless lambda below can read it; assigned again because a static
  // keeps its value when the test is repeated.
  static bool mountsHeld = false;
  mountsHeld = false;
  g_BattleGlobals.gameMode = 3;
  g_pForceTable->forces[0].leader = hero;
  ::test::FakeAiStage().fieldAreaAt = [](f32 x, f32) { return x < 5000.0f ? 0u : 1u; };
  ::test::FakeAiGameData().progressBit = [](u32 n) { return n == 0 && mountsHeld; };
  const auto spawnedAt = [this](u32 index, f32 x) {
    CTroop* t = EnemyAt(index, x, true);
    t->liveX = x;
    return t;
  };
  CTroop* near = EnemyAt(1, 1000.0f, false);
  CTroop* beyond = EnemyAt(2, 6000.0f, false);
  CTroop* keptHere = spawnedAt(3, 2000.0f);
  CTroop* leftBehind = spawnedAt(4, 6000.0f);
  CTroop* bound = EnemyAt(5, 6500.0f, false);
  bound->officer->moreState |= kOfficerMoreUnknownBit66;
  UpdateAiSystem(root, 0.016f);
  EXPECT_EQ(ai.spawned, (std::vector<CTroop*>{bound, near})) << "bit 66 lists a troop of another area, first";
  EXPECT_EQ(ai.despawned, std::vector<CTroop*>{leftBehind}) << "inside the radius, in another area";
  (void)keptHere;
  (void)beyond;

  // While progress bit 0 is set a mount leading its troop stays where it is.
  ai.spawned.clear();
  // The faked despawn records the call and leaves the troop spawned, so leftBehind is reported a
  // second time in the next pass.
  ai.despawned.clear();
  mountsHeld = true;
  CTroop* mount = spawnedAt(6, 6200.0f);
  mount->firstCommand->character->m_kindFlags |= kCharaKindLarge;
  UpdateAiSystem(root, 0.016f);
  EXPECT_EQ(ai.despawned, std::vector<CTroop*>{leftBehind});
  // The held mount is skipped altogether: it is neither despawned nor given an entry in the list.
  for (u32 i = 0; i < root->activation->count; ++i) EXPECT_NE(root->activation->entries[i].pointer, mount);
}

// Both troops stand at 1,000, so the stance alone orders them. The squared distance of 1,000,000
// is scaled to a key of 680,000 with the stance and 900,000 without, and the smaller key comes
// first.
TEST_F(AiSystem, ALeaderInItsSpecialStanceComesSooner) {
  static const CCharacter* posed = nullptr;
  ::test::FakeAiCharacters().isInSpecialStance = [](const CCharacter* c) { return c == posed; };
  CTroop* plain = EnemyAt(1, 1000.0f, true);
  CTroop* stance = EnemyAt(2, 1000.0f, true);
  posed = stance->firstCommand->character;
  UpdateAiSystem(root, 0.016f);
  ASSERT_EQ(root->activation->count, 2u);
  EXPECT_EQ(root->activation->entries[0].pointer, stance);
  EXPECT_FLOAT_EQ(root->activation->entries[0].key, 1000.0f * 1000.0f * 0.68f) << "side 1";
  EXPECT_EQ(root->activation->entries[1].pointer, plain);
  EXPECT_FLOAT_EQ(root->activation->entries[1].key, 1000.0f * 1000.0f * 0.9f);
  // The character goes away with the fixture, so the static must not keep pointing at it.
  posed = nullptr;
}

// Persons 11 to 17 count as named here, against the default 600 of the other two. The sixth one,
// at 600 units, ends the list, so everything sorted behind it is left out too, named or not.
TEST_F(AiSystem, SixthNamedTroopClosesTheBudget) {
  std::vector<CTroop*> troops;
  for (u32 i = 1; i <= 7; ++i) troops.push_back(EnemyAt(i, 100.0f * static_cast<f32>(i), false, 10 + i));
  CTroop* plain = EnemyAt(8, 900.0f, false);
  // At 950 it is well inside the radius; it is despawned because the list closed before its turn,
  // not because of distance.
  CTroop* spawnedLater = EnemyAt(9, 950.0f, true);
  UpdateAiSystem(root, 0.016f);
  const std::vector<CTroop*> firstFive(troops.begin(), troops.begin() + 5);
  EXPECT_EQ(ai.spawned, firstFive);
  EXPECT_EQ(ai.despawned, std::vector<CTroop*>{spawnedLater});
  (void)plain;
}

// A call serves one kind of turn and then flips priorityTurn. A priority turn that finds nobody
// does not fall through to the general troops; they wait for the next call.
TEST_F(AiSystem, TroopDecisionsAlternateBetweenPriorityAndGeneral) {
  static std::vector<CTroop*> thought;
  thought.clear();
  ::test::FakeAiTroops().thinkTroop = [](CTroop* t) { thought.push_back(t); };
  CTroop* t = EnemyAt(1, 1000.0f, false);
  // Covers indices 0 and 1, the hero's troop and the enemy's. The general turn passes over the
  // hero's and decides the enemy's.
  g_pTroopTable->m_createdCount = 2;
  g_BattleGlobals.elapsedFrames = 77;
  CAiTroopScheduler* s = root->troops;
  ASSERT_EQ(s->priorityTurn, 1u);
  UpdateTroopScheduler(s);
  EXPECT_TRUE(thought.empty()) << "no priority troop qualifies";
  EXPECT_EQ(s->priorityTurn, 0u);
  UpdateTroopScheduler(s);
  EXPECT_EQ(thought, std::vector<CTroop*>{t});
  EXPECT_EQ(t->decisionStamp, 77u);
  EXPECT_EQ(t->moveStamp, 77u);
  EXPECT_EQ(s->troop, t);
  EXPECT_EQ(s->officer, t->officer);
  EXPECT_EQ(s->priorityTurn, 1u);
}

// With an empty table the call has to return before it moves the cursor or counts the frame.
TEST_F(AiSystem, OfficerSchedulerWithoutOfficersKeepsItsCursor) {
  g_pOfficerTable->SetCount(0);
  root->officers->cursor = 9;
  UpdateOfficerScheduler(root->officers);
  EXPECT_EQ(root->officers->cursor, 9u);
  EXPECT_EQ(root->officers->frameCounter, 0u);
}

TEST_F(AiSystem, OfficerDecisionsStopWhenTheBudgetIsSpent) {
  // Officers going somewhere without a destination fall back to holding
  // (move mode 0) when they are decided.
  for (u32 i = 1; i < 4; ++i) Officer(i, 1);
  // Move mode 1 serves as a marker: a value of 0 afterwards shows that the officer was decided.
  for (u32 i = 0; i < 4; ++i) g_pOfficerTable->Get(i)->moveMode = 1;
  g_pOfficerTable->Get(2)->state |= eOS_WITHDRAWN;  // not decided
  UpdateOfficerScheduler(root->officers);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g_pOfficerTable->Get(i)->moveMode, i == 2 ? 1u : 0u) << i;
  // All four officers were visited in one call, so the cursor went 0, 1, 2, 3 and wrapped to 0.
  EXPECT_EQ(root->officers->cursor, 0u) << "a still clock leaves the budget unspent";

  // A decision that looks at the stage map takes the rest of the budget.
  for (u32 i = 0; i < 4; ++i) g_pOfficerTable->Get(i)->moveMode = 1;
  COfficer* spender = g_pOfficerTable->Get(1);
  spender->moveMode = 0;
  // With a target and move mode 0, this officer's decision queries the stage, and the fake below
  // moves the clock during that query.
  SetOfficerTarget(spender, hero, false);
  ::test::FakeAiStage().isCellClosedForSide = [](u32, u32, u32) {
    plat::test::AdvanceClock(1000);
    return false;
  };
  root->officers->cursor = 1;
  // The budget does not interrupt a decision: officer 1 is finished and keeps its target, then the
  // loop stops with the cursor already on 2.
  UpdateOfficerScheduler(root->officers);
  EXPECT_EQ(spender->target, hero);
  EXPECT_EQ(g_pOfficerTable->Get(3)->moveMode, 1u) << "left for a later frame";
  EXPECT_EQ(root->officers->cursor, 2u) << "the next frame goes on where this one stopped";
  // The counter goes up once per call, however many officers were decided; this was the second
  // call.
  EXPECT_EQ(root->officers->frameCounter, 2u);
}

// The counter starts at 119, so the first call brings it to 120 and notes cursor 0. The second
// call finds the cursor back at 0 and clears both. The empty anchor is -1 because 0 is a valid
// cursor.
TEST_F(AiSystem, OfficerCycleCounterClearsWhenTheCursorComesRound) {
  CAiOfficerScheduler* s = root->officers;
  s->frameCounter = kAiCycleFrames - 1;
  UpdateOfficerScheduler(s);
  EXPECT_EQ(s->cycleAnchor, 0) << "the cursor is noted at 120 frames";
  UpdateOfficerScheduler(s);
  EXPECT_EQ(s->cycleAnchor, -1);
  EXPECT_EQ(s->frameCounter, 0u);
}

// Values that a normal call would change are checked: a priority turn that finds nobody would
// still have set priorityTurn to 0.
TEST_F(AiSystem, EventHoldStopsTheSchedulers) {
  ::test::FakeAiTroops().isEventSystemHeld = [] { return true; };
  root->officers->cursor = 1;
  UpdateOfficerScheduler(root->officers);
  UpdateTroopScheduler(root->troops);
  EXPECT_EQ(root->officers->cursor, 1u);
  EXPECT_EQ(root->troops->priorityTurn, 1u);
}

// Officers marked as a player's are passed over by this timer pass; the hero does not carry that
// mark in the base fixture. A step of 0.25 is exact in binary, so plain equality works.
TEST_F(AiSystem, StepAdvancesOfficerTimers) {
  COfficer* absent = Officer(1, 1);
  absent->state |= eOS_PLAYER2;
  hero->alertCoolDown = 1.0f;
  StepAiSystem(root, 0.25f);
  EXPECT_EQ(hero->timeInBattle, 0.25f);
  EXPECT_EQ(hero->alertCoolDown, 0.75f);
  EXPECT_EQ(absent->timeInBattle, 0.0f);
}

// A player's force leader is stepped by the force step only: thought and
// stepped while the battle keeps the players' AI, else only its troop's
// record follows; a force no player slot of this machine drives is left.
TEST_F(AiSystem, APlayersForceLeaderIsSteppedOnlyWhileTheBattleKeepsItsAi) {
  g_BattleGlobals.playerForceCount = 2;
  hero->state |= eOS_PLAYER1;  // not one of the officers the first pass steps
  g_pForceTable->forces[0].leader = hero;
  lead->character->m_stateA |= kCharaStateAActive;
  COfficer* other = Officer(1, 0);
  other->state |= eOS_PLAYER2;
  Troop(1, other, 0, eTF_PLAYER2);
  g_pForceTable->forces[1].leader = other;
  // Force 1 is active and has a leader, so the missing player slot is what keeps it from being
  // stepped: playerCount is still 1.
  g_pForceTable->forces[1].flags = kForceFlagActive;

  StepAiSystem(root, 0.25f);
  EXPECT_EQ(hero->timeInBattle, 0.0f) << "without the kept AI only the record moves";
  // Stays set to the end of the test, so each later standstill comes from the character bit or the
  // local player, not from this flag.
  g_BattleGlobals.flags |= eBF_KEEP_B;
  StepAiSystem(root, 0.25f);
  EXPECT_EQ(hero->timeInBattle, 0.25f);
  EXPECT_EQ(other->timeInBattle, 0.0f) << "no player slot drives force 1";
  // A held leader character (its state bit 42) is not stepped.
  lead->character->m_stateA |= u64{1} << 42;
  StepAiSystem(root, 0.25f);
  EXPECT_EQ(hero->timeInBattle, 0.25f);
  lead->character->m_stateA &= ~(u64{1} << 42);
  // Online only the local player's force.
  g_BattleGlobals.flags |= eBF_ONLINE;
  g_BattleGlobals.localPlayer = 1;
  StepAiSystem(root, 0.25f);
  EXPECT_EQ(hero->timeInBattle, 0.25f);
  g_BattleGlobals.localPlayer = 0;
  StepAiSystem(root, 0.25f);
  EXPECT_EQ(hero->timeInBattle, 0.5f);
}

// The budget is picked from the battle flags at the moment of the reset, so the flag has to be set
// first. The table is the test's own and must be destroyed here.
TEST_F(AiSystem, TheBootsResetTableTakesTheSplitViewBudget) {
  CAiCommandTable* table = CreateAiCommandTable(&env.mainHeap);
  ASSERT_NE(table, nullptr);
  g_BattleGlobals.flags = eBF_SPLIT_VIEW;
  ResetAiCommandTable(table);
  EXPECT_EQ(table->budget, kAiBudgetSplitView);
  DestroyAiCommandTable(&env.mainHeap, table);
}

}  // namespace

namespace {

// One frame must do two things for the command: think, which latches the attack input, and update,
// which adds the step to its elapsed time.
TEST_F(AiSystem, FrameThinksAndUpdatesThroughTheStateSet) {
  ASSERT_NE(root->stateSet, nullptr);
  CTroop* t = EnemyAt(5, 100.0f, true);
  CAiCommand* c = nullptr;
  // EnemyAt returns the troop alone, so its command is looked up in the global table.
  for (CAiCommand& k : g_pAiCommandTable->commands)
    if (k.inUse && k.troop == t) c = &k;
  ASSERT_NE(c, nullptr);
  t->firstCommand = c;
  c->stateId = 24;  // a stationary attacker attacks the first time it is thought
  c->flags |= eACF_PRIORITY;
  c->character->m_stateA |= (u64{1} << 62) | (u64{1} << 63);
  root->stateSet->SelectState(c);
  UpdateAiSystem(root, 1.0f / 60.0f);
  EXPECT_EQ(c->input.latched, kAiInputAttack);
  EXPECT_FLOAT_EQ(c->work.elapsed, 1.0f / 60.0f) << "the spawned troop's commands are updated";
}

// Gauge 160 gives 760 / 40 = 19, raised to 20; gauge 600 gives 1,200 / 40 = 30, inside the bounds.
// Side 1 gets 20 whatever the gauge is.
TEST(AiReinforcements, SideZeroIntervalFollowsSideOnesGaugeWithinItsBounds) {
  struct Case {
    u32 gauge, side, interval;
  };
  // This test has no fixture to reset the globals, so it puts the gauge back itself.
  const u32 saved = g_BattleGlobals.sideGauge[1];
  for (const Case c : {Case{160, 0, 20}, Case{1200, 0, 40}, Case{600, 0, 30}, Case{1000, 0, 40}, Case{160, 1, 20},
                       Case{1200, 1, 20}}) {
    g_BattleGlobals.sideGauge[1] = c.gauge;  // 760 / 40 = 19 is raised to 20; 1,600 / 40 = 40 (the gauge stops at 1,000)
    EXPECT_EQ(GetReinforcementInterval(c.side), c.interval) << c.gauge << " side " << c.side;
  }
  g_BattleGlobals.sideGauge[1] = saved;
}

// Two areas, one for each side, on a row of four route cells; player 1's
// force leader in the first cell; an officer of each side short of troops.
class AiReinforcement : public AiSystem {
 protected:
  // Runs after the base SetUp because it extends the hero, force and fakes made there. It leaves
  // both sides due for a troop at once, so each test takes away the condition it is about.
  void SetUp() override {
    AiSystem::SetUp();
    talv::fixtures::BattleStage stage;
    stage.width = 4;
    stage.height = 1;
    stage.areaCells = {{1, 0}, {2, 0}};
    map = std::make_unique<::test::StageMapFixture>(talv::fixtures::BuildBattleStageRoute(stage));
    CRouteGrid* grid = (*map)->GetRouteGrid();
    ASSERT_EQ(grid->GetAreaCount(), 2u);
    // The area is looked up through its cell, so the order in which the grid numbers its areas
    // does not matter.
    grid->SetAreaSide(grid->GetCell(1, 0)->area, 1);
    grid->SetAreaSide(grid->GetCell(2, 0)->area, 0);
    ASSERT_TRUE(grid->AllocateRouteTables());
    // The tables are built in slices. The limit of 64 turns a build that does not end into a
    // failed assertion instead of a hang.
    for (u32 n = 0; n < 64 && grid->IsTableBuildPending(); ++n) grid->UpdateTableBuild();
    ASSERT_FALSE(grid->IsTableBuildPending());
    savedRules = g_BattleRulesServices;
    // Distances come from the real grid, which can answer once the tables above are complete.
    stageMapFake.routeCellDistance = [](u32 ax, u32 az, u32 bx, u32 bz) -> u32 {
      return GetBattleRouteGrid()->GetCellDistance(static_cast<i32>(ax), static_cast<i32>(az), static_cast<i32>(bx),
                                                   static_cast<i32>(bz), 0);
    };
    g_pForceTable->forces[0].leader = hero;
    hero->state |= eOS_PLAYER1;  // a player's officer takes no reinforcements
    g_BattleGlobals.playerForceCount = 1;
    enemy = Officer(1, 1);
    enemyTroop = Troop(1, enemy, 2);
    enemyTroop->flags &= ~eTF_SPAWNED;
    ally = Officer(2, 0);
    allyTroop = Troop(2, ally, 2);
    allyTroop->flags &= ~eTF_SPAWNED;
    // Each officer has one troop in its chain and room for three.
    enemy->troopCapacity = ally->troopCapacity = 3;
    SBattleGlobals& g = g_BattleGlobals;
    g.sideTroopCountStart[0] = g.sideTroopCountStart[1] = 5;
    g.sideTroopCount[0] = g.sideTroopCount[1] = 1;
    g.sideZeroTroopShortfall = 0;
    // A side is due at a tenth of its interval, at most 40 / 10 = 4, so 10 makes both sides due
    // whatever the gauge.
    g.timerA = g.timerB = 10.0f;
  }
  void TearDown() override {
    g_BattleRulesServices = savedRules;
    map.reset();
    AiSystem::TearDown();
  }
  // Counts the linked troops themselves, since troopCount can differ: after the first
  // reinforcement it is 1 while the chain holds two.
  static u32 ChainLength(const COfficer* o) {
    u32 n = 0;
    for (const CTroop* t = o->firstTroop; t; t = t->next) ++n;
    return n;
  }
  std::unique_ptr<::test::StageMapFixture> map;
  SBattleRulesServices savedRules;
  COfficer* enemy = nullptr;
  COfficer* ally = nullptr;
  CTroop* enemyTroop = nullptr;
  CTroop* allyTroop = nullptr;
};

// Making a troop zeroes that side's timer and ends the frame's turn. Side 1 is served first, side
// 0 in the second call, and by the third both timers are at 0. The calls do not advance the timers
// themselves.
TEST_F(AiReinforcement, SideOneFirstAndOneTroopAFrame) {
  UpdateReinforcements(root);
  EXPECT_EQ(ChainLength(enemy), 2u) << "side 1 first";
  EXPECT_EQ(enemy->troopCount, 1u);
  EXPECT_EQ(ChainLength(ally), 1u) << "one troop a frame";
  EXPECT_EQ(g_BattleGlobals.timerB, 0.0f);
  EXPECT_EQ(g_BattleGlobals.timerA, 10.0f);
  const CTroop* fresh = enemyTroop->next;
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(fresh->IsInUse());
  EXPECT_EQ(fresh->side, 1u);
  EXPECT_EQ(fresh->officer, enemy);

  UpdateReinforcements(root);  // side 1 waits for its interval: side 0's turn
  EXPECT_EQ(ChainLength(enemy), 2u);
  EXPECT_EQ(ChainLength(ally), 2u);
  EXPECT_EQ(g_BattleGlobals.timerA, 0.0f);
  UpdateReinforcements(root);
  EXPECT_EQ(ChainLength(enemy) + ChainLength(ally), 4u) << "nobody is due";
}

// The first spawn cell belongs to no area, so the new troop copies the heading 1.25 of its
// officer's first troop. The second spawn lies in an area and turns towards the centre of it.
TEST_F(AiReinforcement, ANewTroopFacesItsAreasCentreOrElseItsOfficersFirstTroop) {
  enemyTroop->heading = 1.25f;
  UpdateReinforcements(root);  // a spawn point in a cell without area
  ASSERT_NE(enemyTroop->next, nullptr);
  EXPECT_EQ(enemyTroop->next->heading, 1.25f);
  EXPECT_EQ(enemyTroop->next->storedX, 1500.0f) << "the spawn cell's centre";
  EXPECT_EQ(enemyTroop->next->storedZ, 500.0f);

  // Fine cell (6, 1) lies in side 1's area cell (1, 0).
  stageMapFake.routeTargetCell = [](u32, u32, u32 out[2]) {
    out[0] = 6;
    out[1] = 1;
  };
  // The first troop zeroed this timer; without the reset side 1 would not be due again.
  g_BattleGlobals.timerB = 10.0f;
  UpdateReinforcements(root);
  const CTroop* second = enemyTroop->next ? enemyTroop->next->next : nullptr;
  ASSERT_NE(second, nullptr);
  const RouteArea* area = GetBattleRouteGrid()->GetArea(GetBattleRouteGrid()->GetCell(1, 0)->area);
  // Fine cells are 1,000 units wide, so cell (6, 1) has its centre at (6500, 1500); the heading is
  // the angle from there to the area's centre cell.
  const f32 dx = area->subX * 1000.0f + 500.0f - 6500.0f, dz = area->subY * 1000.0f + 500.0f - 1500.0f;
  EXPECT_FLOAT_EQ(second->heading, std::atan2(dx, dz));
}

// With no side due, the call goes on to the pursuit troop. The hunted player's troop travels from
// route cell (0, 0) to (3, 0), so the next cell on its way is (1, 0).
TEST_F(AiReinforcement, APursuitTroopFollowsThePlayerItsOfficerHunts) {
  g_BattleGlobals.timerA = g_BattleGlobals.timerB = 0.0f;  // nobody due
  enemyTroop->flags |= eTF_SPAWNED;
  CAiCommand* hunter = Spawn(enemyTroop, 0);
  enemyTroop->firstCommand = hunter;
  hunter->work.target = lead;
  heroTroop->routeCell[0] = heroTroop->routeCell[1] = 0;
  heroTroop->goalRouteCell[0] = 3;
  heroTroop->goalRouteCell[1] = 0;
  UpdateReinforcements(root);
  EXPECT_EQ(ChainLength(enemy), 1u) << "its officer does not hunt a player";
  // Nothing else changes between the two calls, so this answer alone decides whether a pursuer is
  // made.
  troopsFake.commandTargetsPlayer = [](const CTroop*) { return true; };
  UpdateReinforcements(root);
  ASSERT_EQ(ChainLength(enemy), 2u);
  const CTroop* pursuer = enemyTroop->next;
  EXPECT_EQ(pursuer->target, heroTroop) << "aimed at the hunted player's troop";
  EXPECT_EQ(pursuer->storedX, 7500.0f) << "the next cell on the prey's way";
  EXPECT_EQ(pursuer->storedZ, 2500.0f);
  // The pursuer looks against the facing of the player's leader, so both components are negated.
  const orgl::S_FLOAT_VECTOR4 facing = lead->GetFacing();
  EXPECT_FLOAT_EQ(pursuer->heading, std::atan2(-facing.x, -facing.z));
}

// Five troops of a starting five is not below the quota. Side 1 then does not use up the frame's
// turn, and side 0 gets its troop in the same call.
TEST_F(AiReinforcement, NoneWhileTheSideIsNotBelowItsQuota) {
  g_BattleGlobals.sideTroopCount[1] = 5;
  UpdateReinforcements(root);
  EXPECT_EQ(ChainLength(enemy), 1u);
  EXPECT_EQ(g_BattleGlobals.timerB, 10.0f) << "its timer runs on";
  EXPECT_EQ(ChainLength(ally), 2u) << "side 0 still is below its quota";
  g_BattleGlobals.sideTroopCount[0] = 5;
  // Wound up again, so that the full count and not the timer holds side 0 back.
  g_BattleGlobals.timerA = 10.0f;
  UpdateReinforcements(root);
  EXPECT_EQ(ChainLength(ally), 2u);
  g_BattleGlobals.sideTroopCount[0] = 1;
  // The count is below the quota again and the timer still stands at 10, since no troop was made;
  // the hold flag is the one thing in the way.
  g_BattleGlobals.flags |= eBF_AI_HOLD;
  UpdateReinforcements(root);
  EXPECT_EQ(ChainLength(ally), 2u) << "held";
}

// Side 2 is the first number past the two sides. The answer must be false for such numbers, so no
// reinforcement is due for them.
TEST(AiReinforcementQuota, ASideBeyondTheTwoSidesIsNeverBelowItsQuota) {
  EXPECT_FALSE(IsBelowTroopQuota(2));
  EXPECT_FALSE(IsBelowTroopQuota(7));
}

}  // namespace

namespace {

// A dormant troop's own effect set runs down in the troop step: a timed
// effect leaves its slot empty once its time has passed, while the troop
// stays without characters; a spawned troop's set is its leader's to run.
TEST_F(AiSystem, ADormantTroopsEffectRunsOutAfterItsTime) {
  ItemEffect(7, 20, 1, 2);  // kind 2: rate factor A + 20 %
  LoadData();
  CTroop* dormant = EnemyAt(1, 1000.0f, false);
  CTroop* spawned = EnemyAt(2, 1500.0f, true);
  for (CTroop* t : {dormant, spawned}) {
    CUnitEffectSet set;
    AddUnitEffect(&set, 7, 1, 0, false);
    // An update of zero length folds the effect into the rates without using up any of its time.
    UpdateUnitEffectSet(&set, 0.0f);  // folded: rate A 1.2
    StoreUnitEffectSet(&set, t->effectSet);
  }
  // Loads the stored record into a fresh set, so the checks see what was written back to the
  // troop.
  auto slot = [](const CTroop* t) {
    CUnitEffectSet set;
    LoadUnitEffectSet(&set, t->effectSet);
    return std::pair<u8, f32>{set.ids[0], set.rateA};
  };
  // StepAiSystem is called directly, so activation does not run and the dormant troop at 1,000 is
  // not picked for spawning. The effect's time of 1 goes to 0.5, then 0, and the third step
  // empties the slot.
  StepAiSystem(root, 0.5f);
  EXPECT_EQ(slot(dormant), (std::pair<u8, f32>{7, 1.2f})) << "half its time left";
  StepAiSystem(root, 0.5f);
  EXPECT_EQ(slot(dormant).first, 7) << "a slot at exactly 0 lasts one more step";
  StepAiSystem(root, 0.5f);
  EXPECT_EQ(slot(dormant), (std::pair<u8, f32>{kUnitEffectEmpty, 1.0f})) << "run out and refolded";
  EXPECT_FALSE(dormant->IsSpawned());
  EXPECT_EQ(slot(spawned), (std::pair<u8, f32>{7, 1.2f})) << "kept for its leader command";
}

}  // namespace
