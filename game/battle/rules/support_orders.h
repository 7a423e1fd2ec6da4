#pragma once
// The player's support orders: the call points a support call costs (the
// field's support gauge) and bit 27 of the display flag word, up while an
// order runs (its cut-in shows, the call notice waits and the summoned
// figures stay).
#include "game/battle/state/battle_flags.h"
#include "platform/types.h"

constexpr u32 kDisplayFlagOrderActive = kDisplayFlagKeepFigures;
constexpr u32 kCallPointsMax = 6000;

[[nodiscard]] u32 GetCallPoints();
// Capped at 6000.
void SetCallPoints(u32 points);
// Takes `cost`, never below 0, and caps what remains at 6000; answers what
// remains.
u32 SpendCallPoints(u32 cost);

void RaiseOrderActive();
void ClearOrderActive();
[[nodiscard]] bool IsOrderActive();
