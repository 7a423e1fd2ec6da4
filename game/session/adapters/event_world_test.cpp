// The event conditions' world adapter over the running battle: spawned
// troops' characters, the force leaders' commands, the battle world, the
// scenario event system and the stage result, each through the real object.
#include "game/session/adapters/event_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/event_conditions.h"
#include "game/battle/rules/objective_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/scenario_test_support.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/troop_record.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/battle_stage.h"

namespace event_world_adapter_test {
namespace {

// The fixture drives the one adapter instance through its interface, against hand-made commands
// and characters hung on real troop and force table entries. Tests hold raw pointers, and the two
// vectors below own the objects behind them.
class EventWorldAdapter : public ::test::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    world = adapters::EventWorld();
    // The last test evaluates real conditions, which reach the adapter through this service slot.
    // The other tests call `world` directly.
    g_BattleRulesServices.eventWorld = world;
    // The stage result is a global that one test overwrites with 17 and then -1, so the whole
    // state is copied here and put back in TearDown.
    savedResult = GetStageResultState();
  }
  void TearDown() override {
    GetStageResultState() = savedResult;
    // The combo test points this global at a battle world on its own stack, which is gone by now.
    // Clearing it keeps later code from following a dead pointer.
    g_pBattleWorld = nullptr;
    ScenarioTest::TearDown();
  }
  // Troop `i` spawned with its leader's command driving `chara`.
  CTroop* SpawnedTroop(u32 i, CCharacter* chara) {
    CTroop* t = g_pTroopTable->Get(i);
    // The flags are assigned, not added, so whatever the entry held before is dropped. Without the
    // spawned flag the adapter treats the troop as having no command at all.
    t->flags = eTF_IN_USE | eTF_LEADER | eTF_SPAWNED;
    // Each command has its own allocation, so a second call may grow the vector without moving the
    // command an earlier troop points at.
    CAiCommand* command = commands.emplace_back(std::make_unique<CAiCommand>()).get();
    command->inUse = 1;
    command->troop = t;
    command->character = chara;
    // This is the link the adapter follows: troop to first command, then command to character.
    t->firstCommand = command;
    return t;
  }
  CCharacter* Character() { return characters.emplace_back(std::make_unique<CCharacter>()).get(); }

  IEventWorld* world = nullptr;
  SStageResultState savedResult{};
  // Both vectors are freed with the fixture object, after TearDown has run, so table entries may
  // still point into them during the base class's teardown.
  std::vector<std::unique_ptr<CAiCommand>> commands;
  std::vector<std::unique_ptr<CCharacter>> characters;
};

TEST_F(EventWorldAdapter, ASpawnedTroopAnswersThroughItsLeadersCharacter) {
  CCharacter* chara = Character();
  chara->m_stats.maxLife = 800;
  chara->m_stats.life = 200;
  // Both this bit and the stats flag below lie above bit 31, so a test that cut the words to 32
  // bits would fail.
  chara->m_stateA = u64{1} << 38;
  chara->m_stats.flags = u64{1} << 56;
  chara->m_groundPosition = {1200.0f, 0.0f, -300.0f, 1.0f};
  chara->m_position = {9.0f, 0.0f, 9.0f, 1.0f};  // not placed in the scene: the logical one counts
  CTroop* troop = SpawnedTroop(0, chara);

  u32 percent = 0;
  ASSERT_TRUE(world->GetTroopCharacterLife(troop, &percent));
  // 200 * 100 / 800 = 25, in whole numbers.
  EXPECT_EQ(percent, 25u);
  bool set = false;
  ASSERT_TRUE(world->TestTroopCharacterState(troop, 38, &set));
  EXPECT_TRUE(set);
  // `set` is still true from the call before, so the false expected here must have been written by
  // the adapter.
  ASSERT_TRUE(world->TestTroopCharacterState(troop, 37, &set));
  EXPECT_FALSE(set);
  ASSERT_TRUE(world->TestTroopCharacterStats(troop, 56, &set));
  EXPECT_TRUE(set);
  f32 x = 0.0f, z = 0.0f;
  ASSERT_TRUE(world->GetTroopCharacterPosition(troop, &x, &z));
  EXPECT_EQ(x, 1200.0f);
  EXPECT_EQ(z, -300.0f);

  // A dead character reads 0 (the condition counts it as 1); no bit past 63.
  chara->m_stats.life = -5;
  ASSERT_TRUE(world->GetTroopCharacterLife(troop, &percent));
  EXPECT_EQ(percent, 0u);
  // The bit number is refused before any shift, because shifting a 64-bit word by 64 is undefined
  // in C++.
  EXPECT_FALSE(world->TestTroopCharacterState(troop, 64, &set));
  EXPECT_FALSE(world->TestTroopCharacterStats(troop, 64, &set));
  chara->m_stats.maxLife = 0;
  EXPECT_FALSE(world->GetTroopCharacterLife(troop, &percent)) << "no maximum: no percentage";

  // Folded back into its record, or without a character: not answered.
  troop->flags &= ~eTF_SPAWNED;
  // The troop's `firstCommand` still points at the command here, so it is the cleared flag alone
  // that stops the answer.
  EXPECT_FALSE(world->TestTroopCharacterState(troop, 38, &set));
  EXPECT_FALSE(world->GetTroopCharacterPosition(troop, &x, &z));
  // This troop has a command but no character, which is a different path from the folded troop
  // above: the lookup fails one step later.
  CTroop* bare = SpawnedTroop(1, nullptr);
  EXPECT_FALSE(world->GetTroopCharacterLife(bare, &percent));
  EXPECT_FALSE(world->TestTroopCharacterStats(bare, 56, &set));
  EXPECT_FALSE(world->GetTroopCharacterPosition(bare, &x, &z));
  EXPECT_FALSE(world->GetTroopCharacterLife(nullptr, &percent));
}

TEST_F(EventWorldAdapter, AForceLeaderAnswersThroughItsForcesCommand) {
  CCharacter* chara = Character();
  CTroop* troop = SpawnedTroop(0, chara);
  COfficer* leader = Officer(0);
  CForce* force = g_pForceTable->Get(2);
  // The adapter finds the force by comparing this pointer over the force table, then uses the
  // force's own `leaderCommand` and not the troop's.
  force->leader = leader;
  force->leaderCommand = troop->firstCommand;
  CAiCommand* command = troop->firstCommand;

  // `answered` is the expected return value. `set` is the expected output and is compared only
  // when an answer is due.
  struct Case {
    const char* what;
    u32 test;
    bool answered, set;
  };
  auto check = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      // Starting from the opposite of the expected value makes a case fail if the adapter returns
      // true without writing the output.
      bool set = !c.set;
      EXPECT_EQ(world->TestLeaderState(leader, c.test, &set), c.answered) << c.what;
      if (c.answered) {
        EXPECT_EQ(set, c.set) << c.what;
      }
    }
  };
  // First pass, with a new character and command. Test 8 compares gauge 2's value with its maximum
  // for equality, so the two must differ on a new character for it to read false.
  check({
      {"not riding a unit of group A", 0, true, false},
      {"not riding a unit of group B", 1, true, false},
      {"no special action", 3, true, false},
      {"no AI state: not answered", 6, false, false},
      {"state word 4 bit 32 clear", 7, true, false},
      {"command flags 0 and 1 clear", 9, true, false},
      {"the special gauge below one bar", 5, true, false},
      {"gauge 2 below its maximum", 8, true, false},
      {"an unknown test", 2, false, false},
  });
  chara->m_stats.flags |= kCharaStatsSpecial;
  chara->m_stateD = u64{1} << 32;
  command->flags |= 2;
  // Exactly one bar is the edge: the adapter tests for at least 1000, so this value already
  // counts.
  chara->m_stats.gauge1.value = 1000.0f;
  chara->m_stats.gauge2.max = 400.0f;
  chara->m_stats.gauge2.value = 400.0f;
  // Tests 0, 1 and 6 are left out of the second pass, since nothing above changed the riding or
  // gave the command an AI state.
  check({
      {"the special action runs", 3, true, true},
      {"state word 4 bit 32 set", 7, true, true},
      {"command flag bit 1", 9, true, true},
      {"one bar of special gauge", 5, true, true},
      {"gauge 2 full", 8, true, true},
  });
  // An officer that leads no force, and a force without its command.
  bool set = false;
  EXPECT_FALSE(world->TestLeaderState(Officer(1), 7, &set));
  // The force is still found by its leader here, and the lookup stops at the null command instead.
  force->leaderCommand = nullptr;
  EXPECT_FALSE(world->TestLeaderState(leader, 7, &set));
}

// Class 13's small points are the stage map's gates: blocked while the
// gate's passage is shut, and for a point the map does not hold.
TEST_F(EventWorldAdapter, ASmallPointIsBlockedWhileItsGateIsShut) {
  talv::fixtures::BattleStage stage;
  stage.width = stage.height = 6;
  stage.strongholds.push_back({1, 1, false, 0, false});
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage), talv::fixtures::BuildBattleStageData(stage));
  map.SetUp();
  bool blocked = true;
  // The return value only says that a stage map was there to ask. Whether the point is blocked
  // comes back in `blocked`, preset to the opposite of what is expected.
  ASSERT_TRUE(world->IsPointCellBlocked(0, &blocked));
  EXPECT_FALSE(blocked) << "open";
  map->SetGateState(0, true, true);
  ASSERT_TRUE(world->IsPointCellBlocked(0, &blocked));
  EXPECT_TRUE(blocked) << "shut";
  blocked = false;
  // The adapter passes the index on unchecked, so a point past the gates is answered as blocked.
  // Objectives and scenario events past their end are refused instead.
  ASSERT_TRUE(world->IsPointCellBlocked(200, &blocked));
  EXPECT_TRUE(blocked) << "past the gates";
}

TEST_F(EventWorldAdapter, TheComboCountIsTheBattleWorlds) {
  u32 count = 7;
  EXPECT_FALSE(world->GetComboCount(&count)) << "no battle world";
  CBattleWorld battle;
  g_pBattleWorld = &battle;
  battle.AddComboHit(1.0f);
  battle.AddComboHit(1.0f);
  ASSERT_TRUE(world->GetComboCount(&count));
  EXPECT_EQ(count, 2u);
}

TEST_F(EventWorldAdapter, ScenarioEventStatesComeFromTheScenarioEventSystem) {
  u32 state = 0;
  EXPECT_FALSE(world->GetScenarioEventState(0, 0, &state)) << "no scenario event system";
  // Two event sets: set 0 holds two events and set 1 holds one. The out-of-range checks below
  // follow from these sizes.
  CScenarioEventSystem* system = Make({{{}, {}}, {{}}});
  ASSERT_NE(system, nullptr);
  system->GetEventSet(0)->states[1] = eES_STARTED | eES_FINISHED;
  ASSERT_TRUE(world->GetScenarioEventState(0, 1, &state));
  // The state word comes back whole with both bits, so picking out started or finished is left to
  // the caller.
  EXPECT_EQ(state, u32{eES_STARTED | eES_FINISHED});
  ASSERT_TRUE(world->GetScenarioEventState(1, 0, &state));
  // Only these two bits are checked, so an untouched event may carry others.
  EXPECT_EQ(state & (eES_STARTED | eES_FINISHED), 0u);
  EXPECT_FALSE(world->GetScenarioEventState(0, 2, &state)) << "past the set's events";
  EXPECT_FALSE(world->GetScenarioEventState(1, 1, &state));
  EXPECT_FALSE(world->GetScenarioEventState(2, 0, &state)) << "past the sets";
}

TEST_F(EventWorldAdapter, TheStageResultWarIsTheOneBeingBuilt) {
  u32 war = 0;
  GetStageResultState().war = 17;
  ASSERT_TRUE(world->GetStageResultWar(&war));
  EXPECT_EQ(war, 17u);
  // Any negative war means no answer, while war 0 would be answered as a valid number.
  GetStageResultState().war = -1;
  EXPECT_FALSE(world->GetStageResultWar(&war)) << "no war chosen";
}

TEST_F(EventWorldAdapter, ObjectivesComeFromTheBattleEventSystemsTable) {
  env.source.Set(kEventLineFileId, ::test::BuildLineFile({}));
  ASSERT_TRUE(CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {16, 10, 8}));
  const std::vector<u8> file = ::test::BuildEventFixture({});
  const std::span<const u8> files[] = {file};
  ASSERT_TRUE(GetBattleEventSystem()->SetUp(files));
  CObjectiveTable* table = GetBattleEventSystem()->GetObjectiveTable();
  SObjective& o = *table->Get(4);
  o.state = eOBS_SUCCEEDED;
  // The progress is not stored in the objective. Kind 7 with index 2 makes it read the HUD state's
  // `counters[2]`, which is why 11 is expected below.
  o.counter.kind = 7;  // event counter 2
  o.counter.counterIndex = 2;
  g_pBattleEventHudState->Data().counters[2] = 11;
  u32 state = 0, kind = 0, progress = 0;
  // The count is the table's size, not the number of objectives in use: the event file built here
  // has no events.
  EXPECT_EQ(world->GetObjectiveCount(), kObjectiveCount);
  ASSERT_TRUE(world->GetObjectiveState(4, &state));
  EXPECT_EQ(state, 3u);
  ASSERT_TRUE(world->GetObjectiveProgress(4, &kind, &progress));
  EXPECT_EQ(kind, 7u);
  EXPECT_EQ(progress, 11u);
  EXPECT_FALSE(world->GetObjectiveState(kObjectiveCount, &state)) << "past the table";
  // The test made this system itself and removes it, as the next test expects objectives to go
  // unanswered without one.
  CBattleEventSystem::Destroy();
}

// The providers not built yet keep every such condition false (objectives
// without a battle event system).
TEST_F(EventWorldAdapter, OperationsWithoutAProviderAnswerNothing) {
  bool flag = false;
  u32 a = 0, b = 0;
  EXPECT_FALSE(world->IsPointCellBlocked(0, &flag)) << "no stage map";
  EXPECT_FALSE(world->IsStageObjectGroupDown(0, &flag));
  EXPECT_FALSE(world->GetObjectiveState(0, &a));
  EXPECT_FALSE(world->GetObjectiveProgress(0, &a, &b));
  // The count has no separate "not there" answer, so a missing table reads as 0.
  EXPECT_EQ(world->GetObjectiveCount(), 0u);
}

// The conditions see the adapter: a scenario event's state (class 69) and a
// spawned leader's life (class 8), evaluated from an event file.
TEST_F(EventWorldAdapter, ConditionsReadTheBattleThroughTheAdapter) {
  CScenarioEventSystem* system = Make({{{}, {}}});
  ASSERT_NE(system, nullptr);
  // Only event 1 is started. Event 0 stays untouched and serves as the case that must not hold.
  system->GetEventSet(0)->states[1] = eES_STARTED;
  CCharacter* chara = Character();
  chara->m_stats.maxLife = 1000;
  chara->m_stats.life = 600;
  COfficer* officer = Officer(3);
  CTroop* troop = SpawnedTroop(3, chara);
  troop->officer = officer;
  // The life condition names officer 3, while the adapter is asked about a troop, so officer and
  // troop are linked both ways.
  officer->firstTroop = troop;

  struct Case {
    const char* what;
    std::vector<u16> condition;
    u32 expected;
  };
  // The two life cases differ only in their last word, the comparison. 600 of 1000 is exactly 60
  // percent, so the first holds and "above 60" does not.
  const std::vector<Case> cases = {
      {"scenario event 1 started", {69, 1, 1}, 15},
      {"scenario event 1 not finished", {70, 1, 0}, 15},
      {"scenario event 0 not started", {69, 0, 1}, 0},
      {"officer 3's character at 60 percent", {8, 3, 60, 2}, 15},
      {"not above 60 percent", {8, 3, 60, 4}, 0},
  };
  std::vector<::test::EventSpec> specs;
  // One event per case, in the same order, so event `i` in the loop below belongs to `cases[i]`.
  for (const Case& c : cases) specs.push_back({.conditions = {c.condition}});
  const std::vector<u8> file = ::test::BuildEventFixture(specs);
  std::unique_ptr<CBattleEventSet> set = CBattleEventSet::Build(file, 1);
  ASSERT_TRUE(set);
  g_BattleGlobals.gameMode = 1;
  CEventActionRunner runner;
  auto cache = std::make_unique<CEventConditionCache>();
  for (u32 i = 0; i < cases.size(); ++i) {
    CBattleEvent& event = *set->GetEvent(i);
    event.context = {set.get(), &runner, cache.get()};
    EXPECT_EQ(EvaluateEventConditions(event, *cache, false), cases[i].expected) << cases[i].what;
  }
}

}  // namespace
}  // namespace event_world_adapter_test
