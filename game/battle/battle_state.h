#pragma once
// Battle-wide state the presentation reads: the battle flag word, the battle
// world's player-slot map and the battle main object's stage. Null pointers
// mean "no battle". The game mode and the player count are the running
// battle's summary (`GetGameMode`, `IsTwoPlayerBattle`).
#include "platform/types.h"

class CStage;

// Battle flag word bits read here.
constexpr u64 kBattleFlagLockScriptedEndYaw = u64{1} << 5;  // a camera request cannot set the end yaw

struct SBattleGlobals {
  u64 flags = 0;  // the battle flag word
};
extern SBattleGlobals g_BattleGlobals;

class CBattleWorld {
 public:
  static constexpr u32 kPlayerIndexCount = 8;
  // The player slot (0 or 1) whose options apply to a character's player
  // index; 0 for an index outside the map.
  u32 GetPlayerSlot(u32 playerIndex) const { return playerIndex < kPlayerIndexCount ? m_playerSlots[playerIndex] : 0; }
  u8 m_playerSlots[kPlayerIndexCount] = {};
  f32 m_slowMotionFactor = 1.0f;  // 1 normal speed; below 1 the battle runs slowed
};
extern CBattleWorld* g_pBattleWorld;

// The slot of a player index through the running world; 0 without one.
inline u32 GetPlayerSlotOfIndex(u32 playerIndex) {
  return g_pBattleWorld ? g_pBattleWorld->GetPlayerSlot(playerIndex) : 0;
}

class CBattleMain {
 public:
  CStage* m_stage = nullptr;  // the cameras' ground and collision queries
};
extern CBattleMain* g_pBattleMain;
