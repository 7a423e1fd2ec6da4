/*
 * Exercises the AI command table and the functions that work on a command, from taking a slot to
 * releasing it. Most tests build officers, troops and commands through the shared fixture and then
 * call one function. The set-up tests go the longer way: TakeAiCommand finds a free slot, then
 * SetupAiCommand fills it, links it and gives it a character. Spawning, stage props and progress
 * bits come from replaceable hooks, and the battle globals and the table are shared state, so a
 * test sets what it depends on before the call.
 */
#include "game/battle/battle_services_test_support.h"
#include "game/ai/ai_command.h"

#include "game/ai/ai_test_support.h"
#include "game/ai/ai_troop_spawn.h"
#include "engine/effect/effect_test_support.h"
#include "game/battle/battle_services.h"
#include "game/battle/battle_world.h"
#include "game/battle/battle_world_slots_test_support.h"
#include "game/battle/unit_manager.h"

namespace {

class AiCommandTable : public ::test::AiTest {};

// Which slots each kind of troop takes, with and without the extra slots.
TEST_F(AiCommandTable, SlotsArePartitionedByKindAndBudget) {
  // Each case fills its range slot by slot and then expects a refusal, so both ends of the range
  // are checked. The extra flag widens the ordinary range: in split view 110 slots grow to 120,
  // and kind A starts right behind them at 120.
  struct Case {
    const char* name;
    bool splitView;
    u64 troopFlags;
    bool extra;
    u32 first, last;  // the range of slots handed out, in order
  };
  const Case cases[] = {
      {"ordinary, split view", true, 0, false, 0, 109},
      {"ordinary, split view, extra", true, 0, true, 0, 119},
      {"kind A, split view", true, 0x20000, false, 120, 134},
      {"kind B, split view", true, 0x10000, false, 135, 135},
      {"ordinary", false, 0, false, 0, 189},
      {"kind A", false, 0x40000, false, 200, 214},
      {"kind B", false, 0x10000, false, 215, 215},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_BattleGlobals.flags = c.splitView ? u64{eBF_SPLIT_VIEW} : u64{0};
    ResetAiCommandTable(g_pAiCommandTable);
    for (u32 slot = c.first; slot <= c.last; ++slot) {
      CAiCommand* taken = TakeAiCommand(g_pAiCommandTable, c.troopFlags, c.extra);
      ASSERT_NE(taken, nullptr);
      EXPECT_EQ(g_pAiCommandTable->IndexOf(taken), slot);
      // TakeAiCommand only picks a slot. Until inUse is set the slot still counts as free, so
      // without this line the next call would hand out the same one again.
      taken->inUse = 1;
    }
    EXPECT_EQ(TakeAiCommand(g_pAiCommandTable, c.troopFlags, c.extra), nullptr) << "the kind's slots are full";
  }
}

TEST_F(AiCommandTable, CanTakeCommandsByKind) {
  CTroop ordinary, kindA, kindB;
  kindA.flags = 0x20000;
  kindB.flags = 0x10000;
  // Without the extra slots the ordinary limit is 190: 185 + 5 just fits and 185 + 6 doesn't. With
  // them it is 200, which 185 + 15 reaches exactly.
  g_pAiCommandTable->ordinaryCount = 185;
  EXPECT_TRUE(CanTakeCommands(g_pAiCommandTable, &ordinary, 5, false));
  EXPECT_FALSE(CanTakeCommands(g_pAiCommandTable, &ordinary, 6, false));
  EXPECT_TRUE(CanTakeCommands(g_pAiCommandTable, &ordinary, 15, true));
  // Kind A has 15 slots, so with 14 taken one more fits and two don't. The refusal is asked for
  // with the extra slots allowed, which shows that they don't help kind A.
  g_pAiCommandTable->kindACount = 14;
  EXPECT_TRUE(CanTakeCommands(g_pAiCommandTable, &kindA, 1, false));
  EXPECT_FALSE(CanTakeCommands(g_pAiCommandTable, &kindA, 2, true));
  EXPECT_FALSE(CanTakeCommands(g_pAiCommandTable, &kindB, 0, true)) << "a kind-B troop is never admitted whole";
}

TEST_F(AiCommandTable, ReleaseUnlinksCountsDownAndFreesTheSlot) {
  COfficer* o = Officer(0, 1);
  CTroop* t = Troop(0, o);
  CAiCommand* leader = Spawn(t, 0);
  CAiCommand* member = Spawn(t, 1, leader);
  CAiCommand* last = Spawn(t, 2, member);
  ASSERT_EQ(g_pAiCommandTable->ordinaryCount, 3u);
  CCharacter* character = member->character;
  member->flags |= eACF_UNKNOWN_BIT34 | 0x1000000;

  ReleaseAiCommand(g_pAiCommandTable, member, 0, 1);
  EXPECT_EQ(leader->next, last);
  EXPECT_EQ(last->previous, leader);
  EXPECT_EQ(member->inUse, 0u);
  EXPECT_EQ(member->flags, 0u);
  EXPECT_EQ(member->character, nullptr);
  EXPECT_EQ(ai.removed, std::vector<CCharacter*>{character});
  EXPECT_EQ(g_pAiCommandTable->ordinaryCount, 2u);

  // The leader is the head of the list, so its release has to move the troop's firstCommand on.
  // The member released before is gone already, which leaves the last command as the new head.
  ReleaseAiCommand(g_pAiCommandTable, leader, 0, 1);
  EXPECT_EQ(t->firstCommand, last) << "the troop's list starts at the next command";
  // The count is forced to 0 while one command is still linked. An unsigned count that was simply
  // decremented here would wrap to a huge value, and the table would look full from then on.
  g_pAiCommandTable->ordinaryCount = 0;
  ReleaseAiCommand(g_pAiCommandTable, last, 0, 1);
  EXPECT_EQ(g_pAiCommandTable->ordinaryCount, 0u) << "counts never go below 0";
  EXPECT_EQ(t->firstCommand, nullptr);
}

TEST_F(AiCommandTable, LeaderFlagsFollowTheTroop) {
  struct Case {
    const char* name;
    u64 troopFlags;
    u32 person;
    u32 member;
    u64 expected;
  };
  // The player bits go to the leader: member 1 of a player troop with person 600 gets no flag at
  // all. The unit type bit needs the troop's 0x1000: the same person 1382 gives 0x200 with it and
  // nothing without.
  const Case cases[] = {
      {"player 1 leader", eTF_PLAYER1, 600, 0, eACF_LEADER | eACF_PLAYER1 | eACF_NAMED},
      {"player 2 leader", eTF_PLAYER2, 600, 0, eACF_LEADER | eACF_PLAYER2 | eACF_NAMED},
      {"third player kind", eTF_PLAYABLE, 600, 0, eACF_LEADER | eACF_PLAYER3 | eACF_NAMED},
      {"player troop member", eTF_PLAYER1, 600, 1, 0},
      {"priority and kind A", eTF_PRIORITY | 0x40000, 600, 0, eACF_LEADER | eACF_PRIORITY | eACF_KIND_A},
      {"kind B", 0x10000, 600, 0, eACF_LEADER | eACF_KIND_B},
      {"named member", 0, 42, 3, eACF_NAMED},
      {"unit type 1382", 0x1000, 1382, 2, 0x200},
      {"unit type 1738", 0x1000, 1738, 0, eACF_LEADER | 0x800},
      {"unit type without troop flag", 0, 1382, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COfficer officer;
    CTroop troop;
    troop.flags = eTF_IN_USE | c.troopFlags;
    troop.officer = &officer;
    troop.person = c.person;
    CAiCommand command;
    SetupCommandFlags(&command, &troop, c.member);
    EXPECT_EQ(command.flags, c.expected);
    EXPECT_EQ(troop.firstCommand, c.member == 0 ? &command : nullptr);
  }
}

TEST_F(AiCommandTable, CommandCodeKeepsActionBitsOnlyWhenUnchanged) {
  CAiCommand c;
  c.SetCommand(2);
  c.flags = kAiActionBitsMask | eACF_LEADER;
  c.SetCommand(2);
  EXPECT_EQ(c.flags, kAiActionBitsMask | eACF_LEADER);
  c.SetCommand(3);
  EXPECT_EQ(c.flags, u64{eACF_LEADER});
  EXPECT_EQ(c.work.code, 3u);
}

TEST_F(AiCommandTable, StateCodeByOrderModeAndCode) {
  CTroop troop;
  CAiCommand c;
  c.troop = &troop;
  // Order mode 3 decides by itself: 2, or 1 with the retreat flag. In order mode 1 the work code
  // decides, 6 giving 1 and 2 giving 0; the retreat flag is still set there and no longer matters.
  troop.orderMode = 3;
  EXPECT_EQ(c.GetStateCode(), 2u);
  troop.flags |= eTF_RETREAT;
  EXPECT_EQ(c.GetStateCode(), 1u);
  troop.orderMode = 1;
  c.work.code = 6;
  EXPECT_EQ(c.GetStateCode(), 1u);
  c.work.code = 2;
  EXPECT_EQ(c.GetStateCode(), 0u);
}

TEST_F(AiCommandTable, InputRecordOperations) {
  SAiInputRecord in;
  SetInputBits(&in, 0x5, false);
  SetInputBits(&in, 0x2, true);
  EXPECT_EQ(in.held, 0x7u);
  EXPECT_EQ(in.latched, 0x2u);
  SetInputDirection(&in, {0.5f, 0.0f, -1.0f, 0.0f}, true, 2);
  EXPECT_EQ(in.flags, SAiInputRecord::kDirectionValid | SAiInputRecord::kRun);
  EXPECT_EQ(in.speedMode, 2u);
  // Clearing one bit empties the whole held word: 0x7 goes to 0, not to 0x5. The latched word
  // loses its 0x2 here.
  ClearInputBits(&in, 0x2);
  EXPECT_EQ(in.held, 0u);
  EXPECT_EQ(in.latched, 0u);
  ClearInputDirection(&in);
  EXPECT_EQ(in.flags, 0u);
  EXPECT_EQ(in.direction.x, 0.0f);
  EXPECT_EQ(in.speedMode, 2u) << "only ClearInput resets the speed mode";
  ClearInput(&in);
  EXPECT_EQ(in.speedMode, 0u);
}

TEST_F(AiCommandTable, LevelsTakeTheGradeBonusWithinRange) {
  CAiCommand c;
  c.levelA = 27;
  c.levelB = 3;
  c.grade.wordB = 4;
  EXPECT_EQ(c.GetLevelA(), 29u);
  EXPECT_EQ(c.GetLevelB(), 7u);
}

TEST_F(AiCommandTable, ParamRecordsByStateKindAndLevel) {
  // The table is 13 kinds of 30 levels with 20 bytes each, so kind 12, level 5, byte 9 lies at (12
  // * 30 + 5) * 20 + 9 = 7309, and the same byte of kind 0 at 109.
  std::vector<u8> params(20 * 30 * 13);
  params[(12 * 30 + 5) * 20 + 9] = 77;  // kind 12, level 5, byte 9
  params[(0 * 30 + 5) * 20 + 9] = 11;   // kind 0
  env.source.Set(7501, params);
  env.source.Set(7502, std::vector<u8>(22 * 12));
  LoadData();
  const u8* r = GetAiParamRecord(12, 5);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[9], 77);
  // A state past the last kind, 12, falls back to the records of kind 0. Without the fallback
  // state 13 would read past the end of the table.
  for (u32 state : {0u, 13u, 39u, 40u, 200u}) EXPECT_EQ(GetAiParamRecord(state, 5)[9], 11) << state;
  // Level 30 has to be refused by a check: taken as an index it would land on level 0 of the next
  // kind.
  EXPECT_EQ(GetAiParamRecord(0, 30), nullptr) << "levels stop at 29";
}

// A failed creation leaves a null table, and destroying that null must do no harm, so a caller can
// tear down without asking whether creation worked.
TEST(AiCommandTableAlloc, RefusedAllocationGivesNull) {
  CTestHeap heap;
  heap.SetFailAllocations(true);
  EXPECT_EQ(CreateAiCommandTable(&heap), nullptr);
  DestroyAiCommandTable(&heap, nullptr);
}

}  // namespace

namespace {

// Gives each test one officer with one troop and a person record that SetupAiCommand can read. The
// spawn hook hands out spawnedCharacter; a test sets g_spawned to null to have the spawn refused.
class AiCommandSetup : public ::test::AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    g_spawned = &spawnedCharacter;
    ::test::FakeAiTroops().spawnCharacter = [](CAiCommand*, u32, u32) { return g_spawned; };
    officer = Officer(0, 1);
    troop = Troop(0, officer, 2);
    troop->leaderMaxLife = troop->leaderLife = 50;
    PersonByte(&persons.front(), 28, 7);   // state id, game modes 1-3
    PersonByte(&persons.front(), 40, 12);  // state id, game mode 0
    PersonByte(&persons.front(), 29, 3);
    PersonByte(&persons.front(), 30, 28);
  }
  void TearDown() override {
    g_spawned = nullptr;
    AiTest::TearDown();
  }
  static inline CCharacter* g_spawned = nullptr;
  CCharacter spawnedCharacter;
  COfficer* officer = nullptr;
  CTroop* troop = nullptr;
};

TEST_F(AiCommandSetup, LevelsStateIdsAndCharacterFromThePerson) {
  g_BattleGlobals.enemyLevel = 42;  // bias 42 / 5 - 5 = 3
  CAiCommand* c = TakeAiCommand(g_pAiCommandTable, troop->flags, false);
  ASSERT_TRUE(SetupAiCommand(g_pAiCommandTable, c, 0, troop, nullptr, 0, 0));
  EXPECT_EQ(c->inUse, 1u);
  EXPECT_EQ(g_pAiCommandTable->ordinaryCount, 1u);
  EXPECT_EQ(c->stateId, 7u);
  EXPECT_EQ(c->stateIdStory, 12u);
  // Person bytes 29 and 30 hold the base levels 3 and 28. The bias of 3 makes them 6 and 31, and
  // the second is held at 29.
  EXPECT_EQ(c->levelA, 6u);
  EXPECT_EQ(c->levelB, 29u) << "clamped";
  EXPECT_EQ(c->character, &spawnedCharacter);
  EXPECT_EQ(spawnedCharacter.m_stats.aiCommand, c);
  EXPECT_EQ(c->lastLife, 500u);
  EXPECT_EQ(troop->firstCommand, c);
}

TEST_F(AiCommandSetup, AComputerCommandTakesItsTroopsStance) {
  troop->behaviour = 2;
  troop->strengthClass = 1;
  CAiCommand* c = TakeAiCommand(g_pAiCommandTable, troop->flags, false);
  ASSERT_TRUE(SetupAiCommand(g_pAiCommandTable, c, 0, troop, nullptr, 0, 0));
  EXPECT_EQ(c->grade.wordA, 3u) << "class 1 + the leader's behaviour 2";
  EXPECT_TRUE(c->Has(u64{1} << 57));
  EXPECT_EQ(spawnedCharacter.m_stats.flags & 0x30000, 0x10000u);
  // A set rebind would make the next UpdateAiCommand bind the parameters a second time.
  EXPECT_EQ(c->rebind, 0u) << "the set-up binds its parameters itself";
}

TEST_F(AiCommandSetup, StateIdOfFortyOrMoreMeansNone) {
  PersonByte(&persons.front(), 28, 40);
  CAiCommand* c = TakeAiCommand(g_pAiCommandTable, troop->flags, false);
  ASSERT_TRUE(SetupAiCommand(g_pAiCommandTable, c, 0, troop, nullptr, 0, 0));
  EXPECT_EQ(c->stateId, kAiStateNone);
}

TEST_F(AiCommandSetup, PlayerCommandsTakeLevel19) {
  troop->flags |= eTF_PLAYER2;
  CAiCommand* c = TakeAiCommand(g_pAiCommandTable, troop->flags, false);
  // A leftover bonus: were it not reset, GetLevelB would add 5 and return 24. The person's levels
  // 3 and 28 don't count for a player either.
  c->grade.wordB = 5;
  ASSERT_TRUE(SetupAiCommand(g_pAiCommandTable, c, 0, troop, nullptr, 0, 0));
  EXPECT_EQ(c->levelA, 19u);
  EXPECT_EQ(c->GetLevelB(), 19u) << "the grade set is reset";
}

// A command set up for a troop carries on the effects the troop kept.
TEST_F(AiCommandSetup, ACommandTakesACopyOfItsTroopsEffectSet) {
  CUnitEffectSet kept;
  kept.ids[2] = 7;
  kept.timers[2] = 12.0f;
  kept.rateB = 1.5f;
  // The troop keeps the set as raw bytes, so it goes in through StoreUnitEffectSet. The effect ids
  // start at byte 80, which is why slot 2 is looked up at 80 + 2 at the end.
  StoreUnitEffectSet(&kept, troop->effectSet);
  CAiCommand* c = TakeAiCommand(g_pAiCommandTable, troop->flags, false);
  ASSERT_TRUE(SetupAiCommand(g_pAiCommandTable, c, 0, troop, nullptr, 0, 0));
  EXPECT_EQ(c->effects.ids[2], 7);
  EXPECT_EQ(c->effects.timers[2], 12.0f);
  EXPECT_EQ(c->effects.rateB, 1.5f);
  EXPECT_EQ(troop->effectSet[80 + 2], 7) << "the troop keeps its own";
}

// A marked officer's changes reach its spawned characters' rank flags.
TEST_F(AiCommandSetup, FlushingAnOfficerRefreshesItsCharactersRankFlags) {
  CAiCommand* c = TakeAiCommand(g_pAiCommandTable, troop->flags, false);
  ASSERT_TRUE(SetupAiCommand(g_pAiCommandTable, c, 0, troop, nullptr, 0, 0));
  officer->SetState(eOS_EVENT_25);
  EXPECT_FALSE(spawnedCharacter.m_stats.flags & 0x4000);
  FlushOfficerDirty(officer);
  EXPECT_TRUE(spawnedCharacter.m_stats.flags & 0x4000);
  EXPECT_EQ(officer->dirty, 0);
  // The bit is taken out of state directly, without SetState, so dirty stays 0. The flush skips
  // the officer and the character keeps its old flag: whoever writes state by hand must set dirty
  // too.
  officer->state &= ~eOS_EVENT_25;  // unmarked: nothing changes
  FlushOfficerDirty(officer);
  EXPECT_TRUE(spawnedCharacter.m_stats.flags & 0x4000);
}

// The officer standing in for the player's character goes to the stage prop
// nearest the first created character, and holds its pose there.
TEST_F(AiCommandSetup, TheSubstituteStandsAtThePropNearestTheFirstCharacter) {
  orgl::test::CTestHeap heap{u64{32} << 20};
  ASSERT_TRUE(CreateBattleWorld({heap.Get(), nullptr, 0, 0, 0}));
  officer->extraBits |= kOfficerExtraProxy;
  static orgl::S_FLOAT_VECTOR4 s_from;
  ::test::FakeAiStage().propStandPoint = [](const orgl::S_FLOAT_VECTOR4& from, u32 category, f32 radius, u32 pose,
                                   orgl::S_FLOAT_VECTOR4* point, orgl::S_FLOAT_VECTOR4* facing) {
    s_from = from;
    if (category != 14 || radius != 10000.0f || pose != 1) return false;
    *point = {from.x + 10.0f, 5.0f, from.z + 20.0f, 1.0f};
    *facing = {0.0f, 0.0f, -1.0f, 0.0f};
    return true;
  };
  auto setUp = [&] {
    // 65535 stands for no requested action. Action and position are put back each time, so that no
    // run passes on what the last one left in the shared character.
    spawnedCharacter.m_requestedActionId = 65535;
    spawnedCharacter.m_groundPosition = {1.0f, 0.0f, 2.0f, 1.0f};
    CAiCommand* c = TakeAiCommand(g_pAiCommandTable, troop->flags, false);
    EXPECT_TRUE(SetupAiCommand(g_pAiCommandTable, c, 0, troop, nullptr, 0, 0));
    return c;
  };

  // No character created first: the substitute is left as it spawned.
  CAiCommand* c = setUp();
  EXPECT_EQ(spawnedCharacter.m_requestedActionId, 65535);
  EXPECT_FLOAT_EQ(spawnedCharacter.m_groundPosition.x, 1.0f);
  ReleaseAiCommand(g_pAiCommandTable, c, 0, 0);

  SCharacterSpawnParams params;
  CCharacter* first = g_pUnitManager->SpawnCharacter(0, &params);
  ASSERT_NE(first, nullptr);
  first->m_groundPosition = {3000.0f, 0.0f, 4000.0f, 1.0f};
  // The search starts at the first character, (3000, 4000), not at the spawned one at (1, 2). The
  // hook adds 10 and 20, so the character and the troop's stored point must both end at (3010,
  // 4020).
  c = setUp();
  EXPECT_FLOAT_EQ(s_from.x, 3000.0f);
  EXPECT_FLOAT_EQ(s_from.z, 4000.0f);
  EXPECT_FLOAT_EQ(spawnedCharacter.m_groundPosition.x, 3010.0f);
  EXPECT_FLOAT_EQ(spawnedCharacter.m_position.z, 4020.0f);
  EXPECT_FLOAT_EQ(spawnedCharacter.m_facing.z, -1.0f);
  EXPECT_FLOAT_EQ(troop->storedX, 3010.0f);
  EXPECT_FLOAT_EQ(troop->storedZ, 4020.0f);
  EXPECT_EQ(spawnedCharacter.m_requestedActionId, 1601);
  ReleaseAiCommand(g_pAiCommandTable, c, 0, 0);

  // No prop near: it stays where it spawned but still holds its pose.
  ::test::FakeAiStage().propStandPoint = [](const orgl::S_FLOAT_VECTOR4&, u32, f32, u32, orgl::S_FLOAT_VECTOR4*,
                                   orgl::S_FLOAT_VECTOR4*) { return false; };
  c = setUp();
  EXPECT_FLOAT_EQ(spawnedCharacter.m_groundPosition.x, 1.0f);
  EXPECT_EQ(spawnedCharacter.m_requestedActionId, 1601);
  ReleaseAiCommand(g_pAiCommandTable, c, 0, 0);
  ::test::FakeAiStage().propStandPoint = nullptr;
  DestroyBattleWorld();
}

TEST_F(AiCommandSetup, RefusedSpawnLeavesTheSlotFree) {
  CAiCommand* leader = TakeAiCommand(g_pAiCommandTable, troop->flags, false);
  ASSERT_TRUE(SetupAiCommand(g_pAiCommandTable, leader, 0, troop, nullptr, 0, 0));
  // Only the member's spawn is refused. Set-up must then leave no trace: no slot in use, no link
  // from the leader, and a count that still stands at the leader's 1.
  g_spawned = nullptr;
  CAiCommand* member = TakeAiCommand(g_pAiCommandTable, troop->flags, false);
  EXPECT_FALSE(SetupAiCommand(g_pAiCommandTable, member, 1, troop, leader, 0, 0));
  EXPECT_EQ(member->inUse, 0u);
  EXPECT_EQ(leader->next, nullptr);
  EXPECT_EQ(g_pAiCommandTable->ordinaryCount, 1u);
}

}  // namespace

namespace {

class AiCommandQueries : public ::test::AiTest {};

TEST_F(AiCommandQueries, AttackersAreEngagedCommandsOfOtherSides) {
  COfficer* a = Officer(0, 0);
  COfficer* b = Officer(1, 1);
  CTroop* own = Troop(0, a);
  CTroop* sub = Troop(1, a);
  CTroop* enemy = Troop(2, b);
  CAiCommand* target = Spawn(enemy, 0);
  CAiCommand* ownLeader = Spawn(own, 0);
  CAiCommand* subLeader = Spawn(sub, 0);
  CAiCommand* subMember = Spawn(sub, 1, subLeader);
  CAiCommand* sameSide = Spawn(enemy, 1, target);
  // All four aim at the target with code 2. sameSide shares the target's side and drops out, which
  // leaves 3. The narrower count also drops ownLeader, whose troop is the officer's own, and
  // subMember, who leads nothing, which leaves subLeader.
  for (CAiCommand* c : {ownLeader, subLeader, subMember, sameSide}) {
    c->work.target = target;
    c->SetCommand(2);
  }
  EXPECT_EQ(CountAttackers(g_pAiCommandTable, target, false), 3u);
  EXPECT_EQ(CountAttackers(g_pAiCommandTable, target, true), 1u) << "leaders of troops other than the officer's own";
  subMember->SetCommand(1);
  EXPECT_EQ(CountAttackers(g_pAiCommandTable, target, false), 2u);
}

TEST_F(AiCommandQueries, CommandMovesToTheEndOfAnotherTroop) {
  COfficer* a = Officer(0, 1);
  CTroop* from = Troop(0, a);
  CTroop* to = Troop(1, a);
  // With two members and a capacity of 2, the newcomer raises the count to 3 but gets number 2,
  // the highest the limit allows.
  to->memberCapacity = 2;
  CAiCommand* fromLeader = Spawn(from, 0);
  CAiCommand* moving = Spawn(from, 1, fromLeader);
  CAiCommand* after = Spawn(from, 2, moving);
  from->memberCount = 2;
  CAiCommand* toLeader = Spawn(to, 0);
  CAiCommand* toMember = Spawn(to, 1, toLeader);
  to->memberCount = 2;
  // The return value is the command that followed the moved one in the old troop. A loop over that
  // troop needs it, because the moved command's next no longer leads there.
  EXPECT_EQ(MoveCommandToTroop(moving, to, from), after);
  EXPECT_EQ(fromLeader->next, after);
  EXPECT_EQ(toMember->next, moving);
  EXPECT_EQ(moving->troop, to);
  EXPECT_EQ(from->memberCount, 1u);
  EXPECT_EQ(to->memberCount, 3u);
  EXPECT_EQ(moving->memberNumber, 2u) << "within the troop's member limit";
  EXPECT_EQ(GetCommandStagePoint(toLeader), u32{kOfficerStagePointNone}) << "not the officer's own troop";
  a->stagePoint = 7;
  EXPECT_EQ(GetCommandStagePoint(fromLeader), 7u);
}

}  // namespace

namespace {

class AiCommandJoin : public ::test::AiTest {};

TEST_F(AiCommandJoin, AJoinableCommandIsAnEngagedEnemyInTheSameCellWithRoom) {
  COfficer* a = Officer(0, 0);
  COfficer* b = Officer(1, 1);
  COfficer* c = Officer(2, 0);
  CTroop* mine = Troop(0, a);
  CTroop* enemy = Troop(1, b);
  CTroop* friends = Troop(2, c);
  CAiCommand* me = Spawn(mine, 0);
  CAiCommand* foe = Spawn(enemy, 0);
  foe->SetCommand(2);
  EXPECT_EQ(FindJoinableCommand(g_pAiCommandTable, me), foe);

  // Another cell, or an idle command, is not joined.
  enemy->routeCell[0] = 3;
  EXPECT_EQ(FindJoinableCommand(g_pAiCommandTable, me), nullptr);
  enemy->routeCell[0] = mine->routeCell[0];
  foe->SetCommand(1);
  EXPECT_EQ(FindJoinableCommand(g_pAiCommandTable, me), nullptr);
  foe->SetCommand(2);

  // Three attackers of its opposite side fill the cell's fight.
  CAiCommand* lead = Spawn(friends, 0);
  CAiCommand* second = Spawn(friends, 1, lead);
  CAiCommand* third = Spawn(friends, 2, second);
  // The three belong to another officer, but they stand on the same side as me, so they use up the
  // places: with 3 attackers the foe is no longer offered.
  for (CAiCommand* attacker : {lead, second, third}) {
    attacker->work.target = foe;
    attacker->SetCommand(2);
  }
  EXPECT_EQ(CountAttackers(g_pAiCommandTable, foe, false), 3u);
  EXPECT_EQ(FindJoinableCommand(g_pAiCommandTable, me), nullptr);
}

TEST_F(AiCommandJoin, RemovingTheCharacterKeepsTheCommand) {
  COfficer* a = Officer(0, 1);
  CTroop* t = Troop(0, a);
  CAiCommand* command = Spawn(t, 0);
  command->SetCommand(2);
  command->stateId = 4;
  CCharacter* character = command->character;
  // Flags, state, work code and the place in the troop must survive, unlike with ReleaseAiCommand,
  // which clears the flags and frees the slot. CheckCommandCharacter releases a command it finds
  // without a character.
  const u64 flags = command->flags;
  RemoveCommandCharacter(command, 1, 0);
  EXPECT_EQ(command->character, nullptr);
  ASSERT_EQ(ai.removed.size(), 1u);
  EXPECT_EQ(ai.removed[0], character);
  EXPECT_EQ(command->flags, flags);
  EXPECT_EQ(command->stateId, 4u);
  EXPECT_EQ(command->work.code, 2u);
  EXPECT_EQ(command->inUse, 1u);
  EXPECT_EQ(t->firstCommand, command);
}

TEST_F(AiCommandJoin, ACharacterTargetReachesTheCharacter) {
  CTroop* mine = Troop(0, Officer(0, 0));
  CTroop* enemy = Troop(1, Officer(1, 1));
  CAiCommand* me = Spawn(mine, 0);
  CAiCommand* foe = Spawn(enemy, 0);
  // The character reaches a command's character through the world's access.
  ::test::AiCommandFake access;
  access.character = [](const CAiCommand* c) { return c->character; };
  access.InstallTargets();
  // Both ends are set together: the command's target and the character's m_engagedTarget. Finding
  // the target's character goes through the fake access, so it has to be installed for this call;
  // the clearing below runs after its removal.
  SetCharacterTarget(me, foe);
  ::test::AiCommandFake::Remove();
  EXPECT_EQ(me->work.target, foe);
  EXPECT_EQ(me->character->m_engagedTarget, foe->character);
  ClearCharacterTarget(me);
  EXPECT_EQ(me->work.target, nullptr);
  EXPECT_EQ(me->character->m_engagedTarget, nullptr);

  mine->officer->stagePoint = 4;
  EXPECT_TRUE(IsCommandLeaderTroopOnField(me));
  EXPECT_FALSE(IsCommandLeaderTroopOnField(foe)) << "its officer stands at no stage point";
}

}  // namespace

namespace {

// Closes x below 1000 to side 1, the side of the officer in the test.
bool RestrictedBelow1000(f32 x, f32, u32 side) { return side == 1 && x < 1000.0f; }

TEST_F(AiCommandTable, MembersInRestrictedCellsFallAndTheLeaderTakesTheRest) {
  COfficer* o = Officer(0, 1);
  CTroop* t = Troop(0, o);
  CAiCommand* leader = Spawn(t, 0);
  CAiCommand* member = Spawn(t, 1, leader);
  CAiCommand* last = Spawn(t, 2, member);
  for (CAiCommand* c : {leader, member, last}) c->character->m_position.x = c->character->m_groundPosition.x = 5000.0f;
  member->character->m_groundPosition.x = 500.0f;  // the second position counts too
  EXPECT_FALSE(KillTroopMembersIn(t, false, &RestrictedBelow1000));
  EXPECT_TRUE(member->character->m_stateA & kCharaStateADefeated);
  EXPECT_FALSE(last->character->m_stateA & kCharaStateADefeated);

  leader->character->m_position.x = 10.0f;
  // The sweep of the whole troop depends on this. The return value tells that the leader fell;
  // last still stands at 5000, outside the area, and falls with it.
  ASSERT_TRUE(leader->IsGroupLeader());
  EXPECT_TRUE(KillTroopMembersIn(t, false, &RestrictedBelow1000));
  EXPECT_TRUE(leader->character->m_stateA & kCharaStateADefeated);
  EXPECT_TRUE(last->character->m_stateA & kCharaStateADefeated) << "after the group leader every member";
}

TEST_F(AiCommandTable, RiderTestNeedsTheBitAndTheLink) {
  COfficer* o = Officer(0, 1);
  CAiCommand* mount = Spawn(Troop(0, o), 0);
  CCharacter rider;
  EXPECT_FALSE(IsCommandCarryingRider(nullptr));
  mount->character->m_stateA |= kCharaStateATakesMountHits;
  EXPECT_FALSE(IsCommandCarryingRider(mount));
  mount->character->m_shot.rider = &rider;
  EXPECT_TRUE(IsCommandCarryingRider(mount));
  mount->character->m_stateA &= ~kCharaStateATakesMountHits;
  EXPECT_FALSE(IsCommandCarryingRider(mount));
}

}  // namespace

TEST(AiCommandSeparation, ThePriorityIsTheNearerPlayersSquaredDistance) {
  CAiCommand command;
  EXPECT_EQ(GetSeparationPriority(&command), kAiDistanceUnmeasured);
  command.work.playerDistanceSq[0] = 900.0f;
  command.work.playerDistanceSq[1] = 400.0f;
  EXPECT_EQ(GetSeparationPriority(&command), 400.0f);
  EXPECT_EQ(GetLinkedCharacter(&command), nullptr);
  EXPECT_EQ(GetLinkedCharacter(nullptr), nullptr);
}

namespace {

// The set-up copies the troop's effect set while it holds fewer than 4
// effects (and says so), else starts from an empty set.
TEST_F(AiCommandSetup, TheTroopsEffectSetIsCopiedBelowFourEffects) {
  // 3 and 4 sit on both sides of the limit. Slot 0 holds effect id 0 and still has to be counted,
  // so a count of 3 means the ids 0, 1 and 2.
  for (u32 count : {0u, 3u, 4u, 13u}) {
    CUnitEffectSet kept;
    for (u32 i = 0; i < count; ++i) {
      kept.ids[i] = static_cast<u8>(i);
      kept.timers[i] = 10.0f + static_cast<f32>(i);
    }
    kept.rateA = 2.0f;
    StoreUnitEffectSet(&kept, troop->effectSet);
    CAiCommand* c = TakeAiCommand(g_pAiCommandTable, troop->flags, false);
    ASSERT_TRUE(SetupAiCommand(g_pAiCommandTable, c, 0, troop, nullptr, 0, 0));
    const bool copied = count < 4;
    EXPECT_EQ(c->effectsFromTroop, copied ? 1 : 0) << count;
    EXPECT_EQ(CountUnitEffects(&c->effects), copied ? count : 0u) << count;
    // 1.0 is the neutral rate of an empty set, since RefreshCommandRates multiplies by it. The
    // troop's 2.0 must not leak in when its effects aren't taken over.
    EXPECT_EQ(c->effects.rateA, copied ? 2.0f : 1.0f) << count;
    ReleaseAiCommand(g_pAiCommandTable, c, 0, 0);
    EXPECT_EQ(c->effectsFromTroop, 0) << "released";
  }
}

// On the field a spawned mount takes the evader's state 39 unless progress
// bit 0 is set or its model kind is 15; nowhere else does it.
TEST_F(AiCommandSetup, AFieldMountEvadesAsState39) {
  static bool s_bit0;
  ::test::FakeAiGameData().progressBit = [](u32 n) { return n == 0 && s_bit0; };
  ModelSetParams params{};
  spawnedCharacter.m_bodyVisual.modelParams = &params;
  struct Case {
    const char* name;
    u32 gameMode;
    bool mount, bit0;
    u8 modelKind;
    bool evades;
  } cases[] = {
      {"a field mount", 3, true, false, 0, true},
      {"progress bit 0 set", 3, true, true, 0, false},
      {"model kind 15", 3, true, false, 15, false},
      {"no mount", 3, false, false, 0, false},
      {"a chosen battle", 1, true, false, 0, false},
  };
  for (const Case& k : cases) {
    g_BattleGlobals.gameMode = k.gameMode;
    s_bit0 = k.bit0;
    params.category = k.modelKind;
    spawnedCharacter.m_kindFlags = k.mount ? kCharaKindLarge : 0;
    // One troop is spawned five times. The spawned flag and the list head are cleared by hand so
    // that SpawnTroop starts afresh and firstCommand is the command of this case.
    troop->flags &= ~eTF_SPAWNED;
    troop->firstCommand = nullptr;
    ASSERT_TRUE(SpawnTroop(troop, false, false)) << k.name;
    CAiCommand* c = troop->firstCommand;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->stateId, k.evades ? 39u : 7u) << k.name;
    // State 39 replaces the person's 7 after set-up has bound its parameters, so rebind asks the
    // next UpdateAiCommand to bind them again.
    EXPECT_EQ(c->rebind, k.evades ? 1u : 0u) << k.name;
    ReleaseAiCommand(g_pAiCommandTable, c, 0, 0);
  }
  // params lives in this function while the character belongs to the fixture, so the pointer is
  // taken back before it dangles.
  spawnedCharacter.m_bodyVisual.modelParams = nullptr;
}

}  // namespace
