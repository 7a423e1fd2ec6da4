#include "game/battle/model/chara_model.h"

#include <cassert>

#include "engine/cloth/verlet_cloth_object.h"

using orgl::S_FLOAT_MATRIX44;

namespace {

u32 g_clothDoubleBuffered = 1;

constexpr u32 JointOf(u32 index) { return index & ~orgl::kParentBoneBit; }

}  // namespace

void SetClothDoubleBuffered(u32 value) { g_clothDoubleBuffered = value; }
void ResetClothDoubleBuffered() { g_clothDoubleBuffered = 1; }
u32 GetClothDoubleBuffered() { return g_clothDoubleBuffered; }

// Only models whose set has stored its array are asked (see the callers).
S_FLOAT_MATRIX44* CGameCharaModel::GetAttachMatrix(u32 joint, S_FLOAT_MATRIX44* out) const {
  assert(jointMatrices && "the model set stores its joint matrices before attachments read them");
  *out = jointMatrices[JointOf(joint)];
  return out;
}

S_FLOAT_MATRIX44* CGameCharaModel::GetAttachMatrix2(u32 joint, S_FLOAT_MATRIX44* out) const {
  assert(jointMatrices && "the model set stores its joint matrices before attachments read them");
  InverseAffineMatrix(out, &jointMatrices[JointOf(joint)]);
  return out;
}

S_FLOAT_MATRIX44* CGameCharaModel::MultiplyByAttachMatrix(u32 joint, S_FLOAT_MATRIX44* out,
                                                          const S_FLOAT_MATRIX44* m) const {
  if (!jointMatrices) return nullptr;
  return Mat44Multiply(out, m, &jointMatrices[JointOf(joint)]);
}

S_FLOAT_MATRIX44* CGameCharaModel::GetBoneWorldMatrix(u32 joint, S_FLOAT_MATRIX44* out) const {
  if (!parent) {
    *out = orgl::kIdentityMatrix;
    return out;
  }
  orgl::GetRestPoseMatrix(*parent, JointOf(joint), out);
  return out;
}

const S_FLOAT_MATRIX44* CGameCharaModel::GetMatrixPointer(u32 joint) const {
  return jointMatrices ? &jointMatrices[JointOf(joint)] : nullptr;
}

void CGameCharaModel::ReleaseModelData() {
  // A private copy of shared model data goes with the model: the model's own
  // reference is dropped by the base, the creation reference here.
  if (modelData && ownsDataCopy) orgl::ReleaseResourceRef(modelData);
  ownsDataCopy = false;
  orgl::CClothExpressiveModelObject::ReleaseModelData();
}

u32 CGameCharaModel::Init(orgl::CModelData* data, orgl::CResource* second, orgl::IMemoryAllocator* clothAllocator,
                          CGameCharaModel* body) {
  SetModelData(data, second, nullptr, nullptr);
  if (body) {
    attachBone = -1;
    parent = body;
  }
  // The set binds to this model, which already hangs from the body.
  CreateClothSet(clothAllocator, 0, static_cast<u8>(g_clothDoubleBuffered), 1);

  lockFlags = 0;
  jointMatrices = nullptr;
  boneMatrices = nullptr;
  tintScale = 1.0f;
  rmIndex = tintIndex = savedTintIndex = drawOption = 0;
  partFactor = 1.0f;
  colourPair = 0;
  lastSettleSeconds = -1.0f;

  if (orgl::CClothObjectSet* set = GetClothSet()) {
    const f32 linear = set->GetVerletCount() > 0 ? kClothLinearLimitVerlet : kClothLinearLimit;
    ApplyCharaClothTiming(set);
    set->SetWarpCheckAll(true);
    set->SetWarpLimitsAll(linear, kClothAngularLimit);
  }
  group = 0;
  return 1;
}

void CGameCharaModel::SetClothMoveLimits(f32 linear, f32 angular) {
  if (orgl::CClothObjectSet* set = GetClothSet()) {
    set->SetWarpCheckAll(true);
    set->SetWarpLimitsAll(linear, angular);
  }
}

void CGameCharaModel::ResetCloth(f32 settleSeconds) {
  orgl::CClothObjectSet* set = GetClothSet();
  if (!set) return;
  lastSettleSeconds = settleSeconds >= 0.0f ? settleSeconds : -1.0f;
  set->RequestResetAll();
}

void ApplyCharaClothTiming(orgl::CClothObjectSet* set) {
  for (u32 i = 0; i < set->GetVerletCount(); ++i) {
    orgl::CVerletClothObject* v = set->GetVerlet(i);
    if (!v) continue;
    v->SetRate(60.0f);
    v->SetSettle(0.5f, 1.0f / 60.0f);
  }
}

void OverrideCharaClothParams(orgl::CClothObjectSet* set, f32 a, f32 b, u32 w) {
  if (!set) return;
  for (u32 i = 0; i < set->GetVerletCount(); ++i) {
    orgl::CVerletClothObject* v = set->GetVerlet(i);
    if (!v) continue;
    orgl::VerletClothParams p = v->GetParams();
    p.settleTime = a;
    p.settleStep = b;
    p.iterations = static_cast<u8>(w);
    v->SetParameters(p);
  }
}

void RestoreCharaClothParams(orgl::CClothObjectSet* set) {
  if (!set) return;
  for (u32 i = 0; i < set->GetVerletCount(); ++i)
    if (orgl::CVerletClothObject* v = set->GetVerlet(i)) v->SetParameters(v->GetSourceParams());
}

void CGameCharaModel::OverrideClothParams(f32 a, f32 b, u32 w) { OverrideCharaClothParams(GetClothSet(), a, b, w); }
void CGameCharaModel::RestoreClothParams() { RestoreCharaClothParams(GetClothSet()); }
