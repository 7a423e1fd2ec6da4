#include "game/battle/character_movement.h"

#include <algorithm>
#include <cmath>

#include "game/battle/battle_world.h"
#include "game/battle/character.h"

namespace {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

constexpr f32 kMoveEpsilon = 1.1920929e-5f;
constexpr u32 kRootModeStill = 13;

// The unit vector (0, 0, 1) turned about y by the serial: the same direction every frame.
S_FLOAT_VECTOR4 SerialDirection(const CCharacter& c) {
  const S_FLOAT_VECTOR4 z{0.0f, 0.0f, 1.0f, 0.0f};
  S_FLOAT_VECTOR4 out;
  Vec4RotateY(&out, &z, std::fmod(static_cast<f32>(c.m_frameRandom), (2.0f * orgl::trig::kPi)));
  return out;
}

}  // namespace

void UpdateBodyCenter(CCharacter& c) {
  const f32 half = c.m_height * 0.5f;
  const f32 y = c.m_position.y - half > c.m_groundHeight ? c.m_position.y : c.m_groundHeight + half;
  c.m_bodyCentre = {c.m_position.x, y, c.m_position.z, 1.0f};
}

void ApplyWarp(CCharacter& c) {
  if ((c.m_stateA & (kCharaStateAWarp | kCharaStateAWarpSafe)) == 0) return;
  SCharaMovement& m = c.m_movement;
  if (m.warpTarget.x == 0.0f && m.warpTarget.z == 0.0f) {
    m.warpFacing.w = 0.0f;
    c.m_facing = m.warpFacing;
    c.m_stateA &= ~(kCharaStateAWarp | kCharaStateAWarpSafe);
    return;
  }
  S_FLOAT_VECTOR4 p = c.m_groundPosition;
  const f32 mx = m.warpTarget.x - c.m_position.x;
  const f32 mz = m.warpTarget.z - c.m_position.z;
  if (std::sqrt(mx * mx + mz * mz) >= kMoveEpsilon) {
    p.x += mx;
    p.z += mz;
  }
  const f32 cs = Vec3Dot(&c.m_facing, &m.warpFacing);
  f32 sn = std::fabs(cs) < 1.0f ? std::sqrt(1.0f - cs * cs) : 0.0f;
  if (m.warpFacing.z * c.m_facing.x > c.m_facing.z * m.warpFacing.x) sn = -sn;
  const f32 rx = p.x - m.warpTarget.x;
  const f32 rz = p.z - m.warpTarget.z;
  p.x = rz * sn + rx * cs + m.warpTarget.x;
  p.z = rz * cs - rx * sn + m.warpTarget.z;
  const f32 rootHeight = c.m_poseAdjust.rootHeight;
  if (c.m_stateB & kCharaStateBPlacementHold) {
    p.y = m.warpTarget.y - rootHeight;
    c.m_stateB &= ~kCharaStateBPlacementHold;
  } else if ((c.m_stateC & kCharaStateCAirborne) == 0) {
    p.y = c.m_groundHeight;
    m.warpTarget.y = c.m_groundHeight + rootHeight;
  }
  p.w = 1.0f;
  m.warpTarget.w = 1.0f;
  m.warpFacing.w = 0.0f;
  c.m_groundPosition = p;
  c.m_position = m.warpTarget;
  c.m_facing = m.warpFacing;
  if (c.m_stateA & kCharaStateAWarpSafe) {
    m.safeBasePosition = p;
    m.safePosition = m.warpTarget;
    m.safeFacing = m.warpFacing;
  }
  c.m_stateA &= ~(kCharaStateAWarp | kCharaStateAWarpSafe);
}

void UpdateMovement(CCharacter& c, const MovementInputs& in) {
  constexpr u64 kLive = kCharaStateAVisible | kCharaStateAActive;
  if (std::fabs(in.stepSeconds) < kMoveEpsilon && (c.m_stateA & kLive) != kLive) {
    UpdateBodyCenter(c);
    return;
  }
  SCharaMovement& m = c.m_movement;
  S_FLOAT_MATRIX44 look;
  MatrixLookDirection(&look, &c.m_facing, &m.upVector);
  S_FLOAT_VECTOR4 root{0.0f, 0.0f, 0.0f, 0.0f};
  if (m.rootMotion != nullptr) {
    if ((c.m_kindFlags & kCharaKindRootMotionOnly) || !in.channelBlending) {
      m.rootMotion->x *= m.rootMotionScale;
      m.rootMotion->z *= m.rootMotionScale;
    }
    if (m.motionModeId == kRootModeStill) *m.rootMotion = {0.0f, 0.0f, 0.0f, m.rootMotion->w};
    root = *m.rootMotion;
  }
  S_FLOAT_VECTOR4 d;
  Vec4Transform(&d, &look, &root);
  const f32 scale = c.m_modelScale;
  c.m_position = {c.m_groundPosition.x + d.x * scale, c.m_groundPosition.y + d.y * scale * c.m_poseAdjust.verticalScale,
                  c.m_groundPosition.z + d.z * scale, c.m_groundPosition.w};
  if (std::fabs(c.m_facing.y) >= kMoveEpsilon) {
    const f32 h = m.minHeightFactor * 121.0f - c.m_position.y + c.m_groundHeight;
    if (h > 0.0f) {
      c.m_groundPosition.y += h;
      c.m_position.y += h;
    }
  }
  ApplyWarp(c);
  UpdateBodyCenter(c);
}

bool PushOutOfBody(CCharacter& c, const S_FLOAT_VECTOR4& centre, f32 height, f32 radius, f32 weight) {
  const f32 overlap = (c.m_height + height) * 0.5f - std::fabs(c.m_bodyCentre.y - centre.y);
  if (!(overlap > 0.0f)) return false;
  const f32 dx = c.m_position.x - centre.x;
  const f32 dz = c.m_position.z - centre.z;
  const f32 q = dx * dx + dz * dz;
  const f32 r = c.m_bodyRadius + radius;
  if (q > r * r) return false;
  const f32 rate = std::min(overlap / 30.0f, 1.0f);
  S_FLOAT_VECTOR4 push;
  if (q < 0.5f) {
    const S_FLOAT_VECTOR4 dir = SerialDirection(c);
    const f32 amount = (r - q) * rate;
    push = {dir.x * amount, 0.0f, dir.z * amount, 0.0f};
  } else {
    const f32 len = std::sqrt(q);
    const f32 amount = (r - len) * rate * weight;
    push = {dx / len * amount, 0.0f, dz / len * amount, 0.0f};
  }
  c.m_groundPosition.x += push.x;
  c.m_groundPosition.z += push.z;
  c.m_position.x += push.x;
  c.m_position.z += push.z;
  return true;
}

void StepCharacterMovement(CCharacter* character, const SCharaStepContext& /*context*/) {
  MovementInputs in;
  in.stepSeconds = character->m_ownStep;
  const CCharaModelSet* set = character->GetModel();
  in.channelBlending = set == nullptr || set->channels[0].motionIn != nullptr;
  UpdateMovement(*character, in);
}
