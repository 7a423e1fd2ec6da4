/*
 * Runs UpdateGauge2State on a prepared character and compares the flags, counters and timers it
 * leaves. Tests start from SetUp's state: a player in slot 0, mode bit 56 and sequence bit 59 set,
 * and 12 on statTimer1636. The character and context carry over between calls inside one test, so
 * the steps of a test depend on their order.
 */
#include <gtest/gtest.h>

#include "game/battle/character_execution.h"
#include "game/battle/execution_test_support.h"

namespace {

constexpr u64 G2B(u32 bit) { return u64{1} << bit; }
constexpr u32 kG2TestFrozen = (1u << 8) | (1u << 9) | (1u << 10) | (1u << 16) | (1u << 20);

class Gauge2 : public ::exec_test::ExecutionFixture {
 protected:
  void SetUp() override {
    ExecutionFixture::SetUp();
    c.m_kindFlags |= kCharaKindPlayer;
    c.m_playerSlot = 0;
    c.m_stats.flags |= G2B(56) | G2B(59);  // the mode runs, an action of the sequence with it
    ctx.battleFlags = (1u << 11) | (1u << 26);
    c.m_execution.statTimer1636 = 12.0f;
  }
};

TEST_F(Gauge2, After190AFollowUpOf193FreezesTheOthersAndKeepsTheMode) {
  Running(190, &Rec(193));
  UpdateGauge2State(c, ctx);
  EXPECT_TRUE(c.m_stats.flags & G2B(56));
  // Equality with the mask demands all five bits; a plain truth test would pass with one of them
  // set.
  EXPECT_EQ(ctx.battleFlags & kG2TestFrozen, kG2TestFrozen);
  EXPECT_FALSE(ctx.battleFlags & (1u << 26));
  EXPECT_TRUE(c.m_stateB & G2B(8));
  EXPECT_EQ(c.m_execution.statTimer1636, 12.0f);
}

TEST_F(Gauge2, After190AFollowUpOf191EndsTheMode) {
  c.m_hits.gauge2Counter = 4;
  Running(190, &Rec(191));
  UpdateGauge2State(c, ctx);
  EXPECT_FALSE(c.m_stats.flags & (G2B(56) | G2B(59)));
  EXPECT_EQ(ctx.battleFlags, 0u);  // player bit, start bit and freeze all gone
  EXPECT_EQ(c.m_hits.gauge2Counter, 0u);
  EXPECT_EQ(c.m_execution.statTimer1636, 0.0f);
  EXPECT_TRUE(c.m_stateB & G2B(9));
}

TEST_F(Gauge2, TheSequenceGoesOnThrough185And191) {
  Running(185, &Rec(191));
  UpdateGauge2State(c, ctx);
  EXPECT_TRUE(c.m_stats.flags & G2B(56));
  Running(191, &Rec(187));
  UpdateGauge2State(c, ctx);
  EXPECT_FALSE(c.m_stats.flags & G2B(59));  // no sequence action runs now
  EXPECT_TRUE(c.m_stats.flags & G2B(56));
  // 193 followed by anything but 191 ends the mode; the counter stays.
  c.m_hits.gauge2Counter = 2;
  c.m_stats.flags |= G2B(59);
  Running(193, &Rec(0));
  UpdateGauge2State(c, ctx);
  EXPECT_FALSE(c.m_stats.flags & G2B(56));
  EXPECT_EQ(c.m_hits.gauge2Counter, 2u);
}

// The finish follows from counter against stocks: 3 of 5 leaves two and expects 186, while 5 of 5
// leaves none and expects 192.
TEST_F(Gauge2, WhenTimeIsUpTheFinishingActionDependsOnTheStocksLeft) {
  struct Case {
    u32 counter, stocks;
    u16 finish;
  };
  for (const Case k : {Case{3, 5, 186}, Case{5, 5, 192}}) {
    // The previous case leaves a finishing state behind, so the fixture is set up again for each
    // case.
    SetUp();
    c.m_stats.flags = G2B(56);  // the mode runs, no sequence action
    c.m_hits.gauge2Counter = k.counter;
    c.m_hits.gauge2Stocks = k.stocks;
    c.m_stats.levelGauge = 150.0f;
    // Half a step remains, so a single update uses up the time and has to start the finish.
    c.m_execution.statTimer1636 = 0.5f * kDt;
    Running(191);
    UpdateGauge2State(c, ctx);
    ASSERT_NE(c.m_action.nextAction, nullptr);
    EXPECT_EQ(c.m_action.nextAction->id, k.finish);
    EXPECT_EQ(c.m_hits.gauge2Counter, 0u);
    EXPECT_EQ(c.m_stats.levelGauge, 0.0f);
    // The finishing window opens at its full 0.5; the update that opens it takes nothing off.
    EXPECT_EQ(c.m_execution.statTimer1636, 0.5f);
    EXPECT_TRUE(c.m_stats.flags & G2B(57));
  }
  // The finishing window runs out and the mode ends.
  Running(186);
  c.m_action.nextAction = nullptr;
  // 0.6 is longer than the 0.5 window, so one update closes it.
  ctx.dt = 0.6f;
  UpdateGauge2State(c, ctx);
  EXPECT_FALSE(c.m_stats.flags & (G2B(56) | G2B(57)));
  EXPECT_FALSE(ctx.battleFlags & ((1u << 11) | (1u << 26)));
}

TEST_F(Gauge2, TheModesTimeIsHeldAndTheFinishWaitsForTheGround) {
  c.m_stats.flags &= ~G2B(59);
  Running(191);
  ctx.battleFlags |= 1u << 29;
  UpdateGauge2State(c, ctx);
  EXPECT_EQ(c.m_execution.statTimer1636, 12.0f);
  ctx.battleFlags &= ~(1u << 29);
  c.m_stats.flags |= G2B(18);
  UpdateGauge2State(c, ctx);
  EXPECT_EQ(c.m_execution.statTimer1636, 12.0f);
  c.m_stats.flags &= ~G2B(18);
  UpdateGauge2State(c, ctx);
  // Exactly one step is gone, which shows that neither of the two held updates took any time.
  EXPECT_FLOAT_EQ(c.m_execution.statTimer1636, 12.0f - kDt);

  c.m_execution.statTimer1636 = 0.0f;
  c.m_stateC |= G2B(0);  // airborne
  UpdateGauge2State(c, ctx);
  EXPECT_FALSE(c.m_stats.flags & G2B(57));
  EXPECT_EQ(c.m_action.nextAction, nullptr);
}

TEST_F(Gauge2, DefeatEndsTheModeAndThaws) {
  ctx.battleFlags |= kG2TestFrozen;
  c.m_stateA |= kCharaStateADefeated;
  // Slot 1 owns bit 12, so bit 11 from SetUp now stands for the other player and has to survive.
  c.m_playerSlot = 1;
  ctx.battleFlags |= 1u << 12;
  Running(191);
  UpdateGauge2State(c, ctx);
  EXPECT_FALSE(c.m_stats.flags & G2B(56));
  EXPECT_EQ(ctx.battleFlags, 1u << 11);  // only the other player's bit stays
}

}  // namespace
