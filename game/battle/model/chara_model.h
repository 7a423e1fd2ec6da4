#pragma once
// The game's model instance for every part of a character (body, costume
// and equipment parts, second instances). Its joint matrices come from its
// model set, not from its own skeleton; it carries the draw bytes the
// character draw callback turns into shader parameters, and game control
// over its cloth set.
#include "engine/cloth/cloth_model_object.h"

class CGameCharaModel : public orgl::CClothExpressiveModelObject {
 public:
  static constexpr u8 kLockRmIndex = 1u << 0;
  static constexpr f32 kClothLinearLimit = 36000.0f;
  static constexpr f32 kClothLinearLimitVerlet = 180000.0f;
  static constexpr f32 kClothAngularLimit = 2827.4333f;  // 900 pi

  CGameCharaModel() = default;

  // Joint indices have their top bit cleared and are read straight from the
  // set's joint matrix array.
  orgl::S_FLOAT_MATRIX44* GetAttachMatrix(u32 joint, orgl::S_FLOAT_MATRIX44* out) const override;
  orgl::S_FLOAT_MATRIX44* GetAttachMatrix2(u32 joint, orgl::S_FLOAT_MATRIX44* out) const override;
  // out = m x matrix joint; null (nothing written) without an array.
  orgl::S_FLOAT_MATRIX44* MultiplyByAttachMatrix(u32 joint, orgl::S_FLOAT_MATRIX44* out,
                                                 const orgl::S_FLOAT_MATRIX44* m) const override;
  // Identity without a parent skeleton; else the parent's bind matrix of the
  // joint mapped through its skeleton table.
  orgl::S_FLOAT_MATRIX44* GetBoneWorldMatrix(u32 joint, orgl::S_FLOAT_MATRIX44* out) const override;
  const orgl::S_FLOAT_MATRIX44* GetMatrixPointer(u32 joint) const override;
  // Drops a model data copy with this model, then the cloth set and what
  // the engine base holds.
  void ReleaseModelData() override;

  // Binds the data (and the body model as parent, when given), builds the
  // cloth set and puts the draw bytes to their defaults. Always 1: a model
  // without cloth still runs.
  u32 Init(orgl::CModelData* data, orgl::CResource* second, orgl::IMemoryAllocator* clothAllocator,
           CGameCharaModel* body);

  void SetClothMoveLimits(f32 linear, f32 angular);
  // Verlet cloth settle time a, settle step b and iterations (low byte of
  // w) for event scenes; Restore goes back to the cloth data's values.
  void OverrideClothParams(f32 a, f32 b, u32 w);
  void RestoreClothParams();
  // Asks every cloth object to start again from the pose.
  void ResetCloth(f32 settleSeconds);
  void SetRmIndex(u8 value) {
    if (!(lockFlags & kLockRmIndex)) rmIndex = value;
  }
  void SetTintIndex(u8 value) { tintIndex = value; }
  void SetDrawOption(u8 value) { drawOption = value; }

  // Whether the model data is a private copy this model owns.
  void AdoptModelDataCopy() { ownsDataCopy = true; }

  orgl::S_FLOAT_MATRIX44* jointMatrices = nullptr;  // the model set's; not owned
  u32 drawTag = 0;
  f32 partFactor = 1.0f;
  f32 tintScale = 1.0f;
  u8 rmIndex = 0;
  u8 tintIndex = 0;  // 0: no tint; n: row n of the global tint table
  u8 savedTintIndex = 0;
  u8 drawOption = 0;
  u8 colourPair = 0;  // 0: the default colour pair
  u8 lockFlags = 0;
  bool ownsDataCopy = false;
  f32 lastSettleSeconds = -1.0f;  // the settle time of the last ResetCloth
};

// The same on a cloth set (nothing without Verlet objects), and the timing a
// character's Verlet cloth starts with: rate 60, settle 0.5 s in 1/60 steps.
void OverrideCharaClothParams(orgl::CClothObjectSet* set, f32 a, f32 b, u32 w);
void RestoreCharaClothParams(orgl::CClothObjectSet* set);
void ApplyCharaClothTiming(orgl::CClothObjectSet* set);

// The cloth double-buffer switch every model initialisation passes on (its
// low byte): on by default, turned off by event scenes.
void SetClothDoubleBuffered(u32 value);
void ResetClothDoubleBuffered();
u32 GetClothDoubleBuffered();
