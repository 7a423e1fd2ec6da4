#pragma once
// The bits of the event HUD state's flag word (SBattleEventHudData::hudFlags),
// mostly set by event actions and read by event conditions, the battle frame,
// the situation checks and the AI.
#include "platform/types.h"

constexpr u32 kEventHudLeaderSwitch = 1u << 2;   // set by the leader switch
constexpr u32 kEventHudSystemGate = 1u << 3;     // CBattleEventSystem::TestHudStateBit
// Field characters start no idle actions; the sound director holds it in
// game mode 3 while enemies fight near a player.
constexpr u32 kEventHudNoIdleActions = 1u << 4;
constexpr u32 kEventHudNoAmbush = 1u << 5;       // suppresses the night ambush
constexpr u32 kEventHudClockStopA = 1u << 6;     // stops the clock in game mode 3
constexpr u32 kEventHudBrightLight = 1u << 7;    // raises the light level
constexpr u32 kEventHudClockStopB = 1u << 8;     // stops the clock in game mode 3
constexpr u32 kEventHudSideScenarioOpen = 1u << 9;  // set by event flag action 21: a side scenario's warps are open
