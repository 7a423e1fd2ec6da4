/*
 * Each test puts a record in the action slot with Running, sets the few fields it is about, calls
 * ExecuteActions and reads what the step left on the character and its channels. Running with one
 * argument continues that action, while a second argument is the record the choice picked, which
 * the step then starts. The character, the step context, the channels and the records come from
 * the fixture and carry over between calls in a test, so the number and order of steps are part of
 * what is checked. The channel helpers are also called directly, without a step.
 */
#include "game/battle/character_execution.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/battle/execution_test_support.h"

namespace {

using Execution = ::exec_test::ExecutionFixture;
// The one is widened to u64 before the shift because bits above 31 are used here (53, for
// example), where shifting a 32-bit one would be undefined.
constexpr u64 ExecB(u32 bit) { return u64{1} << bit; }

// Bit 26 of state B holds the character for one call: the step consumes the bit, so the next call
// runs normally unless it is set again. The combo timer and the pending move distance are given
// non-zero values to show that no sub-step touched them.
TEST_F(Execution, AHaltedStepOnlyClearsItsBit) {
  Running(10);
  c.m_stateB |= ExecB(26);
  c.m_hits.comboTimers[0] = 1.0f;
  c.m_locomotion.moveDistance = 5.0f;
  ExecuteActions(c, ctx);
  EXPECT_FALSE(c.m_stateB & ExecB(26));
  EXPECT_EQ(c.m_hits.comboTimers[0], 1.0f);
  EXPECT_EQ(c.m_locomotion.moveDistance, 5.0f);
  EXPECT_EQ(c.m_groundPosition.z, 0.0f);
}

// The pending distance is spent in the step that applies it: 12 goes into z and the field returns
// to 0, otherwise the next step would move the body again. Bits 3 of state A and 11 of state B
// mark a step that started an action, so a continuing step has to drop them.
TEST_F(Execution, AContinuingActionMovesAlongTheFacingAndKeepsItsSlot) {
  Running(10);
  c.m_stateA |= ExecB(3);
  c.m_stateB |= ExecB(11);
  c.m_locomotion.moveDistance = 12.0f;
  c.m_poseAdjust.rootHeightRaw = 33.0f;
  ExecuteActions(c, ctx);
  EXPECT_FLOAT_EQ(c.m_groundPosition.z, 12.0f);
  EXPECT_EQ(c.m_groundPosition.w, 1.0f);
  EXPECT_EQ(c.m_locomotion.moveDistance, 0.0f);
  EXPECT_FALSE(c.m_stateA & ExecB(3));
  EXPECT_FALSE(c.m_stateB & ExecB(11));
  EXPECT_EQ(root.y, 33.0f);
  EXPECT_EQ(c.m_action.actionSlots[0].record, &Rec(10));
  EXPECT_EQ(c.m_shot.attackTag, 65535);
}

TEST_F(Execution, AMotionThatRanOutStartsItsActionAgain) {
  Running(10);
  c.m_action.motionLoopStart[0] = 0;
  // One completion is past the loop start of 0, which makes the step start record 10 again
  // although no new action was chosen. The history shifts along: 7 moves to the previous id and 10
  // becomes the last.
  set.channels[0].completionCount = 1;
  c.m_execution.lastActionId = 7;
  ExecuteActions(c, ctx);
  EXPECT_EQ(c.m_action.nextAction, &Rec(10));
  EXPECT_TRUE(c.m_stateB & ExecB(11));
  EXPECT_TRUE(c.m_stateA & ExecB(3));
  EXPECT_TRUE(c.m_stats.flags & ExecB(48));  // the same action again
  EXPECT_EQ(c.m_execution.lastActionId, 10);
  EXPECT_EQ(c.m_execution.previousActionId, 7);
}

// The copied fields get different values so that a mixed-up copy would show, and flag bits 40 and
// 44 would be lost if either word were cut to 32 bits. State C is compared whole, as flags2
// replaces its old contents.
TEST_F(Execution, AnActionStartCopiesTheRecordIntoTheRunningFields) {
  ActionRecord& next = Rec(20);
  next.flags = ExecB(3) | ExecB(40);
  next.flags2 = ExecB(5) | ExecB(44);
  next.motionMode = 2;
  next.motionSubMode = 6;
  next.attackClass = 4;
  next.category = 9;
  Rec(10).category = 3;
  Running(10, &next);
  c.m_shot.modeLinkedObject = &c;
  c.m_stateA |= ExecB(53);
  ExecuteActions(c, ctx);
  const SCharaExecution& e = c.m_execution;
  EXPECT_EQ(c.m_action.actionSlots[0].record, &next);
  EXPECT_EQ(c.m_action.actionSlots[0].pendingTransition, nullptr);
  EXPECT_EQ(c.m_stateC, next.flags2);
  EXPECT_EQ(e.runningActionFlags, next.flags);
  EXPECT_EQ(c.m_hits.runningActionId, 20);
  EXPECT_EQ(c.m_hits.runningActionCategory, 9);
  EXPECT_EQ(c.m_movement.motionModeId, 2);
  EXPECT_EQ(e.runningMotionSubMode, 6);
  EXPECT_EQ(e.runningAttackClass, 4);
  EXPECT_TRUE(c.m_hits.hitDisplayFlags & (1u << 11));
  EXPECT_EQ(e.lastActionId, 10);
  EXPECT_EQ(e.lastActionCategory, 3);
  EXPECT_FALSE(c.m_stats.flags & ExecB(48));
  EXPECT_EQ(c.m_shot.modeLinkedObject, nullptr);  // mode 2 is not airborne
  EXPECT_FALSE(c.m_stateA & ExecB(53));
}

TEST_F(Execution, RootMotionScaleFollowsTheTargetDistance) {
  struct Case {
    f32 distance;
    u16 mode;
    u32 kind;
    f32 expected;
  };
  // With bit 36 of flags2 the expected scales fit distance / 500 held between 0.5 and 3: 750 gives
  // 1.5, 2000 would give 4 and stops at 3, 100 would give 0.2 and is raised to 0.5. Mode 12 halves
  // the result to 0.75; mode 13 and the root-motion-only kind give 0 at the same distance.
  const Case cases[] = {
      {2000.0f, 2, 0, 3.0f}, {100.0f, 2, 0, 0.5f},         {750.0f, 2, 0, 1.5f},
      {750.0f, 12, 0, 0.75f}, {750.0f, 13, 0, 0.0f}, {750.0f, 2, kCharaKindRootMotionOnly, 0.0f},
  };
  CCharacter target;
  for (const Case& k : cases) {
    // Every case needs the initial state again, because the step of the case before has already
    // switched the slot to record 30.
    SetUp();
    ActionRecord& next = Rec(30);
    next.flags2 = ExecB(36);
    next.motionMode = k.mode;
    Running(10, &next);
    c.m_kindFlags = k.kind;
    c.m_shot.aimTarget = &target;
    c.m_action.targetPosition = {0.0f, 0.0f, k.distance, 1.0f};
    ExecuteActions(c, ctx);
    EXPECT_FLOAT_EQ(c.m_movement.rootMotionScale, k.expected) << k.distance << " mode " << k.mode;
  }
}

// Starting action 1012 loads the counter with 20, and each counted button press takes one off.
// Nine steps with two buttons leave 20 - 18 = 2, and the tenth step takes the last two. At 0 the
// channel is put at its end frame with a completion count of 10, so the motion counts as played
// out.
TEST_F(Execution, TwentyPressesBreakFreeOfTheStruggle) {
  Running(10, &Rec(1012));
  ExecuteActions(c, ctx);
  EXPECT_EQ(c.m_execution.struggleCount, 20);

  Running(1012);
  set.channels[0].endFrame = 2.0f;
  set.channels[0].frame = 0.5f;
  c.m_action.motionLoopStart[0] = 100;  // no re-entry from the loop count
  for (u32 frame = 0; frame < 9; ++frame) {
    c.m_input.pressedA = 0x3;  // two buttons: two presses
    ExecuteActions(c, ctx);
  }
  EXPECT_EQ(c.m_execution.struggleCount, 2);
  EXPECT_EQ(set.channels[0].completionCount, 0);
  c.m_input.pressedA = 0x1;
  // Bit 1 here and bit 0 of the first word make the two presses still needed. If bit 12 counted as
  // well, the test could not tell, since the counter would end at 0 either way.
  c.m_input.pressedB = 0x1000 | 0x2;  // bit 12 does not count
  ExecuteActions(c, ctx);
  EXPECT_EQ(c.m_execution.struggleCount, 0);
  EXPECT_EQ(set.channels[0].completionCount, 10);
  EXPECT_EQ(set.channels[0].frame, 2.0f);
}

TEST_F(Execution, AMountsRecoveryRunsDownTwiceAStepThenRefillsLife) {
  Running(10);
  c.m_kindFlags |= kCharaKindSpecial;  // mount kind
  // The timer loses two frame times a step, so 0.04 is still about 0.0067 after the first step and
  // life stays at 100. The second step takes it below 0, and both the real and the shown life jump
  // to the maximum.
  c.m_hits.mountRecoverTimer = 0.04f;
  c.m_stats.maxLife = 500;
  c.m_stats.life = 100;
  c.m_stats.shownLife = 100;
  ExecuteActions(c, ctx);
  EXPECT_NEAR(c.m_hits.mountRecoverTimer, 0.04f - 2.0f * kDt, 1e-6f);
  EXPECT_EQ(c.m_stats.life, 100);
  ExecuteActions(c, ctx);  // below 0 after the first pass of this step
  EXPECT_EQ(c.m_stats.life, 500);
  EXPECT_EQ(c.m_stats.shownLife, 500);
}

TEST_F(Execution, TheMotionPhaseWalksTheBoundariesPassed) {
  ActionRecord& r = Rec(10);
  r.phaseValueA0 = 7;
  r.phaseValueB0 = 8;
  // The boundaries lie at 0.1, 0.2, 0.3 and 0.4. Frame 0.35 has passed three of them, so entry 2
  // applies with values 22 and 32, and frame 1.0 stays on the last filled entry. Before the first
  // boundary the values come from the record's A0 and B0 fields.
  for (u16 i = 0; i < 4; ++i) r.phases[i] = {0.1f * static_cast<f32>(i + 1), static_cast<u16>(20 + i), static_cast<u16>(30 + i)};
  Running(10);
  struct Case {
    f32 frame;
    u16 index, a, b;
  };
  const Case cases[] = {{0.0f, 7, 7, 8}, {0.15f, 0, 20, 30}, {0.35f, 2, 22, 32}, {1.0f, 3, 23, 33}};
  for (const Case& k : cases) {
    set.channels[0].frame = k.frame;
    ExecuteActions(c, ctx);
    EXPECT_EQ(c.m_execution.phaseIndex, k.index) << k.frame;
    EXPECT_EQ(c.m_execution.phaseValueA, k.a) << k.frame;
    EXPECT_EQ(c.m_execution.phaseValueB, k.b) << k.frame;
  }
}

TEST_F(Execution, MotionChannelsClearAndTakeANewMotionOnlyOnce) {
  MotionChannel& ch = set.channels[1];
  ch.endFrame = 3.0f;
  ch.stepSeconds = 0.5f;
  ch.frame = 1.0f;
  ch.completionCount = 4;
  ch.pullJoint = 9;
  ClearMotionChannel(ch);
  EXPECT_EQ(ch.endFrame, 3.0f);
  EXPECT_EQ(ch.stepSeconds, 0.5f);
  EXPECT_EQ(ch.frame, 0.0f);
  EXPECT_EQ(ch.completionCount, 0);
  EXPECT_EQ(ch.pullJoint, 65535);
  EXPECT_EQ(SetMotionChannel(ch, motions[2]), 1u);
  EXPECT_EQ(ch.motion, &motions[2].motion);
  EXPECT_EQ(ch.motionIn, &motions[2].motion);
  EXPECT_EQ(ch.endFrame, 3.0f);
  // The frame is moved off 0 so that a restart would be visible. Asking again for the motion
  // already playing leaves it where it is, so a caller can repeat the request without rewinding
  // the channel.
  ch.frame = 0.5f;
  EXPECT_EQ(SetMotionChannel(ch, motions[2]), 0u);
  EXPECT_EQ(ch.frame, 0.5f);
}

TEST_F(Execution, TheOverlayPlaysToItsEndAndIsCleared) {
  Running(10);
  MotionChannel& overlay = set.channels[2];
  static_cast<void>(SetMotionChannel(overlay, motions[0]));  // 1 s
  ExecuteActions(c, ctx);
  EXPECT_EQ(overlay.frame, 0.0f);  // not started: held at 0
  overlay.playing = 1;
  // Half a step short of the one-second end, so that a single step carries the overlay past it.
  // Reaching the end empties the channel and drops its playing mark.
  overlay.frame = 1.0f - 0.5f * kDt;
  ExecuteActions(c, ctx);
  EXPECT_EQ(overlay.motion, nullptr);
  EXPECT_EQ(overlay.playing, 0u);
}

TEST_F(Execution, GuardPointsRefillAfterTheRecoveryDelay) {
  Running(10);
  SCharaHits& h = c.m_hits;
  h.guardPoints = 10;
  h.guardPointsMax = 12;
  // The delay is shorter than one step, so it runs out and the first point is added within the
  // same step. The points go 10, 11, 12 and then stay at the maximum.
  h.guardRecoverTimer = 0.01f;
  c.m_execution.guardRegenRate = 60;  // one a frame
  c.m_stats.flags |= ExecB(5);
  ExecuteActions(c, ctx);
  EXPECT_EQ(h.guardPoints, 11);
  ExecuteActions(c, ctx);
  ExecuteActions(c, ctx);
  EXPECT_EQ(h.guardPoints, 12);
  EXPECT_FALSE(c.m_stats.flags & ExecB(5));  // full again: no longer broken

  // Airborne modes hold the recovery; flags2 bit 8 refills at once.
  h.guardPoints = 2;
  Rec(10).motionMode = 7;
  ExecuteActions(c, ctx);
  EXPECT_EQ(h.guardPoints, 2);
  Rec(10).motionMode = 0;
  Rec(10).flags2 = ExecB(8);
  // A timer already below 0 keeps the delay out of this check; the points then go from 2 to 12 in
  // one step instead of by one.
  h.guardRecoverTimer = -1.0f;
  ExecuteActions(c, ctx);
  EXPECT_EQ(h.guardPoints, 12);
}

TEST_F(Execution, ADefeatedBodyFadesAndVanishes) {
  Running(10);
  c.m_stateA |= kCharaStateADefeated;
  c.m_stateC |= ExecB(8);
  // A quarter second is exact in binary, so the fade values can be compared without a tolerance.
  // After 0.625 the fade drops by 0.25 a step and stops at 0. Bit 30 of state A comes only in the
  // step after the fade has reached 0, and from then on the defeat time stands still.
  ctx.dt = 0.25f;
  ExecuteActions(c, ctx);
  EXPECT_TRUE(c.m_stateA & ExecB(29));
  EXPECT_EQ(c.m_hits.defeatFade, 0.625f);
  ExecuteActions(c, ctx);  // 0.375
  EXPECT_EQ(c.m_execution.fadeRate, kChannelFadeRate);
  ExecuteActions(c, ctx);  // 0.125: the body starts to vanish
  EXPECT_EQ(c.m_execution.fadeRate, 8.0f);
  EXPECT_TRUE(c.m_hits.defeatFlags & 2u);
  EXPECT_TRUE(c.m_stateB & ExecB(27));
  ExecuteActions(c, ctx);  // 0
  EXPECT_FALSE(c.m_stateA & ExecB(30));
  ExecuteActions(c, ctx);
  EXPECT_TRUE(c.m_stateA & ExecB(30));
  const f32 time = c.m_hits.defeatTime;
  ExecuteActions(c, ctx);  // faded out: nothing more
  EXPECT_EQ(c.m_hits.defeatTime, time);
}

TEST_F(Execution, AHeldChargeStartsWithItsTransitionAndGrowsAfterTheDelay) {
  ActionRecord& next = Rec(40);
  next.flags2 = ExecB(12) | ExecB(13);
  ActionTransition tr{};
  tr.buttonMask = 0x4;
  Running(10, &next);
  c.m_action.nextTransition = &tr;
  c.m_kindFlags |= kCharaKindPlayer;
  c.m_action.chargeButtons[0] = 0x4;
  c.m_input.heldA = 0x4;
  // The first step brings the charge time to 1/60 s, below the delay of 1.5/60, so the amount
  // stays 0. The second reaches 2/60 and adds a whole frame time to the amount, not just the half
  // frame beyond the delay. Releasing the button clears both time and amount.
  ctx.chargeDelayFrames = 1.5f;
  ExecuteActions(c, ctx);
  EXPECT_FLOAT_EQ(c.m_execution.chargeTime[0], kDt);
  EXPECT_EQ(c.m_action.chargeAmount[0], 0.0f);
  EXPECT_EQ(c.m_execution.chargeTime[1], 0.0f);  // slot 1 has other buttons

  Running(40);
  next.flags2 = ExecB(13);
  ExecuteActions(c, ctx);  // 2/60: past the delay of 1.5 frames
  EXPECT_FLOAT_EQ(c.m_action.chargeAmount[0], kDt);
  c.m_input.heldA = 0;
  ExecuteActions(c, ctx);  // let go
  EXPECT_EQ(c.m_execution.chargeTime[0], 0.0f);
  EXPECT_EQ(c.m_action.chargeAmount[0], 0.0f);
}

TEST_F(Execution, AJumpStartLaunchesAlongTheStick) {
  ActionRecord& jump = Rec(50);
  jump.motionMode = 5;
  Running(10, &jump);
  c.m_execution.jumpVelocity = 14.0f;
  c.m_input.stickActive = 1;
  // The stick has length 5, so the launch direction is (3/5, 4/5) = (0.6, 0.8): the velocity
  // vector holds a unit direction, and the speed is kept apart in horizontalSpeed.
  c.m_input.stick = {3.0f, 0.0f, 4.0f, 0.0f};
  c.m_locomotion.horizontalSpeed = 2.0f;
  ExecuteActions(c, ctx);
  const SCharaLocomotion& m = c.m_locomotion;
  EXPECT_FLOAT_EQ(m.moveVelocity.x, 0.6f);
  EXPECT_FLOAT_EQ(m.moveVelocity.z, 0.8f);
  EXPECT_EQ(m.horizontalSpeed, 12.0f);
  EXPECT_FALSE(c.m_stateB & (ExecB(1) | ExecB(2)));
  // The launch happens after the locomotion of this step, which already
  // ran mode 5 once with the old fall velocity.
  EXPECT_EQ(m.fallVelocity, 14.0f);
}

TEST_F(Execution, AHeldCharacterWithoutHolderStaysAtItsFixedPlacement) {
  Running(10);
  c.m_execution.motionFlags = 1;
  c.m_execution.holdPosition = {5.0f, 6.0f, 7.0f, 1.0f};
  c.m_execution.holdYaw = orgl::trig::kHalfPi;
  // This distance would shift the body if ordinary movement had the last word; the expected
  // position is exactly the fixed one, so the placement overrides it.
  c.m_locomotion.moveDistance = 10.0f;
  ExecuteActions(c, ctx);
  EXPECT_EQ(c.m_groundPosition.x, 5.0f);
  EXPECT_EQ(c.m_groundPosition.z, 7.0f);
  // Only the size of x is checked, which leaves the sign of the quarter turn open. The tolerances
  // allow for the rounding of sine and cosine at half pi.
  EXPECT_NEAR(std::fabs(c.m_facing.x), 1.0f, 1e-5f);
  EXPECT_NEAR(c.m_facing.z, 0.0f, 1e-5f);
}

}  // namespace
