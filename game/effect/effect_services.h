#pragma once
// What the effect manager takes from later subsystems: the stage's number,
// variant and ground height, the players' bound-object positions, the
// battle's players and light setting, the scene view's frame inputs and the
// draw passes' view inputs. Each
// owner fills its entry when it starts and clears it when it stops; an empty
// entry answers the defaults (stage 0, height 0, no players).
#include "engine/core/maths.h"
#include "platform/types.h"

namespace orgl {
struct S_CAMERA;
struct S_EFFECT_LIGHT_BLOCK;
struct S_EFFECT_LIGHT_SET;
class CDX11Texture;
}  // namespace orgl
class CSceneView;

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

// What the battle main object tells the effect sets and the light scale.
class IEffectBattleInputs {
 public:
  virtual ~IEffectBattleInputs() = default;
  virtual u32 GetPlayerCount() = 0;          // 1 or 2
  virtual u32 GetPersonId(u32 playerSlot) = 0;
  virtual u32 GetLightSetting() = 0;         // banded by MapSettingToBand
};

// A scene view's frame inputs for the effects.
struct EffectViewInputs {
  const orgl::S_CAMERA* camera = nullptr;
  const orgl::S_EFFECT_LIGHT_BLOCK* light = nullptr;
  const orgl::S_EFFECT_LIGHT_SET* shadow = nullptr;
  f32 clock = 0.0f;  // hours
  const void* sceneParams = nullptr;
  const void* scene = nullptr;  // null: the scene root's default scene
};

// A scene's part of the inputs.
struct EffectSceneInputs {
  const void* scenes[2] = {};
  bool hasTarget = false;
  orgl::CDX11Texture* targetView = nullptr;  // the target's first view; null when it has none
};

// The battle presentation's scene view and scene root.
class IEffectSceneInputs {
 public:
  virtual ~IEffectSceneInputs() = default;
  virtual void GetViewInputs(const CSceneView* view, EffectViewInputs* out) = 0;
  virtual const void* GetDefaultScene() = 0;
  virtual void GetSceneInputs(const void* scene, EffectSceneInputs* out) = 0;
  virtual orgl::CDX11Texture* GetDefaultTexture() = 0;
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
  IEffectBattleInputs* battle = nullptr;
  IEffectSceneInputs* scene = nullptr;
  IEffectViewInputs* view = nullptr;
};
extern S_EFFECT_SERVICES g_EffectServices;
