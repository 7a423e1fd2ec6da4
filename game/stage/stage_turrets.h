#pragma once
// Stage shooters and their shots: the bombardment (kind 6) launches from
// its muzzles, aims at a player standing in one of its target cells and
// drops a shot from 5000 above a ground point near the player; the turret
// (kind 18) fires shot 122 from each muzzle on its own clock. The shot
// operations hand the battle world a `StageShotRequest`
// (stage_kind_services.h); without the battle nothing is fired.
#include "game/stage/stage_effects.h"
#include "game/stage/stage_kind_services.h"
#include "game/stage/stage_object.h"
#include "game/stage/stage_object_tables.h"

struct StageAttacker;

inline constexpr u32 kStageShotWord = 20;
inline constexpr u32 kStageTurretShot = 122;
inline constexpr u32 kStageTurretAnchors = 50;  // the arrays' size; later anchors never fire
inline constexpr u32 kStageBombardmentTries = 10;  // random impact points before the sub-cell scan

// The battle world's shot at the position; false when none was made.
bool SpawnStageShot(CStageObject* object, u32 shotId, u8 side, const orgl::S_FLOAT_VECTOR4& position,
                    const orgl::S_FLOAT_VECTOR4& direction, void* character);
// A part's shot, whose source is the object; nothing for id 65535.
bool SpawnStagePartShot(u32 shotId, bool launch, u8 side, CStageObject* object, const orgl::S_FLOAT_VECTOR4& position,
                        const orgl::S_FLOAT_VECTOR4& direction, void* character);
// The hit's side when it is 1 or 2, else 0 (also without a hit).
u8 GetHitSide(const StageAttacker* attacker);
// A broken part's shots from its shot record: A, then B, each for the side
// in the character's name; true when A was made, else whether B was.
bool SpawnStagePartShots(const StageShotRecord& record, u8 side, CStageObject* object,
                         const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& direction, void* character);
// The part's shot record. The part definitions and type records name no
// shot index the stage file places, so a part has none and fires nothing.
const StageShotRecord* FindPartShotRecord(const CStageObject& object, u32 part);

// Anchor i as a muzzle: its position and direction through the world
// matrix; false past the object's anchors.
[[nodiscard]] bool GetStageMuzzle(const CStageObject* object, u32 anchor, orgl::S_FLOAT_VECTOR4* position,
                                  orgl::S_FLOAT_VECTOR4* direction);

class CStageBombardment : public CStagePlacedObject {
 public:
  explicit CStageBombardment(u16 typeBits) : CStagePlacedObject(typeBits) {}

  void InitTransform(const StageObjectTransform& transform) override;
  void Update(f32 step) override;  // no placement motion

  // The record the kind parameter selects (0xFFFFFFFF: record 0); null
  // when the tables hold none.
  const StageBombardmentRecord* GetRecord() const;
  // The impact point near the target cell for the ground mode: up to 10
  // random tries, then the middle of the first acceptable sub-cell of the
  // cell; false when there is none (the shot is given up).
  [[nodiscard]] static bool PickImpactPoint(i32 cellX, i32 cellZ, i8 groundMode, f32* x, f32* z);

  f32 m_startTimer = 0.0f;
  f32 m_intervalTimer = 0.0f;
  f32 m_aimTimer = 0.0f;
  f32 m_dropTimer = 0.0f;
  orgl::S_FLOAT_VECTOR4 m_dropPoint{0.0f, 0.0f, 0.0f, 1.0f};
  EffectHandle m_launchEffect = kInvalidEffectHandle;

 private:
  void Launch(const StageBombardmentRecord& record);
  void Aim(const StageBombardmentRecord& record);
};

class CStageTurret : public CStagePlacedObject {
 public:
  explicit CStageTurret(u16 typeBits) : CStagePlacedObject(typeBits) {}

  void InitTransform(const StageObjectTransform& transform) override;
  void Update(f32 step) override;

  f32 m_interval[kStageTurretAnchors] = {};
  f32 m_elapsed[kStageTurretAnchors] = {};
};

CStageObject* CreateStageBombardment(const StageObjectBuildContext& context);
CStageObject* CreateStageTurret(const StageObjectBuildContext& context);
