#pragma once
// The small world objects the unit manager keeps in pools beside its
// characters: prop models shown on projectiles, field items and field
// effect items lying on the field, and model holders.
#include "engine/core/maths.h"
#include "game/effect/effect_handle.h"
#include "platform/types.h"

// A model that follows a transform (a projectile's frame).
class CPropModel {
 public:
  void Setup(i32 modelId, const orgl::S_FLOAT_MATRIX44* follow, u32 param, f32 scale) {
    this->modelId = modelId;
    this->follow = follow;
    this->param = param;
    this->scale = scale;
  }
  // Gives the model back; the record stays in its pool.
  void Release() {
    modelId = -1;
    follow = nullptr;
  }

  i32 modelId = -1;
  const orgl::S_FLOAT_MATRIX44* follow = nullptr;
  u32 param = 0;
  f32 scale = 1.0f;
  CPropModel* next = nullptr;
  CPropModel* prev = nullptr;
};

// A pick-up lying on the field.
class CFieldItem {
 public:
  void Release() {
    effects[0] = effects[1] = kInvalidEffectHandle;
    modelId = -1;
  }

  u32 serial = 0;
  u32 type = 0;
  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};
  i8 side = 0;
  f32 age = 0.0f;
  i32 modelId = -1;
  EffectHandle effects[2] = {kInvalidEffectHandle, kInvalidEffectHandle};
  CFieldItem* next = nullptr;
  CFieldItem* prev = nullptr;
};

// An effect lying on the field.
class CFieldEffectItem {
 public:
  void Release() { effect = kInvalidEffectHandle; }

  u32 serial = 0;
  f32 age = 0.0f;
  EffectHandle effect = kInvalidEffectHandle;
  CFieldEffectItem* next = nullptr;
  CFieldEffectItem* prev = nullptr;
};

// A model held for the world; nothing takes one yet.
struct SModelHolder {
  void* model = nullptr;
  SModelHolder* next = nullptr;
  SModelHolder* prev = nullptr;
};
