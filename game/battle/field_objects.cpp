// The small model objects of the field: attach points, props, field items
// and field pickups.
#include <cmath>

#include "game/battle/pool_records.h"

#include "game/effect/effect_manager.h"


namespace {

constexpr f32 kScaleEpsilon = 1.1920929e-5f;
constexpr i32 kRaisedPropModel = 288;
constexpr f32 kRaisedPropLift = 5.0f;

f32 NearestCameraDistance(const orgl::S_FLOAT_VECTOR4& p) {
  return g_BattleWorldServices.fieldCameraDistance ? g_BattleWorldServices.fieldCameraDistance(p) : 0.0f;
}

// Spin and bob about the base position: the world matrix of a floating
// field object.
void PlaceFloating(orgl::S_FLOAT_MATRIX44* out, f32 spin, const orgl::S_FLOAT_VECTOR4& base) {
  MakeRotationY(out, spin);
  out->m[3][0] = base.x;
  out->m[3][1] = base.y + kFieldFloatHeight + kFieldBobHeight * std::sin(spin);
  out->m[3][2] = base.z;
}

void AdvanceSpin(f32* spin, f32* age, f32 step) {
  *spin += step;
  if (*spin > orgl::trig::kTwoPi) *spin -= orgl::trig::kTwoPi;
  *age += step;
}

// The ground ring's transform: lying on the ground below the base, tilted
// to the ground's normal.
orgl::S_FLOAT_MATRIX44 GroundTransform(const orgl::S_FLOAT_VECTOR4& base) {
  f32 height = base.y;
  orgl::S_FLOAT_VECTOR4 n{0.0f, 1.0f, 0.0f, 0.0f};
  if (g_BattleWorldServices.fieldGround && !g_BattleWorldServices.fieldGround(base, &height, &n)) {
    height = base.y;
    n = {0.0f, 1.0f, 0.0f, 0.0f};
  }
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  const f32 horizontal = std::sqrt(n.z * n.z + n.x * n.x);
  if (horizontal > kScaleEpsilon) {
    MakeRotationPitchYaw(&m, orgl::trig::kHalfPi - std::atan2(n.y, horizontal), std::atan2(n.x, n.z));
  }
  m.m[3][0] = base.x;
  m.m[3][1] = height;
  m.m[3][2] = base.z;
  return m;
}

orgl::S_FLOAT_MATRIX44 Raised(const orgl::S_FLOAT_VECTOR4& base) {
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  m.m[3][0] = base.x;
  m.m[3][1] = base.y + kFieldFloatHeight;
  m.m[3][2] = base.z;
  return m;
}

}  // namespace

void MakeRotationY(orgl::S_FLOAT_MATRIX44* out, f32 angle) {
  const f32 c = std::cos(angle), s = std::sin(angle);
  *out = {{{c, 0.0f, -s, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {s, 0.0f, c, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
}

void MakeRotationPitchYaw(orgl::S_FLOAT_MATRIX44* out, f32 pitch, f32 yaw) {
  const f32 ca = std::cos(pitch), sa = std::sin(pitch), cb = std::cos(yaw), sb = std::sin(yaw);
  *out = {{{cb, 0.0f, -sb, 0.0f}, {sb * sa, ca, cb * sa, 0.0f}, {sb * ca, -sa, cb * ca, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
}

orgl::S_FLOAT_MATRIX44* CModelAttachment::GetAttachMatrix(u32, orgl::S_FLOAT_MATRIX44* out) const {
  *out = m_matrix ? *m_matrix : orgl::kIdentityMatrix;
  return out;
}

orgl::S_FLOAT_MATRIX44* CModelAttachment::GetAttachMatrix2(u32, orgl::S_FLOAT_MATRIX44* out) const {
  if (!m_matrix) {
    *out = orgl::kIdentityMatrix;
    return out;
  }
  return InverseAffineMatrix(out, m_matrix);
}

orgl::S_FLOAT_MATRIX44* CModelAttachment::MultiplyByAttachMatrix(u32, orgl::S_FLOAT_MATRIX44* out,
                                                               const orgl::S_FLOAT_MATRIX44* in) const {
  const orgl::S_FLOAT_MATRIX44 a = *in;
  if (!m_matrix) {
    *out = a;
    return out;
  }
  return Mat44Multiply(out, &a, m_matrix);
}

orgl::S_FLOAT_MATRIX44* CModelAttachment::GetBoneWorldMatrix(u32, orgl::S_FLOAT_MATRIX44* out) const {
  *out = orgl::kIdentityMatrix;
  return out;
}

u32 CPropModel::Update() {
  if (!follow) return 1;
  if (std::fabs(scale - 1.0f) <= kScaleEpsilon) {
    world = *follow;
  } else {
    orgl::S_FLOAT_MATRIX44 s = orgl::kIdentityMatrix;
    s.m[0][0] = s.m[1][1] = s.m[2][2] = scale;
    Mat44Multiply(&world, &s, follow);
  }
  if (modelId == kRaisedPropModel) world.m[3][1] += kRaisedPropLift;
  previousWorld = world;
  return 1;
}

i32 CFieldItem::TextureEntryOf(u32 index) {
  switch (index) {
    case 11: return 369;
    case 12: return 370;
    case 14: return 372;
    case 15: return 373;
    case 16: return 374;
    case 17: return 375;
    default: return 358;
  }
}

bool CFieldItem::Init(u32 kind, const orgl::S_FLOAT_VECTOR4& base, u32, bool) {
  Release();
  type = kind;
  collected = 0;
  autoCollect = 0;
  const i32 model = kFirstModelId + static_cast<i32>(ModelIndexOf(kind));
  const auto available = g_BattleWorldServices.fieldItemModelAvailable;
  if (available && !available(model)) return false;
  modelId = model;
  world = Raised(base);
  position = base;
  age = 0.0f;
  spin = 0.0f;
  amount = 0;
  playedOnce = 0;
  attachMatrix = world;
  attach.SetLinkedObject(&attachMatrix);
  far = NearestCameraDistance(base) > kFieldItemFarDistance ? 1 : 0;
  stopped = 0;
  return true;
}

u32 CFieldItem::Update(f32 step, bool hidden) {
  AdvanceSpin(&spin, &age, step);
  PlaceFloating(&world, spin, position);
  attachMatrix = world;
  far = NearestCameraDistance(position) > kFieldItemFarDistance ? 1 : 0;
  CEffectManager* fx = CEffectManager::Get();
  if (!hidden && !far) {
    for (u32 i = 0; fx && i < 2; ++i) {
      EffectHandle& h = effects[i];
      if (!IsEffectAlive(fx, h) && !playedOnce && age > kFieldCollectAge) {
        PlayEffect(fx, &h, GlowEffectOf(type) + static_cast<i32>(i));
        if (i == 1) {
          SetEffectTransform(fx, h, GroundTransform(position));
        } else {
          AttachEffect(fx, h, 0, &attach);
        }
        // An effect that cannot play is not tried again.
        if (!IsEffectAlive(fx, h)) playedOnce = 1;
      }
      // Ended while hidden: it restarts from its start.
      if (stopped && IsEffectAlive(fx, h)) SetEffectInstanceValue(fx, h, 1.0f);
    }
    stopped = 0;
    return 1;
  }
  // Far: the effects go at once; hidden: they are told to end.
  for (EffectHandle& h : effects) {
    if (!fx || !IsEffectAlive(fx, h)) continue;
    if (far) {
      DetachEffect(fx, h);
      ReleaseEffect(fx, h);
      h = kInvalidEffectHandle;
    } else {
      NotifyEffectEmitters(fx, h);
    }
  }
  stopped = 1;
  return 1;
}

void CFieldItem::Release() {
  if (CEffectManager* fx = CEffectManager::Get()) {
    // The record is reused at once: nothing may keep following its matrix.
    DetachEffectsFrom(fx, &attach);
    for (EffectHandle h : effects) {
      if (IsEffectAlive(fx, h)) NotifyEffectEmitters(fx, h);
    }
  }
  effects[0] = effects[1] = kInvalidEffectHandle;
  modelId = -1;
}

void CFieldEffectItem::Init(u32 pickupKind, u8 pickupValue, const orgl::S_FLOAT_VECTOR4& base, f32 farDistance) {
  effect = kInvalidEffectHandle;
  kind = pickupKind;
  world = Raised(base);
  position = base;
  age = 0.0f;
  spin = 0.0f;
  alive = 1;
  flag = 0;
  value = pickupValue;
  attachMatrix = world;
  attach.SetLinkedObject(&attachMatrix);
  far = NearestCameraDistance(base) > farDistance ? 1 : 0;
  stopped = 0;
}

u32 CFieldEffectItem::Update(f32 step, bool hidden, f32 farDistance) {
  AdvanceSpin(&spin, &age, step);
  PlaceFloating(&world, spin, position);
  attachMatrix = world;
  if (NearestCameraDistance(position) > farDistance) {
    far = 1;
  } else {
    far = 0;
    stopped = 0;
  }
  if (hidden || far) {
    effect = kInvalidEffectHandle;
    stopped = 1;
  }
  return alive;
}
