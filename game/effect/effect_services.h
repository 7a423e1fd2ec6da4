#pragma once
// What the effect manager takes from later subsystems: the stage's number,
// variant and ground height, the players' bound-object positions and the
// draw passes' view inputs. Each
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

struct EffectDrawInputs;

// The scene root's and the scene view's inputs of the effect draw passes
// (textures, reversed depth, default scene, cameras, shadow inputs, the
// scene parameter block and textures); each pass asks before it binds.
class IEffectViewInputs {
 public:
  virtual ~IEffectViewInputs() = default;
  // Writes what the owner has; the light scale stays the caller's.
  virtual void FillDrawInputs(EffectDrawInputs* inputs) = 0;
};

struct S_EFFECT_SERVICES {
  IEffectStageInputs* stage;
  IEffectPlayerInputs* players;
  IEffectViewInputs* view;
};
extern S_EFFECT_SERVICES g_EffectServices;
