/*
 * Tests the AI states through the fixture's state set, with units placed by hand and fakes for
 * stage, characters and game data. A typical test creates units, binds a state to one of them,
 * calls one step such as Decide, Update or ContinueAction, and checks the command's code, input,
 * countdown and flags. Several tests set a countdown to 0 themselves instead of letting time run.
 * A state works on the command it was bound to last, so a test binds again when it turns to
 * another unit. Random results are checked as ranges or over repeated calls.
 */
#include "game/ai/ai_state.h"

#include "engine/core/maths.h"
#include "engine/core/utility.h"
#include "game/ai/ai_state_field.h"
#include "game/ai/ai_state_set.h"
#include "game/ai/ai_system.h"
#include "game/ai/ai_test_support.h"
#include "game/battle/action_tables.h"

namespace {

using AiStates = ::test::AiStateTest;
constexpr u64 kCharaActive = ::test::kAiCharaActive;

// Compares table pointers: ids that share a state hold the same address, while walkers of one type
// such as 25 and 26 are still separate objects.
TEST_F(AiStates, IdsMapToSharedObjects) {
  struct Case {
    u32 a, b;
    bool same;
  } cases[] = {{3, 7, true}, {10, 11, true}, {25, 26, false}, {30, 32, false}, {0, 1, false}, {23, 24, false}};
  for (const Case& k : cases) EXPECT_EQ(set->table[k.a] == set->table[k.b], k.same) << k.a << " " << k.b;
  EXPECT_NE(dynamic_cast<CAiStateStationaryAttacker*>(set->table[24]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateFieldEvader*>(set->table[39]), nullptr);

  // Unit takes a slot, a side, the x and z position and the state id. The story id is set to a
  // different number, so the result shows which of the two was read.
  CAiCommand* c = Unit(0, 1, 0, 0, 5);
  c->stateIdStory = 9;
  EXPECT_EQ(set->SelectState(c), set->table[5]);
  g_BattleGlobals.gameMode = 0;
  EXPECT_EQ(set->SelectState(c), set->table[9]) << "game mode 0 uses the story id";
  c->flags |= eACF_KIND_A;
  EXPECT_EQ(set->SelectState(c), set->table[23]) << "kind-A commands always take id 23";
  // Game mode 0 is still on, so the story id is the one read. The kind-A flag has to go as well,
  // or id 23 would be chosen before the 77 is looked at.
  c->stateIdStory = 77;
  c->flags &= ~eACF_KIND_A;
  EXPECT_EQ(set->SelectState(c), nullptr) << "an id outside the set";
}

TEST_F(AiStates, MountedCommandsUseTheRidingStates) {
  CAiCommand* c = Unit(0, 1, 0, 0, 5);
  CCharacter mount;
  // Bit 59 is the mounted state bit. It stays set to the end, so the last check shows that losing
  // the mount link alone is enough to stop riding.
  c->character->m_stateA |= u64{1} << 59;
  c->character->m_shot.mount = &mount;
  c->flags |= ai_bits::kUnitType1382;
  EXPECT_EQ(set->StateFor(c), set->table[20]);
  // The unit type flag is still set here, which shows that owning the mount outweighs the type.
  c->flags |= ai_bits::kOwnMount;
  EXPECT_EQ(set->StateFor(c), set->table[12]);
  c->flags &= ~(ai_bits::kOwnMount | ai_bits::kUnitType1382);
  c->flags |= ai_bits::kUnitType1383;
  EXPECT_EQ(set->StateFor(c), set->table[21]);
  c->character->m_shot.mount = nullptr;
  EXPECT_EQ(set->StateFor(c), set->table[5]) << "not riding without the mount link";
}

TEST(AiStateRolls, WeightedChoiceTakesTheRunningSumAndDrawsNothingBelowTwo) {
  // A known value in the shared random state makes a draw visible: if it still reads 99 after the
  // two calls, neither of them drew.
  g_sharedRandomState = 99;
  const u32 zeros[4] = {0, 0, 0, 0};
  EXPECT_EQ(AiWeightedChoice(zeros, 4), 3u) << "all 0: the last choice";
  const u32 one[4] = {1, 0, 0, 0};
  EXPECT_EQ(AiWeightedChoice(one, 4), 0u);
  EXPECT_EQ(g_sharedRandomState.load(), 99u) << "a total below 2 draws nothing";
  // A weight of 0 can never be chosen. Of the ten possible draws 0-4 give choice 1 and 5-9 give
  // choice 2.
  const u32 w[3] = {0, 5, 5};
  for (int i = 0; i < 50; ++i) EXPECT_NE(AiWeightedChoice(w, 3), 0u);
  EXPECT_TRUE(AiRollPercent(100));
  // The edges of the percent roll are certain: 100 passes and 0 fails.
  EXPECT_FALSE(AiRollPercent(0));
}

TEST_F(AiStates, ThinkNearAgainstAPlayerFollowsTheWeights) {
  Radii(300, 600, 1000);
  CAiCommand* player = Unit(0, 0, 0, 100);
  player->flags |= eACF_PLAYER1;
  struct Case {
    u8 w[4];
    u32 code, latched;
  } cases[] = {{{0, 0, 0, 0}, eAC_IDLE, 0}, {{1, 0, 0, 0}, eAC_ENGAGED, kAiInputAttack}};
  for (const Case& k : cases) {
    CAiCommand* c = Unit(1, 1, 0, 0);
    std::memcpy(rowA[1], k.w, 4);
    CAiState* s = Bound(c);
    s->SetTarget(player);
    c->work.rangeMode = 0;
    s->ThinkNear();
    EXPECT_EQ(c->work.code, k.code);
    EXPECT_EQ(c->input.latched, k.latched);
    // Gives the slot back, since the next case creates its unit in slot 1 again.
    ReleaseAiCommand(g_pAiCommandTable, c, 0, 0);
  }
}

TEST_F(AiStates, RangeModeByRadiusWallAndSide) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 0, 0);
  CAiCommand* enemy = Unit(1, 0, 0, 0);
  CAiCommand* friendUnit = Unit(2, 1, 0, 10);
  CAiState* s = Bound(c);
  struct Case {
    f32 z;
    u32 before, after;
  } cases[] = {{100, 2, 0}, {500, 0, 1}, {900, 0, 2}, {1500, 1, 1}};
  for (const Case& k : cases) {
    enemy->character->m_position.z = k.z;
    c->work.rangeMode = k.before;
    s->SetTarget(enemy);
    s->UpdateRangeMode();
    EXPECT_EQ(c->work.rangeMode, k.after) << "at " << k.z << (k.z > 1000 ? " (beyond far: unchanged)" : "");
  }
  ::test::FakeAiStage().isWallBetween = [](const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4&) { return true; };
  // The enemy is back at 100, which gave mode 0 above, so the 3 comes from the wall.
  enemy->character->m_position.z = 100;
  s->UpdateRangeMode();
  EXPECT_EQ(c->work.rangeMode, 3u) << "a wall between";
  enemy->character->m_position.z = 12000;
  c->work.rangeMode = 1;
  s->UpdateRangeMode();
  EXPECT_EQ(c->work.rangeMode, 1u) << "two cells apart: no wall test, beyond far unchanged";
  s->SetTarget(friendUnit);
  s->UpdateRangeMode();
  EXPECT_EQ(c->work.rangeMode, 3u) << "own side";
}

TEST_F(AiStates, IdleWaitsUpToThirtyNineFramesPlusTheByte) {
  CAiCommand* c = Unit(0, 1, 0, 0);
  CAiState* s = Bound(c);
  for (u8 b14 : {u8{0}, u8{30}}) {
    // The byte counts in steps of two frames: 30 adds 60, so the wait lies between 60 and 99
    // frames, or 1.0 to 1.65 s.
    rowB[0][14] = b14;
    for (int i = 0; i < 40; ++i) {
      // Latched again in each round, so the check proves that Idle itself clears the input.
      c->input.latched = kAiInputAttack;
      s->Idle();
      EXPECT_EQ(c->input.latched, 0u);
      EXPECT_GE(c->work.countdown, 2 * b14 / 60.0f);
      EXPECT_LE(c->work.countdown, (39 + 2 * b14) / 60.0f + 1e-6f);
    }
  }
}

TEST_F(AiStates, BlockedCounterStopsAtFiveAndThenDropsTheDirection) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 0, 0);
  // Far enough away that arrival cannot be what stops the walk.
  c->troop->destX = 5000.0f;
  c->troop->destZ = 5000.0f;
  CAiState* s = Bound(c);
  c->character->m_stepDistance = 1.0f;  // pushing, but standing still
  // Eight rounds against a limit of 5 leave three in which the counter must hold. The direction is
  // set again in each round because a blocked Decide drops it.
  for (u32 i = 1; i <= 8; ++i) {
    c->input.direction = {1.0f, 0.0f, 0.0f, 0.0f};
    s->Decide();
    EXPECT_LE(c->work.blockedCounter, 5u);
  }
  EXPECT_EQ(c->work.blockedCounter, 5u);
  EXPECT_FALSE(s->HasInputDirection()) << "blocked commands outside game mode 0 do not walk";
  // One round with real movement takes a single step off the counter, from 5 to 4, rather than
  // resetting it.
  c->character->m_position.x += 10.0f;  // it moved
  c->input.direction = {1.0f, 0.0f, 0.0f, 0.0f};
  s->Decide();
  EXPECT_EQ(c->work.blockedCounter, 4u);
}

TEST_F(AiStates, WalksToTheTroopDestinationAndStopsOnArrival) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 0, 0);
  c->troop->orderMode = 3;
  c->troop->destX = 2000.0f;
  // One unit off the axis, because a coordinate of exactly 0 would count as unset. The direction
  // is still almost purely +x, within the tolerance below.
  c->troop->destZ = 1.0f;
  CAiState* s = Bound(c);
  s->Decide();
  EXPECT_EQ(c->work.code, eAC_MOVING);
  EXPECT_NEAR(c->input.direction.x, 1.0f, 1e-5f);
  EXPECT_EQ(c->input.flags & SAiInputRecord::kRun, 0u) << "no run outside game mode 0";
  EXPECT_TRUE(c->Has(ai_bits::kSpeedDrawn));
  // The walking speed is drawn from a range, so only its bounds can be checked.
  EXPECT_GE(c->character->m_moveSpeedFactor, 0.6f);
  EXPECT_LT(c->character->m_moveSpeedFactor, 0.7f);
  // Leaves 200 units to go, inside the arrival distance of 300.
  c->character->m_position.x = 1800.0f;
  s->Decide();
  EXPECT_EQ(c->work.code, eAC_IDLE) << "within 300 of the destination";
  EXPECT_FALSE(s->HasInputDirection());

  c->troop->destZ = 0.0f;
  // The stored destination is cleared as well, so that only the troop's unset one is left to
  // choose from.
  c->work.destination[0] = c->work.destination[1] = 0.0f;
  EXPECT_FALSE(s->ChooseDestination()) << "a destination with a coordinate exactly 0 is unset";
}

TEST_F(AiStates, GaugeChargeEndsOneBarHigherCapped) {
  CAiCommand* c = Unit(0, 1, 0, 0);
  c->troop->rank = 1;
  g_BattleGlobals.difficulty = 1;
  CAiState* s = Bound(c);
  SCharaStats& st = c->character->m_stats;
  // A bar is 1000 units. Starting the charge empties the gauge, and its end pays out one bar: 1000
  // to 0, then back to 1000.
  st.gauge1.max = 2500.0f;
  st.gauge1.value = 1000.0f;
  ASSERT_TRUE(s->TryGaugeCharge());
  EXPECT_EQ(st.gauge1.value, 0.0f);
  EXPECT_TRUE(c->input.latched & kAiInputGaugeCharge);
  c->work.countdown = 0.0f;
  ASSERT_TRUE(s->ContinueAction());
  EXPECT_EQ(st.gauge1.value, 1000.0f);
  EXPECT_TRUE(c->Has(ai_bits::kGaugeRelease));
  // Sets the charge up by hand with a smaller gauge: one bar on top of 0 would be 1000, but the
  // maximum of 500 holds it down.
  st.gauge1.value = 0.0f;
  st.gauge1.max = 500.0f;
  c->work.countdown = 0.0f;
  c->flags |= ai_bits::kGaugeCharge;
  s->ContinueAction();
  EXPECT_EQ(st.gauge1.value, 500.0f) << "capped at the maximum";

  st.gauge1.max = 2500.0f;
  // One unit short of a full bar, with the rank still good enough, so the gauge is what refuses.
  st.gauge1.value = 999.0f;
  EXPECT_FALSE(s->TryGaugeCharge()) << "needs a full bar";
  st.gauge1.value = 1000.0f;
  // Now the bar is full and the rank refuses; a lower number is a better rank.
  c->troop->rank = 2;
  EXPECT_FALSE(s->TryGaugeCharge()) << "needs rank 1 or better";
}

TEST_F(AiStates, CirclingByDistance) {
  CAiCommand* c = Unit(0, 1, 0, 0);
  CAiCommand* enemy = Unit(1, 0, 0, 150);
  CAiState* s = Bound(c);
  s->SetTarget(enemy);
  for (int i = 0; i < 20; ++i) {
    // The old direction bits are removed so that each round has to choose again, and the countdown
    // keeps the circling alive.
    c->flags = (c->flags & ~ai_bits::kCircleDirections) | ai_bits::kCircle;
    c->work.countdown = 1.0f;
    s->ContinueAction();
    EXPECT_TRUE(c->Has(ai_bits::kCircleAway)) << "nearer than 200 always backs off";
    // The enemy stands at +z, so backing off points to -z.
    EXPECT_NEAR(c->input.direction.z, -1.0f, 1e-5f);
  }
  // With the countdown at 0 the next call ends the circling and takes the walking direction away.
  c->work.countdown = 0.0f;
  s->ContinueAction();
  EXPECT_EQ(c->work.code, eAC_IDLE);
  EXPECT_FALSE(s->HasInputDirection());
}

TEST_F(AiStates, UpdateRunsCountdownsDropsLostTargetsAndEntersTheLock) {
  CAiCommand* c = Unit(0, 1, 0, 0);
  CAiCommand* enemy = Unit(1, 0, 0, 100);
  CAiState* s = Bound(c);
  s->SetTarget(enemy);
  // Shorter than the step of 0.1 s, so the countdown must stop at 0 instead of reaching -0.05,
  // while the second one simply drops from 1.0 to 0.9.
  c->work.countdown = 0.05f;
  c->work.countdown2 = 1.0f;
  s->Update(0.1f);
  EXPECT_EQ(c->work.countdown, 0.0f);
  EXPECT_FLOAT_EQ(c->work.countdown2, 0.9f);
  EXPECT_FLOAT_EQ(c->work.elapsed, 0.1f);
  EXPECT_EQ(c->work.target, enemy);
  enemy->flags |= eACF_LEAVING;
  s->Update(0.1f);
  EXPECT_EQ(c->work.target, nullptr) << "a leaving target is dropped";

  c->character->m_stateC |= u64{1} << 8;  // a lock
  c->levelB = 0;
  s->Update(0.1f);
  EXPECT_EQ(c->work.code, eAC_LOCKED);
  // The wait on entering the lock is random, at least 39 and below 58 frames; the small allowance
  // covers rounding.
  EXPECT_GE(c->work.countdown, 39 / 60.0f - 1e-6f);
  EXPECT_LT(c->work.countdown, 58 / 60.0f);
  c->character->m_stateC &= ~(u64{1} << 8);
  s->Update(0.1f);
  EXPECT_EQ(c->work.code, eAC_IDLE) << "the lock ended";
}

TEST_F(AiStates, ComradeReactionPressesAfterItsCountdown) {
  CAiCommand* c = Unit(0, 1, 0, 0);
  CAiState* s = Bound(c);
  c->flags |= ai_bits::kComradePending;
  // A step of 0 starts the reaction and uses up the pending mark without any time passing. The
  // wait checked below is at least 1.7 x 4 = 6.8 s.
  s->Update(0.0f);
  EXPECT_EQ(c->work.code, eAC_COMRADE);
  EXPECT_FALSE(c->Has(ai_bits::kComradePending));
  EXPECT_GE(c->work.countdown, 1.7f * 4.0f);
  c->input = {};
  // Cut short so that the next step of 0.1 s passes it. The input was emptied first, so the
  // comrade press can only come from that Update.
  c->work.countdown = 0.01f;
  s->Update(0.1f);
  EXPECT_TRUE(c->input.latched & kAiInputComrade);
  EXPECT_EQ(c->work.code, eAC_IDLE);
}

TEST_F(AiStates, ThinkPassBudgetsOnePriorityAndTwoOrdinaryCommands) {
  // No command qualifies: every command is looked at once, none thought.
  set->ThinkPass(nullptr);
  // A full lap over the table without a thought brings both cursors back to their starting slot.
  EXPECT_EQ(set->priorityCursor, 0u);
  EXPECT_EQ(set->ordinaryCursor, 0u);

  std::vector<CAiCommand*> units;
  // Two of the four units become priority commands, so a budget of one plus two leaves exactly one
  // of them without a thought.
  for (u32 i = 0; i < 4; ++i) units.push_back(Unit(i, 1, 0, 0, 24));
  units[0]->flags |= eACF_PRIORITY;
  units[1]->flags |= eACF_PRIORITY;
  set->ThinkPass(nullptr);
  // Stationary attackers press attack the first time they are thought.
  u32 thought = 0;
  for (CAiCommand* c : units) thought += (c->input.latched & kAiInputAttack) ? 1 : 0;
  EXPECT_EQ(thought, 3u);
  EXPECT_TRUE(units[0]->input.latched & kAiInputAttack) << "the first priority command";
  EXPECT_FALSE(units[1]->input.latched & kAiInputAttack) << "one priority command a frame";
}

TEST_F(AiStates, StationaryAttackerAttacksOnItsCountdownAndNeverWalks) {
  CAiCommand* c = Unit(0, 1, 0, 0, 24);
  // A destination that a walking state would head for; the missing direction below shows that this
  // state ignores it.
  c->troop->destX = c->troop->destZ = 3000.0f;
  CAiState* s = Bound(c);
  s->Decide();
  EXPECT_EQ(c->work.code, eAC_ENGAGED);
  EXPECT_EQ(c->input.latched, kAiInputAttack);
  EXPECT_FALSE(s->HasInputDirection());
  EXPECT_GE(c->work.countdown, 5.0f);
  EXPECT_LT(c->work.countdown, 10.0f);
  // The countdown from the first attack is still running, so the emptied input must stay empty.
  c->input = {};
  s->Decide();
  EXPECT_EQ(c->input.latched, 0u) << "waiting";
  // The wait is over, so only the officer's state bit 22 can be what keeps it from attacking.
  c->work.countdown = 0.0f;
  c->troop->officer->state |= u64{1} << 22;
  s->Decide();
  EXPECT_EQ(c->work.code, eAC_IDLE) << "an advancing officer holds the attacker";
  EXPECT_EQ(c->input.latched, 0u);
}

TEST_F(AiStates, FieldEvaderTargetsTheNearestStrongEnemyLeader) {
  Radii(1000, 2000, 3000);
  g_BattleGlobals.gameMode = 3;
  // With a near radius of 1000 the leaders at 200 and 800 are candidates and the one at 1500 is
  // not. Rank is compared before distance, so 800 with rank 0 beats 200 with rank 2.
  CAiCommand* c = Unit(0, 0, 0, 0, 39);
  CAiCommand* weak = Unit(1, 1, 0, 200);
  weak->troop->rank = 2;
  CAiCommand* strong = Unit(2, 1, 0, 800);
  strong->troop->rank = 0;
  CAiCommand* far = Unit(3, 1, 0, 1500);
  far->troop->rank = 0;
  auto* s = static_cast<CAiStateFieldEvader*>(Bound(c));
  EXPECT_TRUE(s->FindEnemyTroopLeader());
  EXPECT_EQ(c->work.target, strong) << "rank 0 ranks above the nearer rank 2; beyond the near radius is out";

  // Its Decide finds the same leader and dashes away from it, as id 5 does.
  c->work.target = nullptr;
  s->Decide();
  EXPECT_EQ(c->work.target, strong);
  EXPECT_EQ(c->work.rangeMode, 0u);
  EXPECT_EQ(c->input.latched, kAiInputStanceMove) << "the evader's dash";
  EXPECT_LT(c->input.direction.z, 0.0f) << "away from the leader at +z";
  EXPECT_GT(c->work.countdown, 0.0f);

  // Ends the dash's wait, so it cannot be the reason why no target is found.
  c->work.countdown = 0.0f;
  ::test::FakeAiStage().cellHasArea = [](f32, f32) { return true; };
  c->work.target = nullptr;
  s->Decide();
  EXPECT_EQ(c->work.target, nullptr) << "in a cell with an area it never looks for enemies";
}

TEST_F(AiStates, FieldEvaderIdleActions) {
  static u8 setData[24];
  // Four records of 6 bytes, each with two 16-bit numbers and a zero byte after them. An id of -1
  // marks an empty entry, which leaves 930 as the only action to pick.
  const i16 entries[4][2] = {{-1, 5}, {930, 3}, {-1, 0}, {-1, 0}};
  for (u32 i = 0; i < 4; ++i) {
    std::memcpy(setData + 6 * i, &entries[i][0], 2);
    std::memcpy(setData + 6 * i + 2, &entries[i][1], 2);
    setData[6 * i + 4] = 0;
  }
  ::test::FakeAiGameData().idleActionSet = [](u32) -> const u8* { return setData; };
  CAiCommand* c = Unit(0, 0, 0, 0, 39);
  auto* s = static_cast<CAiStateFieldEvader*>(Bound(c));
  CCharacter* ch = c->character;
  // More than three seconds of updates must leave both the time and the requested action as they
  // were; 65535 stands for no request.
  ch->m_idleTime = -1.0f;
  for (int i = 0; i < 200; ++i) s->UpdateIdleTimer(1.0f / 60.0f);
  EXPECT_EQ(ch->m_idleTime, -1.0f) << "a negative idle time switches idle actions off";
  EXPECT_EQ(ch->m_requestedActionId, 65535);

  ch->m_idleTime = 0.0f;
  // One second of updates is enough for an idle action to be requested once the timer is on.
  for (int i = 0; i < 60; ++i) s->UpdateIdleTimer(1.0f / 60.0f);
  EXPECT_TRUE(ch->m_requestedActionId == 920 || ch->m_requestedActionId == 978) << "no set on the officer";

  // With a set: the only entry with an id is chosen, but the character lacks the action.
  ch->m_requestedActionId = 65535;
  c->troop->officer->idleActionSet = 2;
  s->PlayIdleActionSet(1.0f / 60.0f, 2);
  EXPECT_EQ(ch->m_requestedActionId, 65535) << "a character without the action plays nothing";

  // With the action: its record must name a motion.
  static ActionRecord records[31] = {};
  ch->m_action.actionTable900 = records;
  ch->m_action.actionCount900 = 31;
  records[30].motionIndex = 65535;
  // The record exists now, but a motion index of 65535 names no motion, and the request is still
  // refused.
  s->PlayIdleActionSet(1.0f / 60.0f, 2);
  EXPECT_EQ(ch->m_requestedActionId, 65535) << "an action without a motion is refused";
  records[30].motionIndex = 7;
  s->PlayIdleActionSet(1.0f / 60.0f, 2);
  EXPECT_EQ(ch->m_requestedActionId, 930);
  EXPECT_TRUE(ch->m_stateB & kCharaStateBRequest);
}


TEST_F(AiStates, PatrolPointsByMode) {
  Radii(300, 600, 1000);
  g_BattleGlobals.gameMode = 0;
  // In each case the indexes are the point expected after each arrival. In the loop with three
  // points, index 1 moves to 2, then past the empty fourth point to 0, then to 1.
  struct Case {
    u8 mode;
    i32 points[4][2];  // units of 100
    i8 startIndex;
    u32 startDirection;
    std::vector<i8> indexes;  // after each arrival
    u32 endDirection;
    const char* what;
  } cases[] = {
      {0, {{10, 10}, {20, 20}, {30, 30}, {0, 0}}, 1, 0, {2, 0, 1}, 0, "loop wraps at an empty point"},
      {1, {{10, 10}, {20, 20}, {0, 0}, {0, 0}}, 1, 0, {1, 0, 0}, 0, "back and forth turns at the second point, stays at point 0"},
      {1, {{10, 10}, {20, 20}, {30, 30}, {40, 40}}, 2, 0, {3, 3, 2}, 1, "past point 3 it stays and turns"},
      {2, {{10, 10}, {20, 20}, {30, 30}, {0, 0}}, 2, 0, {1}, 0, "once: wraps to point 1"},
  };
  for (const Case& k : cases) {
    CAiCommand* c = Unit(0, 1, 0, 0);
    COfficer* o = c->troop->officer;
    // Bit 0x40 is set here, and the first arrival must clear it.
    o->extraBits = 0x8 | 0x40;
    o->patrolMode = k.mode;
    std::memcpy(o->patrolPoints, k.points, sizeof k.points);
    o->patrolIndex = k.startIndex;
    o->patrolDirection = k.startDirection;
    o->patrolWait = 7;
    o->patrolDoneTimer = 0.0f;
    CAiState* s = Bound(c);
    // Stages an arrival: the character is put on its current point, the destination point is made
    // to match and the wait is set to 0, so MoveToDestination moves on at once.
    for (i8 want : k.indexes) {
      const i32* p = o->patrolPoints[o->patrolIndex];
      c->character->m_position = {p[0] * 100.0f, 0.0f, p[1] * 100.0f, 1.0f};
      c->work.destinationPoint = c->character->m_position;
      c->troop->patrolWait = 0.0f;
      s->MoveToDestination();
      EXPECT_EQ(o->patrolIndex, want) << k.what;
      EXPECT_EQ(c->work.destination[0], o->patrolPoints[want][0] * 100.0f) << k.what;
      // The officer's wait of 7 is loaded into the troop at each arrival.
      EXPECT_EQ(c->troop->patrolWait, 7.0f);
      EXPECT_EQ(o->extraBits & 0x40, 0u);
    }
    EXPECT_EQ(o->patrolDirection, k.endDirection) << k.what;
    if (k.mode == 2) {
      EXPECT_EQ(o->patrolDoneTimer, 1.0f) << "the once-patrol ends";
      EXPECT_EQ(c->work.code, eAC_IDLE) << "a fading character stops";
    } else {
      EXPECT_EQ(c->work.code, eAC_MOVING) << k.what << ": walks on to the new point";
    }
    // The next case uses the same slot and officer, so the command is released and the officer's
    // troop list is emptied.
    ReleaseAiCommand(g_pAiCommandTable, c, 0, 0);
    g_pOfficerTable->Get(0)->firstTroop = nullptr;
  }
}

TEST_F(AiStates, FallenComradeMakesLevelZeroMembersReact) {
  CAiCommand* lead = Unit(0, 1, 0, 0);
  CAiCommand* a = Spawn(lead->troop, 1, lead);
  CAiCommand* b = Spawn(lead->troop, 2, a);
  // The chain is lead, a, b. The comrade a falls, so the first command and one ordinary member are
  // left to compare.
  lead->troop->firstCommand = lead;
  for (CAiCommand* c : {a, b}) c->character->m_stateA |= (u64{1} << 62) | (u64{1} << 63);
  ReactToFallenComrade(a);
  EXPECT_EQ(b->work.code, eAC_COMRADE) << "level B 0 always reacts";
  EXPECT_TRUE(b->input.latched & kAiInputComrade);
  EXPECT_EQ(lead->work.code, eAC_IDLE) << "the troop's first command does not";
  // Back to idle first, so that the second call would show if b reacted again.
  b->SetCommand(eAC_IDLE);
  lead->troop->orderMode = 3;
  ReactToFallenComrade(a);
  EXPECT_EQ(b->work.code, eAC_IDLE) << "a leaving troop does not react";
}


TEST_F(AiStates, TalkedToFieldEvaderTurnsThenKeepsItsFacing) {
  // Static so that the lambda reads it without a capture and sees the later change to null.
  static CCharacter* speaker = nullptr;
  CAiCommand* hero = Unit(1, 0, 0, 500);
  speaker = hero->character;
  ::test::FakeAiCharacters().fieldSpeaker = [] { return speaker; };
  CAiCommand* c = Unit(0, 0, 0, 0, 39);
  // Looking along +x while the speaker stands at +z leaves a quarter turn to make, so turning and
  // keeping its facing give different results below.
  c->character->m_facing = {1.0f, 0.0f, 0.0f, 0.0f};  // side-on to the speaker
  c->character->m_inConversation = 1;
  c->character->m_greetingPhase = 0;
  auto* s = static_cast<CAiStateFieldEvader*>(Bound(c));

  c->troop->officer->talkAction = 500;
  orgl::S_FLOAT_VECTOR4 d{0.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_TRUE(s->AdjustFacing(&d));
  EXPECT_NEAR(d.z, 1.0f, 1e-5f) << "turns toward the speaker first";
  EXPECT_EQ(c->character->m_greetingPhase, 0u);
  EXPECT_EQ(c->character->m_requestedActionId, 920) << "the turn action";

  // With a negative action the first call moves the phase to 1, and only the call after it returns
  // the unit's own facing.
  c->troop->officer->talkAction = -1;
  EXPECT_TRUE(s->AdjustFacing(&d));
  EXPECT_EQ(c->character->m_greetingPhase, 1u) << "a negative talk action finishes the turn at once";
  EXPECT_TRUE(s->AdjustFacing(&d));
  EXPECT_NEAR(d.x, 1.0f, 1e-5f) << "greeted: keeps its own facing";

  // Outside a conversation the facing is left alone and false is returned, but the look target is
  // set on the speaker. The limit of 2.094395 is 120 degrees in radians.
  c->character->m_inConversation = 0;
  c->character->m_ownStep = 1.0f;
  EXPECT_FALSE(s->AdjustFacing(&d));
  EXPECT_EQ(c->character->m_lookTarget, speaker) << "glances at the speaker";
  EXPECT_NEAR(c->character->m_lookTurnLimit, 2.094395f, 1e-5f) << "(1 - 0) x 120 degrees";
  speaker = nullptr;
  EXPECT_FALSE(s->AdjustFacing(&d)) << "no speaker";
}


TEST_F(AiStates, InAStageRegionTheFieldHeadsForThePlayer) {
  g_BattleGlobals.gameMode = 3;
  CAiCommand* hero = Unit(1, 0, 3000, 4000);
  // The player is reached through their force: player 0 maps to force 0, whose leader command is
  // the hero.
  CForce& force = g_pForceTable->forces[0];
  force.leaderCommand = hero;
  g_BattleGlobals.forceOfPlayer[0] = 0;
  CAiCommand* c = Unit(0, 1, 0, 0);
  c->troop->destX = c->troop->destZ = 900.0f;
  CAiState* s = Bound(c);
  ASSERT_TRUE(s->ChooseDestination());
  EXPECT_EQ(c->work.destination[0], 900.0f) << "outside a region: the troop's orders";
  ::test::FakeAiStage().isInStageRegion = [](f32, f32) { return true; };
  ASSERT_TRUE(s->ChooseDestination());
  EXPECT_EQ(c->work.destination[0], 3000.0f);
  EXPECT_EQ(c->work.destination[1], 4000.0f);
  // From (900, 900) to (3000, 4000) is about 3744 units, well past the limit of 300.
  EXPECT_TRUE(c->Has(ai_bits::kReplan)) << "moved 300 or more";
}


TEST_F(AiStates, PickTargetInGroupPairsMembersAndPrefersTheFirstOfPlayerTroops) {
  CAiCommand* enemyLead = Unit(1, 0, 0, 900);
  CTroop* g = enemyLead->troop;
  CAiCommand* e1 = Spawn(g, 1, enemyLead);
  CAiCommand* e2 = Spawn(g, 2, e1);
  // Both members stand at z 100 and their leader at z 900, so the cases that expect the leader
  // cannot be met by picking the nearest.
  for (CAiCommand* e : {e1, e2}) {
    e->character->m_stateA |= (u64{1} << 62) | (u64{1} << 63);
    e->character->m_position = {0.0f, 0.0f, 100.0f, 1.0f};
  }
  CAiCommand* lead = Unit(0, 1, 0, 0);
  CAiCommand* m1 = Spawn(lead->troop, 1, lead);
  CAiCommand* m2 = Spawn(lead->troop, 2, m1);
  for (CAiCommand* m : {m1, m2}) {
    m->stateId = 0;
    set->SelectState(m);
  }
  struct Case {
    CAiCommand* self;
    u64 groupFlags;
    CAiCommand* want;
    const char* what;
  } cases[] = {
      {m1, 0, e2, "odd member: the enemy's next member"},
      {m2, 0, e1, "even member: the enemy's previous member"},
      {lead, 0, enemyLead, "a leader takes the first command"},
      {m1, eTF_PLAYER1, enemyLead, "a player troop: its first command"},
  };
  for (const Case& k : cases) {
    g->flags = (g->flags & ~kTroopPlayerBits) | k.groupFlags;
    CAiState* s = Bound(k.self);
    ASSERT_TRUE(s->PickTargetInGroup(g)) << k.what;
    EXPECT_EQ(k.self->work.target, k.want) << k.what;
  }
  g->flags &= ~kTroopPlayerBits;
  // e2 was the pair of m1. Once it is leaving, the choice falls back to distance, where e1 at 100
  // beats the leader at 900.
  e2->flags |= eACF_LEAVING;
  CAiState* s = Bound(m1);
  ASSERT_TRUE(s->PickTargetInGroup(g));
  EXPECT_EQ(m1->work.target, e1) << "an ineligible pair: the nearest eligible member";
}


TEST_F(AiStates, ContinuationsRunInTheirOrder) {
  CAiCommand* c = Unit(0, 1, 0, 0);
  CAiCommand* enemy = Unit(1, 0, 0, 1000);
  CAiState* s = Bound(c);
  s->SetTarget(enemy);
  // Each case sets two continuation bits. Just the earlier one may run and clear itself, and the
  // latched input shows which one it was.
  struct Case {
    u64 bits;
    u64 clearedBit;  // the continuation that ran and ended
    u32 latched;
    const char* what;
  } cases[] = {
      {ai_bits::kEvade | ai_bits::kJumpAttack, ai_bits::kEvade, kAiInputJump, "evade before the jump attack"},
      {ai_bits::kJumpAttack | ai_bits::kJumpCharge, ai_bits::kJumpAttack, kAiInputAttack, "39 before 40"},
      {ai_bits::kJumpCharge | ai_bits::kCombo, ai_bits::kJumpCharge, kAiInputCharge, "40 before 47"},
  };
  for (const Case& k : cases) {
    // Clears what the previous case left waiting, as its second bit is still set.
    c->flags = (c->flags & ~kAiActionBitsMask) | k.bits;
    c->input = {};
    ASSERT_TRUE(s->ContinueAction()) << k.what;
    EXPECT_FALSE(c->Has(k.clearedBit)) << k.what;
    EXPECT_TRUE(c->Has(k.bits & ~k.clearedBit)) << k.what << ": the later one waits";
    EXPECT_EQ(c->input.latched, k.latched) << k.what;
  }
  c->flags = (c->flags & ~kAiActionBitsMask) | ai_bits::kCircle | ai_bits::kEvade;
  // Time left on the countdown keeps the circling going, so the evade bit has to survive the call.
  c->work.countdown = 1.0f;
  s->ContinueAction();
  EXPECT_TRUE(c->Has(ai_bits::kEvade)) << "circling runs even with other bits set";
  c->flags &= ~kAiActionBitsMask;
  EXPECT_FALSE(s->ContinueAction()) << "nothing continues for a character that is not attacking";
  // With no action bits set, state bit 13 alone makes ContinueAction report that something is
  // still running.
  c->character->m_stateA |= u64{1} << 13;
  EXPECT_TRUE(s->ContinueAction());
}

TEST_F(AiStates, ActionElevenOhOneAnswersWithTheComradeInput) {
  CAiCommand* c = Unit(0, 1, 0, 0);
  ActionRecord record{};
  // The current action's id is what triggers the answer; the command itself is in the engaged
  // code, which AfterThink then ends.
  record.id = 1101;
  c->character->m_action.actionSlots[0].record = &record;
  c->SetCommand(eAC_ENGAGED);
  CAiState* s = Bound(c);
  EXPECT_TRUE(s->AfterThink());
  EXPECT_EQ(c->input.latched, kAiInputComrade);
  EXPECT_EQ(c->work.code, eAC_IDLE);
  // The same action is still playing, but the comrade code blocks the answer, so the emptied input
  // must stay empty.
  c->SetCommand(eAC_COMRADE);
  c->input = {};
  EXPECT_FALSE(s->AfterThink()) << "not while a comrade reaction runs";
  EXPECT_EQ(c->input.latched, 0u);
}

}  // namespace
