// The look-at controller (up to three bones turned toward a direction at a
// limited rate), the stored impulse and the height offset by mode.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "game/battle/action_record_info.h"
#include "game/battle/character.h"
#include "game/battle/character_behaviour.h"
#include "game/battle/character_pose_adjust.h"
#include "game/battle/battle_services.h"
#include "game/battle/state/ai_command_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_services.h"

namespace {

// Serves both as a limit on squared lengths, below which a vector is not normalised, and as the
// angle in radians below which a returning head counts as straight.
constexpr f32 kLookZero = 1.1920929e-5f;
// In radians, about 29 degrees to either side of the facing.
constexpr f32 kLookRestrictedYaw = 0.5f;
constexpr u32 kLookFirstOverride = 6;  // overrides 6-8 carry the three bones' turns
constexpr u32 kLookBoneOverrideBits = 7u << kLookFirstOverride;
// Enabled, rotated about axes fixed in the world.
constexpr u32 kLookBoneControllerFlags = kBoneOverrideEnabled | (1u << 5) | kBoneOverrideRotate;
// The sum must stay bits 0, 5 and 6. A change to one of the named flags stops the build here
// instead of altering how the bones are turned.
static_assert(kLookBoneControllerFlags == 0x61);

// Brings an angle difference into -pi to pi, so the head takes the short way round: 6.0 radians
// becomes about -0.28.
f32 LookWrap(f32 a) {
  const f32 pi = orgl::trig::kPi;
  a = std::remainder(a, 2.0f * pi);
  return a;
}
// Lands exactly on the target once it is within one step and so never overshoots: from 0.5 toward
// 0 by 0.2 it gives 0.3, 0.1, 0. The return to rest in UpdateLookAt ends because of this.
f32 LookToward(f32 value, f32 target, f32 maxStep) {
  const f32 d = target - value;
  if (std::fabs(d) <= maxStep) return target;
  return value + (d > 0.0f ? maxStep : -maxStep);
}
// Rounding can push a component of a unit vector just past 1, where asin would give NaN.
f32 LookClampUnit(f32 v) { return std::clamp(v, -1.0f, 1.0f); }

// In game mode 0 some action groups turn only the first bone, within a narrow yaw.
bool LookRestricted(const CCharacter* c) {
  // Tested before the game mode, so this kind is restricted in all modes.
  if (c->m_kindFlags & kCharaKindWheel) return true;
  if (GetGameMode() != 0) return false;
  const ActionRecord* r = c->m_action.CurrentAction();
  if (!r) return false;
  const u16 g = ActionGroup(*r);
  return g == 1 || (g >= 29 && g <= 34) || g == 38;
}

// Per-bone weights for one axis from its full and weighted flags.
void LookWeights(const SCharaLookAt& look, u32 fullBit, u32 weightedBit, f32 out[3]) {
  const bool full = (look.flags & fullBit) != 0;
  const bool weighted = (look.flags & weightedBit) != 0;
  if (full && weighted) {
    // With both flags the turn is spread over the three bones by their own weights; with only the
    // full flag the first bone takes all of it.
    std::copy(std::begin(look.weights), std::end(look.weights), out);
  } else if (full) {
    out[0] = 1.0f;
    out[1] = out[2] = 0.0f;
  } else if (weighted) {
    out[0] = 0.0f;
    // The first bone stays still and its share is split evenly between the other two, which keeps
    // the sum. Weights of 0.4, 0.3 and 0.3, for example, become 0, 0.5 and 0.5.
    out[1] = look.weights[1] + look.weights[0] * 0.5f;
    out[2] = look.weights[2] + look.weights[0] * 0.5f;
  } else {
    out[0] = out[1] = out[2] = 0.0f;
  }
}

}  // namespace

// Resets the look state and binds the override slots to this model's joints. The kind flag set at
// the end is what SetLookAtTarget checks, so look requests have no effect before this has run.
void SetupLookAt(CCharacter* c) {
  if (!(c->m_kindFlags & kCharaKindLookSetup)) return;
  if ((c->m_kindFlags & kCharaKindSpecial23) && GetGameMode() != 0) return;
  SCharaLookAt& look = c->m_frame.lookAt;
  look = SCharaLookAt{};
  look.flags = SCharaLookAt::kWeightedPitch;
  // Overrides 0-3 and 6-8 turn the spine, neck and head joints the model's
  // joint map names: the sway drives the first, the look the last three.
  static constexpr u32 kControllerOverrides[7] = {0, 1, 2, 3, 6, 7, 8};
  // Paired by index with the array above: override 6 gets logical joint 203, 7 gets 201 and 8 gets
  // 202. An entry moved in one array must move in the other.
  static constexpr u32 kControllerLogical[7] = {209, 210, 195, 196, 203, 201, 202};
  for (u32 i = 0; i < 7; ++i) {
    BoneOverride& o = c->m_poseAdjust.boneOverrides[kControllerOverrides[i]];
    o.boneIndex = c->m_bodyVisual.GetSkeletonJoint(kControllerLogical[i]);
    o.flags |= kLookBoneControllerFlags;
  }
  c->m_kindFlags |= kCharaKindLookAt;
}

namespace {

constexpr u32 kLookHeadJoint = 11;          // the target's bone-buffer joint looked at
constexpr u32 kLookNoHeadTurnAction = 942;  // an action that turns the look off in game mode 0
constexpr u16 kLookAltBoneReaction = 38;
constexpr u32 kLookAltBoneUnitFlag = eACF_UNIT_1382;
constexpr u32 kLookRaisedAimState = 35;
// This and the sine below describe the same angle and must change together: the sine detects a
// direction that is too steep, the tangent gives the height that replaces it.
constexpr f32 kLookSlope = 0.57735026f;  // tan 30 degrees
constexpr f32 kLookSlopeSine = 0.5f;     // sin 30 degrees

bool LookInBattle(const CCharacter* c) { return (c->m_stats.flags & kCharaStatsInBattle) != 0; }

// Returns null for a missing model, missing matrices or an index outside the joint count. The
// pointer refers into the model's own pose data and is not the caller's to free.
const orgl::S_FLOAT_MATRIX44* LookJoint(const CCharacter* c, i32 joint) {
  const CCharaModelSet* model = c->GetModel();
  if (!model || !model->poseView.jointMatrices || joint < 0 || static_cast<u32>(joint) >= model->poseView.jointCount)
    return nullptr;
  return &model->poseView.jointMatrices[joint];
}

// With no current action the result is 65535, which matches none of the ids compared here.
u32 LookActionId(const CCharacter* c) {
  const ActionRecord* r = c->m_action.CurrentAction();
  return r ? r->id : 65535u;
}

}  // namespace

// Chooses a point on the engaged target and passes the direction to SetLookAtTarget. A return of
// false means no new direction was given: the earlier look state stays as it was, except where an
// action clears the direction in game mode 0.
bool UpdateTargetLook(CCharacter* c) {
  assert(c);
  if (g_BattleGlobals.flags & eBF_DECIDED) return false;
  const u32 mode = GetGameMode();
  const u32 kinds = c->m_kindFlags;
  if (mode != 0 && (kinds & (kCharaKindSpecial23 | kCharaKindPlayer))) return false;
  if (!(kinds & kCharaKindLookSetup) && !((kinds & kCharaKindSpecial23) && mode == 0)) return false;
  const CCharacter* t = c->m_engagedTarget;
  if (!t) return false;
  // A player as the looker was already turned away above for these modes, so in effect the target
  // has to be the player.
  if (mode != 0 && !((t->m_kindFlags | kinds) & kCharaKindPlayer)) return false;
  if (!LookInBattle(t) || t->IsReleaseRequested() || (t->m_stateA & kCharaStateANotSorted)) return false;
  const CCharaModelSet* model = c->GetModel();
  const CCharaModelSet* targetModel = t->GetModel();
  if (!model || !model->poseView.jointMatrices || !targetModel || !targetModel->poseView.jointMatrices) return false;
  SCharaLookAt& look = c->m_frame.lookAt;
  if (!c->IsInActionLock()) {
    if (mode != 0 && !(kinds & kCharaKindUnflinching9)) return false;
    if (LookActionId(c) == kLookNoHeadTurnAction) {
      // An empty direction also makes the next look count as a fresh start, which has to pass the
      // stricter angle test further down.
      if (mode == 0) look.direction = {0.0f, 0.0f, 0.0f, 0.0f};
      return false;
    }
  }

  // The eye: the look bone, or its alternative while a reaction 38 bends
  // the head of a unit whose group lacks unit flag 0x200.
  IAiCommandRecords* records = g_BattleWorldServices.aiRecords;
  const CAiCommand* command = c->m_stats.aiCommand;
  // Without a command or records the flag is taken as set, which selects the normal look bone.
  const u32 unitFlags = command && records ? records->GroupUnitFlags(command) : kLookAltBoneUnitFlag;
  const bool alternative = command && !(unitFlags & kLookAltBoneUnitFlag) && c->Posture() == kLookAltBoneReaction;
  const orgl::S_FLOAT_MATRIX44* eyeJoint = LookJoint(c, c->m_linkJoints[alternative ? 1 : 0]);
  if (!eyeJoint) return false;
  const orgl::S_FLOAT_VECTOR4 eye{eyeJoint->m[3][0], eyeJoint->m[3][1], eyeJoint->m[3][2], 0.0f};
  orgl::S_FLOAT_VECTOR4 aim = t->m_position;
  if (t->m_boneBuffer) {
    const orgl::S_FLOAT_MATRIX44& head = t->m_boneBuffer[kLookHeadJoint];
    aim = {head.m[3][0], head.m[3][1], head.m[3][2], 0.0f};
    if (mode == 0 || (kinds & kCharaKindUnflinching9)) {
      const f32 top = t->m_height + t->m_groundHeight;
      if (t->Posture() != kLookAltBoneReaction && !(t->m_stateB & kCharaStateBAimAtBone)) aim.y = top - 15.0f;
      // Comes second so that it replaces the height set above. With a top of 180 the aim is 165
      // normally and 210 in this state.
      if (command && records && records->StateId(command) == kLookRaisedAimState) aim.y = top + 30.0f;
    }
  }

  orgl::S_FLOAT_VECTOR4 v{aim.x - eye.x, aim.y - eye.y, aim.z - eye.z, 0.0f};
  // Kept before the slope limit changes v.y, because the rate below depends on the real height
  // difference.
  const f32 rise = v.y;
  const f32 h = std::sqrt(v.x * v.x + v.z * v.z);
  const f32 length = std::sqrt(h * h + v.y * v.y);
  if (length > 0.0f) {
    // Holds the look within 30 degrees up or down: at a horizontal distance of 100, a rise of 100
    // has a sine of 0.71 and is cut to 57.7.
    if (v.y / length > kLookSlopeSine) v.y = h * kLookSlope;
    else if (v.y / length < -kLookSlopeSine) v.y = -h * kLookSlope;
  }
  // Also catches a target straight above or below, where h is 0 and the slope limit has just made
  // v.y 0.
  if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return false;
  orgl::S_FLOAT_VECTOR4 l{0.0f, 0.0f, 1.0f, 0.0f};
  const f32 lengthSq = v.x * v.x + v.y * v.y + v.z * v.z;
  if (lengthSq >= kLookZero) {
    const f32 inverse = 1.0f / std::sqrt(lengthSq);
    l = {v.x * inverse, v.y * inverse, v.z * inverse, 0.0f};
  }
  orgl::S_FLOAT_VECTOR4 flat{0.0f, 0.0f, 1.0f, 0.0f};
  if (h * h >= kLookZero) flat = {v.x / h, 0.0f, v.z / h, 0.0f};
  const f32 ahead = flat.x * c->m_facing.x + flat.z * c->m_facing.z;
  if (ahead <= 0.0f) return false;
  const bool noLook = look.direction.x == 0.0f && look.direction.y == 0.0f && look.direction.z == 0.0f &&
                      look.direction.w == 0.0f;
  // Starting a look needs the target a little further ahead than keeping one, about 84 degrees
  // instead of 90 for a level facing, so a target near the side does not switch the look on and
  // off.
  if (noLook && ahead <= 0.1f) return false;
  if (std::isnan(l.x) || std::isnan(l.y) || std::isnan(l.z)) return false;
  if (std::fabs(l.x) < kLookZero && std::fabs(l.z) < kLookZero) return false;

  // Close below or above a much higher or lower target the head turns slower.
  f32 rate = c->m_lookRate;
  // At a horizontal distance of 150 the factor is 0.5 x 50 / 200 = 0.125. At 100 or less it is 0,
  // and the head holds its present angles.
  if (std::fabs(rise) > 150.0f && mode != 0 && h < 200.0f) rate *= 0.5f * std::max(h - 100.0f, 0.0f) / 200.0f;
  SetLookAtTarget(c, l, 0, rate);
  return true;
}

// Only records the request; UpdateLookAt does the turning over the following steps.
void SetLookAtTarget(CCharacter* c, const orgl::S_FLOAT_VECTOR4& direction, u32 mode, f32 rate) {
  if (!(c->m_kindFlags & kCharaKindLookAt)) return;
  SCharaLookAt& look = c->m_frame.lookAt;
  look.direction = direction;
  look.flags = (look.flags & ~SCharaLookAt::kTurnBits) | SCharaLookAt::kTracking;
  look.rate = rate;
  if (mode == 0) {
    look.flags |= SCharaLookAt::kFullPitch | SCharaLookAt::kFullYaw;
    // Together with the full yaw flag this spreads the yaw over three bones. Left out, the first
    // bone takes the whole yaw.
    if (!LookRestricted(c)) look.flags |= SCharaLookAt::kWeightedYaw;
  } else if (mode == 1) {
    look.flags |= SCharaLookAt::kWeightedPitch;
  }
}

// Moves the stored pitch and yaw toward the wanted angles by at most rate x step, then shares them
// among the three bone overrides.
void UpdateLookAt(CCharacter* c, f32 step) {
  SCharaLookAt& look = c->m_frame.lookAt;
  const CCharaModelSet* model = c->GetModel();
  const bool shown =
      (c->m_stateA & (kCharaStateAVisible | kCharaStateAActive)) == (kCharaStateAVisible | kCharaStateAActive);
  SCharaPoseAdjust& pose = c->m_poseAdjust;
  if (!(look.flags & (SCharaLookAt::kTracking | SCharaLookAt::kReturning)) || !shown || !model ||
      !model->poseView.jointMatrices) {
    // Clears only overrides 6 to 8, so those of the sway stay in force. The stored angles are kept
    // as well.
    pose.boneOverrideMask &= ~kLookBoneOverrideBits;
    return;
  }
  const f32 maxStep = look.rate * step;
  if (look.flags & SCharaLookAt::kReturning) {
    look.pitch = LookToward(look.pitch, 0.0f, maxStep);
    look.yaw = LookToward(look.yaw, 0.0f, maxStep);
    // The zero angles are still written below in this step; the next call then finds neither flag
    // set and releases the overrides.
    if (std::fabs(look.pitch) < kLookZero && std::fabs(look.yaw) < kLookZero)
      look.flags &= ~(SCharaLookAt::kTracking | SCharaLookAt::kReturning);
  } else {
    const orgl::S_FLOAT_VECTOR4& d = look.direction;
    const orgl::S_FLOAT_VECTOR4& facing = c->m_facing;
    // Measured relative to the facing, because the bones turn on top of the body's own direction.
    f32 yaw = LookWrap(Vec2Angle(d.x, d.z) - Vec2Angle(facing.x, facing.z));
    if (LookRestricted(c)) yaw = std::clamp(yaw, -kLookRestrictedYaw, kLookRestrictedYaw);
    // The negated y makes looking up a negative pitch. Subtracting the facing's pitch leaves only
    // what the head has to add.
    const f32 pitch = LookWrap(std::asin(LookClampUnit(-d.y)) - std::asin(LookClampUnit(-facing.y)));
    look.pitch = LookToward(look.pitch, pitch, maxStep);
    look.yaw = LookToward(look.yaw, yaw, maxStep);
  }
  f32 pitchWeights[3];
  f32 yawWeights[3];
  LookWeights(look, SCharaLookAt::kFullPitch, SCharaLookAt::kWeightedPitch, pitchWeights);
  LookWeights(look, SCharaLookAt::kFullYaw, SCharaLookAt::kWeightedYaw, yawWeights);
  for (u32 i = 0; i < 3; ++i)
    pose.boneOverrides[kLookFirstOverride + i].angles = {pitchWeights[i] * look.pitch, yawWeights[i] * look.yaw, 0.0f,
                                                         0.0f};
  pose.boneOverrideMask |= kLookBoneOverrideBits;
}

// Stores a single impulse, so a second call replaces the first instead of adding to it.
void ApplyImpulse(CCharacter* c, f32 strength, const orgl::S_FLOAT_VECTOR4& point) {
  c->m_frame.impulsePoint = point;
  c->m_frame.impulseStrength = strength;
}

// Mode 3 grows with progress and mode 4 shrinks: an offset of 40 at progress 0.25 gives 10 and 30.
// Progress is not clamped here, so values outside 0 to 1 carry through to the result.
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
