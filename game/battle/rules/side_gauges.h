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
// An objective of the objective slots decided for (won) or against (lost)
// the players.
void ObjectiveWon(u32 id);
void ObjectiveLost(u32 id);
