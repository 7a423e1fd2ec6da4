#pragma once
// What the effect manager takes from later subsystems: the stage's number,
// variant and ground height, and the players' bound-object positions. Each
// owner fills its entry when it starts and clears it when it stops; an empty
// entry answers the defaults (stage 0, height 0, no players).
#include "engine/core/maths.h"
#include "platform/types.h"

class IEffectStageInputs {
 public:
  virtual ~IEffectStageInputs() = default;
  virtual u32 GetStageNumber() = 0;
  virtual u32 GetStageVariant() = 0;
  // The ground height below the point.
  virtual f32 GetGroundHeight(const orgl::S_FLOAT_VECTOR4& point) = 0;
};

class IEffectPlayerInputs {
 public:
  virtual ~IEffectPlayerInputs() = default;
  // Bound objects 0 and 1 of the game resource manager; false without one.
  virtual bool GetPlayerPosition(u32 player, orgl::S_FLOAT_VECTOR4* out) = 0;
};

struct S_EFFECT_SERVICES {
  IEffectStageInputs* stage;
  IEffectPlayerInputs* players;
};
extern S_EFFECT_SERVICES g_EffectServices;
