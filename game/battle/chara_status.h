#pragma once
// A player character's timed statuses: up to 13 at once, each started by a
// shot the character launches and run down once a frame. Bit n of the flag
// word is set while status n is carried; other code reads those bits.
#include "engine/core/maths.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/model/chara_model_set.h"
#include "platform/types.h"

class CCharacter;
struct ShotParam;
struct SCharaStats;

enum E_STATUS_ID : u16 {
  eSTATUS_ATTACK_AURA = 0,
  eSTATUS_TRAIL_CLONES = 1,
  eSTATUS_SPREAD_CLONES = 2,
  eSTATUS_BUFF = 3,
  eSTATUS_COMPANION = 4,
  eSTATUS_QUICK_BARRAGE = 5,
  eSTATUS_RANDOM_BUFF = 6,
  eSTATUS_SLOW_BARRAGE = 7,
  eSTATUS_POWER_UP = 8,
  eSTATUS_ATTACK_PROPERTY = 9,
  eSTATUS_GUARD_POINTS = 11,
  eSTATUS_RAGE = 12,
  eSTATUS_TRANSLUCENT = 15,
  eSTATUS_GAUGE_REFILL = 17,
  eSTATUS_FOLLOW_UP_STRIKE = 18,
  eSTATUS_ATTACK_LEVEL = 19,
  eSTATUS_LEVEL_22 = 22,
  eSTATUS_BLOCK = 23,
  eSTATUS_LIFE_STEAL = 25,
  eSTATUS_UNFLINCHING = 26,
  eSTATUS_SPEED_UP = 28,
  eSTATUS_DURATION_BONUS = 29,
  eSTATUS_RANGED_UNGUARDED = 30,
  eSTATUS_VALUE_31 = 31,
  eSTATUS_VALUE_32 = 32,
  eSTATUS_NO_AUTO_GUARD = 35,
  eSTATUS_VALUE_36 = 36,
  eSTATUS_VALUE_37 = 37,
};
constexpr u16 kStatusNone = 65535;

// Translucency bits 4-5 of a render block's flags.
constexpr u32 kRenderBlockTranslucent = ViewFaded(0) | ViewFaded(1);  // both views drawn translucent

struct StatusSlot {
  u16 id = kStatusNone;
  u16 value = 0;
  u16 value2 = 0;
  u16 value3 = 0;
  f32 remaining = -1.0f;  // seconds
  bool IsEmpty() const { return id == kStatusNone; }
};

class CCharaStatus {
 public:
  static constexpr u32 kSlotCount = 13;

  void StartFromShot(CCharacter* character, const ShotParam& shot);
  void Update(CCharacter* character, f32 step);
  // Empties every slot without end actions; the mimic request stays.
  void Reset();
  void EndAll(CCharacter* character);
  // Ends statuses 1, 2 and 4 with their figures.
  void DismissFigures(CCharacter* character);
  // The slot holding `id`, else the first empty one, else slot 0.
  StatusSlot& FindSlot(u32 id);
  // 1 when newly started, 0 when refreshed or the slot holds another status.
  u32 StartSimple(u16 id, StatusSlot& slot, const CCharacter* character, const ShotParam& shot);
  // Status 19's level; 0 when not carried.
  i16 GetAttackLevel();
  void EmitFollowUpStrike(CCharacter* character, const orgl::S_FLOAT_VECTOR4& hitDirection,
                          const orgl::S_FLOAT_VECTOR4& hitPoint);
  void SyncCompanion(CCharacter* character, const StatusSlot& slot);

  bool Has(u32 id) const { return id < 64 && (flags >> id) & 1u; }

  StatusSlot slots[kSlotCount];
  u64 flags = 0;
  u16 propertyValue = 0;
  u16 propertyMask = 0;
  u8 level22 = 0;
  u8 endRequest23 = 0;
  u8 mimicRequest = 0;

 private:
  f32 Duration(const ShotParam& shot) const;
  void End(CCharacter* character, StatusSlot& slot);
  void EndById(CCharacter* character, u16 id);
  void StartClones(CCharacter* character, const ShotParam& shot, u16 id, u32 count);
  void StartCompanion(CCharacter* character, const ShotParam& shot);
  void UpdateTrail(CCharacter* character, StatusSlot& slot, f32 step);
  void UpdateSpread(CCharacter* character, StatusSlot& slot, f32 step);
  void UpdateBarrage(CCharacter* character, StatusSlot& slot, f32 step);
  void FireBarrageShot(CCharacter* character, const StatusSlot& slot);
  void FireTimelineBurst(CCharacter* character);
};

// The first gauge's value += amount, clamped to [0, its maximum]; the
// second for AddSecondGaugeValue.
void AddGaugeValue(SCharaStats* stats, f32 amount);
void AddSecondGaugeValue(SCharaStats* stats, f32 amount);
// Shrinks bones 5-8 and 25-26 of a companion's pose to nothing.
void HideCompanionBones(CCharacter* character);

// The trail rings of player slots 0 and 1: 30 recorded ground positions,
// facings and action ids each.
struct StatusTrailEntry {
  orgl::S_FLOAT_VECTOR4 ground{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 facing{0.0f, 0.0f, 1.0f, 0.0f};
  u32 actionId = 65535;
};
constexpr u32 kStatusTrailLength = 30;
extern StatusTrailEntry g_statusTrailRings[2][kStatusTrailLength];
