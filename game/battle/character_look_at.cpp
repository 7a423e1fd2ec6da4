// The look-at controller (up to three bones turned toward a direction at a
// limited rate), the stored impulse and the height offset by mode.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "game/battle/character.h"
#include "game/battle/character_behaviour.h"
#include "game/data/campaign_services.h"

namespace {

constexpr f32 kLookZero = 1.1920929e-5f;
constexpr f32 kLookRestrictedYaw = 0.5f;
constexpr u32 kLookBoneOverrideBits = (1u << 6) | (1u << 7) | (1u << 8);

f32 LookWrap(f32 a) {
  const f32 pi = orgl::trig::kPi;
  a = std::remainder(a, 2.0f * pi);
  return a;
}
f32 LookToward(f32 value, f32 target, f32 maxStep) {
  const f32 d = target - value;
  if (std::fabs(d) <= maxStep) return target;
  return value + (d > 0.0f ? maxStep : -maxStep);
}
f32 LookClampUnit(f32 v) { return std::clamp(v, -1.0f, 1.0f); }

// In game mode 0 some action groups turn only the first bone, within a narrow yaw.
bool LookRestricted(const CCharacter* c) {
  if (c->m_kindFlags & kCharaKindWheel) return true;
  if (GetGameMode() != 0) return false;
  const ActionParam* r = c->m_action.CurrentRecord();
  if (!r) return false;
  const u16 g = r->group;
  return g == 1 || (g >= 29 && g <= 34) || g == 38;
}

// Per-bone weights for one axis from its full and weighted flags.
void LookWeights(const SCharaLookAt& look, u32 fullBit, u32 weightedBit, f32 out[3]) {
  const bool full = (look.flags & fullBit) != 0;
  const bool weighted = (look.flags & weightedBit) != 0;
  if (full && weighted) {
    std::copy(std::begin(look.weights), std::end(look.weights), out);
  } else if (full) {
    out[0] = 1.0f;
    out[1] = out[2] = 0.0f;
  } else if (weighted) {
    out[0] = 0.0f;
    out[1] = look.weights[1] + look.weights[0] * 0.5f;
    out[2] = look.weights[2] + look.weights[0] * 0.5f;
  } else {
    out[0] = out[1] = out[2] = 0.0f;
  }
}

}  // namespace

void SetupLookAt(CCharacter* c) {
  if (!(c->m_kindFlags & kCharaKindLookSetup)) return;
  if ((c->m_kindFlags & kCharaKindSpecial23) && GetGameMode() != 0) return;
  SCharaLookAt& look = c->m_frame.lookAt;
  look = SCharaLookAt{};
  look.flags = SCharaLookAt::kWeightedPitch;
  // Records 0-3 and 6-8 turn the head, neck and spine joints the model's
  // joint map names.
  static constexpr u32 kControllerRecords[7] = {0, 1, 2, 3, 6, 7, 8};
  static constexpr u32 kControllerLogical[7] = {209, 210, 195, 196, 203, 201, 202};
  for (u32 i = 0; i < 7; ++i) {
    SCharaRecordWord& r = c->m_records[kControllerRecords[i]];
    r.joint = static_cast<i16>(c->m_bodyVisual.GetSkeletonJoint(kControllerLogical[i]));
    r.timer = 0.0f;
    r.word |= SCharaRecordWord::kBoneControllerFlags;
  }
  c->m_kindFlags |= kCharaKindLookAt;
}

void SetLookAtTarget(CCharacter* c, const orgl::S_FLOAT_VECTOR4& direction, u32 mode, f32 rate) {
  if (!(c->m_kindFlags & kCharaKindLookAt)) return;
  SCharaLookAt& look = c->m_frame.lookAt;
  look.direction = direction;
  look.flags = (look.flags & ~0x3Eu) | SCharaLookAt::kTracking;
  look.rate = rate;
  if (mode == 0) {
    look.flags |= SCharaLookAt::kFullPitch | SCharaLookAt::kFullYaw;
    if (!LookRestricted(c)) look.flags |= SCharaLookAt::kWeightedYaw;
  } else if (mode == 1) {
    look.flags |= SCharaLookAt::kWeightedPitch;
  }
}

void UpdateLookAt(CCharacter* c, f32 step) {
  SCharaLookAt& look = c->m_frame.lookAt;
  const CCharaModelSet* model = c->GetModel();
  const bool shown =
      (c->m_stateA & (kCharaStateAVisible | kCharaStateAActive)) == (kCharaStateAVisible | kCharaStateAActive);
  if (!(look.flags & (SCharaLookAt::kTracking | SCharaLookAt::kReturning)) || !shown || !model ||
      !model->poseView.jointMatrices) {
    look.boneOverrideBits = 0;
    return;
  }
  const f32 maxStep = look.rate * step;
  if (look.flags & SCharaLookAt::kReturning) {
    look.pitch = LookToward(look.pitch, 0.0f, maxStep);
    look.yaw = LookToward(look.yaw, 0.0f, maxStep);
    if (std::fabs(look.pitch) < kLookZero && std::fabs(look.yaw) < kLookZero)
      look.flags &= ~(SCharaLookAt::kTracking | SCharaLookAt::kReturning);
  } else {
    const orgl::S_FLOAT_VECTOR4& d = look.direction;
    const orgl::S_FLOAT_VECTOR4& facing = c->m_facing;
    f32 yaw = LookWrap(Vec2Angle(d.x, d.z) - Vec2Angle(facing.x, facing.z));
    if (LookRestricted(c)) yaw = std::clamp(yaw, -kLookRestrictedYaw, kLookRestrictedYaw);
    const f32 pitch = LookWrap(std::asin(LookClampUnit(-d.y)) - std::asin(LookClampUnit(-facing.y)));
    look.pitch = LookToward(look.pitch, pitch, maxStep);
    look.yaw = LookToward(look.yaw, yaw, maxStep);
  }
  f32 pitchWeights[3];
  f32 yawWeights[3];
  LookWeights(look, SCharaLookAt::kFullPitch, SCharaLookAt::kWeightedPitch, pitchWeights);
  LookWeights(look, SCharaLookAt::kFullYaw, SCharaLookAt::kWeightedYaw, yawWeights);
  for (u32 i = 0; i < 3; ++i) look.boneTurns[i] = {pitchWeights[i] * look.pitch, yawWeights[i] * look.yaw, 0.0f, 0.0f};
  look.boneOverrideBits = kLookBoneOverrideBits;
}

void ApplyImpulse(CCharacter* c, f32 strength, const orgl::S_FLOAT_VECTOR4& point) {
  c->m_frame.impulsePoint = point;
  c->m_frame.impulseStrength = strength;
}

f32 GetHeightOffset(f32 offset, u16 mode, f32 progress) {
  switch (mode) {
    case 2:
      return 0.0f;
    case 3:
      return progress * offset;
    case 4:
      return (1.0f - progress) * offset;
    default:
      return offset;
  }
}
