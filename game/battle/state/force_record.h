#pragma once
// The force records of the battle's force table: what a player controls (a
// leader officer with its troop, command and character), its tallies, order
// and warp state. The table's operations live in game/battle/rules; the
// records and the table's layout are here so that the battle world reaches a
// player's force without the rules library.
#include <cstddef>

#include "engine/core/maths.h"
#include "platform/types.h"

struct COfficer;
class CTroop;
class CAiCommand;
class CCharacter;
struct SSpawnGroup;

constexpr u32 kForceCount = 4;
constexpr u32 kForceSkillRewards = 16;
constexpr u32 kForceMaterialCount = 130;
constexpr u32 kForceTallyCap = 9999;
constexpr u8 kForceMountNone = 255;
constexpr u32 kForceSlotAreaNone = 32;

constexpr u32 kForceFlagActive = 1u << 0;
constexpr u32 kForceFlagUnknownBit1 = 1u << 1;  // set and cleared by event actions; nothing here reads it
constexpr u32 kForceFlagUnknownBit2 = 1u << 2;  // set and cleared by event actions; nothing here reads it
constexpr u32 kForceFlagNoRevival = 1u << 3;     // the leader's character never gets the revival bit
constexpr u32 kForceFlagTookOfficer = 1u << 4;  // the leader took over an officer of the scenario

// Orders of a force's leader when no player drives it.
enum EForceOrder : u32 {
  eFO_NONE = 0,
  eFO_ADVANCE = 1,
  eFO_ATTACK_LEADER = 2,
  eFO_STOP = 3,
  eFO_HELD = 4,
  eFO_DIRECTED = 5,
};

// 464 bytes, stored as they are in a suspend image (pointers as indexes).
struct CForce {
  i32 index = -1;
  u32 flags = 0;
  u32 order = eFO_NONE;
  i32 orderValue = -1;
  i32 orderValue2 = -1;
  u32 coolDown = 0;
  COfficer* leader = nullptr;
  CTroop* leaderTroop = nullptr;
  CAiCommand* leaderCommand = nullptr;  // while spawned; not saved
  CCharacter* character = nullptr;      // while spawned; not saved
  SSpawnGroup* spawnGroup = nullptr;
  u32 leaderSpawned = 0;
  u32 specialKos = 0;
  u32 totalSpecialKos = 0;
  u32 tallyC = 0;
  u32 tallyD = 0;
  u32 word84 = 0;
  u32 slotCounters[2] = {};
  u32 slotAreas[2] = {kForceSlotAreaNone, kForceSlotAreaNone};
  i32 slotObjectives[2] = {-1, -1};
  u32 gaugeALevel = 0;
  u32 gaugeBLevel = 0;
  u32 killCount = 0;      // the units its characters and troops defeated; capped at 9,999
  u32 priorityKills = 0;  // priority troops' leaders defeated; capped at 9,999
  u32 word128 = 0;
  u32 experienceGained = 0;
  u32 words136[2] = {};
  orgl::S_FLOAT_VECTOR4 storedPosition{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 savedPosition{0.0f, 0.0f, 0.0f, 1.0f};
  f32 savedFacing = 0.0f;
  i32 riddenGroup = -1;
  u32 words184[2] = {};
  u8 mount = kForceMountNone;
  u8 pickupCountA = 0;
  u8 pickupCountB = 0;
  u8 tenths = 0;
  u8 itemRecords[9][24] = {};
  f32 chatterTimer = -1.0f;
  u32 chatterDue = 0;
  u32 chatterKind = 0;
  u32 warpArmed = 1;
  f32 warpCoolDown = 0.0f;
  f32 warpPosition[4] = {};
  f32 boxTimer = 0.0f;
  u32 word452[3] = {};

  bool IsActive() const { return (flags & kForceFlagActive) != 0; }
};
static_assert(sizeof(CForce) == 464);
static_assert(offsetof(CForce, leader) == 24 && offsetof(CForce, spawnGroup) == 56 && offsetof(CForce, tallyD) == 80);
static_assert(offsetof(CForce, slotCounters) == 88 && offsetof(CForce, gaugeALevel) == 112);
static_assert(offsetof(CForce, experienceGained) == 132 && offsetof(CForce, storedPosition) == 144);
static_assert(offsetof(CForce, savedFacing) == 176 && offsetof(CForce, mount) == 192);
static_assert(offsetof(CForce, itemRecords) == 196 && offsetof(CForce, chatterTimer) == 412);
static_assert(offsetof(CForce, warpPosition) == 432 && offsetof(CForce, boxTimer) == 448);

// The force table: the two players' force pointers, then the four records.
struct CForceTable {
  CForce* playerForces[2] = {};
  CForce forces[kForceCount];
  u32 modeWord = 0;
  u32 secondWord = 0;
  u32 forcedSwitchTarget = kForceCount;
  u32 switchTarget = kForceCount;
  u32 counterWord = 0;
  u16 aiCounters[2] = {};
  i32 skillIds[kForceSkillRewards] = {};
  u32 skillLevels[kForceSkillRewards] = {};
  u32 rewardCount = 0;
  u32 fieldSkillFlag = 0;
  u32 materialCounts[kForceMaterialCount] = {};

  CForce* Get(u32 index) { return index < kForceCount ? &forces[index] : nullptr; }
  const CForce* Get(u32 index) const { return index < kForceCount ? &forces[index] : nullptr; }
  // The index of a record of this table; 0xFFFFFFFF for null or a foreign pointer.
  u32 IndexOf(const CForce* force) const {
    for (u32 i = 0; i < kForceCount; ++i)
      if (force == &forces[i]) return i;
    return 0xFFFFFFFFu;
  }
  // 0 or 1 when a player owns the force, 2 otherwise.
  u32 GetPlayerSlotOfForce(const CForce* force) const {
    for (u32 p = 0; p < 2; ++p)
      if (force && playerForces[p] == force) return p;
    return 2;
  }
};

// The battle's force table; null before the boot made it.
extern CForceTable* g_pForceTable;
