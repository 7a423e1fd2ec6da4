/*
 * Holds the call points in one counter whose writes all go through SetCallPoints and its cap, and
 * keeps the running order as one bit of the shared display flags.
 */
#include "game/battle/rules/support_orders.h"

#include <algorithm>

#include "game/battle/state/battle_state.h"

namespace {
u32 s_callPoints = 0;
}  // namespace

u32 GetCallPoints() { return s_callPoints; }

void SetCallPoints(u32 points) { s_callPoints = std::min(points, kCallPointsMax); }

u32 SpendCallPoints(u32 cost) {
  // Unsigned subtraction would wrap, so 700 - min(700, 1000) gives 0.
  SetCallPoints(s_callPoints - std::min(s_callPoints, cost));
  return s_callPoints;
}

void RaiseOrderActive() { g_BattleGlobals.displayFlags |= kDisplayFlagOrderActive; }
void ClearOrderActive() { g_BattleGlobals.displayFlags &= ~kDisplayFlagOrderActive; }
bool IsOrderActive() { return (g_BattleGlobals.displayFlags & kDisplayFlagOrderActive) != 0; }
