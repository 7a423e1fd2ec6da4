#pragma once
// Hits and breaks of stage objects: who may hit a part, hit points per
// object or per part by the break mode (1 the object's, 2 the part's, 3
// never broken by a whole-object break), the break with its effect, sounds,
// debris and collision change, the shots of broken parts, the event
// command's break and repair. The part collision boxes are in
// stage_object.h (CStageObject::SetupCollision and the rest).
//
// Characters hit objects from the deferred-command workers: every entry
// point here takes the object set's hit lock.
#include "engine/core/maths.h"
#include "game/stage/stage_object.h"

class CStageObjectSet;

// The hitting character as the damage rules read it; the character code
// fills it for each hit.
struct StageAttacker {
  u64* stateFlags = nullptr;  // bit 36: this attack has damaged a stage object part
  bool stateBit0 = false;     // bit 0 of the action state byte
  bool hasPlayerRecord = false;
  u32 playerMode = 0;
  bool hasBodyRecord = false;
  u32 bodyClass = 0;
  u32 bodyState = 0;
  u8 side = 2;  // the hit's side byte (GetHitSide: 1 or 2, else 0)
  void* character = nullptr;  // the hitting character, in whose name part shots fly
  // What the hit trigger reads; the character code resolves a linked
  // character (kind flag bit 30) before it fills these.
  bool attackActive = true;      // the attack's timing window holds
  bool playerControlled = false;  // kind flag bit 1
  i16 playerSlot = 0;
};
inline constexpr u64 kAttackerHitStageObject = u64{1} << 36;

// What the damage rules use of the battle, the online layer and the stage
// shots; installed once (null: an offline battle, no shots, no reports).
class IStageDamageServices {
 public:
  virtual ~IStageDamageServices() = default;
  // Battle flag word bit 3.
  virtual bool IsOnlineBattle() = 0;
  // Online connection word bit 8.
  virtual bool OnlineBreaksAllowed() = 0;
  virtual void ReportHit(u32 listIndex, u32 part, const orgl::S_FLOAT_VECTOR4& position,
                         const orgl::S_FLOAT_VECTOR4& direction) = 0;
  // `character` is the hit's character (null: none), in whose name the
  // shots fly.
  virtual void SpawnPartBreakShots(CStageObject* object, u32 part, u8 side, const orgl::S_FLOAT_VECTOR4& position,
                                   const orgl::S_FLOAT_VECTOR4& direction, void* character) = 0;
  virtual void SpawnPartEventShots(CStageObject* object, u32 part, u8 side, const orgl::S_FLOAT_VECTOR4& position,
                                   const orgl::S_FLOAT_VECTOR4& direction, void* character) = 0;
};
void SetStageDamageServices(IStageDamageServices* services);
IStageDamageServices* GetStageDamageServices();

// The blocked-hit effect (played on layer 0) and its sound (a sound
// manager id).
inline constexpr u32 kStageBlockedHitEffect = 11;
inline constexpr u32 kStageBlockedHitSound = 154;
// Debris of a part break bursts outward.
inline constexpr u32 kStageBreakDebrisMode = 3;

// The entry point for character hits.
void HitStageObjectPart(CStageObject* object, u32 part, StageAttacker* attacker, const orgl::S_FLOAT_VECTOR4& position,
                        const orgl::S_FLOAT_VECTOR4& direction);
[[nodiscard]] bool CanStageObjectBeHitBy(const CStageObject* object, u32 part, const StageAttacker* attacker);
void DamageStageObjectPart(CStageObject* object, u32 part, StageAttacker* attacker,
                           const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& direction, bool* hit,
                           bool* broken, bool playEffects, bool allowBreak);
void SpawnStageObjectBreakShots(CStageObject* object, u32 part, const StageAttacker* attacker,
                                const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& direction);
// A break's effect placement: the position, and the direction with w = 0,
// minus the object's world z axis for types with flags A bit 1; a zero
// direction becomes the reference point minus the position, one shorter
// than 1.1920929e-5 then (0, 0, 1, 0); normalised. Nothing consumes it: a
// break's debris takes the position and direction the break was given.
struct StageBreakPlacement {
  orgl::S_FLOAT_VECTOR4 position;
  orgl::S_FLOAT_VECTOR4 direction;
};
[[nodiscard]] StageBreakPlacement PlaceBreakEffect(const CStageObject& object, const orgl::S_FLOAT_VECTOR4& position,
                                                   const orgl::S_FLOAT_VECTOR4& direction,
                                                   const orgl::S_FLOAT_VECTOR4& reference);
void BreakStageObjectPart(CStageObject* object, u32 part, const orgl::S_FLOAT_VECTOR4& position,
                          const orgl::S_FLOAT_VECTOR4& direction);
void BreakAllStageObjectParts(CStageObject* object, const orgl::S_FLOAT_VECTOR4& position,
                              const orgl::S_FLOAT_VECTOR4& direction);
// Object hit points 0, then every part.
void BreakStageObjectNow(CStageObject* object, const orgl::S_FLOAT_VECTOR4& position,
                         const orgl::S_FLOAT_VECTOR4& direction);
// Over the parts of break mode 1 or 2: all broken (state 1) or all intact
// (state 0); without such parts true only for state 0.
[[nodiscard]] bool AreStageObjectPartsInState(const CStageObject* object, u32 state);

// Stage start: the debris pool (200 pieces) and the effect request list
// (128 entries) into the stage; false (neither kept) when memory runs out.
[[nodiscard]] bool StartStageEffectsAndDebris(CStage* stage, orgl::IMemoryAllocator* allocator);
// The stage frame's share: the effect requests and the debris, under the
// active set's hit lock (null set: no lock).
void UpdateStageEffectsAndDebris(CStage* stage, CStageObjectSet* set, f32 step);
// Stage reset: every debris piece released, every request dropped (their
// effects are left to the effect manager's own reset).
void ResetStageEffectsAndDebris(CStage* stage);
// Stage end, before the object sets go: live requests point into their
// part records.
void EndStageEffectsAndDebris(CStage* stage);
