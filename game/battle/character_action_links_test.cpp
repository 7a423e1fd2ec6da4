/*
 * Checks the links of the action choice, their order in RunActionChain, and two helpers beside
 * them, TickConditionCounters and GrabButtonMask. The fixture builds a player that could take any
 * of the three links at once, and a test then picks the link by the pressed buttons or spoils one
 * condition. Results are read from the queued next action, the requested id and the state bits,
 * because a grab only leaves a request while the other links queue a record. Tables and motion
 * live in the fixture, since the character holds plain pointers to them.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "game/battle/character.h"
#include "game/battle/character_action_choice.h"
#include "game/battle/model/chara_model_set.h"

namespace {

constexpr f32 kStep = 1.0f / 60.0f;
constexpr u32 kGrabBit = 1u << 5;
constexpr u32 kSpecialBit = 1u << 3;
constexpr u32 kGauge2Bit = 1u << 13;
// This is the bit StartGrab sets, so it tells a begun grab apart from a refused one.
constexpr u64 kGrabStarted = u64{1} << 38;

// A player character with own actions 0-299, a grabbable enemy in front,
// a full special gauge and two gauge-2 stocks.
class ActionLinks : public ::testing::Test {
 protected:
  // The case loops call this again by hand before each case. It resets only the fields named here:
  // ctx.battleFlags, the stats flags and the other bits of state C carry over from the case
  // before.
  void SetUp() override {
    records.assign(300, ActionRecord{});
    for (u16 i = 0; i < records.size(); ++i) {
      // The id equals the index, so an expected id such as 240 names the record directly. A next
      // id of 65535 means that no action follows.
      records[i].id = i;
      records[i].motionIndex = 0;
      records[i].nextActionId = 65535;
    }
    motion.length = 2.0f;
    c.m_action.actionTable = records.data();
    c.m_action.actionCount = static_cast<u32>(records.size());
    c.m_action.motionTable = &motion;
    c.m_action.motionCount = 1;
    // Action 1 runs at the start; it has no flag bits and is none of the ids the links look for.
    c.m_action.actionSlots[0].record = &records[1];
    c.m_stateA = c.m_stateB = 0;
    c.m_requestedActionId = 65535;
    c.m_action.nextAction = nullptr;
    c.m_kindFlags = kCharaKindPlayer | kCharaKindControlled;
    c.m_playerSlot = 0;
    c.m_stateC |= kCharaStateCNearGroundTest;
    c.m_stats.gauge1.value = 1000.0f;
    // Value equals maximum, so the gauge is full and holds two stocks of 200, matching the limit
    // of 2 below.
    c.m_stats.gauge2 = {400.0f, 400.0f};
    c.m_hits.gauge2Stocks = 2;
    c.m_hits.gauge2Counter = 0;
    c.m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
    target.m_stateA |= kGrabStarted << 2;  // state A bit 40: grabbable at any life
    target.m_groundPosition = target.m_position = {0.0f, 0.0f, 100.0f, 1.0f};
    c.m_movement.frontTarget = &target;
    frame.grabButtonMasks[0] = kGrabBit;
    ctx.stepSeconds = kStep;
  }
  void Press(u32 bits) { c.m_input.pressedA = bits; }
  // 65535 when nothing is queued. A grab also reads as 65535 here, because it leaves only a
  // request.
  u16 Started() const { return c.m_action.nextAction ? c.m_action.nextAction->id : 65535; }

  CCharacter c;
  CCharacter target;
  ActionContext ctx;
  SWorldFrameContext frame;
  std::vector<ActionRecord> records;
  MotionEntry motion{};
  std::array<MotionChannel, 3> channels{};
};

// Each row leaves out the button or request that won the row before, which shows the next link in
// the order. With gauge 2 alone, both stocks go at once and the last-stock action 190 starts.
TEST_F(ActionLinks, OnlyTheFirstPossibleLinkOfTheChainRuns) {
  struct Case {
    const char* name;
    u16 requested;
    u32 pressed;
    u16 started;
    bool grabbed;
  };
  const Case cases[] = {
      {"request before all", 3, kGrabBit | kSpecialBit | kGauge2Bit, 3, false},
      {"grab before special and gauge 2", 65535, kGrabBit | kSpecialBit | kGauge2Bit, 65535, true},
      {"special before gauge 2", 65535, kSpecialBit | kGauge2Bit, 240, false},
      {"gauge 2 last: both stocks at once", 65535, kGauge2Bit, 190, false},
      {"nothing pressed", 65535, 0, 65535, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    c.m_action.nextAction = nullptr;
    c.m_stateA &= ~kGrabStarted;
    c.m_requestedActionId = k.requested;
    Press(k.pressed);
    const u32 taken = RunActionChain(c, ctx, channels.data(), frame, kStep);
    // The chain must report a taken frame exactly when something was queued or a grab began.
    EXPECT_EQ(taken != 0, k.started != 65535 || k.grabbed);
    EXPECT_EQ(Started(), k.started);
    EXPECT_EQ((c.m_stateA & kGrabStarted) != 0, k.grabbed);
    if (k.grabbed) {
      EXPECT_EQ(c.m_requestedActionId, 220);
    }
  }
}

TEST_F(ActionLinks, AGrabTakesTheFirstStandPointWithRoomOrIsRefused) {
  struct Case {
    const char* name;
    GrabSpaceFn space;
    bool grabbed;
    // Zero can serve as the mark for "no warp" because neither stand point lies at z = 0.
    f32 warpZ;  // the stand point's z; 0 without a warp
  };
  const Case cases[] = {
      {"room at once", [](const CCharacter&, const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4&) { return 0u; },
       true, 0.0f},
      {"wall before the grabber: 120 before the target",
       [](const CCharacter&, const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4&) {
         // Blocks the grabber's own place only, so the first stand point at -20 is free.
         return from.z == 0.0f ? 1u : 0u;
       },
       true, -20.0f},
      {"room only 60 before the target",
       [](const CCharacter&, const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4&) {
         // Blocks 0 and -20, which leaves the second stand point at 40.
         return from.z < 30.0f ? 1u : 0u;
       },
       true, 40.0f},
      {"fixture wall everywhere",
       [](const CCharacter&, const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4&) { return 0x2000u; }, false,
       0.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    Press(kGrabBit);
    EXPECT_EQ(TryGrab(c, ctx, frame, kStep, k.space), 1u);  // the frame is taken even without room
    EXPECT_EQ((c.m_stateA & kGrabStarted) != 0, k.grabbed);
    EXPECT_EQ(c.m_requestedActionId, k.grabbed ? 220 : 65535);
    const bool warp = (c.m_stateA & kCharaStateAWarp) != 0;
    EXPECT_EQ(warp, k.warpZ != 0.0f);
    if (warp) {
      EXPECT_FLOAT_EQ(c.m_movement.warpTarget.z, k.warpZ);
    }
  }
}

TEST_F(ActionLinks, AGrabNeedsAWeakOrGrabbableTargetAndTheButton) {
  // The target is grabbable at any life here, so only the missing button can refuse the grab.
  Press(kSpecialBit);  // not the grab button
  EXPECT_EQ(TryGrab(c, ctx, frame, kStep), 0u);
  Press(kGrabBit);
  // Without the bit that allows a grab at any life, the running action and the life decide.
  target.m_stateA = 0;
  target.m_hits.runningActionId = 1012;  // bound, life 30 % at the threshold: not below it
  target.m_stats.maxLife = 1000;
  target.m_stats.life = 300;
  EXPECT_EQ(TryGrab(c, ctx, frame, kStep), 0u);
  // 299 * 100 = 29900 is below 1000 * 30 = 30000, so one point less life lets the grab through.
  target.m_stats.life = 299;
  EXPECT_EQ(TryGrab(c, ctx, frame, kStep), 1u);
}

// 199 / 200 is below one stock and the gauge is not full, so both the check and the action refuse.
// At exactly 200 one of two stocks is spent: the counter becomes 1, the gauge 0, and 185 starts
// instead of 190. The interval is 12 because the character has no ability 14.
TEST_F(ActionLinks, Gauge2BelowOneStockIsRefused) {
  c.m_stats.gauge2.value = 199.0f;
  Press(kGauge2Bit);
  EXPECT_FALSE(CanUseGauge2(c));
  EXPECT_EQ(TryGauge2Action(c, ctx, channels.data(), kStep), 0u);
  EXPECT_EQ(Started(), 65535);
  c.m_stats.gauge2.value = 200.0f;
  EXPECT_EQ(TryGauge2Action(c, ctx, channels.data(), kStep), 1u);
  EXPECT_EQ(Started(), 185);
  EXPECT_EQ(c.m_hits.gauge2Counter, 1u);
  EXPECT_EQ(c.m_stats.gauge2.value, 0.0f);
  EXPECT_NE(ctx.battleFlags & kFrameContextGauge2Player0, 0u);
  EXPECT_FLOAT_EQ(c.m_execution.statTimer1636, 12.0f);
}

TEST_F(ActionLinks, TheSpecialChargesItsGaugeWhileTheChargeActionRuns) {
  c.m_stats.gauge1.value = 990.0f;
  // Bit 31 selects the branch that charges only in action 210 with the button held, so the record
  // and heldA are both set for it.
  c.m_stats.flags |= u64{1} << 31;  // held charge
  c.m_action.actionSlots[0].record = &records[210];
  c.m_input.heldA = kSpecialBit;
  EXPECT_EQ(TrySpecialAction(c, ctx, channels.data(), kStep, 0), 0u);
  EXPECT_FLOAT_EQ(c.m_stats.gauge1.value, 991.5f);  // 90 a second
  // A full step would add 1.5. The charge must stop at 1000, and bit 61 of state B must then be
  // set.
  c.m_stats.gauge1.value = 999.9f;
  EXPECT_EQ(TrySpecialAction(c, ctx, channels.data(), kStep, 0), 0u);
  EXPECT_FLOAT_EQ(c.m_stats.gauge1.value, 1000.0f);
  EXPECT_NE(c.m_stateB & (u64{1} << 61), 0u);
}

// The record's second flag word says when the gauge charges and when an
// action is a special one; the first word's bits of the same numbers say
// neither.
TEST_F(ActionLinks, TheSecondFlagWordMarksChargingAndSpecialActions) {
  c.m_stats.gauge1.value = 900.0f;
  // With the charging bit already set, the link does not ask the model for its frame, so this test
  // needs no model.
  c.m_stateA |= u64{1} << 28;  // the charge already runs
  c.m_action.actionSlots[0].record = &records[50];
  records[50].flags = u64{1} << 19;
  EXPECT_EQ(TrySpecialAction(c, ctx, channels.data(), kStep, 0), 0u);
  EXPECT_FLOAT_EQ(c.m_stats.gauge1.value, 900.0f);
  records[50].flags = 0;
  records[50].flags2 = kActionRecord2GaugeCharges;
  // The call before found no reason to charge and cleared the bit, so it has to be set again.
  c.m_stateA |= u64{1} << 28;
  EXPECT_EQ(TrySpecialAction(c, ctx, channels.data(), kStep, 0), 0u);
  EXPECT_FLOAT_EQ(c.m_stats.gauge1.value, 901.5f);

  // A computer character starts its special unless one already runs.
  c.m_kindFlags = 0;
  c.m_stateA = 0;
  Press(kSpecialBit);
  records[50].flags2 = kActionRecord2Special;
  EXPECT_EQ(TrySpecialAction(c, ctx, channels.data(), kStep, 0), 0u);
  EXPECT_EQ(Started(), 65535);
  // The same record now has a bit only in its first flag word, which must not count as a special
  // action, so 240 starts.
  records[50].flags = u64{1} << 32;
  records[50].flags2 = 0;
  EXPECT_EQ(TrySpecialAction(c, ctx, channels.data(), kStep, 0), 1u);
  EXPECT_EQ(Started(), 240);
}

TEST(ActionChoiceConditions, PeriodicLifeLossTakesItsAmountOncePerSecondNeverBelowOne) {
  CCharacter c;
  c.m_stats.maxLife = 1000;
  c.m_stats.life = 100;
  c.m_locomotion.periodicFlags |= 1u << 6;
  c.m_locomotion.periodicLifeLoss = 30;
  // The step is slightly longer than 1/60 so that 60 steps surely pass one second despite
  // rounding: 59 steps give about 0.983 s and 60 give 1.0001 s.
  for (u32 frame = 1; frame <= 59; ++frame) TickConditionCounters(c, kStep * 1.0001f);
  EXPECT_EQ(c.m_stats.life, 100);
  TickConditionCounters(c, kStep * 1.0001f);
  EXPECT_EQ(c.m_stats.life, 70);
  for (u32 frame = 0; frame < 60 * 3; ++frame) TickConditionCounters(c, kStep * 1.0001f);
  EXPECT_EQ(c.m_stats.life, 1);  // 40, 10, then the floor
}

TEST(ActionChoiceConditions, TheFreezeQueuesSound173) {
  CCharacter c;
  c.m_hits.conditionFlags |= 1u << 2;
  // A single call with a step of ten frames is enough, and it must queue exactly one sound.
  TickConditionCounters(c, 10.0f / 60.0f * 1.0001f);
  ASSERT_EQ(c.m_sounds.queueCount, 1u);
  EXPECT_EQ(c.m_sounds.queue[0].id, 173);
}

// Code 2 is the grab code. In the second row it stands in slots 0 and 5 and the higher slot wins;
// a row without it gives an empty mask.
TEST(ActionChoiceGrabButton, TheHighestGrabCodeGivesTheMask) {
  EXPECT_EQ(GrabButtonMask({0, 2, 0, 0, 0, 0, 0, 0}), 1u << 1);
  EXPECT_EQ(GrabButtonMask({2, 0, 0, 0, 0, 2, 1, 0}), 1u << 5);
  EXPECT_EQ(GrabButtonMask({0, 0, 0, 0, 0, 0, 0, 0}), 0u);
}

}  // namespace
