/*
 * Checks spending against a table of balances and the order bit next to another flag, then sets
 * the counter to 0 and restores the flag word.
 */
#include "game/battle/rules/support_orders.h"

#include <gtest/gtest.h>

#include "game/battle/state/battle_state.h"

namespace {

TEST(SupportOrders, SpendingNeverGoesBelowZeroAndKeepsAtMostSixThousand) {
  struct Case {
    // The third row is capped on entry: 9000 becomes 6000, and 5000 remain.
    u32 points, cost, left;
  } const cases[] = {{3500, 1000, 2500}, {700, 1000, 0}, {9000, 1000, 5000}, {2000, 0, 2000}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    SetCallPoints(c.points);
    EXPECT_EQ(SpendCallPoints(c.cost), c.left);
    EXPECT_EQ(GetCallPoints(), c.left);
  }
  SetCallPoints(0);
}

TEST(SupportOrders, TheOrderBitIsBit27OfTheDisplayFlags) {
  const u32 saved = g_BattleGlobals.displayFlags;
  // Another flag is up beforehand, so overwriting the whole word would be noticed.
  g_BattleGlobals.displayFlags = kDisplayFlagDuelOnly;
  RaiseOrderActive();
  EXPECT_TRUE(IsOrderActive());
  EXPECT_EQ(g_BattleGlobals.displayFlags, kDisplayFlagDuelOnly | (1u << 27));
  ClearOrderActive();
  EXPECT_FALSE(IsOrderActive());
  EXPECT_EQ(g_BattleGlobals.displayFlags, kDisplayFlagDuelOnly) << "only bit 27 goes";
  g_BattleGlobals.displayFlags = saved;
}

}  // namespace
