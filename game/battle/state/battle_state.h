#pragma once
// Battle-wide state the presentation reads: the battle flag word, the battle
// world's player-slot map and the battle main object's stage. Null pointers
// mean "no battle". The game mode and the player count are the running
// battle's summary (`GetGameMode`, `IsTwoPlayerBattle`).
#include "engine/core/maths.h"
#include "platform/types.h"

class CCharacter;
class CStage;

// Battle flag word bits read here.
constexpr u64 kBattleFlagLockScriptedEndYaw = u64{1} << 5;  // a camera request cannot set the end yaw

struct SBattleGlobals {
  u64 flags = 0;  // the battle flag word
  u32 displayFlags = 0;  // the game resource manager's display flags, as the frame saw them
  u8 voiceByte = 0;      // the game resource manager's voice byte
  u32 localPlayer = 0;   // the local player's number in an online battle
  u32 result = 8;        // the battle result; 8 undecided
};
extern SBattleGlobals g_BattleGlobals;

// The battle's tallies; both saturate at the top of a u32.
struct SBattleTallies {
  u32 first = 0;
  u32 player = 0;
};
extern SBattleTallies g_BattleTallies;
void AddBattleTally(u32 amount);
void AddPlayerTally(u32 amount);

// World flag word bits.
constexpr u32 kWorldFlagCharacterPassDone = 1u << 0;
constexpr u32 kWorldFlagSplitView = 1u << 1;
constexpr u32 kWorldFlagEvent = 1u << 10;

class CBattleWorld {
 public:
  static constexpr u32 kPlayerIndexCount = 8;
  // The player slot (0 or 1) whose options apply to a character's player
  // index; 0 for an index outside the map.
  u32 GetPlayerSlot(u32 playerIndex) const { return playerIndex < kPlayerIndexCount ? m_playerSlots[playerIndex] : 0; }
  // A figure linked to `owner`, taken from the unit manager's linked
  // spawn and placed at pose[0] facing pose[1]; null when refused.
  CCharacter* SpawnLinkedCharacter(CCharacter* owner, const orgl::S_FLOAT_VECTOR4 pose[2], u32 value, i32 kind,
                                   u64 value2);

  u8 m_playerSlots[kPlayerIndexCount] = {};
  u32 m_flags = 0;  // the world flag word
  f32 m_slowMotionFactor = 1.0f;  // 1 normal speed; below 1 the battle runs slowed
  f32 m_slowMotionSeconds = 0.0f;  // how long a shot's slow motion lasts
  CCharacter* m_duelCharacters[2] = {};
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
