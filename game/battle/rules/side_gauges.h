#pragma once
// The side gauges' frame rule: the pending deductions and gains recorded
// by the tallies (battle_managers.h) become changes of the enemy's gauge,
// and a change of its level is announced.
#include "platform/types.h"

constexpr u32 kSideEventFifties = 0;
constexpr u32 kSideEventThousands = 1;
constexpr u32 kSideEventCountA = 2;
constexpr u32 kSideEventCountB = 3;
constexpr u32 kSideEventObjective = 4;
constexpr u32 kSideEventDeduction = 5;

void UpdateSideGauges(f32 s);
// Step 1 of the frame rule: the periodic bonus for the enemy's side while
// player 0's force has a leader, at most one a call, the timer then raised
// by whole periods (game parameter 45, seconds) until it is positive.
void RunPeriodicBonus(f32 s);
// The bonus period in seconds (0 when the data gives none).
f32 PeriodicBonusPeriod();
// A restored timer lies within one period either side of 0 (a running
// battle keeps it in (-step, period]); anything else is refused.
[[nodiscard]] bool IsPeriodicBonusTimerSound(f32 timer);
// An objective of the objective slots decided for (won) or against (lost)
// the players.
void ObjectiveWon(u32 id);
void ObjectiveLost(u32 id);
