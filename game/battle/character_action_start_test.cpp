/*
 * Checks what starting an action does to a character: its speed, element choice, gauge cost,
 * launch flags and the move of its base. A test fills a record through Rec, makes it the running
 * action with Running(10, &record), where 10 is the action being left, then calls
 * StartExecutedAction or a single step such as PayActionCost. All of them work on the fixture's
 * one character, so tests that loop over cases call SetUp again before each.
 */
#include <gtest/gtest.h>

#include "game/battle/character_execution.h"
#include "game/battle/execution_test_support.h"

namespace {

using ActionStart = ::exec_test::ExecutionFixture;
// The u64 one matters: bits 32 and 46 are used below, and shifting a 32-bit one that far is
// undefined.
constexpr u64 StartB(u32 bit) { return u64{1} << bit; }

TEST_F(ActionStart, TheCatchUpStepAdvancesAtMostAThirtiethOfASecond) {
  for (const f32 speed : {1.0f, 4.0f}) {
    SetUp();
    ActionRecord& next = Rec(20);
    next.playSpeed = speed;
    next.flags2 = StartB(15);  // the record's speed as it is
    Running(10, &next);
    c.m_stateB |= StartB(32);
    set.channels[0].frame = 0.0f;
    StartExecutedAction(c, ctx);
    // Speed 4 would give 4/60, about 0.067, so the 1/30 limit takes over; speed 1 stays under it.
    EXPECT_FLOAT_EQ(set.channels[0].frame, speed == 1.0f ? 1.0f / 60.0f : 1.0f / 30.0f) << speed;
    EXPECT_FALSE(c.m_stateB & StartB(32));
  }
}

TEST_F(ActionStart, APlayersSpeedBonusIsCapped) {
  ActionRecord& next = Rec(20);
  next.attackClass = 3;
  Running(10, &next);
  c.m_kindFlags |= kCharaKindPlayer;
  c.m_execution.speedBonusA = 200;
  StartExecutedAction(c, ctx);
  EXPECT_FLOAT_EQ(c.m_action.actionSpeed, 2.1f);

  // Without an attack class the bonus does not apply; a frozen condition stops the action.
  next.attackClass = 0;
  c.m_hits.conditionFlags = 1u << 2;
  c.m_hits.conditionFreezeCount = -1;
  StartExecutedAction(c, ctx);
  EXPECT_EQ(c.m_action.actionSpeed, 0.0f);
}

TEST_F(ActionStart, TheElementRollSucceedsBelowItsLevelThreshold) {
  struct Case {
    u8 level;
    u32 serial;
    u8 chosen;
  };
  // Level 40 succeeds below 45, level 80 below 56.
  const Case cases[] = {{40, 44, 3}, {40, 45, 0}, {80, 55, 3}, {80, 56, 0}};
  for (const Case& k : cases) {
    SetUp();
    Running(10, &Rec(20));
    c.m_hits.elementLevels[3] = k.level;
    // The ordinal acts as the roll, which keeps the outcome repeatable: at level 40, 44 succeeds
    // and 45 already fails.
    c.m_ordinal = k.serial;
    c.m_stats.gauge1.value = 500.0f;  // full for a non-player
    ChooseAttackElement(c);
    EXPECT_EQ(c.m_execution.chosenElement, k.chosen) << int{k.level} << " " << k.serial;
    // A success stores the level itself as the roll value; a failure leaves value, count and
    // choice at zero.
    EXPECT_EQ(c.m_execution.elementRoll[3], k.chosen ? k.level : 0);
    EXPECT_EQ(c.m_execution.elementCandidateCount, k.chosen ? 1 : 0);
  }
}

TEST_F(ActionStart, OfferedAndForcedElementsBecomeCandidates) {
  ActionRecord& next = Rec(20);
  next.flags = StartB(41 + 5);  // element 5 offered
  Running(10, &next);
  c.m_execution.forcedElements = 1u << 2;
  ChooseAttackElement(c);
  // The offered element wins although the forced one holds the larger value, 100 against 1.
  EXPECT_EQ(c.m_execution.chosenElement, 5);
  EXPECT_EQ(c.m_execution.elementRoll[5], 1);
  EXPECT_EQ(c.m_execution.elementRoll[2], 100);
  EXPECT_EQ(c.m_execution.elementCandidateCount, 2);

  next.attackClass = 9;  // special: no element rolls at all
  next.flags = 0;
  // Element 2 is still forced from above, yet class 9 yields no element and the earlier choice of
  // 5 is reset.
  ChooseAttackElement(c);
  EXPECT_EQ(c.m_execution.chosenElement, 0);
}

TEST_F(ActionStart, Action140TakesAHundredOfGauge2) {
  Running(10, &Rec(140));
  c.m_stats.gauge2.value = 50.0f;
  c.m_stats.gauge2.max = 1000.0f;
  StartExecutedAction(c, ctx);
  // A gauge of 50 cannot cover the cost and stops at zero instead of reaching -50.
  EXPECT_EQ(c.m_stats.gauge2.value, 0.0f);

  // Ability 30 above the roll spares the cost.
  c.m_stats.gauge2.value = 500.0f;
  c.m_hits.abilities.mask = StartB(30);
  c.m_hits.abilities.counts[0] = 1;
  c.m_hits.abilities.ids[0] = 30;
  c.m_hits.abilities.levels[0] = 90;
  // The roll of 10 lies under the ability's level of 90, so the gauge keeps its 500.
  c.m_ordinal = 10;
  PayActionCost(c);
  EXPECT_EQ(c.m_stats.gauge2.value, 500.0f);
}

TEST_F(ActionStart, SwayFactorsAreDrawnOnlyWithAShake) {
  Running(10, &Rec(20));
  c.m_sway[0] = 0.25f;
  StartExecutedAction(c, ctx);
  EXPECT_EQ(c.m_sway[0], 0.25f);
  c.m_locomotion.shakeAmplitude = 2.0f;
  StartExecutedAction(c, ctx);
  for (const f32 s : c.m_sway) {
    EXPECT_LE(std::fabs(s), 0.5f * orgl::trig::kPi / 2.0f + 1e-6f);
  }
}

TEST_F(ActionStart, LaunchFlagsFollowTheChangeOfMotionMode) {
  struct Case {
    u16 leftMode;
    u64 leftFlags2;
    u16 newMode;
    u64 expected;
  };
  const Case cases[] = {
      {0, 0, 5, StartB(1)},  {5, 0, 5, 0},           {1, 0, 26, StartB(1)},
      {7, StartB(0), 1, StartB(3)}, {7, StartB(0), 5, StartB(1)}, {1, 0, 1, 0},
  };
  for (const Case& k : cases) {
    SetUp();
    Rec(10).motionMode = k.leftMode;
    Rec(10).flags2 = k.leftFlags2;
    Rec(20).motionMode = k.newMode;
    Running(10, &Rec(20));
    // Bit 2 is set beforehand and appears in no expected value, so each case also proves that it
    // gets cleared.
    c.m_stateB |= StartB(2);
    SetLaunchFlags(c, ctx);
    EXPECT_EQ(c.m_stateB & (StartB(1) | StartB(2) | StartB(3)), k.expected) << k.leftMode << "->" << k.newMode;
  }
  // Action 20 is still running from the last case; changing its mode to 0 must stop both speeds.
  Rec(20).motionMode = 0;
  c.m_locomotion.horizontalSpeed = 5.0f;
  c.m_locomotion.fallVelocity = -3.0f;
  SetLaunchFlags(c, ctx);
  EXPECT_EQ(c.m_locomotion.horizontalSpeed, 0.0f);
  EXPECT_EQ(c.m_locomotion.fallVelocity, 0.0f);
}

TEST_F(ActionStart, TheRootDisplacementMovesTheBaseAlongTheSafeFacing) {
  Running(10, &Rec(20));
  c.m_movement.safeFacing = {1.0f, 0.0f, 0.0f, 0.0f};
  c.m_modelScale = 2.0f;
  root = {0.0f, 7.0f, 10.0f, 0.0f};  // 10 forward in model space
  c.m_poseAdjust.rootHeightRaw = 5.0f;
  StartExecutedAction(c, ctx);
  // 10 forward times the model scale of 2 gives 20, along +x because that is the safe facing.
  EXPECT_NEAR(c.m_groundPosition.x, 20.0f, 1e-4f);
  EXPECT_NEAR(c.m_groundPosition.y, 0.0f, 1e-6f);  // level facing: no vertical move
  EXPECT_NEAR(c.m_groundPosition.z, 0.0f, 1e-4f);
  EXPECT_EQ(root.x, 0.0f);
  EXPECT_EQ(root.z, 0.0f);
  EXPECT_EQ(root.y, 5.0f);

  // A not-a-number displacement is not applied.
  root = {0.0f, 0.0f, std::nanf(""), 0.0f};
  StartExecutedAction(c, ctx);
  EXPECT_NEAR(c.m_groundPosition.x, 20.0f, 1e-4f);
}

}  // namespace
